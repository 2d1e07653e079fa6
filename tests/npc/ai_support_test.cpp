// Targets, sight, turning and moving, shots, angle limits and extents of the AI support.
#include "npc/ai_support.h"

#include <gtest/gtest.h>

#include "npc/marine_data.h"
#include "npc/vrask_npc.h"
#include "world/collision_tests.h"
#include "world/dynamics.h"
#include "npc/zharkrin_data.h"
#include "npc/sentinel_bot.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"
#include "tests/npc/kind_records.h"
#include "tests/npc/npc_test_support.h"
#include "world/behaviour_kinds.h"

namespace kov::npc::test {
namespace {

// Checks the helpers NPCs share for judging targets, seeing, turning, moving, shooting and
// limiting angles, mostly by comparing tables of inputs with results worked out by hand. World
// tests build their rooms, call Finish, and then place NPCs and crates. An NPC's state is read
// through its BehaviourData pointer, which tests aim at records on their own stack and clear
// before those go out of scope. Angles run 0 to 4095 for a full turn, fixed-point one is 65536, y
// grows downward, and a frame lasts 1/16 second.
constexpr int32_t kMarine = 9;
constexpr int32_t kVrask = 4;

class AISupportTest : public NPCWorldTest {};

TEST_F(AISupportTest, WhichTargetsAreDead) {
    struct Row {
        int32_t kind;
        int32_t state;  // -1: no record
        bool playerAlive;
        int32_t dead;
    } rows[] = {
        {1, -1, true, 0},  {1, -1, false, 1}, {3, -1, false, 1}, {4, 7, true, 1},  {4, 6, true, 0},
        // The queen chooses (5) when she is made and is dead only in her Dead mode (7).
        {5, 5, true, 0},   {5, 7, true, 1},   {11, -1, true, 0},  {7, 4, true, 1},  {7, 3, true, 0},
        {9, 7, true, 1},   {10, 7, true, 1},  {9, 5, true, 0},   {19, 0, true, 1}, {19, 1, true, 0},
        {57, -1, true, 1}, {72, 14, true, 1}, {72, 13, true, 0}, {6, 7, true, 0},  {8, 7, true, 0},
        {39, -1, true, 0},
    };
    // Each kind's state word lives in its own record; kind 11 keeps none, so it is never dead by it.
    npc::RegisterSentinelKinds();
    KindRecords kinds;
    npc::SentinelData sentinel;
    for (const Row& r : rows) {
        world::StrategyBlock* b = MakeBlock(r.kind);
        VraskData vrask;
        QueenData queen;
        ZharkrinData zharkrin;
        MarineData marine;
        AutoGunData gun;
        // The same number goes into each record type, so the table can be written without caring
        // which record a kind reads.
        sentinel.State = vrask.State = queen.Mode = zharkrin.State = marine.State = gun.State = r.state;
        // Indexed by kind, 0 to 10. Kinds 6 and 8 get no record, so their state 7 is not seen and
        // they count as alive; kinds 9 and 10 share the marine's record.
        void* records[] = {nullptr, nullptr, nullptr, nullptr, &vrask, &queen, nullptr, &zharkrin, nullptr, &marine, &marine};
        // The bound keeps kinds such as 19 and 72 from indexing past the eleven entries; those two
        // are attached separately below.
        if (r.state >= 0 && r.kind < 11) b->BehaviourData = records[r.kind];
        if (r.kind == 19) b->BehaviourData = &gun;
        if (r.kind == 72) b->BehaviourData = &sentinel;
        // Written for each row because the player's status outlives the row. It decides the answer
        // for kinds 1 and 3, which have no record here.
        if (r.playerAlive) {
            player::GetPlayerStatus().StatusFlags |= player::kPlayerAlive;
        } else {
            player::GetPlayerStatus().StatusFlags &= ~player::kPlayerAlive;
        }
        EXPECT_EQ(IsTargetDead(b), r.dead) << "kind " << r.kind << " state " << r.state;
        // Being flagged for destruction overrides the state: kind 39 was alive just above and is
        // dead now.
        world::FlagStrategyBlockForDestruction(b);
        EXPECT_EQ(IsTargetDead(b), 1) << "kind " << r.kind << " flagged";
        // The record dies at the end of this pass, so the block must not keep pointing at it.
        b->BehaviourData = nullptr;
    }
    // Clears the hooks registered for kind 72 at the start, so they do not carry over into later
    // tests.
    world::RegisterBehaviourKindHooks(72, {});
    // No target at all counts as dead, so a caller can ask without checking for null first.
    EXPECT_EQ(IsTargetDead(nullptr), 1);
}

// The collision box of a Vrask, Zharkrin or kind-9 marine follows the crouch word of its own record; a
// block of those kinds without a record stands.
TEST_F(AISupportTest, ACrouchedNPCGetsTheLowBox) {
    world::Module* room = Room({0, 0, 0}, 100000, 3000, 100000);
    Finish();
    KindRecords kinds({4, 9});
    struct Row {
        int32_t kind;
        bool record, crouched;
        int32_t top;
    } rows[] = {
        {4, true, false, -2033}, {4, true, true, -900},   {7, true, false, -2098}, {7, true, true, -1309},
        {9, true, false, -1950}, {9, true, true, -1200},  {9, false, false, -1950},
    };
    for (const Row& r : rows) {
        world::StrategyBlock* npc = Npc(r.kind, room, {0, 3000, 0});
        VraskData vrask;
        ZharkrinData zharkrin;
        MarineData marine;
        // All three records carry the same flag; the kind decides which of them is attached.
        vrask.Crouched = zharkrin.Crouched = marine.Crouching = r.crouched ? 1 : 0;
        // The casts give the branches one common pointer type; the marine's address then converts
        // by itself.
        void* record = r.kind == 4 ? static_cast<void*>(&vrask) : r.kind == 7 ? static_cast<void*>(&zharkrin) : &marine;
        if (r.record) npc->BehaviourData = record;
        EXPECT_EQ(IsNPCCrouched(npc), r.crouched) << "kind " << r.kind;
        world::SetCollisionBox(npc);
        // The minimum corner is the top of the box because y grows downward. Taking away the
        // position leaves the height above the feet: a standing Vrask reaches 2033 units up, a
        // crouched one 900.
        EXPECT_EQ(npc->DynPtr->BoxCorners[world::kBoxMinCorner].y - npc->DynPtr->Position.y, r.top)
            << "kind " << r.kind << (r.crouched ? " crouched" : "");
        npc->BehaviourData = nullptr;
    }
}

// What the records name for the hit locations: the marine's weapon row's template, the Zharkrin's weapon
// row's corpse name ("zharkrin" without a weapon), and nothing for a block without a record.
TEST_F(AISupportTest, HitLocationsComeFromTheWeaponRows) {
    world::Module* room = Room({0, 0, 0}, 100000, 3000, 100000);
    Finish();
    KindRecords kinds({9});
    world::StrategyBlock* marine = Npc(9, room, {0, 3000, 0});
    // The three marine checks go step by step: no record, a record without a weapon, then a record
    // with a weapon row.
    EXPECT_EQ(NpcHitLocationName(marine), nullptr);
    MarineData m;
    marine->BehaviourData = &m;
    EXPECT_EQ(NpcHitLocationName(marine), nullptr);
    m.Weapon = FindMarineWeaponData(2);
    // Stops the test here if the row is missing, since the name is read through this pointer next.
    ASSERT_NE(m.Weapon, nullptr);
    EXPECT_STREQ(NpcHitLocationName(marine), "marine with tracking gun");
    marine->BehaviourData = nullptr;
    world::StrategyBlock* zharkrin = Npc(7, room, {0, 3000, 0});
    ZharkrinData z;
    zharkrin->BehaviourData = &z;
    // Unlike the marine, whose name is null without a weapon, the Zharkrin falls back to a
    // default.
    EXPECT_STREQ(NpcHitLocationName(zharkrin), "zharkrin");
    zharkrin->BehaviourData = nullptr;
    EXPECT_EQ(NpcHitLocationName(nullptr), nullptr);
}

TEST_F(AISupportTest, SightOfFarBlocksGoesByModuleVisibility) {
    world::Module* a = Room({0, 0, 0}, 5000, 2000, 5000);
    world::Module* b = Room({20000, 0, 0}, 5000, 2000, 5000);
    // The list belongs to the far room and names itself and the near one. The near room gets no
    // such list, which makes sight between them one-way.
    world.SetVisibility(b, {{b}, {a}});
    Finish();
    world::StrategyBlock* viewer = Npc(kVrask, a, {0, 2000, 0});
    world::StrategyBlock* target = Npc(kVrask, b, {20000, 2000, 0});
    // Without a display block the target cannot be tested as a nearby drawn object, so the answer
    // comes from the modules. The pointer is cleared because the block it named is gone.
    world::DestroyDisplayBlock(target->DisplayPtr);
    target->DisplayPtr = nullptr;
    // The list consulted is that of the room being looked at: the target's room b lists the
    // viewer's room a.
    EXPECT_EQ(NPCCanSeeTarget(viewer, target), 1);
    // The target's module does not list the viewer's.
    world::DestroyDisplayBlock(viewer->DisplayPtr);
    viewer->DisplayPtr = nullptr;
    EXPECT_EQ(NPCCanSeeTarget(target, viewer), 0);
    viewer->ContainingModule = nullptr;
    // The pair that saw each other one way at first now fails, because a viewer outside any module
    // has nothing to look up.
    EXPECT_EQ(NPCCanSeeTarget(viewer, target), 0);
}

TEST_F(AISupportTest, AMarineSeesWhatIsAheadAndInTheOpen) {
    world::Module* room = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    // With yaw 0 the marine faces +z, so z 6000 lies straight ahead and z -6000 straight behind.
    world::StrategyBlock* marine = Npc(kMarine, room, {0, 3000, 0}, 0, 300);
    world::StrategyBlock* ahead = Npc(kVrask, room, {0, 1500, 6000}, 0, 500);
    world::StrategyBlock* behind = Npc(kVrask, room, {0, 1500, -6000}, 0, 500);
    EXPECT_EQ(NPCCanSeeTarget(marine, ahead), 1);
    EXPECT_EQ(NPCCanSeeTarget(marine, behind), 0);
    // A Vrask has no field of view: it sees behind itself.
    world::StrategyBlock* vrask = Npc(kVrask, room, {3000, 3000, 0}, 0, 300);
    EXPECT_EQ(NPCCanSeeTarget(vrask, behind), 1);
    // A crate between them blocks the line.
    Crate(room, {0, 1500, 3000});
    // The crate stands at z 3000, halfway to the target, and this same pair gave 1 before it was
    // placed.
    EXPECT_EQ(NPCCanSeeTarget(marine, ahead), 0);
}

TEST_F(AISupportTest, TurningByTheFramesShare) {
    world::Module* room = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    struct Row {
        Vector3 direction;
        int32_t rate;
        int32_t faces;
        Vector3 facing;  // afterwards, within 2
    } rows[] = {
        // Straight behind: one turn a second over 1/16 s turns 256 units.
        {{0, 0, -1000}, 4096, 0, {shell::SineTable[256], 0, shell::CosineTable[256]}},
        // Fast enough to finish in one frame.
        {{0, 0, -1000}, 40000, 1, {0, 0, -65536}},
        {{1000, 0, 0}, 40000, 1, {65536, 0, 0}},
        {{-1000, 0, 0}, 4096, 0, {-shell::SineTable[256], 0, shell::CosineTable[256]}},
        {{0, 0, 5000}, 4096, 1, {0, 0, 65536}},
        {{0, 0, 0}, 4096, 1, {0, 0, 65536}},
    };
    // At rate 4096 a frame allows 4096 / 16 = 256 units, or 22.5 degrees. At 40000 it allows 2500,
    // more than the half turn of 2048, so the turn ends exactly on the direction. A zero direction
    // leaves the facing alone and counts as already facing.
    for (const Row& r : rows) {
        world::StrategyBlock* npc = Npc(kVrask, room, {0, 3000, 0});
        EXPECT_EQ(NPCTurnTowards(npc, r.direction, r.rate, nullptr), r.faces) << r.direction.x << "," << r.direction.z;
        const Vector3 f = Facing(npc);
        EXPECT_NEAR(f.x, r.facing.x, 2);
        EXPECT_NEAR(f.y, r.facing.y, 2);
        EXPECT_NEAR(f.z, r.facing.z, 2);
        // The Euler angles follow the matrix, to within two units of angle.
        shell::Matrix3 rebuilt;
        shell::CreateEulerMatrix(npc->DynPtr->OrientEuler, rebuilt);
        // The orientation matrix is the transpose of what CreateEulerMatrix builds, so the rebuilt
        // one is flipped before comparing.
        shell::TransposeMatrix(rebuilt);
        // One unit of angle moves a unit vector by about 65536 * 2 * pi / 4096 = 100, so 200
        // allows for two units.
        EXPECT_NEAR(rebuilt.m31, f.x, 200);
        EXPECT_NEAR(rebuilt.m33, f.z, 200);
    }
}

TEST_F(AISupportTest, TurningAboutAPivotMovesTheBody) {
    world::Module* room = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    world::StrategyBlock* npc = Npc(kVrask, room, {0, 3000, 0});
    const Vector3 pivot{0, 0, 1000};
    // The pivot lies 1000 ahead of the body. A quarter turn to +x would swing it from (0, 1000) to
    // (1000, 0) in x and z, so the body shifts by the difference, (-1000, 1000), to hold the pivot
    // still.
    EXPECT_EQ(NPCTurnTowards(npc, {1000, 0, 0}, 40000, &pivot), 1);
    // The displacement is set together with this flag, which marks it as one to keep.
    EXPECT_TRUE(npc->DynPtr->DynFlags & world::kDynKeepsDisplacement);
    EXPECT_NEAR(npc->DynPtr->Displacement.x, -1000, 2);
    EXPECT_NEAR(npc->DynPtr->Displacement.z, 1000, 2);
}

TEST_F(AISupportTest, TurningByRate) {
    world::Module* room = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    world::StrategyBlock* npc = Npc(kVrask, room, {0, 3000, 0}, 4000);
    TurnNPCByRate(npc, 4096);
    // 4000 + 256 = 4256 wraps to 160, so the yaw stays within 0 to 4095.
    EXPECT_EQ(npc->DynPtr->OrientEuler.y, (4000 + 256) & 4095);
    shell::Matrix3 expected;
    shell::CreateEulerMatrix(npc->DynPtr->OrientEuler, expected);
    shell::TransposeMatrix(expected);
    // Compared exactly: here the matrix is rebuilt from the new angles, whereas NPCTurnTowards
    // turns the matrix and derives the angles from it.
    EXPECT_EQ(npc->DynPtr->OrientMat, expected);
}

TEST_F(AISupportTest, SettingTheVelocityKeepsItLevelUnderPlainGravity) {
    world::Module* room = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    world::StrategyBlock* npc = Npc(kVrask, room, {0, 3000, 0});
    // The y part is dropped before the direction is scaled, so the full 8000 goes into z. Scaling
    // first would leave only about 7155.
    EXPECT_EQ(NPCSetVelocityTowards(npc, {0, 5000, 10000}, 8000), 1);
    EXPECT_EQ(npc->DynPtr->LinVelocity, (Vector3{0, 0, 8000}));
    // Nothing is left of a purely vertical direction once it is level, so the NPC stops and the
    // call still reports success.
    EXPECT_EQ(NPCSetVelocityTowards(npc, {0, 5000, 0}, 8000), 1);
    EXPECT_EQ(npc->DynPtr->LinVelocity, (Vector3{}));
    // Toward the side: it turns and moves across its own y axis at once.
    EXPECT_EQ(NPCSetVelocityTowards(npc, {1000, 0, 0}, 8000), 0);
    // The whole speed points to the side at once, although the return value of 0 says the NPC is
    // not facing that way yet.
    EXPECT_NEAR(npc->DynPtr->LinVelocity.x, 8000, 2);
    EXPECT_NEAR(npc->DynPtr->LinVelocity.z, 0, 2);
}

// The Zharkrin walking takes row 9's speed whatever it is asked; the Kurvanth keeps the caller's speed
// with row 10's acceleration; a kind-9 marine uses its own acceleration; kind 10 sets its speed at once.
TEST_F(AISupportTest, EachKindMovesWithItsOwnLimits) {
    world::Module* room = Room({0, 0, 0}, 100000, 3000, 100000);
    Finish();
    struct Row {
        int32_t kind;
        // Holds just the fields the rows vary. They are copied below into the real record of the
        // kind.
        struct {
            int32_t State = 0, SecondState = 0, Acceleration = 0;
        } record;
        int32_t speed;
        int32_t afterOneFrame;  // z velocity
        // After 32 frames. The Kurvanth gains 1000 a second and is at 2000, still short of its
        // 5000, while the kind-9 marine with 4000 a second reached its 5000 after 1.25 seconds.
        int32_t afterTwoSeconds;
    } rows[] = {
        {7, {.State = 0}, 10000, 3000 / 16, 3000},
        {7, {.State = 2, .SecondState = 0}, 10000, 3000 / 16, 3000},
        {7, {.State = 2, .SecondState = 1}, 10000, 10000 / 16, 10000},
        {8, {}, 5000, 1000 / 16, 2000},
        {9, {.Acceleration = 4000}, 5000, 4000 / 16, 5000},
        {10, {.Acceleration = 4000}, 5000, 5000, 5000},
        {4, {}, 5000, 5000, 5000},
    };
    KindRecords kinds({9, 10});
    for (const Row& r : rows) {
        world::StrategyBlock* npc = Npc(r.kind, room, {0, 3000, 0});
        // A Zharkrin's states and a marine's acceleration are their own records'.
        ZharkrinData zharkrin;
        zharkrin.State = r.record.State;
        // The second state goes into PreviousState. With State 2 it decides the pace: 0 keeps the
        // walking limit of 3000, 1 gives 10000.
        zharkrin.PreviousState = r.record.SecondState;
        if (r.kind == 7) npc->BehaviourData = &zharkrin;
        MarineData marine;
        marine.Acceleration = r.record.Acceleration;
        if (r.kind == 9 || r.kind == 10) npc->BehaviourData = &marine;
        NPCMoveTowards(npc, {0, 0, 1000}, r.speed);
        EXPECT_NEAR(npc->DynPtr->LinVelocity.z, r.afterOneFrame, 2) << "kind " << r.kind;
        // Starts at 1 because the call above was the first frame; 32 frames of 1/16 second make
        // the two seconds.
        for (int i = 1; i < 32; ++i) {
            // No dynamics step runs in this test, so the body is carried along by hand, with the
            // old position saved before the new one is written.
            npc->DynPtr->PrevPosition = npc->DynPtr->Position;
            npc->DynPtr->Position.z += shell::MultiplyFixed(npc->DynPtr->LinVelocity.z, kFrame);
            NPCMoveTowards(npc, {0, 0, 1000}, r.speed);
        }
        // The wider tolerance leaves room for rounding that adds up over 32 frames.
        EXPECT_NEAR(npc->DynPtr->LinVelocity.z, r.afterTwoSeconds, 40) << "kind " << r.kind;
        EXPECT_EQ(npc->DynPtr->LinVelocity.x, 0);
        npc->BehaviourData = nullptr;
    }
}

TEST_F(AISupportTest, AcceleratingFromRestTurnsTowardTheWayWanted) {
    world::Module* room = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    world::StrategyBlock* npc = Npc(kVrask, room, {0, 3000, 0});
    // Toward +x at 8000 with 8000 a second per second: 500 after a frame, below a quarter of the speed.
    EXPECT_EQ(NPCAccelerateTowards(npc, {1000, 0, 0}, 8000, 8000, 4096), 0);
    EXPECT_NEAR(npc->DynPtr->LinVelocity.x, 500, 2);
    // One frame's share of the turn, 256 units, not a jump to the full quarter turn.
    EXPECT_NEAR(Facing(npc).x, shell::SineTable[256], 2);
    // A zero direction asks for no movement: the NPC ends at rest and the call reports success.
    EXPECT_EQ(NPCAccelerateTowards(npc, {0, 0, 0}, 8000, 8000, 4096), 1);
    EXPECT_EQ(npc->DynPtr->LinVelocity, (Vector3{}));
}

// A shot at a target too close for any scatter still fires along the gun, past shooter and target.
TEST_F(AISupportTest, AnAimedShotAtPointBlankRangeHitsWhatLiesBeyondTheTarget) {
    world::Module* room = Room({0, 0, 0}, 20000, 3000, 20000);
    Finish();
    world::StrategyBlock* shooter = Npc(kMarine, room, {0, 3000, 0}, 0, 300);
    // Two units in front of the gun and on its line, so a shot that could hit the target would do
    // so here.
    world::StrategyBlock* target = Npc(kVrask, room, {0, 1500, 2}, 0, 300);
    world::StrategyBlock* beyond = Crate(room, {0, 1500, 5000});
    // Health is fixed-point, so this is 100 points. Both get a known value to show that neither is
    // hurt.
    shooter->Health = target->Health = 100 << 16;
    const Vector3 origin{0, 1500, 0};
    NPCFireAimedShot(shooter, target, origin, shooter->DynPtr->OrientMat, 11, 3);
    EXPECT_LT(beyond->Health, 100 << 16);
    EXPECT_EQ(target->Health, 100 << 16);
    EXPECT_EQ(shooter->Health, 100 << 16);
}

TEST_F(AISupportTest, AimedShotsNeverStrikeTheTarget) {
    world::Module* room = Room({0, 0, 0}, 20000, 3000, 20000);
    Finish();
    world::StrategyBlock* shooter = Npc(kMarine, room, {0, 3000, 0}, 0, 300);
    world::StrategyBlock* target = Npc(kVrask, room, {0, 1500, 800}, 0, 500);
    world::StrategyBlock* beyond = Crate(room, {0, 1500, 2500});
    // A broad, shallow box behind the target, so that shots scattered around the target still land
    // on it.
    beyond->DisplayPtr->ObShapeIndex = world.AddShape(BoxShape(1000, 1000, 200, kClosedBox));
    target->Health = 100 << 16;
    // Twenty calls, because scatter varies from shot to shot and a single miss would prove little.
    for (int i = 0; i < 20; ++i) NPCFireAimedShot(shooter, target, {0, 1500, 0}, shooter->DynPtr->OrientMat, 11, 1);
    EXPECT_EQ(target->Health, 100 << 16);
    EXPECT_LT(beyond->Health, 100 << 16);
}

TEST_F(AISupportTest, TheLineOfFire) {
    world::Module* room = Room({0, 0, 0}, 20000, 3000, 20000);
    Finish();
    world::StrategyBlock* shooter = Npc(kMarine, room, {0, 3000, 0}, 0, 300);
    world::StrategyBlock* target = Npc(kVrask, room, {0, 1500, 6000}, 0, 500);
    const Vector3 origin{0, 1500, 0};
    // A unit vector in fixed point, straight along +z to the target.
    const Vector3 along{0, 0, 65536};
    target->Health = 100 << 16;
    // Nothing between: clear, and nothing is hurt here.
    EXPECT_EQ(NPCCheckLineOfFire(shooter, target, origin, along, 11, 1, 6000), 1);
    // A clear line spares the target: the check reports that the way is free and leaves the real
    // shot to the caller.
    EXPECT_EQ(target->Health, 100 << 16);
    // Only the room's wall beyond: clear.
    EXPECT_EQ(NPCCheckLineOfFire(shooter, target, origin, {65536, 0, 0}, 11, 1, 30000), 1);
    // A crate nearer than the target takes the rounds.
    world::StrategyBlock* crate = Crate(room, {0, 1500, 3000});
    // The last argument is the distance to the target. The crate's face is nearer than 6000, so
    // the line is blocked, and the rounds are spent on the crate in the same call.
    EXPECT_EQ(NPCCheckLineOfFire(shooter, target, origin, along, 11, 1, 6000), 0);
    EXPECT_LT(crate->Health, 100 << 16);
    // ...but not when the target stands nearer than it.
    const int32_t health = crate->Health;
    EXPECT_EQ(NPCCheckLineOfFire(shooter, target, origin, along, 11, 1, 2000), 1);
    // With the target at 2000 the crate at 3000 lies behind it, so it neither blocks the line nor
    // takes damage.
    EXPECT_EQ(crate->Health, health);
}

TEST_F(AISupportTest, ShotsInADirectionStrikeTheNearestThing) {
    world::Module* room = Room({0, 0, 0}, 20000, 3000, 20000);
    Finish();
    world::StrategyBlock* shooter = Npc(kMarine, room, {0, 3000, 0}, 0, 300);
    world::StrategyBlock* near = Crate(room, {0, 1500, 3000});
    world::StrategyBlock* far = Crate(room, {0, 1500, 6000});
    // The direction has length 100, not fixed-point one, so callers need not normalise it first.
    NPCFireShotInDirection(shooter, {0, 1500, 0}, {0, 0, 100}, 11, 2, 0);
    EXPECT_LT(near->Health, 100 << 16);
    // The nearer crate stops the shots on the same line, so they do not pass through to this one.
    EXPECT_EQ(far->Health, 100 << 16);
    // A zero direction fires nothing.
    const int32_t health = near->Health;
    // A zero vector cannot be given a length, so the call must leave without tracing a ray.
    NPCFireShotInDirection(shooter, {0, 1500, 0}, {0, 0, 0}, 11, 2, 0);
    EXPECT_EQ(near->Health, health);
}

// The speargun's ray hands its hit to the spear's impact, which pushes what it strikes along the ray.
TEST_F(AISupportTest, TheSpeargunRayStrikesAndPushes) {
    world::Module* room = Room({0, 0, 0}, 20000, 3000, 20000);
    Finish();
    world::StrategyBlock* shooter = Npc(kMarine, room, {0, 3000, 0}, 0, 300);
    world::StrategyBlock* crate = Crate(room, {0, 1500, 3000});
    NPCFireHitscan(shooter, {0, 1500, 0}, {0, 0, 100}, 16, shell::kFixedOne, 0);
    EXPECT_LT(crate->Health, 100 << 16);
    // The ray runs along +z, so a push along it shows up as a positive z impulse.
    EXPECT_GT(crate->DynPtr->LinImpulse.z, 0);
}

TEST_F(AISupportTest, AngleLimits) {
    struct Row {
        int32_t angle, max, min;
        int32_t clamped;
        int32_t unchanged;
    } rows[] = {
        {100, 500, 3500, 100, 1},   {600, 500, 3500, 500, 0},   {3600, 500, 3500, 3600, 1},
        {3400, 500, 3500, 3500, 0}, {2048, 500, 3500, 3500, 0}, {2047, 500, 3500, 500, 0},
        {0, 0, 4095, 0, 1},
    };
    // With max 500 and min 3500 the allowed range runs through zero: 3500 to 4095 and 0 to 500.
    // Outside it the half turn decides, not the nearer limit: 2047 goes to 500 although 3500 is
    // closer, and 2048 goes to 3500.
    for (const Row& r : rows) {
        int32_t a = r.angle;
        // Asked before the clamp, which rewrites the angle in place. Both return 1 when nothing
        // needs changing.
        EXPECT_EQ(IsAngleWithinLimits(a, r.max, r.min), r.unchanged) << r.angle;
        EXPECT_EQ(ClampAngleToLimits(a, r.max, r.min), r.unchanged) << r.angle;
        EXPECT_EQ(a, r.clamped) << r.angle;
    }
    shell::EulerAngles e{600, 100, 3400};
    const shell::EulerAngles max{500, 500, 500}, min{3500, 3500, 3500};
    EXPECT_EQ(IsEulerWithinLimits(e, max, min), 0);
    EXPECT_EQ(ClampEulerToLimits(e, max, min), 0);
    // Each axis is clamped by itself: 600 drops to 500, 3400 rises to 3500, and 100 is left alone.
    EXPECT_EQ(e, (shell::EulerAngles{500, 100, 3500}));
    // The clamped angles lie on the limits, which count as inside, so a second pass changes
    // nothing.
    EXPECT_EQ(ClampEulerToLimits(e, max, min), 1);
    shell::EulerAngles f{600, 100, 3400};
    // A limit of -1 leaves that axis free, so x keeps its 600. The result is still 0 because z had
    // to be clamped.
    EXPECT_EQ(ClampEulerToOptionalLimits(f, {-1, 500, 500}, {-1, 3500, 3500}), 0);
    EXPECT_EQ(f, (shell::EulerAngles{600, 100, 3500}));
}

TEST_F(AISupportTest, PitchAndYaw) {
    struct Row {
        Vector3 v;
        int32_t pitch, yaw;  // yaw -1: straight up has none
    } rows[] = {
        {{0, 0, 1000}, 0, 0},           {{1000, 0, 0}, 0, 1024},        {{0, 0, -1000}, 0, 2048},
        {{0, -1000, 1000}, 512, 0},     {{0, 1000, 1000}, 4096 - 512, 0},
        {{2000000000, 0, 2000000000}, 0, 512}, {{0, -2000000000, 0}, 1024, -1},
    };
    // Upward is negative y, so {0, -1000, 1000} pitches up by 512, an eighth of a turn, and its
    // mirror image downward wraps to 3584. The components of 2000000000 would overflow 32 bits if
    // they were added or squared directly.
    for (const Row& r : rows) {
        // The sevens are markers: z must still be 7 afterwards, because pitch and yaw are all the
        // function writes.
        shell::EulerAngles out{7, 7, 7};
        VectorToPitchAndYaw(r.v, out);
        EXPECT_NEAR(out.x, r.pitch, 3) << r.v.x << "," << r.v.y << "," << r.v.z;
        // A vertical vector has no heading, so its yaw is left unchecked.
        if (r.yaw >= 0) {
            EXPECT_NEAR(out.y, r.yaw, 3) << r.v.x << "," << r.v.y << "," << r.v.z;
        }
        EXPECT_EQ(out.z, 7);
    }
}

TEST_F(AISupportTest, DisplayExtentsFromTheTable) {
    world::DisplayBlock block;
    SetNPCDisplayExtents(&block, 2, 1);
    EXPECT_EQ(block.ObExtents.MaxX, 450);
    EXPECT_EQ(block.ObExtents.MinZ, -450);
    // The box hangs from 0 at the feet up to a negative top, as y grows downward, and x and z are
    // even about the centre.
    EXPECT_EQ(block.ObExtents.MaxY, 0);
    EXPECT_EQ(block.ObExtents.MinY, -900);
    SetNPCDisplayExtents(&block, 8, 0);
    EXPECT_EQ(block.ObExtents.MaxX, 700);
    EXPECT_EQ(block.ObExtents.MinY, -2684);
    SetNPCDisplayExtents(&block, 9, 0);
    EXPECT_EQ(block.ObExtents.MaxX, 700);
}

TEST_F(AISupportTest, TheTargetPosition) {
    world::Module* room = Room({0, 0, 0}, 10000, 3000, 10000);
    Finish();
    world::StrategyBlock* npc = Npc(kVrask, room, {100, 3000, 200});
    Vector3 out;
    GetTargetPosition(out, npc);
    EXPECT_EQ(out, (Vector3{100, 3000, 200}));
    // Moves the display block alone; the dynamics position stays at {100, 3000, 200}.
    npc->DisplayPtr->ObWorld = {1, 2, 3};
    GetTargetPosition(out, npc);
    // The drawn position wins over the dynamics one when the two differ.
    EXPECT_EQ(out, (Vector3{1, 2, 3}));
}

}  // namespace
}  // namespace kov::npc::test
