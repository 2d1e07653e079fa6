// The sound chunks: the placed sound's size rule and names, its block name from the object name alone,
// numbered sounds, and malformed payloads.
#include <gtest/gtest.h>

#include <functional>

#include "chunks/sound.h"
#include "shell/core/md5.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using SoundChunksTest = ChunkFixture;
using BuildFn = std::function<void(ChunkBuilder&)>;

Bytes FileOf(const BuildFn& build) {
    ChunkBuilder b;
    build(b);
    return b.FileImage();
}

// A placed sound with `padding` zeros after the names.
void PlacedSound(ChunkBuilder& b, std::string_view object, std::string_view sound, size_t padding) {
    // Ten four-byte words precede the names. The padding is the caller's to work out, because an
    // image compares equal after a round trip only if it already has the length the size rule
    // gives.
    b.Begin("SOUNDOB2").I32s({1, -2, 3}).U32(0x80000000u).U32(4000).I32s({100, 20, 0x3, 8, 9});
    b.Terminated(object).Terminated(sound).Zeros(padding).End();
}

TEST_F(SoundChunksTest, PlacedSoundSizes) {
    struct Row {
        const char* name;
        const char* object;
        const char* sound;
        int32_t size;
    };
    // n is the 12 bytes of identifier and length, the 40 of words, the object name with its NUL,
    // and the sound name's characters, or 1 if it is empty. The size is the next multiple of four
    // above n, even when n is one already. "abcde" and "abcdef" give 52 + 6 + 6 = 64, so 68; two
    // empty names give 52 + 1 + 1 = 54, so 56. That step past n leaves room for the NUL of a sound
    // name, which n does not count.
    const Row rows[] = {
        {"object_5_sound_6", "abcde", "abcdef", 68},  // n = 64
        {"object_5_no_sound", "abcde", "", 60},       // n = 59
        {"object_2_no_sound", "ab", "", 60},          // n = 56: a whole word of zeros after the NULs
        {"object_2_sound_1", "ab", "c", 60},          // n = 56
        {"object_0_sound_0", "", "", 56},             // n = 54
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParentChunk root(nullptr, "ROOT");
        auto* chunk = new SoundObjectChunk(&root);
        chunk->objectName = row.object;
        chunk->soundName = row.sound;
        EXPECT_EQ(chunk->ComputeSize(), row.size);
        const ByteBlock block = chunk->MakeDataBlock();
        ASSERT_EQ(block.size(), static_cast<size_t>(row.size));

        // What is written reads back the same.
        ChunkBuilder b;
        b.Bytes(block);
        std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
        auto* again = file->FindChild<SoundObjectChunk>();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->objectName, row.object);
        EXPECT_EQ(again->soundName, row.sound);
        EXPECT_EQ(again->MakeDataBlock(), block);
    }
}

TEST_F(SoundChunksTest, PlacedSoundFields) {
    // 52 + 5 + 5 = 62 gives a size of 64, and the terminated names end at 63, hence one zero.
    const Bytes image = FileOf([](ChunkBuilder& b) { PlacedSound(b, "drip", "water", 1); });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* sound = file->FindChild<SoundObjectChunk>();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->position, (ChunkIntVector{1, -2, 3}));
    EXPECT_EQ(sound->innerRange, 0x80000000u);  // unsigned
    EXPECT_EQ(sound->outerRange, 4000u);
    EXPECT_EQ(sound->volume, 100);
    EXPECT_EQ(sound->pitch, 20);
    EXPECT_EQ(sound->flags, SoundObjectChunk::kFlagOffAtStart | SoundObjectChunk::kFlagPlaysOnce);
    EXPECT_EQ(sound->words[1], 9);
    EXPECT_TRUE(sound->HasSound());
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(SoundChunksTest, TheBlockNameDependsOnTheObjectNameAlone) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        // The paddings 0, 2 and 3 follow from the size rule. The first has 52 + 9 + 6 = 67, so 68,
        // which its terminated names fill exactly; the second ends at 62 and is filled to 64, the
        // third ends at 69 and is filled to 72.
        PlacedSound(b, "fountain", "splash", 0);
        PlacedSound(b, "fountain", "", 2);
        PlacedSound(b, "fountains", "splash", 3);
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    EXPECT_EQ(file->MakeDataBlock(), image);
    auto* first = dynamic_cast<SoundObjectChunk*>(file->FirstChild());
    ASSERT_NE(first, nullptr);
    auto* second = dynamic_cast<SoundObjectChunk*>(first->NextSibling());
    auto* third = dynamic_cast<SoundObjectChunk*>(second->NextSibling());
    ASSERT_TRUE(second && third);
    EXPECT_FALSE(second->HasSound());

    const SBName expected = ExpectedSBName({"foun", "tain"});

    EXPECT_EQ(first->ComputeUniqueName(), expected);
    // The first two differ in sound name and length, so equal results show that neither enters the
    // block name. One more letter in the object name is enough to change it.
    EXPECT_EQ(second->ComputeUniqueName(), expected);
    EXPECT_NE(third->ComputeUniqueName(), expected);
    EXPECT_EQ(third->ComputeUniqueName().bytes[7], 0);
}

TEST_F(SoundChunksTest, NumberedSounds) {
    struct Row {
        const char* name;
        const char* sound;
        std::vector<int32_t> words;
        int32_t size;
    };
    // The fixed part is 40 bytes: 12 of identifier and length, the number, five words and the word
    // count. The name with its NUL is filled to a multiple of four: "" takes 4 and gives 44,
    // "bang" needs 5, takes 8 and gives 48.
    const Row rows[] = {
        {"empty", "", {}, 44},
        {"named_5_with_words", "creak", {1, 2}, 44 + 4 + 8},
        {"named_4", "bang", {}, 48},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = FileOf([&](ChunkBuilder& b) {
            b.Begin("INDSOUND").I32(6).Padded(row.sound).I32s({10, 20, 30, 40, 1});
            b.I32(static_cast<int32_t>(row.words.size()));
            for (int32_t w : row.words) b.I32(w);
            b.End();
        });
        std::unique_ptr<RifFileChunk> file = Read(image);
        auto* sound = file->FindChild<IndexedSoundChunk>();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->soundNumber, 6);
        EXPECT_EQ(sound->soundName, row.sound);
        EXPECT_EQ(sound->innerRange, 10);
        EXPECT_EQ(sound->flags, IndexedSoundChunk::kFlagLooped);
        EXPECT_EQ(sound->words, row.words);
        EXPECT_EQ(sound->ComputeSize(), row.size);
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(SoundChunksTest, MalformedPayloadsStayRaw) {
    struct Row {
        const char* name;
        BuildFn chunk;
    };
    // Each payload runs out before the reader has what it needs. An absent sound name is not the
    // same as an empty one, which still has its NUL; and 36 zeros are nine words where ten are
    // needed.
    const Row rows[] = {
        {"object_name_without_its_end",
         [](ChunkBuilder& b) {
             b.Begin("SOUNDOB2").Zeros(40).Bytes(Bytes{'a', 'b', 'c'}).End();
         }},
        {"no_sound_name_at_all",
         [](ChunkBuilder& b) { b.Begin("SOUNDOB2").Zeros(40).Terminated("abc").End(); }},
        {"words_short", [](ChunkBuilder& b) { b.Begin("SOUNDOB2").Zeros(36).End(); }},
        {"counted_words_past_the_payload",
         [](ChunkBuilder& b) {
             // The count says 3 words and only one follows.
             b.Begin("INDSOUND").I32(1).Padded("a").I32s({0, 0, 0, 0, 0}).I32(3).I32(1).End();
         }},
        {"numbered_name_without_its_end",
         [](ChunkBuilder& b) {
             b.Begin("INDSOUND").I32(1).Bytes(Bytes{'a', 'b', 'c', 'd'}).End();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes image = FileOf(row.chunk);
        std::unique_ptr<RifFileChunk> file = Read(image);
        ASSERT_EQ(file->ErrorCode(), 0);
        // A bad payload is no error for the file: the chunk is kept as bytes, so the image comes
        // back unchanged.
        EXPECT_TRUE(file->FirstChild()->IsRawChunk());
        EXPECT_EQ(file->MakeDataBlock(), image);
    }
}

TEST_F(SoundChunksTest, ExtraSoundDataIsKept) {
    const Bytes image = FileOf([](ChunkBuilder& b) {
        b.Begin("SOUNDEXD").Begin("SOUNDNAM").Padded("echo").End().Begin("UNKNOWN!").I32(1).End().End();
    });
    std::unique_ptr<RifFileChunk> file = Read(image);
    auto* extra = file->FindChild<SoundExtraDataChunk>();
    ASSERT_NE(extra, nullptr);
    ASSERT_NE(extra->FindChild<SoundNameChunk>(), nullptr);
    EXPECT_EQ(extra->FindChild<SoundNameChunk>()->name, "echo");
    // "echo" with its NUL needs 5 bytes and takes 8, after 12 of identifier and length.
    EXPECT_EQ(extra->FindChild<SoundNameChunk>()->ComputeSize(), 20);
    EXPECT_EQ(file->MakeDataBlock(), image);
}

}  // namespace
}  // namespace kov::chunks::test
