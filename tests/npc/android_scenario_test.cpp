// The android of the demo ring, met by a Zharkrin player: shot through one arm it takes up a one-armed
// gun, shot through both it falls.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/npc/marine_fixture.h"
#include "world/hmodel_sections.h"

namespace kov::test {
namespace {

world::StrategyBlock* Android() {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (const npc::MarineData* m = npc::GetMarineData(b); m != nullptr && m->Android) return b;
    }
    return nullptr;
}

class AndroidScenario : public MarineScenario {
protected:
    // Stands the player on a circle round the target, from the bearing given onwards, with its view on the
    // middle of the target's named section; true when the line of fire then meets that section.
    bool AimAtSection(world::StrategyBlock* target, const char* name, int32_t bearing, int32_t range) {
        world::StrategyBlock* p = Player();
        for (int32_t turn : {0, 256, -256, 512, -512, 768, -768, 1024}) {
            const npc::MarineData* m = npc::GetMarineData(target);
            if (m == nullptr) return false;
            world::HModelSection* s = world::GetSectionByName(m->Model.RootSection, name);
            if (s == nullptr || (s->SectionFlags & world::kSectionRemoved)) return false;
            const int32_t b = (bearing + turn) & 4095;
            const shell::Vector3 at{target->DynPtr->Position.x + shell::MultiplyFixed(shell::SineTable[b], range), -1,
                                    target->DynPtr->Position.z + shell::MultiplyFixed(shell::CosineTable[b], range)};
            p->DynPtr->Position = p->DynPtr->PrevPosition = at;
            Frame({});
            shell::Vector3 aim = s->WorldPosition;
            if (s->FirstChild != nullptr)
                aim = {(aim.x + s->FirstChild->WorldPosition.x) / 2, (aim.y + s->FirstChild->WorldPosition.y) / 2,
                       (aim.z + s->FirstChild->WorldPosition.z) / 2};
            const shell::Vector3 eye = render::ActiveVDB()->CameraPosition;
            const int32_t dx = aim.x - eye.x, dy = aim.y - eye.y, dz = aim.z - eye.z;
            const int32_t yaw = shell::ArcTan(dx, dz) & 4095;
            const int32_t flat = static_cast<int32_t>(std::sqrt(double(dx) * dx + double(dz) * dz));
            const int32_t pitch = shell::ArcTan(dy < 0 ? -dy : dy, flat) & 4095;
            for (int32_t signed_pitch : {pitch, (4096 - pitch) & 4095}) {
                p->DynPtr->Position = p->DynPtr->PrevPosition = at;
                p->DynPtr->OrientEuler = {0, yaw, 0};
                shell::CreateEulerMatrix(p->DynPtr->OrientEuler, p->DynPtr->OrientMat);
                shell::TransposeMatrix(p->DynPtr->OrientMat);
                player::SetPlayerViewPitch(signed_pitch);
                Frame({});
                const player::LineOfFire& lof = player::PlayerLineOfFire();
                if (lof.Hit && lof.Section == s) return true;
            }
        }
        return false;
    }
};

struct ArmOrder {
    const char* first;
    uint32_t firstWound;
    int32_t oneArmedWeapon;  // the row it takes up
    const char* second;
};

class AndroidArms : public AndroidScenario, public ::testing::WithParamInterface<ArmOrder> {};

// The player takes the speargun and shoots one arm through, then the other. What an arm takes stays in it:
// the android still has most of its health when it falls.
TEST_P(AndroidArms, ShotThroughOneArmItTakesUpAOneArmedGunAndThroughBothItFalls) {
    StartRing();
    world::StrategyBlock* android = Android();
    ASSERT_NE(android, nullptr);
    const world::SBName name = android->Name;
    npc::MarineData* m = npc::GetMarineData(android);
    EXPECT_EQ(m->Weapon->Id, 12);
    const int32_t health = android->Health;
    // The armblade is still being raised for the first frames.
    for (int i = 0; i < 60; ++i) Frame({});
    const std::vector<HeldKeys> select = {{frame_, frame_ + 2, {shell::Key2}}};
    for (int i = 0; i < 60; ++i) Frame(select);
    ASSERT_EQ(player::GetPlayerStatus().WeaponSlot[player::GetPlayerStatus().CurrentSlot].WeaponId,
              player::kWeaponSpeargun);

    // Fires one spear at the part and waits for the next to be ready; true when the android still lives.
    const auto shoot = [&](const char* part) {
        EXPECT_TRUE(AimAtSection(android, part, 1024, 2200)) << part;
        const std::vector<HeldKeys> fire = {{frame_, frame_ + 2, {shell::KeyMouseLeft}}};
        for (int i = 0; i < 40; ++i) {
            Frame(fire);
            const world::StrategyBlock* b = world::FindStrategyBlockByName(&name);
            if (b == nullptr || b->Kind != 9) return false;
        }
        return true;
    };
    const ArmOrder& order = GetParam();
    for (int shot = 0; shot < 5 && !(m->Wounds & order.firstWound); ++shot) ASSERT_TRUE(shoot(order.first));
    ASSERT_NE(m->Wounds & order.firstWound, 0u);
    EXPECT_EQ(m->Weapon->Id, order.oneArmedWeapon);
    // What the arm took stayed in it; a spear that found the body instead took little.
    EXPECT_GT(android->Health, health / 2);
    const world::HModelSection* lost = world::GetSectionByName(m->Model.RootSection, order.first);
    EXPECT_TRUE(lost == nullptr || (lost->SectionFlags & world::kSectionRemoved)) << order.first;

    bool alive = true;
    int32_t before = android->Health;
    for (int shot = 0; shot < 5 && alive; ++shot) {
        before = android->Health;
        alive = shoot(order.second);
    }
    ASSERT_FALSE(alive);
    // Well in health when the last arm went: no body hit could have felled it.
    EXPECT_GT(before, health / 2);
    const world::StrategyBlock* corpse = world::FindStrategyBlockByName(&name);
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->Kind, 57);
    const objects::CorpseData* c = objects::GetCorpseData(corpse);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FormerKind, 9);
}

INSTANTIATE_TEST_SUITE_P(Orders, AndroidArms,
                         ::testing::Values(ArmOrder{"Lforearm", 1u << 22, 13, "Rforearm"},
                                           ArmOrder{"Rforearm", 1u << 23, 14, "Lforearm"}),
                         [](const auto& info) { return info.param.oneArmedWeapon == 13 ? "LeftFirst" : "RightFirst"; });

}  // namespace
}  // namespace kov::test
