// Model files as hierarchy libraries: the kit's files against their text sources, a model played from a
// loaded library, keyframe edge cases and damaged files.
#include "level/rif_library.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>

#include "chunks/object_anim.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/level/level_builder.h"
#include "tools/levelkit/model_source.h"
#include "tools/levelkit/output.h"
#include "world/hmodel.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_save.h"
#include "world/save_stream.h"

namespace kov::test {
namespace {

namespace fs = std::filesystem;
using level::RifHandle;
using world::SectionTemplate;

// Lists a template before its children, depth first. The tests rely on this order, as they match
// the position in `out` with the section's `Index` and with the section list of the source.
// `Children` may be null, and otherwise ends with a null pointer.
void Walk(const SectionTemplate* t, std::vector<const SectionTemplate*>& out) {
    out.push_back(t);
    for (SectionTemplate** c = t->Children; c && *c; ++c) Walk(*c, out);
}

// Loads model files from the build, from raw bytes or from a plan, all by way of LoadBytes, and
// keeps the handles so that the destructor can undo them. Templates found through a loaded library
// are good only while that library stands, so controllers made from them have to be destroyed
// inside the test.
class RifLibraryTest : public LevelTest {
protected:
    ~RifLibraryTest() override {
        for (RifHandle* h : opened) level::kov_undo_rif_load(h);
        level::FreeAllRifLibraries();
        level::ResetRifLoading();
        shell::ClearMemoryPool();
    }

    // A model file the build made, opened and converted as a library; null when it did not convert.
    RifHandle* LoadKitModel(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(levelkit::ReadWholeHostFile(fs::path(KOV_BINARY_DIR) / "data" / path, bytes)) << path;
        return LoadBytes(path, bytes);
    }
    // Null means either that the file did not open or that its conversion did not return 1.
    // LastConversionFault gives the reason for the second case.
    RifHandle* LoadBytes(const std::string& path, const std::string& bytes) {
        platform.files.AddFile(path, bytes);
        std::string game = path;
        // Files are added with forward slashes but opened by the game's backslash paths.
        std::replace(game.begin(), game.end(), '/', '\\');
        RifHandle* h = level::TryOpenRifFile(game.c_str(), false);
        if (!h) return nullptr;
        // Kept before the conversion runs, so that a handle whose conversion fails is undone by
        // the destructor as well.
        opened.push_back(h);
        if (level::CopyRifToEngine(h, level::kConvertLibrary, 0, 100) != 1) return nullptr;
        return h;
    }
    RifHandle* LoadPlan(const std::string& path, const LevelPlan& plan) { 
        const std::vector<uint8_t> image = LevelImage(plan);
        return LoadBytes(path, std::string(image.begin(), image.end()));
    }

    // Handles in the order they were opened. The newest is at the back, where a test can pick up
    // the one it has just loaded.
    std::vector<RifHandle*> opened;
};

// A file that cannot be read or parsed marks the test as failed but still returns the description
// as far as it got.
levelkit::ModelDescription ReadSource(const std::string& name) {
    const fs::path file = fs::path(KOV_SOURCE_DIR) / "data" / "models" / (name + ".mdl");
    std::string text;
    EXPECT_TRUE(levelkit::ReadWholeHostFile(file, text));
    levelkit::ModelDescription model;
    levelkit::SourceError error;
    EXPECT_TRUE(levelkit::ParseModelSource(text, file.string(), model, error));
    return model;
}

// The name the kit gives a section's object: its own, or the shape swapped in for it.
std::string ObjectNameOf(const levelkit::HierarchyDesc& hierarchy, const levelkit::SectionDesc& section) {
    // A section "head" swapped to "none" is called "head (none)", while one swapped to another
    // shape takes that shape's name. The first swap for the section counts.
    for (const auto& [swapped, shape] : hierarchy.swaps)
        if (swapped == section.name) return shape == "none" ? section.name + " (none)" : shape;
    return section.name;
}

TEST_F(RifLibraryTest, TheKitsModelFilesMatchTheirSources) {
    for (const std::string name : {"dropship", "hnpcmarine", "hnpc_civvie", "hnpcvrask"}) {
        SCOPED_TRACE(name);
        const levelkit::ModelDescription model = ReadSource(name);
        // The source names the path of the file built from it, so source and model file cannot be
        // paired wrongly here.
        RifHandle* h = LoadKitModel(model.path);
        ASSERT_NE(h, nullptr) << level::LastConversionFault();
        const level::RifLibrary* library = level::FindRifLibrary(h);
        ASSERT_NE(library, nullptr);
        EXPECT_STREQ(library->RifName(), model.name.c_str());
        EXPECT_EQ(library->HierarchyCount(), static_cast<int32_t>(model.hierarchies.size()));
        for (const levelkit::HierarchyDesc& desc : model.hierarchies) {
            SCOPED_TRACE(desc.name);
            const SectionTemplate* root = level::FindNamedHierarchy(model.name.c_str(), desc.name.c_str());
            ASSERT_NE(root, nullptr);
            EXPECT_NE(root->Flags & world::kTemplateRoot, 0u);
            EXPECT_EQ(root->OffsetToChildren, (shell::Vector3{}));
            const levelkit::SkeletonDesc* skeleton = nullptr;
            // Hierarchies refer to their skeleton by name, and several may share one.
            for (const levelkit::SkeletonDesc& s : model.skeletons)
                if (s.name == desc.skeleton) skeleton = &s;
            ASSERT_NE(skeleton, nullptr);
            std::vector<const SectionTemplate*> sections;
            Walk(root, sections);
            // This has to stop the test on a mismatch, because the loop below uses one index for
            // both lists.
            ASSERT_EQ(sections.size(), skeleton->sections.size());
            std::set<std::string> names, expected;
            for (size_t i = 0; i < sections.size(); ++i) {
                // A section's index is its place in the depth-first walk, with the root at 0.
                EXPECT_EQ(sections[i]->Index, static_cast<int32_t>(i));
                EXPECT_STREQ(sections[i]->HierarchyName, desc.name.c_str());
                names.insert(sections[i]->SectionName);
                expected.insert(ObjectNameOf(desc, skeleton->sections[i]));
                // A shape is demanded only if its name is among the object names gathered so far.
                // A section swapped to "none" adds a name with " (none)" at the end, so it does
                // not call for a shape by itself.
                if (!skeleton->sections[i].shape.empty() && expected.count(skeleton->sections[i].shape)) {
                    EXPECT_GE(sections[i]->ShapeIndex, 0);
                }
                // The count is that of the whole hierarchy, so a sequence number can be used on
                // whichever section is at hand.
                EXPECT_EQ(sections[i]->NumSequences, static_cast<int32_t>(desc.sequences.size()));
            }
            // As sets, the names are compared without regard to order or repeats. The order was
            // covered by the index check.
            EXPECT_EQ(names, expected);
            for (size_t i = 0; i < desc.sequences.size(); ++i) {
                const world::SequenceTemplate& seq = root->Sequences[i];
                EXPECT_EQ(seq.SequenceId, world::MakeSequenceId(desc.sequences[i].type, desc.sequences[i].subtype));
                // Milliseconds become 16.16 seconds: 500 ms gives 500 * 65536 / 1000 = 32768. The
                // product is formed in 64 bits, since from 32768 ms on it no longer fits in 32.
                EXPECT_EQ(seq.SequenceTime, static_cast<int32_t>(int64_t{desc.sequences[i].milliseconds} * 65536 / 1000));
                ASSERT_NE(seq.LastKeyframe, nullptr);
                EXPECT_TRUE(seq.LastKeyframe->IsLast());
            }
        }
        ASSERT_EQ(library->ShapeSets().size(), model.shapeSets.size());
        for (size_t i = 0; i < model.shapeSets.size(); ++i) {
            const level::AlternateShapeSet& set = library->ShapeSets()[i];
            EXPECT_STREQ(set.Name, model.shapeSets[i].name.c_str());
            EXPECT_EQ(set.Id, model.shapeSets[i].id);
            // The count must agree before the loop reads the source pairs by the same index.
            ASSERT_EQ(set.EntryCount, static_cast<int32_t>(model.shapeSets[i].pairs.size()));
            for (int32_t e = 0; e < set.EntryCount; ++e) {
                EXPECT_EQ(set.Entries[e].SectionName, model.shapeSets[i].pairs[e].first);
                EXPECT_NE(set.Entries[e].Shape, nullptr);
            }
            // One entry past the count has a null section name and ends the list. The lookup by
            // name hands out the bare array without a count, so this terminator is what tells a
            // reader where to stop.
            EXPECT_EQ(set.Entries[set.EntryCount].SectionName, nullptr);
            EXPECT_EQ(level::FindAlternateShapeSet(model.name.c_str(), set.Name), set.Entries.data());
        }
        for (const levelkit::CollectionDesc& c : model.collections) {
            // A collection sits at its own index from the source. `at` throws if the library has
            // no such place.
            const level::ShapeSetCollection& collection = library->Collections().at(c.index);
            EXPECT_EQ(collection.Value, c.value);
            size_t expectedEntries = 0;
            // A collection joins the entries of the sets it lists by id. Two sets of 3 and 2 pairs
            // should give 5 entries, and a set listed twice would count twice.
            for (int32_t id : c.sets)
                for (const levelkit::ShapeSetDesc& s : model.shapeSets)
                    if (s.id == id) expectedEntries += s.pairs.size();
            size_t n = 0;
            // The list may be null when there is nothing in it, and otherwise runs to the entry
            // with a null section name.
            for (const level::AlternateShapeEntry* e = collection.Entries; e && e->SectionName; ++e, ++n)
                EXPECT_EQ(e->CollectionIndex, c.index);
            EXPECT_EQ(n, expectedEntries);
        }
        // Checked both ways: a model with sounds must have some in its library, and one without
        // must have none.
        EXPECT_EQ(library->SoundCount() > 0, !model.sounds.empty());
    }
}

TEST_F(RifLibraryTest, AModelFromALoadedLibraryPlaysASequence) {
    const levelkit::ModelDescription model = ReadSource("dropship");
    ASSERT_NE(LoadKitModel(model.path), nullptr) << level::LastConversionFault();
    // The rif name is given in capitals on purpose, as that part of the lookup ignores case.
    const SectionTemplate* root = level::FindNamedHierarchy("DROPSHIP", "dropship");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(level::FindNamedHierarchy("dropship", "Dropship"), nullptr);  // hierarchy names keep their case
    world::HModelController controller;
    world::CreateHModel(&controller, root);
    ASSERT_NE(controller.RootSection, nullptr);
    // The sequence is asked for by type and subtype, and the next check expects it at index 1. The
    // test therefore depends on the order of sequences in the dropship source.
    world::SetHModelSequence(&controller, 1, 1, root->Sequences[1].SequenceTime);
    EXPECT_EQ(controller.RootSection->Sequence, &root->Sequences[1]);
    // A quarter of a second in 16.16, or 16384, for each of the two steps below.
    shell::SetFrameTimeForTesting(65536 / 4);
    world::AnimateHModel(&controller);
    world::AnimateHModel(&controller);
    EXPECT_GT(controller.SequenceTimer, 0);
    // The controller's sections point at templates in the library, so it has to go before the
    // fixture frees them.
    world::DestroyHModel(&controller);
}

// A saved model names its hierarchy by rif name, hierarchy name and root index: a load finds it again
// in the loaded library, for a controller without a model as for one holding another model.
TEST_F(RifLibraryTest, ASavedModelFindsItsHierarchyInTheLoadedLibrary) {
    const levelkit::ModelDescription model = ReadSource("dropship");
    ASSERT_NE(LoadKitModel(model.path), nullptr) << level::LastConversionFault();
    SectionTemplate* root = level::FindNamedHierarchy("DROPSHIP", "dropship");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->Children != nullptr && root->Children[0] != nullptr);
    // The buffer is emptied first, so the result holds this one model. It is copied out because
    // the next save uses the same buffer.
    auto save = [](const world::HModelController& c) {
        world::ResetSaveBuffer();
        world::SaveHModel(&c);
        return std::vector<uint8_t>(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    };
    // The block can be read only between the begin and end calls, which set up the stream and let
    // it go again.
    auto load = [](const std::vector<uint8_t>& stream, world::HModelController& c) {
        world::BeginLoadingSaveBlocks(stream);
        world::LoadHModel(world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController), &c);
        world::EndLoadingSaveBlocks();
    };
    world::HModelController played;
    world::CreateHModel(&played, root);
    world::SetHModelSequence(&played, 1, 1, root->Sequences[1].SequenceTime);
    // A fifth of a second, 13107 in 16.16. The model is moved on before saving so that the stream
    // carries a sequence under way and not just a fresh model.
    shell::SetFrameTimeForTesting(65536 / 5);
    world::AnimateHModel(&played);
    const std::vector<uint8_t> stream = save(played);

    world::HModelController empty;
    // This controller has never held a model, so the load has to build one from the names in the
    // stream.
    load(stream, empty);
    EXPECT_EQ(empty.RootTemplate, root);
    // Saving the loaded model again must give the same bytes, which compares all that is saved
    // without naming each field.
    EXPECT_EQ(save(empty), stream);

    // A piece broken off the model: its root is a child template.
    world::HModelController piece;
    world::CreateHModel(&piece, root->Children[0]);
    // `empty` still holds the model from the first load, so this covers replacing one model by
    // another. The names lead to the same hierarchy as before, and the root index alone picks the
    // child.
    load(save(piece), empty);
    EXPECT_EQ(empty.RootTemplate, root->Children[0]);
    EXPECT_EQ(empty.RootSection->Template, root->Children[0]);
    // All three go while the library they point into is still loaded.
    for (world::HModelController* c : {&played, &empty, &piece}) world::DestroyHModel(c);
    world::ResetSaveBuffer();
}

// One section "body" whose sequences are in the older list form, with the given frames.
struct ListFrame {
    // Position in the sequence, where 65536 would be its end, whatever its length in milliseconds.
    int32_t time;
    // Place of the frame in the playing order, counted from 0. The order of the frames in the file
    // does not matter.
    int32_t number;
    // Event flags in the low bits, with `kKeyframeBaseFlag` added for a reference frame.
    uint32_t flags = 0;
    // The default is the quaternion of no rotation.
    float qx = 0, qy = 0, qz = 0, qw = 1;
    int32_t ox = 0, oy = 0, oz = 0;
};
// Without `named` the hierarchy gets no name chunk and is found by the rif name alone. With it, it
// is called "walker" and is found only by both names. The frames are copied into the lambda, which
// runs when the file image is built.
LevelPlan ModelOfFrames(const std::vector<ListFrame>& frames, int32_t milliseconds, bool named = false) {
    LevelPlan plan;
    plan.name = "testmodel";
    plan.shapes.push_back(Shape(1, "body", {"body"}));
    plan.objects.push_back(Object(0, "body", 1));
    plan.fileExtra = [frames, milliseconds, named](ChunkBuilder& b) {
        b.Begin("OBJCHIER");
        if (named) b.Begin("OBHIERNM").Padded("walker").End();
        // The section is tied to the object placed above by the name "body", so the two strings
        // must agree.
        b.Begin("OBJCHIER").Begin("OBJHIERD").I32(0).Padded("body").End();
        b.Begin("OBANSEQS").Begin("OBANSEQC");
        // The 3 and the 1 come out as the type and subtype of the sequence id.
        b.Begin("OBASEQHD").I32(0).I32(3).I32(1).I32(0).Padded("go").End();
        b.Begin("OBASEQTM").I32(milliseconds).End();
        for (const ListFrame& f : frames) {
            b.Begin("OBASEQFR").F32(f.qx).F32(f.qy).F32(f.qz).F32(f.qw).I32(f.ox).I32(f.oy).I32(f.oz);
            b.I32(f.time).I32(f.number).U32(f.flags).I32(0).End();
        }
        // Closes the sequence, the sequence list, the section and the hierarchy, in that order.
        b.End().End().End().End();
    };
    return plan;
}

TEST_F(RifLibraryTest, KeyframeEdgeCases) {
    struct Row {
        const char* what;
        std::vector<ListFrame> frames;
        int32_t milliseconds;
        int32_t sequences;      // kept
        int32_t lastDuration;   // of the kept sequence
        bool lastLeadsToFirst;  // else to itself
        int32_t time;
    };
    // A last frame lasts from its time to 65536: 65530 leaves 6, and 30000 leaves 35536. A frame
    // at 0 would last 65536, one more than the field's 0xffff, and is held at that. Frame numbers
    // must run from 0 without gaps or repeats. If they don't, the sequence is dropped but the file
    // still loads. A length too great for 16.16 is held at INT32_MAX.
    const std::vector<Row> rows = {
        {"one frame", {{0, 0}}, 1000, 1, 0xffff, true, 65536},
        {"last at 65530", {{0, 0}, {65530, 1}}, 1000, 1, 6, false, 65536},
        {"frames placed by number", {{30000, 1}, {0, 0}}, 500, 1, 35536, true, 32768},
        {"a frame number past the end", {{0, 0}, {100, 5}}, 1000, 0, 0, false, 0},
        {"a frame number taken twice", {{0, 0}, {100, 0}}, 1000, 0, 0, false, 0},
        {"a negative frame number", {{0, -1}}, 1000, 0, 0, false, 0},
        {"a time too long for 16.16", {{0, 0}}, INT32_MAX, 1, 0xffff, true, INT32_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row loads a model of the same name, so the library of the row before must be gone
        // or the lookup could find that one.
        level::FreeAllRifLibraries();
        RifHandle* h = LoadPlan("kov_huds/testmodel.rif", ModelOfFrames(row.frames, row.milliseconds));
        ASSERT_NE(h, nullptr) << level::LastConversionFault();
        const SectionTemplate* root = level::FindTemplateHierarchy("testmodel");
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->NumSequences, row.sequences);
        // The hierarchy is there without a sequence, so there are no keyframes to look at.
        if (row.sequences == 0) continue;
        const world::SequenceTemplate& seq = root->Sequences[0];
        EXPECT_EQ(seq.SequenceId, world::MakeSequenceId(3, 1));
        EXPECT_EQ(seq.SequenceTime, row.time);
        EXPECT_EQ(seq.LastKeyframe->Duration, row.lastDuration);
        EXPECT_EQ(seq.LastKeyframe->Next, row.lastLeadsToFirst ? seq.FirstKeyframe : seq.LastKeyframe);
        level::kov_undo_rif_load(h);
        opened.clear();
    }
}

TEST_F(RifLibraryTest, AReferenceFrameMakesTheSequenceRelativeToIt) {
    // Half the square root of two: with z and w both at this value the quaternion is a quarter
    // turn about z.
    const float s = 0.70710678f;
    // The second frame is the reference. Offsets are taken as a plain difference, (100, 0, 0) -
    // (40, 20, 0) = (60, -20, 0), and are not turned by the reference's rotation. The reference
    // itself ends up with no offset and no rotation.
    RifHandle* h = LoadPlan("kov_huds/testmodel.rif",
                            ModelOfFrames({{0, 0, 0, 0, 0, s, s, 100, 0, 0},
                                           {32768, 1, chunks::kKeyframeBaseFlag | 5, 0, 0, s, s, 40, 20, 0}},
                                          1000, true));
    ASSERT_NE(h, nullptr) << level::LastConversionFault();
    // Once a hierarchy has its own name, the lookup by rif name alone passes it over.
    EXPECT_EQ(level::FindTemplateHierarchy("testmodel"), nullptr);
    const SectionTemplate* root = level::FindNamedHierarchy("TESTMODEL", "walker");
    ASSERT_NE(root, nullptr);
    const world::KeyframeData* first = root->Sequences[0].FirstKeyframe;
    const world::KeyframeData* last = root->Sequences[0].LastKeyframe;
    EXPECT_EQ(world::GetKeyframeOffset(*first), (shell::Vector3{60, -20, 0}));
    EXPECT_EQ(world::GetKeyframeOffset(*last), (shell::Vector3{}));
    const shell::Quaternion identity = world::UnpackQuaternion(*last);
    // 65536 is 1.0 here. The margin of 8 allows for rounding when the quaternion is packed and
    // unpacked.
    EXPECT_NEAR(identity.w, 65536, 8);
    EXPECT_NEAR(identity.z, 0, 8);
    // Only a keyframe with event flags is of the extended type, so the cast below depends on this
    // being true. The 5 comes back without the reference bit.
    EXPECT_TRUE(last->IsExtended());
    EXPECT_EQ(static_cast<const world::KeyframeDataExtended*>(last)->EventFlags, 5);
    EXPECT_FALSE(first->IsExtended());
}

TEST_F(RifLibraryTest, CollectionsAreChosenByIndexOrFromTheCandidates) {
    const levelkit::ModelDescription model = ReadSource("hnpcmarine");
    ASSERT_NE(LoadKitModel(model.path), nullptr) << level::LastConversionFault();
    // The handle LoadKitModel has just put at the back of the list.
    const level::RifLibrary* library = level::FindRifLibrary(opened.back());
    const int32_t count = library->CollectionCount();
    // Index 0 is no collection that can be asked for, so there must be at least two places for
    // index 1 to exist.
    ASSERT_GT(count, 1);
    // An index past the end wraps round: with 4 places, 5 leads to 1.
    EXPECT_EQ(level::ChooseShapeSetCollection("HNPCMARINE", count + 1), &library->Collections()[1]);
    // Index 0 asks for a draw among the candidates. Which one comes out is not fixed, so only a
    // result is demanded.
    const level::ShapeSetCollection* drawn = level::ChooseShapeSetCollection("hnpcmarine", 0);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(level::ChooseShapeSetCollection("nosuchmodel", 1), nullptr);
    // Unlike the choice above, this lookup neither draws nor wraps: 0, negative numbers and the
    // count itself all give null.
    EXPECT_EQ(level::FindCollectionShapeForSection("hnpcmarine", 0, "head"), nullptr);
    EXPECT_EQ(level::FindCollectionShapeForSection("hnpcmarine", -1, "head"), nullptr);
    EXPECT_EQ(level::FindCollectionShapeForSection("hnpcmarine", count, "head"), nullptr);
    const level::AlternateShapeEntry* helmet = level::FindCollectionShapeForSection("hnpcmarine", 1, "head");
    ASSERT_NE(helmet, nullptr);
    EXPECT_EQ(helmet->CollectionIndex, 1);
    EXPECT_NE(helmet->Shape, nullptr);
}

TEST_F(RifLibraryTest, DamagedModelFilesAreRefusedWithoutACrash) {
    std::string bytes;
    ASSERT_TRUE(levelkit::ReadWholeHostFile(fs::path(KOV_BINARY_DIR) / "data/kov_huds/dropship.rif", bytes));
    // From an empty file to one that lacks just its last five bytes. Each must be refused, since
    // even the shortest cut leaves a chunk longer than the data.
    for (size_t cut : {size_t{0}, size_t{12}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 5}) {
        SCOPED_TRACE(cut);
        std::string damaged = bytes.substr(0, cut);
        // Each cut gets its own file name, so one damaged file never stands in for another.
        EXPECT_EQ(LoadBytes("kov_huds/damaged" + std::to_string(cut) + ".rif", damaged), nullptr);
    }
    // Bytes changed anywhere: refused or loaded, never a crash or a read past the data (ASan).
    for (size_t i = 8; i + 4 < bytes.size(); i += bytes.size() / 23) {
        // A fresh copy each time, so a file has exactly one changed byte. The XOR flips seven bits
        // and thus never leaves the byte as it was. The first eight bytes are kept whole.
        std::string flipped = bytes;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x7f);
        // The result is ignored because either outcome will do. Files that load stay open until
        // the destructor, so their undoing is tried as well.
        LoadBytes("kov_huds/flipped" + std::to_string(i) + ".rif", flipped);
    }
    EXPECT_EQ(level::FindNamedHierarchy("damaged", "dropship"), nullptr);
}

}  // namespace
}  // namespace kov::test
