/*
 * Writes a model into save blocks and restores it from them, with the field order of each block
 * described once and run by either a writing or a reading visitor. Saving goes from the controller
 * to its delta sequences and then depth first through the sections, and loading takes the blocks
 * in that same order from a shared stream position, so the loaders must run in the order the
 * savers did. Sections are matched to the live tree by template index in a merge walk, which
 * relies on both sides coming in ascending index order. Blocks are decoded into temporaries first,
 * so a refused one is not half applied.
 */
#include "world/hmodel_save.h"

#include <algorithm>
#include <string>
#include <vector>

#include "shell/core/bytes.h"
#include "world/engine_shape.h"
#include "world/hmodel_keyframe_walk.h"
#include "world/hmodel_sections.h"
#include "world/loader_imports.h"
#include "world/save_stream.h"

namespace kov::world {
namespace {

// Other flag bits are left out of the block, and on loading they keep the value of the live delta.
constexpr uint32_t kDeltaSavedFlags = kDeltaLooped | kDeltaPlaying | kDeltaActive;

// The visitor for saving. It takes values, so a const object can be described, and the overload
// chosen by the field's type does the encoding.
struct FieldWriter {
    shell::ByteWriter& out;
    void operator()(int32_t x) { out.I32(x); }
    void operator()(uint32_t x) { out.U32(x); }
};

// The visitor for loading: the same v(field) statement that writes a field overwrites it here. The
// reference parameters bind only to exact 32-bit types, so a field changed to another width fails
// to compile instead of shifting the block's layout.
struct FieldReader {
    shell::ByteReader& in;
    void operator()(int32_t& x) { x = in.I32(); }
    void operator()(uint32_t& x) { x = in.U32(); }
};

// Three words in the order x, y, z. The deduced reference becomes const when the source is const,
// which lets one helper serve both directions.
template <typename V>
void Vec(V& v, auto& x) {
    v(x.x), v(x.y), v(x.z);
}

// Nine words, 36 bytes, in the order m11, m12, m13, m21 and so on.
template <typename V>
void Mat(V& v, auto& m) {
    v(m.m11), v(m.m12), v(m.m13);
    v(m.m21), v(m.m22), v(m.m23);
    v(m.m31), v(m.m32), v(m.m33);
}

// The w component goes first, ahead of x, y and z.
template <typename V>
void Quat(V& v, auto& q) {
    v(q.w), v(q.x), v(q.y), v(q.z);
}

// Block 5 from offset 12 to 72, for both directions.
template <typename Controller, typename V>
void DescribeController(Controller& c, V&& v) {
    // Fourteen words, 56 bytes. With the 8-byte header and the fixed-size word before them, and
    // the flags and root index behind, that makes 8 + 4 + 56 + 8 = 76, the value of
    // kHModelControllerFixedSize. A field added here changes that sum and the constant with it.
    v(c.SequenceLength);
    v(c.OneOverSequenceLength);
    v(c.SequenceType);
    v(c.SequenceSubtype);
    v(c.SequenceTimer);
    v(c.LastUpdateFrame);
    Vec(v, c.LastPosition);
    v(c.KeyframeFlags);
    v(c.TweenTargetType);
    v(c.TweenTargetSubtype);
    v(c.TweenTargetLength);
    v(c.TweenTargetTimer);
}

// Block 9 from offset 8 to 32.
template <typename Delta, typename V>
void DescribeDelta(Delta& d, V&& v) {
    // Six words, 24 bytes. The header's 8 and the flag word's 4 bring it to the 36 of
    // kDeltaSequenceFixedSize, and the name follows.
    v(d.Timer);
    v(d.PreviousTimer);
    v(d.SequenceType);
    v(d.SequenceSubtype);
    v(d.Length);
    v(d.OneOverLength);
}

// What block 6 keeps of a section besides its template index (offset 8) and its sequence and keyframe
// (offsets 156 and 160, the two words before the last).
struct SectionImage {
    // The image stands between stream and section, so a block can be checked and matched by index
    // before the live section is touched.
    shell::Vector3 LocalOffset;
    shell::Vector3 WorldPosition;
    shell::Vector3 PreviousWorldPosition;
    shell::Matrix3 LocalOrientation;
    shell::Matrix3 WorldOrientation;
    DamageBlock Damage;
    int32_t KeyframeStart = 0;
    int32_t TimerOverride = 0;
    int32_t PreviousTimer = 0;
    int32_t BleedAccumulator = 0;
    uint32_t SectionFlags = 0;
    // Pointers cannot be stored, so the sequence is kept as its id and the current keyframe as the
    // time that lies before it; RestoreSection looks both up again.
    int32_t SequenceId = 0;
    int32_t Elapsed = 0;
    int32_t AltShapeCollection = 0;
};

// Block 6 from offset 12 to the end.
template <typename Image, typename V>
void DescribeSection(Image& s, V&& v) {
    // 36 bytes of vectors, 72 of matrices, 16 of damage and 32 of single words are 156; the header
    // and template index add 12, which gives the 168 of kHModelSectionSaveSize.
    Vec(v, s.LocalOffset);
    Vec(v, s.WorldPosition);
    Vec(v, s.PreviousWorldPosition);
    Mat(v, s.LocalOrientation);
    Mat(v, s.WorldOrientation);
    v(s.Damage.Health), v(s.Damage.Armour), v(s.Damage.StateWord), v(s.Damage.ResistanceFlags);
    v(s.KeyframeStart);
    v(s.TimerOverride);
    v(s.PreviousTimer);
    v(s.BleedAccumulator);
    v(s.SectionFlags);
    v(s.SequenceId);
    v(s.Elapsed);
    v(s.AltShapeCollection);
}

// Block 8 from offset 8 to 88: the 20 words of the tween.
template <typename Tween, typename V>
void DescribeTween(Tween& t, V&& v) {
    // Nine words of offsets, eight of quaternions and three single ones make 80 bytes. The header
    // and the flag word that follows bring the block to 92.
    Vec(v, t.StartOffset);
    Vec(v, t.TargetOffset);
    Vec(v, t.OffsetDifference);
    Quat(v, t.StartQuat);
    Quat(v, t.TargetQuat);
    v(t.Omega);
    v(t.OneOverSinOmega);
    v(t.OneOverTweenTime);
}

// A section without a template counts as -1 in saving, sorting and matching alike, so the three
// agree on its place.
int32_t TemplateIndex(const HModelSection* s) {
    return s->Template != nullptr ? s->Template->Index : -1;
}

// Makes a null name and an empty one the same, both in the block and when LoadHModel compares the
// saved names with the live ones.
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// The size word is a signed 32-bit value, so a larger count is capped instead of wrapping to a
// negative size.
int32_t BlockSize(size_t bytes) {
    return static_cast<int32_t>(std::min<size_t>(bytes, INT32_MAX));
}

// A name stored in a save, NUL-terminated within the block and at most kMaxSavedNameLength long.
bool ReadSavedName(shell::ByteReader& r, std::string& name) {
    // The added 1 leaves room for the terminator behind a name of the full 255 characters.
    name = r.TerminatedString(kMaxSavedNameLength + 1);
    return r.Ok();
}

// The sum of the durations of the sequence's keyframes before the section's current one; the walk stops
// at the last keyframe.
int32_t ElapsedBeforeKeyframe(const HModelSection* s) {
    // With durations 100, 200 and 300 and the third keyframe current, the result is 300, from
    // which KeyframeAfter gets back to the third. Without a sequence it is 0.
    if (s->Sequence == nullptr) return 0;
    int64_t sum = 0;
    const KeyframeData* k = s->Sequence->FirstKeyframe;
    // The step limit ends the walk in a list that loops without a last keyframe.
    for (int32_t steps = 0; k != nullptr && k != s->Keyframe && !k->IsLast() && steps < detail::kMaxKeyframeSteps;
         ++steps) {
        sum += k->Duration;
        k = k->Next;
    }
    // Summed in 64 bits and capped here, so a long sequence does not wrap to a negative time.
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// The keyframe the elapsed time reaches from the sequence's first, never past its last.
const KeyframeData* KeyframeAfter(const SequenceTemplate* seq, int32_t elapsed) {
    const KeyframeData* k = seq != nullptr ? seq->FirstKeyframe : nullptr;
    // An elapsed time equal to a duration already belongs to the next keyframe: with durations 100
    // and 200, 99 stays on the first and 100 gives the second. A time beyond the whole sequence
    // ends on the last one.
    for (int32_t steps = 0; k != nullptr && !k->IsLast() && k->Next != nullptr && elapsed >= k->Duration &&
                            steps < detail::kMaxKeyframeSteps;
         ++steps) {
        elapsed -= k->Duration;
        k = k->Next;
    }
    return k;
}

// An id the template does not have falls back to its first sequence, so the result is null only
// when the template has no sequences. A section saved without a sequence carries id 0 and takes
// the same route.
const SequenceTemplate* SequenceById(const SectionTemplate* t, int32_t id) {
    if (t == nullptr || t->Sequences == nullptr || t->NumSequences <= 0) return nullptr;
    for (int32_t i = 0; i < t->NumSequences; ++i)
        if (t->Sequences[i].SequenceId == id) return &t->Sequences[i];
    return &t->Sequences[0];
}

// Depth first: the section's first child, else the next section after its subtree.
HModelSection* NextAfterSubtree(HModelSection* s) {
    // Climbs until an ancestor has a next sibling. It stops only at a null Parent, so the tree
    // walked must start at a section without a parent or siblings.
    for (; s != nullptr; s = s->Parent)
        if (s->NextSibling != nullptr) return s->NextSibling;
    return nullptr;
}

// For a root R with children A and B, where A has a child A1, repeated calls give R, A, A1, B and
// then null. SaveHModelSection writes the sections in the same order.
HModelSection* NextInDepthFirstOrder(HModelSection* s) {
    return s->FirstChild != nullptr ? s->FirstChild : NextAfterSubtree(s);
}

// Removes a section the save lacks with its subtree, and gives the section after it. The model's root
// is never removed: its children are compared instead.
HModelSection* RemoveUnsavedSection(HModelSection* s) {
    if (IsModelRootSection(s)) return NextInDepthFirstOrder(s);
    // The next section has to be found first, since it is reached through links of the section
    // about to be removed.
    HModelSection* next = NextAfterSubtree(s);
    RemoveHModelSection(s);
    return next;
}

// The shape the template or its collection gives the section; a change rebuilds its texture animations.
void RestoreSectionShape(HModelSection* s) {
    const SectionTemplate* t = s->Template;
    if (t == nullptr) return;
    // The template's own shape is the starting value, handed to the collection look-up when the
    // section uses an alternative collection.
    int32_t shape = t->ShapeIndex;
    if (s->AltShapeCollection != 0) {
        GetLoaderImports().collectionShapeForSection(t->RifName, s->AltShapeCollection, t->SectionName, shape);
    }
    // An unchanged shape returns early and so keeps the section's present texture animations.
    if (shape == s->ShapeIndex) return;
    s->ShapeIndex = shape;
    // A negative index means the section has no shape. Shape is set before the animation blocks
    // are rebuilt, because they are made for the section as it now stands.
    s->Shape = shape >= 0 ? world::GetShapeByIndex(shape) : nullptr;
    CreateSectionTxAnimBlocks(s);
}

void RestoreSection(HModelSection* s, const SectionImage& image, std::span<const uint8_t> decals,
                    std::span<const uint8_t> tween) {
    s->LocalOffset = image.LocalOffset;
    s->WorldPosition = image.WorldPosition;
    s->PreviousWorldPosition = image.PreviousWorldPosition;
    s->LocalOrientation = image.LocalOrientation;
    s->WorldOrientation = image.WorldOrientation;
    s->Damage = image.Damage;
    s->KeyframeStart = image.KeyframeStart;
    s->TimerOverride = image.TimerOverride;
    s->PreviousTimer = image.PreviousTimer;
    s->BleedAccumulator = image.BleedAccumulator;
    // The whole flag word is taken from the save, unlike the controller's, delta's and tween's
    // flags, which are masked.
    s->SectionFlags = image.SectionFlags;
    s->AltShapeCollection = image.AltShapeCollection;
    // Needs AltShapeCollection, restored just above, to choose the right shape.
    RestoreSectionShape(s);
    // A missing or refused decals block clears the decals the live section had gathered, since the
    // saved section is then taken to have had none.
    if (decals.empty() || !LoadSectionDecals(decals, s)) {
        s->NumObjectDecals = 0;
        s->NextObjectDecal = 0;
    }
    // Without a usable tween block only the tweening bit is cleared; the other tween fields keep
    // their old contents.
    if (tween.empty() || !LoadSectionTween(tween, s)) s->Tween.TweenFlags &= ~kSectionTweening;
    // The sequence comes first, because the keyframe is found by walking that sequence.
    s->Sequence = SequenceById(s->Template, image.SequenceId);
    s->Keyframe = KeyframeAfter(s->Sequence, image.Elapsed);
}

// One section's blocks as read from the stream: its block 6 decoded, and its optional 7 and 8.
struct SectionBlocks {
    // Tells that a section block came next in the stream. False ends the merge in
    // LoadHModelSections, while wellSized false abandons it.
    bool present = false;
    bool wellSized = false;
    int32_t index = 0;
    SectionImage image;
    std::span<const uint8_t> decals;
    std::span<const uint8_t> tween;
};

SectionBlocks ReadSectionBlocks() {
    SectionBlocks b;
    // The three reads follow the order of writing. Blocks 7 and 8 are optional, so this depends on
    // a read giving an empty span, and leaving the stream in place, when the next block is of
    // another type.
    const std::span<const uint8_t> block = ReadNextSaveBlockBytes(kSaveBlockHModelSection);
    b.decals = ReadNextSaveBlockBytes(kSaveBlockSectionDecals);
    b.tween = ReadNextSaveBlockBytes(kSaveBlockSectionTween);
    if (block.empty()) return b;
    b.present = true;
    shell::ByteReader r(block);
    r.I32();
    const int32_t size = r.I32();
    b.index = r.I32();
    DescribeSection(b.image, FieldReader{r});
    // Both tests are needed: the bytes must not have run out, and the size word must name exactly
    // this layout.
    b.wellSized = r.Ok() && size == kHModelSectionSaveSize;
    return b;
}

// Moves the deltas named by the save to the front of the list in the order saved; the others follow in
// their own order. Deltas compose in list order, so the saved order is the pose's.
void OrderDeltaSequences(HModelController* c, const std::vector<DeltaSequence*>& saved) {
    // With a live list A, B, C and a save naming C and then A, the new list is C, A, B. The full
    // order is gathered before any link changes, since the second loop still follows the old Next
    // pointers.
    std::vector<DeltaSequence*> order;
    // Two blocks of one name resolve to the same delta. It is taken once, at its first place,
    // because linking it twice would make the list loop.
    for (DeltaSequence* d : saved)
        if (std::find(order.begin(), order.end(), d) == order.end()) order.push_back(d);
    for (DeltaSequence* d = c->DeltaSequences; d != nullptr; d = d->Next)
        if (std::find(order.begin(), order.end(), d) == order.end()) order.push_back(d);
    DeltaSequence* head = nullptr;
    // Relinks from the back, so the last delta gets a null Next and each earlier one points at the
    // delta handled just before it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        (*it)->Next = head;
        head = *it;
    }
    c->DeltaSequences = head;
}

}  // namespace

// ---- Saving ----

void SaveHModel(const HModelController* c) {
    // The root template supplies the names and index by which the model is found again, so without
    // one there is nothing to write.
    if (c == nullptr || c->RootTemplate == nullptr) return;
    const std::string hierarchy = OrEmpty(c->RootTemplate->HierarchyName);
    const std::string rif = OrEmpty(c->RootTemplate->RifName);
    shell::ByteWriter w;
    // The 2 counts the terminators: names of 5 and 6 characters give 76 + 5 + 6 + 2 = 89 bytes.
    WriteSaveBlockHeader(w, kSaveBlockHModelController,
                         BlockSize(kHModelControllerFixedSize + hierarchy.size() + rif.size() + 2));
    // Stored apart from the block's size, which varies with the names, so the loader can refuse a
    // different fixed layout.
    w.I32(kHModelControllerFixedSize);
    DescribeController(*c, FieldWriter{w});
    w.U32(c->ControllerFlags & kHModelDefinedFlags);
    w.I32(c->RootTemplate->Index);
    w.TerminatedString(hierarchy);
    w.TerminatedString(rif);
    AppendSaveBlock(w);
    // Written in list order, which OrderDeltaSequences brings back on loading.
    for (const DeltaSequence* d = c->DeltaSequences; d != nullptr; d = d->Next) SaveDeltaSequence(d);
    if (c->RootSection != nullptr) SaveHModelSection(c->RootSection);
}

void SaveDeltaSequence(const DeltaSequence* d) {
    if (d == nullptr) return;
    const std::string name = OrEmpty(d->Name);
    shell::ByteWriter w;
    // The 1 is the name's terminator, so a name of 3 characters makes a block of 40 bytes.
    WriteSaveBlockHeader(w, kSaveBlockDeltaSequence, BlockSize(kDeltaSequenceFixedSize + name.size() + 1));
    DescribeDelta(*d, FieldWriter{w});
    w.U32(d->Flags & kDeltaSavedFlags);
    w.TerminatedString(name);
    AppendSaveBlock(w);
}

// Takes a section it may change: its children are sorted in the live tree before they are written.
// A decals or tween block goes directly behind the section's own, ahead of the children, which is
// where ReadSectionBlocks expects it.
void SaveHModelSection(HModelSection* s) {
    if (s == nullptr) return;
    SectionImage image;
    image.LocalOffset = s->LocalOffset;
    image.WorldPosition = s->WorldPosition;
    image.PreviousWorldPosition = s->PreviousWorldPosition;
    image.LocalOrientation = s->LocalOrientation;
    image.WorldOrientation = s->WorldOrientation;
    image.Damage = s->Damage;
    image.KeyframeStart = s->KeyframeStart;
    image.TimerOverride = s->TimerOverride;
    image.PreviousTimer = s->PreviousTimer;
    image.BleedAccumulator = s->BleedAccumulator;
    image.SectionFlags = s->SectionFlags;
    image.SequenceId = s->Sequence != nullptr ? s->Sequence->SequenceId : 0;
    image.Elapsed = ElapsedBeforeKeyframe(s);
    image.AltShapeCollection = s->AltShapeCollection;
    shell::ByteWriter w;
    WriteSaveBlockHeader(w, kSaveBlockHModelSection, kHModelSectionSaveSize);
    w.I32(TemplateIndex(s));
    DescribeSection(image, FieldWriter{w});
    AppendSaveBlock(w);
    if (s->NumObjectDecals != 0) SaveSectionDecals(s);
    if (s->Tween.TweenFlags & kSectionTweening) SaveSectionTween(s);
    if (s->FirstChild == nullptr) return;
    // The merge on loading compares indices in ascending order, so the children must be sorted
    // before the recursion writes them.
    SortChildSectionsByIndex(s);
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        SaveHModelSection(child);
}

void SaveSectionDecals(const HModelSection* s) {
    if (s == nullptr) return;
    // The count is kept within the array, as the loop below indexes it. Three records, for
    // instance, give 16 + 3 * 64 = 208 bytes.
    const int32_t n = std::clamp(s->NumObjectDecals, 0, kMaxObjectDecals);
    shell::ByteWriter w;
    WriteSaveBlockHeader(w, kSaveBlockSectionDecals, kSectionDecalsHeaderSize + kSectionDecalRecordSize * n);
    w.I32(n);
    w.I32(s->NextObjectDecal);
    for (int32_t i = 0; i < n; ++i) w.Bytes(s->ObjectDecals[i].Bytes, kSectionDecalRecordSize);
    AppendSaveBlock(w);
}

void SaveSectionTween(const HModelSection* s) {
    if (s == nullptr) return;
    shell::ByteWriter w;
    WriteSaveBlockHeader(w, kSaveBlockSectionTween, kSectionTweenSaveSize);
    DescribeTween(s->Tween, FieldWriter{w});
    w.U32(s->Tween.TweenFlags & kSectionTweening);
    AppendSaveBlock(w);
}

// Collects the children, sorts the pointers and relinks them; the sections themselves do not move,
// so pointers to them stay valid.
void SortChildSectionsByIndex(HModelSection* s) {
    if (s == nullptr || s->FirstChild == nullptr) return;
    std::vector<HModelSection*> children;
    for (HModelSection* c = s->FirstChild; c != nullptr; c = c->NextSibling) children.push_back(c);
    std::stable_sort(children.begin(), children.end(),
                     [](const HModelSection* a, const HModelSection* b) { return TemplateIndex(a) < TemplateIndex(b); });
    HModelSection* previous = nullptr;
    for (HModelSection* c : children) {
        // Both directions are rebuilt. NextSibling is cleared first and set only when a following
        // child exists, so the last child ends the list.
        c->PrevSibling = previous;
        c->NextSibling = nullptr;
        if (previous != nullptr) previous->NextSibling = c;
        previous = c;
    }
    s->FirstChild = children.front();
}

// ---- Loading ----

namespace {

// Each block decoded as its loader takes it; false for one the loader refuses. The checks of a whole
// save and the loaders share them.
bool ReadControllerBlock(std::span<const uint8_t> block, HModelController& saved, uint32_t& flags,
                         int32_t& rootIndex, std::string& hierarchy, std::string& rif) {
    // The output arguments may be partly filled when this returns false, so callers read into
    // temporaries and drop them on failure.
    shell::ByteReader r(block);
    r.I32();
    const int32_t size = r.I32();
    const int32_t fixed = r.I32();
    DescribeController(saved, FieldReader{r});
    flags = r.U32();
    rootIndex = r.I32();
    if (!r.Ok() || fixed != kHModelControllerFixedSize) return false;
    if (!ReadSavedName(r, hierarchy) || !ReadSavedName(r, rif)) return false;
    // The size must match the bytes consumed up to the second name's terminator, so surplus bytes
    // behind the names refuse the block.
    return static_cast<size_t>(size) == r.Position();
}

bool ReadDeltaBlock(std::span<const uint8_t> block, DeltaSequence& saved, uint32_t& flags,
                    std::string& name) {
    shell::ByteReader r(block);
    r.I32();
    const int32_t size = r.I32();
    DescribeDelta(saved, FieldReader{r});
    flags = r.U32();
    // The order of the tests matters: Position covers the name only after ReadSavedName has run.
    return r.Ok() && ReadSavedName(r, name) && static_cast<size_t>(size) == r.Position();
}

bool ReadSectionDecalsBlock(std::span<const uint8_t> block, int32_t& n, int32_t& next,
                            ObjectDecal (&decals)[kMaxObjectDecals]) {
    shell::ByteReader r(block);
    r.I32();
    const int32_t size = r.I32();
    n = r.I32();
    next = r.I32();
    // A count of 0 is refused, because a section without decals gets no block at all. The counts
    // are tested before the loop, which would otherwise index past the array; for n = 2 the size
    // must be 16 + 128 = 144.
    if (!r.Ok() || n < 1 || n > kMaxObjectDecals || next < 0 || next >= kMaxObjectDecals ||
        size != kSectionDecalsHeaderSize + kSectionDecalRecordSize * n)
        return false;
    for (int32_t i = 0; i < n; ++i) r.Bytes(decals[i].Bytes, kSectionDecalRecordSize);
    return r.Ok();
}

bool ReadTweenBlock(std::span<const uint8_t> block, SectionTween& tween, uint32_t& flags) {
    shell::ByteReader r(block);
    r.I32();
    const int32_t size = r.I32();
    DescribeTween(tween, FieldReader{r});
    flags = r.U32();
    return r.Ok() && size == kSectionTweenSaveSize;
}

}  // namespace

// Gives a reason as text, or null when the block is acceptable. It decodes into locals and touches
// no model, so it can be run over a save before anything is loaded.
const char* CheckHModelSaveBlock(std::span<const uint8_t> block) {
    SaveBlockHeader header;
    if (!ReadSaveBlockHeader(block, header)) return "a model block cut short";
    switch (header.Type) {
        case kSaveBlockHModelController: {
            HModelController saved;
            uint32_t flags = 0;
            int32_t rootIndex = 0;
            std::string hierarchy, rif;
            if (!ReadControllerBlock(block, saved, flags, rootIndex, hierarchy, rif))
                return "a model controller block whose fixed part, names or size are damaged";
            return nullptr;
        }
        case kSaveBlockHModelSection:
            // Only the size word from the header is compared here; the section's values are not
            // examined.
            return header.Size == kHModelSectionSaveSize ? nullptr : "a model section block not of 168 bytes";
        case kSaveBlockSectionDecals: {
            int32_t n = 0, next = 0;
            ObjectDecal decals[kMaxObjectDecals];
            if (!ReadSectionDecalsBlock(block, n, next, decals))
                return "a section decals block whose counts are damaged";
            return nullptr;
        }
        case kSaveBlockSectionTween: {
            SectionTween tween;
            uint32_t flags = 0;
            return ReadTweenBlock(block, tween, flags) ? nullptr : "a section tween block not of 92 bytes";
        }
        case kSaveBlockDeltaSequence: {
            DeltaSequence saved;
            uint32_t flags = 0;
            std::string name;
            if (!ReadDeltaBlock(block, saved, flags, name))
                return "a delta sequence block whose name or size is damaged";
            return nullptr;
        }
        default:
            return nullptr;
    }
}

void LoadHModel(std::span<const uint8_t> block, HModelController* c) {
    if (c == nullptr) return;
    HModelController saved;
    uint32_t flags = 0;
    int32_t rootIndex = 0;
    std::string hierarchy;
    std::string rif;
    // Nothing of the controller has changed up to here, so a refused block leaves the model as it
    // was.
    if (!ReadControllerBlock(block, saved, flags, rootIndex, hierarchy, rif)) return;

    const SectionTemplate* current = c->RootTemplate;
    // The root's index is compared as well as both names, since a model may have been built from a
    // section further down the same hierarchy.
    const bool sameModel = current != nullptr && current->Index == rootIndex &&
                           hierarchy == OrEmpty(current->HierarchyName) && rif == OrEmpty(current->RifName);
    if (!sameModel) {
        const SectionTemplate* h = GetLoaderImports().findNamedHierarchy(rif.c_str(), hierarchy.c_str());
        const SectionTemplate* t = h != nullptr ? FindSectionTemplateByIndex(h, rootIndex) : nullptr;
        // Must come before DestroyHModel: when the hierarchy or its root cannot be found, the
        // present model survives.
        if (t == nullptr) return;
        DestroyHModel(c);
        CreateHModel(c, t);
    }
    // Copied after a possible CreateHModel, so the saved timing replaces whatever the creation set
    // up.
    c->SequenceLength = saved.SequenceLength;
    c->OneOverSequenceLength = saved.OneOverSequenceLength;
    c->SequenceType = saved.SequenceType;
    c->SequenceSubtype = saved.SequenceSubtype;
    c->SequenceTimer = saved.SequenceTimer;
    c->LastUpdateFrame = saved.LastUpdateFrame;
    c->LastPosition = saved.LastPosition;
    c->KeyframeFlags = saved.KeyframeFlags;
    c->TweenTargetType = saved.TweenTargetType;
    c->TweenTargetSubtype = saved.TweenTargetSubtype;
    c->TweenTargetLength = saved.TweenTargetLength;
    c->TweenTargetTimer = saved.TweenTargetTimer;
    c->ControllerFlags = (c->ControllerFlags & ~kHModelDefinedFlags) | (flags & kHModelDefinedFlags);

    std::vector<DeltaSequence*> deltas;
    // Takes delta blocks until one of another type comes. A refused delta is left out and the loop
    // goes on to the next.
    for (std::span<const uint8_t> d = ReadNextSaveBlockBytes(kSaveBlockDeltaSequence); !d.empty();
         d = ReadNextSaveBlockBytes(kSaveBlockDeltaSequence)) {
        if (DeltaSequence* loaded = LoadDeltaSequence(d, c)) deltas.push_back(loaded);
    }
    OrderDeltaSequences(c, deltas);
    // Runs last because the section blocks lie behind the deltas in the stream.
    LoadHModelSections(c->RootSection);
}

DeltaSequence* LoadDeltaSequence(std::span<const uint8_t> block, HModelController* c) {
    if (c == nullptr) return nullptr;
    DeltaSequence saved;
    uint32_t flags = 0;
    std::string name;
    if (!ReadDeltaBlock(block, saved, flags, name)) return nullptr;
    DeltaSequence* d = FindDeltaSequence(c, name.c_str());
    // The new delta is made with the saved sequence and length; the assignments below then set the
    // timers and the rest, for a found delta and a new one alike.
    if (d == nullptr) d = AddDeltaSequence(c, name.c_str(), saved.SequenceType, saved.SequenceSubtype, saved.Length);
    if (d == nullptr) return nullptr;
    d->Timer = saved.Timer;
    d->PreviousTimer = saved.PreviousTimer;
    d->SequenceType = saved.SequenceType;
    d->SequenceSubtype = saved.SequenceSubtype;
    d->Length = saved.Length;
    d->OneOverLength = saved.OneOverLength;
    d->Flags = (d->Flags & ~kDeltaSavedFlags) | (flags & kDeltaSavedFlags);
    return d;
}

// Merges two ascending lists. With saved indices 0, 2, 5 and a tree of 0, 1, 2, 6, section 0 is
// restored, 1 removed, 2 restored, saved 5 skipped, and 6 removed once the blocks run out. Each
// round moves on in the stream or in the tree, so the walk ends.
void LoadHModelSections(HModelSection* root) {
    HModelSection* s = root;
    SectionBlocks blocks = ReadSectionBlocks();
    while (blocks.present) {
        // When the tree is used up or a block has the wrong size, the walk stops without removing
        // anything more; sections not yet reached stay as they are.
        if (s == nullptr || !blocks.wellSized) return;
        const int32_t index = TemplateIndex(s);
        if (blocks.index == index) {
            RestoreSection(s, blocks.image, blocks.decals, blocks.tween);
            s = NextInDepthFirstOrder(s);
            blocks = ReadSectionBlocks();
        } else if (blocks.index < index) {
            // A saved section this tree no longer has.
            blocks = ReadSectionBlocks();
        } else {
            // A section of the tree the save did not have: it had been removed.
            s = RemoveUnsavedSection(s);
        }
    }
    while (s != nullptr) s = RemoveUnsavedSection(s);
}

bool LoadSectionDecals(std::span<const uint8_t> block, HModelSection* s) {
    if (s == nullptr) return false;
    int32_t n = 0, next = 0;
    ObjectDecal decals[kMaxObjectDecals];
    if (!ReadSectionDecalsBlock(block, n, next, decals)) return false;
    // Reached only after the whole block was accepted. Slots from n upward keep their old bytes.
    std::copy_n(decals, n, s->ObjectDecals);
    s->NumObjectDecals = n;
    s->NextObjectDecal = next;
    return true;
}

bool LoadSectionTween(std::span<const uint8_t> block, HModelSection* s) {
    if (s == nullptr) return false;
    SectionTween tween;
    uint32_t flags = 0;
    if (!ReadTweenBlock(block, tween, flags)) return false;
    // The whole tween is replaced next, so the flag bits that are not saved have to be carried
    // over from the section first.
    tween.TweenFlags = (s->Tween.TweenFlags & ~kSectionTweening) | (flags & kSectionTweening);
    s->Tween = tween;
    return true;
}

}  // namespace kov::world
