/*
 * Expands two literal listings into full ammunition and weapon templates and answers lookups into
 * them by id. The position of a row in its listing is its id, so rows may not be reordered or
 * removed without renumbering their users. Both tables are built on first use and live until the
 * program ends; the ammunition table is constant, while the weapon table is one shared mutable
 * copy. The setters write to the same rows that GetWeaponTemplate hands out, so a holder of such a
 * pointer sees their changes. ResetWeaponTemplates builds the weapon rows anew in place.
 */
#include "player/weapon_templates.h"

#include <array>

#include "player/player_status.h"
#include "player/weapon_state.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

// One ammunition row as listed: magazine in rounds (or raw 16.16 when raw is set), the six amounts
// (the same on every difficulty), flags, profile id, radius, name text and ammunition flags.
struct AmmoRow {
    // MakeAmmo multiplies whole rounds by 65536 and copies a raw value untouched, so the one raw
    // row, 10, is 10/65536 of a round.
    int32_t magazine;
    bool raw;
    // Copied by position: amounts[0] becomes Amount1 and amounts[5] becomes Amount6.
    int16_t amounts[6];
    uint32_t flags;
    // Need not match the row's own id: row 58 carries profile id 30, as row 30 does.
    int32_t profileId;
    int32_t radius;
    int32_t nameText;
    int32_t ammoFlags;
};

// clang-format off
constexpr AmmoRow kAmmoRows[kNumAmmoTemplates] = {
    {99, false, {2, 0, 8, 0, 0, 0}, 0x400, 0, 0, 1204, 0},
    {12, false, {10, 0, 10, 0, 0, 0}, 0x400, 1, 0, 1205, 0},
    {500, false, {8, 0, 2, 0, 0, 0}, 0x400, 2, 0, 1206, 0},
    {100, false, {0, 0, 0, 25, 0, 0}, 0x0, 3, 500, 1207, 1},
    {10, false, {0, 0, 0, 0, 0, 0}, 0x0, 4, 5000, 0, 1},
    {1, false, {0, 0, 500, 0, 0, 0}, 0x2, 5, 14000, 1208, 1},
    {6, false, {110, 0, 1, 5, 0, 0}, 0x2, 6, 10000, 1209, 3},
    {800, false, {20, 0, 8, 0, 0, 0}, 0x400, 7, 0, 1210, 0},
    {5, false, {50, 0, 1, 0, 0, 0}, 0x1, 8, 5000, 1211, 3},
    {6, false, {0, 0, 0, 0, 0, 0}, 0x0, 9, 0, 1214, 1},
    {6, false, {40, 10, 1, 10, 0, 0}, 0x1, 10, 0, 1215, 3},
    {6, false, {40, 0, 1, 5, 0, 0}, 0x1, 11, 5000, 1216, 3},
    {100, false, {0, 0, 0, 0, 15, 0}, 0x0, 12, 0, 0, 0},
    {100, false, {0, 0, 0, 0, 0, 0}, 0x0, 13, 0, 0, 1},
    {0, false, {0, 10, 0, 0, 0, 0}, 0x8, 14, 2500, 1203, 0},
    {100, false, {0, 0, 0, 0, 20, 0}, 0x23, 15, 5000, 1203, 1},
    {20, false, {0, 0, 200, 0, 20, 0}, 0x470, 16, 0, 1203, 1},
    {99, false, {50, 0, 300, 50, 100, 0}, 0x124, 17, 0, 1203, 1},
    {1, false, {0, 300, 0, 0, 0, 0}, 0x18, 18, 1000, 1034, 3},
    {0, false, {0, 21, 0, 0, 0, 2}, 0x8, 19, 4000, 1203, 0},
    {0, false, {0, 30, 0, 0, 0, 0}, 0x20, 20, 5000, 1203, 0},
    {10, true, {0, 30, 0, 0, 0, 20}, 0x0, 21, 0, 1203, 1},
    {0, false, {2, 0, 8, 0, 0, 0}, 0x400, 22, 0, 0, 0},
    {0, false, {0, 10, 0, 0, 10, 0}, 0x400, 23, 0, 1203, 0},
    {0, false, {0, 40, 0, 0, 0, 20}, 0x0, 24, 0, 1203, 0},
    {0, false, {0, 30, 0, 0, 0, 0}, 0x0, 25, 0, 1203, 0},
    {0, false, {0, 0, 0, 0, 0, 10}, 0x0, 26, 0, 1203, 0},
    {0, false, {0, 0, 0, 0, 0, 10}, 0x0, 27, 3000, 1203, 0},
    {20, false, {10, 0, 0, 5, 0, 0}, 0x1, 28, 5000, 1203, 0},
    {1, false, {60, 0, 0, 10, 0, 0}, 0x2, 29, 10000, 1203, 1},
    {1, false, {0, 0, 501, 0, 0, 0}, 0x28, 30, 5000, 1203, 1},
    {1, false, {100, 0, 0, 20, 0, 0}, 0x1, 31, 12000, 1203, 3},
    {0, false, {0, 10, 0, 0, 0, 2}, 0x8, 32, 0, 1203, 0},
    {0, false, {0, 70, 0, 0, 0, 0}, 0x8, 33, 0, 1203, 0},
    {0, false, {50, 0, 30, 10, 0, 0}, 0x1, 34, 0, 1203, 0},
    {0, false, {0, 10, 30, 0, 0, 2}, 0x20, 35, 0, 1203, 0},
    {0, false, {0, 20, 10, 0, 0, 2}, 0x28, 36, 0, 1203, 0},
    {0, false, {20, 20, 0, 0, 0, 2}, 0x8, 37, 0, 1203, 0},
    {0, false, {0, 20, 20, 0, 0, 2}, 0x28, 38, 0, 1203, 0},
    {0, false, {10, 10, 40, 0, 0, 2}, 0x20, 39, 0, 1203, 0},
    {0, false, {0, 20, 20, 0, 0, 2}, 0x8, 40, 0, 1203, 0},
    {0, false, {0, 30, 20, 0, 0, 2}, 0x28, 41, 0, 1203, 0},
    {0, false, {0, 10, 60, 0, 0, 2}, 0x20, 42, 0, 1203, 0},
    {1, false, {0, 20, 20, 0, 0, 0}, 0x28, 43, 4200, 1203, 0},
    {0, false, {0, 80, 0, 0, 0, 0}, 0x8, 44, 0, 1203, 0},
    {0, false, {0, 0, 45, 0, 0, 0}, 0x28, 45, 0, 1203, 0},
    {0, false, {0, 80, 0, 0, 0, 60}, 0x8, 46, 2500, 1203, 0},
    {12, false, {4, 0, 16, 0, 0, 0}, 0x400, 47, 0, 1203, 0},
    {100, false, {0, 0, 0, 0, 30, 0}, 0x20, 48, 5000, 1203, 1},
    {99, false, {0, 0, 12, 0, 0, 0}, 0x124, 49, 0, 1203, 1},
    {99, false, {15, 0, 65, 15, 25, 0}, 0x124, 50, 2000, 1203, 1},
    {99, false, {2, 0, 8, 0, 0, 0}, 0x400, 51, 0, 1204, 0},
    {500, false, {8, 0, 2, 0, 0, 0}, 0x400, 52, 0, 1206, 0},
    {800, false, {20, 0, 8, 0, 0, 0}, 0x400, 53, 0, 1210, 0},
    {6, false, {1, 0, 1, 5, 0, 0}, 0x5, 54, 5000, 1209, 3},
    {0, false, {0, 30, 0, 0, 0, 0}, 0x0, 55, 0, 1203, 0},
    {1, false, {0, 0, 501, 0, 0, 0}, 0x128, 56, 5000, 1203, 1},
    {0, false, {10, 0, 0, 0, 0, 0}, 0x0, 57, 2500, 1203, 0},
    {1, false, {0, 0, 501, 0, 0, 0}, 0x128, 30, 5000, 1203, 1},
    {12, false, {4, 0, 16, 0, 0, 0}, 0x400, 59, 0, 1212, 0},
    {1, false, {0, 0, 500, 0, 0, 0}, 0x6, 60, 14000, 1213, 1},
    {1, false, {60, 0, 0, 10, 0, 0}, 0x2, 61, 10000, 1203, 1},
    {5, false, {50, 0, 1, 0, 0, 0}, 0x1, 62, 5000, 1203, 3},
};
// clang-format on

AmmoTemplate MakeAmmo(const AmmoRow& row) {
    AmmoTemplate t;
    // 99 rounds become 6488064. The product is a 32-bit int, so a whole magazine must stay below
    // 32768 rounds; the largest listed, 800, gives 52428800.
    t.MagazineSize = row.raw ? row.magazine : row.magazine * 65536;
    DamageProfile p;
    p.Amount1 = row.amounts[0];
    p.Amount2 = row.amounts[1];
    p.Amount3 = row.amounts[2];
    p.Amount4 = row.amounts[3];
    p.Amount5 = row.amounts[4];
    p.Amount6 = row.amounts[5];
    p.DamageFlags = row.flags;
    p.ProfileId = row.profileId;
    // Each difficulty slot gets its own copy of the one listed profile, so GetDamageProfileAt can
    // index by difficulty even though the numbers are equal.
    for (DamageProfile& d : t.Profiles) d = p;
    t.AreaRadius = row.radius;
    t.NameTextId = row.nameText;
    t.AmmoFlags = row.ammoFlags;
    return t;
}

// The static is filled by the lambda on the first call and never written again. GetAmmoTemplate
// returns addresses inside it, which therefore hold for the rest of the program.
const std::array<AmmoTemplate, kNumAmmoTemplates>& AmmoTable() {
    static const std::array<AmmoTemplate, kNumAmmoTemplates> table = [] {
        std::array<AmmoTemplate, kNumAmmoTemplates> t{};
        for (int32_t i = 0; i < kNumAmmoTemplates; ++i) t[i] = MakeAmmo(kAmmoRows[i]);
        return t;
    }();
    return table;
}

// State durations in seconds: 0 is a rate of 0, kHook hands the end to the state-time hook.
constexpr double kHook = -1.0;
// A row lists states 0 to 13 of the template's 29. Later states keep the default rate of 0 unless
// MakeWeapon fills them, as it does for weapon 1.
constexpr int kListedStates = 14;

// 1 / duration in 16.16, rounded.
constexpr int32_t RateOf(double seconds) {
    // Exact comparison is sound here because the durations are literals that reach this point
    // unchanged. The test also keeps zero out of the division below.
    if (seconds == 0.0) return 0;
    // The marker 65538 lies just above the 65536 that a duration of 1 second gives, so a duration
    // a hair under one second could collide with it.
    if (seconds == kHook) return kStateRateHook;
    // 0.125 s gives 524288 and 1.5 s gives 43691, from 43690.67. Adding 0.5 before the cut rounds
    // correctly for positive values only, which is why the negative kHook is handled first.
    return static_cast<int32_t>(65536.0 / seconds + 0.5);
}

// Fire rates are rounds per second in 16.16; 0 stands for the unread 1.0.
constexpr int32_t PerSecond(double rounds) {
    // 16.67 rounds a second become 1092485. A listed 0 yields 65536, the same as the template's
    // default, so a weapon can't be given a rate of zero through its row.
    return rounds == 0.0 ? 65536 : static_cast<int32_t>(rounds * 65536.0 + 0.5);
}

// The row initialisers are positional, so a field added or moved here shifts the values in every
// row of the listing.
struct WeaponRow {
    // The first two are ammunition ids, with -1 for none. Both may name the same ammunition, as 15
    // and 15 do in the row of weapon 12.
    int32_t primary, secondary, nameText;
    const char* shape;
    const char* hierarchy;
    const char* section;
    int32_t seqType, seqSubtype;
    double fireRate;
    int32_t jam, flags;
    // In the order back, back jitter, side, up, which MakeWeapon unpacks into four separate
    // template fields.
    int32_t kick[4];
    int32_t aim1, aim2, sightRange;
    int32_t modelOffset[3];
    int32_t attackOffset[3];
    // The index is the state number, and each entry is a duration, not a rate; RateOf inverts it.
    double durations[kListedStates];
};

// Named fractions let the rows express exact rates: a sixth of a second becomes 393216 and four
// thirds become 49152.
constexpr double k6th = 1.0 / 6.0;
constexpr double k3rd = 1.0 / 3.0;
constexpr double k4by3 = 4.0 / 3.0;

// clang-format off
constexpr WeaponRow kWeaponRows[kNumWeaponTemplates] = {
    {0, 8, 1019, "Shell", "MarineWeapons", "Burst Rifle", 10, 0, 16.67, 32, 0x7cc0c, {90, 60, 30, 30}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 0, 1, 0, 1, 1, 0.125, 0.125, 1, 0, 0, 0, 0}},
    {1, -1, 1398, "Shell", "Xshotgun", "Shotgun", 7, 40, 0, 32, 0x24c08, {0, 0, 0, 0}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 1, kHook, kHook, 0, 0, 0.5, 0.5, 1, 0, 0.7, kHook, 0}},
    {2, -1, 1020, "Shell", "MarineWeapons", "Tracking Gun", 10, 0, 50, 32, 0x74c0e, {60, 31, 15, 15}, 4, 160, 55000,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 0.25, 0.25, 1, 0, 0, 0, 0}},
    {3, -1, 1021, "Shell", "MarineWeapons", "Flamethrower", 10, 0, 15, 32, 0x4fc0c, {0, 0, 0, 0}, 4, 160, 0,
     {-350, 0, 0}, {0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    {4, -1, 0, "Shell", nullptr, nullptr, 0, 0, 0, 32, 0x4cc01, {0, 0, 0, 0}, 4, 160, 5500,
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    {5, -1, 1022, "Shell", "MarineWeapons", "Rocket Launcher", 10, 0, 0, 32, 0x7cc00, {0, 0, 0, 0}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, k6th, 1.5, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    {6, -1, 1023, "Shell", "MarineWeapons", "Grenade Launcher", 10, 0, 0, 32, 0x64c00, {0, 0, 0, 0}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, k4by3, k4by3, 0, k4by3, 0, 0.25, 0.25, 1, 0, 0, 0, 0}},
    {7, -1, 1024, "Shell", "MarineWeapons", "Minigun", 10, 0, 100, 32, 0x7cc0d, {60, 31, 31, 31}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0.5, 0, 0, 0, 0.25, 0.25, 1, 0, 0, 1, 0}},
    {13, -1, 0, "Hsonicg", nullptr, nullptr, 0, 0, 0, 32, 0x4cc01, {0, 0, 0, 0}, 4, 160, 5500,
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0.125, 0.5, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    {12, -1, 0, "Shell", nullptr, nullptr, 0, 0, 16.67, 32, 0x4cc0d, {60, 31, 5, 5}, 4, 160, 5500,
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0.5, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0}},
    {2, 8, 0, "Hmystry", nullptr, nullptr, 0, 0, 33.33, 32, 0x4cc0f, {60, 31, 31, 15}, 4, 160, 55000,
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1, 0, k6th, 1, 0.5, 0.5, 1, 0, 0, 0, 0}},
    {14, 46, 1030, "Shell", "zhar_HUD", "Template", 9, 2, 0, 0, 0x404f8, {0, 0, 0, 0}, 4, 160, 0,
     {0, 0, 0}, {300, 350, 0}, {1, 4, 0, 0, 0, 4, 0, k3rd, k3rd, 1, 0, 0.5, 0.5, 0}},
    {15, 15, 1031, "Shell", "zhar_HUD", "pistol", 9, 0, 16, 32, 0x7e060, {0, 0, 0, 0}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 0.5, 0, 0, 0, 1, 1.2, 1.2, 1, 0, 0, 0, 0}},
    {16, -1, 1032, "Shell", "zhar_HUD", "Speargun", 9, 0, 0, 32, 0x70008, {0, 0, 0, 0}, 4, 640, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 0.5, 0.25, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    {17, -1, 1033, "Shell", "zhar_HUD", "Template", 9, 2, 0, 32, 0x73c6e, {0, 0, 0, 0}, 0, 0, 65000,
     {0, 0, 0}, {300, 350, 0}, {1, 0, 0.125, 0.25, 0, 0.125, 0, k3rd, k3rd, 1, 0, 2.1, 1.6, 0}},
    {18, -1, 1034, "Shell", "zhar_HUD", "disk", 9, 0, 0, 0, 0x40002, {0, 0, 0, 0}, 4, 160, 20000,
     {0, 0, 0}, {300, 350, 0}, {1, 0.5, 0, 0.5, 0.5, 0, 0, 0.125, 0.125, 1, 0, 0, 0, 0}},
    {-1, -1, 1035, "Shell", "zhar_HUD", "Template", 9, 2, 0, 32, 0x43800, {0, 0, 0, 0}, 0, 0, 65000,
     {0, 0, 0}, {300, 350, 0}, {1, 4, 0, 0, 4, 0, 0, k3rd, k3rd, 1, 0, 2.1, 1.6, 0}},
    {43, -1, 1410, "Shell", "Staff_Hud", "Staff", 9, 2, 0, 0, 0x40498, {0, 0, 0, 0}, 0, 160, 0,
     {0, 0, 0}, {300, 350, 0}, {1, 1.5, 0, 0, 2, 0, 0, 1, 1.2, 0, 0, 0, 0, 0}},
    {19, 20, 1028, "Shell", "vrask_HUD", "claws", 20, 0, 0, 0, 0x40cfa, {0, 0, 0, 0}, 0, 1500, 55000,
     {0, 0, 0}, {600, -100, 400}, {0, k6th, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0}},
    {20, -1, 1029, "claw", "vrask_HUD", "eat", 20, 13, 0, 0, 0x40cf2, {0, 0, 0, 0}, 4, 160, 0,
     {0, 0, 0}, {300, 0, 500}, {0, k6th, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0}},
    {21, -1, 0, nullptr, nullptr, nullptr, 0, 0, 0, 32, 0x40c02, {0, 0, 0, 0}, 4, 160, 55000,
     {0, 0, 0}, {0, 0, 0}, {0, 0, k6th, 1.5, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    {57, 57, 1019, "Shell", "MarineWeapons", "Cudgel", 10, 0, 0, 0, 0x404f8, {0, 0, 0, 0}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 4, 0, 0, 4, 0, 0, k3rd, k3rd, 1, 0, 0.5, 0.5, 0}},
    {59, 59, 1025, "Shell", "MarineWeapons", "Pistol", 10, 0, 12, 32, 0x7cc40, {90, 60, 30, 30}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 0.2, 1.5, 0, 0.2, 1, 1, 1, 1, 0, 0, 0, 0}},
    {60, -1, 1026, "Shell", "MarineWeapons", "RK", 10, 0, 0, 32, 0x7cc00, {0, 0, 0, 0}, 4, 160, 0,
     {200, 0, 0}, {0, 0, 0}, {1, 0.813, 1.01, 1.5, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}},
    {59, 59, 1027, "Shell", "MarineWeapons", "Two pistol", 10, 0, 12, 32, 0x7cc40, {90, 60, 30, 30}, 4, 160, 0,
     {0, 0, 0}, {0, 0, 0}, {1, 0, 0, 3, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
};
// clang-format on

// The shotgun's reload and pump states 14..25.
constexpr double kShotgunLaterStates[12] = {0.3, 0.3, 0.7, 0.175, 0.3, 0.175, 0.175, 0.175, 1, 1, 1, 0.175};

// Fields without a column in the row, such as the fire functions, state functions, movements and
// hooks, keep the defaults of WeaponTemplate. CompiledWeapons passes the result on to
// AttachWeaponFamilyRoutines.
WeaponTemplate MakeWeapon(int32_t id, const WeaponRow& row) {
    WeaponTemplate t;
    t.PrimaryAmmo = row.primary;
    t.SecondaryAmmo = row.secondary;
    for (int s = 0; s < kListedStates; ++s) t.StateRate[s] = RateOf(row.durations[s]);
    // Weapon 1 is the shotgun, the one weapon with rates beyond state 13. Its row also marks
    // states 3, 4 and 12 with kHook, so the state-time hook decides how those end.
    if (id == 1) {
        // Covers states 14 to 25, leaving 26 to 28 at 0. The first entry, 0.3 s, becomes 218453.
        for (int s = 0; s < 12; ++s) t.StateRate[14 + s] = RateOf(kShotgunLaterStates[s]);
    }
    t.JamThreshold = row.jam;
    t.FireRate = PerSecond(row.fireRate);
    t.AimDisplay1 = row.aim1;
    t.AimDisplay2 = row.aim2;
    t.SightRange = row.sightRange;
    for (int i = 0; i < 3; ++i) {
        t.ModelOffset[i] = row.modelOffset[i];
        t.AttackOffset[i] = row.attackOffset[i];
    }
    t.KickBack = row.kick[0];
    t.KickBackJitter = row.kick[1];
    t.KickSide = row.kick[2];
    t.KickUp = row.kick[3];
    t.NameTextId = row.nameText;
    // The name fields point at string literals, so copying or resetting a row never leaves a
    // dangling name and nothing has to be freed.
    t.ModelShapeName = row.shape;
    t.MuzzleFlashShapeName = (row.flags & 0x100) != 0 ? "Sntrymuz" : nullptr;
    t.HierarchyName = row.hierarchy;
    t.SectionName = row.section;
    t.SequenceType = row.seqType;
    t.SequenceSubtype = row.seqSubtype;
    t.Flags = row.flags;
    return t;
}

std::array<WeaponTemplate, kNumWeaponTemplates> CompiledWeapons() {
    std::array<WeaponTemplate, kNumWeaponTemplates> t{};
    for (int32_t i = 0; i < kNumWeaponTemplates; ++i) {
        // This assignment replaces the whole row, so the family routines have to be attached after
        // it; in the other order their pointers would be wiped.
        t[i] = MakeWeapon(i, kWeaponRows[i]);
        AttachWeaponFamilyRoutines(i, t[i]);
    }
    return t;
}

// The table as play has left it; only the Vrask rows ever differ from the compiled one.
struct WeaponTableState {
    // As a default member initialiser this runs for each new WeaponTableState, so first use and
    // reset go through the same build.
    std::array<WeaponTemplate, kNumWeaponTemplates> rows = CompiledWeapons();
};

// Returns a mutable reference to the single table; the file's setters and the reset all write
// through it.
WeaponTableState& Weapons() {
    static WeaponTableState state;
    return state;
}

// Doubles as the range check for the two Vrask setters: 18 and 19 both lie inside the 25 rows, so
// they index the table without testing further.
bool IsVraskAttackRow(int32_t weaponId) {
    return weaponId == kWeaponClaws || weaponId == kWeaponEatAttack;
}

}  // namespace

const AmmoTemplate* GetAmmoTemplate(int32_t ammoId) {
    if (ammoId < 0 || ammoId >= kNumAmmoTemplates) return nullptr;
    return &AmmoTable()[ammoId];
}

// The result is const for the caller only, since the row behind it can still change. Read a rate
// or flag when it is needed instead of keeping an old copy.
const WeaponTemplate* GetWeaponTemplate(int32_t weaponId) {
    if (weaponId < 0 || weaponId >= kNumWeaponTemplates) return nullptr;
    return &Weapons().rows[weaponId];
}

const DamageProfile* GetDamageProfileAt(int32_t ammoId, int32_t difficulty) {
    const AmmoTemplate* ammo = GetAmmoTemplate(ammoId);
    if (ammo == nullptr) return nullptr;
    // Out-of-range difficulties are pulled to the nearest slot, so -2 reads slot 0 and 7 reads
    // slot 3. Only a bad ammunition id gives null.
    if (difficulty < 0) difficulty = 0;
    if (difficulty >= kNumDifficulties) difficulty = kNumDifficulties - 1;
    return &ammo->Profiles[difficulty];
}

// The difficulty is read on each call, so a changed setting applies from the next lookup, while a
// pointer fetched earlier still refers to the old slot.
const DamageProfile* GetDamageProfile(int32_t ammoId) {
    return GetDamageProfileAt(ammoId, world::GameState().Difficulty);
}

// Amount4 to Amount6 are left out: ammunition 17, with 50, 0, 300, 50, 100, 0, totals 350. The
// 16-bit amounts are added as ints, so three large ones can't wrap.
int32_t TotalDamageOfProfile(const DamageProfile* profile) {
    if (profile == nullptr) return 0;
    return profile->Amount1 + profile->Amount2 + profile->Amount3;
}

// Two null profiles do not count as equal.
int32_t AreDamageProfilesEqual(const DamageProfile* a, const DamageProfile* b) {
    if (a == nullptr || b == nullptr) return 0;
    // Bits 11-31 carry nothing; bit 9 does, for the network's folding of repeats.
    constexpr uint32_t kCompared = 0x7FF;
    // Ammunition 30 and 58 share their amounts and profile id, but their flags are 0x28 and 0x128.
    // Bit 8 lies inside the mask, so the two are unequal.
    return (a->Amount1 == b->Amount1 && a->Amount2 == b->Amount2 && a->Amount3 == b->Amount3 &&
            a->Amount4 == b->Amount4 && a->Amount5 == b->Amount5 && a->Amount6 == b->Amount6 &&
            (a->DamageFlags & kCompared) == (b->DamageFlags & kCompared) && a->ProfileId == b->ProfileId)
               ? 1
               : 0;
}

// The rate is stored as given, in 16.16 per second and not as a duration. Both rows start with
// 393216 in state 1, a sixth of a second.
void SetVraskAttackStateRate(int32_t weaponId, int32_t rate) {
    if (!IsVraskAttackRow(weaponId)) return;
    Weapons().rows[weaponId].StateRate[1] = rate;
}

void SetVraskAttackSingleShot(int32_t weaponId, bool singleShot) {
    if (!IsVraskAttackRow(weaponId)) return;
    int32_t& flags = Weapons().rows[weaponId].Flags;
    // Touches bit 0x8 alone. Clearing it turns the claws' compiled 0x40cfa into 0x40cf2, and
    // setting it does the reverse to the jaws' 0x40cf2.
    flags = singleShot ? (flags | kWeaponSingleShotPrimary) : (flags & ~kWeaponSingleShotPrimary);
}

void ResetWeaponTemplates() {
    // Assigns over the existing object, so pointers from GetWeaponTemplate stay valid while all
    // contents are replaced, state-change hooks included.
    Weapons() = WeaponTableState{};
}

void SetWeaponStateChangeHook(int32_t weaponId, WeaponStateChangeFunction hook) {
    if (weaponId < 0 || weaponId >= kNumWeaponTemplates) return;
    // A row holds one hook: a second call replaces the first, and null removes it.
    Weapons().rows[static_cast<size_t>(weaponId)].StateChangeHook = hook;
}

// The slot is updated before the hook runs, so the hook sees the new state and timer and may alter
// them. status is only passed along, so a null one reaches the hook. A hook that sets another
// state through this function is entered again and must bring that chain to an end.
void SetWeaponState(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t state, int32_t timer) {
    if (slot == nullptr) return;
    slot->State = state;
    // Zero is a real timer value and is written; only negative values leave the old timer running.
    if (timer >= 0) slot->StateTimer = timer;
    const WeaponTemplate* weapon = GetWeaponTemplate(slot->WeaponId);
    // A weapon id outside the table only skips the hook; the state change above still stands.
    if (weapon != nullptr && weapon->StateChangeHook != nullptr) weapon->StateChangeHook(status, slot, state);
}

}  // namespace kov::player
