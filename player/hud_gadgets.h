// The HUD's gadget tree as the rest of the game sees it: the root gadget, the HUD gadget rebuilt at each
// level start with its text report (the console's output area) and its text entry (the typed line), and
// the queue of keys typed in the window. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/fonts.h"
#include "shell/core/refstring.h"

namespace kov::player {

class TextReportGadget;
class TextEntryGadget;

// Console start-up and shut-down: the one root gadget, without a HUD gadget at first.
void CreateRootGadget();
void DestroyRootGadget();
// Once a frame: draws the tree over the frame at the root position {0, 0} in the HUD rectangle.
void RenderRootGadget();

// Level start: the HUD rectangle takes the screen size; {0, 0, 640, 480} until the first level starts.
void SetHUDScreenExtent();
GadgetRectangle HUDScreenExtent();

// Level start: replaces the HUD gadget with a new one (empty report, empty entry), whatever the
// frame-skip word says. Nothing without a root.
void RecreateHUDGadget();

// Appends a line to the text report, taking its own reference; nothing without a HUD gadget.
void PostTextReportObject(shell::RefCountedString* text);
void PostTextReport(const char* text);
// An on-screen message of the game: goes to the text report.
void PostHUDMessage(const char* text);

// The text entry closes: the report's lines are hidden at once.
void HideTextReport();
// The console's name for HideTextReport.
void FlushPendingTextReport();

// Window procedure: a typed character or a key-down virtual-key code, while fewer than 256 are queued.
void QueueTypedCharacter(char character);
void QueueTypedKey(int32_t virtualKey);

// Empties the typed-key queue.
void ClearTypedKeyQueue();
// Hands the queued characters and editing keys to the text entry while it is open, then empties the queue.
void FlushTypedKeysToHUD();

// The chat keys: open the entry and start the line with "SAY " or "SAY_SPECIES ".
void BeginSayCommandEntry();
void BeginSaySpeciesCommandEntry();

// The current HUD gadget's parts; null without one.
TextReportGadget* CurrentTextReport();
TextEntryGadget* CurrentTextEntry();

// What was posted to the report since the HUD gadget was made (the most recent 1000 texts, as posted),
// and what the entry holds, for tests (empty without a HUD gadget).
std::vector<std::string> TextReportLines();
std::string TextEntryText();
bool HasRootGadget();
bool HasHUDGadget();
int32_t TypedKeyQueueLength();

// Destroys the tree, empties the queue and puts the HUD rectangle back.
void ResetHUDGadgets();

}  // namespace kov::player
