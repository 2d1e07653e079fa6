/*
 * Holds the constant weapon table and the small helpers with which the marine code reads and
 * changes a marine's record. GetMarineData is the gate: the helpers that take a block to reach its
 * record go through it and do nothing, or return a neutral value, when it gives null. The table is
 * searched by weapon id and closed by an end row, so a search yields a row even for an unknown id.
 * The squad state and the set of debug lines already written sit in one static object shared by
 * all marines.
 */
#include "npc/marine_data.h"

#include <set>
#include <string>
#include <utility>

#include "npc/marine_behaviour.h"
#include "npc/marine_fire.h"
#include "world/behaviour_kinds.h"
#include "shell/core/dx_log.h"
#include "world/display_block.h"
#include "shell/core/random.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"

namespace kov::npc {
namespace {

// 16.6667 shots a second in 16.16, cut to a whole number: 16.6667 * 65536 = 1092266.
constexpr int32_t kRate16_67 = 1092266;
// Whole number to 16.16, so F(4) is 262144. Values above 32767 do not fit.
constexpr int32_t F(int32_t whole) { return whole << 16; }
constexpr const char* kMarineRif = "hnpcmarine";
constexpr const char* kCivvieRif = "hnpc_civvie";
constexpr const char* kScientistRif = "scientist";
// Hit template shared by several marine rows whose own hierarchy differs, while the flamer and the
// tracking gun name their own.
constexpr const char* kBurstTemplate = "marine with burst rifle";
constexpr const char* kCivvieTemplate = "male civvie";
constexpr const char* kScientistTemplate = "bub with molotov";

// Rows in the order the search meets them; the last is the end row.
constexpr MarineWeaponData kRows[kMarineWeaponRows + 1] = {
    {0, 2, MarineFireBurstRifle, nullptr, MarineSuppressBurst, kMarineRif, "marine with burst rifle", "dum flash",
     "burst rifle", kBurstTemplate, "Template", "pulse mag", 0, 3000, -1, 0, kRate16_67, F(1), 10, 51, 99, 45, 300,
     802, 7, 802, 15},
    {1, 0, MarineFireFlamer, MarineAfterDeathFlame, MarineSuppressFlamer, kMarineRif, "marine with flame thrower",
     "dum flash", "flamer", "marine with flame thrower", "Template", "flamer mag", 0, 5000, 10000, F(1), 200, F(4), 0,
     3, F(3), 45, 0, 75, 76, 77, 14},
    {2, 1, MarineFireTrackingGun, nullptr, MarineSuppressBurst, kMarineRif, "marine with tracking gun", "dum flash",
     "tracking gun", "marine with tracking gun", "Template", "smart mag", 0, 3000, 36000, F(1), F(50), F(1), 50, 52,
     300, 45, 0, 802, 80, 802, 14},
    {3, 2, MarineFireRocket, nullptr, MarineStopAndWait, kMarineRif, "marine with RUKAN", "dum flame", "RUKAN Tube",
     kBurstTemplate, "Template", "RUKAN", 5000, 3000, -1, 0, kRate16_67, F(1), 0, 0, 1, 45, 300, 78, 802, 802, 15},
    {4, 2, MarineFireGrenadeLauncher, nullptr, MarineSuppressGrenades, kMarineRif, "marine + grenade launcher",
     "dum flash", "gren stock", kBurstTemplate, "Template", "gren mag", 9000, 3000, -1, 0, kRate16_67, F(1), 0, 0, 6,
     45, 0, 78, 802, 802, 15},
    {5, 2, MarineFireMinigun, nullptr, MarineSuppressMinigun, kMarineRif, "Marine with Mini Gun", "dum flash",
     "mini gun", kBurstTemplate, "Template", "mini mag", 0, 3000, -1, 0, F(100), F(1), 25, 53, 500, 45, 0, 802, 88,
     87, 14},
    {11, 2, MarineFirePistol, nullptr, MarineSuppressPistol, kMarineRif, "PISTOL", "dum flash", "Rbicep",
     kBurstTemplate, "Template", nullptr, 0, 3000, -1, 30000, 1, F(1), 0, 47, 12, 45, 250, 79, 802, 802, 10},
    {6, 7, MarineFireShotgun, nullptr, MarineSuppressShotgun, kCivvieRif, "male_shotgun", "flash dummy", "shot gun",
     kCivvieTemplate, "TEMPLATE", nullptr, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 33, 802, 802, 2},
    {7, 2, MarineFirePistol, nullptr, MarineSuppressPistol, kCivvieRif, "male_pistol", "flash dummy",
     "male right bicep", kCivvieTemplate, "TEMPLATE", nullptr, 0, 3000, -1, 10000, 1, F(1), 0, 51, 8, 45, 0, 79, 802,
     802, 2},
    {8, 0, MarineFireFlamer, MarineAfterDeathFlame, MarineSuppressFlamer, kCivvieRif, "male_flamer", "flash dummy",
     "male right bicep", kCivvieTemplate, "TEMPLATE", "flame canaster", 0, 5000, 10000, F(1), 200, F(4), 0, 3, F(2),
     45, 0, 75, 76, 77, 2},
    {9, 0, nullptr, nullptr, MarineCower, kCivvieRif, "male_unarmed", nullptr, nullptr, kCivvieTemplate, "TEMPLATE",
     nullptr, 0, 3000, -1, 0, 1, F(1), 0, -1, -1, 0, 0, 802, 802, 802, 0},
    {10, 0, MarineThrowBottle, nullptr, MarineStopAndWait, kCivvieRif, "male_bottle", "bottle", nullptr,
     kCivvieTemplate, "TEMPLATE", nullptr, 0, 3000, 10000, -10000, 1, F(1), 0, 0, -1, 0, 0, 802, 802, 802, 0},
    {12, 7, MarineFireShotgun, nullptr, MarineSuppressShotgun, kCivvieRif, "Android shotgun", "flash dummy",
     "shot gun", kCivvieTemplate, "Android template", nullptr, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 33, 802, 802,
     18},
    {13, 7, MarineFireShotgun, nullptr, MarineSuppressShotgun, kCivvieRif, "Android Shotgun Special", "flash dummy",
     "male right bicep", kCivvieTemplate, "Android template", nullptr, 0, 3000, -1, 0, 1, -1, 0, 1, 8, 45, 0, 33,
     802, 802, 18},
    {14, 2, MarineFirePistol, nullptr, MarineSuppressPistol, kCivvieRif, "Android Pistol Special", "flash dummy",
     "male right bicep", kCivvieTemplate, "Android template", nullptr, 0, 3000, -1, 10000, 1, F(1), 0, 51, 8, 45, 0,
     79, 802, 802, 18},
    {17, 2, MarineFireTwoPistols, nullptr, MarineSuppressPistol, kMarineRif, "Two Pistol", "dum flash", "Rbicep",
     kBurstTemplate, "Template", nullptr, 0, 3000, -1, 30000, 12, 16384, 0, 47, 24, 45, 250, 79, 802, 802, 10},
    {18, 6, MarineLaunchSkeeter, nullptr, MarineStopAndWait, kMarineRif, "skeeter", "dum flash", "Skeeter Tube",
     kBurstTemplate, "Template", "Skeeter", 5000, 3000, -1, 0, F(1), 53248, 0, 0, 1, 45, 300, 189, 802, 185, 15},
    {15, 0, nullptr, nullptr, MarineStopAndWait, kScientistRif, "clip", "clip board", nullptr, kScientistTemplate,
     "Template", nullptr, 0, 3000, 10000, -10000, 1, F(1), 0, 0, -1, 0, 0, 802, 802, 802, 0},
    {16, 0, nullptr, nullptr, MarineStopAndWait, kScientistRif, "testtube", "test tube", nullptr, kScientistTemplate,
     "Template", nullptr, 0, 3000, 10000, -10000, 1, F(1), 0, 0, -1, 0, 0, 802, 802, 802, 0},
    // The end row: no weapon.
    {19, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 802, 802, 802, 0},
};

// The set pairs a block's name key with the text, so one marine can still write several different
// lines.
struct MarineCommon {
    MarineSquadState squad;
    std::set<std::pair<uint64_t, std::string>> debugLinesWritten;
};

// Created on first use, so it is ready even for a caller that runs during static initialisation.
MarineCommon& Common() {
    static MarineCommon common;
    return common;
}

// Packs the eight name bytes into one number with the first byte highest: 1, 2 and six zeros give
// 0x0102000000000000. Names that differ in any byte get different keys.
uint64_t NameKey(const world::SBName& name) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = key << 8 | name.bytes[i];
    return key;
}

}  // namespace

// Ids are not indices, because the rows are not sorted by id: id 11 is at index 6 and id 6 at
// index 7. The result is never null, so a null test does not detect an unknown id.
const MarineWeaponData* FindMarineWeaponData(int32_t weaponId, int32_t* index) {
    int32_t i = 0;
    while (i < kMarineWeaponRows && kRows[i].Id != weaponId) ++i;
    // With an unknown id such as 99 the loop stops at 19, which is still a valid element because
    // the array has one row more than kMarineWeaponRows.
    if (index != nullptr) *index = i;
    return &kRows[i];
}

// Tests the address, not the content: a copy of a row fails, and so does the end row.
bool IsMarineWeaponRow(const MarineWeaponData* row) {
    return row != nullptr && row >= kRows && row < kRows + kMarineWeaponRows;
}

// Loops over the result must stop at kMarineWeaponRows, since the end row has null names and
// routines.
const MarineWeaponData* MarineWeaponTable() {
    return kRows;
}

// Returns the live record by reference, so a change such as the morale loss in MarineDies is seen
// by every user at once.
MarineSquadState& MarineSquad() {
    return Common().squad;
}

bool IsMarineKind(int32_t kind) {
    return kind == 9 || kind == 10;
}

// The kind alone is not enough for the cast below; the per-frame hook must be the marine's as
// well. The record comes back writable even from a const block.
MarineData* GetMarineData(const world::StrategyBlock* block) {
    if (block == nullptr || !IsMarineKind(block->Kind)) return nullptr;
    // Until the kind is registered its blocks keep their set-up record, which is no marine record.
    if (world::GetBehaviourKindHooks(block->Kind).perFrame != MarineBehaviour) return nullptr;
    return static_cast<MarineData*>(block->BehaviourData);
}

// Null has two meanings here: the block is no marine, or the marine has no generator.
world::StrategyBlock* MarineGenerator(const world::StrategyBlock* marine) {
    const MarineData* m = GetMarineData(marine);
    return m != nullptr ? m->Generator : nullptr;
}

bool IsMarineAndroid(const world::StrategyBlock* block) {
    const MarineData* m = GetMarineData(block);
    return m != nullptr && m->Android != 0;
}

int32_t MarineAcceleration(const world::StrategyBlock* block) {
    const MarineData* m = GetMarineData(block);
    return m != nullptr ? m->Acceleration : 0;
}

// Keeps the low 16 bits, giving 0 to 65535, so a test against 32768 splits the range in half.
int32_t MarineRandom16() {
    return shell::FastRandom() & 0xffff;
}

// Eight steps of 8192, from 65536 to 122880. A draw of 3 gives 11 * 65536 / 8 = 90112, or 1.375 s.
// Multiplying first keeps the fraction.
int32_t MarineShortTimer() {
    return (8 + (shell::FastRandom() & 7)) * kOneSecond / 8;
}

// Eight steps of 4096, from 98304 to 126976. A draw of 5 gives 29 * 65536 / 16 = 118784, about
// 1.81 s.
int32_t MarineFarTimer() {
    return (24 + (shell::FastRandom() & 7)) * kOneSecond / 16;
}

bool MarineSequenceIs(const MarineData& m, int32_t type, int32_t subtype) {
    return m.Model.SequenceType == type && m.Model.SequenceSubtype == subtype;
}

// The root section is tested first, so a model that is not set up yet counts as having no
// sequence.
bool MarineHasSequence(const MarineData& m, int32_t type, int32_t subtype) {
    return m.Model.RootSection != nullptr && world::HModelSequenceExists(&m.Model, type, subtype);
}

// Silently does nothing for a block that is no marine, a model without a root section or a missing
// sequence, so callers cannot take the change for granted.
void SetMarineSequence(world::StrategyBlock* block, int32_t type, int32_t subtype, int32_t length, int32_t tweenTime) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr || m->Model.RootSection == nullptr) return;
    // A model without the sequence keeps what it plays rather than freeze on a missing one.
    if (!world::HModelSequenceExists(&m->Model, type, subtype)) return;
    // A tween time of zero or less switches at once instead of blending.
    if (tweenTime > 0) {
        world::TweenHModelToSequence(&m->Model, tweenTime, type, subtype, length, 1);
    } else {
        world::SetHModelSequence(&m->Model, type, subtype, length);
    }
    world::PROVEHMODEL_FAR(&m->Model, block);
}

void SetMarineExpression(world::StrategyBlock* block, int32_t face) {
    MarineData* m = GetMarineData(block);
    if (m == nullptr) return;
    // The number is stored even when no head can show it, because MarineDies and
    // SetMarineAngryFace decide by it.
    m->Expression = face;
    m->BlinkTime = -1;
    if (m->Model.RootSection == nullptr) return;
    world::HModelSection* head = world::GetSectionByName(m->Model.RootSection, "head");
    // A head that is removed or severed keeps its textures as they are.
    if (head == nullptr || (head->SectionFlags & (world::kSectionRemoved | world::kSectionSevered))) return;
    for (world::TxAnimBlock* tx = head->TxAnimList; tx != nullptr; tx = tx->Next) {
        tx->SequenceIndex = face;
        // Restarts the new face from its beginning rather than at the position the old one had
        // reached.
        tx->CurrentPosition = 0;
    }
}

// The new face depends on the stored one: 3, 4 and 5 become 5, all others 2. Calling it again
// changes nothing further, as 5 stays 5 and 2 stays 2.
void SetMarineAngryFace(world::StrategyBlock* block) {
    MarineData* m = GetMarineData(block);
    if (m != nullptr) SetMarineExpression(block, m->Expression >= 3 && m->Expression <= 5 ? 5 : 2);
}

// The text is both the format and part of the key, but the value is not: the same text with
// another value stays silent. Null blocks share key 0, and blocks of the same name share their
// entries.
void MarineDebugOnce(const world::StrategyBlock* block, const char* text, int32_t value) {
    const uint64_t key = block != nullptr ? NameKey(block->Name) : 0;
    // The insertion is also the test, as emplace reports false for a pair already in the set.
    if (!Common().debugLinesWritten.emplace(key, text).second) return;
    shell::LogDxFileLine(__LINE__, __FILE__);
    shell::LogDxFormatted(text, value);
}

// Lets each line be written once more; the squad state in the same object is not touched.
void ResetMarineDebugLines() {
    Common().debugLinesWritten.clear();
}

}  // namespace kov::npc
