// Debris and fragments: the pieces a broken shape throws (kind 26), the parts cut off a model that tumble
// as models of their own (kind 23), and the few simple fragment kinds (20 the auto gun's muzzle flash, 24
// harmful, 25 smoking, 38 animated). Every piece is a strategy block with a dynamics block that tumbles
// under gravity, fades in its last two seconds and is then flagged for destruction.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/bytes.h"
#include "shell/core/maths.h"
#include "world/hmodel.h"

namespace kov::world {
struct DYNBLOCK;
struct StrategyBlockSaveHeader;
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
struct TxAnimBlock;
}  // namespace kov::world

namespace kov::objects {

// Nothing is made while more than these are in use (the pools hold 750 and 1000), nor beyond this
// distance from the origin on any axis.
inline constexpr int32_t kDebrisDisplayBlockLimit = 745;
inline constexpr int32_t kDebrisStrategyBlockLimit = 995;
inline constexpr int32_t kDebrisPositionLimit = 1000000;

inline constexpr int32_t kHierarchicalDebrisSaveSize = 400;
inline constexpr int32_t kShapeFragmentSaveSize = 392;
// The impact sound of no sound.
inline constexpr int32_t kNoImpactSound = 802;

// The behaviour data of kinds 20, 24 and 26: the life left, 16.16 seconds.
struct FragmentData {
    int32_t Life = 0;
};

// Kind 25.
struct SmokingFragmentData {
    int32_t Timer = 0;
    int32_t ParticleCount = 0;
};

// Kind 38.
struct AnimatedFragmentData {
    int32_t Life = 0;
    world::TxAnimBlock* TxAnims = nullptr;
};

// Kind 23: a part cut off a model.
struct HierarchicalDebrisData {
    int32_t Life = 0;
    int32_t Reserved = 0;
    int32_t GibValue = 0;  // 16.16; the destruction pass breaks further sections off with it
    int32_t Synthetic = 0;
    world::HModelController Model;
    int32_t FormerKind = 0;  // the kind of the body it came from, 0 for none
    int32_t BodyValue = 0;   // a Vrask's body kind, or a marine's soldier flag
    int32_t Touching = 0;
    int32_t ImpactSound = kNoImpactSound;
};

// a when a equals b, else the smaller plus FastRandom % |b - a|: a value in [min, max).
int32_t RandomInRange(int32_t a, int32_t b);

// Shatters a block's shape into its fragment groups (or the plain break sound when it has none).
void MakeFragments(world::StrategyBlock* block);
// A part of a model: the section broken off as a tumbling model of its own. The result flags of the
// copy go to `out` when it is given; `shift` scales the throw. The new display block, or null when
// refused.
world::DisplayBlock* MakeHierarchicalDebris(world::StrategyBlock* source, world::HModelSection* section,
                                            const shell::Vector3& position, const shell::Matrix3& orientation,
                                            int32_t* out, int32_t shift);
// A section blown off: its children fly off as debris and the stump sprays; the template's reported
// flags are ORed into `result`.
void BlowOffSectionChildren(world::StrategyBlock* block, world::HModelSection* section,
                            const shell::Vector3& hitPoint, int32_t* result);
void PlayDebrisBreakSound(const shell::Vector3& position);
// A strategy block of the kind bound both ways to a new display block of the shape (not bound to a
// module); null, with nothing left behind, when either cannot be had.
world::StrategyBlock* MakeBoundDebrisBlock(int32_t kind, int32_t shapeIndex);
// An empty kind-26 fragment of the shape, for the load hook; its strategy block, or null.
world::StrategyBlock* CreateShapeFragment(int32_t shapeIndex, int32_t life, int32_t displayFlag);

void FragmentBehaviour(world::StrategyBlock* block);
void HarmfulFragmentBehaviour(world::StrategyBlock* block);
void SmokingFragmentBehaviour(world::StrategyBlock* block);
void AnimatedFragmentBehaviour(world::StrategyBlock* block);
void HierarchicalDebrisBehaviour(world::StrategyBlock* block);

void SaveHierarchicalDebrisBehaviour(world::StrategyBlock* block);
void LoadHierarchicalDebrisBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckHierarchicalDebrisSave(std::span<const uint8_t> saveBlock);
void SaveFragmentBehaviour(world::StrategyBlock* block);
void LoadFragmentBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckFragmentSave(std::span<const uint8_t> saveBlock);

// Registers the hooks of kinds 20, 23, 24, 25, 26 and 38; at start-up.
void RegisterDebrisKinds();

// The five damage words of a block as save blocks hold them (the word after the dynamics block, health,
// armour, the burning state and the resistance flags).
void WriteBlockDamageWords(shell::ByteWriter& w, const world::StrategyBlock* block);
void ReadBlockDamageWords(shell::ByteReader& r, world::StrategyBlock* block);
void CopyBlockDamageWords(const world::StrategyBlock& from, world::StrategyBlock* to);
// The header of a kind's type-2 block read from its bytes; false unless the block and its recorded size
// are both `size` bytes.
bool ReadSizedSaveHeader(shell::ByteReader& r, std::span<const uint8_t> bytes, int32_t size,
                         world::StrategyBlockSaveHeader& header);
// A saved dynamics block over the block's own, keeping this frame's contacts.
void RestoreSavedDynamics(world::StrategyBlock* block, const world::DYNBLOCK& saved);

// ---- Queries ----

// The data of a kind-23 block, else null.
HierarchicalDebrisData* GetHierarchicalDebrisData(const world::StrategyBlock* block);
// The active kind-23 blocks, in the active table's order, and the display block of the index-th.
int32_t NumHierarchicalDebris();
world::DisplayBlock* HierarchicalDebris(int32_t index);
// Active kind-26 blocks.
int32_t NumShapeFragments();
// Every debris and fragment block destroyed with what it holds, for tests and level teardown.
void DestroyAllDebris();
// What tests of the world core and the objects use to start clean: the debris and fragments destroyed
// and the particle system emptied.
void ResetParticlesAndDebris();

}  // namespace kov::objects
