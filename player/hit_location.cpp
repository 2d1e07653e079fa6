/*
 * Chooses which section of a body a hit strikes and sends the damage there. The target's kind
 * gives a type name, the name a row of nine weighted lists, the attacker and camera pick the list
 * and side, and a random number picks the entry, whose name is looked up in the target's model.
 * When any of these steps finds nothing, the damage goes to the object as a whole. The tables are
 * built once, on first use, and stay constant; their rows point into lists held by the same
 * object.
 */
#include "player/hit_location.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "net/net_ghosts.h"
#include "npc/ai_support.h"
#include "npc/vrask_npc.h"
#include "objects/corpses.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

namespace kov::player {
namespace {

constexpr int32_t kGhostKind = static_cast<int32_t>(world::BehaviourKind::NetGhost);
constexpr int32_t kCorpseKind = static_cast<int32_t>(world::BehaviourKind::Corpse);

// A section and its side flags, written as a plain name when it can be hit from either side.
struct Part {
    // Kept as a bare pointer and copied as such into the entries, so the text must live as long as
    // the tables do.
    const char* name;
    int32_t side = 0;
    Part(const char* n) : name(n) {}  // NOLINT: a bare name is the common case
    Part(const char* n, int32_t s) : name(n), side(s) {}
};

// A body's section names by group, from which BodyLists makes its nine lists. A group may be
// empty, as several rear groups are, and then adds nothing.
struct Body {
    std::vector<Part> pelvis, chest, head, leftArm, rightArm, leftLeg, rightLeg;
    std::vector<Part> rear;  // hit only from one side, in the whole-body and upper lists
};

// The parts of the groups in order, each weighing 65536 over their count (rounded down), ended by a
// null name.
std::vector<HitLocationEntry> ListOf(std::initializer_list<const std::vector<Part>*> groups) {
    size_t count = 0;
    for (const std::vector<Part>* g : groups) count += g->size();
    std::vector<HitLocationEntry> entries;
    // Rounding down can leave a few random values without a section: 28 parts weigh 2340 each,
    // 65520 in all, so 65520 to 65535 run on to the end entry. Sixteen parts weigh 4096 each and
    // leave none. The test avoids a division by zero for empty groups.
    const int32_t weight = count > 0 ? 65536 / static_cast<int32_t>(count) : 0;
    for (const std::vector<Part>* g : groups) {
        for (const Part& part : *g) entries.push_back({part.name, part.side, weight});
    }
    // PickHitLocationEntry stops at this entry; without it the walk would run past the end of the
    // vector.
    entries.push_back({});
    return entries;
}

// A list of equally weighted sections that can be hit from either side.
struct HitList {
    std::vector<HitLocationEntry> entries;
    HitList(std::initializer_list<const char*> names) {
        const std::vector<Part> parts(names.begin(), names.end());
        entries = ListOf({&parts});
    }
};

// Whole body, upper, lower, left, right, and the four corners: the limb of the corner with its half of
// the trunk.
struct BodyLists {
    std::array<std::vector<HitLocationEntry>, kHitDirections> lists;
    // The index of each list is its direction and must agree with the offsets in HitDirection and
    // with the marine array in HitTables. The order of groups inside a list matters too, since an
    // excluded entry's share passes to a later one.
    explicit BodyLists(const Body& b) {
        lists[0] = ListOf({&b.pelvis, &b.leftLeg, &b.rightLeg, &b.chest, &b.rightArm, &b.leftArm, &b.rear, &b.head});
        lists[1] = ListOf({&b.chest, &b.rightArm, &b.leftArm, &b.rear, &b.head});
        lists[2] = ListOf({&b.pelvis, &b.leftLeg, &b.rightLeg});
        lists[3] = ListOf({&b.pelvis, &b.chest, &b.leftLeg, &b.leftArm});
        lists[4] = ListOf({&b.pelvis, &b.chest, &b.rightLeg, &b.rightArm});
        lists[5] = ListOf({&b.chest, &b.leftArm});
        lists[6] = ListOf({&b.chest, &b.rightArm});
        lists[7] = ListOf({&b.pelvis, &b.leftLeg});
        lists[8] = ListOf({&b.pelvis, &b.rightLeg});
    }
    // The pointers lead into this object's own vectors, so they hold only while it stays in place
    // and its lists are unchanged.
    std::array<const HitLocationEntry*, kHitDirections> Pointers() const {
        std::array<const HitLocationEntry*, kHitDirections> out{};
        for (int d = 0; d < kHitDirections; ++d) out[static_cast<size_t>(d)] = lists[static_cast<size_t>(d)].data();
        return out;
    }
};

// A Sentinel's fifteen track sections on one side, "Ltrack1" to "Ltrack15".
std::vector<Part> TrackSections(char side) {
    // Static because the entries keep pointers to these texts after the function returns. The left
    // side uses slots 0 to 14 and the right side 15 to 29; the longest name, eight characters and
    // its terminator, fits the ten bytes.
    static std::array<std::array<char, 10>, 30> names{};
    std::vector<Part> parts;
    for (int i = 0; i < 15; ++i) {
        std::array<char, 10>& name = names[static_cast<size_t>((side == 'L' ? 0 : 15) + i)];
        std::snprintf(name.data(), name.size(), "%ctrack%d", side, i + 1);
        parts.emplace_back(name.data());
    }
    return parts;
}

// The section lists of the body types and the eleven rows that refer to them. The rows point into
// the lists beside them, so a copy of this object would still refer to the original's storage.
struct HitTables {
    // Fingers and thumbs appear in this marine list alone, so they can be struck only when the
    // whole body is the chosen direction.
    HitList marineWhole{{"pelvis",    "Lthigh",    "Lshin",   "Lfoot",   "Lpouch",   "Rthigh",   "Rshin",
                         "Rfoot",     "Rpouch",    "chest",   "Rbicep",  "Rforearm", "Rpalm",    "R1fingers",
                         "R2fingers", "R1thumb",   "R2thumb", "Rpad",    "Lbicep",   "Lforearm", "Lpalm",
                         "L1fingers", "L2fingers", "L1thumb", "L2thumb", "Lpad",     "neck",     "head"}};
    HitList marineUpper{{"chest", "Rbicep", "Rforearm", "Rpalm", "Rpad", "Lbicep", "Lforearm", "Lpalm",
                         "Lpad", "neck", "head"}};
    HitList marineLower{
        {"pelvis", "Lthigh", "Lshin", "Lfoot", "Lpouch", "Rthigh", "Rshin", "Rfoot", "Rpouch"}};
    HitList marineLeft{
        {"pelvis", "chest", "Lthigh", "Lshin", "Lfoot", "Lpouch", "Lbicep", "Lforearm", "Lpalm", "Lpad"}};
    HitList marineRight{
        {"pelvis", "chest", "Rthigh", "Rshin", "Rfoot", "Rpouch", "Rbicep", "Rforearm", "Rpalm", "Rpad"}};
    HitList marineUpperLeft{{"chest", "Lbicep", "Lforearm", "Lpalm", "Lpad"}};
    HitList marineUpperRight{{"chest", "Rbicep", "Rforearm", "Rpalm", "Rpad"}};
    HitList marineLowerLeft{{"pelvis", "Lthigh", "Lshin", "Lfoot", "Lpouch"}};
    HitList marineLowerRight{{"pelvis", "Rthigh", "Rshin", "Rfoot", "Rpouch"}};
    // Three sections of 21845 each, used for every direction.
    HitList sentry{{"legs", "pivot", "gun"}};
    // Nine lists built from a body's parts; the Vrask kinds share theirs, as the marines do.
    BodyLists civvie{{
        .pelvis = {"pelvis"},
        .chest = {"chest"},
        .head = {"neck", "head"},
        .leftArm = {"Lbicep", "Lforearm", "Lhand"},
        .rightArm = {"Rbicep", "Rforearm", "Rhand"},
        .leftLeg = {"Lthigh", "Lshin", "Lfoot"},
        .rightLeg = {"Rthigh", "Rshin", "Rfoot"},
        .rear = {},
    }};
    BodyLists vrask{{
        .pelvis = {"pelvis"},
        .chest = {"chest", "back"},
        .head = {"neck", "head", "jaw"},
        .leftArm = {"Lupperarm", "Lforearm", "Lclaw"},
        .rightArm = {"Rupperarm", "Rforearm", "Rclaw"},
        .leftLeg = {"Lthigh", "Lshin", "Lfoot"},
        .rightLeg = {"Rthigh", "Rshin", "Rfoot"},
        .rear = {{"100 tail", kHitBackOnly}, {"Lpipe1", kHitBackOnly}, {"Lpipe2", kHitBackOnly},
                 {"Rpipe1", kHitBackOnly}, {"Rpipe2", kHitBackOnly}},
    }};
    // With no rear group and no side flags, the side of the hit makes no difference here.
    BodyLists zharkrin{{
        .pelvis = {"pelvis"},
        .chest = {"chest", "shoulder cannon"},
        .head = {"neck", "head", "mask"},
        .leftArm = {"Lbicep", "Lforearm", "Lhand"},
        .rightArm = {"Rbicep", "Rforearm", "Rhand", "wristblade"},
        .leftLeg = {"Lthigh", "Lshin", "Lfoot"},
        .rightLeg = {"Rthigh", "Rshin", "Rfoot"},
        .rear = {},
    }};
    // The guns can be hit only from the front and the back parts only from behind; hips, body,
    // head and legs from either.
    BodyLists kurvanth{{
        .pelvis = {"hips"},
        .chest = {"body"},
        .head = {"head"},
        .leftArm = {{"Lgun mount", kHitFrontOnly}, {"Lgun", kHitFrontOnly}, {"Lgun barrel", kHitFrontOnly}},
        .rightArm = {{"Rgun mount", kHitFrontOnly}, {"Rgun", kHitFrontOnly}, {"Rgun barrel", kHitFrontOnly}},
        .leftLeg = {"Lthigh", "Lshin", "Lfoot"},
        .rightLeg = {"Rthigh", "Rshin", "Rfoot"},
        .rear = {{"back pac", kHitBackOnly}, {"exhaust", kHitBackOnly}, {"pipe", kHitBackOnly},
                 {"tail a", kHitBackOnly}},
    }};
    // The tracks stand in for legs and weigh heavily: 30 of the 44 parts of the whole-body list,
    // so about two hits in three on that list strike a track.
    BodyLists sentinel{{
        .pelvis = {"hips"},
        .chest = {"torso"},
        .head = {"Lshoulder", "Rshoulder"},
        .leftArm = {"Larm", {"LeftFlamer", kHitFrontOnly}, {"LeftMini", kHitFrontOnly}},
        .rightArm = {"Rarm", {"RocketA", kHitFrontOnly}, {"RocketB", kHitFrontOnly}, {"RocketC", kHitFrontOnly},
                     {"RocketD", kHitFrontOnly}, {"RocketE", kHitFrontOnly}, {"RocketF", kHitFrontOnly}},
        .leftLeg = TrackSections('L'),
        .rightLeg = TrackSections('R'),
        .rear = {},
    }};
    // Filled by the constructor's body, which runs after the lists above are complete, so the
    // stored pointers are final.
    std::array<HitLocationTemplate, 11> rows;

    HitTables() {
        const HitLocationEntry* marine[kHitDirections] = {
            marineWhole.entries.data(),      marineUpper.entries.data(),     marineLower.entries.data(),
            marineLeft.entries.data(),       marineRight.entries.data(),     marineUpperLeft.entries.data(),
            marineUpperRight.entries.data(), marineLowerLeft.entries.data(), marineLowerRight.entries.data()};
        const char* marineNames[3] = {"marine with burst rifle", "marine with tracking gun",
                                      "marine with flame thrower"};
        // The three marine rows differ in name and index but share the same nine lists.
        for (int i = 0; i < 3; ++i) Fill(i, marineNames[i], marine);
        Fill(3, "male civvie", civvie.Pointers().data());
        Fill(4, "vrask", vrask.Pointers().data());
        Fill(5, "zharvrask", vrask.Pointers().data());
        Fill(6, "sothrel", vrask.Pointers().data());
        Fill(7, "zharkrin", zharkrin.Pointers().data());
        Fill(8, "kurvanth", kurvanth.Pointers().data());
        const HitLocationEntry* sentryLists[kHitDirections];
        for (const HitLocationEntry*& list : sentryLists) list = sentry.entries.data();
        Fill(9, "sentrygun", sentryLists);
        Fill(10, "Sentinel", sentinel.Pointers().data());
    }

    // Copies the nine pointers, so the array passed in may be a temporary, as the result of
    // Pointers() is. The index is both the slot in rows and the number
    // GetHitLocationTemplateByIndex looks for.
    void Fill(int index, const char* name, const HitLocationEntry* const* lists) {
        HitLocationTemplate& row = rows[static_cast<size_t>(index)];
        row.TypeName = name;
        row.Index = index;
        for (int d = 0; d < kHitDirections; ++d) row.Lists[d] = lists[d];
    }
};

const HitTables& Tables() {
    static const HitTables tables;
    return tables;
}

// Compares without regard to the case of the letters A to Z. Two null names do not match, so a
// kind without a type name finds no row. The last test rejects a text that is merely the start of
// the other.
bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

// The name returned has to match one given to Fill, apart from case, or the hit is treated as one
// on the whole object. A new kind needs both a case here and a row there.
const char* TypeNameOf(const world::StrategyBlock* block) {
    switch (block->Kind) {
        case 4:
            switch (npc::VraskBodyKind(block)) {
                case 1:
                    return "zharvrask";
                case 2:
                    return "sothrel";
                default:
                    return "vrask";
            }
        case 7:
        case 9:
        case 10:
            return npc::NpcHitLocationName(block);
        case 8:
            return "kurvanth";
        case 19:
            return "sentrygun";
        case 72:
            return "Sentinel";
        case kGhostKind:
            return net::GhostHitLocationName(block);
        case kCorpseKind:
            return objects::CorpseHitLocationName(block);
        default:
            return nullptr;
    }
}

// Corpses and ghosts of corpses are struck anywhere on the body, from no side.
bool IsBodyAtRest(const world::StrategyBlock* block) {
    return block->Kind == kCorpseKind || (block->Kind == kGhostKind && net::GhostedKind(block) == kCorpseKind);
}

// The list and side of a hit: from an NPC the upper body; from the player by the target's sample points
// nearest the camera.
void HitDirection(const world::StrategyBlock* block, const world::StrategyBlock* attacker, int32_t& list,
                  int32_t& side) {
    // The answer for attackers other than the player, and also when there is no active view or the
    // target has no dynamics block.
    list = 1;
    side = kHitSideNone;
    const render::VDB* vdb = render::ActiveVDB();
    if (attacker == nullptr || attacker != PlayerStrategyBlock() || vdb == nullptr ||
        block->DynPtr == nullptr)
        return;
    // Offsets in the target's own axes, where negative y is up and negative x is its left. Each
    // position in the array is the number of the list it selects.
    const shell::Vector3 offsets[kHitDirections] = {{0, 0, 0},        {0, -1000, 0},    {0, 1000, 0},
                                                    {-1000, 0, 0},    {1000, 0, 0},     {-1000, -1000, 0},
                                                    {1000, -1000, 0}, {-1000, 1000, 0}, {1000, 1000, 0}};
    // Turns an offset with the target and measures from there to the camera. Only the camera's
    // position counts, not where the player is aiming.
    auto distance = [&](const shell::Vector3& offset) {
        shell::Vector3 p = offset;
        shell::RotateVector(p, block->DynPtr->OrientMat);
        shell::AddVector(block->DynPtr->Position, p);
        shell::Vector3 v;
        shell::MakeVectorDifference(p, vdb->CameraPosition, v);
        return shell::ApproximateMagnitude(v);
    };
    int32_t best = distance(offsets[0]);
    list = 0;
    for (int d = 1; d < kHitDirections; ++d) {
        const int32_t dist = distance(offsets[d]);
        // On a tie the lower index stays. With the camera at (0, -3000, 4000) in the target's
        // axes, the centre is about 5000 away, the upper point about 4472 and the upper corners
        // about 4583, so list 1 is taken.
        if (dist < best) {
            best = dist;
            list = d;
        }
    }
    // The side is judged along the target's z axis by points 1000 ahead and behind. A camera level
    // with the target's flank, within roughly 500 units of its centre along that axis, is nearer
    // to neither point than to the centre, and the side stays at none.
    const int32_t centre = distance({0, 0, 0});
    const int32_t front = distance({0, 0, 1000});
    const int32_t back = distance({0, 0, -1000});
    if (front < centre && front <= back)
        side = kHitSideFront;
    else if (back < centre)
        side = kHitSideBack;
}

}  // namespace

// The row belongs to the constant tables and stays valid for the rest of the run. Null when no row
// has the name, a null name included.
const HitLocationTemplate* GetHitLocationTemplate(const char* name) {
    for (const HitLocationTemplate& row : Tables().rows) {
        if (SameText(row.TypeName, name)) return &row;
    }
    return nullptr;
}

const HitLocationTemplate* GetHitLocationTemplateByIndex(int32_t index) {
    for (const HitLocationTemplate& row : Tables().rows) {
        if (row.Index == index) return &row;
    }
    return nullptr;
}

// Walks the list taking each weight from r, which should lie in 0 to 65535, until r falls inside
// an entry. For a list that is not null the result is never null: running out returns the end
// entry, so callers must test SectionName.
const HitLocationEntry* PickHitLocationEntry(const HitLocationEntry* entry, int32_t r, int32_t side) {
    if (entry == nullptr) return nullptr;
    for (; entry->SectionName != nullptr; ++entry) {
        const bool excluded = (side == kHitSideFront && (entry->SideFlags & kHitBackOnly) != 0) ||
                              (side == kHitSideBack && (entry->SideFlags & kHitFrontOnly) != 0);
        if (!excluded && r < entry->Weight) return entry;
        // Excluded entries are subtracted too, so r can turn negative and the next allowed entry
        // then takes the hit. On the Vrask's whole-body list from the front, 45000 leaves 2265
        // after fifteen entries of 2849; the five rear parts are skipped and the neck is struck.
        // With no allowed entry left, the end entry is returned.
        r -= entry->Weight;
    }
    return entry;
}

// Null tells the caller to damage the object as a whole: the target has no hierarchical model, its
// type has no row, or the pick ended on the end entry.
world::HModelSection* ChooseHitLocationSection(world::StrategyBlock* block,
                                               const world::StrategyBlock* attacker) {
    if (block == nullptr || block->DisplayPtr == nullptr || block->DisplayPtr->ObHModel == nullptr)
        return nullptr;
    const HitLocationTemplate* row = GetHitLocationTemplate(TypeNameOf(block));
    if (row == nullptr) return nullptr;
    // A body at rest keeps these values, the whole-body list and no side; otherwise HitDirection
    // overwrites both.
    int32_t list = 0;
    int32_t side = kHitSideNone;
    if (!IsBodyAtRest(block)) HitDirection(block, attacker, list, side);
    const HitLocationEntry* entry =
        PickHitLocationEntry(row->Lists[list], shell::FastRandom() & 0xFFFF, side);
    if (entry == nullptr || entry->SectionName == nullptr) return nullptr;
    auto* controller = static_cast<world::HModelController*>(block->DisplayPtr->ObHModel);
    return world::GetSectionByName(controller->RootSection, entry->SectionName);
}

// The display block returned comes from CauseDamageToHModel; null is returned when the damage went
// to the whole object.
world::DisplayBlock* CauseDamageToHitLocation(world::StrategyBlock* block, const DamageProfile* profile,
                                              int32_t multiplier, const world::StrategyBlock* attacker,
                                              const shell::Vector3* direction) {
    world::HModelSection* section = ChooseHitLocationSection(block, attacker);
    if (section != nullptr) {
        // A section was found, so ChooseHitLocationSection has already checked that the block, its
        // display and its model are there.
        return CauseDamageToHModel(static_cast<world::HModelController*>(block->DisplayPtr->ObHModel), block,
                                   profile, multiplier, section, direction, nullptr, 0);
    }
    CauseDamageToObject(block, profile, multiplier, direction);
    return nullptr;
}

}  // namespace kov::player
