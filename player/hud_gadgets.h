// The HUD's gadget tree as the rest of the game sees it: the root gadget, the HUD gadget rebuilt at each
// level start with its text report (the console's output area) and its text entry (the typed line), and
// the queue of keys typed in the window.
//
// Drawing is not built yet: the report keeps its lines and the entry keeps its text, so that console
// output and typing can be followed. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/fonts.h"
#include "shell/core/refstring.h"

namespace kov::player {

// Console start-up and shut-down: the one root gadget, without a HUD gadget at first.
void CreateRootGadget();
void DestroyRootGadget();

// Level start: the HUD rectangle takes the screen size; {0, 0, 640, 480} until the display layer
// reports one.
void SetHUDScreenExtent();
GadgetRectangle HUDScreenExtent();

// Level start: replaces the HUD gadget with a new one (empty report, empty entry). Nothing without a root.
void RecreateHUDGadget();

// Appends a line to the text report, taking its own reference; nothing without a HUD gadget.
void PostTextReportObject(shell::RefCountedString* text);
void PostTextReport(const char* text);
// An on-screen message of the game: goes to the text report.
void PostHUDMessage(const char* text);

// Window procedure: a typed character or a key-down virtual-key code, while fewer than 256 are queued.
void QueueTypedCharacter(char character);
void QueueTypedKey(int32_t virtualKey);

// The text entry closes: the text report drops the lines it still has queued for showing. Until the
// report is drawn it shows every line at once, so nothing is queued and the call is only traced.
void FlushPendingTextReport();

// Empties the typed-key queue.
void ClearTypedKeyQueue();
// Hands the queued characters and editing keys to the text entry while it is open, then empties the queue.
void FlushTypedKeysToHUD();

// What the report and the entry hold, for tests (empty without a HUD gadget).
std::vector<std::string> TextReportLines();
std::string TextEntryText();
bool HasRootGadget();
bool HasHUDGadget();
int32_t TypedKeyQueueLength();

// Destroys the tree, empties the queue and puts the HUD rectangle back.
void ResetHUDGadgets();

}  // namespace kov::player
