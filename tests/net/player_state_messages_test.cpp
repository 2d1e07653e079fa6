// Player states between machines of one process over the in-memory network: a remote marine runs, fires
// and dies into a corpse ghost; a player standing still sends the short forms for 0.25 s, then a full
// state; a dead player watches the others in turn; every machine shows the same score table; states that
// name no species, class or weapon are refused.
#include "net/player_state_messages.h"

#include <gtest/gtest.h>

#include <utility>

#include "net/player_ghost_anim.h"
#include "net/score_display.h"
#include "npc/npc_animation_tables.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "player/weapon_templates.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "render/display.h"
#include "shell/core/bytes.h"
#include "tests/net/net_game_harness.h"
#include "world/hmodel_sections.h"
#include "tests/net/net_ghost_fixture.h"

namespace kov::net::test {
namespace {

using testing::NetGameMachines;

class PlayerStateTest : public NetGhostWorld {
protected:
    ~PlayerStateTest() override {
        player::DeInitialisePlayer();
        world::DestroyAllStrategyBlocks();
        player::ResetPlayerStatus();
    }
    // The local player: a marine standing on the floor with the pulse rifle.
    world::StrategyBlock* Player(shell::Vector3 at = {1000, -500, 2000}) {
        world::GameState().Species = world::kSpeciesMarine;
        world::GameState().Difficulty = 1;
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->DisplayPtr = world::AllocateDisplayBlock();
        player::InitialisePlayer(block, 1);
        if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(0);
        block->DynPtr->Position = block->DynPtr->PrevPosition = at;
        block->DynPtr->LinVelocity = block->DynPtr->LinImpulse = {};
        block->DynPtr->DynFlags |= world::kDynOnSurface;
        player::PlayerStatus& s = player::GetPlayerStatus();
        s.StatusFlags |= player::kPlayerAlive;
        s.CurrentSlot = 0;
        s.WeaponSlot[0].WeaponId = 0;
        s.WeaponSlot[0].State = 0;
        return block;
    }
    // Runs forward 300 units a frame.
    static void Run(world::StrategyBlock* p) {
        p->DynPtr->PrevPosition = p->DynPtr->Position;
        p->DynPtr->Position.z += 300;
        p->DynPtr->LinVelocity = {0, 0, 4800};
        player::GetPlayerStatus().ForwardSpeed = 4800 << 16;
    }
    // Machine 1 hosts and machine 2 joins; in the level machine 1's player runs for some frames.
    world::StrategyBlock* StartRunning(NetGameMachines& m, int32_t frames) {
        EXPECT_TRUE(m.Host(0));
        EXPECT_TRUE(m.JoinAll());
        m.Steps(4);
        m.StartLevel();
        world::StrategyBlock* p = Player();
        for (int32_t i = 0; i < frames; ++i) {
            Run(p);
            m.Step();
        }
        return p;
    }
    // The types of the records in the selected machine's send buffer.
    static std::vector<uint8_t> SentTypes() {
        std::vector<uint8_t> types;
        const std::span<const uint8_t> bytes = NetSendBufferBytes();
        size_t at = NetSendBuffer().headerSize;
        while (at < bytes.size()) {
            const size_t length = NetRecordLength(bytes.subspan(at));
            if (length == 0) break;
            types.push_back(bytes[at]);
            at += length;
        }
        return types;
    }
};

TEST_F(PlayerStateTest, ARemoteMarineRunsFiresAndDiesIntoACorpseGhostOnTheOtherMachine) {
    NetGameMachines m(2);
    // Running at one speed the short forms carry it between the full states of every quarter second.
    world::StrategyBlock* p = StartRunning(m, 12);
    const uint32_t runner = m.Id(1);
    m.Select(2);
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(runner), kPlayerGhostObjectId);
    ASSERT_NE(ghost, nullptr);
    NetGhostData& g = *GetNetGhostData(ghost);
    EXPECT_EQ(g.ghostKind, kGhostTypeMarine);
    EXPECT_EQ(g.sequenceCode, 0);  // running, not firing
    EXPECT_NEAR(ghost->DynPtr->Position.z, p->DynPtr->Position.z, 2000);
    EXPECT_EQ(g.velocity, (shell::Vector3{0, 0, 4800}));

    // Firing the rifle while running: the firing code, its loop sound and a muzzle flash.
    player::PlayerStatus& s = player::GetPlayerStatus();
    for (int32_t i = 0; i < 8; ++i) {
        Run(p);
        s.WeaponSlot[0].State = 1;
        m.BeforeSend([&](int32_t machine) {
            if (machine == 1) s.WeaponFiredMarker[player::kFiredMarkerPrimary] = 0;
        });
        m.Step();
    }
    m.Select(2);
    EXPECT_EQ(g.sequenceCode, 10);
    EXPECT_NE(g.sounds[kGhostWeaponLoop], sound::kNoSound);

    // Death: the dead code, then the corpse the owner announces, with its death sequence.
    m.BeforeSend({});
    s.WeaponSlot[0].State = 0;
    s.WeaponFiredMarker[0] = -1;
    s.StatusFlags &= ~player::kPlayerAlive;
    p->DynPtr->PrevPosition = p->DynPtr->Position;
    m.Steps(8);
    m.Select(2);
    EXPECT_EQ(g.sequenceCode, 1);
    EXPECT_EQ(g.sounds[kGhostWeaponLoop], sound::kNoSound);
    EXPECT_FALSE(m.Data(2).players[static_cast<size_t>(FindPlayerSlot(runner))].flags & kSlotAlive);
    const int32_t corpseId = 0x0B000123;
    TurnPlayerGhostIntoCorpse(ghost, corpseId);
    EXPECT_EQ(g.ghostKind, kGhostTypeCorpse);
    EXPECT_EQ(g.subtype2, kGhostTypeMarine);
    EXPECT_EQ(FindNetGhost(static_cast<int32_t>(runner), corpseId), ghost);
    EXPECT_EQ(FindNetGhost(static_cast<int32_t>(runner), kPlayerGhostObjectId), nullptr);
    const npc::DeathSequenceRow& row = npc::MarineDeathSequences[0];
    EXPECT_TRUE(PlayCorpseGhostDeathSequence(ghost, row.Id));
    EXPECT_FALSE(PlayCorpseGhostDeathSequence(ghost, 987654));  // a row id that names nothing
    EXPECT_EQ(g.effectTimer, 10 << 16);
}

// The killing blow leaves its wound on the corpse: a head shot the head, the chest-hurting blows the chest,
// other blows the section they struck (none named here: the body as a whole).
TEST_F(PlayerStateTest, TheKillingBlowWoundsTheCorpseWhereItStruck) {
    objects::RegisterCorpseKind();
    objects::RegisterDebrisKinds();  // what comes off goes with its block
    auto hurt = [](world::HModelSection* section) {
        if (section == nullptr) return true;  // severed and gone
        const int32_t start = section->Template != nullptr ? section->Template->StartHealth << 16 : 0;
        return section->Damage.Health < (start > 0 ? start : 5) || (section->SectionFlags & world::kSectionRemoved) != 0;
    };
    struct Case {
        const char* name;
        int32_t profileId;
        int32_t head, chest;  // 1 hurt, 0 untouched, -1 either (a torn chest may take what hangs from it)
    };
    for (const Case& c : {Case{"head shot", 30, 1, 0}, Case{"chest burst", 18, 0, 1}, Case{"chest bite", 50, -1, 1},
                          Case{"pulse rifle", 5, 0, 0}}) {
        SCOPED_TRACE(c.name);
        Player();
        const player::DamageProfile* profile = player::GetDamageProfile(c.profileId);
        ASSERT_NE(profile, nullptr);
        const shell::Vector3 front{0, 0, -shell::kFixedOne};
        player::PlayerIsKilled(profile, 1 << 16, &front);
        world::StrategyBlock* corpse = player::GetPlayerStatus().CorpseBlock;
        objects::CorpseData* data = objects::GetCorpseData(corpse);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->Model.RootSection, nullptr);
        world::HModelSection* root = data->Model.RootSection;
        if (c.head >= 0) {
            EXPECT_EQ(hurt(world::GetSectionByName(root, "head")), c.head == 1);
        }
        EXPECT_EQ(hurt(world::GetSectionByName(root, "chest")), c.chest == 1);
        player::DeInitialisePlayer();
        world::DestroyAllStrategyBlocks();
        player::ResetPlayerStatus();
    }
}

TEST_F(PlayerStateTest, ALocalDeathLeavesAHiddenCorpseHereAndTheGhostBecomesThatCorpseThere) {
    NetGameMachines m(2);
    world::StrategyBlock* p = StartRunning(m, 6);
    const uint32_t victim = m.Id(1);
    m.Select(2);
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(victim), kPlayerGhostObjectId);
    ASSERT_NE(ghost, nullptr);

    m.Select(1);
    objects::RegisterCorpseKind();  // the corpse's model goes with its block
    const player::DamageProfile* pulse = player::GetDamageProfile(5);
    ASSERT_NE(pulse, nullptr);
    player::PlayerIsKilled(pulse, 1 << 16, nullptr);
    world::StrategyBlock* corpse = player::GetPlayerStatus().CorpseBlock;
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->Kind, static_cast<int32_t>(world::BehaviourKind::Corpse));
    EXPECT_EQ(corpse->DynPtr->Position, p->DynPtr->Position);
    const objects::CorpseData* c = objects::GetCorpseData(corpse);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FormerKind, kGhostTypeMarine);
    EXPECT_EQ(c->Life, 10 << 16);
    EXPECT_NE(c->Model.RootSection, nullptr);
    ASSERT_NE(c->DeathRow, nullptr);
    // Made near at once, but hidden: the camera stands in it until the player respawns.
    ASSERT_NE(corpse->DisplayPtr, nullptr);
    EXPECT_TRUE(corpse->DisplayPtr->ObFlagsA & world::kObFlagNoDraw);
    const int32_t corpseId = NetObjectId(corpse);
    const int32_t row = c->DeathRow->Id;
    m.Steps(4);

    m.Select(2);
    NetGhostData& g = *GetNetGhostData(ghost);
    EXPECT_EQ(FindNetGhost(static_cast<int32_t>(victim), corpseId), ghost);
    EXPECT_EQ(g.ghostKind, kGhostTypeCorpse);
    EXPECT_EQ(g.subtype2, kGhostTypeMarine);
    const npc::DeathSequenceRow* played = npc::FindDeathSequenceById(npc::MarineDeathSequences, row);
    ASSERT_NE(played, nullptr);
    if (!(played->FromTemplate & npc::kDeathFromTemplate)) {
        EXPECT_EQ(g.model.SequenceType, played->SequenceType);
        EXPECT_EQ(g.model.SequenceSubtype, played->SequenceSubtype);
    }

    // Respawned, the player walks away from the body it left, which now shows.
    m.Select(1);
    player::RespawnPlayer(p);
    EXPECT_FALSE(corpse->DisplayPtr->ObFlagsA & world::kObFlagNoDraw);
}

TEST_F(PlayerStateTest, APlayerStandingStillSendsTheShortFormForAQuarterSecondThenAFullState) {
    GetNetGameSettings().limitSendRate = 1;
    world::StrategyBlock* p = Player();
    NetGameData& d = GetNetGameData();
    std::vector<uint8_t> types;
    for (int32_t frame = 0; frame < 7; ++frame) {
        ResetNetSendBuffer();
        AddNetMsg_PlayerState(p);
        types.push_back(SentTypes().at(0));
        d.gameTime += 4096;  // 1/16 s
    }
    EXPECT_EQ(types, (std::vector<uint8_t>{3, 4, 4, 4, 4, 3, 4}));
    // Turning sends the medium form; a weapon change the full state.
    ResetNetSendBuffer();
    p->DynPtr->OrientEuler.y = 1024;
    AddNetMsg_PlayerState(p);
    player::GetPlayerStatus().WeaponSlot[0].WeaponId = 7;
    AddNetMsg_PlayerState(p);
    EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{5, 3}));
    // Without the rate limit every state is full.
    GetNetGameSettings().limitSendRate = 0;
    ResetNetSendBuffer();
    AddNetMsg_PlayerState(p);
    AddNetMsg_PlayerState(p);
    EXPECT_EQ(SentTypes(), (std::vector<uint8_t>{3, 3}));
}

// A full state record from its fields.
std::vector<uint8_t> FullState(uint8_t kinds, shell::Vector3 at, uint8_t code, uint8_t weapon, uint16_t cloak,
                               uint32_t flags, uint32_t velocity = 0) {
    shell::ByteWriter w;
    w.U8(NetMT_PlayerState);
    w.U8(kinds);
    w.U32(PackPositionWord(at.x, 0));
    w.U32(PackPositionWord(at.y, 0));
    w.U32(PackPositionWord(at.z, 0));
    w.U8(code);
    w.U8(weapon);
    w.U16(cloak);
    w.U32(flags);
    w.U32(velocity);
    return w.Take();
}

class PlayerStateReaderTest : public PlayerStateTest {
protected:
    PlayerStateReaderTest() {
        NetGameData& d = GetNetGameData();
        for (uint32_t i = 0; i < 4; ++i) {
            d.players[i].id = kLocalId + i * 10;  // slot 0 is this machine
            d.players[i].flags = kSlotAlive | kSlotInPlay;
        }
        NetReceiveRules& r = GetNetReceiveRules();
        r.localId = kLocalId;
        for (uint32_t i = 0; i < 4; ++i) r.slotIds[i] = kLocalId + i * 10;
    }
    static void Receive(uint32_t sender, const std::vector<uint8_t>& record) {
        WalkNetMessageRecords(sender, record);
    }
    static constexpr uint32_t kAlive = kStateAlive | kStateInPlay | kStateNoVoice << kStateVoiceShift;
};

TEST_F(PlayerStateReaderTest, StatesNamingNoSpeciesClassOrWeaponAreRefusedAndMakeNoGhost) {
    const uint32_t sender = kLocalId + 10;
    struct Row {
        uint8_t kinds;
        uint8_t weapon;
        bool made;
    } rows[] = {{0x00, 0, true}, {0x03, 0, false}, {0x0C, 0, false}, {0xA0, 0, false}, {0x01, 25, false},
                {0x02, 24, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << int(r.kinds) << " " << int(r.weapon));
        if (world::StrategyBlock* old = FindNetGhost(static_cast<int32_t>(sender), -1)) {
            world::FlagStrategyBlockForDestruction(old);
            world::ProcessFlaggedStrategyBlocks();
        }
        const int64_t refused = NetRefusalCount(NetMT_PlayerState);
        Receive(sender, FullState(r.kinds, {0, -300, 0}, 12, r.weapon, 0, kAlive));
        world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(sender), -1);
        EXPECT_EQ(ghost != nullptr, r.made);
        EXPECT_EQ(NetRefusalCount(NetMT_PlayerState) - refused, r.made ? 0 : 1);
        if (ghost != nullptr) {
            EXPECT_NE(GetNetGhostData(ghost)->ghostKind, kGhostTypeVraskNPC);
        }
    }
}

TEST_F(PlayerStateReaderTest, AZharkrinGhostCloaksAndUncloaksWithItsSounds) {
    const uint32_t sender = kLocalId + 20;
    sound::TakeSoundsPlayedForTesting();
    std::vector<int32_t> cloakSounds;
    for (uint16_t cloak : {0, 300, 300, 0}) {
        Receive(sender, FullState(0x05, {0, -300, 0}, 2, 11, cloak, kAlive));
        for (const sound::PlayedSound& s : sound::TakeSoundsPlayedForTesting())
            if (s.number == 162 || s.number == 163) cloakSounds.push_back(s.number);
    }
    EXPECT_EQ(cloakSounds, (std::vector<int32_t>{162, 163}));
    // A dead Vrask player's ghost goes at the next full state.
    Receive(sender + 10, FullState(0x0A, {0, -300, 0}, 3, 0, 0, kAlive));
    ASSERT_NE(FindNetGhost(static_cast<int32_t>(sender + 10), -1), nullptr);
    Receive(sender + 10, FullState(0x0A, {0, -300, 0}, 3, 0, 0, kStateInPlay | kStateNoVoice << kStateVoiceShift));
    world::ProcessFlaggedStrategyBlocks();
    EXPECT_EQ(FindNetGhost(static_cast<int32_t>(sender + 10), -1), nullptr);
}

TEST_F(PlayerStateReaderTest, ADeadPlayerWatchesTheLivingInTurnAndOnlyTheWatchedMovesTheCamera) {
    world::StrategyBlock* p = Player({0, 0, 0});
    player::GetPlayerStatus().StatusFlags &= ~player::kPlayerAlive;
    NetGameData& d = GetNetGameData();
    d.players[0].flags = kSlotInPlay;  // this machine's player is dead
    d.players[2].flags = kSlotInPlay;  // so is slot 2's
    auto next = [&] {
        shell::UpdateFrameCounter();
        shell::UpdateFrameCounter();
        CycleObservedPlayer();
        return ObservedPlayerId();
    };
    EXPECT_EQ(next(), static_cast<int32_t>(kLocalId + 10));
    EXPECT_EQ(next(), static_cast<int32_t>(kLocalId + 30));
    EXPECT_EQ(next(), static_cast<int32_t>(kLocalId + 10));
    CycleObservedPlayer();  // the key held: once only
    EXPECT_EQ(ObservedPlayerId(), static_cast<int32_t>(kLocalId + 10));

    // The watched player's state moves the camera; another's does not.
    Receive(kLocalId + 30, FullState(0x00, {5000, -300, 0}, 12, 0, 0, kAlive));
    EXPECT_EQ(p->DynPtr->Position, (shell::Vector3{0, 0, 0}));
    Receive(kLocalId + 10, FullState(0x00, {7000, -300, 100}, 12, 0, 0, kAlive));
    Receive(kLocalId + 10, FullState(0x00, {7000, -300, 200}, 12, 0, 0, kAlive));
    EXPECT_EQ(p->DynPtr->Position, (shell::Vector3{7000, -300, 200}));
    EXPECT_TRUE(GetNetGhostData(FindNetGhost(static_cast<int32_t>(kLocalId + 10), -1))->flags & kGhostNotDrawn);
    // Not watching: nobody's state moves it.
    StopObservingPlayer();
    Receive(kLocalId + 10, FullState(0x00, {9000, -300, 0}, 12, 0, 0, kAlive));
    EXPECT_EQ(p->DynPtr->Position, (shell::Vector3{7000, -300, 200}));
    // The watched player's death ends the watching.
    ObservePlayer(static_cast<int32_t>(kLocalId + 10));
    d.players[1].flags = kSlotInPlay;
    CheckObservedPlayer();
    EXPECT_EQ(ObservedPlayerId(), 0);
}

TEST_F(PlayerStateTest, EveryMachineShowsTheSameScoreTable) {
    NetGameMachines m(3);
    ASSERT_TRUE(m.Host(0, [](NetGameSettings& s) {
        s.timeLimit = 10;
        s.scoreLimit = 0;
    }));
    ASSERT_TRUE(m.JoinAll());
    m.Steps(4);
    m.StartLevel();
    m.ShowPlayersToEachOther();
    // A frame between deaths: a dead player dies again only once back in play.
    for (const auto& [victim, killer] : {std::pair{2, 1}, {3, 1}, {1, 3}, {3, 3}}) {
        m.Step();
        m.Kill(victim, killer);
    }
    m.Steps(120);
    // The host booked all four, each from the body it saw fall.
    const NetGameData& host = m.Data(1);
    EXPECT_EQ(host.players[0].kills[1], 1);
    EXPECT_EQ(host.players[0].kills[2], 1);
    EXPECT_EQ(host.players[2].kills[0], 1);
    EXPECT_EQ(host.players[2].kills[2], 1);
    std::vector<std::vector<std::string>> tables;
    for (int32_t i = 1; i <= 3; ++i) {
        m.Select(i);
        std::vector<std::string> table;
        for (const ScoreTableCell& c : ScoreTableCells())
            if (c.y < render::ScreenHeight() - 20) table.push_back(std::to_string(c.x) + "," + std::to_string(c.y) + " " + c.text);
        tables.push_back(table);
    }
    EXPECT_EQ(tables[1], tables[0]);
    EXPECT_EQ(tables[2], tables[0]);
    // Three rows of three kill columns, score and points conceded.
    EXPECT_EQ(tables[0].size(), 3u + 2u + 3u * (2u + 3u + 2u));
    m.Select(1);
    GetNetGameData().gameTime = 125 * 65536 + 32768;
    EXPECT_NE(NetworkTimeLine().find("00:07:55"), std::string::npos);
}

TEST_F(PlayerStateTest, TheMirrorImageMadeAtEachLevelStartIsFreedAtTheEnd) {
    const int64_t before = shell::OutstandingAllocations();
    world::GameState().Species = world::kSpeciesMarine;
    for (int32_t start = 0; start < 5; ++start) InitialisePlayersMirrorImage();  // restarts
    ASSERT_NE(PlayersMirrorImage(), nullptr);
    EXPECT_NE(PlayersMirrorImage()->model.RootSection, nullptr);
    const int64_t one = shell::OutstandingAllocations();
    InitialisePlayersMirrorImage();
    EXPECT_EQ(shell::OutstandingAllocations(), one);
    DeallocatePlayersMirrorImage();
    EXPECT_EQ(PlayersMirrorImage(), nullptr);
    EXPECT_EQ(shell::OutstandingAllocations(), before);
}

TEST_F(PlayerStateTest, TheImageSeenFromOutsideFollowsTheLocalPlayersPlaceBodyWeaponAndSpecies) {
    const int64_t before = shell::OutstandingAllocations();
    GetNetGameSettings().netState = kNetStatePlaying;
    world::StrategyBlock* p = Player({1500, -500, 2500});
    Run(p);
    DrawPlayersExternalImage();
    const NetGhostData* image = PlayersExternalImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ghostKind, kGhostTypeMarine);
    EXPECT_NE(image->model.RootSection, nullptr);
    EXPECT_EQ(image->sequenceCode, 0);  // running forwards
    EXPECT_EQ(image->weapon, 0);
    EXPECT_EQ(PlayersExternalImageDisplay()->ObWorld, p->DynPtr->Position);
    EXPECT_EQ(PlayersExternalImageDisplay()->ObHModel, &image->model);
    // Never a block of the table: nothing else finds it or runs it.
    EXPECT_EQ(FindNetGhost(image->ownerId, kPlayerGhostObjectId), nullptr);

    // Standing still with the minigun: its model, the still code.
    player::GetPlayerStatus().WeaponSlot[0].WeaponId = 7;
    p->DynPtr->PrevPosition = p->DynPtr->Position;
    player::GetPlayerStatus().ForwardSpeed = 0;
    DrawPlayersExternalImage();
    EXPECT_EQ(image->weapon, 7);
    EXPECT_EQ(image->sequenceCode, 12);
    EXPECT_EQ(image->model.RootTemplate, PlayerGhostTemplate(kGhostTypeMarine, 7));

    // A Zharkrin now: the image changes species with the player.
    world::GameState().Species = world::kSpeciesZharkrin;
    player::GetPlayerStatus().WeaponSlot[0].WeaponId = 11;
    DrawPlayersExternalImage();
    ASSERT_NE(PlayersExternalImage(), nullptr);
    EXPECT_EQ(PlayersExternalImage()->ghostKind, kGhostTypeZharkrin);
    EXPECT_EQ(PlayersExternalImage()->model.RootTemplate, PlayerGhostTemplate(kGhostTypeZharkrin, 11));

    DeallocatePlayersMirrorImage();
    EXPECT_EQ(PlayersExternalImage(), nullptr);
    player::DeInitialisePlayer();
    world::DestroyAllStrategyBlocks();
    EXPECT_EQ(shell::OutstandingAllocations(), before);
}

}  // namespace
}  // namespace kov::net::test
