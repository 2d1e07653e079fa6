// The lab's auto gun on the demo level: what it aims at, how its rounds run out, where its rounds go
// when they meet nothing, and its save block.
#include <gtest/gtest.h>

#include "npc/ai_support.h"
#include "shell/core/bytes.h"
#include "tests/npc/boss_fixture.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kAutoGun = 19;
// In the lab, north of the gun and in its sights.
const shell::Vector3 kInSights{12500, -1, 1500};

class AutoGunScenario : public BossScenario {
protected:
    void StartAsSpecies(int32_t species) {
        StartLevel(species);
        sound::StartSoundSystemForTesting();
        gun_ = FirstOfKind(kAutoGun);
        ASSERT_NE(gun_, nullptr);
        g_ = npc::GetAutoGunData(gun_);
        ASSERT_NE(g_, nullptr);
        // The lab's soldier and generator would shoot the player too.
        ClearOtherNPCs();
        Place(kInSights, 2048);
        sound::TakeSoundsPlayedForTesting();
    }
    static int Count(const std::vector<sound::PlayedSound>& sounds, int32_t number) {
        int n = 0;
        for (const sound::PlayedSound& s : sounds) n += s.number == number;
        return n;
    }

    world::StrategyBlock* gun_ = nullptr;
    npc::AutoGunData* g_ = nullptr;
};

TEST_F(AutoGunScenario, AMarinePlayerIsNeverItsTarget) {
    StartAsSpecies(world::kSpeciesMarine);
    const int32_t health = Player()->Health;
    const int32_t rounds = g_->RoundsLeft;
    for (int i = 0; i < 90; ++i) {
        Frame();
        ASSERT_EQ(g_->Target, nullptr);
    }
    EXPECT_NE(gun_->DisplayPtr, nullptr);
    EXPECT_EQ(g_->RoundsLeft, rounds);
    EXPECT_EQ(Player()->Health, health);
}

TEST_F(AutoGunScenario, TenRoundsAreFiredAtAZharkrinAndThenItOnlyClicks) {
    StartAsSpecies(world::kSpeciesZharkrin);
    // It finds the player, turns and settles on it.
    int acquired = -1;
    const int32_t full = Player()->Health;
    for (int i = 0; i < 90 && Player()->Health == full; ++i) {
        Frame();
        Place(kInSights, 2048);
        if (acquired < 0 && g_->Target == Player()) acquired = i;
    }
    ASSERT_GE(acquired, 0);
    ASSERT_LT(Player()->Health, full);
    ASSERT_LT(g_->RoundsLeft, 400);

    // Then it holds ten rounds.
    g_->RoundsLeft = 10;
    std::vector<sound::PlayedSound> sounds = sound::TakeSoundsPlayedForTesting();
    const int32_t health = Player()->Health;
    for (int i = 0; i < 60; ++i) {
        Frame();
        Place(kInSights, 2048);
        for (const sound::PlayedSound& s : sound::TakeSoundsPlayedForTesting()) sounds.push_back(s);
    }
    EXPECT_EQ(g_->RoundsLeft, 0);
    EXPECT_LT(Player()->Health, health);
    EXPECT_GE(Count(sounds, 83), 1);  // the burst
    EXPECT_GE(Count(sounds, 69), 1);  // the empty gun's click
    // Once empty, the click is all it does: the player's health holds.
    const int32_t after = Player()->Health;
    for (int i = 0; i < 30; ++i) {
        Frame();
        Place(kInSights, 2048);
    }
    EXPECT_EQ(Player()->Health, after);
    EXPECT_EQ(g_->RoundsLeft, 0);
    const sound::SoundChannel* channel = sound::GetSoundChannel(g_->FireSound);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->soundIndex, 69);
}

TEST_F(AutoGunScenario, RoundsThatMeetNothingAreSimplyGone) {
    StartAsSpecies(world::kSpeciesMarine);
    Frames(3);
    ASSERT_NE(gun_->DisplayPtr, nullptr);
    // The gun is carried far beyond the level, facing away from it, and made to fire.
    gun_->DynPtr->Position = gun_->DynPtr->PrevPosition = {14500, -2000, 5000000};
    gun_->DisplayPtr->ObWorld = gun_->DynPtr->Position;
    const int32_t rounds = g_->RoundsLeft;
    const int32_t health = Player()->Health;
    shell::SetFrameTimesForTesting(kFrameTime, kFrameTime);
    for (int i = 0; i < 5; ++i) {
        g_->FireTimer = kOne;
        npc::AutoGunBehaviour(gun_);
    }
    EXPECT_LT(g_->RoundsLeft, rounds);
    EXPECT_EQ(Player()->Health, health);
}

TEST_F(AutoGunScenario, ADestroyedGunDroopsAndGoesEightSecondsLater) {
    StartAsSpecies(world::kSpeciesMarine);
    Frames(3);
    const world::SBName name = gun_->Name;
    gun_->Health = 0;
    npc::AutoGunIsDamaged(gun_, nullptr, kOne, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_->State, npc::kAutoGunDestroyed);
    EXPECT_EQ(g_->DyingTimer, 8 * kOne);
    Frames(7 * 30);
    ASSERT_NE(world::FindStrategyBlockByName(&name), nullptr);
    EXPECT_GT(g_->Tilt, 0);
    Frames(2 * 30);
    EXPECT_EQ(world::FindStrategyBlockByName(&name), nullptr);
}

TEST_F(AutoGunScenario, ItsSaveBlockBringsBackWhatItWas) {
    StartAsSpecies(world::kSpeciesZharkrin);
    Frames(20);
    g_->Pan = 1234;
    g_->Tilt = -567;
    g_->RoundsLeft = 77;
    g_->RoundsFired = 4;
    g_->FireAccumulator = 5 * kOne;
    g_->HoldDelay = kOne / 3;
    g_->GunFlags = 0x2 | 0x10 | 0x40;
    g_->Target = Player();
    g_->TargetName = Player()->Name;
    gun_->Health = 9 * kOne;
    const std::vector<uint8_t> blocks = SaveOf(gun_);
    ASSERT_GE(blocks.size(), 440u);
    shell::ByteReader r(blocks);
    EXPECT_EQ(r.I32(), 2);
    EXPECT_EQ(r.I32(), 440);
    EXPECT_EQ(r.I32(), kAutoGun);

    g_->Pan = g_->Tilt = g_->RoundsLeft = g_->RoundsFired = g_->FireAccumulator = g_->HoldDelay = 0;
    g_->GunFlags = 0x40;
    g_->Target = nullptr;
    gun_->Health = kOne;
    LoadInto(kAutoGun, blocks);
    EXPECT_EQ(g_->Pan, 1234);
    EXPECT_EQ(g_->Tilt, -567);
    EXPECT_EQ(g_->RoundsLeft, 77);
    EXPECT_EQ(g_->RoundsFired, 4);
    EXPECT_EQ(g_->FireAccumulator, 5 * kOne);
    EXPECT_EQ(g_->HoldDelay, kOne / 3);
    EXPECT_EQ(g_->GunFlags, 0x2 | 0x10 | 0x40);  // bit 6 is the running game's, never the block's
    EXPECT_EQ(g_->Target, Player());
    EXPECT_EQ(gun_->Health, 9 * kOne);
    EXPECT_NE(g_->PanDelta, nullptr);
    EXPECT_NE(g_->TiltDelta, nullptr);

    // A block of another size changes nothing.
    std::vector<uint8_t> cut(blocks.begin(), blocks.begin() + 436);
    cut[4] = 436 & 0xff;
    cut[5] = 436 >> 8;
    g_->RoundsLeft = 3;
    LoadInto(kAutoGun, cut);
    EXPECT_EQ(g_->RoundsLeft, 3);
}

TEST(AutoGunFieldOfView, TheConeLiesAheadAroundALineAboveTheAimPoint) {
    struct Case {
        shell::Vector3 offset;
        int32_t expected;
    };
    const Case cases[] = {
        {{0, 300, -1000}, 1},    {{5000, 300, -1000}, 1}, {{0, 1250, -1000}, 1}, {{0, -650, -1000}, 1},
        {{0, 1350, -1000}, 0},   {{0, -750, -1000}, 0},   {{0, 300, 1000}, 0},   {{0, 300, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(npc::IsInAutoGunFieldOfView(c.offset), c.expected) << c.offset.y;
}

}  // namespace
}  // namespace kov::test
