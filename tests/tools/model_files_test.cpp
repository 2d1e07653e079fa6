// The HUD and non-player model files the build makes, at the paths the level loader opens them by,
// read as the game reads them: whole, every chunk registered, every section on an object of the file,
// every hierarchy with sequences, and the hierarchies the behaviours ask for by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "chunks/hierarchy.h"
#include "chunks/object.h"
#include "chunks/object_anim.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "chunks/sound.h"
#include "tests/support/test_platform.h"
#include "tools/levelkit/output.h"
#include "tools/levelkit/readback.h"

namespace kov::levelkit {
namespace {

namespace fs = std::filesystem;
using namespace chunks;

const fs::path kDataFolder = fs::path(KOV_BINARY_DIR) / "data";

// A model file opened by its game path ("kov_huds\..."), stored in the data folder in any letter case.
class LoadedModel {
public:
    explicit LoadedModel(const std::string& gamePath) {
        RegisterAllChunkClasses();
        std::string stored = gamePath;
        std::replace(stored.begin(), stored.end(), '\\', '/');
        std::string bytes;
        EXPECT_TRUE(ReadWholeHostFile(kDataFolder / stored, bytes)) << stored << " was not made by the build";
        EXPECT_TRUE(tp.files.AddFile(stored, bytes));
        file = std::make_unique<RifFileChunk>(gamePath);
    }
    // The top-level hierarchy named so, or null.
    const ObjectHierarchyChunk* Hierarchy(const std::string& name) const {
        for (const Chunk* c = file->FirstChild(); c; c = c->NextSibling()) {
            const auto* h = dynamic_cast<const ObjectHierarchyChunk*>(c);
            if (h && h->FindHierarchyName() && h->FindHierarchyName()->name == name) return h;
        }
        return nullptr;
    }
    test::ScopedHeadlessPlatform tp;
    std::unique_ptr<RifFileChunk> file;
};

void WalkSections(const ObjectHierarchyChunk& section, const std::function<void(const ObjectHierarchyChunk&)>& visit) {
    visit(section);
    for (const Chunk* c = section.FirstChild(); c; c = c->NextSibling())
        if (const auto* child = dynamic_cast<const ObjectHierarchyChunk*>(c)) WalkSections(*child, visit);
}

const ObjectHierarchyChunk* RootSection(const ObjectHierarchyChunk& hierarchy) {
    return hierarchy.FindFirstChild<ObjectHierarchyChunk>();
}

// The names the library gives the sections: their object names.
std::set<std::string> SectionNames(const ObjectHierarchyChunk& hierarchy) {
    std::set<std::string> names;
    WalkSections(*RootSection(hierarchy), [&](const ObjectHierarchyChunk& s) {
        if (const ObjectHierarchyDataChunk* data = s.FindHierarchyData()) names.insert(data->objectName);
    });
    return names;
}

struct ModelCase {
    const char* path;        // as the game opens it
    const char* hierarchy;   // one the game asks for by name, or null for HUD files of shapes only
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.path;
}

class ModelFileTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelFileTest, LoadsWholeWithItsHierarchies) {
    const ModelCase& c = GetParam();
    const LoadedModel model(c.path);
    ASSERT_EQ(model.file->ErrorCode(), kChunkErrorNone);
    EXPECT_THAT(ListRawChunks(*model.file), ::testing::IsEmpty());
    if (!c.hierarchy) {
        shell::List<ShapeChunk*> shapes;
        model.file->ListShapeChunks(shapes);
        EXPECT_GT(shapes.Count(), 0);
        return;
    }
    const ObjectHierarchyChunk* named = model.Hierarchy(c.hierarchy);
    ASSERT_NE(named, nullptr) << c.hierarchy;

    // Every hierarchy has sequences in its root section, and every section's object is in the file.
    std::set<std::string> objects;
    shell::List<ObjectChunk*> list;
    model.file->ListObjectChunks(list);
    for (ObjectChunk* o : list) objects.insert(o->ObjectData().name);
    std::set<int32_t> sounds;
    for (const Chunk* s = model.file->FirstChild(); s; s = s->NextSibling())
        if (const auto* sound = dynamic_cast<const IndexedSoundChunk*>(s)) sounds.insert(sound->soundNumber);
    for (const Chunk* c2 = model.file->FirstChild(); c2; c2 = c2->NextSibling()) {
        const auto* hierarchy = dynamic_cast<const ObjectHierarchyChunk*>(c2);
        if (!hierarchy) continue;
        const ObjectHierarchyChunk* root = RootSection(*hierarchy);
        ASSERT_NE(root, nullptr);
        const auto* all = root->FindChild<ObjectAnimAllSequencesChunk>();
        const auto* lists = root->FindChild<ObjectAnimSequenceListChunk>();
        ASSERT_TRUE(all || lists);
        EXPECT_FALSE(all ? all->sequences.empty() : lists->FirstChild() == nullptr);
        WalkSections(*root, [&](const ObjectHierarchyChunk& section) {
            const ObjectHierarchyDataChunk* data = section.FindHierarchyData();
            ASSERT_NE(data, nullptr);
            ASSERT_FALSE(data->objectName.empty());
            EXPECT_EQ(data->LinkedObject() != nullptr, objects.count(data->objectName) == 1) << data->objectName;
            if (const auto* each = section.FindChild<ObjectAnimAllSequencesChunk>()) {
                for (const ObjectAnimSequenceEntry& sequence : each->sequences) {
                    ASSERT_FALSE(sequence.keyframes.empty());
                    EXPECT_EQ(sequence.keyframes.front().time, 0);
                    for (const ObjectAnimKeyframe& key : sequence.keyframes) {
                        const int32_t sound = KeyframeSoundNumber(key.flags);
                        if (sound) {
                            EXPECT_TRUE(sounds.count(sound)) << "keyframe sound " << sound;
                        }
                    }
                }
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModelFiles, ModelFileTest,
    ::testing::Values(
        // The HUD files of each species and of network games.
        ModelCase{"kov_huds\\marine.rif", nullptr}, ModelCase{"kov_huds\\zharkrin.rif", nullptr},
        ModelCase{"kov_huds\\vrask.rif", nullptr}, ModelCase{"kov_huds\\multip.rif", nullptr},
        ModelCase{"Dravost\\kov_huds\\ShotgunPickup.RIF", nullptr},
        ModelCase{"kov_huds\\marwep.rif", "MarineWeapons"}, ModelCase{"Dravost\\kov_huds\\shotgun.rif", "Xshotgun"},
        ModelCase{"kov_huds\\zhar_hud.rif", "disk"}, ModelCase{"kov_huds\\vrask_hud.rif", "claws"},
        // The non-player model files, by their folders and names.
        ModelCase{"kov_huds\\hnpcmarine.rif", "Template"}, ModelCase{"kov_huds\\hnpcvrask.rif", "vrask"},
        ModelCase{"kov_huds\\hnpczharkrin.rif", "Template"}, ModelCase{"kov_huds\\hnpcklemth.rif", "Template"},
        ModelCase{"kov_huds\\queen.rif", "Template"}, ModelCase{"kov_huds\\hnpc_civvie.rif", "TEMPLATE"},
        ModelCase{"kov_huds\\hnpczhar_vrask.rif", "TEMPLATE"}, ModelCase{"kov_huds\\hnpc_kurvanth.rif", "Template"},
        ModelCase{"kov_huds\\hnpcsothrel.rif", "Template"}, ModelCase{"kov_huds\\sentry.rif", "gun"},
        ModelCase{"kov_huds\\disk.rif", "Disk"}, ModelCase{"kov_huds\\mdisk.rif", "Mdisk"},
        ModelCase{"Dravost\\kov_huds\\ShotgunBot.rif", "Template"},
        // The placed models of levels.
        ModelCase{"kov_huds\\dropship.rif", "dropship"}, ModelCase{"kov_huds\\zship1.rif", "zship1"},
        ModelCase{"kov_huds\\zship2.rif", "zship2"}));

TEST(ModelFiles, HierarchiesHoldTheSectionsTheGameNames) {
    const LoadedModel marine("kov_huds\\marwep.rif");
    const std::set<std::string> weapons = SectionNames(*marine.Hierarchy("MarineWeapons"));
    for (const char* name : {"Camera Root", "Burst Rifle", "Tracking Gun", "Flamethrower", "Rocket Launcher", "Grenade Launcher",
                             "Minigun", "Cudgel", "Pistol", "RK", "Grenade", "Flare", "Frag", "Proxmine"})
        EXPECT_TRUE(weapons.count(name)) << name;
    // The display block's shape and the muzzle flash are found by name through their objects.
    shell::List<ObjectChunk*> objects;
    marine.file->ListObjectChunks(objects);
    std::set<std::string> names;
    for (ObjectChunk* o : objects) names.insert(o->ObjectData().name);
    EXPECT_TRUE(names.count("Shell"));
    EXPECT_TRUE(names.count("Sntrymuz"));
    const LoadedModel zharkrin("kov_huds\\zhar_hud.rif");
    EXPECT_TRUE(SectionNames(*zharkrin.Hierarchy("disk")).count("disk"));
    const LoadedModel vrask("kov_huds\\hnpcvrask.rif");
    EXPECT_TRUE(SectionNames(*vrask.Hierarchy("vrask")).count("left thigh"));
    const LoadedModel sentry("kov_huds\\sentry.rif");
    EXPECT_TRUE(SectionNames(*sentry.Hierarchy("gun")).count("muzzle"));
    const LoadedModel shotgun("Dravost\\kov_huds\\shotgun.rif");
    // The shotgun keeps the older sequence form, with every keyframe in its place.
    const ObjectHierarchyChunk* root = RootSection(*shotgun.Hierarchy("Xshotgun"));
    const auto* lists = root->FindChild<ObjectAnimSequenceListChunk>();
    ASSERT_NE(lists, nullptr);
    shell::List<ObjectAnimSequenceChunk*> sequences;
    lists->ListSequences(sequences);
    ASSERT_EQ(sequences.Count(), 5);
    for (ObjectAnimSequenceChunk* sequence : sequences) {
        std::vector<ObjectAnimSequenceFrameChunk*> frames;
        EXPECT_TRUE(sequence->ListFramesInOrder(frames));
        EXPECT_EQ(sequence->FindHeader()->sequenceType, 7);
        EXPECT_GT(sequence->GetTime(), 0);
    }
}

TEST(ModelFiles, MarineShapeSetsAndCollectionsReferToTheFile) {
    const LoadedModel marine("kov_huds\\hnpcmarine.rif");
    std::set<int32_t> ids;
    std::set<std::string> objects;
    shell::List<ObjectChunk*> list;
    marine.file->ListObjectChunks(list);
    for (ObjectChunk* o : list) objects.insert(o->ObjectData().name);
    int collections = 0;
    for (const Chunk* c = marine.file->FirstChild(); c; c = c->NextSibling()) {
        if (const auto* set = dynamic_cast<const HierarchyAlternateShapeSetChunk*>(c)) {
            ids.insert(set->setId);
            for (const AlternateShapePair& pair : set->pairs) EXPECT_TRUE(objects.count(pair.shapeName)) << pair.shapeName;
        }
        if (const auto* collection = dynamic_cast<const HierarchyShapeSetCollectionChunk*>(c)) {
            ++collections;
            for (int32_t id : collection->setIds) EXPECT_TRUE(ids.count(id)) << id;
        }
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(collections, 3);
    // The level of detail: a detail object "L2#chest" and the distances.
    EXPECT_TRUE(objects.count("L2#chest"));
    EXPECT_NE(marine.file->FindChild<HierarchyDegradationDistancesChunk>(), nullptr);
}


// The Vrask's strikes carry the marks its near attack reads: a blow (bit 1) on the head's keyframe at
// a third of the way and the end marker (bit 0) near the end, in both the standing and crouched strike.
TEST(ModelFiles, TheVraskStrikesCarryTheirBlowAndEndMarks) {
    const LoadedModel vrask("kov_huds\\hnpcvrask.rif");
    const ObjectHierarchyChunk* head = nullptr;
    WalkSections(*RootSection(*vrask.Hierarchy("vrask")), [&](const ObjectHierarchyChunk& s) {
        if (const ObjectHierarchyDataChunk* data = s.FindHierarchyData(); data && data->objectName == "head") head = &s;
    });
    ASSERT_NE(head, nullptr);
    const auto* all = head->FindChild<ObjectAnimAllSequencesChunk>();
    ASSERT_NE(all, nullptr);
    int strikes = 0;
    for (const ObjectAnimSequenceEntry& sequence : all->sequences) {
        if (!((sequence.sequenceType == 2 && sequence.sequenceSubtype == 3) ||
              (sequence.sequenceType == 3 && sequence.sequenceSubtype == 2)))
            continue;
        ++strikes;
        std::vector<uint32_t> marks;
        for (const ObjectAnimKeyframe& frame : sequence.keyframes) marks.push_back(KeyframeValue(frame.flags));
        EXPECT_THAT(marks, ::testing::ElementsAre(0u, 2u, 1u));
    }
    EXPECT_EQ(strikes, 2);
}

}  // namespace
}  // namespace kov::levelkit
