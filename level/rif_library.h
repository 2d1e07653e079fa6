// Hierarchy libraries: the hierarchies, keyframe sounds, alternate shape sets and collections of one
// loaded model file, found by the file's name. A library owns everything it builds (templates,
// keyframes, sound records, shape sets), so a model file kept from one level to the next stays whole
// while the level pool is cleared.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "world/hmodel.h"

namespace kov::chunks {
class ObjectChunk;
class ObjectHierarchyChunk;
class RifFileChunk;
}  // namespace kov::chunks

namespace kov::level {

struct RifHandle;
struct EngineShape;

// A model object's main engine shape, as the library's sections find it.
struct RifLibraryShape {
    int32_t shapeNumber = -1;
    chunks::ObjectChunk* object = nullptr;
};

// A section that shows another shape in an alternate set or collection.
struct AlternateShapeEntry {
    const char* SectionName = nullptr;  // null ends an entry array
    int32_t ShapeIndex = 0;
    world::EngineShape* Shape = nullptr;
    int32_t CollectionIndex = 0;  // 0 in a set, the collection's index in a collection's copy
};

struct AlternateShapeSet {
    const char* Name = nullptr;
    int32_t Id = 0;
    int32_t EntryCount = 0;
    int32_t Flags = 0;  // bit 0 is passed on to the collections that use the set
    std::vector<AlternateShapeEntry> Entries;  // EntryCount + 1, the last with a null name
};

struct ShapeSetCollection {
    const AlternateShapeEntry* Entries = nullptr;  // null-name terminated; null when no set was found
    int32_t Value = 0;
    int32_t Flags = 0;
};

struct NamedHierarchy {
    world::SectionTemplate* Root = nullptr;
    const char* Name = nullptr;
};

// Keyframe sound numbers are 7 bits: a numbered sound above this can never be played.
inline constexpr int32_t kMaxKeyframeSoundNumber = 127;
// Collection indices beyond this are refused rather than sizing a table by them.
inline constexpr int32_t kMaxShapeSetCollections = 4096;

class RifLibrary {
public:
    explicit RifLibrary(const RifHandle* handle);
    ~RifLibrary();
    RifLibrary(const RifLibrary&) = delete;
    RifLibrary& operator=(const RifLibrary&) = delete;

    void AddObjectHierarchy(const std::vector<RifLibraryShape>& shapes, chunks::ObjectHierarchyChunk* hierarchy);
    void AddAlternateShapeSets(const std::vector<RifLibraryShape>& shapes, chunks::RifFileChunk* file);

    const RifHandle* Handle() const { return handle_; }
    int32_t HierarchyCount() const { return static_cast<int32_t>(hierarchies_.size()); }
    const std::vector<NamedHierarchy>& Hierarchies() const { return hierarchies_; }
    const char* RifName() const { return rifName_; }
    int32_t SoundCount() const { return static_cast<int32_t>(sounds_.size()); }
    world::KeyframeSoundRecord* Sound(int32_t number);
    const std::deque<AlternateShapeSet>& ShapeSets() const { return shapeSets_; }
    int32_t CollectionCount() const { return static_cast<int32_t>(collections_.size()); }
    const std::vector<ShapeSetCollection>& Collections() const { return collections_; }
    const std::vector<int32_t>& Candidates() const { return candidates_; }

private:
    struct SequenceTime {
        int32_t id = 0;
        int32_t time = 0;
    };
    struct Frame;

    const char* Keep(const std::string& text);
    void AddSequenceTimes(chunks::ObjectHierarchyChunk* root);
    world::SectionTemplate* MakeSectionTemplate(const std::vector<RifLibraryShape>& shapes,
                                                chunks::ObjectHierarchyChunk* section, const char* hierarchyName);
    bool MakeSequences(chunks::ObjectHierarchyChunk* section, std::vector<world::SequenceTemplate>& out);
    bool MakeKeyframes(const std::vector<Frame>& frames, world::SequenceTemplate& sequence);

    const RifHandle* handle_;
    const char* rifName_ = "";
    std::vector<NamedHierarchy> hierarchies_;
    std::deque<AlternateShapeSet> shapeSets_;
    std::vector<ShapeSetCollection> collections_;
    std::vector<std::vector<AlternateShapeEntry>> collectionEntries_;
    std::vector<int32_t> candidates_;
    std::vector<world::KeyframeSoundRecord> sounds_;
    std::vector<SequenceTime> sequenceTimes_;  // while one hierarchy is built

    // What the templates point into.
    std::deque<std::string> texts_;
    std::deque<world::SectionTemplate> templates_;
    std::deque<std::vector<world::SequenceTemplate>> sequenceArrays_;
    std::deque<std::vector<world::SectionTemplate*>> childArrays_;
    std::deque<world::KeyframeData> keyframes_;
    std::deque<world::KeyframeDataExtended> extendedKeyframes_;
};

// Appends a library to the global list.
void AddRifLibrary(std::unique_ptr<RifLibrary> library);
// The library of the file, or null.
RifLibrary* FindRifLibrary(const RifHandle* handle);
int32_t RifLibraryCount();
// The file's library goes (nothing without one).
void FreeRifLibrary(const RifHandle* handle);
void FreeAllRifLibraries();

// Among the libraries of that rif name (any case), in load order, the first hierarchy of exactly that name.
world::SectionTemplate* FindNamedHierarchy(const char* rifName, const char* hierarchyName);
world::SectionTemplate* FindTemplateHierarchy(const char* rifName);
// The entry array of the set of that name (any case) in the first library of the rif name, or null.
const AlternateShapeEntry* FindAlternateShapeSet(const char* rifName, const char* setName);
// Index above 0: that collection (mod the count); otherwise one drawn from the candidates.
const ShapeSetCollection* ChooseShapeSetCollection(const char* rifName, int32_t index);
// The last entry of the collection for that section, or null.
const AlternateShapeEntry* FindCollectionShapeForSection(const char* rifName, int32_t collectionIndex,
                                                         const char* sectionName);

// Numbers the sections, takes their attribute rows, prepares the keyframes and the offsets toward
// the children.
void PreprocessSectionTemplates(world::SectionTemplate* root, const char* rifName);

}  // namespace kov::level
