/*
 * Turns broken objects and dying bodies into moving pieces and runs those pieces until their life
 * is spent. A piece is built in layers: display block, strategy block, behaviour record, dynamics
 * block, and for body parts a model of its own; when a layer fails, what was already built is
 * destroyed and the caller gets null or false. Makers set position, throw and lifetime, then a
 * per-frame routine chosen by kind counts life down, spins the piece and flags it for destruction.
 * Body parts also take pose, sounds and remaining life from the body they were cut from. Saving
 * and loading go through fixed-size images that are read in full before a block is made. The kinds
 * do nothing per frame until their hooks are registered.
 */
#include "objects/debris.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "level/rif_library.h"
#include "net/net_ghosts.h"
#include "npc/marine_data.h"
#include "npc/vrask_npc.h"
#include "objects/corpses.h"
#include "objects/explosions.h"
#include "objects/particles.h"
#include "objects/projectiles.h"
#include "player/player_damage.h"
#include "player/weapon_templates.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/game_options.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_save.h"
#include "world/hmodel_sections.h"
#include "world/module.h"
#include "world/save_stream.h"
#include "world/shape_registry.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using world::DisplayBlock;
using world::DYNBLOCK;
using world::HModelSection;
using world::StrategyBlock;

// Being constexpr, the result can stand as a case label against the plain integer kind of a block.
constexpr int32_t K(world::BehaviourKind kind) {
    return static_cast<int32_t>(kind);
}
constexpr int32_t kFragmentKind = K(world::BehaviourKind::Fragment);
constexpr int32_t kDebrisKind = K(world::BehaviourKind::HierarchicalDebris);
constexpr int32_t kHarmfulKind = K(world::BehaviourKind::HarmfulFragment);
constexpr int32_t kSmokingKind = K(world::BehaviourKind::SmokingFragment);
constexpr int32_t kShapeFragmentKind = K(world::BehaviourKind::ShapeFragment);
constexpr int32_t kAnimatedKind = K(world::BehaviourKind::AnimatedFragment);

constexpr int32_t kPlainBreakSound = 86;
constexpr int32_t kFirstDebrisBreakSound = 99;
constexpr int32_t kMetalImpactSound = 156;
constexpr int32_t kHarmfulAmmo = 26;
constexpr int32_t kSmokeParticle = 8;
constexpr int32_t kSparkParticle = 20;
constexpr int32_t kSpecialModeGore = 4;
constexpr int32_t kTweenTime = 0x4000;         // 0.25 s
constexpr int32_t kDefaultTweenTime = 2 << 16;  // 2 s
constexpr int32_t kFadeStart = 6 << 16;         // below this much life a part stops bleeding
constexpr int32_t kDebrisMass = 50;
// Just under 1 s and just under 3 s in 16.16; ThrowFragment picks one of the two at random.
constexpr int32_t kShortFragmentLife = 0xFFFF;
constexpr int32_t kLongFragmentLife = 0x2FFFF;
constexpr int32_t kDebrisLife = 8 << 16;
constexpr int32_t kLongDebrisLife = 16 << 16;
// A template with this flag starts its debris with a gib value of 0x8000 instead of 0.
constexpr uint32_t kSectionGibFlag = 0x2000;
constexpr uint32_t kFadingByte = 0x2;

const shell::Matrix3 kIdentity{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};

// The shape reference the fragments' strategy blocks keep; one record serves them all.
world::MapBlock& ShapeReference() {
    // MakeShapeDisplayBlock overwrites this record for each new piece, so it describes the latest
    // one. The shape of an older piece has to be read from its own block.
    static world::MapBlock reference;
    return reference;
}

// The record comes from the engine's allocator and is then constructed in place, so the default
// member values hold. Returns null when memory runs out, which callers must test.
template <typename T>
T* NewRecord() {
    void* memory = shell::AllocateMem(sizeof(T));
    return memory != nullptr ? new (memory) T{} : nullptr;
}

// Both limits are inclusive and tested before a piece is made, so a count standing exactly at its
// limit still lets one more piece through. The last test makes sure a strategy block is free to
// take.
bool WithinBlockLimits() {
    return world::NumActiveDisplayBlocks() <= kDebrisDisplayBlockLimit &&
           world::NumActiveStrategyBlocks() <= kDebrisStrategyBlockLimit && world::NumFreeStrategyBlocks() > 0;
}

// Widened to 64 bits first, because the absolute value of the lowest 32-bit number does not fit in
// 32 bits.
bool WithinPositionLimit(const shell::Vector3& p) {
    return std::abs(int64_t{p.x}) <= kDebrisPositionLimit && std::abs(int64_t{p.y}) <= kDebrisPositionLimit &&
           std::abs(int64_t{p.z}) <= kDebrisPositionLimit;
}

// A display block of the shape, bound to no module.
DisplayBlock* MakeShapeDisplayBlock(int32_t shapeIndex) {
    world::MapBlock& reference = ShapeReference();
    // Reset in full, so that nothing set for the previous piece carries over into this one.
    reference = world::MapBlock{};
    reference.ShapeIndex = shapeIndex;
    world::Module temporary;
    temporary.MapBlockPtr = &reference;
    world::CreateModuleDisplayBlock(&temporary);
    DisplayBlock* display = temporary.DisplayPtr;
    // The module is a local that ends with this call, so the display block must not go on naming
    // it as its owner.
    if (display != nullptr) display->ObOwnerModule = nullptr;
    return display;
}

}  // namespace

// Gives a block with kind, shape and display block, but no behaviour record or dynamics block: the
// caller must add both. Returns null with nothing left behind when either step fails.
StrategyBlock* MakeBoundDebrisBlock(int32_t kind, int32_t shapeIndex) {
    DisplayBlock* display = MakeShapeDisplayBlock(shapeIndex);
    if (display == nullptr) return nullptr;
    StrategyBlock* block = world::CreateBoundStrategyBlock(nullptr, &ShapeReference(), display);
    if (block == nullptr) {
        // No strategy block took the display block over, so it has to be released here.
        world::DestroyDisplayBlock(display);
        return nullptr;
    }
    block->Kind = kind;
    block->ShapeIndex = shapeIndex;
    return block;
}

namespace {

// Shown normally until the last two seconds of life, then fading out.
void Fade(StrategyBlock* block, int32_t life) {
    // Half the life is the fade value: 2 s (0x20000) gives 0x10000, which is 1.0, and 1 s gives
    // 0x8000. Longer lives give more than 1.0, and a negative life leaves the last value alone.
    if (life < 0 || block->DisplayPtr == nullptr) return;
    block->DisplayPtr->ObFlagByte |= kFadingByte;
    block->DisplayPtr->ObFadeValue = life / 2;
}

bool RestingOnFloor(const DYNBLOCK* dyn) {
    return (dyn->DynFlags & world::kDynOnSurface) != 0;
}

// Accepts null, so callers need not check for a dynamics block. A piece at rest keeps its angular
// velocity but is not turned by it.
void TurnWhileAirborne(DYNBLOCK* dyn) {
    if (dyn != nullptr && !RestingOnFloor(dyn)) world::ApplyAngularVelocity(dyn);
}

// The player's display block is checked for null first; otherwise an obstacle without a display
// block would compare equal to a missing player.
bool TouchesPlayer(const DYNBLOCK* dyn) {
    const DisplayBlock* player = world::PlayerDisplayBlock();
    if (dyn == nullptr || player == nullptr) return false;
    for (const world::CollisionReport* r = dyn->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        if (r->ObstacleSBPtr != nullptr && r->ObstacleSBPtr->DisplayPtr == player) return true;
    }
    return false;
}

// The multiplier is 16.16: a caller passes 1.0 for one full hit, or the frame time for damage that
// builds up at a rate per second.
void HurtPlayer(int32_t multiplier) {
    const DisplayBlock* player = world::PlayerDisplayBlock();
    if (player == nullptr || player->SBptr == nullptr) return;
    player::CauseDamageToObject(player->SBptr, player::GetDamageProfile(kHarmfulAmmo), multiplier, nullptr);
}

// A throw of at least 100 on the axis: (r & 0x3FF) - base, moved by 100 away from zero.
int32_t ThrowComponent(int32_t middle, int32_t shift) {
    // For a middle of 512 the raw value runs from -612 to 411. Values above -100 are raised by
    // 200, so -99 becomes 101, and the result lies in -612 to -100 or 101 to 611, never near zero.
    int32_t v = (shell::FastRandom() & 0x3FF) - (middle + 100);
    if (v > -100) v += 200;
    // Multiplied rather than shifted, since the value is often negative.
    return v * (1 << shift);
}

shell::Vector3 DebrisThrow(int32_t shift) {
    // Callers throw harder by a shift of 2 or 4; a wild one is held where the throw still fits.
    shift = shift < 0 ? 0 : shift > 16 ? 16 : shift;
    // The middle of 768 on y makes the range -868 to -100 or 101 to 355, so about three throws in
    // four go towards negative y, which is up.
    return {ThrowComponent(512, shift), ThrowComponent(768, shift), ThrowComponent(512, shift)};
}

// Gives -1024 to 1023 for one axis of the spin.
int32_t RandomSpin() {
    return (shell::FastRandom() & 0x7FF) - 1024;
}

// Null when there is no section or no template; NameIs and SameNamedTemplate both accept that
// null.
const char* TemplateName(const HModelSection* section) {
    return section != nullptr && section->Template != nullptr ? section->Template->SectionName : nullptr;
}

bool NameIs(const char* name, const char* wanted) {
    return name != nullptr && std::strcmp(name, wanted) == 0;
}

// The section template of the cut part's name in another hierarchy, or null.
const world::SectionTemplate* SameNamedTemplate(const world::SectionTemplate* hierarchy, const char* name) {
    if (hierarchy == nullptr || name == nullptr) return nullptr;
    return world::GetSectionTemplateByName(hierarchy, name);
}

const world::SectionTemplate* ZharkrinTemplate() {
    return level::FindNamedHierarchy("hnpczharkrin", "Template");
}

// Null when the row is missing or lacks either name; BecomeMarinePart then falls back to the
// default pose.
const world::SectionTemplate* MarineWeaponHierarchy(const MarineWeaponRow* row) {
    if (row == nullptr || row->ModelFile == nullptr || row->HierarchyName == nullptr) return nullptr;
    return level::FindNamedHierarchy(row->ModelFile, row->HierarchyName);
}

void TweenToDefault(world::HModelController* c) {
    world::TweenHModelToSequence(c, kDefaultTweenTime, 0, 1, 0, 0);
}

void TweenTo(world::HModelController* c, int32_t type, int32_t subtype) {
    world::TweenHModelToSequence(c, kTweenTime, type, subtype, 0, 1);
}

// Sets the texture animations of the head back to their start. A part without a head, or whose
// head is already gone, is left as it is.
void RestartHeadTextureAnimations(world::HModelController* c) {
    HModelSection* head = world::GetSectionByName(c->RootSection, "head");
    if (head == nullptr || (head->SectionFlags & world::kSectionRemoved)) return;
    for (world::TxAnimBlock* t = head->TxAnimList; t != nullptr; t = t->Next) t->CurrentPosition = 0;
}

// The part of a Vrask: it screams and writhes.
void BecomeVraskPart(HierarchicalDebrisData& d, const shell::Vector3& at, int32_t bodyKind) {
    // The body kind goes into BodyValue so that a part later cut from this one can take it over in
    // TakeOnSource.
    TweenTo(&d.Model, 2, 26);
    d.Model.ControllerFlags |= world::kHModelRootHeldAtStart | world::kHModelZeroRootOffset;
    d.FormerKind = K(world::BehaviourKind::VraskNPC);
    d.BodyValue = bodyKind;
    npc::PlayVraskPainScream(at);
}

// Exchanges the part's template for the section of the same name in the Zharkrin's own hierarchy,
// and starts the matching sequence only if that section exists. Otherwise the part eases to the
// default pose.
void BecomeZharkrinPart(StrategyBlock* debrisBlock, HierarchicalDebrisData& d, const char* name) {
    if (const world::SectionTemplate* t = SameNamedTemplate(ZharkrinTemplate(), name)) {
        world::SwapHModelTemplate(debrisBlock, &d.Model, t, false, false, false);
        TweenTo(&d.Model, 13, 29);
    } else {
        TweenToDefault(&d.Model);
    }
    d.FormerKind = K(world::BehaviourKind::ZharkrinNPC);
    // Done after the branch, so the flag ends up clear whichever tween was started.
    d.Model.ControllerFlags &= ~world::kHModelPlaying;
}

// Works like the Zharkrin version but looks in the hierarchy of the marine's weapon, so a null
// hierarchy leads to the default pose. The break sound belongs to a successful exchange and is not
// heard otherwise.
void BecomeMarinePart(StrategyBlock* debrisBlock, HierarchicalDebrisData& d, const char* name,
                      const world::SectionTemplate* weaponHierarchy, const shell::Vector3& at) {
    if (const world::SectionTemplate* t = SameNamedTemplate(weaponHierarchy, name)) {
        world::SwapHModelTemplate(debrisBlock, &d.Model, t, false, false, false);
        TweenTo(&d.Model, 7, 39);
        PlayDebrisBreakSound(at);
    } else {
        TweenToDefault(&d.Model);
    }
    d.FormerKind = K(world::BehaviourKind::MarineNPC);
    RestartHeadTextureAnimations(&d.Model);
}

// What the part does by the body it came from.
void TakeOnSource(StrategyBlock* source, StrategyBlock* debrisBlock, HierarchicalDebrisData& d, const char* name,
                  const shell::Vector3& at) {
    // A part with no source gets former kind 0, the default pose and a held root. It keeps the 8 s
    // of life its maker gave it.
    if (source == nullptr) {
        d.FormerKind = 0;
        TweenToDefault(&d.Model);
        d.Model.ControllerFlags |= world::kHModelRootHeldAtStart | world::kHModelZeroRootOffset;
        return;
    }
    // Bit 0 is the burning state: a part cut from a burning body goes on burning.
    if (source->DamageFlags & 1u) debrisBlock->DamageFlags |= 1u;
    NPCRemains remains;
    // Used by the Vrask and marine cases below; when the block has no remains they fall back to
    // body kind 0 and no weapon row.
    const bool hasRemains = GetNPCRemains(source, remains);
    switch (source->Kind) {
    case K(world::BehaviourKind::VraskNPC):
        BecomeVraskPart(d, at, hasRemains ? remains.BodyKind : 0);
        return;
    case K(world::BehaviourKind::ZharkrinNPC):
        BecomeZharkrinPart(debrisBlock, d, name);
        // Overrides the 8 s set by MakeHierarchicalDebris, as the marine case does. The Vrask case
        // leaves the 8 s standing.
        d.Life = kLongDebrisLife;
        return;
    case K(world::BehaviourKind::MarineNPC):
        BecomeMarinePart(debrisBlock, d, name, MarineWeaponHierarchy(hasRemains ? remains.WeaponRow : nullptr), at);
        // For a marine BodyValue holds the soldier mark, 1 or 0, not a body kind as for a Vrask.
        // FormerKind tells which reading applies.
        d.BodyValue = hasRemains && remains.WeaponRow && (remains.WeaponRow->Flags & npc::kMarineWeaponSoldier) ? 1 : 0;
        d.Life = kLongDebrisLife;
        return;
    // A part cut from a part acts like the body the first one came from, not like debris in
    // general.
    case K(world::BehaviourKind::HierarchicalDebris): {
        const HierarchicalDebrisData* from = GetHierarchicalDebrisData(source);
        const int32_t former = from != nullptr ? from->FormerKind : 0;
        if (former == K(world::BehaviourKind::VraskNPC)) {
            BecomeVraskPart(d, at, from->BodyValue);
        } else if (former == K(world::BehaviourKind::ZharkrinNPC)) {
            BecomeZharkrinPart(debrisBlock, d, name);
        } else if (former == K(world::BehaviourKind::MarineNPC)) {
            // Debris keeps no weapon hierarchy, so null is passed and a marine's second-generation
            // part takes the default pose without a break sound.
            BecomeMarinePart(debrisBlock, d, name, nullptr, at);
        } else {
            TweenToDefault(&d.Model);
        }
        // The remaining life is handed on, so cutting a part again never prolongs it: a piece with
        // 3 s left yields pieces with 3 s left.
        if (from != nullptr) {
            d.FormerKind = from->FormerKind;
            d.BodyValue = from->BodyValue;
            d.Life = from->Life;
        }
        return;
    }
    // A ghost has no NPC record here, so the net code is asked what it shows. A living Vrask and a
    // Vrask's corpse both give Vrask parts; whatever else it shows gives a part marked as coming
    // from a ghost.
    case K(world::BehaviourKind::NetGhost): {
        const int32_t ghosted = net::GhostedKind(source);
        const bool vrask = ghosted == K(world::BehaviourKind::VraskNPC) ||
                           (ghosted == K(world::BehaviourKind::Corpse) &&
                            net::GhostedCorpseFormerKind(source) == K(world::BehaviourKind::VraskNPC));
        if (vrask) {
            BecomeVraskPart(d, at, net::GhostedBodyKind(source));
        } else {
            TweenToDefault(&d.Model);
            d.FormerKind = K(world::BehaviourKind::NetGhost);
        }
        return;
    }
    case K(world::BehaviourKind::Corpse): {
        const CorpseData* corpse = GetCorpseData(source);
        const int32_t former = corpse != nullptr ? corpse->FormerKind : 0;
        if (former == K(world::BehaviourKind::VraskNPC)) {
            BecomeVraskPart(d, at, corpse->BodyKind);
        } else if (former == K(world::BehaviourKind::ZharkrinNPC)) {
            BecomeZharkrinPart(debrisBlock, d, name);
        } else if (former == K(world::BehaviourKind::MarineNPC)) {
            // The corpse kept the weapon hierarchy from the time of death, so its parts can still
            // be exchanged for the weapon's sections.
            BecomeMarinePart(debrisBlock, d, name, corpse->WeaponHierarchy, at);
            d.BodyValue = corpse->Soldier;
        } else {
            TweenToDefault(&d.Model);
        }
        // Set for the kinds without a branch of their own as well, such as a Sentinel or the
        // player, so the part still remembers its origin.
        d.FormerKind = former;
        // As with debris, the part lives no longer than the corpse had left.
        if (corpse != nullptr) d.Life = corpse->Life;
        return;
    }
    default:
        TweenToDefault(&d.Model);
        // A source of another kind, an auto gun for instance, is remembered by its block kind.
        d.FormerKind = source->Kind;
        return;
    }
}

// The sound and bounce of weapon parts, by name.
void SetWeaponPartTraits(StrategyBlock* source, StrategyBlock* block, HierarchicalDebrisData& d, const char* name,
                         const shell::Matrix3& orientation) {
    // Needs a block whose dynamics block is already in place; MakeHierarchicalDebris calls it
    // after that point.
    DYNBLOCK& dyn = *block->DynPtr;
    if (NameIs(name, "RUKAN")) {
        d.ImpactSound = kMetalImpactSound;
        dyn.Elasticity = 0x2000;
    } else if (NameIs(name, "gren stock") || NameIs(name, "flamer") || NameIs(name, "mini gun") ||
               NameIs(name, "flame thrower")) {
        d.ImpactSound = kMetalImpactSound;
    } else if (NameIs(name, "spring one")) {
        d.ImpactSound = kMetalImpactSound;
        // Reverses the arrangement MakeHierarchicalDebris made: the display block now carries the
        // orientation and the root section is set to identity. Changing just one of the two would
        // turn the part twice or not at all.
        block->DisplayPtr->ObMatrix = orientation;
        if (d.Model.RootSection != nullptr) d.Model.RootSection->WorldOrientation = kIdentity;
        d.Model.ControllerFlags |= world::kHModelIdentityRootOrientation;
        d.Model.ControllerFlags &= ~world::kHModelPlaying;
    } else if (NameIs(name, "pulse mag")) {
        // This part is silent when it lands, since the per-frame routine skips kNoImpactSound.
        d.ImpactSound = kNoImpactSound;
        dyn.Elasticity = 0x8000;
    } else if (source != nullptr && source->Kind == K(world::BehaviourKind::AutoGun)) {
        // Reached when no name above matched, so a named part of an auto gun keeps the traits of
        // its name.
        d.ImpactSound = kMetalImpactSound;
    }
}

void TearDownHierarchicalDebris(StrategyBlock* block) {
    HierarchicalDebrisData* d = GetHierarchicalDebrisData(block);
    if (d == nullptr) return;
    // The model lives inside the behaviour record, so the display block must let go of it before
    // it is destroyed. The comparison leaves a different model alone.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObHModel == &d->Model) block->DisplayPtr->ObHModel = nullptr;
    world::DestroyHModel(&d->Model);
}

// The pointers lead into the debris record, so they hold no longer than the block does. Another
// kind of block gives an empty result.
world::PendingGibbing HierarchicalDebrisGibbing(StrategyBlock* block) {
    HierarchicalDebrisData* d = GetHierarchicalDebrisData(block);
    if (d == nullptr) return {};
    return {&d->GibValue, d->Model.RootSection};
}

// The record owns the texture animations and the display block merely borrows them, so the
// borrowed pointer is cleared before the list is freed.
void TearDownAnimatedFragment(StrategyBlock* block) {
    auto* d = static_cast<AnimatedFragmentData*>(block->BehaviourData);
    if (d == nullptr) return;
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == d->TxAnims)
        block->DisplayPtr->ObTxAnimList = nullptr;
    world::FreeShapeTxAnimList(d->TxAnims);
    d->TxAnims = nullptr;
}


// The three words of a shape a saved fragment checks it against.
void ShapeCheckWords(const world::EngineShape& shape, int32_t out[3]) {
    out[0] = shape.PointCount;
    out[1] = shape.PolygonCount;
    out[2] = shape.Radius;
}

// Holding place for a saved part, filled before the world is touched. The eight words stand in the
// order in which SaveHierarchicalDebrisBehaviour writes them, from Life to ImpactSound.
struct DebrisSave {
    world::StrategyBlockSaveHeader header;
    int32_t words[8] = {};
    DYNBLOCK dynamics;
    StrategyBlock damage;
};

// Returns null for a good image and a message for a bad one. Checking and loading share it, so
// both accept the same images.
const char* ReadDebrisSave(std::span<const uint8_t> bytes, DebrisSave& out) {
    shell::ByteReader r(bytes);
    if (!ReadSizedSaveHeader(r, bytes, kHierarchicalDebrisSaveSize, out.header))
        return "a debris block not of 400 bytes";
    for (int32_t& w : out.words) w = r.I32();
    ReadBlockDamageWords(r, &out.damage);
    // The reader's state is tested once at the end, which also catches words that ran past the end
    // further up.
    if (!world::ReadDynamicsBlockImage(r, out.dynamics) || !r.Ok()) return "a debris block cut short";
    return nullptr;
}

// Holding place for a saved fragment. The check words let the loader see whether the shape index
// still means the same shape.
struct FragmentSave {
    world::StrategyBlockSaveHeader header;
    int32_t life = 0;
    int32_t displayFlag = 0;
    int32_t shapeIndex = 0;
    int32_t check[3] = {};
    StrategyBlock damage;
    DYNBLOCK dynamics;
};

const char* ReadFragmentSave(std::span<const uint8_t> bytes, FragmentSave& out) {
    shell::ByteReader r(bytes);
    // The reads below must keep the order used by SaveFragmentBehaviour; the image carries no
    // field names to go by.
    if (!ReadSizedSaveHeader(r, bytes, kShapeFragmentSaveSize, out.header))
        return "a fragment block not of 392 bytes";
    out.life = r.I32();
    out.displayFlag = r.I32();
    out.shapeIndex = r.I32();
    for (int32_t& w : out.check) w = r.I32();
    ReadBlockDamageWords(r, &out.damage);
    if (!world::ReadDynamicsBlockImage(r, out.dynamics) || !r.Ok()) return "a fragment block cut short";
    return nullptr;
}

// One fragment of a group thrown off the source; false when the shattering must end.
bool ThrowFragment(const StrategyBlock* source, const world::EngineShape* sourceShape,
                   const world::FragmentEntry& group) {
    StrategyBlock* block = MakeBoundDebrisBlock(kShapeFragmentKind, group.ShapeNumber);
    if (block == nullptr) return false;
    auto* data = NewRecord<FragmentData>();
    block->BehaviourData = data;
    // A missing record leaves DynPtr null too, so the single test below covers both failures and
    // the half-made block is destroyed.
    block->DynPtr = data != nullptr ? world::AllocateDynamicsBlock(world::DynamicsTemplate::Debris) : nullptr;
    if (block->DynPtr == nullptr) {
        world::DestroyStrategyBlock(block);
        return false;
    }
    data->Life = (shell::FastRandom() & 0x8000) ? kShortFragmentLife : kLongFragmentLife;
    // Relies on the source having a dynamics block, which MakeFragments checks before it throws
    // anything.
    const DYNBLOCK& from = *source->DynPtr;
    shell::Vector3 offset{group.X, group.Y, group.Z};
    // An offset of zero means the group has no place of its own, so each piece starts at a random
    // point within the bounds of the source's shape.
    if (offset == shell::Vector3{} && sourceShape != nullptr) {
        offset.x = RandomInRange(sourceShape->MinX, sourceShape->MaxX);
        offset.y = RandomInRange(sourceShape->MinY, sourceShape->MaxY);
        offset.z = RandomInRange(sourceShape->MinZ, sourceShape->MaxZ);
    }
    // Offsets are given in the source's own axes. They have to be turned before they can serve as
    // a direction or be added to its world position.
    shell::RotateVector(offset, from.OrientMat);
    // The direction leads from the source's position to the piece. Its x and z are then divided by
    // separate random numbers from 5 to 9, so pieces from the same spot still spread.
    shell::Vector3 impulse = offset;
    shell::Normalise(impulse);
    // A piece from the very centre has no direction of its own: it flies straight up.
    impulse.x /= RandomInRange(5, 10);
    impulse.z /= RandomInRange(5, 10);
    // Replaces the y part altogether: 0 to 4092 upwards, even for a piece from the underside.
    impulse.y = -4 * (shell::FastRandom() & 0x3FF);
    DYNBLOCK& dyn = *block->DynPtr;
    dyn.LinImpulse = impulse;
    // Current and previous values are set together, here and below, so the new piece does not seem
    // to have moved from somewhere else.
    dyn.Position = dyn.PrevPosition = shell::Vector3{from.Position.x + offset.x, from.Position.y + offset.y,
                                                     from.Position.z + offset.z};
    dyn.OrientMat = dyn.PrevOrientMat = from.OrientMat;
    dyn.OrientEuler = dyn.PrevOrientEuler = from.OrientEuler;
    // Each axis gets a multiple of four from -4092 to 4096.
    dyn.AngularVelocity = {4 * (shell::FastRandom() & 0x7FF) - 4092, 4 * (shell::FastRandom() & 0x7FF) - 4092,
                           4 * (shell::FastRandom() & 0x7FF) - 4092};
    if (world::GetShapeByIndex(group.ShapeNumber) != nullptr) dyn.DynamicsType = world::kDynamicsBox;
    DisplayBlock* display = block->DisplayPtr;
    // The display block was made without a place, so position and turn are copied over by hand.
    display->ObWorld = dyn.Position;
    display->ObMatrix = dyn.OrientMat;
    display->ObAngles = dyn.OrientEuler;
    block->ContainingModule = source->ContainingModule;
    return true;
}

}  // namespace

// ---- Helpers ----

// The saved damage words of a block (the word after the dynamics block, health, armour, the burning state and the resistance flags).
void WriteBlockDamageWords(shell::ByteWriter& w, const StrategyBlock* block) {
    // The flags are split over two words: 0x15 is written as 1 for the burning bit and 0x14 for
    // the rest. ReadBlockDamageWords must read the five words in the same order.
    w.I32(block->BehaviourWord1);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.U32(block->DamageFlags & 1u);
    w.U32(block->DamageFlags & ~1u);
}

void ReadBlockDamageWords(shell::ByteReader& r, StrategyBlock* block) {
    block->BehaviourWord1 = r.I32();
    block->Health = r.I32();
    block->Armour = r.I32();
    const uint32_t state = r.U32();
    // Masked on both sides, so bit 0 comes from the state word alone and the other bits from the
    // second word alone.
    block->DamageFlags = (r.U32() & ~1u) | (state & 1u);
}

// The size must agree twice, in the header and in the number of bytes at hand, so a shortened or
// padded image is refused before its fields are read.
bool ReadSizedSaveHeader(shell::ByteReader& r, std::span<const uint8_t> bytes, int32_t size,
                         world::StrategyBlockSaveHeader& header) {
    return world::ReadStrategyBlockSaveHeader(r, header) && header.Size == size &&
           bytes.size() == static_cast<size_t>(size);
}

void RestoreSavedDynamics(StrategyBlock* block, const DYNBLOCK& saved) {
    if (block->DynPtr == nullptr) return;
    // The collision reports are a pointer into the running game. The saved copy has no valid one
    // to offer, so the live pointer is kept across the assignment.
    world::CollisionReport* reports = block->DynPtr->CollisionReports;
    *block->DynPtr = saved;
    block->DynPtr->CollisionReports = reports;
}

// Copies the rejoined flag word whole, burning bit included.
void CopyBlockDamageWords(const StrategyBlock& from, StrategyBlock* to) {
    to->BehaviourWord1 = from.BehaviourWord1;
    to->Health = from.Health;
    to->Armour = from.Armour;
    to->DamageFlags = from.DamageFlags;
}



int32_t RandomInRange(int32_t a, int32_t b) {
    // Equal bounds would make the span zero, and the remainder below would divide by it.
    if (a == b) return a;
    const int64_t low = a < b ? a : b;
    const int64_t span = std::abs(int64_t{b} - a);
    // The lower bound can be drawn and the upper cannot: for 5 and 10 a random 13 gives 13 % 5 =
    // 3, so 8. The unsigned cast keeps a negative random number from falling below the lower
    // bound, and 64 bits hold even the widest span.
    return static_cast<int32_t>(low + static_cast<int64_t>(static_cast<uint32_t>(shell::FastRandom())) % span);
}

void PlayDebrisBreakSound(const shell::Vector3& position) {
    sound::Sound_Play(shell::FastRandom() % 5 + kFirstDebrisBreakSound, "d", &position);
}

// ---- Shape fragments ----

void MakeFragments(StrategyBlock* block) {
    // Plays the break sound and throws the pieces, but leaves the source block in place; removing
    // it is up to the caller. Nothing happens, not even the sound, for a block without dynamics,
    // display or shape, or when the limits are reached.
    if (block == nullptr || block->DynPtr == nullptr || block->DisplayPtr == nullptr || block->ShapeIndex < 0) return;
    if (!WithinBlockLimits()) return;
    const world::EngineShape* shape = world::GetShapeByIndex(block->ShapeIndex);
    const world::FragmentDescriptor* description = shape != nullptr ? shape->Fragments : nullptr;
    const shell::Vector3 at = block->DynPtr->Position;
    if (description != nullptr && description->Sound != nullptr) {
        const world::FragmentSound& s = *description->Sound;
        // A description with a sound entry but no loaded sound is silent; the plain break sound is
        // for shapes that describe none.
        if (s.Sound != nullptr) {
            sound::Sound3DRecord record;
            record.position = at;
            record.inner_range = s.InnerRange;
            record.outer_range = s.OuterRange;
            sound::Sound_Play(s.Sound->slot, "nvp", &record, s.Volume, s.Pitch);
        }
    } else {
        sound::Sound_Play(kPlainBreakSound, "d", &at);
    }
    // Comes after the sound, so an object without fragments is still heard to break.
    if (description == nullptr || description->Entries == nullptr) return;
    // The list ends at the first entry with a shape number below 1, so shape 0 can't be used as a
    // fragment.
    for (const world::FragmentEntry* group = description->Entries; group->ShapeNumber >= 1; ++group) {
        for (int32_t i = 0; i < group->Count; ++i) {
            // Tested again before each piece, since each one uses up blocks. The first refusal
            // drops the rest of this group and the groups after it; pieces already thrown stay.
            if (!WithinBlockLimits() || !ThrowFragment(block, shape, *group)) return;
        }
    }
}

// Position, turn and movement are left to the caller, as LoadFragmentBehaviour shows. Returns null
// with nothing left behind when a block or record can't be had.
StrategyBlock* CreateShapeFragment(int32_t shapeIndex, int32_t life, int32_t displayFlag) {
    StrategyBlock* block = MakeBoundDebrisBlock(kShapeFragmentKind, shapeIndex);
    if (block == nullptr) return nullptr;
    auto* data = NewRecord<FragmentData>();
    block->BehaviourData = data;
    block->DynPtr = data != nullptr ? world::AllocateDynamicsBlock(world::DynamicsTemplate::Debris) : nullptr;
    if (block->DynPtr == nullptr) {
        world::DestroyStrategyBlock(block);
        return nullptr;
    }
    data->Life = life;
    // The same bit that SaveFragmentBehaviour writes out as the display flag.
    if (displayFlag & 1) block->DisplayPtr->ObFlagsA |= 1u;
    return block;
}

// ---- Hierarchical debris ----

DisplayBlock* MakeHierarchicalDebris(StrategyBlock* source, HModelSection* section, const shell::Vector3& position,
                                     const shell::Matrix3& orientation, int32_t* out, int32_t shift) {
    // Checked before anything is made, so a refusal leaves the section as it was. The position
    // check keeps parts out of far-off places.
    if (section == nullptr || !WithinPositionLimit(position) || !WithinBlockLimits()) return nullptr;
    const char* name = TemplateName(section);
    // A bottle still on its owner becomes a thrown part of another kind, not debris. This way out
    // leaves the caller's flag word untouched.
    if (NameIs(name, "bottle") && !(section->SectionFlags & world::kSectionRemoved)) {
        StrategyBlock* part = CreateThrownModelPart(section, orientation);
        if (part == nullptr) return nullptr;
        if (part->DynPtr != nullptr) {
            part->DynPtr->AngularVelocity = {RandomSpin(), RandomSpin(), RandomSpin()};
            part->DynPtr->LinImpulse = DebrisThrow(shift);
        }
        return part->DisplayPtr;
    }
    // The shape serves to get a display block; what is seen is the model attached to it further
    // down.
    StrategyBlock* block = MakeBoundDebrisBlock(kDebrisKind, world::FindShapeNumberByName("Shell"));
    if (block == nullptr) return nullptr;
    auto* d = NewRecord<HierarchicalDebrisData>();
    block->BehaviourData = d;
    block->DynPtr = d != nullptr ? world::AllocateDynamicsBlock(world::DynamicsTemplate::Shell) : nullptr;
    if (block->DynPtr == nullptr) {
        world::DestroyStrategyBlock(block);
        return nullptr;
    }
    // Has to come before TakeOnSource, which replaces it for several kinds of source.
    d->Life = kDebrisLife;
    d->GibValue = section->Template != nullptr && (section->Template->Flags & kSectionGibFlag) ? 0x8000 : 0;
    // Noted now, while the source is at hand, because the debris keeps no link to it.
    d->Synthetic = player::GetBloodTypeOfObject(source) == player::kBloodSynthetic ? 1 : 0;
    // From here on the section belongs to the new model, which is why a caller walking a child
    // list must fetch the next sibling first.
    const uint32_t flags = world::CreateHModelFromSection(&d->Model, section);
    if (out != nullptr) *out = static_cast<int32_t>(flags);
    DisplayBlock* display = block->DisplayPtr;
    display->ObWorld = position;
    // The orientation is put on the root section instead, so the display block stays unturned.
    display->ObMatrix = kIdentity;
    display->ObHModel = &d->Model;
    if (d->Model.RootSection != nullptr) d->Model.RootSection->WorldOrientation = orientation;
    // Needs the finished model, since it may exchange its template and starts a sequence on it.
    TakeOnSource(source, block, *d, name, position);

    DYNBLOCK& dyn = *block->DynPtr;
    dyn.Position = dyn.PrevPosition = position;
    dyn.OrientMat = dyn.PrevOrientMat = orientation;
    shell::MatrixToEuler(orientation, dyn.OrientEuler);
    dyn.PrevOrientEuler = dyn.OrientEuler;
    dyn.LinVelocity = {};
    // Position and velocity start fresh here; the throw comes entirely from the impulse set below.
    dyn.DynFlags &= ~world::kDynKeepsDisplacement;
    dyn.Mass = kDebrisMass;
    dyn.AngularVelocity = {RandomSpin(), RandomSpin(), RandomSpin()};
    dyn.LinImpulse = DebrisThrow(shift);
    // Follows TakeOnSource so that traits tied to a name win, for example by clearing the playing
    // flag again.
    SetWeaponPartTraits(source, block, *d, name, orientation);
    // Comes last, once the root orientation and the controller flags are final.
    if (d->Model.RootSection != nullptr) world::PROVEHMODEL(&d->Model, display);
    return display;
}

void BlowOffSectionChildren(StrategyBlock* block, HModelSection* section, const shell::Vector3& hitPoint,
                            int32_t* result) {
    // Throws off the children of a section as debris, sprays particles and marks the section
    // itself as gone. The section does not become debris here.
    if (section == nullptr) return;
    const uint32_t templateFlags = section->Template != nullptr ? section->Template->Flags : 0;
    int32_t particle = -1;
    // The first matching flag decides, so the body's own blood goes before the fixed kinds and
    // sparks come last. With no match the value stays -1 and nothing is sprayed.
    if (templateFlags & world::kTemplateBleedOwnBlood) {
        particle = player::GetBloodTypeOfObject(block);
    } else if (templateFlags & world::kTemplateBleedKind1) {
        particle = 1;
    } else if (templateFlags & world::kTemplateBleedKind0) {
        particle = 0;
    } else if (templateFlags & world::kTemplateBleedSparks) {
        particle = kSparkParticle;
    }
    int32_t flags = 0;
    // The children of a severed section were dealt with before, but the spray and the reported
    // flags below still follow.
    if (!(section->SectionFlags & world::kSectionSevered)) {
        HModelSection* child = section->FirstChild;
        while (child != nullptr) {
            // Making debris takes the child out of this list.
            HModelSection* next = child->NextSibling;
            int32_t childFlags = 0;
            // A shift of 2 makes the throw four times as hard: the smallest component grows from
            // 100 to 400.
            MakeHierarchicalDebris(block, child, child->WorldPosition, child->WorldOrientation, &childFlags, 2);
            flags |= childFlags;
            child = next;
        }
    }
    if (particle >= 0 && particle != player::kBloodNone && section->Template != nullptr &&
        section->Template->Shape != nullptr) {
        const int32_t count = world::BonusMode() == kSpecialModeGore ? 500 : 100;
        SprayParticlesFromPoint(section->WorldPosition, section->Template->Shape->Radius, hitPoint, count, particle);
    }
    flags |= static_cast<int32_t>(templateFlags & world::kTemplateReportedFlags);
    // With the severed bit set, a second call on this section won't go through its children again.
    section->SectionFlags |= world::kSectionRemoved | world::kSectionSevered;
    // Added to what is there, so one word can collect the flags of several calls; the caller has
    // to start it at a known value.
    if (result != nullptr) *result |= flags;
}

// ---- Per frame ----

void FragmentBehaviour(StrategyBlock* block) {
    // Serves both plain and shape fragments.
    auto* d = static_cast<FragmentData*>(block->BehaviourData);
    if (d == nullptr) return;
    // Tested before the subtraction, so a piece with exactly 0 left gets one more frame, and the
    // frame in which life drops below zero still turns it.
    if (d->Life < 0) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    Fade(block, d->Life);
    d->Life -= shell::FrameTime();
    TurnWhileAirborne(block->DynPtr);
}

void HarmfulFragmentBehaviour(StrategyBlock* block) {
    auto* d = static_cast<FragmentData*>(block->BehaviourData);
    if (d == nullptr) return;
    if (d->Life < 0) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    Fade(block, d->Life);
    d->Life -= shell::FrameTime();
    DYNBLOCK* dyn = block->DynPtr;
    if (dyn == nullptr) return;
    // Each report against the player counts as a full hit, so two contacts in one frame hurt
    // twice, and lasting contact hurts again every frame.
    for (const world::CollisionReport* r = dyn->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        if (r->ObstacleSBPtr != nullptr && r->ObstacleSBPtr->DisplayPtr == world::PlayerDisplayBlock() &&
            r->ObstacleSBPtr->DisplayPtr != nullptr)
            HurtPlayer(shell::kFixedOne);
    }
    if (RestingOnFloor(dyn)) {
        // Spin is cleared on the floor, so the fragment doesn't take up its old turning if it is
        // lifted off again.
        dyn->AngularVelocity = {};
    } else {
        world::ApplyAngularVelocity(dyn);
    }
}

void SmokingFragmentBehaviour(StrategyBlock* block) {
    auto* d = static_cast<SmokingFragmentData*>(block->BehaviourData);
    if (d == nullptr) return;
    // A new fragment smokes for two seconds; its timer counts up from zero to there.
    if (d->Timer < 0) d->Timer = 0;
    // The timer counts up here, unlike the life of the other kinds, so the end is an upper bound.
    if (d->Timer > (2 << 16)) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    d->Timer += shell::FrameTime();
    const shell::Vector3 at = block->DynPtr != nullptr ? block->DynPtr->Position : shell::Vector3{};
    // One particle for each half second passed: at 1.25 s (0x14000) the quotient is 2. The loop
    // catches up after a long frame, so the number of particles does not depend on the frame rate.
    while (d->ParticleCount < d->Timer / 0x8000) {
        MakeParticle(at, {}, kSmokeParticle);
        ++d->ParticleCount;
    }
    // Scaled by the frame time, so touching the fragment hurts at a steady rate per second, unlike
    // the full hits of a harmful fragment.
    if (TouchesPlayer(block->DynPtr)) HurtPlayer(shell::FrameTime());
}

void AnimatedFragmentBehaviour(StrategyBlock* block) {
    auto* d = static_cast<AnimatedFragmentData*>(block->BehaviourData);
    if (d == nullptr) return;
    if (d->Life < 0) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    d->Life -= shell::FrameTime();
    TurnWhileAirborne(block->DynPtr);
    // Attached when the display block has no list, while the record stays the owner;
    // TearDownAnimatedFragment relies on that.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == nullptr)
        block->DisplayPtr->ObTxAnimList = d->TxAnims;
}

void HierarchicalDebrisBehaviour(StrategyBlock* block) {
    HierarchicalDebrisData* d = GetHierarchicalDebrisData(block);
    if (d == nullptr) return;
    if (d->Life < 0) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    Fade(block, d->Life);
    // A part that starts with 8 s bleeds for its first 2 s, one that starts with 16 s for its
    // first 10 s.
    if (d->Life < kFadeStart) d->Model.ControllerFlags |= world::kHModelNoBleeding;
    d->Life -= shell::FrameTime();
    DYNBLOCK* dyn = block->DynPtr;
    if (dyn == nullptr) return;
    bool landed = false;
    for (const world::CollisionReport* r = dyn->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        // A report without an obstacle block is contact with something other than a strategy
        // block. Bumping into another object does not count as landing.
        if (r->ObstacleSBPtr == nullptr) landed = true;
    }
    if (landed) {
        // Touching works as a latch: the sound plays on the first frame of contact and not while
        // the part goes on lying there.
        if (d->Touching == 0 && d->ImpactSound != kNoImpactSound) {
            const int32_t pitch = (shell::FastRandom() & 511) - 255;
            sound::Sound_Play(d->ImpactSound, "dp", &dyn->Position, pitch);
        }
        d->Touching = 1;
    } else if (dyn->CollisionReports == nullptr) {
        // The latch opens only when there are no reports at all. A part that touches just another
        // object keeps its state, so it makes no second sound when it settles back.
        d->Touching = 0;
    }
    if (RestingOnFloor(dyn)) {
        dyn->AngularVelocity = {};
    } else {
        world::ApplyAngularVelocity(dyn);
    }
}

// ---- Save and load ----

void SaveHierarchicalDebrisBehaviour(StrategyBlock* block) {
    const HierarchicalDebrisData* d = GetHierarchicalDebrisData(block);
    // A part without dynamics is left out of the save entirely, model included.
    if (d == nullptr || block->DynPtr == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kHierarchicalDebrisSaveSize, kDebrisKind, block->Name);
    // The order of these eight words is the index order used in LoadHierarchicalDebrisBehaviour,
    // and their total size is fixed by the header check.
    w.I32(d->Life);
    w.I32(d->Reserved);
    w.I32(d->GibValue);
    w.I32(d->Synthetic);
    w.I32(d->FormerKind);
    w.I32(d->BodyValue);
    w.I32(d->Touching);
    w.I32(d->ImpactSound);
    WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
    // The model goes into a block of its own right after this one; the loader expects it there.
    world::SaveHModel(&d->Model);
}

// Runs the loader's own reader and throws the result away, so a save can be judged without making
// a block.
const char* CheckHierarchicalDebrisSave(std::span<const uint8_t> saveBlock) {
    DebrisSave saved;
    return ReadDebrisSave(saveBlock, saved);
}

void LoadHierarchicalDebrisBehaviour(std::span<const uint8_t> saveBlock) {
    DebrisSave saved;
    // Nothing has been made yet, so a bad image leaves the world unchanged.
    if (ReadDebrisSave(saveBlock, saved) != nullptr) return;
    StrategyBlock* block = MakeBoundDebrisBlock(kDebrisKind, world::FindShapeNumberByName("Shell"));
    if (block == nullptr) return;
    auto* d = NewRecord<HierarchicalDebrisData>();
    block->BehaviourData = d;
    block->DynPtr = d != nullptr ? world::AllocateDynamicsBlock(world::DynamicsTemplate::Shell) : nullptr;
    if (block->DynPtr == nullptr) {
        world::DestroyStrategyBlock(block);
        return;
    }
    block->Name = saved.header.Name;
    d->Life = saved.words[0];
    d->Reserved = saved.words[1];
    d->GibValue = saved.words[2];
    d->Synthetic = saved.words[3];
    d->FormerKind = saved.words[4];
    d->BodyValue = saved.words[5];
    d->Touching = saved.words[6];
    d->ImpactSound = saved.words[7];
    CopyBlockDamageWords(saved.damage, block);
    // The dynamics block made above is overwritten with the saved one, so position, turn and
    // movement come from the save rather than from the template.
    RestoreSavedDynamics(block, saved.dynamics);
    block->DisplayPtr->ObWorld = block->DynPtr->Position;
    block->DisplayPtr->ObHModel = &d->Model;
    // Read here because the model was written directly behind the part.
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &d->Model);
    // A part without its model has nothing to show.
    if (d->Model.RootSection == nullptr) world::FlagStrategyBlockForDestruction(block);
}

void SaveFragmentBehaviour(StrategyBlock* block) {
    const auto* d = static_cast<const FragmentData*>(block->BehaviourData);
    const DisplayBlock* display = block->DisplayPtr;
    if (d == nullptr || display == nullptr || block->DynPtr == nullptr) return;
    // Goes by the shape the display block shows. Without it there are no check words to write, so
    // the fragment is not saved.
    const world::EngineShape* shape = world::GetShapeByIndex(display->ObShapeIndex);
    if (shape == nullptr) return;
    int32_t check[3];
    ShapeCheckWords(*shape, check);
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kShapeFragmentSaveSize, kShapeFragmentKind, block->Name);
    w.I32(d->Life);
    w.I32(static_cast<int32_t>(display->ObFlagsA & 1u));
    w.I32(display->ObShapeIndex);
    for (int32_t word : check) w.I32(word);
    WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    world::AppendSaveBlock(w);
}

const char* CheckFragmentSave(std::span<const uint8_t> saveBlock) {
    FragmentSave saved;
    return ReadFragmentSave(saveBlock, saved);
}

void LoadFragmentBehaviour(std::span<const uint8_t> saveBlock) {
    FragmentSave saved;
    if (ReadFragmentSave(saveBlock, saved) != nullptr) return;
    const world::EngineShape* shape = world::GetShapeByIndex(saved.shapeIndex);
    // An index that no longer leads to a shape ends the load before a block is made.
    if (shape == nullptr) return;
    int32_t check[3];
    ShapeCheckWords(*shape, check);
    // The shape table changed since the save: the piece would show something else.
    if (check[0] != saved.check[0] || check[1] != saved.check[1] || check[2] != saved.check[2]) return;
    StrategyBlock* block = CreateShapeFragment(saved.shapeIndex, saved.life, saved.displayFlag);
    if (block == nullptr) return;
    block->Name = saved.header.Name;
    CopyBlockDamageWords(saved.damage, block);
    RestoreSavedDynamics(block, saved.dynamics);
    block->DisplayPtr->ObWorld = block->DynPtr->Position;
    // A fragment is drawn by its shape, so the display block needs the orientation; for body parts
    // the root section carries it.
    block->DisplayPtr->ObMatrix = block->DynPtr->OrientMat;
}

void RegisterDebrisKinds() {
    world::BehaviourKindHooks fragment;
    fragment.perFrame = FragmentBehaviour;
    // Registered before the save hooks are filled in: a plain fragment gets just the per-frame
    // hook, while the shape fragment below gets the same record with saving, loading and checking
    // added.
    world::RegisterBehaviourKindHooks(kFragmentKind, fragment);
    fragment.save = SaveFragmentBehaviour;
    fragment.load = LoadFragmentBehaviour;
    fragment.checkSave = CheckFragmentSave;
    world::RegisterBehaviourKindHooks(kShapeFragmentKind, fragment);

    world::BehaviourKindHooks harmful;
    harmful.perFrame = HarmfulFragmentBehaviour;
    world::RegisterBehaviourKindHooks(kHarmfulKind, harmful);

    world::BehaviourKindHooks smoking;
    smoking.perFrame = SmokingFragmentBehaviour;
    world::RegisterBehaviourKindHooks(kSmokingKind, smoking);

    world::BehaviourKindHooks animated;
    animated.perFrame = AnimatedFragmentBehaviour;
    // This kind needs a teardown because it owns a texture animation list.
    animated.tearDown = TearDownAnimatedFragment;
    world::RegisterBehaviourKindHooks(kAnimatedKind, animated);

    world::BehaviourKindHooks debris;
    debris.perFrame = HierarchicalDebrisBehaviour;
    // The model inside the record has to be destroyed before the record goes; the gibbing hook
    // hands out pointers into the same record.
    debris.tearDown = TearDownHierarchicalDebris;
    debris.gibbing = HierarchicalDebrisGibbing;
    debris.save = SaveHierarchicalDebrisBehaviour;
    debris.load = LoadHierarchicalDebrisBehaviour;
    debris.checkSave = CheckHierarchicalDebrisSave;
    world::RegisterBehaviourKindHooks(kDebrisKind, debris);
}

// ---- Queries ----

HierarchicalDebrisData* GetHierarchicalDebrisData(const StrategyBlock* block) {
    // The kind decides what BehaviourData points to, so the cast is valid only after this test.
    // The result can still be null if the block has no record yet.
    if (block == nullptr || block->Kind != kDebrisKind) return nullptr;
    return static_cast<HierarchicalDebrisData*>(block->BehaviourData);
}

namespace {
int32_t CountActiveBlocksOfKind(int32_t kind) {
    int32_t n = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        if (world::ActiveStrategyBlock(i)->Kind == kind) ++n;
    }
    return n;
}
}  // namespace

int32_t NumHierarchicalDebris() {
    return CountActiveBlocksOfKind(kDebrisKind);
}

DisplayBlock* HierarchicalDebris(int32_t index) {
    // The index counts debris alone, in the order of the active list, and an index that is
    // negative or too high gives null. Each call walks the list from the start, and an index holds
    // only as long as the list does not change.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (block->Kind != kDebrisKind) continue;
        if (index-- == 0) return block->DisplayPtr;
    }
    return nullptr;
}

int32_t NumShapeFragments() {
    return CountActiveBlocksOfKind(kShapeFragmentKind);
}

void DestroyAllDebris() {
    // Runs from the end, so a block leaving the list cannot shift the ones still to be visited.
    for (int32_t i = world::NumActiveStrategyBlocks() - 1; i >= 0; --i) {
        StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (block == nullptr) continue;
        const int32_t kind = block->Kind;
        if (kind != kDebrisKind && kind != kShapeFragmentKind && kind != kFragmentKind && kind != kHarmfulKind &&
            kind != kSmokingKind && kind != kAnimatedKind)
            continue;
        // The kind's hooks may not be registered where this runs (the world's own tests).
        if (world::GetBehaviourKindHooks(kind).tearDown == nullptr) {
            // Done by hand just for kinds without a registered teardown. With a hook in place,
            // calling it here too would tear down the same model or texture list twice.
            if (kind == kDebrisKind) TearDownHierarchicalDebris(block);
            if (kind == kAnimatedKind) TearDownAnimatedFragment(block);
        }
        // Destroyed at once rather than flagged, so no debris is left when this returns.
        world::DestroyStrategyBlock(block);
    }
}

void ResetParticlesAndDebris() {
    DestroyAllDebris();
    ResetParticleSystem();
}

}  // namespace kov::objects
