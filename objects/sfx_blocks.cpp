/*
 * Lends out effect blocks from one fixed pool and turns display blocks into drawn effects, flames
 * and sparks. CreateSfxObject ties a pool block to a new display block through ObEffect;
 * DrawObjectSpecialEffect later follows that pointer and picks the draw call by SfxType. The fire
 * and spark emitters do not touch the pool and work from the display block's flags, fade value and
 * owner instead. An effect pointer arrives untyped, so it is matched against the pool's own
 * addresses before it is used or given back.
 */
#include "objects/sfx_blocks.h"

#include "objects/corpses.h"
#include "objects/muzzle_flashes.h"
#include "objects/particles.h"
#include "render/detail_levels.h"
#include "render/lights.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using shell::FastRandom;
using shell::Vector3;

constexpr int32_t kCorpseKind = 57;
constexpr int32_t kSparkKind = 20;
constexpr int32_t kFireKind = 16;
constexpr int32_t kSmokeKind = 11;
constexpr int32_t kFlashLightKind = 6;
constexpr uint8_t kFadingFlag = 0x2;
constexpr uint8_t kBurningFlag = 0x4;

struct SfxPool {
    SfxBlock blocks[kMaxSfxBlocks];
    // The record of which blocks are out. The free stack is derived from it, so taking or
    // returning a block must change both together.
    bool owned[kMaxSfxBlocks] = {};
    SfxBlock* freeStack[kMaxSfxBlocks] = {};
    int32_t numFree = 0;
    SfxPool() { Refill(); }
    // The free stack points into this pool: never copied.
    SfxPool(const SfxPool&) = delete;
    SfxPool& operator=(const SfxPool&) = delete;
    // Pushes in index order, so the highest free index is handed out first. With 3 of the 10
    // blocks owned, numFree ends at 7 and the stack entries above that are stale.
    void Refill() {
        numFree = 0;
        for (int32_t i = 0; i < kMaxSfxBlocks; ++i)
            if (!owned[i]) freeStack[numFree++] = &blocks[i];
    }
};

SfxPool& Pool() {
    static SfxPool pool;
    return pool;
}

// Compares addresses only and never reads through the pointer, so null or a foreign pointer simply
// gives -1.
int32_t IndexOf(const void* effect) {
    const SfxPool& p = Pool();
    for (int32_t i = 0; i < kMaxSfxBlocks; ++i)
        if (effect == &p.blocks[i]) return i;
    return -1;
}

// In its last second of fading away.
bool InLastFadingSecond(const world::DisplayBlock& block) {
    return (block.ObFlagByte & kFadingFlag) != 0 && block.ObFadeValue < shell::kFixedOne;
}

}  // namespace

void InitialiseSfxBlocks() {
    shell::LogServiceCall("InitialiseSfxBlocks");
    Pool().Refill();
}

SfxBlock* AllocateSfxBlock() {
    SfxPool& p = Pool();
    if (p.numFree == 0) return nullptr;
    SfxBlock* block = p.freeStack[--p.numFree];
    p.owned[IndexOf(block)] = true;
    *block = SfxBlock{};
    return block;
}

void DeallocateSfxBlock(void* effect) {
    SfxPool& p = Pool();
    const int32_t i = IndexOf(effect);
    // Without the owned test a second return would push the same block twice, letting two display
    // blocks share it and numFree run past the array.
    if (i < 0 || !p.owned[i]) return;
    p.owned[i] = false;
    p.freeStack[p.numFree++] = &p.blocks[i];
}

int32_t NumFreeSfxBlocks() {
    return Pool().numFree;
}

world::DisplayBlock* CreateSfxObject(int32_t type) {
    world::DisplayBlock* block = world::AllocateDisplayBlock();
    if (block == nullptr) return nullptr;
    SfxBlock* effect = AllocateSfxBlock();
    if (effect == nullptr) {
        // The display block was allocated first and has no effect attached yet, so it has to be
        // undone here or it would stay behind with nothing to draw.
        world::DestroyDisplayBlock(block);
        return nullptr;
    }
    effect->SfxType = type;
    block->ObEffect = effect;
    return block;
}

void DrawObjectSpecialEffect(world::DisplayBlock* block) {
    if (block == nullptr || IndexOf(block->ObEffect) < 0) return;
    SfxBlock& effect = *static_cast<SfxBlock*>(block->ObEffect);
    const Vector3& p = block->ObWorld;
    const Vector3 d{block->ObMatrix.m31, block->ObMatrix.m32, block->ObMatrix.m33};
    // Toggle starts at 0, so the first call shows the effect, the second hides it, and so on. It
    // counts calls rather than frames: drawing the same block twice in one frame would upset the
    // alternation.
    const auto everyOther = [&effect] {
        const bool show = (effect.Toggle & 1) == 0;
        effect.Toggle ^= 1;
        return show;
    };
    switch (effect.SfxType) {
        case kSfxMuzzleFlash: DrawMuzzleFlash(p, d, 0); break;
        case kSfxMuzzleFlashType5: if (everyOther()) DrawMuzzleFlash(p, d, 5); break;
        case kSfxPlasmaBoltGlow: DrawPlasmaBoltGlow(p, d); break;
        case kSfxPistolBoltGlow: DrawPistolBoltGlow(p); break;
        case kSfxSkeeterBoltGlow: DrawSkeeterBoltGlow(p, d); break;
        case kSfxMuzzleFlashType2: if (everyOther()) DrawMuzzleFlash(p, d, 2); break;
        case kSfxMuzzleFlashType4: DrawMuzzleFlash(p, d, 4); break;
        case kSfxJetFlame: DrawJetFlame(p, d); break;
        default: break;
    }
}

void EmitObjectFireAndSparks(world::DisplayBlock* block) {
    if (block == nullptr) return;
    if (block->ObFlagByte & kBurningFlag) EmitObjectFlames(block);
    const world::StrategyBlock* owner = block->SBptr;
    // The kind is tested first so that CorpseIsElectrical is asked about corpses only. Flames
    // above need no owner, so they are handled before this return.
    if (owner == nullptr || owner->Kind != kCorpseKind || !CorpseIsElectrical(owner)) return;
    // The low byte must be zero, a chance of 1 in 256 per call, so the spark rate rises with the
    // number of calls per second.
    if (InLastFadingSecond(*block) || (FastRandom() & 0xFF) != 0) return;
    for (int32_t i = 0; i < 2; ++i) {
        // Each component lies between -1024 and 1023, which scatters the sparks in all directions
        // around the block's position.
        const Vector3 v{static_cast<int32_t>(FastRandom() & 2047) - 1024, static_cast<int32_t>(FastRandom() & 2047) - 1024,
                        static_cast<int32_t>(FastRandom() & 2047) - 1024};
        MakeParticle(block->ObWorld, v, kSparkKind);
    }
    render::AddLightElement(kFlashLightKind, block->ObWorld);
}

void EmitObjectFlames(world::DisplayBlock* block) {
    if (block == nullptr || block->ObShapeHeader == nullptr) return;
    if (block->ObShapeHeader->Radius <= render::GetDetailLimits().AuraSectionThreshold) return;
    Vector3 velocity;
    const world::StrategyBlock* owner = block->SBptr;
    const world::DYNBLOCK* dyn = owner != nullptr ? owner->DynPtr : nullptr;
    // A frame time of zero would make the divisor below zero.
    if (dyn != nullptr && shell::FrameTime() > 0) {
        // Three quarters of the block's movement in the last frame, per second.
        const int32_t t4 = 4 * shell::FrameTime();
        // The 3 above and the 4 below give the three quarters without a separate rounding step. A
        // move of 100 units in a frame of 1/16 second gives 300 over 4/16, or 1200 units per
        // second.
        velocity = {shell::DivideFixed(3 * (dyn->Position.x - dyn->PrevPosition.x), t4),
                    shell::DivideFixed(3 * (dyn->Position.y - dyn->PrevPosition.y), t4),
                    shell::DivideFixed(3 * (dyn->Position.z - dyn->PrevPosition.z), t4)};
    }
    // The display block that its owner currently points to gets five rounds of particles; one
    // without an owner, or that is not its owner's current one, gets a single round.
    const int32_t passes = owner != nullptr && owner->DisplayPtr == block ? 5 : 1;
    const bool fading = InLastFadingSecond(*block);
    for (int32_t i = 0; i < passes; ++i) {
        const Vector3 at{block->ObWorld.x + static_cast<int32_t>(FastRandom() & 0xFF) - 128,
                         block->ObWorld.y + static_cast<int32_t>(FastRandom() & 0xFF) - 128,
                         block->ObWorld.z + static_cast<int32_t>(FastRandom() & 0xFF) - 128};
        // The draw runs from 0 to 65535, so at a fade value of 16384 about a quarter of the flames
        // still appear. Smoke is not thinned by fading and keeps its even chance per round.
        if (!fading || static_cast<int32_t>(FastRandom() & 0xFFFF) < block->ObFadeValue) MakeParticle(at, velocity, kFireKind);
        if (FastRandom() & 1) MakeParticle(at, velocity, kSmokeKind);
    }
}

void ResetSfxBlocks() {
    SfxPool& p = Pool();
    for (int32_t i = 0; i < kMaxSfxBlocks; ++i) {
        p.blocks[i] = SfxBlock{};
        // Must be cleared before Refill, which skips owned blocks. Display blocks still holding an
        // effect would be left pointing at blocks that can be handed out again.
        p.owned[i] = false;
    }
    p.Refill();
}

}  // namespace kov::objects
