// Network ghosts: made where a module holds them, found by owner and object, bounded per owner, gone 8 s
// after their owner falls silent, with the end sounds of their kind, and refused when their subtypes
// name nothing this machine has.
#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "net/net_ghosts.h"

#include <gtest/gtest.h>

#include "net/player_ghost_anim.h"
#include "objects/particles.h"
#include "objects/sfx_blocks.h"
#include "objects/trails.h"
#include "render/lights.h"
#include "world/display_block.h"
#include "player/weapon_templates.h"
#include "sound/sound_test_seam.h"
#include "tests/net/net_ghost_fixture.h"
#include "shell/core/call_log.h"
#include "world/hmodel_sections.h"

namespace kov::net::test {
namespace {

// Exercises ghosts from outside: a test makes them for an owner and object id, moves them with
// UpdateNetGhost, gives them a display block with MakeNetGhostNear or lets time pass with Frame
// and Frames, then reads the ghost's record, its blocks or the pools. Particles, trail segments,
// effect blocks, played sounds and the send buffer are shared state, so they are cleared or
// drained before something is measured in them. Where a ghost is removed, a frame is run before
// the test counts again or makes the next one.
class NetGhostsTest : public NetGhostWorld {};

// Searches one batch of sounds for a number. TakeSoundsPlayedForTesting empties the log as it
// returns it, so a caller that asks about two numbers must keep the batch instead of taking it
// twice.
bool Played(const std::vector<sound::PlayedSound>& played, int32_t id) {
    for (const sound::PlayedSound& p : played)
        if (p.number == id) return true;
    return false;
}

TEST_F(NetGhostsTest, AGhostIsMadeInsideAModuleAndFoundByItsOwnerAndObject) {
    world::StrategyBlock* g = Ghost(kRemoteId, -1, kGhostTypeMarine);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Kind, 40);
    EXPECT_EQ(g->ContainingModule, &room_);
    EXPECT_EQ(g->DynPtr->Position, (shell::Vector3{100, -200, 300}));
    const NetGhostData* d = GetNetGhostData(g);
    EXPECT_EQ(d->ownerId, kRemoteId);
    EXPECT_EQ(d->lifeTimer, kGhostLifeTime);
    EXPECT_EQ(d->weapon, 0);
    EXPECT_NE(d->model.RootSection, nullptr);
    EXPECT_EQ(FindNetGhost(kRemoteId, -1), g);
    // The key is the pair: the right owner with another object id finds nothing, and neither does
    // the right object id under another owner.
    EXPECT_EQ(FindNetGhost(kRemoteId, 5), nullptr);
    EXPECT_EQ(FindNetGhost(kLocalId, -1), nullptr);
    EXPECT_EQ(GhostedKind(g), kGhostTypeMarine);
    // Outside every module nothing is made, and nothing is left behind.
    const int32_t blocks = world::NumActiveStrategyBlocks();
    // The position lies far outside the fixture's room. The block count is compared as well as the
    // null result, because a block allocated before the module lookup failed would otherwise leak
    // unnoticed.
    EXPECT_EQ(Ghost(kRemoteId, 9, 27, 0, 0, {500000, 0, 0}), nullptr);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
}

TEST_F(NetGhostsTest, OnePeerCannotDrainThePoolsWithNewObjectIds) {
    const int32_t freeDynamics = world::NumFreeDynamicsBlocks();
    // Asks for 500 ghosts with distinct ids, so no call can be answered with a ghost that already
    // exists. Exactly kMaxGhostsPerOwner dynamics blocks may leave the pool; the refused calls
    // must take none.
    for (int32_t id = 0; id < 500; ++id) Ghost(kRemoteId, id, 27);
    EXPECT_EQ(CountGhostsOfOwner(kRemoteId), kMaxGhostsPerOwner);
    EXPECT_EQ(world::NumFreeDynamicsBlocks(), freeDynamics - kMaxGhostsPerOwner);
    // Another player still gets its ghosts; the owner gets new ones once old ones are gone.
    EXPECT_NE(Ghost(kRemoteId + 1, 0, 27), nullptr);
    // Finding object 0 here depends on the limit turning newcomers away rather than evicting the
    // oldest ghost.
    RemoveNetGhost(FindNetGhost(kRemoteId, 0));
    Frame();
    EXPECT_NE(Ghost(kRemoteId, 1000, 27), nullptr);
    // Owner id 0 is nobody.
    EXPECT_EQ(Ghost(0, 1, 27), nullptr);
}

TEST_F(NetGhostsTest, AGhostWhoseOwnerFallsSilentGoesEightSecondsLaterWithItsEndSound) {
    Ghost(kRemoteId, 1, 27);  // a grenade
    Ghost(kRemoteId, 2, 32);  // a spear lives 20 s, but not past its owner's silence
    Ghost(kRemoteId + 1, 3, 32);
    sound::TakeSoundsPlayedForTesting();
    // A default frame is 20 ms, so 399 of them make 7.98 s, just inside the 8 s of silence. The
    // three frames run later bring it to 8.04 s, just past it.
    for (int32_t i = 0; i < 399; ++i) {
        NoteNetGhostOwnerHeard(kRemoteId + 1);  // the second owner keeps talking
        // Updates for the second owner's spear stop after 300 frames, while its owner is still
        // heard until the loop ends. It must outlast the first owner's ghosts, whose owner is
        // never heard at all.
        if (i < 300) UpdateNetGhost(FindNetGhost(kRemoteId + 1, 3), {0, 0, 0}, {}, -1, 0);
        Frame();
    }
    EXPECT_NE(FindNetGhost(kRemoteId, 1), nullptr);  // 7.98 s
    // Taking the sounds here also empties the log, so the later check for 153 can only be met by
    // the last three frames.
    EXPECT_FALSE(Played(sound::TakeSoundsPlayedForTesting(), 153));
    Frames(3);
    EXPECT_EQ(FindNetGhost(kRemoteId, 1), nullptr);
    EXPECT_EQ(FindNetGhost(kRemoteId, 2), nullptr);
    EXPECT_TRUE(Played(sound::TakeSoundsPlayedForTesting(), 153));
    EXPECT_NE(FindNetGhost(kRemoteId + 1, 3), nullptr);
}

TEST_F(NetGhostsTest, SubtypesThatNameNothingAreRefusedBeforeTheyIndexATable) {
    struct Row {
        int32_t kind, subtype, subtype2;
        // For the Vrask NPC kind 2 is the last accepted second subtype tried and 3 the first
        // refused; 255 is the largest value a byte can carry. For kind 39 the first subtype is
        // varied too, with 2/7 and 3/18 accepted and 2/99 refused.
        bool made;
    } rows[] = {
        {kGhostTypeVraskNPC, 0, 0, true}, {kGhostTypeVraskNPC, 0, 2, true}, {kGhostTypeVraskNPC, 0, 3, false},
        {kGhostTypeVraskNPC, 0, 255, false}, {39, 2, 7, true}, {39, 2, 99, false}, {39, 3, 18, true},
    };
    int32_t id = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << "/" << r.subtype << "/" << r.subtype2);
        // Each row gets an object id of its own, so a ghost from an earlier row cannot stand in
        // for one that should have been refused.
        world::StrategyBlock* g = Ghost(kRemoteId, id++, r.kind, r.subtype, r.subtype2);
        EXPECT_EQ(g != nullptr, r.made);
        if (g != nullptr && r.kind == kGhostTypeVraskNPC) {
            // This kind keeps its second subtype in the record's subtype field, so row 0/2 must
            // store 2 and not 0.
            EXPECT_EQ(GetNetGhostData(g)->subtype, r.subtype2);
        }
    }
}

// First checks the reaction table by changing only the record's sequence code, then sends real
// damage through NetGhostIsDamaged and looks at the record it writes for the owner.
TEST_F(NetGhostsTest, AShotAtAMarineGhostsHeadShowsTheHitAndGoesToTheOwner) {
    world::StrategyBlock* g = Ghost(kRemoteId, -1, kGhostTypeMarine);
    NetGhostData& d = *GetNetGhostData(g);
    const shell::Vector3 front{0, 0, -100}, behind{0, 0, 100};
    struct Row {
        int32_t code;
        uint32_t flags;
        const shell::Vector3* direction;
        int32_t type, subtype;
    } rows[] = {
        {12, 0x1000000, &front, 7, 18}, {11, 0x1000000, &front, 8, 11}, {12, 0x1000000, &behind, 7, 19},
        {12, 0x410000, nullptr, 7, 14}, {12, 0x140000, &behind, 7, 12}, {12, 0, &front, 7, 16},
    };
    for (const Row& r : rows) {
        d.sequenceCode = r.code;
        // Sequence code, flags and direction together pick the reaction. With flags 0x1000000 and
        // code 12, a front hit gives 7/18 and one from behind 7/19, while code 11 from the front
        // gives 8/11. The row with flags 0x410000 passes a null direction, so that case must be
        // settled without reading it.
        const GhostHitReaction h = GhostHitReactionFor(d, r.flags, r.direction);
        EXPECT_EQ(h.type, r.type) << r.code << " " << r.flags;
        EXPECT_EQ(h.subtype, r.subtype) << r.code << " " << r.flags;
    }
    // Only the kind changes, so the answer of -1 comes from the kind alone. The marine kind is put
    // back before the damage below, which needs the ghost to be a marine again.
    d.ghostKind = 27;
    EXPECT_EQ(GhostHitReactionFor(d, 0x1000000, &front).type, -1);

    d.ghostKind = kGhostTypeMarine;
    world::HModelSection* head = world::GetSectionByName(d.model.RootSection, "head");
    ASSERT_NE(head, nullptr);
    player::DamageProfile rifle;
    rifle.Amount1 = 10;
    const int32_t state = GetNetGameSettings().netState;
    GetNetGameSettings().netState = kNetStatePlaying;
    ResetNetSendBuffer();
    NetGhostIsDamaged(g, &rifle, 65536, head, &front);
    // Skips the message header so that index 0 is the record's type byte. The span is a view into
    // the send buffer, not a copy, so it has to be read before the buffer is reset.
    const std::span<const uint8_t> sent = NetSendBufferBytes().subspan(NetSendBuffer().headerSize);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], NetMT_LocalObjectDamaged);
    GetNetGameSettings().netState = state;
    ResetNetSendBuffer();
    EXPECT_EQ(g->Health, 0);  // nothing applied here
}

TEST_F(NetGhostsTest, AMineAtRestBeepsFasterTowardsItsEndThenSoundsItsAlarm) {
    world::StrategyBlock* g = Ghost(kRemoteId, 1, kGhostTypeMine);
    // Runs the given number of 50 ms frames and counts plays of sound 149. The log is emptied
    // every frame, so successive calls count separate stretches of time.
    auto beeps = [&](int32_t frames) {
        int32_t n = 0;
        for (int32_t i = 0; i < frames; ++i) {
            // The whole run lasts almost 20 s, longer than the 8 s of silence a ghost survives, so
            // its owner must be heard throughout.
            NoteNetGhostOwnerHeard(kRemoteId);
            Frame(50);
            for (const sound::PlayedSound& p : sound::TakeSoundsPlayedForTesting()) n += p.number == 149;
        }
        return n;
    };
    Frame(50);  // at rest: the timer drops to 20 s
    // Timers are seconds in 16.16 fixed point, so 20 s is 20 << 16, or 1310720.
    EXPECT_LE(GetNetGhostData(g)->effectTimer, 20 << 16);
    const int32_t first = beeps(60);  // the first 3 s
    // Called only to pass 14.8 s and drop the beeps in them. With the first frame and both
    // measured stretches that makes 397 frames, or 19.85 s.
    beeps(296);
    const int32_t last = beeps(40);  // 2 s, ending 0.15 s before the end
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 4);
    // At most 4 beeps in the first 3 s is about 1.3 a second; at least 12 in these 2 s is 6 a
    // second, so the bounds cannot both hold at a steady rate.
    EXPECT_GE(last, 12);
    EXPECT_NE(GetNetGhostData(g)->sounds[kGhostWeaponLoop], sound::kNoSound);
}

TEST_F(NetGhostsTest, BurningIsKeptOnTheRecordAndTheBlockTogether) {
    world::StrategyBlock* g = Ghost(kRemoteId, -1, kGhostTypeMarine);
    SetNetGhostOnFire(g, true);
    EXPECT_TRUE(GetNetGhostData(g)->flags & kGhostBurning);
    // Bit 0 of the block's DamageFlags mirrors kGhostBurning in the record. Both are checked after
    // each change, since setting or clearing just one would leave them disagreeing.
    EXPECT_EQ(g->DamageFlags & 1u, 1u);
    SetNetGhostOnFire(g, false);
    EXPECT_FALSE(GetNetGhostData(g)->flags & kGhostBurning);
    EXPECT_EQ(g->DamageFlags & 1u, 0u);
}

TEST_F(NetGhostsTest, APlayerGhostTurningNearDrawsItsModel) {
    world::StrategyBlock* g = Ghost(kRemoteId, -1, kGhostTypeMarine);
    MakeNetGhostNear(g);
    ASSERT_NE(g->DisplayPtr, nullptr);
    // Pointer equality is meant: the display block refers to the model inside the ghost's record
    // rather than a copy, so the record must live as long as the block draws it.
    EXPECT_EQ(g->DisplayPtr->ObHModel, &GetNetGhostData(g)->model);
    EXPECT_EQ(g->DisplayPtr->SBptr, g);
    EXPECT_EQ(g->DisplayPtr->ObWorld, g->DynPtr->Position);
    // A hidden ghost stays far.
    world::StrategyBlock* hidden = Ghost(kRemoteId, 3, 29);
    GetNetGhostData(hidden)->flags |= kGhostNotDrawn;
    MakeNetGhostNear(hidden);
    EXPECT_EQ(hidden->DisplayPtr, nullptr);
}

TEST_F(NetGhostsTest, MovingProjectileGhostsLeaveTheTrailsOfTheirKind) {
    struct Row {
        int32_t kind;
        bool particles;
        bool segment;
        int32_t loop;  // the flight sound kept going, -1 none
    } rows[] = {
        {27, true, false, -1},  {44, true, false, -1}, {29, true, false, -1}, {41, true, false, -1},
        {73, true, false, -1},  {35, true, false, -1}, {70, true, false, -1}, {69, true, false, 187},
        {34, false, true, 131}, {48, false, false, -1},
    };
    int32_t id = 100;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        // The checks below ask only whether the totals are above zero, so leftovers from the
        // previous kind would make a row pass wrongly.
        objects::ResetParticleSystem();
        objects::ClearTrailSegments();
        sound::TakeSoundsPlayedForTesting();
        world::StrategyBlock* g = Ghost(kRemoteId, ++id, r.kind, 0, 0, {0, -1000, 0});
        ASSERT_NE(g, nullptr);
        // Moves the ghost 2000 units along z from where it was made; the trail comes from this
        // movement, as the still disc at the end shows.
        UpdateNetGhost(g, {0, -1000, 2000}, {}, -1, 0);
        EXPECT_EQ(objects::NumActiveParticles() > 0, r.particles);
        EXPECT_EQ(objects::NumTrailSegments() > 0, r.segment);
        // For rows without a flight sound the search is for -1, which no played sound should
        // carry, so both sides are false.
        EXPECT_EQ(Played(sound::TakeSoundsPlayedForTesting(), r.loop), r.loop >= 0);
        RemoveNetGhost(g);
        Frame();
    }
    // A disc that lies still leaves no trail.
    objects::ClearTrailSegments();
    world::StrategyBlock* disc = Ghost(kRemoteId, ++id, 34, 0, 0, {0, -1000, 0});
    // The same position again means no movement: no segment is added and kGhostDiscMoving stays
    // clear.
    UpdateNetGhost(disc, {0, -1000, 0}, {}, -1, 0);
    EXPECT_EQ(objects::NumTrailSegments(), 0);
    EXPECT_FALSE(GetNetGhostData(disc)->stateFlags & kGhostDiscMoving);
}

TEST_F(NetGhostsTest, BoltsGlowAndRocketsFlaresAndBoltsCarryTheirLights) {
    objects::ResetSfxBlocks();
    struct Row {
        int32_t kind;
        int32_t effect;  // the glow's effect type, 0 none
        bool lit;
    } rows[] = {{31, objects::kSfxPistolBoltGlow, true}, {35, objects::kSfxPlasmaBoltGlow, true},
                {70, objects::kSfxSkeeterBoltGlow, true}, {29, 0, true}, {41, 0, true}, {73, 0, true},
                {42, 0, true}, {27, 0, false}};
    int32_t id = 200;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        world::StrategyBlock* g = Ghost(kRemoteId, ++id, r.kind);
        ASSERT_NE(g, nullptr);
        MakeNetGhostNear(g);
        ASSERT_NE(g->DisplayPtr, nullptr);
        const auto* effect = static_cast<const objects::SfxBlock*>(g->DisplayPtr->ObEffect);
        // A missing effect is read as type 0 so that it can be compared with the table's "none".
        // Kind 29, for example, must have a light but no glow.
        EXPECT_EQ(effect != nullptr ? effect->SfxType : 0, r.effect);
        EXPECT_EQ(g->DisplayPtr->ObLightCount > 0, r.lit);
        RemoveNetGhost(g);
        Frame();
    }
    // With every effect block taken a bolt stays far, and gives nothing back it did not take.
    std::vector<objects::SfxBlock*> taken;
    while (objects::SfxBlock* b = objects::AllocateSfxBlock()) taken.push_back(b);
    world::StrategyBlock* bolt = Ghost(kRemoteId, ++id, 35);
    MakeNetGhostNear(bolt);
    EXPECT_EQ(bolt->DisplayPtr, nullptr);
    // The pool was empty before the call, so a count above 0 would mean the failed attempt had
    // freed a block belonging to someone else.
    EXPECT_EQ(objects::NumFreeSfxBlocks(), 0);
    for (objects::SfxBlock* b : taken) objects::DeallocateSfxBlock(b);
}

TEST_F(NetGhostsTest, AFlareGhostSparksAndFlickersAndAPlayersLampLightsAtItsOffset) {
    objects::ResetParticleSystem();
    world::StrategyBlock* flare = Ghost(kRemoteId, 300, kGhostTypeFlare);
    MakeNetGhostNear(flare);
    ASSERT_NE(flare->DisplayPtr, nullptr);
    ASSERT_GT(flare->DisplayPtr->ObLightCount, 0);
    // No update arrives in these frames, so the sparks must come from the ghost's own frame
    // processing.
    Frames(5);
    EXPECT_GT(objects::NumActiveParticles(), 0);
    const int32_t bright = flare->DisplayPtr->ObLightList[0]->LightBright;
    // A quarter of the burn time left over 16 s, times a factor near 4.
    EXPECT_GT(bright, (16 << 16) / 16 * 3);
    // The limits work out to 65536 * 3 = 196608, excluded, and 65536 * 4 + 1 = 262145, included,
    // which leaves room for the flicker.
    EXPECT_LE(bright, (16 << 16) / 16 * 4 + 1);

    world::StrategyBlock* marine = Ghost(kRemoteId, -1, kGhostTypeMarine);
    MakeNetGhostNear(marine);
    NetGhostData& g = *GetNetGhostData(marine);
    g.flags |= kGhostLampOn;
    g.lampOffset = {128, -256, 384};
    Frame();
    ASSERT_GT(marine->DisplayPtr->ObLightCount, 0);
    // Takes the last entry of the light list as the lamp, so this relies on the lamp being added
    // after any other light.
    const world::LightBlock* lamp = marine->DisplayPtr->ObLightList[marine->DisplayPtr->ObLightCount - 1];
    shell::Vector3 expected = marine->DynPtr->Position;
    // AddVector adds into its second argument. For a marine at (100, -200, 300) the lamp belongs
    // at (228, -456, 684).
    shell::AddVector(g.lampOffset, expected);
    EXPECT_EQ(lamp->LightWorld, expected);
}

TEST_F(NetGhostsTest, LeavingPlayersTakeTheirGhostsWithThem) {
    Ghost(kRemoteId, -1, kGhostTypeMarine);
    Ghost(kRemoteId, 4, 29);
    Ghost(kRemoteId + 1, -1, kGhostTypeZharkrin);
    // Removal goes by owner alone, taking the player's ghost and its object together, whatever
    // their kinds. The other owner's count of 1 shows that it stops there.
    RemoveGhostsOfPlayer(kRemoteId);
    Frame();
    EXPECT_EQ(CountGhostsOfOwner(kRemoteId), 0);
    EXPECT_EQ(CountGhostsOfOwner(kRemoteId + 1), 1);
}

TEST_F(NetGhostsTest, AGhostOfARemotePickupGivesItsItemOnce) {
    world::StrategyBlock* weapon = Ghost(kRemoteId, 1, kGhostTypeInanimate, kGhostPickupWeapon, 7);
    world::StrategyBlock* disc = Ghost(kRemoteId, 2, 34);
    world::StrategyBlock* player = Ghost(kRemoteId, -1, kGhostTypeMarine);
    ASSERT_NE(weapon, nullptr);
    ASSERT_NE(disc, nullptr);
    int32_t kind = 0, id = 0;
    EXPECT_TRUE(GetGhostPickupItem(weapon, kind, id));
    EXPECT_EQ(kind, kGhostPickupWeapon);
    // The item's id is the second subtype the ghost was made with, and its kind the first.
    EXPECT_EQ(id, 7);
    // A disc in flight is no pickup until it lies still.
    EXPECT_FALSE(GetGhostPickupItem(disc, kind, id));
    DropDiscGhost(disc);
    EXPECT_TRUE(GetGhostPickupItem(disc, kind, id));
    EXPECT_EQ(kind, kGhostPickupAmmunition);
    // The disc was made with subtypes 0 and 0, so ammunition 18 follows from its being a disc and
    // not from the values it was given.
    EXPECT_EQ(id, 18);
    EXPECT_FALSE(GetGhostPickupItem(player, kind, id));
    EXPECT_FALSE(GetGhostPickupItem(nullptr, kind, id));

    // Taken: not again, while its owner is asked to remove it.
    ClearGhostPickupItem(weapon);
    EXPECT_FALSE(GetGhostPickupItem(weapon, kind, id));
    ClearGhostPickupItem(player);
    // Clearing must leave a ghost that is no pickup untouched, since subtype belongs to whatever
    // kind the record holds.
    EXPECT_EQ(GetNetGhostData(player)->subtype, 0);
    // No frame runs after the flagging, so the disc still exists when it is asked again. Without
    // this refusal it could be picked up a second time before it is released.
    world::FlagStrategyBlockForDestruction(disc);
    EXPECT_FALSE(GetGhostPickupItem(disc, kind, id));
}

}  // namespace
}  // namespace kov::net::test
