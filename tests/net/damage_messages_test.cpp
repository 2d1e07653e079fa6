// The damage records: their optional parts, the packed direction, and what a peer's damage may do.
#include <gtest/gtest.h>

#include <span>

#include "net/damage_messages.h"
#include "net/net_messages.h"
#include "net/session.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

// Writes damage records into the shared send buffer and reads them back from its bytes, checking
// sizes, optional parts and the limits put on what a peer sends. MakeDamageParts picks the parts
// for one of three record forms, a writer appends type byte and payload, and a reader takes the
// payload after the type byte. The receive functions then turn decoded parts into the profile and
// multiplier to apply. Buffer and game state are global, so they are reset before each case.
class DamageMessagesTest : public ::testing::Test {
protected:
    // The header mode is set explicitly because record sizes are compared as exact numbers. A
    // fresh game state also fixes the difficulty that Standard looks up.
    void SetUp() override {
        SetExtendedHeaderMode(false);
        ResetNetMessages();
        world::GameState() = world::GameStateRecord{};
    }
    void TearDown() override { ResetNetMessages(); }

    // The records written so far.
    static std::span<const uint8_t> Written() { return NetSendBufferBytes(); }
};

// Reads the difficulty at the time of the call, so it names the same table entry as long as the
// game state is left alone. Cases copy the result before they change an amount.
const player::DamageProfile& Standard(int32_t id) {
    return *player::GetDamageProfileAt(id, world::GameState().Difficulty);
}

TEST_F(DamageMessagesTest, TheShortAndTheFullFormsBothDecode) {
    // The standard profile, 1.0, nothing else: type, ids and flags only.
    LocalObjectDamagedRecord shortForm{7, 42, MakeDamageParts(DamageForm::LocalObject, Standard(5), shell::kFixedOne,
                                                               -1, -1, 0, nullptr)};
    WriteLocalObjectDamaged(shortForm);
    // One type byte, two four-byte ids and two bytes of flags make 11. The size function is given
    // the payload behind the type byte and so answers 10.
    ASSERT_EQ(Written().size(), 11u);
    EXPECT_EQ(Written()[0], NetMT_LocalObjectDamaged);
    EXPECT_EQ(GetLocalObjectDamagedSize(Written().subspan(1)), 10u);

    player::DamageProfile odd = Standard(5);
    // One changed amount makes the profile differ from the standard one for id 5, which forces the
    // whole profile into the record.
    odd.Amount1 = 1;
    const shell::Vector3 back{0, 0, -shell::kFixedOne};
    LocalObjectDamagedRecord full{7, 43, MakeDamageParts(DamageForm::LocalObject, odd, shell::kFixedOne / 2, 3, 4, 5,
                                                          &back)};
    WriteLocalObjectDamaged(full);
    ASSERT_EQ(Written().size(), 11u + 39u);
    // Records lie back to back without padding, so the second starts at byte 11, the length of the
    // first.
    const std::span<const uint8_t> second = Written().subspan(11);
    EXPECT_EQ(GetLocalObjectDamagedSize(second.subspan(1)), 38u);

    shell::ByteReader in(second.data() + 1, second.size() - 1);
    LocalObjectDamagedRecord read;
    ASSERT_TRUE(ReadLocalObjectDamaged(in, read));
    EXPECT_EQ(read.ownerId, 7);
    EXPECT_EQ(read.objectId, 43);
    EXPECT_EQ(read.parts.ProfileId(), 5);
    EXPECT_EQ(read.parts.profile.Amount1, 1);
    EXPECT_EQ(read.parts.multiplier, shell::kFixedOne / 2);
    EXPECT_EQ(read.parts.section, 3);
    EXPECT_EQ(read.parts.reactionType, 4);
    EXPECT_EQ(read.parts.reactionSubtype, 5);
    shell::Vector3 direction;
    ASSERT_TRUE(UnpackDamageDirection(read.parts.direction, direction));
    EXPECT_EQ(direction, back);

    // The same record object is read into again on purpose: flags of exactly 5 show that the bits
    // for optional parts left by the full record are gone. Without those parts the receiver fills
    // in its own standard profile and a multiplier of 1.0.
    shell::ByteReader first(Written().data() + 1, 10);
    ASSERT_TRUE(ReadLocalObjectDamaged(first, read));
    EXPECT_EQ(read.parts.flags, 5);
    EXPECT_EQ(ReceivedDamageProfile(read.parts, DamageForm::LocalObject, 1).Amount1, Standard(5).Amount1);
    EXPECT_EQ(ReceivedDamageMultiplier(read.parts), shell::kFixedOne);
}

// The flags alone decide how long a payload must be. Bytes 5, 0x10 are the little-endian word
// 0x1005, id 5 plus the multiplier bit, with no multiplier behind it. The second payload has flags
// 5 and one byte too many. Both are refused, so a reader must consume its input exactly.
TEST_F(DamageMessagesTest, ARecordLongerOrShorterThanItsFlagsSayIsRefused) {
    const uint8_t shortPayload[] = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0x10};  // flags promise a multiplier
    shell::ByteReader in(shortPayload, sizeof shortPayload);
    LocalObjectDamagedRecord r;
    EXPECT_FALSE(ReadLocalObjectDamaged(in, r));
    const uint8_t longPayload[] = {1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 9};
    shell::ByteReader in2(longPayload, sizeof longPayload);
    EXPECT_FALSE(ReadLocalObjectDamaged(in2, r));
}

TEST_F(DamageMessagesTest, DirectionsPackIntoTenBitFieldsWithoutWrapping) {
    struct Row {
        shell::Vector3 in, back;
    };
    const Row rows[] = {
        {{shell::kFixedOne, 0, 0}, {shell::kFixedOne, 0, 0}},    // +1.0 held at 511, not -512
        {{-shell::kFixedOne, 0, 0}, {-shell::kFixedOne, 0, 0}},  // straight along -x
        {{0, shell::kFixedOne, 0}, {0, shell::kFixedOne, 0}},
        {{0, 0, shell::kFixedOne}, {0, 0, shell::kFixedOne}},
    };
    for (const Row& row : rows) {
        const uint32_t word = PackDamageDirection(row.in);
        // Three ten-bit fields fill bits 0 to 29. The top two bits stay clear in a packed
        // direction.
        EXPECT_EQ(word & 0xC0000000u, 0u);
        shell::Vector3 back;
        ASSERT_TRUE(UnpackDamageDirection(word, back));
        // Ten bits cannot hold a component exactly, so the round trip is compared with a
        // tolerance.
        EXPECT_NEAR(back.x, row.back.x, 64);
        EXPECT_NEAR(back.y, row.back.y, 64);
        EXPECT_NEAR(back.z, row.back.z, 64);
    }
    // The x field is the lowest. Signed ten bits reach from -512 to 511, so an unclamped 512 for
    // +1.0 would read back as -512 and turn the direction round.
    EXPECT_EQ(PackDamageDirection({shell::kFixedOne, 0, 0}) & 0x3FF, 511u);
    shell::Vector3 none;
    // A word with the top bits set stands for no direction, and the unpacker reports that by
    // returning false.
    EXPECT_FALSE(UnpackDamageDirection(0xC0000000u, none));
}

// The receiver uses its own standard profile for the id as a ceiling and zero as a floor, amount
// by amount. 30000 drops to the standard amount, -500 rises to at least 0, and a standard amount
// below zero counts as 0. The multiplier is held between 0 and kMaxPeerDamageMultiplier in the
// same way.
TEST_F(DamageMessagesTest, APeersDamageNeverExceedsTheStandardProfileOrMultiplier) {
    DamageParts parts;
    parts.flags = 5 | kDamageFlagProfile | kDamageFlagMultiplier;
    parts.profile.Amount1 = 30000;
    parts.profile.Amount2 = -500;  // no healing either
    parts.profile.Amount4 = 30000;
    parts.multiplier = 1000 * shell::kFixedOne;
    const player::DamageProfile applied = ReceivedDamageProfile(parts, DamageForm::LocalObject, 1);
    const player::DamageProfile& standard = Standard(5);
    EXPECT_EQ(applied.Amount1, standard.Amount1);
    EXPECT_LE(applied.Amount2, std::max<int16_t>(standard.Amount2, 0));
    EXPECT_GE(applied.Amount2, 0);
    EXPECT_EQ(applied.Amount4, std::max<int16_t>(standard.Amount4, 0));
    EXPECT_EQ(ReceivedDamageMultiplier(parts), kMaxPeerDamageMultiplier);
    parts.multiplier = -shell::kFixedOne;
    EXPECT_EQ(ReceivedDamageMultiplier(parts), 0);
    // An id without a standard profile deals nothing through a full profile.
    parts.flags = 300 | kDamageFlagProfile;
    const player::DamageProfile none = ReceivedDamageProfile(parts, DamageForm::LocalObject, 1);
    EXPECT_EQ(none.Amount1 + none.Amount2 + none.Amount3 + none.Amount4 + none.Amount5 + none.Amount6, 0);
}

// Both records are made from the same arguments, yet take 31 and 33 bytes, because the form
// decides which parts are written and how the target is named. A part that a form does not carry
// is dropped when the parts are made.
TEST_F(DamageMessagesTest, TheOtherTwoFormsCarryOnlyTheirParts) {
    player::DamageProfile odd = Standard(3);
    odd.Amount2 = 2;
    const shell::Vector3 up{0, shell::kFixedOne, 0};
    InanimateObjectDamagedRecord inanimate{chunks::SBName::FromHalves(1, 2),
                                           MakeDamageParts(DamageForm::Inanimate, odd, 2 * shell::kFixedOne, 4, 1,
                                                           1, &up)};
    WriteInanimateObjectDamaged(inanimate);
    EXPECT_EQ(Written().size(), 31u);
    GhostHierarchyDamagedRecord hierarchy{9, MakeDamageParts(DamageForm::GhostHierarchy, odd, 2 * shell::kFixedOne,
                                                             4, 1, 1, &up)};
    WriteGhostHierarchyDamaged(hierarchy);
    ASSERT_EQ(Written().size(), 31u + 33u);
    // Skips the 31 bytes of the first record and the type byte of the second, which leaves 33 - 1
    // = 32 bytes of payload.
    shell::ByteReader in(Written().data() + 32, 32);
    GhostHierarchyDamagedRecord read;
    ASSERT_TRUE(ReadGhostHierarchyDamaged(in, read));
    EXPECT_EQ(read.parts.section, 4);
    shell::Vector3 direction;
    ASSERT_TRUE(UnpackDamageDirection(read.parts.direction, direction));
    EXPECT_NEAR(direction.y, shell::kFixedOne, 64);
}

}  // namespace
}  // namespace kov::net
