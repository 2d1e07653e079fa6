// A Sentinel in the demo level's hall: it powers up when the player comes in front of it, drives to 3000
// short of the player and picks its weapon by the range; the use key takes it into the player's
// ownership (it then follows at a distance and holds its fire) and drops it again; its missile homes,
// falls after 5 s, fuses at 2000 and ignores its first touch of its own Sentinel; the save block carries
// it through a load.
#include <algorithm>
#include <array>

#include "level/setup_records.h"
#include "npc/kurvanth_npc.h"
#include "npc/sentinel_bot.h"
#include "player/game_input.h"
#include "player/targeting.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/frametime.h"
#include "tests/npc/vrask_scenario_fixture.h"
#include "world/dynamics_block.h"
#include "world/hmodel_sections.h"
#include "world/save_game.h"
#include "world/save_stream.h"
#include "world/line_of_sight.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kSentinelKind = static_cast<int32_t>(world::BehaviourKind::SentinelBot);

class SentinelScenario : public VraskScenario {
protected:
    SentinelScenario() {
        npc::RegisterKurvanthKind();
        npc::RegisterSentinelKinds();
    }
    ~SentinelScenario() override {
        world::DestroyAllStrategyBlocks();
        for (world::BehaviourKind k : {world::BehaviourKind::KurvanthNPC, world::BehaviourKind::SentinelBot,
                                       world::BehaviourKind::SentinelMissile})
            world::RegisterBehaviourKindHooks(static_cast<int32_t>(k), {});
    }

    // A Sentinel placed as a level places it, at the south end of the hall facing north.
    world::StrategyBlock* PlaceSentinel(const shell::Vector3& at = {0, 0, -2500}) {
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        EXPECT_NE(block, nullptr);
        level::PlacedSentinelSetup setup;
        setup.Position = at;
        setup.Name = world::SBName{};
        world::AssignNewSBName(block);
        setup.Name = block->Name;
        world::InitialiseBehaviour(block, kSentinelKind, &setup);
        return npc::GetSentinelData(block) != nullptr ? block : nullptr;
    }
    static npc::SentinelData& S(world::StrategyBlock* b) { return *npc::GetSentinelData(b); }

    // Frames with the player kept alive: the Sentinel's weapons are real.
    void Frames(int32_t n, int32_t ms = 50) {
        for (int32_t i = 0; i < n; ++i) {
            Player()->Health = 100 << 16;
            Frame(ms);
        }
    }
    // Stands the player at the north end of the hall and runs until the Sentinel stands deployed.
    // Every other target of the level is taken away first: only the player is left to fight.
    void Wake(world::StrategyBlock* sentinel, const shell::Vector3& player = {0, -10, 3400}) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind == 4 || b->Kind == 8 || b->Kind == 9) world::FlagStrategyBlockForDestruction(b);
        }
        world::ProcessFlaggedStrategyBlocks();
        Teleport(player, "hall");
        for (int32_t i = 0; i < 200 && S(sentinel).State != npc::kSentinelGuarding &&
                            S(sentinel).State != npc::kSentinelApproaching && S(sentinel).State != npc::kSentinelTurning;
             ++i)
            Frames(1);
    }
};

TEST_F(SentinelScenario, PowersUpForThePlayerInFrontAndStops3000ShortOfIt) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    EXPECT_EQ(S(sentinel).State, npc::kSentinelInactive);
    EXPECT_EQ(npc::GetSentinelPosture(sentinel), 1);
    EXPECT_EQ(sentinel->Health, 4000 << 16);
    Wake(sentinel);
    EXPECT_NE(S(sentinel).State, npc::kSentinelInactive);
    EXPECT_EQ(npc::GetSentinelPosture(sentinel), 0);
    EXPECT_NE(S(sentinel).Flags & npc::kSentinelLampOn, 0u);
    // Seen, the player is turned on where it stands; the player slips into the armoury, out of sight, and
    // the Sentinel drives after it, standing once it sees the player within 3000.
    Frames(3);
    EXPECT_EQ(S(sentinel).Target.Block, Player());
    const shell::Vector3 start = sentinel->DynPtr->Position;
    Teleport({-5800, -10, 0}, "armoury");
    int32_t closest = 1 << 30;
    for (int32_t i = 0; i < 400; ++i) {
        Frames(1);
        if (S(sentinel).TargetDistance > 0) closest = std::min(closest, S(sentinel).TargetDistance);
    }
    ASSERT_EQ(S(sentinel).Target.Block, Player()) << (S(sentinel).Target.Block ? S(sentinel).Target.Block->Kind : -1);
    EXPECT_GT(shell::VectorDistance(start, sentinel->DynPtr->Position), 1000);
    EXPECT_LE(closest, 3000);
    EXPECT_GT(closest, 2300);
    const shell::Vector3 stood = sentinel->DynPtr->Position;
    Frames(40);
    EXPECT_LT(shell::VectorDistance(stood, sentinel->DynPtr->Position), 200);
}

TEST_F(SentinelScenario, TheRangeBandsPickFlamerGunAndRocket) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    npc::SentinelData& s = S(sentinel);
    world::SetSBHandle(&s.Target, Player());
    struct Row {
        int32_t distance;
        bool flamer, gun, rocket;
    };
    const Row rows[] = {{5000, true, false, false},   {10000, true, false, false}, {10001, false, true, false},
                        {40000, false, true, false},  {40001, false, false, true}, {75000, false, false, true},
                        {75001, false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        s.Flags |= npc::kSentinelTargetInSight;
        s.TargetDistance = row.distance;
        s.MissileCooldown = 0;
        npc::ResetSentinelArmFrame(s.Left);
        s.Left.Flags |= npc::kArmInReach | npc::kArmAimed;
        npc::ChooseSentinelArmWeapons(s, s.Left, npc::kSentinelLeftArm);
        EXPECT_EQ((s.Left.Flags & npc::kArmFlamerWanted) != 0, row.flamer);
        EXPECT_EQ((s.Left.Flags & npc::kArmGunWanted) != 0, row.gun);
        EXPECT_EQ(s.Left.MissileTarget != nullptr, row.rocket);
        EXPECT_EQ(s.MissileCooldown, row.rocket ? 5 * kOne : 0);
    }
    // An empty flamer hands the close range to the gun.
    s.Left.FlamerFuel = 0;
    npc::ResetSentinelArmFrame(s.Left);
    s.Left.Flags |= npc::kArmInReach | npc::kArmAimed;
    s.TargetDistance = 5000;
    npc::ChooseSentinelArmWeapons(s, s.Left, npc::kSentinelLeftArm);
    EXPECT_NE(s.Left.Flags & npc::kArmGunWanted, 0u);
}

TEST_F(SentinelScenario, AfterItsThirdRocketAnArmNeverLooksAgainAndAMissingRocketIsSkipped) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    npc::SentinelData& s = S(sentinel);
    // A model lacking RocketE: its section is renamed away.
    world::HModelSection* e = world::GetSectionByName(s.Model.RootSection, "RocketE");
    ASSERT_NE(e, nullptr);
    world::SectionTemplate renamed = *e->Template;
    renamed.SectionName = "no rocket";
    const world::SectionTemplate* saved = e->Template;
    e->Template = &renamed;
    int32_t launched = 0;
    while (world::HModelSection* r = npc::FindReadySentinelRocket(s, s.Right, npc::kSentinelRightArm)) {
        r->SectionFlags |= 0x4;
        ++launched;
        ASSERT_LT(launched, 4);
    }
    EXPECT_EQ(launched, 3);  // the right arm's three
    EXPECT_NE(s.Right.Flags & npc::kArmRocketsExhausted, 0u);
    launched = 0;
    while (world::HModelSection* r = npc::FindReadySentinelRocket(s, s.Left, npc::kSentinelLeftArm)) {
        r->SectionFlags |= 0x4;
        ++launched;
        ASSERT_LT(launched, 4);
    }
    EXPECT_EQ(launched, 2);  // RocketD and RocketF
    e->Template = saved;
    // Exhausted stays exhausted even with a rocket back on the model.
    EXPECT_EQ(npc::FindReadySentinelRocket(s, s.Left, npc::kSentinelLeftArm), nullptr);
}

TEST_F(SentinelScenario, TheUseKeyTakesAndDropsASentinelWhichFollowsItsOwnerWithoutFiring) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    EXPECT_TRUE(player::IsOperableObjectType(sentinel, true));
    Wake(sentinel);
    player::ToggleSentinelOwnership(sentinel);
    EXPECT_EQ(world::GetSBFromHandle(&player::GetPlayerStatus().OwnedSentinel), sentinel);
    EXPECT_EQ(S(sentinel).Target.Block, Player());
    EXPECT_EQ(S(sentinel).Target.Name, Player()->Name);
    // The owner stays its target frame after frame, and it closes only to its following distance.
    int32_t closest = 1 << 30;
    const int32_t health = 100 << 16;
    for (int32_t i = 0; i < 300; ++i) {
        Frames(1);
        ASSERT_EQ(S(sentinel).Target.Block, Player()) << "frame " << i;
        if (S(sentinel).TargetDistance > 0) closest = std::min(closest, S(sentinel).TargetDistance);
        EXPECT_EQ(S(sentinel).Left.Flags & (npc::kArmGunWanted | npc::kArmFlamerWanted), 0u);
        EXPECT_EQ(Player()->Health, health);
    }
    EXPECT_GT(closest, 3300);
    EXPECT_LE(closest, npc::kSentinelFollowDistance);
    // The player walks off to the far corner: the Sentinel comes after it, to its following distance.
    const shell::Vector3 before = sentinel->DynPtr->Position;
    Teleport({-3200, -10, 3400}, "hall");
    Frames(200);
    EXPECT_GT(shell::VectorDistance(before, sentinel->DynPtr->Position), 600);
    EXPECT_LE(S(sentinel).TargetDistance, npc::kSentinelFollowDistance);

    player::ToggleSentinelOwnership(sentinel);
    EXPECT_EQ(world::GetSBFromHandle(&player::GetPlayerStatus().OwnedSentinel), nullptr);
    EXPECT_EQ(S(sentinel).Owner.Block, nullptr);
    // Released it reports it, and a Sentinel flagged for destruction cannot change hands.
    sentinel->Flags |= world::kSBDestroyThisFrame;
    EXPECT_EQ(npc::SetSentinelOwner(sentinel, Player(), 1), 0);
    EXPECT_EQ(npc::SetSentinelOwner(sentinel, nullptr, 0), 0);
    sentinel->Flags &= ~world::kSBDestroyThisFrame;
    EXPECT_EQ(npc::SetSentinelOwner(sentinel, nullptr, 0), 1);
}

TEST_F(SentinelScenario, TheMissileFusesAt2000AndGoesBallisticAfterFiveSeconds) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    Teleport({0, -10, 3400}, "hall");
    shell::Vector3 aim;
    player::GetTargetingPointOfSB(Player(), aim);
    const shell::Matrix3 north{kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    shell::SetFrameTimeForTesting(kOne / 16);
    // Launched 2001 short of the aim point, it is still flying; a frame later it is inside the fuse.
    world::StrategyBlock* m = npc::MakeSentinelMissile({aim.x, aim.y, aim.z - 2001}, north, Player(), sentinel);
    ASSERT_NE(m, nullptr);
    npc::SentinelMissileBehaviour(m);
    EXPECT_EQ(m->Flags & world::kSBDestroyThisFrame, 0u);
    m->DynPtr->Position.z += 2;
    npc::SentinelMissileBehaviour(m);
    EXPECT_NE(m->Flags & world::kSBDestroyThisFrame, 0u);
    world::ProcessFlaggedStrategyBlocks();

    // Without a target it flies straight on; after 5 s of fuel it falls with its last velocity.
    world::StrategyBlock* free = npc::MakeSentinelMissile({0, -2000, -3000}, north, nullptr, sentinel);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->DynPtr->LinVelocity.z, 15000);
    for (int i = 0; i < 79; ++i) {
        free->DynPtr->CollisionReports = nullptr;
        npc::SentinelMissileBehaviour(free);
    }
    EXPECT_EQ(free->DynPtr->DynFlags & 0x3u, 0u);
    free->DynPtr->CollisionReports = nullptr;
    npc::SentinelMissileBehaviour(free);  // the eightieth sixteenth: 5 s
    EXPECT_EQ(free->DynPtr->DynFlags & 0x3u, 0x3u);
    EXPECT_EQ(free->DynPtr->LinVelocity.z, 0);
    EXPECT_EQ(free->DynPtr->LinImpulse.z, 15000);
    EXPECT_EQ(npc::GetSentinelMissileData(free)->FlightSound, sound::kNoSound);
}

TEST_F(SentinelScenario, TheMissileIgnoresItsFirstTouchOfItsOwnSentinel) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    const shell::Matrix3 north{kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    world::StrategyBlock* m = npc::MakeSentinelMissile({0, -2500, -2000}, north, nullptr, sentinel);
    ASSERT_NE(m, nullptr);
    const auto touch = [&](world::StrategyBlock* other) {
        world::ResetCollisionReports();
        m->DynPtr->CollisionReports = nullptr;
        world::CollisionReport* r = world::AllocateCollisionReport(m->DynPtr);
        ASSERT_NE(r, nullptr);
        r->ObstacleSBPtr = other;
    };
    touch(sentinel);
    npc::SentinelMissileBehaviour(m);
    EXPECT_EQ(m->Flags & world::kSBDestroyThisFrame, 0u);
    touch(sentinel);
    npc::SentinelMissileBehaviour(m);
    EXPECT_NE(m->Flags & world::kSBDestroyThisFrame, 0u);
}

TEST_F(SentinelScenario, SaveAndLoadUseTheSameFlagBitsAndLeaveItFolded) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    Wake(sentinel);
    npc::SentinelData& s = S(sentinel);
    s.Flags |= npc::kSentinelTargetInSight | npc::kSentinelHitThisFrame;
    s.Timer = 3 * kOne;
    s.HitSections = 0x00140000;
    const int32_t state = s.State;
    world::ResetSaveBuffer();
    npc::SaveSentinelBehaviour(sentinel);
    const std::vector<uint8_t> saved{world::SaveBufferContents().begin(), world::SaveBufferContents().end()};
    ASSERT_GE(saved.size(), size_t{504});
    EXPECT_EQ(npc::CheckSentinelSave(std::span<const uint8_t>(saved.data(), 504)), nullptr);
    EXPECT_EQ(saved[116], 0x14);  // bit 2 in sight, bit 4 hit

    s.Flags = 0;
    s.Timer = 0;
    s.HitSections = 0;
    s.State = npc::kSentinelReturning;
    world::BeginLoadingSaveBlocks(saved);
    npc::LoadSentinelBehaviour(world::ReadAnySaveBlock());
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(s.Flags & (npc::kSentinelTargetInSight | npc::kSentinelHitThisFrame),
              npc::kSentinelTargetInSight | npc::kSentinelHitThisFrame);
    EXPECT_EQ(s.Flags & npc::kSentinelLampOn, 0u);
    EXPECT_EQ(s.Timer, 3 * kOne);
    EXPECT_EQ(s.HitSections, 0x00140000u);
    EXPECT_EQ(s.State, state);
    EXPECT_EQ(npc::GetSentinelPosture(sentinel), 1);
    // The deltas are the model's own after the load.
    EXPECT_EQ(s.Turret.First, world::FindDeltaSequence(&s.Model, "TurretYaw"));
    EXPECT_NE(s.Left.SpinDelta, nullptr);
    Frames(5);

    std::vector<uint8_t> cut(saved.begin(), saved.begin() + 400);
    EXPECT_NE(npc::CheckSentinelSave(cut), nullptr);
}

TEST_F(SentinelScenario, ATargetKurvanthCountsDeadOrAliveAndAnotherSentinelNever) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    world::StrategyBlock* other = PlaceSentinel({2000, 0, -3400});
    ASSERT_NE(sentinel, nullptr);
    ASSERT_NE(other, nullptr);
    const int32_t filter[4] = {1, 1, 1, 1};
    EXPECT_EQ(npc::IsSentinelTarget(other, filter), 0);
    world::StrategyBlock* kurvanth = FirstOfKind(static_cast<int32_t>(world::BehaviourKind::KurvanthNPC));
    ASSERT_NE(kurvanth, nullptr);
    EXPECT_EQ(npc::IsSentinelTarget(kurvanth, filter), 1);
    EXPECT_EQ(npc::IsKurvanthTarget(sentinel), 0);
    const int32_t noMarines[4] = {0, 1, 1, 1};
    EXPECT_EQ(npc::IsSentinelTarget(Player(), noMarines), 1);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The flamer's burst is particles, whose flight this frame loop does not run; the guns spin up and fire.
TEST_F(SentinelScenario, ItsGunsSpinUpAndFireAtThePlayerItSees) {
    Start("demo");
    world::StrategyBlock* sentinel = PlaceSentinel();
    ASSERT_NE(sentinel, nullptr);
    // The player stands in the left gun's line.
    Wake(sentinel, {-1281, -10, 2500});
    // Both flamers empty: at this range the guns take over.
    S(sentinel).Left.FlamerFuel = S(sentinel).Right.FlamerFuel = 0;
    bool gun = false;
    for (int32_t i = 0; i < 200; ++i) {
        Player()->Health = 100 << 16;
        Frame(50);
        gun = gun || S(sentinel).Left.BarrelSpin == 48 * kOne;
    }
    EXPECT_TRUE(gun);
    // 32 s of fire at the start; the barrels take 1.5 s to spin up.
    EXPECT_LT(S(sentinel).Left.GunAmmunition, 32 * kOne - 5 * kOne);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// The ring level's own Sentinel: its line places it folded in the north-east room facing the east wall;
// it stands so while nothing comes in front of it, and powers up when the player steps between it and
// the wall.
TEST_F(SentinelScenario, TheDemoLevelsSentinelStandsWhereItsLineSaysAndWakesForWhatComesInFront) {
    Start("demo_ring");
    world::StrategyBlock* keeper = nullptr;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (world::ActiveStrategyBlock(i)->Kind == kSentinelKind) keeper = world::ActiveStrategyBlock(i);
    ASSERT_NE(keeper, nullptr);
    npc::SentinelData& s = S(keeper);
    EXPECT_EQ(keeper->DynPtr->Position.x, 12500);
    EXPECT_EQ(keeper->DynPtr->Position.z, 12500);
    EXPECT_NEAR(keeper->DynPtr->Position.y, 0, 50);
    EXPECT_EQ(keeper->DynPtr->OrientEuler.y, 1024);  // east
    EXPECT_EQ(keeper->ContainingModule, FindModule("ring_ne"));
    EXPECT_EQ(s.State, npc::kSentinelInactive);
    EXPECT_EQ(npc::GetSentinelPosture(keeper), 1);
    EXPECT_EQ(s.Leash, 1);
    EXPECT_EQ(s.IdleLimit, 20 * kOne);
    EXPECT_EQ(keeper->DamageFlags & 1u, 0u);  // not burning

    // Only the player is left to see. Behind it in its room, it stays folded where it stands.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->Kind == 4 || b->Kind == 7 || b->Kind == 8 || b->Kind == 9) world::FlagStrategyBlockForDestruction(b);
    }
    world::ProcessFlaggedStrategyBlocks();
    Teleport({10800, -10, 12500}, "ring_ne");
    Frames(60);
    EXPECT_EQ(s.State, npc::kSentinelInactive);
    EXPECT_EQ(keeper->DynPtr->Position.x, 12500);
    EXPECT_EQ(keeper->DynPtr->Position.z, 12500);

    // Between it and the wall the player is in front of it: it powers up, unfolds and lights its lamp.
    Teleport({13400, -10, 12500}, "ring_ne");
    for (int32_t i = 0; i < 200 && s.State == npc::kSentinelInactive; ++i) Frames(1);
    EXPECT_NE(s.State, npc::kSentinelInactive);
    Frames(100);
    EXPECT_EQ(npc::GetSentinelPosture(keeper), 0);
    EXPECT_NE(s.Flags & npc::kSentinelLampOn, 0u);
}

// Start-up sets the fourth word of the Sentinel code's global record and leaves the others alone.
TEST(SentinelStartUp, TheStartUpConstantFillsTheFourthWord) {
    npc::SetStartUpConstant();
    const std::array<int32_t, 4> record = npc::SentinelGlobalRecord();
    EXPECT_EQ(record, (std::array<int32_t, 4>{0, 0, 0, 205970}));
}

}  // namespace
}  // namespace kov::test
