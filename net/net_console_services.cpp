/*
 * Gives the console one shared set of traffic counters and a fixed table of message names, and
 * answers its questions about players and DirectPlay as if no session existed. The counters are
 * created on first use and last until the program ends. Resetting overwrites their contents in
 * place, so references handed out earlier stay valid.
 */
#include "net/net_console_services.h"

#include <memory>

#include "shell/core/call_log.h"

namespace kov::net {
namespace {

// The array's size is fixed by kNetMessageTypes: an extra name will not compile, but a missing one
// leaves a null pointer at the end. Each name carries its own padding, so a new one has to be
// filled to the same width.
constexpr const char* kMessageNames[kNetMessageTypes] = {
    "NetMT_GameDescription                  ", "NetMT_PlayerDescription                ",
    "NetMT_StartGame                        ", "NetMT_PlayerState                      ",
    "NetMT_PlayerState_Minimal              ", "NetMT_PlayerState_Medium               ",
    "NetMT_PlayerKilled                     ", "NetMT_PlayerLeaving                    ",
    "NetMT_AllGameScores                    ", "NetMT_PlayerScores                     ",
    "NetMT_LocalRicochet                    ", "NetMT_LocalObjectState                 ",
    "NetMT_LocalObjectDamaged               ", "NetMT_LocalObjectDestroyed             ",
    "NetMT_ObjectPickedUp                   ", "NetMT_InanimateObjectDamaged           ",
    "NetMT_InanimateObjectDestroyed         ", "NetMT_LOSRequestBinarySwitch           ",
    "NetMT_PlatformLiftState                ", "NetMT_RequestPlatformLiftActivate      ",
    "NetMT_PlayerAutoGunState               ", "NetMT_MakeDecal                        ",
    "NetMT_ChatBroadcast                    ", "NetMT_MakeExplosion                    ",
    "NetMT_MakeFlechetteExplosion           ", "NetMT_MakePlasmaExplosion              ",
    "NetMT_ZharkrinSights                   ", "NetMT_LocalObjectOnFire                ",
    "NetMT_RestartNetworkGame               ", "NetMT_FragmentalObjectsStatus          ",
    "NetMT_VraskAIState                     ", "NetMT_VraskAISequenceChange            ",
    "NetMT_VraskAIKilled                    ", "NetMT_GhostHierarchyDamaged            ",
    "NetMT_SpotVraskSound                   ", "NetMT_LocalObjectDestroyed_Request     ",
    "NetMT_LastManStanding_Restart          ", "NetMT_LastManStanding_RestartInfo      ",
    "NetMT_LastManStanding_RestartCountDown ", "NetMT_LastManStanding_LastMan          ",
    "NetMT_ZharkrinTag_NewZharkrin          ", "NetMT_EndGame                          ",
    "NetMT_CreateWeapon                     ", "NetMT_RespawnPickups                   ",
    "NetMT_ScoreChange                      ", "NetMT_Gibbing                          ",
    "NetMT_CorpseDeathAnim                  ", "NetMT_StrategySynch                    ",
    "NetMT_FrameTimer                       ", "NetMT_SpeciesScores                    ",
    "NetMT_FarVraskPosition                 ", "NetMT_SpotOtherSound                   ",
    "NetMT_ShoulderLampOffset               ", "NetMT_Sentinel_State                   ",
    "NetMT_Sentinel_FarState                ", "NetMT_Sentinel_Killed                  ",
};

// Large: kept on the heap.
std::unique_ptr<NetTrafficCounters>& Counters() {
    // One column takes 812 bytes for sent traffic, 9 x 808 for received and 4 for system messages,
    // 8088 in all. With the live column and ten in the ring that is about 89 KB.
    static std::unique_ptr<NetTrafficCounters> counters = std::make_unique<NetTrafficCounters>();
    return counters;
}

}  // namespace

// Callers get the counters themselves, not a copy, and count by writing into them.
NetTrafficCounters& GetNetTrafficCounters() {
    return *Counters();
}

std::span<const char* const, kNetMessageTypes> NetMessageNames() {
    return kMessageNames;
}

// Any slot number, in range or not, reads as a free slot.
NetPlayerSlot GetNetPlayerSlot(int32_t) {
    return {};
}

bool HasDirectPlayObject() {
    return false;
}

// Reports success with a record of zeros, so the result alone does not show whether a DirectPlay
// object exists; HasDirectPlayObject tells that.
int32_t GetDirectPlayCaps(std::array<uint8_t, kDirectPlayCapsSize>& caps) {
    caps.fill(0);
    return 0;
}

// Empty, as GetDirectPlayCaps returns no failing code that would need a name.
std::span<const NetResultName> DirectPlayResultNames() {
    return {};
}

// The column index goes back to 0 too, so the ring starts again at its first column.
void ResetNetConsoleServices() {
    *Counters() = NetTrafficCounters{};
}

}  // namespace kov::net
