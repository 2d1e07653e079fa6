#include "net/object_messages.h"

#include "net/net_messages.h"
#include "net/net_services.h"
#include "world/behaviour_dispatch.h"
#include "player/player_status.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

constexpr int32_t kKindBinarySwitch = 16;
constexpr int32_t kKindLinkSwitch = 46;

bool CarriesObjectId(int32_t kind) {
    switch (kind) {
        case 4: case 19: case 27: case 29: case 31: case 32: case 33: case 34: case 35: case 39: case 41:
        case 42: case 43: case 44: case 47: case 48: case 57: case 70: case 72: case 73:
            return true;
        default:
            return false;
    }
}

bool NamedEverywhere(int32_t kind) {
    return kind == 16 || kind == 18 || kind == 39 || kind == 46 || kind == 60;
}

}  // namespace

world::StrategyBlock* FindNetObjectById(int32_t objectId) {
    if (objectId == kNetObjectIdOwnBody) return player::PlayerStrategyBlock();
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (block && CarriesObjectId(block->Kind) && block->Name.Second() == objectId) return block;
    }
    return nullptr;
}

world::StrategyBlock* FindNetObjectByName(const chunks::SBName& name) {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (block && NamedEverywhere(block->Kind) && block->Name == name) return block;
    }
    return nullptr;
}

void AddNetMsg_LOSRequestBinarySwitch(world::StrategyBlock* block) {
    if (GetNetGameSettings().netState != kNetStatePlaying || !block) return;
    if (block->Kind != kKindBinarySwitch && block->Kind != kKindLinkSwitch) return;
    NetRecordWriter w(NetMT_LOSRequestBinarySwitch, kNetRecordSize[NetMT_LOSRequestBinarySwitch]);
    if (!w) return;
    w.Name(block->Name);
    w.Finish();
}

void ProcessNetMsg_LOSRequestBinarySwitch(NetRecordContext& ctx, shell::ByteReader& payload) {
    chunks::SBName name;
    payload.Bytes(name.bytes, sizeof name.bytes);
    if (!payload.Ok() || GetNetGameSettings().netState != kNetStatePlaying || ctx.senderSlot < 0) return;
    world::StrategyBlock* block = FindNetObjectByName(name);
    if (!block || (block->Kind != kKindBinarySwitch && block->Kind != kKindLinkSwitch)) return;
    world::RequestBehaviourState(block, 1, nullptr);
}

void AddNetMsg_RespawnPickups() {
    NetRecordWriter w(NetMT_RespawnPickups, kNetRecordSize[NetMT_RespawnPickups]);
    w.Finish();
}

}  // namespace kov::net
