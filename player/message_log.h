// The level's messages: shown on the HUD with the species' message sound and kept in a history of at
// most 64 entries, each with the level clock at the time, which the player pages back through with a
// key (newest first, wrapping round) and which is saved with the game. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kov::player {

inline constexpr int32_t kMaxMessageHistory = 64;
inline constexpr int32_t kMessageHistoryEntrySize = 16;
inline constexpr int32_t kMessageHistoryHeaderSize = 20;
// How long a shown entry keeps the cursor where it is, 16.16 seconds.
inline constexpr int32_t kMessageHistoryDisplayTime = 4 * 65536;
// The title of a shown entry.
inline constexpr int32_t kMessageHistoryTitleText = 1015;

struct MessageHistoryEntry {
    int32_t TextId = 0;
    int32_t Hours = 0;
    int32_t Minutes = 0;
    int32_t Seconds = 0;
};

struct MessageHistory {
    std::array<MessageHistoryEntry, kMaxMessageHistory> Entries{};
    int32_t Count = 0;
    int32_t Cursor = 0;        // the entry shown next is the one before it
    int32_t DisplayTimer = 0;  // 16.16 seconds
};
const MessageHistory& GetMessageHistory();

// Posts the text, plays the species' message sound and keeps the message.
void ShowAndLogMessage(int32_t textId);
// Level start and restart: the history is empty.
void ResetMessageHistory();
// Ignored once 64 are kept.
void AddMessageToHistory(int32_t textId);
// The message-history key.
void ShowMessageHistoryEntry();
// Once a frame: the timer runs down, and once it is out the next press starts from the newest.
void UpdateMessageHistory();
// Save block 17.
void SaveMessageHistory();
void LoadMessageHistory(std::span<const uint8_t> block);

}  // namespace kov::player
