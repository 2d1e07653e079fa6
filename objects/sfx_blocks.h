// Special-effect blocks: a display block drawn as an effect (muzzle flashes, bolt glows, the jet flame)
// carries one, naming the effect. A pool of 10 with a free stack; a display block gives its block back
// when it is destroyed. Also the fire and spark emitters the renderer calls for burning objects and
// sparking corpses. Main thread only.
#pragma once

#include <cstdint>

namespace kov::world {
struct DisplayBlock;
}

namespace kov::objects {

inline constexpr int32_t kMaxSfxBlocks = 10;

// SfxType values.
inline constexpr int32_t kSfxMuzzleFlash = 1;
inline constexpr int32_t kSfxMuzzleFlashType5 = 2;  // every other frame
inline constexpr int32_t kSfxPlasmaBoltGlow = 3;
inline constexpr int32_t kSfxPistolBoltGlow = 4;
inline constexpr int32_t kSfxSkeeterBoltGlow = 5;
inline constexpr int32_t kSfxMuzzleFlashType2 = 6;  // every other frame
inline constexpr int32_t kSfxMuzzleFlashType4 = 7;
inline constexpr int32_t kSfxJetFlame = 8;

struct SfxBlock {
    int32_t SfxType = 0;
    int32_t Toggle = 0;  // bit 0 flips each time an alternate-frame effect is considered
};

// Every block not owned by a display block onto the free stack (blocks kept through a lift change keep
// their owners, so the stack never holds more than the pool).
void InitialiseSfxBlocks();
// A block from the stack, or null when none is free.
SfxBlock* AllocateSfxBlock();
// Back on the stack; a block that is not the pool's, or is already free, changes nothing.
void DeallocateSfxBlock(void* effect);
int32_t NumFreeSfxBlocks();
// A new display block carrying a new effect block of the type, or null (the display block is destroyed
// again when no effect block is free).
world::DisplayBlock* CreateSfxObject(int32_t type);
// Draws the block's effect at its position along the third row of its orientation.
void DrawObjectSpecialEffect(world::DisplayBlock* block);
// While a display block is drawn: its flames when it burns, and an electrical corpse's sparks.
void EmitObjectFireAndSparks(world::DisplayBlock* block);
// Fire and smoke particles from a burning block, moving with it.
void EmitObjectFlames(world::DisplayBlock* block);

// The pool as at program start (every block free), for tests.
void ResetSfxBlocks();

}  // namespace kov::objects
