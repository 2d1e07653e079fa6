/*
 * Shows the level's messages and keeps them in one static table. A message is posted, sounded and
 * stored with the level clock; the history key then pages back from Cursor, which sits one past
 * the entry to show. UpdateMessageHistory has to run each frame, because it puts Cursor back at
 * Count once the shown entry's time is up. Saving writes the entries with the paging state, and
 * loading replaces the table only when the whole block checks out.
 */
#include "player/message_log.h"

#include <algorithm>
#include <cstdio>

#include "player/hud_gadgets.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/language.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

constexpr int32_t kMarineMessageSound = 106;
constexpr int32_t kZharkrinMessageSound = 108;
constexpr int32_t kVraskMessageSound = 107;

MessageHistory& History() {
    static MessageHistory history;
    return history;
}

}  // namespace

const MessageHistory& GetMessageHistory() {
    return History();
}

// A species outside these three gets no sound, but its message is still posted. A full history
// does not stop the posting either, since only the last step can drop the message.
void ShowAndLogMessage(int32_t textId) {
    PostHUDMessage(shell::GetTextString(textId));
    switch (world::GameState().Species) {
        case world::kSpeciesMarine:
            sound::Sound_Play(kMarineMessageSound, "");
            break;
        case world::kSpeciesZharkrin:
            sound::Sound_Play(kZharkrinMessageSound, "");
            break;
        case world::kSpeciesVrask:
            sound::Sound_Play(kVraskMessageSound, "");
            break;
        default:
            break;
    }
    AddMessageToHistory(textId);
}

void ResetMessageHistory() {
    shell::LogServiceCall("ResetMessageHistory");
    MessageHistory& h = History();
    h.Count = 0;
    h.Cursor = 0;
    h.DisplayTimer = 0;
}

// Cursor is left alone, so a message arriving while the player pages does not move the place. Once
// the table is full the newcomer is dropped and the oldest stay.
void AddMessageToHistory(int32_t textId) {
    MessageHistory& h = History();
    if (h.Count >= kMaxMessageHistory) return;
    const world::GameStateRecord& g = world::GameState();
    MessageHistoryEntry& e = h.Entries[static_cast<size_t>(h.Count)];
    e.TextId = textId;
    e.Hours = static_cast<int32_t>(g.ClockHours);
    e.Minutes = static_cast<int32_t>(g.ClockMinutes);
    // The shift keeps whole seconds of a 16.16 value: 2949120 becomes 45.
    e.Seconds = static_cast<int32_t>(g.ClockSeconds >> 16);
    ++h.Count;
}

// With three messages and Cursor at 3, quick presses show numbers 3, 2 and 1; Cursor then goes
// back to 3, so the next press shows the newest again.
void ShowMessageHistoryEntry() {
    shell::LogServiceCall("ShowMessageHistoryEntry");
    MessageHistory& h = History();
    if (h.Cursor <= 0) return;
    --h.Cursor;
    const MessageHistoryEntry& e = h.Entries[static_cast<size_t>(h.Cursor)];
    char line[512];
    // Text too long for the buffer is cut off by snprintf.
    std::snprintf(line, sizeof line, "%s %d (%02dh%02dm%02ds) \n \n%s",
                  shell::GetTextString(kMessageHistoryTitleText), h.Cursor + 1, e.Hours, e.Minutes, e.Seconds,
                  shell::GetTextString(e.TextId));
    PostHUDMessage(line);
    h.DisplayTimer = kMessageHistoryDisplayTime;
    if (h.Cursor == 0) h.Cursor = h.Count;
}

void UpdateMessageHistory() {
    shell::LogServiceCall("UpdateMessageHistory");
    MessageHistory& h = History();
    if (h.DisplayTimer > 0) h.DisplayTimer = std::max(h.DisplayTimer - shell::FrameTime(), 0);
    // Tests for exactly 0, which is why the countdown above is clamped there.
    if (h.DisplayTimer == 0) h.Cursor = h.Count;
}

// The size covers five 32-bit header values and four per entry, so two messages give 20 + 2 * 16 =
// 52 bytes. The field order must match LoadMessageHistory.
void SaveMessageHistory() {
    const MessageHistory& h = History();
    shell::ByteWriter out;
    world::WriteSaveBlockHeader(out, world::kSaveBlockMessageHistory,
                                kMessageHistoryHeaderSize + kMessageHistoryEntrySize * h.Count);
    out.I32(h.Count);
    out.I32(h.Cursor);
    out.I32(h.DisplayTimer);
    for (int32_t i = 0; i < h.Count; ++i) {
        const MessageHistoryEntry& e = h.Entries[static_cast<size_t>(i)];
        out.I32(e.TextId);
        out.I32(e.Hours);
        out.I32(e.Minutes);
        out.I32(e.Seconds);
    }
    world::AppendSaveBlock(out);
}

void LoadMessageHistory(std::span<const uint8_t> block) {
    shell::ByteReader in(block);
    in.I32();  // type
    const int64_t size = in.I32();
    const int64_t count = in.I32();
    const int64_t cursor = in.I32();
    const int32_t timer = in.I32();
    // A count past the table, a cursor past the count or a size that disagrees with the count would
    // index beyond the kept entries: such a block is refused whole.
    if (!in.Ok() || count < 0 || count > kMaxMessageHistory || cursor < 0 || cursor > count ||
        size != kMessageHistoryHeaderSize + kMessageHistoryEntrySize * count ||
        static_cast<uint64_t>(size) > block.size())
        return;
    // Filled apart from the live history, so a failed read leaves the kept messages as they were.
    MessageHistory loaded;
    for (int64_t i = 0; i < count; ++i) {
        MessageHistoryEntry& e = loaded.Entries[static_cast<size_t>(i)];
        e.TextId = in.I32();
        e.Hours = in.I32();
        e.Minutes = in.I32();
        e.Seconds = in.I32();
    }
    if (!in.Ok()) return;
    loaded.Count = static_cast<int32_t>(count);
    loaded.Cursor = static_cast<int32_t>(cursor);
    // A negative timer would never count as run out in UpdateMessageHistory and Cursor would not
    // return to the newest, so it is raised to 0.
    loaded.DisplayTimer = std::max(timer, 0);
    History() = loaded;
}

}  // namespace kov::player
