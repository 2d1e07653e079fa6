/*
 * Turns what is known of another player's body into what its ghost shows on this machine. A body
 * state becomes a small code, the code picks a row of sequence type and subtype, and the ghost's
 * model is tweened to it, while weapon and pitch messages swap the hierarchy and bend the aim.
 * Weapon sounds, muzzle flash and minigun spin work on the same NetGhostData, so its weapon,
 * sequenceCode, model and flashSection have to stay in step. A death is chosen as a row id of the
 * species' table, and the body must have become a corpse before that row is played on it.
 */
#include "net/player_ghost_anim.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "level/rif_library.h"
#include "net/damage_messages.h"
#include "net/net_ghosts.h"
#include "net/network_game.h"
#include "net/session.h"
#include "npc/marine_fire.h"
#include "npc/npc_animation_tables.h"
#include "npc/vrask_npc.h"
#include "objects/corpses.h"
#include "objects/inanimate_objects.h"
#include "objects/projectiles.h"
#include "player/hit_location.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/weapon_state.h"
#include "player/weapon_templates.h"
#include "player/zharkrin_weapons.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/behaviour_kinds.h"
#include "world/game_state.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "shell/core/memory.h"

namespace kov::net {
namespace {

constexpr int32_t kMoveTween = 1 << 13;   // 0.125 s
constexpr int32_t kMeleeTween = 1 << 12;  // 0.0625 s
// Twenty in 16.16. SetMinigunDeltaSpeed divides one by it, so at full spin the delta's time is
// 65536 / 20 = 3276.
constexpr int32_t kMinigunSpin = 20 << 16;
constexpr uint32_t kDynRests = 0x42;

// ---- Models by species and weapon ----

struct ModelRow {
    // A weapon id and the name of the hierarchy that holds the body with that weapon in hand. Ids
    // missing from a species' rows, -1 among them, get that species' default.
    int32_t weapon;
    const char* hierarchy;
};
constexpr ModelRow kMarineModels[] = {
    {1, "Marine with Shotgun"},   {2, "marine with tracking gun"}, {3, "marine with flame thrower"},
    {5, "marine with RUKAN"},     {6, "marine + grenade launcher"}, {7, "Marine with Mini Gun"},
    {21, "Cudgel"},               {22, "PISTOL"},                   {23, "skeeter"},
    {24, "Two Pistol"},
};
constexpr const char* kMarineDefault = "marine with burst rifle";
constexpr ModelRow kZharkrinModels[] = {
    {12, "zhar + pistol"}, {13, "Speargun"}, {14, "zhar with Shoulder Cannon"},
    {15, "zhar with disk"}, {16, "medkit"},  {17, "zhar with staff"},
};
constexpr const char* kZharkrinDefault = "zhar with armblade";
struct VraskBody {
    // The index in kVraskBodies is the body kind that PlayerGhostTemplate and SetVraskPlayerModel
    // take, so the order of the rows matters. The hierarchy names the model and hitName the
    // hit-location template, and they need not be alike.
    const char* file;
    const char* hierarchy;
    const char* hitName;
};
constexpr VraskBody kVraskBodies[] = {
    {"hnpcvrask", "vrask", "vrask"},
    {"hnpczhar_vrask", "TEMPLATE", "zharvrask"},
    {"hnpcsothrel", "Template", "sothrel"},
};

const char* HierarchyFor(const ModelRow* rows, size_t count, const char* fallback, int32_t weapon) {
    for (size_t i = 0; i < count; ++i)
        if (rows[i].weapon == weapon) return rows[i].hierarchy;
    return fallback;
}

// ---- The code table: kinds 1 marine, 2 Zharkrin, 3 Vrask player, 4 Vrask NPC ----

using CodeTable = std::array<GhostCodeRow, kGhostCodeCount>;

// A looping row for poses that last. Like Once, it leaves the length at 0, which
// ApplyPlayerGhostCode reads as "do not retime a sequence that is already running".
GhostCodeRow Move(int32_t type, int32_t subtype) {
    return GhostCodeRow{type, subtype, kMoveTween, 0, true};
}
GhostCodeRow Once(int32_t type, int32_t subtype, int32_t tween = kMoveTween) {
    return GhostCodeRow{type, subtype, tween, 0, false};
}

// The row for each code GetMarinePlayerCode can return. Several codes share a row, as 0 and 10
// (forward, without and with firing) both show 5/0; codes 40 and up, the melee attack numbers, all
// show 7/45. A code added to GetMarinePlayerCode needs a row here too.
CodeTable MakeMarineTable() {
    CodeTable t{};
    t[0] = t[10] = t[19] = Move(5, 0);
    t[15] = t[17] = t[20] = Move(5, 9);
    t[7] = t[16] = t[11] = Move(6, 0);
    t[12] = Move(7, 0);
    t[4] = t[18] = Move(7, 1);
    t[14] = Move(7, 6);
    t[13] = Once(7, 3);
    t[1] = t[8] = Once(8, 0);
    for (int32_t n = 40; n < kGhostCodeCount; ++n) t[n] = Once(7, 45, kMeleeTween);
    return t;
}
// Codes 20 to 39 carry the attack number of weapon 17 and codes 40 and up that of weapon 11. Both
// ranges show 13/3 with the short melee tween, so the number stays in sequenceCode without
// changing the picture.
CodeTable MakeZharkrinTable() {
    CodeTable t{};
    t[0] = t[10] = Move(11, 0);
    t[14] = t[16] = Move(11, 8);
    t[2] = t[12] = Move(13, 0);
    t[13] = Move(13, 22);
    t[8] = Move(13, 3);
    t[1] = t[15] = t[11] = t[17] = Move(12, 0);
    t[3] = t[9] = Move(14, 0);
    t[4] = t[6] = Once(13, 29);
    for (int32_t n = 20; n < 40; ++n) t[n] = Once(13, 3, kMeleeTween);
    for (int32_t n = 40; n < kGhostCodeCount; ++n) t[n] = Once(13, 3, kMeleeTween);
    return t;
}
// Moving and crouched codes share a few looping rows, and those for the air and the special claw
// play 1/2 once. Codes 8 and 34 upwards are given no row.
CodeTable MakeVraskTable() {
    CodeTable t{};
    for (int32_t c : {0, 2, 24}) t[c] = Move(0, 0);
    for (int32_t c : {25, 26, 33}) t[c] = Move(0, 3);
    for (int32_t c : {3, 4, 22}) t[c] = Move(1, 0);
    for (int32_t c : {1, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 27, 28, 29, 30, 31, 32}) t[c] = Move(1, 1);
    for (int32_t c : {9, 18, 19, 20, 21, 23}) t[c] = Once(1, 2);
    return t;
}

// Each table is built on the first call and then shared. Any kind but marine and Zharkrin gets the
// Vrask table, so the kind has to be checked before, as GhostCodeTableRow does.
const CodeTable& TableOfKind(int32_t kind) {
    static const CodeTable marine = MakeMarineTable();
    static const CodeTable zharkrin = MakeZharkrinTable();
    static const CodeTable vrask = MakeVraskTable();
    return kind == kGhostTypeMarine ? marine : kind == kGhostTypeZharkrin ? zharkrin : vrask;
}

bool IsOneOf(int32_t code, std::initializer_list<int32_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The deltas play on top of the main sequence. "Elevation" starts active, because
// UpdatePlayerGhostWeaponAndAim finds it by name and sets its timer from the pitch; "HitDelta"
// waits inactive. A hit subtype of -1 means the body has none, and a sequence the model lacks is
// passed over.
void AddStartDeltas(NetGhostData& g, int32_t type, int32_t elevationSubtype, int32_t hitSubtype) {
    world::HModelController& m = g.model;
    if (world::HModelSequenceExists(&m, type, elevationSubtype)) {
        if (world::DeltaSequence* d = world::AddDeltaSequence(&m, "Elevation", type, elevationSubtype, 0))
            world::SetDeltaSequenceActive(d, 1);
    }
    if (hitSubtype >= 0 && world::HModelSequenceExists(&m, type, hitSubtype)) {
        if (world::DeltaSequence* d = world::AddDeltaSequence(&m, "HitDelta", type, hitSubtype, -1))
            world::SetDeltaSequenceActive(d, 0);
    }
}

// A fresh model of the template for the ghost, in its starting sequence.
bool BuildModel(NetGhostData& g, const world::SectionTemplate* tmpl, int32_t type, int32_t subtype) {
    // The old sections go first, so pointers into them, such as the flash section, must be looked
    // up again afterwards. On false the ghost is left with an empty model whose RootSection is
    // null, which the other functions test for. A missing starting sequence is no failure.
    world::DestroyHModel(&g.model);
    g.model = world::HModelController{};
    if (tmpl == nullptr) return false;
    world::CreateHModel(&g.model, tmpl);
    if (g.model.RootSection == nullptr) return false;
    if (world::HModelSequenceExists(&g.model, type, subtype)) world::SetHModelSequence(&g.model, type, subtype, 0);
    return true;
}

// Run after each build or hierarchy swap, once g.weapon holds the new weapon. The search by name
// keeps a second "Minigun" delta from being added when the weapon is still 7; with any other
// weapon the delta is taken away.
void SetMinigunDelta(NetGhostData& g) {
    world::HModelController& m = g.model;
    if (m.RootSection == nullptr) return;
    if (g.weapon == 7) {
        if (world::FindDeltaSequence(&m, "Minigun") == nullptr && world::HModelSequenceExists(&m, 7, 33))
            world::AddDeltaSequence(&m, "Minigun", 7, 33, 0);
    } else {
        world::RemoveDeltaSequence(&m, "Minigun");
    }
}

void FindFlashSection(NetGhostData& g) {
    // The result points into the model's own sections, so it is looked up again whenever they are
    // rebuilt or swapped.
    g.flashSection = g.model.RootSection != nullptr ? world::GetSectionByName(g.model.RootSection, "dum flash") : nullptr;
}

// The death-damage class of the species' rules.
int32_t DamageClass(int32_t species, const player::DamageProfile& p, int32_t m) {
    // Gives 0 to 3, the base ConditionIndex adds to. The species here is 0 marine, 1 Zharkrin, 2
    // Vrask, not the ghost kind, and m is a 16.16 multiplier. Explosion kinds are settled first;
    // other blows are judged by damage per frame time.
    const int32_t t = player::TotalDamageOfProfile(&p);
    const uint32_t bits = p.DamageFlags & player::kDamageExplosionKindMask;
    if (bits == 2 || bits == 6) return 3;
    if (bits == 1) return shell::MultiplyFixed(t, m & 0x1FFFF) > 20 ? 2 : 0;
    // A frame time of 0 would divide by zero, and the product is taken in 64 bits because damage
    // times a 16.16 multiplier can pass 32. For a Vrask with t = 10 and m = 131072 (2.0), a frame
    // of 4096 gives x = 320 and class 1, while a frame of 1092 gives 1200 and class 2.
    const int32_t frame = std::max(shell::FrameTime(), 1);
    const int64_t x = static_cast<int64_t>(t) * m / frame;
    if (species == 2) {
        if (t >= 40 || (m >> 16) < 2) return 0;
        return x > 700 ? 2 : x > 250 ? 1 : 0;
    }
    const bool big = species == 0 ? t > 60 : t < 40;
    return big && (m >> 16) >= 2 && x > 500 ? 2 : 0;
}

int32_t ConditionIndex(const world::HModelController& model, const player::DamageProfile& p, int32_t d) {
    // Builds the index the death tables are searched with: the damage class, plus bits 6 and 7 of
    // the flags (0 to 3), plus 2 without a chest or 1 when the chest has both flags 4 and 8. Class
    // 2 with flag 0x40 and no chest gives 2 + 1 + 2 = 5. A body without a model counts as having
    // no chest.
    int32_t f = d + static_cast<int32_t>((p.DamageFlags >> 6) & 3);
    world::HModelSection* chest =
        model.RootSection != nullptr ? world::GetSectionByName(model.RootSection, "chest") : nullptr;
    if (chest == nullptr) f += 2;
    else if ((chest->SectionFlags & 4) && (chest->SectionFlags & 8)) f += 1;
    return f;
}

int32_t DirectionBits(const shell::Vector3* direction) {
    // One bit of each pair is set: 2 or 1 for z, 8 or 4 for x, a zero component counting as not
    // positive. x = 100 and z = -5 give 1 | 8 = 9. The result 0 stands only for a missing
    // direction.
    if (direction == nullptr) return 0;
    return (direction->z > 0 ? 2 : 1) | (direction->x > 0 ? 8 : 4);
}

bool OnlyAmount(const player::DamageProfile& p, int n) {
    // True when amount n, counted from 1, is non-zero and the other five are zero. A profile that
    // does no damage at all is therefore false for every n.
    const int16_t a[6] = {p.Amount1, p.Amount2, p.Amount3, p.Amount4, p.Amount5, p.Amount6};
    for (int i = 0; i < 6; ++i)
        if ((i == n - 1) != (a[i] != 0)) return false;
    return true;
}

void PlayDeathRow(NetGhostData& g, world::StrategyBlock* block, const npc::DeathSequenceRow& row, int32_t formerKind) {
    // The template goes in before the sequence is set, since the sections take their sequences
    // from the hierarchy they have. A Vrask has no file here and keeps its model, as does a body
    // whose template is not found.
    if (row.FromTemplate & npc::kDeathFromTemplate) {
        const char* file = formerKind == kGhostTypeMarine ? "hnpcmarine" : formerKind == kGhostTypeZharkrin ? "hnpczharkrin" : nullptr;
        if (file != nullptr && g.model.RootSection != nullptr) {
            if (const world::SectionTemplate* t = level::FindNamedHierarchy(file, "Template"))
                world::SwapHModelTemplate(block, &g.model, t, false, false, false);
        }
    }
    SetGhostSequence(g, row.SequenceType, row.SequenceSubtype, row.SequenceLength > 0 ? row.SequenceLength : 0,
                     row.TweenTime);
    if (row.Conditions & npc::kDeathByAmount5) {
        const shell::Vector3 at = block->DynPtr ? block->DynPtr->Position : shell::Vector3{};
        sound::Sound_Play(181, "de", &at, &g.sounds[kGhostFourthSound]);
    }
}

void MakeCorpseRest(world::StrategyBlock* block) {
    // Speed and impulse are cleared along with setting the flags, so the body does not carry on
    // with the motion the ghost had when it died.
    if (block->DynPtr == nullptr) return;
    block->DynPtr->DynFlags |= kDynRests;
    block->DynPtr->LinVelocity = block->DynPtr->LinImpulse = {};
}

void RemoveFlash(NetGhostData& g) {
    // The pointer is cleared with the flash, so a second call does nothing and
    // SetNetGhostMuzzleFlash can tell that a new flash may be made.
    if (g.muzzleFlash != nullptr) npc::RemoveMuzzleFlash(g.muzzleFlash);
    g.muzzleFlash = nullptr;
}

}  // namespace

// ---- Codes ----

int32_t GetMarinePlayerCode(const PlayerBodyState& s) {
    // The order of the tests is the priority: death, then air, then melee, then crouching, then
    // the second pistol. A crouched marine who fires thus shows only the crouched code, and one in
    // the air shows 13 whatever the weapon does.
    if (!s.alive) return s.crouched ? 8 : 1;
    if (s.inAir) return 13;
    // The attack number travels inside the code: attack 3 gives 43. The cap of kGhostCodeCount -
    // 41 keeps the largest at the table's last entry.
    if (s.weapon == 21 && (s.fireState == 4 || s.fireState == 5) && s.attackNumber >= 0)
        return 40 + std::min(s.attackNumber, kGhostCodeCount - 41);
    if (s.crouched) return s.motion > 0 ? 7 : s.motion < 0 ? 16 : 11;
    const bool second = s.weapon == 24 && s.secondPistolFiring;
    const bool firing = s.fireState == 1 || s.fireState == 2 || (s.weapon == 22 && (s.fireState == 4 || s.fireState == 5));
    if (second) return s.motion > 0 ? 19 : s.motion < 0 ? 20 : 18;
    if (s.motion > 0) return firing ? 10 : 0;
    if (s.motion < 0) return firing ? 17 : 15;
    if (firing) return 4;
    return s.idle ? 14 : 12;
}

// Only melee weapons change the pose while firing. For the others firing merely keeps the idle
// code 13 away, so a Zharkrin that fires weapon 12 while walking has the same code as one that
// just walks.
int32_t GetZharkrinPlayerCode(const PlayerBodyState& s) {
    if (!s.alive) return s.crouched ? 6 : 4;
    if (s.inAir) return 12;
    const int32_t melee = s.weapon == 11 ? 3 : s.weapon == 15 ? 1 : s.weapon == 17 ? 2 : 0;
    bool firing;
    if (s.weapon == 14) firing = s.fireState == 2;
    else if (s.weapon == 11) firing = (s.fireState == 1 || s.fireState == 2 || s.fireState == 5) && s.attackNumber >= 0;
    else firing = s.fireState == 1 || s.fireState == 2;
    // Twenty attack numbers fit between 20 and 39; one more would run into the range of weapon 11,
    // which starts at 40.
    const int32_t limit = 19;
    if (firing && melee == 3 && s.attackNumber >= 0) return 40 + std::min(s.attackNumber, kGhostCodeCount - 41);
    if (firing && melee == 2 && s.attackNumber >= 0) return 20 + std::min(s.attackNumber, limit);
    // Reached by weapon 15, and by weapon 17 when it has no attack number, because weapon 11
    // counts as firing only with a number and has returned above. Weapon 15 firing, crouched and
    // moving forward, gives kCrouchedAttack[0] = 11.
    const bool attackPose = firing && melee != 0;
    const int32_t dir = s.motion > 0 ? 0 : s.motion < 0 ? 1 : 2;
    static constexpr int32_t kStanding[3] = {0, 14, 2}, kStandingAttack[3] = {10, 16, 8};
    static constexpr int32_t kCrouched[3] = {1, 15, 3}, kCrouchedAttack[3] = {11, 17, 9};
    if (s.crouched) return attackPose ? kCrouchedAttack[dir] : kCrouched[dir];
    if (attackPose) return kStandingAttack[dir];
    if (dir == 2 && s.idle && !firing) return 13;
    return kStanding[dir];
}

int32_t GetVraskPlayerCode(const PlayerBodyState& s) {
    if (!s.alive) return 3;
    // The attack picks the column (0 none, 1 fire state 1, 2 state 4, 3 state 5, 4 the special
    // claw) and the body's motion picks the row. Standing and moving back in fire state 5 gives
    // kBack[3] = 29. Both sides of a game must agree on these numbers.
    const int32_t a = s.fireState == 1 ? (s.specialClaw ? 4 : 1) : s.fireState == 4 ? 2 : s.fireState == 5 ? 3 : 0;
    static constexpr int32_t kAir[5] = {9, 19, 20, 21, 18};
    static constexpr int32_t kCrouchFwd[5] = {2, 6, 16, 17, 23};
    static constexpr int32_t kCrouchBack[5] = {26, 32, 30, 31, 23};
    static constexpr int32_t kCrouchStill[5] = {4, 5, 12, 13, 18};
    static constexpr int32_t kFwd[5] = {0, 7, 14, 15, 18};
    static constexpr int32_t kBack[5] = {25, 27, 28, 29, 18};
    static constexpr int32_t kStill[5] = {3, 1, 10, 11, 18};
    if (s.inAir) return kAir[a];
    if (s.crouched) {
        // The upright codes 24 and 33 exist only without an attack; an attacking Vrask takes the
        // crouched code of its column even when upright.
        if (s.motion > 0) return a == 0 && s.upright ? 24 : kCrouchFwd[a];
        if (s.motion < 0) return a == 0 && s.upright ? 33 : kCrouchBack[a];
        return kCrouchStill[a];
    }
    if (s.motion > 0) return kFwd[a];
    if (s.motion < 0) return kBack[a];
    return a == 0 && s.idle ? 22 : kStill[a];
}

int32_t PlayerTauntCode(int32_t species) {
    // The same codes the three functions above give a body that stands idle: 14 marine, 13
    // Zharkrin, 22 Vrask. The species is numbered from 0 here, unlike the ghost kinds.
    return species == 0 ? 14 : species == 1 ? 13 : 22;
}

// ---- Models ----

const world::SectionTemplate* PlayerGhostTemplate(int32_t ghostKind, int32_t weaponOrBody) {
    // The second argument is a weapon id for marines and Zharkrin but an index in kVraskBodies for
    // the two Vrask kinds, hence the range check only there. Callers must expect null for an
    // unknown kind or body.
    switch (ghostKind) {
        case kGhostTypeMarine:
            return level::FindNamedHierarchy(
                "hnpcmarine", HierarchyFor(kMarineModels, std::size(kMarineModels), kMarineDefault, weaponOrBody));
        case kGhostTypeZharkrin:
            return level::FindNamedHierarchy("hnpczharkrin", HierarchyFor(kZharkrinModels, std::size(kZharkrinModels),
                                                                          kZharkrinDefault, weaponOrBody));
        case kGhostTypeVrask:
        case kGhostTypeVraskNPC:
            if (weaponOrBody < 0 || weaponOrBody >= static_cast<int32_t>(std::size(kVraskBodies))) return nullptr;
            return level::FindNamedHierarchy(kVraskBodies[weaponOrBody].file, kVraskBodies[weaponOrBody].hierarchy);
        default:
            return nullptr;
    }
}

namespace {
void ApplySkinToSections(world::HModelSection* s, int32_t collection) {
    // Walks the siblings in a loop and the children by recursion, so the whole tree below the root
    // is covered. A section the collection has no entry for keeps the shape it had, which lets a
    // collection replace only some parts.
    for (; s != nullptr; s = s->NextSibling) {
        if (s->Template != nullptr && s->Template->SectionName != nullptr) {
            if (const level::AlternateShapeEntry* e =
                    level::FindCollectionShapeForSection("hnpcmarine", collection, s->Template->SectionName)) {
                s->ShapeIndex = e->ShapeIndex;
                s->Shape = e->Shape;
            }
        }
        ApplySkinToSections(s->FirstChild, collection);
    }
}
}  // namespace

void GetMarinePlayerModel(world::HModelController& model, int32_t ownerId) {
    // Changes the shapes of the model it is given. The collection is the owner's player slot plus
    // one, so slot 0 wears 1 and slot 2 wears 3; an owner without a slot also wears 1. Where the
    // level has no such collection the model is left alone.
    const int32_t slot = FindPlayerSlot(static_cast<uint32_t>(ownerId));
    const int32_t collection = slot >= 0 ? slot + 1 : 1;
    if (level::ChooseShapeSetCollection("hnpcmarine", collection) == nullptr) return;
    ApplySkinToSections(model.RootSection, collection);
}

void SetMarinePlayerModel(NetGhostData& g, int32_t weapon) {
    // Weapon, code and hit template are set even if no model can be built, so the next message
    // with the same weapon does not try the build again. Code 12 belongs to sequence 7/0, in which
    // the model starts. Skin, deltas and flash section need the finished sections and so come
    // last.
    g.weapon = weapon;
    g.sequenceCode = 12;
    g.hitTemplate = player::GetHitLocationTemplate(kMarineDefault);
    if (!BuildModel(g, PlayerGhostTemplate(kGhostTypeMarine, weapon), 7, 0)) return;
    GetMarinePlayerModel(g.model, g.ownerId);
    AddStartDeltas(g, 7, 4, 16);
    SetMinigunDelta(g);
    FindFlashSection(g);
}

void SetZharkrinPlayerModel(NetGhostData& g, int32_t weapon) {
    g.weapon = weapon;
    // Code 2 matches the 13/0 the model starts in. There is no skin or flash section to find,
    // since shape collections and ghost muzzle flashes are for marines.
    g.sequenceCode = 2;
    g.hitTemplate = player::GetHitLocationTemplate("zharkrin");
    if (!BuildModel(g, PlayerGhostTemplate(kGhostTypeZharkrin, weapon), 13, 0)) return;
    AddStartDeltas(g, 13, 4, 10);
    g.flashSection = nullptr;
}

bool SetVraskPlayerModel(NetGhostData& g, int32_t bodyKind) {
    // False means a body kind out of range, with the ghost untouched. True says only that the kind
    // was accepted: the model may still be empty when its hierarchy is not found. The -1 leaves
    // this body without a "HitDelta".
    if (bodyKind < 0 || bodyKind >= static_cast<int32_t>(std::size(kVraskBodies))) return false;
    g.weapon = 0;
    g.sequenceCode = 3;
    g.hitTemplate = player::GetHitLocationTemplate(kVraskBodies[bodyKind].hitName);
    if (BuildModel(g, PlayerGhostTemplate(kGhostTypeVrask, bodyKind), 2, 0)) AddStartDeltas(g, 2, 17, -1);
    return true;
}

// ---- Codes on a ghost ----

const GhostCodeRow* GhostCodeTableRow(int32_t ghostKind, int32_t code) {
    // Null for a kind that has no table, a code outside it, or a row whose type is negative. The
    // range has to be tested before the indexing, which does no check of its own.
    if (ghostKind < kGhostTypeMarine || ghostKind > kGhostTypeVraskNPC) return nullptr;
    if (code < 0 || code >= kGhostCodeCount) return nullptr;
    const GhostCodeRow& row = TableOfKind(ghostKind)[static_cast<size_t>(code)];
    return row.type >= 0 ? &row : nullptr;
}

// The result tells whether the code has a row, not whether anything moved. The code is stored
// before the model is looked at, so a ghost without a model, or without that sequence, still
// remembers it.
bool ApplyPlayerGhostCode(NetGhostData& g, int32_t code) {
    const GhostCodeRow* row = GhostCodeTableRow(g.ghostKind, code);
    if (row == nullptr) return false;
    g.sequenceCode = code;
    world::HModelController& m = g.model;
    if (m.RootSection == nullptr || !world::HModelSequenceExists(&m, row->type, row->subtype)) return true;
    // A model already in the row's sequence is not tweened again. A marine who starts to fire
    // while walking goes from code 0 to 10, both 5/0, and his legs keep their step instead of
    // starting over.
    if (m.SequenceType == row->type && m.SequenceSubtype == row->subtype) {
        if (row->length > 0) world::SetHModelSequenceTime(&m, row->length);
    } else {
        world::TweenHModelToSequence(&m, row->tween, row->type, row->subtype, row->length, row->loop ? 1 : 0);
    }
    m.ControllerFlags |= world::kHModelPlaying;
    return true;
}

// Decides whether a received code is worth applying. Kinds without a code table only store it.
void SetPlayerGhostSequence(NetGhostData& g, int32_t code, int32_t secondFire) {
    const int32_t kind = g.ghostKind;
    if (kind < kGhostTypeMarine || kind > kGhostTypeVraskNPC) {
        g.sequenceCode = code;
        return;
    }
    const int32_t old = g.sequenceCode;
    const bool finished = world::HModelAnimationComplete(&g.model);
    if (kind == kGhostTypeMarine) {
        // A repeated code is ignored for a marine, save with weapon 24, or weapon 22 in its second
        // fire; those go on to ApplyPlayerGhostCode, which sets the model playing again.
        if (code == old && !(g.weapon == 24 || (g.weapon == 22 && secondFire))) return;
        // Keeps code 5 from falling back to 1 and code 9 from falling back to 8. The Zharkrin has
        // the same rule below for 5 to 4 and 7 to 6.
        if ((code == 1 && old == 5) || (code == 8 && old == 9)) return;
    } else if (kind == kGhostTypeZharkrin) {
        // Unlike the marine's, a Zharkrin's or Vrask's repeated code is applied again once its
        // sequence has run out; until then it only renews flags.
        if (code == old && !finished) {
            // These four are the attack poses in motion, standing and crouched, forward and back.
            // The Vrask list below likewise holds its moving codes for fire states 1 and 5.
            if (IsOneOf(code, {10, 11, 16, 17})) g.model.ControllerFlags |= 0x24;
            return;
        }
        if ((code == 4 && old == 5) || (code == 6 && old == 7)) return;
    } else {
        if (code == old && !finished) {
            if (IsOneOf(code, {6, 7, 15, 17, 27, 29, 31, 32})) g.model.ControllerFlags |= 0x24;
            return;
        }
    }
    ApplyPlayerGhostCode(g, code);
}

int32_t ElevationToDeltaTime(int32_t angle) {
    // 4096 steps make a full turn, and the upper part of the range stands for negative angles.
    // Level aim, 0, gives 1024 * 32 = 32768, the middle of the delta; 3072 becomes -1024 and gives
    // 0; 1024 gives the end, 65535, as 2048 * 32 would be one too many. Angles from 1025 to 3071
    // end up at 0.
    angle &= 4095;
    if (angle > 1024) angle -= 4096;
    if (angle == 1024) return 65535;
    return std::clamp((angle + 1024) * 32, 0, 65535);
}

void UpdatePlayerGhostWeaponAndAim(world::StrategyBlock* block, int32_t pitch, int32_t weapon) {
    NetGhostData* g = GetNetGhostData(block);
    if (g == nullptr) return;
    if (weapon != g->weapon) {
        if (g->ghostKind == kGhostTypeVrask) {
            // A Vrask's body does not depend on its weapon, so it is built once, while the weapon
            // is still -1, and with body kind 0.
            if (g->weapon == -1) SetVraskPlayerModel(*g, 0);
        } else if (g->ghostKind == kGhostTypeMarine || g->ghostKind == kGhostTypeZharkrin) {
            const world::SectionTemplate* next = PlayerGhostTemplate(g->ghostKind, weapon);
            if (g->model.RootSection != nullptr) {
                // The body stays: its sections take the new weapon's hierarchy (when this machine has it).
                if (next != nullptr && next != g->model.RootTemplate) {
                    world::HModelController& m = g->model;
                    // Noted before the swap, so that the body can go on in the same sequence with
                    // its new weapon. If the new hierarchy lacks it, the model falls back to the
                    // species' start, 7/0 or 13/0.
                    const int32_t type = m.SequenceType, subtype = m.SequenceSubtype, length = m.SequenceLength;
                    world::SwapHModelTemplate(block, &m, next, false, true, true);
                    // The sections' sequences come from the new hierarchy.
                    const int32_t start = g->ghostKind == kGhostTypeMarine ? 7 : 13;
                    if (world::HModelSequenceExists(&m, type, subtype)) world::SetHModelSequence(&m, type, subtype, length);
                    else if (world::HModelSequenceExists(&m, start, 0)) world::SetHModelSequence(&m, start, 0, 0);
                }
                // Recorded even when no hierarchy was found, so the search is not made for every
                // message, and set before SetMinigunDelta, which reads it. The flash is removed
                // because its kind was chosen for the old weapon.
                g->weapon = weapon;
                if (g->ghostKind == kGhostTypeMarine) {
                    SetMinigunDelta(*g);
                    FindFlashSection(*g);
                    RemoveFlash(*g);
                }
            } else if (g->ghostKind == kGhostTypeMarine) {
                SetMarinePlayerModel(*g, weapon);
            } else {
                SetZharkrinPlayerModel(*g, weapon);
            }
        }
        // A ghost that had no model may have just got one, so the display block is pointed at it
        // and the model checked against that block.
        if (block->DisplayPtr != nullptr && g->model.RootSection != nullptr) {
            block->DisplayPtr->ObHModel = &g->model;
            world::PROVEHMODEL(&g->model, block->DisplayPtr);
        }
    }
    world::DeltaSequence* elevation = world::FindDeltaSequence(&g->model, "Elevation");
    if (elevation == nullptr) return;
    const int32_t code = g->sequenceCode;
    bool off;
    // Codes whose pose is not to be bent by the aim: for a marine standing still, the air, the
    // second pistol and melee; for the others chiefly death, idling and the air. A changed code
    // number has to be changed here as well.
    if (g->ghostKind == kGhostTypeMarine) off = code == 3 || code == 12 || code == 13 || code > 17;
    else if (g->ghostKind == kGhostTypeZharkrin) off = (code >= 4 && code <= 7) || code == 13;
    else off = code == 8 || code == 9 || (code >= 18 && code <= 22);
    if (off) {
        world::SetDeltaSequenceActive(elevation, 0);
        return;
    }
    world::SetDeltaSequenceActive(elevation, 1);
    elevation->Timer = ElevationToDeltaTime(pitch);
}

// Called with the present fire state rather than once a shot, so the loop handle is what tells a
// start from a continuation: startLoop does nothing while a loop is held.
void PlayPlayerGhostWeaponSound(NetGhostData& g, int32_t weapon, bool primary, bool secondary) {
    sound::SoundHandle& loop = g.sounds[kGhostWeaponLoop];
    const bool looping = loop != sound::kNoSound;
    auto startLoop = [&](int32_t id, const char* options) {
        if (loop == sound::kNoSound) sound::Sound_Play(id, options, &loop);
    };
    switch (weapon) {
        case 0:
            // The closing sound 8 needs a loop to end, so a weapon that is not firing stays silent
            // on further calls. Weapon 7 does the same with 88 and 87.
            if (primary) startLoop(7, "elh");
            else if (looping) {
                sound::Sound_StopHandle(&loop);
                sound::Sound_Play(8, "h");
            }
            if (secondary) sound::Sound_Play(72, "h");
            break;
        case 1:
            if (primary) {
                sound::Sound_StopHandle(&loop);
                sound::Sound_Play(sound::ChooseShotgunFireSound(), "h");
            }
            break;
        case 2:
            if (primary) startLoop(80 + shell::FastRandom() % 3, "eh");
            else sound::Sound_StopHandle(&loop);
            break;
        case 3:
            if (primary) {
                startLoop(76, "elh");
                // A burst is let out on every call while the trigger is held, at the flash
                // section's place of the moment; a body without that section gives the sound
                // alone.
                if (g.flashSection != nullptr)
                    objects::EmitFlameParticleBurst(g.flashSection->WorldPosition, g.flashSection->WorldOrientation);
            } else {
                sound::Sound_StopHandle(&loop);
            }
            break;
        case 5:
            if (primary) sound::Sound_Play(144, "h");
            break;
        case 6:
            if (primary) sound::Sound_Play(78, "h");
            break;
        case 7:
            if (primary) startLoop(88, "elh");
            else if (looping) {
                sound::Sound_StopHandle(&loop);
                sound::Sound_Play(87, "h");
            }
            break;
        case 12:
            if (primary && !looping) sound::Sound_Play(2, "h");
            break;
        case 13:
            if (primary) sound::Sound_Play(5, "h");
            break;
        case 22:
        case 24:
            if (primary || secondary) sound::Sound_Play(79, "h");
            break;
        case 23:
            if (primary) {
                // The flag, not the handle alone, marks the stretch of firing, so a loop that ends
                // by itself is not started again until the trigger has been released.
                if (!(g.flags & kGhostSkeeterLoop)) {
                    startLoop(189, "elh");
                    g.flags |= kGhostSkeeterLoop;
                }
            } else {
                g.flags &= ~kGhostSkeeterLoop;
                sound::Sound_StopHandle(&loop);
            }
            break;
        // Named so that they miss the default: they play nothing here and leave a running loop
        // alone.
        case 11:
        case 17:
        case 18:
        case 19:
            break;
        default:
            // Weapons with no sound here, such as 14, 15 or 21, end the loop that an earlier
            // weapon may have left running.
            sound::Sound_StopHandle(&loop);
            break;
    }
}

// Mode 0 puts the flash out, 1 shows it at "dum flash" and 2 at the left hand, or at the usual
// section if the model has no left one. Mode 3 only moves a flash that is already there and makes
// none.
void SetNetGhostMuzzleFlash(NetGhostData& g, int32_t mode) {
    if (g.ghostKind != kGhostTypeMarine) return;
    world::HModelSection* section = g.flashSection;
    if (mode == 2 && g.model.RootSection != nullptr) {
        if (world::HModelSection* left = world::GetSectionByName(g.model.RootSection, "dum L flash")) section = left;
    } else if (mode == 1 && g.model.RootSection != nullptr) {
        section = world::GetSectionByName(g.model.RootSection, "dum flash");
    }
    if (g.muzzleFlash != nullptr) {
        if (mode == 0) {
            // A flash made this frame is kept until a later one, so a shot that starts and stops
            // within one frame is still drawn.
            if (g.flashFrame != shell::FrameCount()) RemoveFlash(g);
        } else if (section != nullptr) {
            npc::MoveMuzzleFlash(g.muzzleFlash, section->WorldPosition, section->WorldOrientation);
        }
        return;
    }
    if (mode == 0 || mode == 3 || section == nullptr) return;
    // The flash kind follows the weapon held when the flash is made: 7 for weapon 1, 1 for weapon
    // 2, 6 for weapon 23, else 2. Later calls only move it.
    const int32_t kind = g.weapon == 1 ? 7 : g.weapon == 2 ? 1 : g.weapon == 23 ? 6 : 2;
    g.muzzleFlash = npc::MakeMuzzleFlash(section->WorldPosition, section->WorldOrientation, kind);
    g.flashFrame = shell::FrameCount();
}

// ---- Minigun and cloak ----

void SetMinigunSpinTarget(NetGhostData& g, int32_t value) {
    g.minigunSpinTarget = value;
}
void SetMinigunSpinNow(NetGhostData& g, int32_t value) {
    // The target is set too; otherwise UpdateMinigunSpin would draw the speed back to the old
    // target on its next call.
    g.minigunSpin = g.minigunSpinTarget = value;
    SetMinigunDeltaSpeed(g, value);
}
void UpdateMinigunSpin(NetGhostData& g) {
    const int32_t frame = shell::FrameTime();
    // Spinning up is 16 times as fast as running down. Between 0 and 20 << 16 (1310720) the barrel
    // needs 10240 units of frame time upwards and 163840 downwards. min and max stop it exactly at
    // the target, however long the frame.
    if (g.minigunSpin < g.minigunSpinTarget) g.minigunSpin = std::min(g.minigunSpin + 128 * frame, g.minigunSpinTarget);
    else if (g.minigunSpin > g.minigunSpinTarget) g.minigunSpin = std::max(g.minigunSpin - 8 * frame, g.minigunSpinTarget);
    SetMinigunDeltaSpeed(g, g.minigunSpin);
}
void SetMinigunDeltaSpeed(NetGhostData& g, int32_t spin) {
    world::DeltaSequence* d = world::FindDeltaSequence(&g.model, "Minigun");
    if (d == nullptr) return;
    // A still barrel switches the delta off, which also keeps zero out of the division below. The
    // faster the spin, the shorter the delta's time.
    if (spin <= 0) {
        world::SetDeltaSequenceActive(d, 0);
        return;
    }
    world::SetDeltaSequenceActive(d, 1);
    world::SetDeltaSequenceLooped(d, 1);
    world::SetDeltaSequenceTime(d, shell::DivideFixed(shell::kFixedOne, spin));
}
void SetGhostMinigunFiring(NetGhostData& g, bool firing) {
    // Firing brings the barrel to full speed at once; stopping only sets the target, and
    // UpdateMinigunSpin has to be called each frame for it to run down.
    if (firing) SetMinigunSpinNow(g, kMinigunSpin);
    else SetMinigunSpinTarget(g, 0);
}
void SetLocalMinigunSpin(NetGhostData& g, int32_t localSpin) {
    // A negative value means no spin to copy, so the barrel runs down by itself; any other value
    // is taken over directly.
    if (localSpin < 0) SetMinigunSpinTarget(g, 0);
    else SetMinigunSpinNow(g, localSpin);
}

void SetZharkrinGhostCloak(NetGhostData& g, int32_t cloaked) {
    if (g.ghostKind != kGhostTypeZharkrin) {
        g.cloaked = 0;
        return;
    }
    // Both sides are compared as yes or no, so a change from one non-zero value to another makes
    // no sound.
    if ((g.cloaked != 0) != (cloaked != 0)) sound::Sound_Play(cloaked != 0 ? 162 : 163, "h");
    g.cloaked = cloaked;
}

// ---- Deaths ----

int32_t ChooseMarinePlayerDeathSequence(const world::HModelController& model, const player::DamageProfile& p,
                                        int32_t m, const shell::Vector3* direction, bool burning, bool crouched) {
    // Returns the row's id, or -1 when no row fits. The id has a meaning only in this species'
    // table, so whoever plays it must look it up with the same kind. Without a direction the
    // search gets a null pointer, not a pointer to 0 bits.
    const int32_t f = ConditionIndex(model, p, DamageClass(0, p, m));
    const int32_t bits = DirectionBits(direction);
    const npc::DeathSequenceRow* row =
        npc::GetMarineDeathSequence(&model, model.RootTemplate, 0, 0, f, direction ? &bits : nullptr,
                                    burning && OnlyAmount(p, 4), crouched, OnlyAmount(p, 5));
    return row != nullptr ? row->Id : -1;
}

int32_t ChooseZharkrinPlayerDeathSequence(const world::HModelController& model, const player::DamageProfile& p,
                                          int32_t m, const shell::Vector3* direction, bool crouched) {
    const int32_t f = ConditionIndex(model, p, DamageClass(1, p, m));
    const int32_t bits = DirectionBits(direction);
    const npc::DeathSequenceRow* row = npc::GetZharkrinDeathSequence(
        &model, model.RootTemplate, 0, 0, f, direction ? &bits : nullptr, OnlyAmount(p, 4), crouched, 0);
    return row != nullptr ? row->Id : -1;
}

int32_t ChooseVraskPlayerDeathSequence(const world::HModelController& model, const player::DamageProfile& p,
                                       int32_t m, const shell::Vector3* direction) {
    const int32_t f = ConditionIndex(model, p, DamageClass(2, p, m));
    const int32_t bits = DirectionBits(direction);
    const npc::DeathSequenceRow* row =
        npc::GetVraskDeathSequence(&model, model.RootTemplate, 0, 0, f, direction ? &bits : nullptr, 0, 0, 0);
    return row != nullptr ? row->Id : -1;
}

const npc::DeathSequenceRow* PlayerDeathTable(int32_t formerKind) {
    // Both the ghost corpses and the local player's corpse find their rows through this. The two
    // Vrask kinds share a table; null means a kind that leaves no player corpse.
    switch (formerKind) {
        case kGhostTypeMarine: return npc::MarineDeathSequences;
        case kGhostTypeZharkrin: return npc::ZharkrinDeathSequences;
        case kGhostTypeVrask:
        case kGhostTypeVraskNPC: return npc::VraskDeathSequences;
        default: return nullptr;
    }
}

void TurnPlayerGhostIntoCorpse(world::StrategyBlock* block, int32_t newObjectId) {
    NetGhostData* g = GetNetGhostData(block);
    if (g == nullptr) return;
    // Only the three player kinds become a corpse here. A ghost of another kind, a Vrask NPC's
    // included, is removed.
    if (g->ghostKind < kGhostTypeMarine || g->ghostKind > kGhostTypeVrask) {
        RemoveNetGhost(block);
        return;
    }
    MakeCorpseRest(block);
    StopNetGhostSounds(*g);
    RemoveFlash(*g);
    // The former kind has to be saved before ghostKind is overwritten:
    // PlayCorpseGhostDeathSequence picks the death table by it.
    g->subtype2 = g->ghostKind;
    g->ghostKind = kGhostTypeCorpse;
    g->subtype = -1;
    g->objectId = newObjectId;
    g->effectTimer = 10 << 16;
    g->lifeTimer = kGhostLifeTime;
    // The aim, hit and minigun deltas would go on bending the body over its death sequence.
    world::RemoveAllDeltaSequences(&g->model);
}

bool PlayCorpseGhostDeathSequence(world::StrategyBlock* block, int32_t rowId) {
    NetGhostData* g = GetNetGhostData(block);
    // The ghost must have been through TurnPlayerGhostIntoCorpse first. An id that is not in the
    // table returns false and leaves the corpse in its present pose.
    if (g == nullptr || g->ghostKind != kGhostTypeCorpse) return false;
    const npc::DeathSequenceRow* row = npc::FindDeathSequenceById(PlayerDeathTable(g->subtype2), rowId);
    if (row == nullptr) return false;
    PlayDeathRow(*g, block, *row, g->subtype2);
    return true;
}

bool TurnVraskGhostIntoCorpse(world::StrategyBlock* block, int32_t rowId, int32_t fadeTime, int32_t gibValue) {
    NetGhostData* g = GetNetGhostData(block);
    if (g == nullptr) return false;
    // A ghost that is not drawn needs no dying body, so it is simply removed, and that counts as
    // handled.
    if (g->flags & kGhostNotDrawn) {
        RemoveNetGhost(block);
        return true;
    }
    // Looked up before anything is changed, so an unknown row leaves the ghost alive and whole.
    const npc::DeathSequenceRow* row = npc::FindDeathSequenceById(npc::VraskDeathSequences, rowId);
    if (row == nullptr) return false;
    StopNetGhostSounds(*g);
    RemoveFlash(*g);
    // Has to be read before ghostKind becomes the corpse kind. An NPC keeps its subtype and a
    // player's Vrask takes 0; subtype2 then says NPC for both.
    g->subtype = g->ghostKind == kGhostTypeVraskNPC ? g->subtype : 0;
    g->subtype2 = kGhostTypeVraskNPC;
    g->ghostKind = kGhostTypeCorpse;
    g->effectTimer = fadeTime;
    g->lifeTimer = kGhostLifeTime;
    world::RemoveAllDeltaSequences(&g->model);
    SetGhostSequence(*g, row->SequenceType, row->SequenceSubtype, 0, row->TweenTime);
    MakeCorpseRest(block);
    // Parts come off only after the death sequence is set, and only with a non-zero value; the
    // scream is played under the same condition.
    if (gibValue != 0 && block->DynPtr != nullptr) {
        npc::PlayVraskPainScream(block->DynPtr->Position);
        if (g->model.RootSection != nullptr) world::DetachSectionsAtRandom(block, g->model.RootSection, gibValue);
    }
    if (row->Conditions & npc::kDeathByAmount5) {
        const shell::Vector3 at = block->DynPtr ? block->DynPtr->Position : shell::Vector3{};
        sound::Sound_Play(181, "de", &at, &g->sounds[kGhostFourthSound]);
    }
    return true;
}

namespace {

constexpr int32_t kPlayerCorpseLife = 10 << 16;
// Killing blows that leave a wound of their own on the corpse.
constexpr int32_t kProfileHeadShot = 30;    // also the ammunition whose profile hurts the head
constexpr int32_t kProfileChestBurst = 18;  // bursts out of the chest
constexpr int32_t kProfileChestBite = 50;   // tears at the chest
constexpr int32_t kSoundHeadShot = 94;

// The ghost kind (1..3) of the local species.
int32_t LocalGhostKind() {
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin: return kGhostTypeZharkrin;
        case world::kSpeciesVrask: return kGhostTypeVrask;
        default: return kGhostTypeMarine;
    }
}

// The corpse's model: the species' model for the weapon (a Zharkrin's staff falls as the armblade; the
// Vrask is always body kind 0) in its first death pose.
void BuildCorpseModel(objects::CorpseData& c, int32_t kind, int32_t weapon) {
    const int32_t weaponOrBody = kind == kGhostTypeVrask ? 0 : kind == kGhostTypeZharkrin && weapon == 17 ? 11 : weapon;
    const world::SectionTemplate* tmpl = PlayerGhostTemplate(kind, weaponOrBody);
    // Without a template the corpse stays without a model, and its users test RootSection before
    // they look for sections.
    if (tmpl == nullptr) return;
    world::CreateHModel(&c.Model, tmpl);
    if (c.Model.RootSection == nullptr) return;
    // The first pose is 7/0 for a marine, 13/4 for a Zharkrin and 2/0 for a Vrask;
    // PlayPlayerDeathSequence later replaces it with the chosen row.
    const int32_t type = kind == kGhostTypeMarine ? 7 : kind == kGhostTypeZharkrin ? 13 : 2;
    const int32_t subtype = kind == kGhostTypeZharkrin ? 4 : 0;
    if (world::HModelSequenceExists(&c.Model, type, subtype)) world::SetHModelSequence(&c.Model, type, subtype, 0);
    if (kind == kGhostTypeMarine) GetMarinePlayerModel(c.Model, static_cast<int32_t>(LocalNetPlayerId()));
}

}  // namespace

// Leaves the local player's body as an object of its own where the player died. Null means that
// there was no player or that a pool or the memory ran out; whatever had been taken by then is
// given back.
world::StrategyBlock* MakePlayerCorpse() {
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return nullptr;
    player::PlayerStatus& status = player::GetPlayerStatus();
    const int32_t kind = LocalGhostKind();
    const player::PlayerWeaponSlot* slot = status.CurrentSlot >= 0 && status.CurrentSlot < player::kMaxPlayerWeaponSlots
                                               ? &status.WeaponSlot[status.CurrentSlot]
                                               : nullptr;
    // A slot number out of range gives -1, which picks the default model and drops no weapon.
    const int32_t weapon = slot != nullptr ? slot->WeaponId : -1;

    world::StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return nullptr;
    block->Kind = static_cast<int32_t>(world::BehaviourKind::Corpse);
    block->ShapeIndex = 0;
    world::AssignNewSBName(block);
    block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Player);
    void* memory = shell::AllocateMem(sizeof(objects::CorpseData));
    if (block->DynPtr == nullptr || memory == nullptr) {
        if (memory != nullptr) shell::DeallocateMem(memory);
        if (block->DynPtr != nullptr) world::DeallocateDynamicsBlock(block->DynPtr);
        // Cleared so that the strategy block does not go back to its pool still holding dynamics
        // that are already released.
        block->DynPtr = nullptr;
        world::DeallocateStrategyBlock(block);
        return nullptr;
    }
    objects::CorpseData* c = new (memory) objects::CorpseData{};
    block->BehaviourData = c;
    const world::DYNBLOCK& from = *player->DynPtr;
    world::DYNBLOCK& dyn = *block->DynPtr;
    dyn.Position = from.Position;
    // Previous position and orientation are filled as well as the present ones, so the new block
    // does not start with values of its own for the last frame.
    dyn.PrevPosition = from.PrevPosition;
    dyn.OrientEuler = dyn.PrevOrientEuler = from.OrientEuler;
    dyn.OrientMat = dyn.PrevOrientMat = from.OrientMat;
    dyn.LinVelocity = dyn.LinImpulse = {};
    MakeCorpseRest(block);
    block->ContainingModule = player->ContainingModule != nullptr
                                  ? player->ContainingModule
                                  : world::FindModuleContainingPoint(dyn.Position, nullptr);
    block->NearFarManaged = 1;

    c->FormerKind = kind;
    c->Life = kPlayerCorpseLife;
    c->FreshHitTime = objects::kCorpseFreshHitTime;
    c->HitLocation = player::GetHitLocationTemplate(kind == kGhostTypeMarine ? kMarineDefault
                                                    : kind == kGhostTypeZharkrin ? "zharkrin"
                                                                                 : kVraskBodies[0].hitName);
    BuildCorpseModel(*c, kind, weapon);
    if (kind == kGhostTypeMarine && weapon >= 0) objects::CreateWeaponPickup(dyn.Position, weapon, nullptr);

    // Comes after data, model and position are complete, since the display block tested below is
    // looked for only from here on.
    objects::MakeCorpseNear(block);
    // The camera stands inside the corpse until the player respawns and walks away from it.
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObFlagsA |= world::kObFlagNoDraw;
    if (player->DamageFlags & player::kBlockOnFire) {
        block->DamageFlags |= player::kBlockOnFire;
        // The burning sound goes on as the corpse's: its channel now writes to the corpse's handle.
        if (status.BurnSoundHandle != sound::kNoSound) {
            c->Sounds[objects::kCorpseBurningSound] = status.BurnSoundHandle;
            if (sound::SoundChannel* channel = sound::GetSoundChannel(status.BurnSoundHandle))
                channel->handle = &c->Sounds[objects::kCorpseBurningSound];
            // The corpse owns the sound from here; a handle left in the player's status would let
            // both act on the same channel.
            status.BurnSoundHandle = sound::kNoSound;
        }
    }
    return block;
}

// Three profiles wound a fixed part whatever was struck; the rest hurt the section the network
// message named, or the whole body. A break in the switch leads to that general path, which is how
// a species is left out of a special wound.
void HurtPlayerCorpse(world::StrategyBlock* corpse, const player::DamageProfile& profile, int32_t multiplier,
                      const shell::Vector3* direction) {
    objects::CorpseData* c = objects::GetCorpseData(corpse);
    if (c == nullptr) return;
    world::HModelController* model = &c->Model;
    const bool hasModel = model->RootSection != nullptr;
    auto sectionNamed = [&](const char* name) {
        return hasModel ? world::GetSectionByName(model->RootSection, name) : nullptr;
    };
    const int32_t kind = c->FormerKind;
    switch (profile.ProfileId) {
        case kProfileHeadShot:
            if (kind == kGhostTypeVrask) break;
            {
                // The head takes the profile of ammunition 30 at full strength, not the blow's own
                // profile and multiplier. The sound is played at the player's place even if the
                // body has no head.
                const player::DamageProfile shot = player::AmmoProfile(kProfileHeadShot);
                if (world::HModelSection* head = sectionNamed("head"))
                    player::CauseDamageToHModel(model, corpse, &shot, shell::kFixedOne, head, nullptr, nullptr, 0);
                if (const world::StrategyBlock* p = player::PlayerStrategyBlock(); p != nullptr && p->DynPtr != nullptr) {
                    shell::Vector3 at = p->DynPtr->Position;
                    sound::Sound_Play(kSoundHeadShot, "d", &at);
                }
            }
            return;
        case kProfileChestBurst:
            if (kind == kGhostTypeZharkrin) break;
            if (world::HModelSection* chest = sectionNamed("chest")) {
                const shell::Vector3 at = chest->WorldPosition;
                player::CauseDamageToHModel(model, corpse, &profile, shell::kFixedOne, chest, direction, &at, 0);
            } else {
                // A chest that is gone, or a body without a model, still takes the damage, as a
                // whole object.
                player::CauseDamageToObject(corpse, &profile, shell::kFixedOne, direction);
            }
            return;
        case kProfileChestBite:
            if (kind == kGhostTypeZharkrin) break;
            if (world::HModelSection* chest = sectionNamed("chest")) {
                player::CauseDamageToHModel(model, corpse, &profile, shell::kFixedOne, chest,
                                            kind == kGhostTypeVrask ? nullptr : direction, nullptr, 0);
            } else {
                player::CauseDamageToObject(corpse, &profile, shell::kFixedOne, nullptr);
            }
            return;
        default:
            break;
    }
    // A negative index means that no section was named. That, a missing model and an index the
    // model lacks all lead to damage on the whole body.
    world::HModelSection* struck =
        hasModel && NetworkHitSection() >= 0 ? world::GetSectionByIndex(model->RootSection, NetworkHitSection()) : nullptr;
    if (struck == nullptr) {
        player::CauseDamageToObject(corpse, &profile, multiplier, direction);
        return;
    }
    world::DisplayBlock* part = player::CauseDamageToHModel(model, corpse, &profile, multiplier, struck, direction, nullptr, 0);
    if (part == nullptr || profile.ProfileId != kProfileIdSpear || direction == nullptr) return;
    // The spear carries the part off along the blow, in the world.
    shell::Vector3 along = *direction;
    // The blow's direction is given in the player's own axes, so the player's orientation turns it
    // into the world's. It works on a copy because the caller's vector is not to change.
    if (const world::StrategyBlock* p = player::PlayerStrategyBlock(); p != nullptr && p->DynPtr != nullptr)
        shell::RotateVector(along, p->DynPtr->OrientMat);
    player::MakeSpear(part, part->ObWorld, along);
}

bool PlayPlayerDeathSequence(world::StrategyBlock* block, int32_t rowId) {
    // The local counterpart of PlayCorpseGhostDeathSequence: given the same row id, this machine's
    // corpse and the peers' ghosts of it die the same way. The row is also kept in DeathRow, and
    // false leaves the corpse unchanged.
    objects::CorpseData* c = objects::GetCorpseData(block);
    if (c == nullptr || c->FormerKind < kGhostTypeMarine || c->FormerKind > kGhostTypeVrask) return false;
    const npc::DeathSequenceRow* row = npc::FindDeathSequenceById(PlayerDeathTable(c->FormerKind), rowId);
    if (row == nullptr) return false;
    if ((row->FromTemplate & npc::kDeathFromTemplate) && c->Model.RootSection != nullptr) {
        const char* file = c->FormerKind == kGhostTypeMarine ? "hnpcmarine" : c->FormerKind == kGhostTypeZharkrin ? "hnpczharkrin" : nullptr;
        if (file != nullptr)
            if (const world::SectionTemplate* t = level::FindNamedHierarchy(file, "Template"))
                world::SwapHModelTemplate(block, &c->Model, t, false, false, false);
    }
    objects::SetCorpseSequence(block, row->SequenceType, row->SequenceSubtype, row->SequenceLength, row->TweenTime);
    c->DeathRow = row;
    if (row->Conditions & npc::kDeathByAmount5) {
        const shell::Vector3 at = block->DynPtr ? block->DynPtr->Position : shell::Vector3{};
        sound::Sound_Play(181, "de", &at, &c->Sounds[objects::kCorpseCrackleSound]);
    }
    return true;
}

int32_t MulDivFixed(int32_t a, int32_t b) {
    // a / b as a 16.16 number: 3 and 2 give 98304, which is 1.5. The product needs 64 bits, and
    // the quotient has to fit in 32 again, so a / b must stay below 32768. A divisor of 0 gives 0.
    if (b == 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(a) * 65536 / b);
}

}  // namespace kov::net
