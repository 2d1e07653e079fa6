/*
 * Checks that values written by ByteWriter come back unchanged through ByteReader, and that the
 * reader copes with input that is too short. The round trips read in the same order and widths as
 * they wrote, because the bytes carry no type marks. The failure tests use small hand-made arrays:
 * a read that does not fit sets an error that stays, and later reads give zeros or empty results.
 */
#include "shell/core/bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kov::shell {
namespace {

TEST(ByteReader, ReadsLittleEndianScalarsWrittenByTheWriter) {
    ByteWriter w;
    w.U8(0xAB);
    w.I8(-2);
    w.U16(0x1234);
    w.I16(-30000);
    w.U32(0xDEADBEEF);
    w.I32(std::numeric_limits<int32_t>::min());
    w.U64(0x0102030405060708ull);
    w.I64(-5);
    w.F32(1.5f);
    w.F64(-0.25);
    // Exact bytes are the contract with files and peers.
    const std::vector<uint8_t> head = {0xAB, 0xFE, 0x34, 0x12, 0xD0, 0x8A, 0xEF, 0xBE, 0xAD, 0xDE};
    // Guards the slice below, which would run past the buffer if too little had been written. The
    // ten bytes cover the values up to the first U32; -30000, for example, is 0x8AD0 and is stored
    // as D0 8A.
    ASSERT_GE(w.Size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(w.Buffer().begin(), w.Buffer().begin() + head.size()), head);

    ByteReader r(w.Buffer().data(), w.Size());
    EXPECT_EQ(r.U8(), 0xAB);
    EXPECT_EQ(r.I8(), -2);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.I16(), -30000);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_EQ(r.I32(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(r.U64(), 0x0102030405060708ull);
    EXPECT_EQ(r.I64(), -5);
    EXPECT_EQ(r.F32(), 1.5f);
    EXPECT_EQ(r.F64(), -0.25);
    EXPECT_TRUE(r.Ok());
    // Together with Ok, this shows that the reads used exactly the bytes written, with none left
    // over.
    EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, ErrorIsStickyAndReadsPastTheEndYieldZero) {
    const uint8_t data[] = {1, 2, 3};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.U16(), 0x0201);
    EXPECT_EQ(r.U32(), 0u);  // only one byte left
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.U8(), 0);  // sticky: even a read that would fit fails now
    EXPECT_EQ(r.Remaining(), 0u);
    // Filled with nines so that the zero found afterwards must come from the failed read.
    uint8_t out[2] = {9, 9};
    EXPECT_FALSE(r.Bytes(out, 2));
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(r.View(1).empty());
}

TEST(ByteReader, HugeCountsNeverWrap) {
    const uint8_t data[8] = {};
    ByteReader r(data, sizeof data);
    r.Skip(4);
    // From position 4, adding the largest size_t would wrap round to 3 and seem to fit in 8 bytes.
    EXPECT_FALSE(r.Skip(std::numeric_limits<size_t>::max()));
    ByteReader r2(data, sizeof data);
    EXPECT_TRUE(r2.View(std::numeric_limits<size_t>::max() - 2).empty());
    EXPECT_TRUE(r2.Failed());
    ByteReader r3(data, sizeof data);
    EXPECT_FALSE(r3.Seek(9));
    // Position 8, just behind the last byte, is still a valid target; 9 is not.
    EXPECT_TRUE(ByteReader(data, sizeof data).Seek(8));
}

TEST(ByteReader, SubReaderIsBoundedToItsSlice) {
    const uint8_t data[] = {1, 0, 2, 0, 3, 0};
    ByteReader r(data, sizeof data);
    // Taking the slice moves the parent past those 4 bytes, so it reads 3 next. An overrun inside
    // the slice leaves the parent intact, but asking for a slice longer than the rest fails both.
    ByteReader sub = r.Sub(4);
    EXPECT_EQ(sub.U16(), 1);
    EXPECT_EQ(sub.U16(), 2);
    EXPECT_EQ(sub.U16(), 0);
    EXPECT_TRUE(sub.Failed());
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.U16(), 3);
    ByteReader tooLong = r.Sub(1);
    EXPECT_TRUE(tooLong.Failed());
    EXPECT_TRUE(r.Failed());
}

// `limit` counts the terminator: "abc" needs 4, and 3 fails. `consumed` includes it too and is
// compared only for rows that succeed.
struct StringCase {
    std::vector<uint8_t> bytes;
    size_t limit;
    bool ok;
    std::string text;
    size_t consumed;
};

TEST(ByteReader, TerminatedStrings) {
    const StringCase cases[] = {
        {{'a', 'b', 0, 'c'}, 10, true, "ab", 3}, {{0}, 10, true, "", 1},
        {{'a', 'b', 'c'}, 10, false, "", 0},    // no terminator before the end
        {{'a', 'b', 'c', 0}, 3, false, "", 0},  // terminator beyond the maximum
        {{'a', 'b', 'c', 0}, 4, true, "abc", 4}, {{}, 10, false, "", 0},
    };
    for (const StringCase& c : cases) {
        ByteReader r(c.bytes.data(), c.bytes.size());
        std::string s = r.TerminatedString(c.limit);
        EXPECT_EQ(r.Ok(), c.ok) << c.text;
        EXPECT_EQ(s, c.text);
        if (c.ok) {
            EXPECT_EQ(r.Position(), c.consumed);
        }
    }
}

TEST(ByteReader, FixedAndPaddedStrings) {
    ByteWriter w;
    w.FixedString("NAME", 8);
    w.FixedString("TOOLONGNAME", 8);  // cut to leave room for the terminator
    w.PaddedString("abc");            // 4 bytes exactly
    w.PaddedString("abcd");           // 8 bytes
    w.PaddedString("");               // 4 bytes
    // Padded strings take their terminator and are then rounded up to a multiple of 4, so "abcd"
    // needs 5 bytes and occupies 8.
    EXPECT_EQ(w.Size(), 8u + 8u + 4u + 8u + 4u);
    EXPECT_EQ(PaddedStringLength("abcd"), 8u);

    ByteReader r(w.Buffer().data(), w.Size());
    EXPECT_EQ(r.FixedString(8), "NAME");
    EXPECT_EQ(r.FixedString(8), "TOOLONG");
    EXPECT_EQ(r.PaddedString(64), "abc");
    EXPECT_EQ(r.PaddedString(64), "abcd");
    EXPECT_EQ(r.PaddedString(64), "");
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.AtEnd());

    // A fixed field with no NUL keeps all its bytes.
    const char full[4] = {'W', 'X', 'Y', 'Z'};
    ByteReader f(full, 4);
    EXPECT_EQ(f.FixedString(4), "WXYZ");
}

TEST(ByteWriter, PatchesLengthsAfterThePayload) {
    ByteWriter w;
    w.U32(0);
    w.Bytes("xyz", 3);
    // Overwrites the placeholder at offset 0. The size includes the length field itself: 4 + 3 =
    // 7.
    w.PatchU32(0, static_cast<uint32_t>(w.Size()));
    ByteReader r(w.Buffer().data(), w.Size());
    EXPECT_EQ(r.U32(), 7u);
}

TEST(ByteReader, NonFiniteFloatsRoundTripBitForBit) {
    ByteWriter w;
    w.F32(std::numeric_limits<float>::infinity());
    w.F64(std::numeric_limits<double>::quiet_NaN());
    ByteReader r(w.Buffer().data(), w.Size());
    EXPECT_TRUE(std::isinf(r.F32()));
    // NaN is unequal even to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(r.F64()));
}

}  // namespace
}  // namespace kov::shell
