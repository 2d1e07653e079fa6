/*
 * Keeps a level object, its header and the shape it shows consistent while chunks are read,
 * relinked, matched against a file and destroyed. Reading fills the header's own record first;
 * once the header passes its check, the data moves into the object's record and the header works
 * on that from then on. A shape link has two ends, the header's pointer and the entry in the shape
 * header's list of users, and the linking methods change both together. Object links likewise pair
 * a pointer with an entry in the object's list, plus one in a shared list when held outside the
 * tree. The strategy-block name needs the object's name and the level name, so it is computed
 * after input rather than during it.
 */
#include "chunks/object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chunks/hierarchy.h"
#include "chunks/module.h"
#include "chunks/object_anim.h"
#include "chunks/registry.h"
#include "chunks/shape.h"
#include "chunks/shape_links.h"
#include "chunks/sound.h"
#include "chunks/strategy.h"

namespace kov::chunks {
namespace {

constexpr ChunkId kEnvironmentIdentifier{"TSLENVDT"};
constexpr ChunkId kLevelNameIdentifier{"RIFFNAME"};

// The product is formed in double, where a float times 65536 is exact, so the conversion to
// integer is the one step that can lose anything: 0.5 gives 32768 and -1.0 gives -65536.
int32_t FixedFromFloat(float value) {
    return TruncateToInt32(static_cast<double>(value) * 65536.0);
}

// The shape header's list the object enters, or null when the shape has none.
shell::List<ObjectChunk*>* UsersOf(ShapeChunk* shape) {
    ShapeHeaderChunk* header = shape ? shape->FindHeader() : nullptr;
    return header ? &header->usingObjects : nullptr;
}

Chunk* FirstChildById(const ParentChunk* parent, ChunkId identifier) {
    if (!parent) return nullptr;
    for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling())
        if (c->HasId(identifier)) return c;
    return nullptr;
}

// The list is searched before the deletion because the object may have left it already, or the
// shape may have no header and so no list; both cases do nothing.
void LeaveUsers(ShapeChunk* shape, ObjectChunk* object) {
    shell::List<ObjectChunk*>* users = UsersOf(shape);
    if (users && users->Contains(object)) users->DeleteEntry(object);
}

}  // namespace

// Negating x, y and z gives the conjugate, which for a unit quaternion is the inverse rotation.
// The stored identity (0, 0, 0, 1) becomes w = 65536 with the rest 0.
shell::Quaternion ToEngineQuaternion(const ChunkQuaternion& q) {
    return {FixedFromFloat(q.w), FixedFromFloat(-q.x), FixedFromFloat(-q.y), FixedFromFloat(-q.z)};
}

// ---- ObjectChunkLink ----

namespace {

// The links held outside a tree that refer to an object: few (none in the game), and each looked at
// whenever a tree goes.
std::vector<ObjectChunkLink*>& OutsideLinks() {
    static std::vector<ObjectChunkLink*> links;
    return links;
}

}  // namespace

void ObjectChunkLink::Set(ObjectChunk* object) {
    // Setting the same object again must stop here, or the link would be entered twice in the
    // outside list's bookkeeping or moved about for nothing.
    if (object == object_) return;
    if (object_) {
        std::vector<ObjectChunkLink*>& links = object_->links_;
        // Relies on the invariant that a non-null link is listed in its object's links_; erasing
        // at the end position would be undefined.
        links.erase(std::find(links.begin(), links.end(), this));
    }
    // An outside link is listed exactly while it refers to something, so moving from one object to
    // another leaves the list alone. Both tests need the old object_, so they come before the
    // assignment.
    if (!withinTree_ && !object_) OutsideLinks().push_back(this);
    if (!withinTree_ && !object) std::erase(OutsideLinks(), this);
    object_ = object;
    if (object_) object_->links_.push_back(this);
}

// Leaves the object's links_ untouched, because the object's destructor is walking that vector
// when it calls this; Set(nullptr) would erase from it in mid-loop.
void ObjectChunkLink::Forget() {
    if (!withinTree_) std::erase(OutsideLinks(), this);
    object_ = nullptr;
}

void ReleaseOutsideObjectLinks(const Chunk& root) {
    // Works on a copy, since Set(nullptr) erases from the shared list. Listed links are never
    // empty, so Get() needs no null check below.
    const std::vector<ObjectChunkLink*> links = OutsideLinks();
    for (ObjectChunkLink* link : links)
        if (link->Get()->GetRoot() == &root) link->Set(nullptr);
}

// ---- ObjectChunk ----

ObjectChunk::ObjectChunk(ParentChunk* parent) : HeaderedParentChunk(parent, kIdentifier, kHeaderIdentifier) {}

ObjectChunk::~ObjectChunk() {
    // Without a shape, UnlinkFromShape gets null and returns false, changing nothing.
    if (!TreeIsGoingWhole()) UnlinkFromShape(GetShapeChunk());  // else its shape goes with it
    for (ObjectChunkLink* link : links_) link->Forget();
}

PayloadStatus ObjectChunk::ReadPayload(std::span<const uint8_t> payload) {
    const PayloadStatus status = HeaderedParentChunk::ReadPayload(payload);
    FindHeader();
    return status;
}

ObjectHeaderChunk* ObjectChunk::FindHeader() const {
    return header_.Get(*this);
}

ShapeChunk* ObjectChunk::GetShapeChunk() const {
    const ObjectHeaderChunk* header = FindHeader();
    return header ? header->shape_ : nullptr;
}

bool ObjectChunk::LinkToShape(ShapeChunk* shape) {
    return LinkToShape(shape, false);
}

bool ObjectChunk::LinkToShape(ShapeChunk* shape, bool listedNowhere) {
    ObjectHeaderChunk* header = FindHeader();
    // Only a shape of the object's own tree: the two then go together when their file goes, and the
    // file need not undo links between its own chunks one by one.
    if (!header || !shape || (shape->Parent() != Parent() && shape->GetRoot() != GetRoot())) return false;
    // Already linked counts as success, and the list of users is left as it is.
    if (header->shape_ == shape) return true;
    // Checked before the old link is undone, so a refused shape leaves the object showing what it
    // showed before.
    shell::List<ObjectChunk*>* users = UsersOf(shape);
    if (!users) return false;
    if (header->shape_) UnlinkFromShape(header->shape_);
    // True when there was no link or the old one was undone. It stays false when the old shape has
    // no header, because UnlinkFromShape then returns early without clearing the pointer; the list
    // is searched in that case.
    const bool unlinked = header->shape_ == nullptr;
    header->shape_ = shape;
    // A shape many objects show has a long list: searching it for each of them would cost their square.
    if ((listedNowhere && unlinked) || !users->Contains(this)) users->AddEntry(this);
    return true;
}

bool ObjectChunk::UnlinkFromShape(ShapeChunk* shape) {
    if (!UsersOf(shape)) return false;
    LeaveUsers(shape, this);
    // Only a link to this shape is cleared: a link to another would be left without its list entry.
    ForgetShape(shape);
    return true;
}

// Goes through all header children, not just the one FindHeader returns, since an object may hold
// several and an earlier one may carry the link. The cast skips a chunk that has the identifier
// but another class.
void ObjectChunk::ForgetShape(const ShapeChunk* shape) {
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(kHeaderIdentifier)) continue;
        if (auto* header = dynamic_cast<ObjectHeaderChunk*>(c); header && header->shape_ == shape)
            header->shape_ = nullptr;
    }
}

// The environment is a sibling of the object, hence the search from the parent. The returned
// pointer is into the name chunk and lasts no longer than that chunk's name.
const std::string* ObjectChunk::LevelNameForUniqueName() const {
    Chunk* environmentChunk = FirstChildById(Parent(), kEnvironmentIdentifier);
    ParentChunk* environment = environmentChunk ? environmentChunk->AsParent() : nullptr;
    const auto* nameChunk =
        dynamic_cast<const RifNameChunk*>(FirstChildById(environment, kLevelNameIdentifier));
    return nameChunk ? &nameChunk->name : nullptr;
}

// The memo is keyed on the joined text, so renaming the object or the level remakes the digest
// without any explicit invalidation. The made flag tells a memo of empty text from one never
// filled.
SBName ObjectChunk::UniqueNameOf(std::string_view levelName) {
    char buffer[kMaxLevelSBNameText];
    const std::string_view text = LevelSBNameText(levelName, data_.name, buffer);
    if (!uniqueName_.made || uniqueName_.text != text) {
        uniqueName_.name = MakeSBNameFromText(text);
        uniqueName_.text.assign(text);
        uniqueName_.made = true;
    }
    return uniqueName_.name;
}

SBName ObjectChunk::ComputeUniqueName() {
    // Cleared first so that a missing level name leaves a null name rather than the previous one.
    data_.sbName = SBName();
    if (const std::string* levelName = LevelNameForUniqueName()) data_.sbName = UniqueNameOf(*levelName);
    return data_.sbName;
}

// Fills the memo but leaves data_.sbName alone; a later ComputeUniqueName with the same text then
// skips the digest.
void ObjectChunk::PrepareUniqueName() {
    if (const std::string* levelName = LevelNameForUniqueName()) UniqueNameOf(*levelName);
}

void ObjectChunk::PostInputProcessing() {
    ComputeUniqueName();
    HeaderedParentChunk::PostInputProcessing();
}

bool ObjectChunk::MatchesFileCopy(platform::File& file) {
    shell::List<int32_t> offsets;
    ListChildOffsetsInFile(offsets, file, kHeaderIdentifier);
    if (offsets.Count() != 1) return false;

    // The name is read only within that header chunk, and at most as far as the record holds.
    const int64_t headerStart = offsets.GetFirstEntry();
    uint8_t lengthBytes[4];
    if (!file.Seek(headerStart + 8, platform::SeekOrigin::Begin) || file.Read(lengthBytes, 4) != 4)
        return false;
    const int64_t headerLength = shell::ByteReader(lengthBytes, 4).I32();
    // The length counts from the start of the chunk, as the name offset does: 12 bytes of
    // identifier and length plus 60 of fixed fields make 72. A length of 72 or less, negative ones
    // included, leaves no name bytes.
    if (headerLength <= ObjectHeaderChunk::kNameOffsetInChunk) return false;
    // At most 52 bytes, the longest name and its NUL. A header length of 84 gives 12; one of 1000
    // gives 52, however large the chunk claims to be.
    const size_t field = static_cast<size_t>(std::min<int64_t>(
        headerLength - ObjectHeaderChunk::kNameOffsetInChunk, ChunkObjectData::kMaxNameLength + 1));
    std::vector<uint8_t> bytes(field);
    if (!file.Seek(headerStart + ObjectHeaderChunk::kNameOffsetInChunk, platform::SeekOrigin::Begin))
        return false;
    // A short read shrinks the buffer, so the search for the NUL sees just the bytes that came
    // from the file.
    bytes.resize(file.Read(bytes.data(), field));
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    if (nul == bytes.end()) return false;  // no name the record could hold
    return std::string(bytes.begin(), nul) == data_.name;
}

// The pointer is into the header's string, so SetName or the header's destruction can invalidate
// it.
const char* ObjectChunk::GetName() {
    const ObjectHeaderChunk* header = FindHeader();
    return header ? header->shortName.c_str() : nullptr;
}

void ObjectChunk::SetName(std::string_view name) {
    if (ObjectHeaderChunk* header = FindHeader())
        header->shortName.assign(name.substr(0, ObjectHeaderChunk::kShortNameLength));
}

MapBlockChunk* ObjectChunk::FindMapBlock() const {
    const auto* project = FindChild<ObjectProjectDataChunk>();
    return project ? project->FindChild<MapBlockChunk>() : nullptr;
}

StrategyChunk* ObjectChunk::FindStrategyName() const {
    const auto* project = FindChild<ObjectProjectDataChunk>();
    return project ? project->FindChild<StrategyChunk>() : nullptr;
}

ObjectStrategyChunk* ObjectChunk::FindStrategyData() const {
    const auto* project = FindChild<ObjectProjectDataChunk>();
    return project ? project->FindChild<ObjectStrategyChunk>() : nullptr;
}

// On false the caller's index is left unchanged. The same holds for GetShapeIndex.
bool ObjectChunk::GetObjectIndex(int32_t& index) const {
    if (!FindHeader()) return false;
    index = data_.index;
    return true;
}

bool ObjectChunk::GetShapeIndex(int32_t& index) const {
    const ObjectHeaderChunk* header = FindHeader();
    if (!header) return false;
    index = header->shapeIndex;
    return true;
}

bool ObjectChunk::LinkToShapeChunk(ShapeChunkHooks& shape) {
    return LinkToShape(shape.AsShapeChunk(), false);
}

// The caller must know that the object is in no list of users, because an unlinked header is then
// added without a search and a duplicate entry would go unnoticed.
bool ObjectChunk::LinkReadToShapeChunk(ShapeChunkHooks& shape) {
    return LinkToShape(shape.AsShapeChunk(), true);
}

// ---- What the shape header asks of its objects ----

void SetObjectShapeIndex(ObjectChunk& object, int32_t shapeIndex) {
    if (ObjectHeaderChunk* header = object.FindHeader()) header->shapeIndex = shapeIndex;
}

std::string GetObjectName(ObjectChunk& object) {
    return object.ObjectData().name;
}

// The shape's list of users is not touched here; that side belongs to the caller.
void ForgetObjectShape(ObjectChunk& object, ShapeChunk& shape) {
    object.ForgetShape(&shape);
}

// ---- ObjectHeaderChunk ----

ObjectHeaderChunk::ObjectHeaderChunk(ParentChunk* parent)
    : FieldChunk(parent), owner_(dynamic_cast<ObjectChunk*>(parent)) {}

// Covers a header removed while its object stays. The owner serves just as an address to look up
// in the list.
ObjectHeaderChunk::~ObjectHeaderChunk() {
    if (shape_ && owner_ && !TreeIsGoingWhole()) LeaveUsers(shape_, owner_);
}

PayloadStatus ObjectHeaderChunk::AfterRead() {
    if (ownRecord_.name.size() > ChunkObjectData::kMaxNameLength)
        return PayloadStatus::Because("its object name is longer than 51 characters");
    if (!owner_) return PayloadStatus::Read;
    // The object's record takes what was read only once the whole header is known to be good.
    ChunkObjectData& data = owner_->ObjectData();
    // Copied field by field so that engineIndex, which is not part of the header, keeps its value
    // in the object's record.
    data.position = ownRecord_.position;
    data.orientation = ownRecord_.orientation;
    data.index = ownRecord_.index;
    data.name = std::move(ownRecord_.name);
    // The name may have changed, so a digest made from the old one must not survive until
    // ComputeUniqueName runs.
    data.sbName = SBName();
    ownRecord_ = ChunkObjectData();
    // From here Fields reads and writes the object's record, so later changes to the object reach
    // the file.
    record_ = &data;
    return PayloadStatus::Read;
}

// ---- ObjectTrackChunk ----

PayloadStatus ObjectTrackChunk::AfterRead() {
    if (flags & kTrackFlagCurrentOrder) return PayloadStatus::Read;
    // The old component order (o0, o1, o2, o3) is (-o3, o0, o1, -o2) in the current one.
    for (TrackPoint& point : points) {
        for (ChunkQuaternion* q : {&point.startOrientation, &point.endOrientation}) {
            const ChunkQuaternion old = *q;
            *q = {-old.w, old.x, old.y, -old.z};
        }
    }
    // Marks the points as converted, so that a saved track is not turned again on its next
    // reading. One pass takes (1, 2, 3, 4) to (-4, 1, 2, -3); a second would give (3, -4, 1, -2).
    flags |= kTrackFlagCurrentOrder;
    return PayloadStatus::Read;
}

// The first match in child order wins when several sounds share a slot.
TrackSoundChunk* FindTrackSound(const ObjectChunk& object, int32_t slot) {
    for (Chunk* c = object.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(TrackSoundChunk::kIdentifier)) continue;
        if (auto* sound = dynamic_cast<TrackSoundChunk*>(c); sound && sound->slot == slot) return sound;
    }
    return nullptr;
}

// ---- Registration ----

void RegisterObjectChunkClasses() {
    RegisterChunkClass<ObjectChunk>();
    RegisterChunkClass<ObjectHeaderChunk>();
    RegisterChunkClass<ObjectInternalDataChunk>();
    RegisterChunkClass<ObjectNotesChunk>();
    RegisterChunkClass<ObjectProjectDataChunk>();
    RegisterChunkClass<MapBlockChunk>();
    RegisterChunkClass<StrategyChunk>();
    RegisterChunkClass<AlternateLocationsChunk>();
    RegisterChunkClass<ObjectTrackChunk>();
    RegisterChunkClass<TrackSoundChunk>();
}

void RegisterObjectFamilyChunkClasses() {
    RegisterObjectChunkClasses();
    RegisterStrategyChunkClasses();
    RegisterModuleChunkClasses();
    RegisterHierarchyChunkClasses();
    RegisterObjectAnimChunkClasses();
    RegisterSoundChunkClasses();
}

}  // namespace kov::chunks
