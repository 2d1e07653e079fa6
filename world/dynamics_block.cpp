#include "world/dynamics_block.h"

namespace kov::world {
namespace {

struct DynamicsPool {
    DYNBLOCK blocks[kMaxDynamicsBlocks];
    DYNBLOCK* freeStack[kMaxDynamicsBlocks] = {};
    int32_t freeCount = 0;

    DynamicsPool() { Initialise(); }
    void Initialise() {
        for (int i = 0; i < kMaxDynamicsBlocks; ++i) freeStack[i] = &blocks[i];
        freeCount = kMaxDynamicsBlocks;
    }
};

DynamicsPool& Pool() {
    static DynamicsPool pool;
    return pool;
}

DYNBLOCK MakeTemplate(int32_t number) {
    const shell::Matrix3 identity{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
    DYNBLOCK t;
    t.OrientMat = identity;
    t.PrevOrientMat = identity;
    t.TemplateNumber = number;
    return t;
}

}  // namespace

void InitialiseDynamicsBlocks() { Pool().Initialise(); }

DYNBLOCK* AllocateDynamicsBlock(int32_t templateNumber) {
    DynamicsPool& p = Pool();
    if (p.freeCount == 0) return nullptr;
    DYNBLOCK* block = p.freeStack[--p.freeCount];
    *block = MakeTemplate(templateNumber);
    return block;
}

void DeallocateDynamicsBlock(DYNBLOCK* block) {
    DynamicsPool& p = Pool();
    if (block == nullptr || p.freeCount >= kMaxDynamicsBlocks) return;
    p.freeStack[p.freeCount++] = block;
}

int32_t NumFreeDynamicsBlocks() { return Pool().freeCount; }

}  // namespace kov::world
