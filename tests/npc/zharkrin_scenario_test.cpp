// The Zharkrin on the demo hub: the nook's hunter sees a player who comes in and fires its shoulder
// cannon; badly hurt it arms its self-destruct, whose blast three seconds later falls off with distance;
// a far one that is killed leaves a corpse; it comes back cloaked from a save; and what a level or a
// save gives it is checked.
#include "tests/npc/vrask_scenario_fixture.h"

#include <algorithm>
#include <cstring>

#include "player/targeting.h"

#include "level/setup_records.h"
#include "npc/zharkrin_npc.h"
#include "npc/zharkrin_weapons.h"
#include "objects/debris.h"
#include "objects/projectiles.h"
#include "render/render_imports.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/save_stream.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kCorpseKind = static_cast<int32_t>(world::BehaviourKind::Corpse);

class ZharkrinScenario : public VraskScenario {
protected:
    ZharkrinScenario() {
        npc::RegisterZharkrinKinds();
        objects::RegisterProjectileKinds();
        // A blast gibs the corpse into debris, which is torn down with its own hooks.
        objects::RegisterDebrisKinds();
    }
    // The nook's hunter, as the level makes it.
    static world::StrategyBlock* Hunter() { return FirstOfKind(7); }
    static npc::ZharkrinData& Z(world::StrategyBlock* b) { return *npc::GetZharkrinData(b); }

    // A frame of the game, then the drawing's pass over the near models, which animates them.
    void Step(int32_t milliseconds = 50) {
        Frame(milliseconds);
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->DisplayPtr != nullptr && b->DisplayPtr->ObHModel != nullptr)
                world::PROVEHMODEL(static_cast<world::HModelController*>(b->DisplayPtr->ObHModel), b->DisplayPtr);
        }
    }

    // The player stands in the nook 1250 in front of the hunter.
    void FaceTheHunter() { Teleport({2000, -1, 10350}, "nook"); }

    // A block made from a set-up record of our own, as the level's set-up would make it.
    static world::StrategyBlock* FromRecord(level::PlacedZharkrinSetup& record) {
        world::StrategyBlock* b = world::AllocateStrategyBlock();
        world::InitialiseBehaviour(b, 7, &record);
        return b;
    }
    static level::PlacedZharkrinSetup Record() {
        level::PlacedZharkrinSetup r;
        r.Position = {2000, 0, 9500};
        std::memcpy(r.Name.bytes, "zharrec", 8);
        r.FirstWeapon = 2;
        r.SecondWeapon = 3;
        return r;
    }
};

TEST_F(ZharkrinScenario, TheNookHunterSeesThePlayerAndFiresItsCannon) {
    Start("demo");
    world::StrategyBlock* z = Hunter();
    ASSERT_NE(z, nullptr);
    const npc::ZharkrinData& d = Z(z);
    ASSERT_NE(d.Weapon, nullptr);
    EXPECT_EQ(d.Weapon->Id, 2);  // the shoulder cannon, the staff in reserve
    EXPECT_EQ(d.SecondaryWeapon, 3);
    EXPECT_EQ(d.State, npc::kZharWandering);
    EXPECT_EQ(z->Health, 450 << 16);
    // Out of sight of the hall the hunter is far.
    Step();
    EXPECT_EQ(z->DisplayPtr, nullptr);

    player::GetPlayerStatus();
    FaceTheHunter();
    Player()->Health = 1000 << 16;
    const int32_t before = Player()->Health;
    int32_t engaged = -1, attacked = -1, hurt = -1;
    bool sawPlayer = false;
    for (int32_t frame = 0; frame < 200 && hurt < 0; ++frame) {
        Step();
        if (engaged < 0 && d.State == npc::kZharEngaging) engaged = frame;
        if (attacked < 0 && d.State == npc::kZharAttacking) attacked = frame;
        if (d.Sights.HitPlayer) sawPlayer = true;
        if (Player()->Health < before) hurt = frame;
    }
    EXPECT_NE(z->DisplayPtr, nullptr);
    ASSERT_GE(engaged, 0) << "the hunter never saw the player";
    ASSERT_GT(attacked, engaged);
    EXPECT_EQ(d.Target, Player());
    EXPECT_TRUE(sawPlayer);
    // It aims for a second after its interval, then its bolt crosses the nook.
    ASSERT_GT(hurt, attacked + 20) << "the cannon never hurt the player";
    EXPECT_LT(hurt, attacked + 80);
    EXPECT_GE(d.ShotCount, 1);
}

TEST_F(ZharkrinScenario, BadlyHurtItArmsItsSelfDestructAndGoesOffThreeSecondsLater) {
    Start("demo");
    world::StrategyBlock* z = Hunter();
    FaceTheHunter();
    Player()->Health = 20000 << 16;
    Player()->Armour = 0;
    Step();
    // Health below an eighth of 450: the device instead of a hit reaction.
    z->Health = 60 << 16;
    z->Armour = 0;
    player::DamageProfile cut;
    cut.Amount1 = 10;
    player::CauseDamageToObject(z, &cut, kOne, nullptr);
    ASSERT_GT(z->Health, 0);
    ASSERT_LT(z->Health, (450 << 16) / 8);
    ASSERT_EQ(Z(z).State, npc::kZharSelfDestructing);
    EXPECT_EQ(Z(z).Target, nullptr);

    int32_t armed = -1, blast = -1;
    const int32_t playerBefore = Player()->Health;
    for (int32_t frame = 0; frame < 200 && blast < 0; ++frame) {
        Step();
        if (z->Kind != 7) {
            blast = frame;
            break;
        }
        EXPECT_EQ(Z(z).State, npc::kZharSelfDestructing) << "frame " << frame;
        EXPECT_EQ(z->DynPtr->LinVelocity, (shell::Vector3{}));
        if (armed < 0 && Z(z).SubState == 1) armed = frame;
    }
    ASSERT_GE(armed, 0) << "the device was never armed";
    ASSERT_GE(blast, 0) << "the device never went off";
    // Three seconds of 50 ms frames from the arming to the blast.
    EXPECT_NEAR(blast - armed, 60, 1);
    EXPECT_EQ(z->Kind, kCorpseKind);
    // The player, 1250 away, takes the blast less its fall-off; the whole level is not struck.
    const int32_t lost = (playerBefore - Player()->Health) >> 16;
    EXPECT_GT(lost, 7000);
    EXPECT_LT(lost, 10000);
}

TEST_F(ZharkrinScenario, TheBlastFallsOffWithDistanceAndStopsAtItsRadius) {
    Start("demo");
    Step();
    // A bot in the hall, a Vrask 2000 east of it and one farther off to the north-east, in the open, the player beyond the radius.
    world::StrategyBlock* z = npc::CreateZharkrinBot({-3000, -1, 1000}, 0);
    ASSERT_NE(z, nullptr);
    const size_t levelVrasks = Vrasks().size();
    npc::CreateVraskBot({-1000, -1, 1000}, 0);
    npc::CreateVraskBot({0, -1, 3500}, 0);
    ASSERT_EQ(Vrasks().size(), levelVrasks + 2);
    world::StrategyBlock* nearer = Vrasks()[levelVrasks];
    world::StrategyBlock* farther = Vrasks()[levelVrasks + 1];
    Player()->DynPtr->Position = Player()->DynPtr->PrevPosition = {13000, -1, 0};
    const int32_t playerHealth = Player()->Health;
    shell::Vector3 centre;
    player::GetTargetingPointOfSB(z, centre);
    struct Victim {
        world::StrategyBlock* block;
        int32_t distance = 0, before = 0;
    };
    std::vector<Victim> victims;
    for (world::StrategyBlock* v : {nearer, farther}) {
        v->Health = 20000 << 16;
        v->Armour = 0;
        v->DamageFlags = 0;
        victims.push_back({v,
                           shell::ApproximateMagnitude({v->DynPtr->Position.x - centre.x, v->DynPtr->Position.y - centre.y,
                                                        v->DynPtr->Position.z - centre.z}),
                           v->Health});
    }
    npc::DetonateZharkrinSelfDestruct(z);
    EXPECT_EQ(z->Kind, kCorpseKind);  // the Zharkrin dies in its own blast
    std::vector<int32_t> lost;
    for (const Victim& v : victims) {
        lost.push_back((v.before - v.block->Health) >> 16);
        // 10000 at the centre, nothing at the radius: the loss of the third amount at that share.
        const int64_t share = int64_t{npc::kZharkrinBlastRadius - v.distance} * kOne / npc::kZharkrinBlastRadius;
        const int32_t expected = static_cast<int32_t>(share * 10000 * 11 / 10 / kOne);
        EXPECT_NEAR(lost.back(), expected, expected / 25 + 2) << "at " << v.distance;
    }
    EXPECT_GT(lost[0], lost[1]);
    EXPECT_GT(lost[1], 0);
    // The player, beyond the radius, is neither hurt nor set alight; nor is the far gallery's Vrask.
    EXPECT_EQ(Player()->Health, playerHealth);
    EXPECT_EQ(Player()->DamageFlags & player::kBlockOnFire, 0u);
}

TEST_F(ZharkrinScenario, TheGallerysSleeperWakesOnARequest) {
    Start("demo");
    world::StrategyBlock* sleeper = FirstOfKind(npc::kDormantZharkrinKind);
    ASSERT_NE(sleeper, nullptr);
    EXPECT_EQ(npc::GetZharkrinData(sleeper), nullptr);
    const world::SBName name = sleeper->Name;
    world::RequestBehaviourState(sleeper, 1, nullptr);
    ASSERT_EQ(sleeper->Kind, 7);
    const npc::ZharkrinData& d = Z(sleeper);
    EXPECT_EQ(d.PrimaryWeapon, 1);  // the armblade, the pistol in reserve
    EXPECT_EQ(d.SecondaryWeapon, 0);
    EXPECT_EQ(sleeper->Name, name);
    EXPECT_EQ(sleeper->NearFarManaged, 1);
    EXPECT_NE(sleeper->ContainingModule, nullptr);
    for (int32_t frame = 0; frame < 5; ++frame) Step();
    EXPECT_EQ(sleeper->Kind, 7);
}

TEST_F(ZharkrinScenario, AFarZharkrinThatIsKilledLeavesACorpse) {
    Start("demo");
    world::StrategyBlock* z = Hunter();
    Step();
    ASSERT_EQ(z->DisplayPtr, nullptr);
    // A death target of our own: the gallery's Vrask is told of the death.
    npc::ZharkrinData& d = Z(z);
    world::StrategyBlock* witness = Vrasks().front();
    d.DeathTarget = witness;
    d.DeathTargetName = witness->Name;
    player::DamageProfile shot;
    shot.Amount1 = 2000;
    player::CauseDamageToObject(z, &shot, kOne, nullptr);
    EXPECT_EQ(z->Kind, kCorpseKind);
    EXPECT_EQ(z->Flags & world::kSBDestroyThisFrame, 0u);
    Step();
    EXPECT_EQ(z->Kind, kCorpseKind);
    EXPECT_NE(z->InUse, 0);
}

TEST_F(ZharkrinScenario, ACloakedZharkrinComesBackCloakedFromASave) {
    Start("demo");
    world::StrategyBlock* z = Hunter();
    FaceTheHunter();
    Step();
    ASSERT_NE(z->DisplayPtr, nullptr);
    npc::ZharkrinData& d = Z(z);
    d.CloakState = 2;
    d.CloakLevel = kOne / 2;
    d.CloakTimer = 0;
    d.State = npc::kZharEngaging;
    d.EngageTimer = 3 * kOne;
    z->Health = 300 << 16;
    const shell::Vector3 at = z->DynPtr->Position;
    world::ResetSaveBuffer();
    npc::SaveZharkrinBehaviour(z);
    const std::span<const uint8_t> saved = world::SaveBufferContents();
    const std::vector<uint8_t> stream(saved.begin(), saved.end());
    ASSERT_GE(stream.size(), size_t{npc::kZharkrinSaveSize});
    EXPECT_EQ(stream[4] | stream[5] << 8, npc::kZharkrinSaveSize);

    // The game goes on and the NPC changes; the load puts it back.
    npc::ResetZharkrinCloak(&d);
    d.State = npc::kZharHunting;
    z->Health = 10 << 16;
    z->DynPtr->Position.x += 500;
    world::BeginLoadingSaveBlocks(stream);
    npc::LoadZharkrinBehaviour(world::ReadNextSaveBlockBytes(world::kSaveBlockStrategyBlock));
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(d.CloakState, 2);
    EXPECT_EQ(d.CloakLevel, kOne / 2);
    EXPECT_EQ(d.State, npc::kZharEngaging);
    EXPECT_EQ(d.EngageTimer, 3 * kOne);
    EXPECT_EQ(z->Health, 300 << 16);
    EXPECT_EQ(z->DynPtr->Position, at);
    EXPECT_EQ(d.Weapon->Id, 2);
    // The renderer draws it cloaked again.
    EXPECT_EQ(render::GetRenderImports().npcCloakLevel(z), kOne / 2);

    // A block whose personality is outside the table is refused whole.
    std::vector<uint8_t> bad = stream;
    const size_t personality = 88 + 4;
    bad[personality] = 9;
    EXPECT_NE(npc::CheckZharkrinSave(std::span<const uint8_t>(bad.data(), npc::kZharkrinSaveSize)), nullptr);
    EXPECT_EQ(npc::CheckZharkrinSave(std::span<const uint8_t>(stream.data(), npc::kZharkrinSaveSize)), nullptr);
    bad = stream;
    bad[112] = 12;  // a primary weapon no row has
    EXPECT_NE(npc::CheckZharkrinSave(std::span<const uint8_t>(bad.data(), npc::kZharkrinSaveSize)), nullptr);
}

TEST_F(ZharkrinScenario, WhatASetUpRecordGivesIsChecked) {
    Start("demo");
    struct Case {
        const char* what;
        int32_t personality, primary, secondary, path, step;
        int32_t wantPersonality, wantPrimary, wantSecondary, wantPath, wantState;
    } cases[] = {
        {"as given", 2, 2, 3, -1, -1, 2, 2, 3, -1, npc::kZharWandering},
        {"a personality above the table", 9, 0, 1, -1, -1, 4, 0, 1, -1, npc::kZharWandering},
        {"a personality below it", -3, 1, 3, -1, -1, 0, 1, 3, -1, npc::kZharWandering},
        {"weapon ids no row has", 0, 12, -5, -1, -1, 0, 1, 3, -1, npc::kZharWandering},
        {"the hub's patrol path", 0, 1, 3, 0, 1, 0, 1, 3, 0, npc::kZharFollowingPath},
        {"a path the level lacks", 0, 1, 3, 7, 0, 0, 1, 3, -1, npc::kZharWandering},
        {"a step beyond the path", 0, 1, 3, 0, 40, 0, 1, 3, -1, npc::kZharWandering},
        {"a path without a step", 0, 1, 3, 0, -1, 0, 1, 3, 0, npc::kZharWandering},
    };
    for (const Case& c : cases) {
        level::PlacedZharkrinSetup r = Record();
        r.Byte0 = c.personality;
        r.FirstWeapon = c.primary;
        r.SecondWeapon = c.secondary;
        r.PathNumber = c.path;
        r.FirstPathIndex = c.step;
        world::StrategyBlock* b = FromRecord(r);
        const npc::ZharkrinData* d = npc::GetZharkrinData(b);
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(d->Personality, c.wantPersonality) << c.what;
        EXPECT_EQ(d->PrimaryWeapon, c.wantPrimary) << c.what;
        EXPECT_EQ(d->SecondaryWeapon, c.wantSecondary) << c.what;
        ASSERT_NE(d->Weapon, nullptr) << c.what;
        EXPECT_EQ(d->Weapon->Id, c.wantPrimary) << c.what;
        EXPECT_EQ(d->PathNumber, c.wantPath) << c.what;
        EXPECT_EQ(d->State, c.wantState) << c.what;
        EXPECT_EQ(d->Energy, npc::ZharkrinPersonalityTable[c.wantPersonality].MaxEnergy) << c.what;
        world::DestroyStrategyBlock(b);
    }
    // In a network game the level's Zharkrin is not made, nor a bot.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    level::PlacedZharkrinSetup r = Record();
    world::StrategyBlock* b = FromRecord(r);
    EXPECT_EQ(npc::GetZharkrinData(b), nullptr);
    world::ProcessFlaggedStrategyBlocks();
    const int32_t blocks = world::NumActiveStrategyBlocks();
    npc::ZHAROBOT(1);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
    // ZHAROBOT 1 gives a shoulder cannon, any other number an armblade; both carry the staff.
    npc::ZHAROBOT(1);
    npc::ZHAROBOT(4);
    std::vector<const npc::ZharkrinData*> bots;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (const npc::ZharkrinData* d = npc::GetZharkrinData(world::ActiveStrategyBlock(i)); d != nullptr && d != &Z(Hunter()))
            bots.push_back(d);
    ASSERT_EQ(bots.size(), 2u);
    EXPECT_EQ(bots[0]->Weapon->Id, 2);
    EXPECT_EQ(bots[1]->Weapon->Id, 1);
    for (const npc::ZharkrinData* d : bots) EXPECT_EQ(d->SecondaryWeapon, 3);
}

}  // namespace
}  // namespace kov::test
