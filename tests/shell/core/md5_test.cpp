#include "shell/core/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kov::shell {
namespace {

std::string Hex(const uint8_t digest[kMd5DigestSize]) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < kMd5DigestSize; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

std::string DigestOf(const void* data, size_t length) {
    uint8_t digest[kMd5DigestSize];
    Md5Buffer(data, length, digest);
    return Hex(digest);
}

std::string DigestOf(const std::string& text) {
    return DigestOf(text.data(), text.size());
}

// Bytes that differ from block to block and within a word, so a misplaced load shows.
std::vector<uint8_t> Pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 17);
    return bytes;
}

TEST(Md5, Rfc1321TestSuite) {
    struct Row {
        const char* text;
        const char* digest;
    };
    const Row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Row& row : rows) EXPECT_EQ(DigestOf(row.text), row.digest) << '"' << row.text << '"';
}

// Lengths on both sides of where the padding needs a second block (56) and of the block edges; the
// digests were computed with coreutils md5sum over files of Pattern(length).
TEST(Md5, LengthsAroundBlockAndPaddingBoundaries) {
    struct Row {
        size_t length;
        const char* digest;
    };
    const Row rows[] = {
        {1, "47ed733b8d10be225eceba344d533586"},      {55, "96799d8bf84d94466fb1d4785f0eae6c"},
        {56, "bf9c6bb58c938814a38d99d564393a53"},     {57, "9eb14617df5fd442bf0c75940836ac23"},
        {63, "35692891f16306d06ba365a887de5dd3"},     {64, "c99cacee8808c930ea7a2a5f79a58599"},
        {65, "99f97c2c46e2953fc2c2b315db172a78"},     {119, "8c8f2677f6b4338b4477d6842ca735e3"},
        {120, "788134ee3f7a478b5eaaed0c7d6965f9"},    {121, "3c27de96862a8fab5949cd6f070d425c"},
        {127, "ae30800159a9a3dd3fa3ec647f999692"},    {128, "11e4554b8031fd4aa009f2ca792f8989"},
        {129, "af698300cb8bcf22d7a903741a5c394a"},    {1000, "709ab688f83f5e9c3050302d0274186c"},
        {100000, "3395d0c83dc13f45492a478f84a8a0af"},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> bytes = Pattern(row.length);
        EXPECT_EQ(DigestOf(bytes.data(), bytes.size()), row.digest) << row.length << " bytes";
    }
    EXPECT_EQ(DigestOf(std::string(64, '\0')), "3b5d3c7d207e37dceeedd301e35e2e58");
    EXPECT_EQ(DigestOf(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, BuildingBlocks) {
    Md5State state;
    Md5Init(state);
    uint8_t digest[kMd5DigestSize];
    // The starting words, low byte first.
    Md5CopyDigest(state, digest);
    EXPECT_EQ(Hex(digest), "0123456789abcdeffedcba9876543210");

    // The empty message is one block: 0x80, zeros, a zero bit length.
    uint8_t block[kMd5BlockSize] = {0x80};
    Md5Transform(state, block, 1);
    Md5CopyDigest(state, digest);
    EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");

    // Several blocks in one call equal one call per block.
    const std::vector<uint8_t> bytes = Pattern(5 * kMd5BlockSize);
    Md5State together, apart;
    Md5Init(together);
    Md5Init(apart);
    Md5Transform(together, bytes.data(), 5);
    for (size_t i = 0; i < 5; ++i) Md5Transform(apart, bytes.data() + i * kMd5BlockSize, 1);
    EXPECT_EQ(together, apart);
    Md5Transform(apart, bytes.data(), 0);
    EXPECT_EQ(together, apart);
}

TEST(Md5, IncrementalEqualsOneCallAtEverySplit) {
    const std::vector<uint8_t> bytes = Pattern(300);
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 200u, 300u}) {
        const std::string whole = DigestOf(bytes.data(), length);
        Md5Context context;
        uint8_t digest[kMd5DigestSize];
        for (size_t split = 0; split <= length; ++split) {
            context.Update(bytes.data(), split);
            context.Update(bytes.data() + split, length - split);
            context.Final(digest);
            ASSERT_EQ(Hex(digest), whole) << length << " bytes split at " << split;
        }
        // Three pieces, the middle one of every size that fits after the first.
        for (size_t first : {0u, 1u, 63u, 64u, 65u}) {
            if (first > length) continue;
            for (size_t middle = 0; first + middle <= length; ++middle) {
                context.Update(bytes.data(), first);
                context.Update(bytes.data() + first, middle);
                context.Update(bytes.data() + first + middle, length - first - middle);
                context.Final(digest);
                ASSERT_EQ(Hex(digest), whole) << length << " bytes as " << first << "+" << middle;
            }
        }
        for (size_t i = 0; i < length; ++i) context.Update(bytes.data() + i, 1);
        context.Final(digest);
        EXPECT_EQ(Hex(digest), whole) << length << " bytes one at a time";
    }
}

// The names of generators hash the level's name followed by the generator's name.
TEST(Md5, ContextHashesAConcatenation) {
    Md5Context context;
    context.Update("message ", 8);
    context.Update("digest", 6);
    uint8_t digest[kMd5DigestSize];
    context.Final(digest);
    EXPECT_EQ(Hex(digest), "f96b697d7cb7938d525a2f31aaf161d0");
    // Final leaves the context ready for the next text.
    context.Update("abc", 3);
    context.Final(digest);
    EXPECT_EQ(Hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace kov::shell
