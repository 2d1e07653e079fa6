#include "net/object_messages.h"

#include "net/net_messages.h"
#include "player/player_status.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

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

void AddNetMsg_RespawnPickups() {
    NetRecordWriter w(NetMT_RespawnPickups, kNetRecordSize[NetMT_RespawnPickups]);
    w.Finish();
}

}  // namespace kov::net
