// Events that one machine makes and the others only see or hear, with no object behind them: bullet-mark
// decals, explosions, plasma impacts, flechette bursts, NPC cries, skeeter sounds and chat. The machine
// where the event happens makes it itself and writes one record; the receivers make the same effect.
#pragma once

#include <cstdint>

#include "shell/core/bytes.h"
#include "shell/core/maths.h"

namespace kov::net {

struct NetRecordContext;

inline constexpr int32_t kMaxDecalRecordsPerFrame = 10;
// Decals leave this much of the send buffer to the other records.
inline constexpr size_t kDecalReservedRoom = 1000;
// Chat: the line's room, the longest line sent (a longer one is dropped), texts and sounds.
inline constexpr size_t kChatLineSize = 256;
inline constexpr size_t kChatLongestLine = 253;
inline constexpr int kTextSpeciesChatPrefix = 1388;
inline constexpr int32_t kChatSoundBySpecies[3] = {106, 108, 107};  // marine, Zharkrin, Vrask

struct MakeDecalRecord {  // type 21
    int32_t kind = 0;
    shell::Vector3 centre;
    shell::Vector3 normal;
    int32_t module = 0;
};
struct MakeExplosionRecord {  // type 23
    int32_t type = 0;
    shell::Vector3 position;
};
struct MakeFlechetteExplosionRecord {  // type 24: the seed stands last
    shell::Vector3 position;
    int32_t seed = 0;
};
struct MakePlasmaExplosionRecord {  // type 25
    int32_t type = 0;
    shell::Vector3 position;
    shell::Vector3 previous;
};
struct SpotVraskSoundRecord {  // type 34
    uint8_t soundAndBody = 0;  // bits 0-5 the cry's index in the Vrask voice table, 6-7 the body kind
    int32_t pitch = 0;
    shell::Vector3 position;
};
struct SpotOtherSoundRecord {  // type 51
    int32_t sound = 0;
    shell::Vector3 position;
    uint32_t flags = 0;  // bit 0: played at the position in 3D
};

// Writers. The decal is written in a network game with decals shared, for kinds 1 and 2, at most
// kMaxDecalRecordsPerFrame a frame, only while kDecalReservedRoom + its size are free.
void AddNetMsg_MakeDecal(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point, int32_t module);
// SAY (speciesOnly 0) and SAY_SPECIES (1): closes the text entry, and in play sends and shows the line.
void AddNetMsg_ChatBroadcast(const char* text, int32_t speciesOnly);
void AddNetMsg_MakeExplosion(const shell::Vector3& position, int32_t type);
void AddNetMsg_MakeFlechetteExplosion(const shell::Vector3& position, int32_t seed);
void AddNetMsg_MakePlasmaExplosion(const shell::Vector3& position, const shell::Vector3& previous, int32_t type);
void AddNetMsg_SpotVraskSound(int32_t soundIndex, int32_t bodyKind, int32_t pitch, const shell::Vector3& position);
void AddNetMsg_SpotOtherSound(int32_t sound, const shell::Vector3& position, int32_t positional);

// Forgets the frame's decal count, for tests.
void ResetWorldEventMessages();

}  // namespace kov::net
