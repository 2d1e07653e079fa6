// The save-block stream on its own: the buffer's growth, reading the loaded stream, and the checks that
// take a save file apart, each damage refused with its reason.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "frontend/save_slots.h"
#include "shell/core/bytes.h"
#include "shell/core/huffman.h"
#include "world/save_stream.h"
#include "world/world_test_seam.h"

namespace kov::world::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The size is written as given and not worked out from the payload, so a row can describe a
// damaged block. Block(2, 20, 12) is consistent, as 8 header bytes and 12 payload bytes make 20,
// while Block(2, 21, 12) claims one byte more than follows.
Bytes Block(int32_t type, int32_t size, size_t payload) {
    shell::ByteWriter w;
    w.I32(type);
    w.I32(size);
    for (size_t i = 0; i < payload; ++i) w.U8(static_cast<uint8_t>(i));
    return w.Take();
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A well-formed stream of the world's blocks: a destroyed name, a strategy block with a sub-block, the
// game state.
Bytes GoodBlocks() {
    // Each size counts the 8-byte header: 8 + 8 = 16, 8 + 32 = 40, 8 + 4 = 12 and 8 + 416 = 424,
    // 492 bytes in all. The sub-block follows its strategy block in the stream and is not counted
    // in the 40.
    return Join({Block(kSaveBlockDestroyedBlock, 16, 8), Block(kSaveBlockStrategyBlock, 40, 32),
                 Block(kSaveBlockTrackController, 12, 4), Block(kSaveBlockGameState, 424, 416)});
}

// The values have to be ones that ParseSaveFile accepts, because the undamaged file built from
// this header must parse with SaveFileError::None before the damaged variants mean anything.
Bytes HeaderBlock() {
    frontend::SaveGameHeader h;
    h.Species = 1;
    h.EpisodeLevel = 3;
    h.Difficulty = 2;
    h.VersionMajor = 1;
    const auto bytes = frontend::EncodeSaveGameHeader(h);
    return Bytes(bytes.begin(), bytes.end());
}

// The header goes first because BuildSaveFile expects it at the front of the buffer and returns
// nothing without it.
Bytes SaveFile(const Bytes& blocks) {
    return BuildSaveFile(Join({HeaderBlock(), blocks}));
}

// The save buffer and the loaded stream live outside the fixture and outlast a test, so both ends
// of each test reset them. The growth test relies on this: its first reservation must bring the
// capacity to exactly 100000.
class SaveStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSaveGame(); }
    void TearDown() override { ResetSaveGame(); }
};

TEST_F(SaveStreamTest, TheBufferGrowsInWholeStepsAndKeepsItsCapacity) {
    // A reservation has to hold at least the 8-byte block header, so 7 is refused.
    EXPECT_EQ(ReserveSaveBlock(7), nullptr);
    ASSERT_NE(ReserveSaveBlock(8), nullptr);
    EXPECT_EQ(SaveBufferCapacity(), 100000u);  // (8 + 0) / 100000 * 100000 + 100000
    ReserveSaveBlock(99992);  // exactly the room left: no growth
    EXPECT_EQ(SaveBufferCapacity(), 100000u);
    ReserveSaveBlock(8);  // (8 + 100000) / 100000 * 100000 + 100000
    EXPECT_EQ(SaveBufferCapacity(), 200000u);
    // 8 + 99992 + 8 = 100008, which also shows that the refused 7 bytes were not added.
    EXPECT_EQ(SaveBufferContents().size(), 100008u);
    // Resetting the buffer drops the contents but not the capacity, so the next reservation starts
    // again at the first byte.
    ResetSaveBuffer();
    EXPECT_TRUE(SaveBufferContents().empty());
    EXPECT_EQ(SaveBufferCapacity(), 200000u);
    uint8_t* room = ReserveSaveBlock(16);
    EXPECT_EQ(room, SaveBufferContents().data());
    // The reserved bytes read as zero up to the last of the 16, before the test has written any of
    // them.
    EXPECT_EQ(room[15], 0);
}

TEST_F(SaveStreamTest, ReadsTakeOnlyWholeBlocksOfTheTypeAsked) {
    const Bytes stream = Join({Block(2, 20, 12), Block(3, 12, 4), Block(19, 8, 0)});
    BeginLoadingSaveBlocks(stream);
    EXPECT_EQ(ReadNextSaveBlock(3), nullptr);  // a type-2 block is next: the read stays
    EXPECT_EQ(SaveBlocksRemaining(), stream.size());
    // The 20 bytes are the whole block, its header included, and not the 12 bytes of payload
    // alone.
    EXPECT_EQ(ReadNextSaveBlockBytes(2).size(), 20u);
    // This is type 3 again, refused a moment ago: it succeeds now only because the type-2 block
    // before it has been taken.
    const uint8_t* sub = ReadNextSaveBlock(3);
    ASSERT_NE(sub, nullptr);
    SaveBlockHeader header;
    // The pointer returned is to the start of the block, so its first 8 bytes decode as the
    // header.
    ReadSaveBlockHeader({sub, 8}, header);
    EXPECT_EQ(header.Type, 3);
    EXPECT_EQ(header.Size, 12);
    // A block of 8 bytes, all header and no payload, is still a valid block. The empty result
    // after it marks the end of the stream.
    EXPECT_EQ(ReadAnySaveBlock().size(), 8u);
    EXPECT_TRUE(ReadAnySaveBlock().empty());
    EndLoadingSaveBlocks();

    struct Row {
        const char* name;
        Bytes stream;
    };
    // The complete blocks here are 20 bytes long, so 21 is the smallest size that runs past the
    // end, and 7 is the largest that cannot cover the header.
    const Row bad[] = {
        {"size 0", Block(2, 0, 12)},
        {"size below the header", Block(2, 7, 12)},
        {"negative size", Block(2, -20, 12)},
        {"size past the end", Block(2, 21, 12)},
        {"header cut short", Bytes{2, 0, 0, 0, 20}},
    };
    for (const Row& row : bad) {
        SCOPED_TRACE(row.name);
        BeginLoadingSaveBlocks(row.stream);
        EXPECT_TRUE(ReadNextSaveBlockBytes(2).empty());
        EXPECT_TRUE(ReadAnySaveBlock().empty());
        // A refused read does not advance, so the count of bytes remaining stays above zero. A
        // loop over the blocks must therefore stop on an empty result and not wait for the count
        // to reach zero.
        EXPECT_EQ(SaveBlocksRemaining(), row.stream.size());
        EndLoadingSaveBlocks();
    }
}

TEST_F(SaveStreamTest, TheBlockWalkRefusesDamagedBlocks) {
    struct Row {
        const char* name;
        Bytes stream;
        SaveFileError error;
        size_t offset;
    };
    const Bytes good = GoodBlocks();
    // The offset is where the offending block starts, or the stream's length if all is well. In
    // the negative-size row the first block is 16 bytes long, so the bad one starts at 16. In the
    // row past the end, the last block has 8 + 16 = 24 bytes but claims 25.
    const Row rows[] = {
        {"whole", good, SaveFileError::None, good.size()},
        {"empty", {}, SaveFileError::None, 0},
        {"size 0", Join({good, Block(4, 0, 16)}), SaveFileError::BlockTooSmall, good.size()},
        {"size 4", Join({Block(4, 4, 16)}), SaveFileError::BlockTooSmall, 0},
        {"negative size", Join({Block(1, 16, 8), Block(4, -8, 16)}), SaveFileError::BlockTooSmall, 16},
        {"past the end", Join({good, Block(4, 25, 16)}), SaveFileError::BlockPastEnd, good.size()},
        {"a header cut short", Join({good, Bytes{4, 0, 0}}), SaveFileError::BlockPastEnd, good.size()},
        {"type 20", Join({Block(20, 24, 16)}), SaveFileError::BadBlockType, 0},
        {"negative type", Join({Block(-1, 24, 16)}), SaveFileError::BadBlockType, 0},
        {"destroyed name of 12 bytes", Join({Block(1, 12, 4)}), SaveFileError::BadBlockSize, 0},
        {"game state of 400 bytes", Join({Block(10, 400, 392)}), SaveFileError::BadBlockSize, 0},
        {"strategy block without its name", Join({Block(2, 16, 8)}), SaveFileError::BadBlockSize, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No row expects 99, so a walk that returned without setting the offset would fail here.
        size_t offset = 99;
        EXPECT_EQ(ValidateSaveBlockStream(row.stream, &offset), row.error);
        EXPECT_EQ(offset, row.offset);
    }
}

TEST_F(SaveStreamTest, AFileIsTakenApartOnlyWhenEveryPartIsWhole) {
    const Bytes good = SaveFile(GoodBlocks());
    ASSERT_FALSE(good.empty());
    SaveFileContents contents;
    ASSERT_EQ(ParseSaveFile(good, contents), SaveFileError::None);
    EXPECT_EQ(contents.header, HeaderBlock());
    EXPECT_EQ(contents.blocks, GoodBlocks());

    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Overwrites four bytes of the good file, low byte first, and leaves the rest alone, so that
    // each row damages a single field. For example, word(4, 1 << 30) puts 0, 0, 0, 0x40 over the
    // header block's size.
    auto word = [&](size_t offset, int32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return b;
    };
    // These rows damage the blocks before compression. The header and the compressed part are then
    // intact, and the error has to come from the walk over the decompressed blocks.
    auto withBlocks = [](const Bytes& blocks) { return SaveFile(blocks); };
    constexpr size_t kCompressed = kSaveFileHeaderSize;
    struct Row {
        const char* name;
        Bytes file;
        SaveFileError error;
    };
    // The order of the checks shows in the errors: the header block, its values, the compressed
    // block, then the blocks inside. The data length of 900 is refused because the good blocks
    // decode to only 492 bytes.
    const Row rows[] = {
        {"empty", {}, SaveFileError::Empty},
        {"cut inside the header", cut(100), SaveFileError::BadHeaderBlock},
        {"only the header", cut(kSaveFileHeaderSize), SaveFileError::NoCompressedBlock},
        {"cut inside the compressed block", cut(good.size() - 4), SaveFileError::BadCompressedBlock},
        {"header of type 1", word(0, 1), SaveFileError::BadHeaderBlock},
        {"header size 0", word(4, 0), SaveFileError::BadHeaderBlock},
        {"header size past the file", word(4, 1 << 30), SaveFileError::BadHeaderBlock},
        {"difficulty 7 in the header", word(24, 7), SaveFileError::BadHeaderValues},
        {"no magic after the header", word(kCompressed, 0x58585858), SaveFileError::NoCompressedBlock},
        {"stream length past the file", word(kCompressed + 8, 1 << 24), SaveFileError::BadCompressedBlock},
        {"stream length not whole words", word(kCompressed + 8, 6), SaveFileError::BadCompressedBlock},
        {"data length too large", word(kCompressed + 12, 1 << 30), SaveFileError::BadCompressedBlock},
        {"data length longer than decoded", word(kCompressed + 12, 900), SaveFileError::BadCompressedBlock},
        {"a block of size 0 inside", withBlocks(Join({GoodBlocks(), Block(4, 0, 16)})),
         SaveFileError::BlockTooSmall},
        {"a negative size inside", withBlocks(Join({Block(4, -4, 16)})), SaveFileError::BlockTooSmall},
        {"a wrong type inside", withBlocks(Join({GoodBlocks(), Block(27, 24, 16)})),
         SaveFileError::BadBlockType},
        {"a block past the end inside", withBlocks(Join({Block(4, 400, 16)})), SaveFileError::BlockPastEnd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SaveFileContents out;
        // Stale contents are put in first, so the test shows that a failed parse empties the
        // output and does not just leave it untouched.
        out.blocks = {1, 2, 3};
        EXPECT_EQ(ParseSaveFile(row.file, out), row.error);
        EXPECT_TRUE(out.blocks.empty());
        EXPECT_TRUE(out.header.empty());
        EXPECT_NE(SaveFileErrorText(row.error), nullptr);
    }
}

TEST_F(SaveStreamTest, TheFileIsTheHeaderPlainThenTheRestCompressed) {
    const Bytes buffer = Join({HeaderBlock(), GoodBlocks()});
    const Bytes file = BuildSaveFile(buffer);
    // This has to stop the test on failure, because the comparison and the subspan below read that
    // far into the file.
    ASSERT_GE(file.size(), kSaveFileHeaderSize + shell::kHuffmanHeaderSize);
    const Bytes header = HeaderBlock();
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    // 164 is where the plain header ends. The decompressor is given everything from there on, its
    // own header included.
    const std::optional<Bytes> rest = shell::HuffmanDecompress(std::span<const uint8_t>(file).subspan(164));
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(*rest, GoodBlocks());
    // Without the header block first there is nothing to write.
    EXPECT_TRUE(BuildSaveFile(GoodBlocks()).empty());
}

}  // namespace
}  // namespace kov::world::test
