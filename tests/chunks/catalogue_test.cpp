// The whole catalogue of the level-file format, from the one table of tests/chunks/chunk_catalogue.h:
// every (identifier, parent) pair is registered once and nothing else is, each family's registration
// function registers exactly its pairs, and each pair placed in a file under its parent is read by its
// class (never kept raw), written back byte for byte and read by its class again after a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "chunks/object.h"
#include "chunks/shape.h"
#include "tests/chunks/chunk_catalogue.h"
#include "tests/chunks/chunk_test_support.h"

namespace kov::chunks::test {
namespace {

std::string KeyOf(const CatalogueEntry& entry) {
    return Key(entry.identifier, entry.parent ? ChunkId(entry.parent) : ChunkId());
}

std::multiset<std::string> KeysOf(std::initializer_list<const char*> familyNames) {
    std::multiset<std::string> keys;
    for (const CatalogueFamily& family : ChunkCatalogue()) {
        const bool wanted = familyNames.size() == 0 ||
                            std::find_if(familyNames.begin(), familyNames.end(), [&](const char* name) {
                                return name == std::string(family.name);
                            }) != familyNames.end();
        if (!wanted) continue;
        for (const CatalogueEntry& entry : family.entries) keys.insert(KeyOf(entry));
    }
    return keys;
}

// The chunk at the end of the entry's chain, or null with the reason.
Chunk* FindAlongChain(RifFileChunk& file, const CatalogueEntry& entry, std::string& reason) {
    ParentChunk* parent = &file;
    for (const char* id : entry.within) {
        Chunk* child = parent->FindChildById(id);
        parent = child ? child->AsParent() : nullptr;
        if (!parent) {
            reason = std::string("the enclosing ") + id + (child ? " is raw" : " is missing");
            return nullptr;
        }
    }
    Chunk* chunk = parent->FindChildById(entry.identifier);
    if (!chunk) reason = "the chunk is missing";
    return chunk;
}

using CatalogueTest = ChunkFixture;

TEST_F(CatalogueTest, TheCatalogueHas158RegistrationsOf146Identifiers) {
    std::set<std::string> identifiers;
    size_t entries = 0;
    for (const CatalogueFamily& family : ChunkCatalogue()) {
        entries += family.entries.size();
        for (const CatalogueEntry& entry : family.entries) identifiers.insert(entry.identifier);
    }
    EXPECT_EQ(entries, 158u);
    EXPECT_EQ(identifiers.size(), 146u);
}

TEST_F(CatalogueTest, EveryPairIsRegisteredOnceAndNothingElse) {
    const std::multiset<std::string> registered = RegisteredKeys();
    const std::multiset<std::string> listed = KeysOf({});
    for (const std::string& key : listed)
        EXPECT_EQ(registered.count(key), 1u) << key.substr(0, 8) << " under " << key.substr(9);
    for (const std::string& key : registered)
        EXPECT_EQ(listed.count(key), 1u) << "registered outside the catalogue: " << key.substr(0, 8);
    EXPECT_EQ(ChunkRegistry::EntryCount(), 158u);
}

TEST_F(CatalogueTest, EachRegistrationFunctionRegistersExactlyItsFamilies) {
    struct Group {
        const char* name;
        void (*registerClasses)();
        std::multiset<std::string> pairs;
    };
    std::vector<Group> groups;
    for (const CatalogueFamily& family : ChunkCatalogue())
        groups.push_back({family.name, family.registerClasses, KeysOf({family.name})});
    groups.push_back({"shape families", RegisterShapeChunkClasses,
                      KeysOf({"shape", "subshape", "shape_aux", "shape_anim", "fragment", "texture_anim"})});
    groups.push_back({"object families", RegisterObjectFamilyChunkClasses,
                      KeysOf({"object", "strategy", "module", "hierarchy", "object_anim", "sound"})});
    for (const Group& group : groups) {
        SCOPED_TRACE(group.name);
        ResetChunkRegistry();
        group.registerClasses();
        EXPECT_EQ(RegisteredKeys(), group.pairs);
    }
}

TEST_F(CatalogueTest, EveryPairIsReadByItsClassAndWrittenBackUnchanged) {
    for (const CatalogueFamily& family : ChunkCatalogue()) {
        for (const CatalogueEntry& entry : family.entries) {
            SCOPED_TRACE(Describe(entry));
            const Bytes image = CatalogueEntryFile(entry);
            std::unique_ptr<RifFileChunk> file = Read(image);
            ASSERT_EQ(file->ErrorCode(), 0);
            EXPECT_EQ(file->MakeDataBlock(), image);
            std::string reason;
            Chunk* chunk = FindAlongChain(*file, entry, reason);
            if (!entry.reachable) {
                // Under "CONSHAPE" (raw itself) nothing is made; the whole chunk comes back as read.
                EXPECT_EQ(chunk, nullptr);
                EXPECT_TRUE(file->FirstChild() && file->FirstChild()->IsRawChunk());
                continue;
            }
            if (!chunk) {
                ADD_FAILURE() << reason;
                continue;
            }
            EXPECT_FALSE(chunk->IsRawChunk());
            EXPECT_EQ(chunk->Id(), ChunkId(entry.identifier));
            // A parent's payload holds children its families read too.
            if (ParentChunk* parent = chunk->AsParent()) {
                for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) {
                    EXPECT_FALSE(c->IsRawChunk()) << c->Identifier();
                }
            }

            // Written out and read again, it is still read by its class.
            std::unique_ptr<RifFileChunk> again = Read(file->MakeFileImage(false));
            ASSERT_EQ(again->ErrorCode(), 0);
            Chunk* reread = FindAlongChain(*again, entry, reason);
            EXPECT_TRUE(reread && !reread->IsRawChunk()) << "not read again after a save";
        }
    }
}

}  // namespace
}  // namespace kov::chunks::test
