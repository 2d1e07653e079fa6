// Dynamics blocks: the pool, the template table, the per-frame report pool and the stored image.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "shell/core/bytes.h"
#include "world/dynamics_block.h"

namespace kov::world {
namespace {

// 65536 is 1.0 in 16.16 fixed point, so this is the matrix that turns nothing.
constexpr shell::Matrix3 kIdentity{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};

// The block pool and the report pool sit behind free functions and outlive a test, so both are
// refilled before each one. The exact indices and free counts expected below, such as 999 for the
// first block, hold only from that full state.
class DynamicsBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitialiseDynamicsBlocks();
        ResetCollisionReports();
    }
    void TearDown() override { InitialiseDynamicsBlocks(); }
};

// Collecting the pointers in a set shows that no block is handed out twice: a repeat would leave
// fewer than 1000 entries. The modulo keeps the template number within the table while the loop
// runs far past its end.
TEST_F(DynamicsBlockTest, ThePoolHandsOutAThousandBlocksFromTheTopOfItsStack) {
    std::set<DYNBLOCK*> taken;
    DYNBLOCK* first = AllocateDynamicsBlock(0);
    EXPECT_EQ(DynamicsBlockIndex(first), 999);
    taken.insert(first);
    for (int i = 1; i < kMaxDynamicsBlocks; ++i) {
        DYNBLOCK* b = AllocateDynamicsBlock(i % kDynamicsTemplateCount);
        ASSERT_NE(b, nullptr) << i;
        taken.insert(b);
    }
    EXPECT_EQ(taken.size(), 1000u);
    EXPECT_EQ(NumFreeDynamicsBlocks(), 0);
    EXPECT_EQ(AllocateDynamicsBlock(0), nullptr);

    // The set is ordered by address, so this picks a block from the middle rather than the last
    // one taken. With the pool empty, the one block given back is the only one the next allocation
    // can return.
    DYNBLOCK* released = *std::next(taken.begin(), 500);
    DeallocateDynamicsBlock(released);
    EXPECT_EQ(AllocateDynamicsBlock(3), released);
}

// A block pushed twice onto the free stack would later have two owners, so a release has to check
// that the pointer belongs to the pool and is in use.
TEST_F(DynamicsBlockTest, ReleasingABlockTwiceOrAForeignPointerChangesNothing) {
    DYNBLOCK* a = AllocateDynamicsBlock(0);
    DYNBLOCK* b = AllocateDynamicsBlock(0);
    DeallocateDynamicsBlock(a);
    DeallocateDynamicsBlock(a);
    // A record on the test's own stack is a valid DYNBLOCK but has no place in the pool.
    DYNBLOCK outside;
    DeallocateDynamicsBlock(&outside);
    DeallocateDynamicsBlock(nullptr);
    // Two of the 1000 blocks were taken and one release counted: 1000 - 2 + 1 = 999. The repeated,
    // foreign and null releases add nothing.
    EXPECT_EQ(NumFreeDynamicsBlocks(), 999);
    // Without the guard the two allocations below would both return a.
    DYNBLOCK* c = AllocateDynamicsBlock(0);
    DYNBLOCK* d = AllocateDynamicsBlock(0);
    EXPECT_EQ(c, a);
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
}

// One row of the template table as the record must read after allocation.
struct TemplateRow {
    int32_t number;
    // False means that OrientMat is expected to be all zero, not that it holds some other
    // rotation.
    bool identity;
    shell::Vector3 gravity;
    int32_t reservedWord;
    int32_t elasticity;
    int32_t mass;
    int32_t type;
    int32_t gravityMode;
    uint32_t flags;
};

// Each row allocates from its own template number and keeps the block, which the pool of 1000
// easily covers. The listed fields are checked one by one, then the remainder is checked as a
// whole, so a stray value in an unlisted field fails too.
TEST_F(DynamicsBlockTest, EveryTemplateHoldsItsDocumentedValuesAndZeroElsewhere) {
    // The y axis grows downwards, so a positive y is a pull towards the floor. Row 12 has -65536
    // and is pulled up.
    const shell::Vector3 down{0, 65536, 0};
    const TemplateRow rows[] = {
        {0, false, down, 0, 0, 160, 3, 0, 0xB},         {1, false, down, 1, 0, 100, 3, 1, 0x9},
        {2, false, {}, 0, 16384, 20, 3, 2, 0x103},      {3, false, {}, 0, 65536, 40, 3, 0, 0x104},
        {4, true, {}, 0, 0, 30, 0, 0, 0x403},           {5, true, {}, 0, 0, 100, 3, 0, 0x13},
        {6, true, {}, 1, 16384, 65536, 3, 2, 0x10003},  {7, true, {}, 0, 16384, 20, 3, 2, 0x8002},
        {8, false, down, 1, 0, 160, 3, 0, 0xB},         {9, false, down, 1, 0, 160, 1, 0, 0x1B},
        {10, true, {}, 0, 0, 1, 3, 0, 0x226},           {11, true, {}, 0, 0, 1, 3, 0, 0x483},
        {12, true, {0, -65536, 0}, 0, 0, 1, 0, 0, 0x1}, {13, true, {}, 0, 0, 100, 3, 0, 0x43},
    };
    for (const TemplateRow& row : rows) {
        SCOPED_TRACE(row.number);
        DYNBLOCK* b = AllocateDynamicsBlock(row.number);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->OrientMat, row.identity ? kIdentity : shell::Matrix3{});
        // The previous orientation is the identity for each row, even where the current matrix
        // starts as zero.
        EXPECT_EQ(b->PrevOrientMat, kIdentity);
        EXPECT_EQ(b->GravityDirection, row.gravity);
        EXPECT_EQ(b->ReservedWord, row.reservedWord);
        EXPECT_EQ(b->Elasticity, row.elasticity);
        EXPECT_EQ(b->Mass, row.mass);
        EXPECT_EQ(b->DynamicsType, row.type);
        EXPECT_EQ(b->GravityMode, row.gravityMode);
        EXPECT_EQ(b->DynFlags, row.flags);
        // Everything else is zero: blank out the listed fields and compare with an empty record.
        DYNBLOCK rest = *b;
        rest.OrientMat = {};
        rest.PrevOrientMat = {};
        rest.GravityDirection = {};
        rest.ReservedWord = rest.Elasticity = rest.Mass = rest.DynamicsType = rest.GravityMode = 0;
        rest.DynFlags = 0;
        // Comparing the two images covers the remaining stored fields without naming them, so a
        // field added to the image is checked here as well.
        shell::ByteWriter restImage, zeroImage;
        WriteDynamicsBlockImage(rest, restImage);
        WriteDynamicsBlockImage(DYNBLOCK{}, zeroImage);
        EXPECT_EQ(restImage.Buffer(), zeroImage.Buffer());
        // The image writes the report head as zero whatever it holds, so the comparison above
        // cannot catch a stale pointer and the field needs its own check.
        EXPECT_EQ(b->CollisionReports, nullptr);
    }
}

// The block is dirtied in its first allocation and taken again with another template. Fields that
// template 4 leaves at zero must be overwritten as well, or a new owner would inherit the old
// position and box.
TEST_F(DynamicsBlockTest, AnAllocationCopiesTheWholeTemplateOverWhatTheBlockHeld) {
    DYNBLOCK* b = AllocateDynamicsBlock(0);
    b->Position = {1, 2, 3};
    b->DynFlags = 0xFFFFFFFF;
    b->BoxCorners[7] = {9, 9, 9};
    DeallocateDynamicsBlock(b);
    DYNBLOCK* again = AllocateDynamicsBlock(4);
    // The checks below mean something only if this is the very block that was dirtied, which
    // follows from the last block released being the first one reused.
    ASSERT_EQ(again, b);
    EXPECT_EQ(again->Position, shell::Vector3{});
    EXPECT_EQ(again->DynFlags, 0x403u);
    EXPECT_EQ(again->BoxCorners[7], shell::Vector3{});
}

// Records are taken from index 399 down to 0 for a single owner, so the test sees both the order
// of the pool and the order of one full chain.
TEST_F(DynamicsBlockTest, ReportsComeFromTheLastRecordDownAndRunOutAtFourHundred) {
    DYNBLOCK* b = AllocateDynamicsBlock(0);
    std::vector<CollisionReport*> got;
    for (int i = 0; i < kMaxCollisionReports; ++i) {
        CollisionReport* r = AllocateCollisionReport(b);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(CollisionReportIndex(r), kMaxCollisionReports - 1 - i);
        got.push_back(r);
    }
    EXPECT_EQ(AllocateCollisionReport(b), nullptr);
    EXPECT_EQ(NumFreeCollisionReports(), 0);
    // The chain lists them in the order they were taken.
    int n = 0;
    for (CollisionReport* r = b->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        // Stops the walk if the chain loops back on itself, and keeps the index into got within
        // its range.
        ASSERT_LT(n, kMaxCollisionReports);
        EXPECT_EQ(r, got[static_cast<size_t>(n)]);
        ++n;
    }
    EXPECT_EQ(n, kMaxCollisionReports);
    ResetCollisionReports();
    EXPECT_EQ(NumFreeCollisionReports(), kMaxCollisionReports);
}

// The report for b is taken between the two for a, so the chains must be kept per block and not
// follow the order of the pool. New reports go to the tail: a lists first, then second.
TEST_F(DynamicsBlockTest, TwoContactsAreListedInTheOrderFound) {
    DYNBLOCK* a = AllocateDynamicsBlock(0);
    DYNBLOCK* b = AllocateDynamicsBlock(0);
    CollisionReport* first = AllocateCollisionReport(a);
    CollisionReport* other = AllocateCollisionReport(b);
    CollisionReport* second = AllocateCollisionReport(a);
    EXPECT_EQ(a->CollisionReports, first);
    EXPECT_EQ(first->NextCollisionReportPtr, second);
    EXPECT_EQ(second->NextCollisionReportPtr, nullptr);
    EXPECT_EQ(b->CollisionReports, other);
    EXPECT_EQ(other->NextCollisionReportPtr, nullptr);
    // A report without an owner is refused although only three of the 400 records are in use.
    EXPECT_EQ(AllocateCollisionReport(nullptr), nullptr);
}

// An image whose 32-bit word k holds k + 1, read into a block: each field lands at its offset.
TEST_F(DynamicsBlockTest, TheImageKeepsEveryFieldAtItsDocumentedOffset) {
    // Each word gets a different, non-zero value, so a field read from the wrong offset, or not
    // read at all, shows up as a wrong number.
    shell::ByteWriter words;
    for (uint32_t k = 0; k < kDynamicsBlockImageSize / 4; ++k) words.U32(k + 1);
    ASSERT_EQ(words.Size(), kDynamicsBlockImageSize);
    shell::ByteReader in(words.Buffer().data(), words.Size());
    DYNBLOCK b;
    ASSERT_TRUE(ReadDynamicsBlockImage(in, b));
    EXPECT_TRUE(in.AtEnd());
    // Turns a byte offset into the value stored there: offset 12 is word 3, which holds 12 / 4 + 1
    // = 4.
    auto word = [](size_t offset) { return static_cast<int32_t>(offset / 4 + 1); };
    EXPECT_EQ(b.OrientEuler.x, word(0));
    EXPECT_EQ(b.OrientMat.m11, word(12));
    // Three words after m11, so swapping rows and columns in the reader would fail here.
    EXPECT_EQ(b.OrientMat.m21, word(24));
    EXPECT_EQ(b.PrevOrientEuler.z, word(56));
    EXPECT_EQ(b.PrevOrientMat.m33, word(92));
    EXPECT_EQ(b.Position.x, word(96));
    EXPECT_EQ(b.PrevPosition.x, word(108));
    EXPECT_EQ(b.LinImpulse.x, word(120));
    EXPECT_EQ(b.LinVelocity.y, word(136));
    EXPECT_EQ(b.AngularVelocity.x, word(144));
    EXPECT_EQ(b.Reserved[0], word(156));
    EXPECT_EQ(b.CollisionReports, nullptr);  // the stored head is never a pointer
    EXPECT_EQ(b.GravityDirection.x, word(172));
    EXPECT_EQ(b.GravityHoldTime, word(184));
    EXPECT_EQ(b.ReservedWord, word(188));
    EXPECT_EQ(b.Elasticity, word(192));
    EXPECT_EQ(b.Mass, word(196));
    EXPECT_EQ(b.DynamicsType, word(200));
    EXPECT_EQ(b.GravityMode, word(204));
    EXPECT_EQ(b.DynFlags, static_cast<uint32_t>(word(208)));
    EXPECT_EQ(b.CollisionRadius, word(212));
    EXPECT_EQ(b.DisplacementLength, word(216));
    EXPECT_EQ(b.Displacement.x, word(220));
    EXPECT_EQ(b.BoxCorners[0].x, word(232));
    // The last corner checks the stride of the array: 232 + 7 * 12 + 8 = 324.
    EXPECT_EQ(b.BoxCorners[7].z, word(324));

    // Written back, the image is the same but for the report head, which is stored as 0.
    shell::ByteWriter out;
    WriteDynamicsBlockImage(b, out);
    std::vector<uint8_t> expected = words.Buffer();
    // Bytes 168 to 171 are the report head. It held 43 in the input and is the one word that does
    // not survive the round trip.
    for (size_t i = 168; i < 172; ++i) expected[i] = 0;
    EXPECT_EQ(out.Buffer(), expected);
}

TEST_F(DynamicsBlockTest, ASavedImageCarriesZeroInItsReportHead) {
    DYNBLOCK* b = AllocateDynamicsBlock(0);
    // The block needs a live report first, or the zero found in the image would prove nothing.
    ASSERT_NE(AllocateCollisionReport(b), nullptr);
    ASSERT_NE(b->CollisionReports, nullptr);
    shell::ByteWriter out;
    WriteDynamicsBlockImage(*b, out);
    ASSERT_EQ(out.Size(), kDynamicsBlockImageSize);
    shell::ByteReader check(out.Buffer().data(), out.Size());
    ASSERT_TRUE(check.Seek(168));
    EXPECT_EQ(check.U32(), 0u);
}

// The image is one word short. Mass lies at offset 196, well inside the part that is present, so a
// reader that filled the block as it went would leave 7 there instead of 42. The caller can
// therefore keep using its block after a failed read.
TEST_F(DynamicsBlockTest, AShortImageIsRefusedAndLeavesTheBlockAlone) {
    shell::ByteWriter words;
    for (uint32_t k = 0; k < kDynamicsBlockImageSize / 4 - 1; ++k) words.U32(7);
    shell::ByteReader in(words.Buffer().data(), words.Size());
    DYNBLOCK b;
    b.Mass = 42;
    EXPECT_FALSE(ReadDynamicsBlockImage(in, b));
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(b.Mass, 42);
}

}  // namespace
}  // namespace kov::world
