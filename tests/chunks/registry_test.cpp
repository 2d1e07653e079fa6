// The registry: matching by exact identifier bytes and by parent, the most recent registration first,
// raw chunks for the rest, and the buckets. The catalogue of registrations is catalogue_test.cpp's.
#include "chunks/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "chunks/environment.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

using RegistryTest = ChunkFixture;

// A chunk kept byte for byte that tells which factory made it.
class TaggedChunk final : public FieldChunk<TaggedChunk> {
public:
    TaggedChunk(ParentChunk* parent, ChunkId identifier) : FieldChunk(parent, identifier) {}
    template <class IO>
    void Fields(IO& io) {
        // Takes whatever is left of the payload, so no content is malformed for this class and a
        // raw result can only mean that no factory matched.
        io.Rest(bytes);
    }
    std::vector<uint8_t> bytes;
    int tag = 0;
};

// The tag is a template argument because a factory is registered as a plain function pointer and
// cannot carry data; each tag makes a function of its own.
template <int Tag>
Chunk* MakeTagged(ParentChunk* parent, const ChunkHeaderView& header) {
    auto* chunk = new TaggedChunk(parent, header.identifier);
    chunk->tag = Tag;
    return FinishChunkRead(chunk, parent, header);
}

// A plain parent of whatever identifier it is registered under.
Chunk* MakePlainParent(ParentChunk* parent, const ChunkHeaderView& header) {
    return FinishChunkRead(new ParentChunk(parent, header.identifier), parent, header);
}

// Gives 0 for a raw chunk, for another class and for null, so factories must use tags other than
// 0.
int TagOf(Chunk* chunk) {
    auto* tagged = dynamic_cast<TaggedChunk*>(chunk);
    return tagged ? tagged->tag : 0;
}

TEST_F(RegistryTest, TheParentChoosesTheFactory) {
    ResetChunkRegistry();
    ChunkRegistry::Register("SHPRAWVT", "TSLSHAPE", &MakeTagged<1>);
    ChunkRegistry::Register("SHPRAWVT", "SUBSHAPE", &MakeTagged<2>);
    ChunkRegistry::Register("SHPRAWVT", "ANIMFRAM", &MakeTagged<3>);
    // The parents need factories too: left raw, they would have no children to look at. SPRIHEAD
    // is registered only as a parent, so the chunk inside it finds no match.
    for (const char* parent : {"TSLSHAPE", "SUBSHAPE", "ANIMFRAM", "SPRIHEAD"})
        ChunkRegistry::Register(parent, nullptr, &MakePlainParent);

    ChunkBuilder b;
    for (const char* parent : {"TSLSHAPE", "SUBSHAPE", "ANIMFRAM", "SPRIHEAD"})
        b.Begin(parent).Begin("SHPRAWVT").I32s({1, 2, 3}).End().End();
    b.Begin("SHPRAWVT").I32s({4, 5, 6}).End();  // directly under the file chunk
    const Bytes image = b.FileImage();
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);

    std::vector<int> tags;
    std::vector<bool> raw;
    for (Chunk* c = file->FirstChild(); c; c = c->NextSibling()) {
        Chunk* child = c;
        // The last top-level chunk is no parent, so it is examined itself; for the other four it
        // is their only child.
        if (auto* parent = dynamic_cast<ParentChunk*>(c)) child = parent->FirstChild();
        ASSERT_NE(child, nullptr);
        tags.push_back(TagOf(child));
        raw.push_back(child->IsRawChunk());
    }
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 0, 0}));
    EXPECT_EQ(raw, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(file->MakeDataBlock(), image);
}

TEST_F(RegistryTest, IdentifiersMatchByAllEightBytes) {
    ResetChunkRegistry();
    // Seven letters, so the eighth byte of the identifier is NUL. The padded and the lower-case
    // spellings differ in at least one byte and stay raw.
    ChunkRegistry::Register("MODZONE", nullptr, &MakeTagged<1>);
    ChunkBuilder b;
    b.Begin("MODZONE").I32(1).End();
    b.Begin("MODZONE ").I32(2).End();  // a space instead of the NUL
    b.Begin("modzone").I32(3).End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    std::vector<int> tags;
    for (Chunk* c = file->FirstChild(); c; c = c->NextSibling()) tags.push_back(TagOf(c));
    EXPECT_EQ(tags, (std::vector<int>{1, 0, 0}));
}

TEST_F(RegistryTest, TheLatestRegistrationShadowsAnEarlierOne) {
    ResetChunkRegistry();
    EXPECT_EQ(ChunkRegistry::Register("SAMEPAIR", nullptr, &MakeTagged<1>), 1);
    EXPECT_EQ(ChunkRegistry::Register("SAMEPAIR", nullptr, &MakeTagged<2>), 2);
    // The second registration does not overwrite the first: both records remain and the newer one
    // is found first.
    EXPECT_EQ(ChunkRegistry::EntryCount(), 2u);
    ChunkBuilder b;
    b.Begin("SAMEPAIR").End();
    std::unique_ptr<RifFileChunk> file = Read(b.FileImage());
    EXPECT_EQ(TagOf(file->FirstChild()), 2);
}

TEST_F(RegistryTest, AnswersAlreadyGivenFollowEveryChangeOfTheRecords) {
    ResetChunkRegistry();
    ChunkRegistry::Register("CACHEDID", nullptr, &MakeTagged<1>);
    ChunkRegistry::Register("TSLSHAPE", nullptr, &MakePlainParent);
    ChunkBuilder b;
    b.Begin("CACHEDID").End();
    b.Begin("TSLSHAPE").Begin("CACHEDID").End().End();
    const Bytes image = b.FileImage();
    // The tag of the child under the file chunk and of the one under the shape, read afresh each time.
    const auto tags = [&image] {
        std::unique_ptr<RifFileChunk> file = Read(image);
        return std::pair(TagOf(file->FirstChild()), TagOf(file->LastChild()->AsParent()->FirstChild()));
    };
    EXPECT_EQ(tags(), std::pair(1, 1));
    // Asked twice without a change in between, so the second read repeats questions that have
    // already been answered.
    EXPECT_EQ(tags(), std::pair(1, 1));
    ChunkRegistry::Register("CACHEDID", "TSLSHAPE", &MakeTagged<2>);
    // The new record applies only under TSLSHAPE, so the chunk directly under the file keeps tag
    // 1.
    EXPECT_EQ(tags(), std::pair(1, 2));
    ChunkRegistry::Register("CACHEDID", nullptr, &MakeTagged<3>);
    // Recency beats precision: the newest record, valid under any parent, also hides the older one
    // made for TSLSHAPE.
    EXPECT_EQ(tags(), std::pair(3, 3));
    ResetChunkRegistry();
    // Registered again after the reset because tags() looks inside the shape, which must be read
    // as a parent for that. CACHEDID is left out, so both answers fall to 0.
    ChunkRegistry::Register("TSLSHAPE", nullptr, &MakePlainParent);
    EXPECT_EQ(tags(), std::pair(0, 0));
}

TEST_F(RegistryTest, WithoutRegistrationsEveryChildIsRaw) {
    ChunkBuilder b;
    b.Begin("TSLENVDT").Begin("SOUNDDIR").Padded("s").End().End();
    b.Begin("RIFVERIN").I32(1).End();
    const Bytes image = b.FileImage();

    ResetChunkRegistry();
    EXPECT_EQ(ChunkRegistry::EntryCount(), 0u);
    // The reset also clears the mark that the catalogue is registered; otherwise the call further
    // down would add nothing.
    EXPECT_FALSE(ChunkRegistry::CatalogueRegistered());
    std::unique_ptr<RifFileChunk> file = Read(image);
    ASSERT_EQ(file->ErrorCode(), 0);
    for (Chunk* c = file->FirstChild(); c; c = c->NextSibling()) EXPECT_TRUE(c->IsRawChunk());
    // The nested SOUNDDIR has no object of its own here; its bytes are part of the raw TSLENVDT
    // payload and must survive there.
    EXPECT_EQ(file->MakeDataBlock(), image);

    // Registering the catalogue twice registers it once.
    RegisterAllChunkClasses();
    const uint32_t count = ChunkRegistry::EntryCount();
    RegisterAllChunkClasses();
    // An equal count proves that the second call added no records, since a repeated registration
    // would otherwise raise it.
    EXPECT_EQ(ChunkRegistry::EntryCount(), count);
    EXPECT_TRUE(ChunkRegistry::CatalogueRegistered());
}

TEST_F(RegistryTest, BucketsFoldTheTwoIdentifierWords) {
    // c = word 0 + word 1; bucket = (c ^ c>>4 ^ c>>9 ^ c>>15 ^ c>>22) & 63.
    for (const char* text : {"RIFVERIN", "TSLSHAPE", "MODZONE", "A", ""}) {
        const ChunkId id(text);
        // The sum is unsigned and drops any carry out of 32 bits. The mask of 63 then leaves a
        // bucket from 0 to 63.
        const uint32_t c = id.Word(0) + id.Word(1);
        EXPECT_EQ(ChunkRegistry::BucketOf(id), (c ^ (c >> 4) ^ (c >> 9) ^ (c >> 15) ^ (c >> 22)) & 63u) << text;
    }
    EXPECT_EQ(ChunkRegistry::BucketOf(""), 0u);
    // "A": c = 0x41, so 0x41 ^ 0x4 = 0x45, masked to 5.
    EXPECT_EQ(ChunkRegistry::BucketOf("A"), 5u);
}

}  // namespace
}  // namespace kov::chunks::test
