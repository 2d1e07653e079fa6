/*
 * Turns the hierarchies, sounds and alternate shapes of a loaded model file into linked templates
 * that lookups then find by rif name. The constructor sizes the sound table first, because
 * keyframes made later point into it. AddObjectHierarchy builds the section templates recursively,
 * fills their sequences and keyframes, and then preprocesses the finished tree;
 * AddAlternateShapeSets builds the sets before the collections that copy from them. AddRifLibrary
 * puts a library on a global list in load order. What the lookups return points into a library and
 * ends with it.
 */
#include "level/rif_library.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <optional>
#include <strings.h>

#include "chunks/environment.h"
#include "chunks/hierarchy.h"
#include "chunks/object_anim.h"
#include "chunks/rif_file.h"
#include "chunks/sound.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "world/engine_shape.h"
#include "world/section_attributes.h"
#include "world/shape_registry.h"

namespace kov::level {
namespace {

// The list is created on first use. It holds pointers to the libraries, so a library keeps its
// address when the list grows or another library is removed.
std::vector<std::unique_ptr<RifLibrary>>& Libraries() {
    static std::vector<std::unique_ptr<RifLibrary>> libraries;
    return libraries;
}

// A null name matches nothing, not even another null.
bool SameNameAnyCase(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

// When two files carry the same rif name, the one loaded first hides the later one from the
// lookups that go through here.
RifLibrary* FirstLibraryNamed(const char* rifName) {
    for (const std::unique_ptr<RifLibrary>& library : Libraries())
        if (SameNameAnyCase(library->RifName(), rifName)) return library.get();
    return nullptr;
}

// A float from the file times 65536, truncated; what no 32-bit value holds is clamped, NaN is 0.
int32_t FixedFromFloat(float value) {
    // A double holds the product of a float and 65536 exactly, so nothing is lost before the
    // truncation: 0.5 gives 32768.
    const double v = static_cast<double>(value) * 65536.0;
    // Infinities and NaN are settled here because converting them to an integer is undefined. A
    // finite float times 65536 cannot overflow a double, so they come only from the file's own
    // value.
    if (!std::isfinite(v)) return std::isnan(v) ? 0 : (v > 0 ? std::numeric_limits<int32_t>::max()
                                                                : std::numeric_limits<int32_t>::min());
    // Both limits are exact as doubles, so the cast is in range: 40000.0 becomes 2621440000 and is
    // clamped to 2147483647.
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Negating x, y and z gives the inverse rotation of a unit quaternion. The sign is changed on the
// float, before the conversion, so the most negative integer is never negated.
shell::Quaternion ConjugateOfFileQuaternion(const chunks::ChunkQuaternion& q) {
    shell::Quaternion out;
    out.w = FixedFromFloat(q.w);
    out.x = FixedFromFloat(-q.x);
    out.y = FixedFromFloat(-q.y);
    out.z = FixedFromFloat(-q.z);
    return out;
}

// Uses the loader's current scale, so it gives the right result only while the conversion of this
// file is running.
shell::Vector3 ScaledOffset(const chunks::ChunkIntVector& v) {
    const chunks::ChunkIntVector s = ScaleFileVector(v);
    return shell::Vector3{s.x, s.y, s.z};
}

// Null when the section has no sequences; the caller treats that as an offset of zero.
const world::KeyframeData* FirstKeyframeOf(const world::SectionTemplate* t) {
    return t->NumSequences > 0 ? t->Sequences[0].FirstKeyframe : nullptr;
}

// Walks the tree depth first and numbers a section before its children: a root with two children,
// the first of which has a child of its own, gets 0 for the root, 1 and 2 down the first branch
// and 3 for the second child. Through `output` a section hands its own first offset up to its
// parent.
void PreprocessSectionTemplate(world::SectionTemplate* t, const char* rifName, int32_t& counter,
                               shell::Vector3* output) {
    // Without a ShapeName the shape already set, as by MakeSectionTemplate from the linked object,
    // stays as it is.
    if (t->ShapeName) {
        t->ShapeIndex = world::FindShapeNumberByName(t->ShapeName);
        t->Shape = t->ShapeIndex >= 0 ? world::GetShapeByIndex(t->ShapeIndex) : nullptr;
    }
    // A row for this very hierarchy wins; the second search, with a null hierarchy name, is the
    // fallback for the section in general.
    const world::SectionAttributeRow* row = world::FindSectionAttributes(rifName, t->SectionName, t->HierarchyName);
    if (!row) row = world::FindSectionAttributes(rifName, t->SectionName, nullptr);
    if (row) {
        t->StartHealth = row->StartHealth;
        t->StartArmour = row->StartArmour;
        t->ThirdValue = row->ThirdValue;
        t->ResistanceFlags = row->ResistanceFlags;
        // The root bit is dropped here even for the root, which is why PreprocessSectionTemplates
        // sets it again after the walk. The other bits already set are kept and the row's are
        // added.
        t->Flags = (t->Flags & ~world::kTemplateRoot) | row->TemplateFlags;
    } else {
        t->StartHealth = world::kDefaultSectionHealth;
        t->StartArmour = world::kDefaultSectionArmour;
        t->ThirdValue = world::kDefaultSectionThirdValue;
        t->ResistanceFlags = world::kDefaultSectionResistance;
        t->Flags |= world::kDefaultSectionFlags;
    }
    t->Index = counter++;
    for (int32_t i = 0; i < t->NumSequences; ++i) world::PreprocessSequenceKeyframes(&t->Sequences[i]);

    // Summed in 64 bits so that a section with many children cannot overflow the totals.
    int64_t sx = 0, sy = 0, sz = 0;
    // A leaf has a null array; otherwise the walk relies on the null pointer that
    // MakeSectionTemplate puts at the end.
    for (world::SectionTemplate** child = t->Children; child && *child; ++child) {
        shell::Vector3 offset;
        PreprocessSectionTemplate(*child, rifName, counter, &offset);
        sx += offset.x;
        sy += offset.y;
        sz += offset.z;
    }
    // With no children, or with offsets that cancel out, there is no direction to normalise; a
    // vector along x stands in so that the length is not zero.
    if (sx == 0 && sy == 0 && sz == 0) sx = 4096;
    // Offsets are 16-bit packed values, so a sum of them stays well inside 32 bits once scaled down.
    while (std::max({std::llabs(sx), std::llabs(sy), std::llabs(sz)}) > (1 << 20)) {
        // Halving all three together keeps the direction: 3000000 goes to 1500000 and then to
        // 750000, which is under the limit of 1048576.
        sx /= 2;
        sy /= 2;
        sz /= 2;
    }
    // The sum is negated: children whose offsets add up to (0, 300, 0) give a vector along
    // negative y. After the loop above, each component fits 32 bits.
    shell::Vector3 toChildren{static_cast<int32_t>(-sx), static_cast<int32_t>(-sy), static_cast<int32_t>(-sz)};
    shell::Normalise(toChildren);
    t->OffsetToChildren = toChildren;
    if (output) {
        // Only the first keyframe of the first sequence speaks for the section's place; a section
        // without one adds nothing to its parent's sum.
        const world::KeyframeData* first = FirstKeyframeOf(t);
        *output = first ? world::GetKeyframeOffset(*first) : shell::Vector3{};
    }
}

}  // namespace

// One frame as the file gives it, whichever form it came from.
struct RifLibrary::Frame {
    // MakeSequences fills a frame by position from both file forms, so the order of these members
    // must match the order of those lists.
    chunks::ChunkQuaternion orientation;
    chunks::ChunkIntVector offset;
    int32_t time = 0;
    uint32_t flags = 0;
};

// Reads the rif name, then builds the sound table indexed by sound number. The sound ranges are
// scaled with the loader's current scale, so the file's own scale must be in force by now.
RifLibrary::RifLibrary(const RifHandle* handle) : handle_(handle) {
    const chunks::EnvironmentDataChunk* environment = handle ? handle->environmentData : nullptr;
    if (!environment && handle && handle->fileChunk) environment = chunks::FindEnvironmentData(*handle->fileChunk);
    std::optional<std::string> soundFolder;
    if (environment) {
        // The name is copied because the chunk tree can be deleted while the library lives on.
        if (const auto* name = environment->FindChild<chunks::RifNameChunk>()) rifName_ = Keep(name->name);
        if (const auto* folder = environment->FindChild<chunks::SoundDirectoryChunk>())
            soundFolder = folder->directory;
    }
    // Without a chunk tree the sound table stays empty, and Sound then answers null for every
    // number.
    if (!handle || !handle->fileChunk) return;
    std::vector<const chunks::IndexedSoundChunk*> listed;
    int32_t highest = -1;
    shell::List<chunks::IndexedSoundChunk*> all;
    handle->fileChunk->ListChildren(all);
    for (const chunks::IndexedSoundChunk* sound : all) {
        // A number no keyframe can carry would only size the table.
        if (sound->soundNumber < 0 || sound->soundNumber > kMaxKeyframeSoundNumber) continue;
        listed.push_back(sound);
        highest = std::max(highest, sound->soundNumber);
    }
    // The table is sized once, from the highest number, before any record's address is handed out:
    // sounds 3 and 7 give eight slots, and no usable sound gives none. Resizing it later would
    // leave the keyframes and the held sound pointers aimed at freed memory.
    sounds_.resize(static_cast<size_t>(highest + 1));
    for (const chunks::IndexedSoundChunk* sound : listed) {
        world::KeyframeSoundRecord& record = sounds_[static_cast<size_t>(sound->soundNumber)];
        // Going through an unsigned type reads a range with its top bit set as a large positive
        // value: -1 counts as 4294967295, which is clamped at scale 1.0 instead of turning
        // negative.
        record.InnerRange = ScaleFileValue(static_cast<double>(static_cast<uint32_t>(sound->innerRange)));
        record.OuterRange = ScaleFileValue(static_cast<double>(static_cast<uint32_t>(sound->outerRange)));
        record.Pitch = sound->pitch;
        record.Volume = sound->volume;
        const std::string path = soundFolder ? *soundFolder + "\\" + sound->soundName : sound->soundName;
        record.LoadedSound = sound::FindOrLoadSound(path.c_str());
        // Registers the address of the pointer itself, so the loader can clear it when the sound
        // cache is released and fill it again from the same path.
        HoldFileSound(handle, &record.LoadedSound, path);
        record.SoundIndex = 0;
    }
}

RifLibrary::~RifLibrary() = default;

// Adding to the end of a deque does not move the strings already in it, so each returned pointer
// stays valid as long as the library, even for short text stored inside the string object.
const char* RifLibrary::Keep(const std::string& text) {
    return texts_.emplace_back(text).c_str();
}

// The result may be a slot that no sound in the file filled, so a caller must also look at
// LoadedSound.
world::KeyframeSoundRecord* RifLibrary::Sound(int32_t number) {
    if (number < 0 || number >= SoundCount()) return nullptr;
    return &sounds_[static_cast<size_t>(number)];
}

// Adds one named hierarchy built from the first section under the chunk. A chunk with no sections,
// or whose root has no sequences in the list form and no compact chunk, is passed over silently.
void RifLibrary::AddObjectHierarchy(const std::vector<RifLibraryShape>& shapes, chunks::ObjectHierarchyChunk* hierarchy) {
    if (!hierarchy) return;
    shell::List<chunks::ObjectHierarchyChunk*> sections;
    chunks::ListObjectHierarchyChunks(*hierarchy, sections);
    if (sections.Count() == 0) return;
    chunks::ObjectHierarchyChunk* root = sections.GetFirstEntry();
    const auto* compact = root->FindChild<chunks::ObjectAnimAllSequencesChunk>();
    if (!compact) {
        const auto* lists = root->FindChild<chunks::ObjectAnimSequenceListChunk>();
        shell::List<chunks::ObjectAnimSequenceChunk*> sequences;
        if (lists) lists->ListSequences(sequences);
        if (sequences.Count() == 0) return;
    }
    NamedHierarchy entry;
    const chunks::ObjectHierarchyNameChunk* name = hierarchy->FindHierarchyName();
    // An unnamed hierarchy gets the name that FindTemplateHierarchy searches for.
    entry.Name = Keep(name ? name->name : "Template");
    // The times are read from the root alone and serve every section below it that uses the list
    // form. They must be there before the templates are made, and are cleared afterwards so that
    // the next hierarchy does not pick them up.
    AddSequenceTimes(root);
    entry.Root = MakeSectionTemplate(shapes, root, entry.Name);
    sequenceTimes_.clear();
    if (!entry.Root) return;
    entry.Root->Flags |= world::kTemplateRoot;
    hierarchies_.push_back(entry);
    PreprocessSectionTemplates(entry.Root, rifName_);
}

void RifLibrary::AddSequenceTimes(chunks::ObjectHierarchyChunk* root) {
    const auto* lists = root->FindChild<chunks::ObjectAnimSequenceListChunk>();
    if (!lists) return;
    shell::List<chunks::ObjectAnimSequenceChunk*> sequences;
    lists->ListSequences(sequences);
    for (chunks::ObjectAnimSequenceChunk* sequence : sequences) {
        const chunks::ObjectAnimSequenceHeaderChunk* header = sequence->FindHeader();
        if (!header) continue;
        const int32_t time = chunks::MillisecondsToFixed(sequence->GetTime());
        // Zero times are not listed, so such a sequence keeps the default length. If an identifier
        // occurs twice, both are listed and the search in MakeSequences takes the first.
        if (time != 0)
            sequenceTimes_.push_back({world::MakeSequenceId(header->sequenceType, header->sequenceSubtype), time});
    }
}

// Builds the template of one section and, by recursion, of everything below it. Each piece goes
// into a deque of the library, so the pointers between pieces survive while more are added.
world::SectionTemplate* RifLibrary::MakeSectionTemplate(const std::vector<RifLibraryShape>& shapes,
                                                        chunks::ObjectHierarchyChunk* section,
                                                        const char* hierarchyName) {
    // This reference is used after the recursive calls have added more templates; a deque keeps it
    // valid where a vector could move the element.
    world::SectionTemplate& t = templates_.emplace_back();
    const chunks::ObjectHierarchyDataChunk* data = section->FindHierarchyData();
    t.SectionName = Keep(data ? data->objectName : "");
    t.HierarchyName = hierarchyName;
    t.RifName = rifName_;
    if (const chunks::ObjectChunk* object = data ? data->LinkedObject() : nullptr) {
        // The list passed in holds main shapes. An object missing from it, such as a level of
        // detail, falls back to the index BuildRifLibrary stored in the object when it converted
        // the shape.
        const auto found = std::find_if(shapes.begin(), shapes.end(),
                                        [object](const RifLibraryShape& s) { return s.object == object; });
        t.ShapeIndex = found != shapes.end() ? found->shapeNumber : object->ObjectData().engineIndex;
        t.Shape = t.ShapeIndex >= 0 ? world::GetShapeByIndex(t.ShapeIndex) : nullptr;
    }
    // The section's sequences are complete before their address is taken below, and nothing may be
    // added to this vector after that.
    std::vector<world::SequenceTemplate>& sequences = sequenceArrays_.emplace_back();
    MakeSequences(section, sequences);
    t.NumSequences = static_cast<int32_t>(sequences.size());
    t.Sequences = sequences.empty() ? nullptr : sequences.data();

    shell::List<chunks::ObjectHierarchyChunk*> children;
    chunks::ListObjectHierarchyChunks(*section, children);
    if (children.Count() > 0) {
        std::vector<world::SectionTemplate*>& array = childArrays_.emplace_back();
        for (chunks::ObjectHierarchyChunk* child : children)
            array.push_back(MakeSectionTemplate(shapes, child, hierarchyName));
        // The null pointer ends the array for PreprocessSectionTemplate. The address is taken only
        // after this last addition, since each earlier one could have moved the array.
        array.push_back(nullptr);
        t.Children = array.data();
    }
    return &t;
}

// The compact form is preferred when a section has it and carries its own sequence times. The list
// form takes its times from sequenceTimes_, matched by identifier. A section with neither gets no
// sequences.
bool RifLibrary::MakeSequences(chunks::ObjectHierarchyChunk* section, std::vector<world::SequenceTemplate>& out) {
    if (const auto* compact = section->FindChild<chunks::ObjectAnimAllSequencesChunk>()) {
        for (const chunks::ObjectAnimSequenceEntry& entry : compact->sequences) {
            world::SequenceTemplate sequence;
            sequence.SequenceId = world::MakeSequenceId(entry.sequenceType, entry.sequenceSubtype);
            // Held in 32 bits rather than wrapped: a long sequence never turns short or negative.
            sequence.SequenceTime = chunks::MillisecondsToFixed(entry.time);
            std::vector<Frame> frames;
            for (const chunks::ObjectAnimKeyframe& k : entry.keyframes)
                frames.push_back({k.orientation, k.offset, k.time, k.flags});
            // A sequence without frames has no pose to play; it is left out.
            if (MakeKeyframes(frames, sequence)) out.push_back(sequence);
        }
        return true;
    }
    const auto* lists = section->FindChild<chunks::ObjectAnimSequenceListChunk>();
    if (!lists) return true;
    shell::List<chunks::ObjectAnimSequenceChunk*> sequences;
    lists->ListSequences(sequences);
    for (chunks::ObjectAnimSequenceChunk* chunk : sequences) {
        world::SequenceTemplate sequence;
        if (const chunks::ObjectAnimSequenceHeaderChunk* header = chunk->FindHeader())
            sequence.SequenceId = world::MakeSequenceId(header->sequenceType, header->sequenceSubtype);
        // The length comes from the root's sequence of the same identifier, not from this chunk,
        // so all sections of a hierarchy agree on it. Without a match the default time stays.
        for (const SequenceTime& st : sequenceTimes_)
            if (st.id == sequence.SequenceId) {
                sequence.SequenceTime = st.time;
                break;
            }
        std::vector<chunks::ObjectAnimSequenceFrameChunk*> ordered;
        // Frame numbers outside the sequence or taken twice leave holes: such a sequence is refused.
        if (!chunk->ListFramesInOrder(ordered)) {
            shell::LogServiceCall("RifLibrary: sequence with bad frame numbers left out");
            continue;
        }
        std::vector<Frame> frames;
        for (const chunks::ObjectAnimSequenceFrameChunk* f : ordered)
            frames.push_back({f->orientation, f->offset, f->time, f->flags});
        if (MakeKeyframes(frames, sequence)) out.push_back(sequence);
    }
    return true;
}

// Works in two passes: first all poses are converted and, if there is a base frame, made relative
// to it; then the keyframes are created and linked. An empty list is refused, so the code after
// the loops can count on a last keyframe.
bool RifLibrary::MakeKeyframes(const std::vector<Frame>& frames, world::SequenceTemplate& sequence) {
    if (frames.empty()) return false;
    const size_t n = frames.size();
    std::vector<shell::Quaternion> rotations(n);
    std::vector<shell::Vector3> offsets(n);
    size_t reference = n;
    for (size_t i = 0; i < n; ++i) {
        rotations[i] = ConjugateOfFileQuaternion(frames[i].orientation);
        offsets[i] = ScaledOffset(frames[i].offset);
        // The value n means that no base frame was found. If several frames are marked, the last
        // one counts.
        if (chunks::IsBaseKeyframe(frames[i].flags)) reference = i;
    }
    if (reference < n) {
        // The base pose is copied first because the loop also rewrites the base frame itself. With
        // offsets of 100 and 150 on an axis and the first as the base, the results are 0 and 50.
        const shell::Quaternion r = rotations[reference];
        const shell::Quaternion inverse{r.w, -r.x, -r.y, -r.z};
        const shell::Vector3 base = offsets[reference];
        for (size_t i = 0; i < n; ++i) {
            world::MultiplyQuaternions(rotations[i], inverse, rotations[i]);
            offsets[i] = FileDifference(offsets[i], base);
        }
    }
    world::KeyframeData* previous = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const Frame& f = frames[i];
        const int32_t sound = chunks::KeyframeSoundNumber(f.flags);
        const int32_t events = chunks::KeyframeValue(f.flags);
        world::KeyframeSoundRecord* record = nullptr;
        // Sound number 0 means no sound. A number beyond the table, or one whose sound did not
        // load, leaves the keyframe without a record.
        if (sound >= 1 && sound < SoundCount() && sounds_[static_cast<size_t>(sound)].LoadedSound)
            record = &sounds_[static_cast<size_t>(sound)];
        world::KeyframeData* k;
        // Only a keyframe with events or a sound takes the larger type, and kKeyframeExtended
        // marks it as such. Both deques keep their elements in place, which the Next links need.
        if (events != 0 || record) {
            world::KeyframeDataExtended& x = extendedKeyframes_.emplace_back();
            x.OmegaFlags = world::kKeyframeExtended;
            x.EventFlags = events;
            x.Sound = record;
            k = &x;
        } else {
            k = &keyframes_.emplace_back();
        }
        world::SetKeyframeOffset(*k, offsets[i]);
        world::PackQuaternion(rotations[i], *k);
        // A keyframe lasts until the next one starts, and the last until the end of the sequence
        // timer: starts at 0 and 16384 give the first a duration of 16384. The 64-bit difference
        // cannot overflow.
        const int64_t end = i + 1 < n ? frames[i + 1].time : world::kSequenceTimerEnd;
        // Start times that run backwards would wrap into a near-whole-sequence keyframe: none instead.
        k->Duration = static_cast<uint16_t>(std::clamp<int64_t>(end - f.time, 0, world::kSequenceTimerLast));
        if (previous) previous->Next = k;
        else sequence.FirstKeyframe = k;
        previous = k;
    }
    previous->OmegaFlags |= world::kKeyframeLast;
    // Next is never null in a finished sequence. A last keyframe that is long enough leads back to
    // the first, so the motion can blend round; a short one points to itself.
    previous->Next = previous->Duration > world::kShortLastKeyframeDuration ? sequence.FirstKeyframe : previous;
    sequence.LastKeyframe = previous;
    return true;
}

// Builds the sets first, then the collections, which gather entries from the sets by identifier.
// The rif name read by the constructor decides whether a random texture list narrows the
// candidates.
void RifLibrary::AddAlternateShapeSets(const std::vector<RifLibraryShape>& shapes, chunks::RifFileChunk* file) {
    if (!file) return;
    shell::List<chunks::HierarchyAlternateShapeSetChunk*> setChunks;
    file->ListChildren(setChunks);
    for (const chunks::HierarchyAlternateShapeSetChunk* chunk : setChunks) {
        AlternateShapeSet& set = shapeSets_.emplace_back();
        set.Name = Keep(chunk->setName);
        set.Id = chunk->setId;
        set.EntryCount = chunk->pairs.Count();
        set.Flags = chunk->setFlags;
        for (const chunks::AlternateShapePair& pair : chunk->pairs) {
            AlternateShapeEntry entry;
            entry.SectionName = Keep(pair.sectionName);
            // The shape name must match exactly. A pair whose shape is not found keeps its entry
            // with a null Shape, so EntryCount still agrees with the array.
            for (const RifLibraryShape& s : shapes)
                if (s.object && s.object->ObjectData().name == pair.shapeName) {
                    entry.ShapeIndex = s.shapeNumber;
                    entry.Shape = world::GetShapeByIndex(s.shapeNumber);
                    break;
                }
            set.Entries.push_back(entry);
        }
        set.Entries.push_back(AlternateShapeEntry{});
    }

    std::vector<const chunks::HierarchyShapeSetCollectionChunk*> listed;
    int32_t highest = -1;
    shell::List<chunks::HierarchyShapeSetCollectionChunk*> collectionChunks;
    file->ListChildren(collectionChunks);
    for (const chunks::HierarchyShapeSetCollectionChunk* chunk : collectionChunks) {
        // An index outside the table's reasonable size would only size the table.
        if (chunk->collectionIndex < 0 || chunk->collectionIndex > kMaxShapeSetCollections) continue;
        listed.push_back(chunk);
        highest = std::max(highest, chunk->collectionIndex);
    }
    if (listed.empty()) return;
    // Both tables are sized once and share the collection index. Indices the file skips keep null
    // Entries, so a lookup there finds nothing.
    collections_.assign(static_cast<size_t>(highest + 1), ShapeSetCollection{});
    collectionEntries_.resize(collections_.size());

    // Null means every index is allowed. FinishLevel fills the two texture lists only around the
    // preloading of the models, so a library built at another time is not restricted.
    const shell::List<int32_t>* restriction = nullptr;
    if (SameNameAnyCase(rifName_, "hnpcmarine") && MarineRandomTextures().Count() > 0)
        restriction = &MarineRandomTextures();
    else if (SameNameAnyCase(rifName_, "hnpc_civvie") && CivilianRandomTextures().Count() > 0)
        restriction = &CivilianRandomTextures();
    const auto allowed = [restriction](int32_t value) { return !restriction || restriction->Contains(value); };
    // Index 1 is a candidate even if the file has no such collection. If it has one, 1 is listed
    // twice: with collections 1 and 2 the list is 1, 1, 2.
    if (allowed(1)) candidates_.push_back(1);

    for (const chunks::HierarchyShapeSetCollectionChunk* chunk : listed) {
        const int32_t index = chunk->collectionIndex;
        std::vector<AlternateShapeEntry>& entries = collectionEntries_[static_cast<size_t>(index)];
        entries.clear();
        bool found = false;
        int32_t flags = 0;
        for (int32_t id : chunk->setIds) {
            const auto set = std::find_if(shapeSets_.begin(), shapeSets_.end(),
                                          [id](const AlternateShapeSet& s) { return s.Id == id; });
            if (set == shapeSets_.end()) continue;
            found = true;
            flags |= set->Flags & chunks::HierarchyAlternateShapeSetChunk::kPassedOnFlag;
            // EntryCount leaves out the null entry at the end of each set; copying that too would
            // cut the joined array short. Entries of later sets come later, which is what lets
            // them override earlier ones in FindCollectionShapeForSection.
            for (int32_t e = 0; e < set->EntryCount; ++e) {
                AlternateShapeEntry entry = set->Entries[static_cast<size_t>(e)];
                entry.CollectionIndex = index;
                entries.push_back(entry);
            }
        }
        if (found) {
            // The array is closed before its address is stored, because adding an entry can move
            // it.
            entries.push_back(AlternateShapeEntry{});
            ShapeSetCollection& collection = collections_[static_cast<size_t>(index)];
            collection.Entries = entries.data();
            collection.Value = chunk->collectionValue;
            collection.Flags = flags;
        }
        if (allowed(index)) candidates_.push_back(index);
    }
}

void AddRifLibrary(std::unique_ptr<RifLibrary> library) {
    if (library) Libraries().push_back(std::move(library));
}

RifLibrary* FindRifLibrary(const RifHandle* handle) {
    for (const std::unique_ptr<RifLibrary>& library : Libraries())
        if (library->Handle() == handle) return library.get();
    return nullptr;
}

int32_t RifLibraryCount() {
    return static_cast<int32_t>(Libraries().size());
}

// Everything the library handed out becomes invalid here, including templates and shape entries,
// so users of them must be gone first.
void FreeRifLibrary(const RifHandle* handle) {
    std::vector<std::unique_ptr<RifLibrary>>& libraries = Libraries();
    const auto found = std::find_if(libraries.begin(), libraries.end(),
                                    [handle](const std::unique_ptr<RifLibrary>& l) { return l->Handle() == handle; });
    if (found != libraries.end()) libraries.erase(found);
}

void FreeAllRifLibraries() {
    shell::LogServiceCall("FreeAllRifLibraries");
    Libraries().clear();
}

world::SectionTemplate* FindNamedHierarchy(const char* rifName, const char* hierarchyName) {
    if (!hierarchyName) return nullptr;
    for (const std::unique_ptr<RifLibrary>& library : Libraries()) {
        if (!SameNameAnyCase(library->RifName(), rifName)) continue;
        for (const NamedHierarchy& h : library->Hierarchies())
            if (std::strcmp(h.Name, hierarchyName) == 0) return h.Root;
    }
    return nullptr;
}

world::SectionTemplate* FindTemplateHierarchy(const char* rifName) {
    return FindNamedHierarchy(rifName, "Template");
}

const AlternateShapeEntry* FindAlternateShapeSet(const char* rifName, const char* setName) {
    const RifLibrary* library = FirstLibraryNamed(rifName);
    if (!library) return nullptr;
    for (const AlternateShapeSet& set : library->ShapeSets())
        if (SameNameAnyCase(set.Name, setName)) return set.Entries.data();
    return nullptr;
}

// With five collections, index 7 gives number 2. Zero and negative indices both lead to the random
// draw.
const ShapeSetCollection* ChooseShapeSetCollection(const char* rifName, int32_t index) {
    const RifLibrary* library = FirstLibraryNamed(rifName);
    if (!library || library->CollectionCount() == 0) return nullptr;
    const int32_t count = library->CollectionCount();
    if (index > 0) return &library->Collections()[static_cast<size_t>(index % count)];
    const std::vector<int32_t>& candidates = library->Candidates();
    if (candidates.empty()) return nullptr;
    // The unsigned cast keeps the remainder from being negative whatever sign the random number
    // has.
    const int32_t drawn = static_cast<int32_t>(static_cast<uint32_t>(shell::FastRandom()) % candidates.size());
    const int32_t candidate = candidates[static_cast<size_t>(drawn)];
    // Candidate 1 may lie past the table: with a single collection, 1 modulo 1 gives collection 0.
    return &library->Collections()[static_cast<size_t>(((candidate % count) + count) % count)];
}

const AlternateShapeEntry* FindCollectionShapeForSection(const char* rifName, int32_t collectionIndex,
                                                         const char* sectionName) {
    if (collectionIndex == 0) return nullptr;
    const RifLibrary* library = FirstLibraryNamed(rifName);
    if (!library || collectionIndex < 0 || collectionIndex >= library->CollectionCount() || !sectionName)
        return nullptr;
    const AlternateShapeEntry* entry = library->Collections()[static_cast<size_t>(collectionIndex)].Entries;
    const AlternateShapeEntry* last = nullptr;
    // The walk does not stop at the first match, because a later set in the collection overrides
    // an earlier one for the same section.
    for (; entry && entry->SectionName; ++entry)
        if (std::strcmp(entry->SectionName, sectionName) == 0) last = entry;
    return last;
}

// Starts the numbering at 0 for each hierarchy, so an Index is unique only within its own tree.
// The root has no parent to report an offset to, and its own direction is set to zero after the
// walk.
void PreprocessSectionTemplates(world::SectionTemplate* root, const char* rifName) {
    if (!root) return;
    int32_t counter = 0;
    PreprocessSectionTemplate(root, rifName, counter, nullptr);
    root->OffsetToChildren = shell::Vector3{};
    root->Flags |= world::kTemplateRoot;
}

}  // namespace kov::level
