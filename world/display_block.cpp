#include "world/display_block.h"

namespace kov::world {
namespace {

struct DisplayPool {
    DisplayBlock blocks[kMaxDisplayBlocks];
    DisplayBlock* freeStack[kMaxDisplayBlocks] = {};
    int32_t freeCount = 0;
    DisplayBlock* active[kMaxDisplayBlocks] = {};
    int32_t activeCount = 0;
    DisplayBlock* playerBlock = nullptr;
    DisplayBlock* lastMade = nullptr;

    DisplayPool() { Initialise(); }
    void Initialise() {
        for (int i = 0; i < kMaxDisplayBlocks; ++i) freeStack[i] = &blocks[i];
        freeCount = kMaxDisplayBlocks;
        activeCount = 0;
        playerBlock = nullptr;
        lastMade = nullptr;
    }
};

DisplayPool& Pool() {
    static DisplayPool pool;
    return pool;
}

}  // namespace

void InitialiseDisplayBlockPool() { Pool().Initialise(); }

DisplayBlock* AllocateDisplayBlock() {
    DisplayPool& p = Pool();
    if (p.freeCount == 0) return nullptr;
    DisplayBlock* block = p.freeStack[--p.freeCount];
    *block = DisplayBlock{};
    p.active[p.activeCount++] = block;
    return block;
}

int32_t DestroyDisplayBlock(DisplayBlock* block) {
    if (block == nullptr) return -1;
    DisplayPool& p = Pool();
    for (int32_t i = 0; i < p.activeCount; ++i) {
        if (p.active[i] != block) continue;
        p.active[i] = p.active[--p.activeCount];
        p.active[p.activeCount] = nullptr;
        if (p.playerBlock == block) p.playerBlock = nullptr;
        if (p.lastMade == block) p.lastMade = nullptr;
        p.freeStack[p.freeCount++] = block;
        return 0;
    }
    return -1;
}

int32_t NumActiveDisplayBlocks() { return Pool().activeCount; }

DisplayBlock* ActiveDisplayBlock(int32_t index) {
    DisplayPool& p = Pool();
    return index >= 0 && index < p.activeCount ? p.active[index] : nullptr;
}

DisplayBlock* PlayerDisplayBlock() { return Pool().playerBlock; }
void SetPlayerDisplayBlock(DisplayBlock* block) { Pool().playerBlock = block; }
DisplayBlock* LastDisplayBlockMade() { return Pool().lastMade; }
void SetLastDisplayBlockMade(DisplayBlock* block) { Pool().lastMade = block; }

void AttachLightOfKind(DisplayBlock* block, int32_t kind) {
    if (block == nullptr || block->ObLightCount >= 4) return;
    block->ObLightKinds[block->ObLightCount++] = kind;
}

}  // namespace kov::world
