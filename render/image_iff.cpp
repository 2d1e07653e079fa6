/*
 * Builds a tree of chunks from a medium and answers questions about it. IffFile::Read opens an
 * archive over the medium; ReadIffChunk then picks a class for each chunk and gives it a
 * sub-archive over its own bytes, and a composite reads its children by the same path, so nesting
 * is recursion. An error in a sub-archive is passed to its parent on closing, which ends the loops
 * above it. EnumChunks and GetProperty walk the finished tree. Objects start with one reference
 * and are listed by address in a process-wide table until they are deleted or ReportIffLeaks
 * closes it.
 */
#include "render/image_iff.h"

#include <cstddef>
#include <cstdio>

#include "platform/platform.h"
#include "render/image_formats.h"
#include "render/image_hash.h"
#include "render/render_imports.h"

namespace kov::render {

namespace {

constexpr uint32_t kForm = IffId("FORM");
constexpr uint32_t kList = IffId("LIST");
constexpr uint32_t kCat = IffId("CAT ");
constexpr uint32_t kProp = IffId("PROP");
// Composites nest no deeper than this, so a hostile file cannot exhaust the stack.
constexpr int32_t kMaxDepth = 64;

// Every object alive, by address: a second add or a remove of an unknown address is a fault of the
// library itself and ends the program.
struct LiveEntry {
    const IffObject* object;
    LiveEntry* next;
};

struct IffState {
    LiveEntry* live[kImageHashBuckets] = {};
    int32_t liveCount = 0;
    bool closed = false;  // emptied at exit: objects still going are no longer followed
    struct Entry {
        uint32_t context;
        uint32_t id;
        IffChunkFactory factory;
    };
    std::vector<Entry> registry;
    bool builtIns = false;
};

IffState& State() {
    static IffState state;
    return state;
}

bool Matches(uint32_t a, uint32_t b) {
    return a == 0 || b == 0 || a == b;
}

void EnsureBuiltIns() {
    IffState& s = State();
    if (s.builtIns) return;
    s.builtIns = true;
    for (uint32_t id : {kForm, kList, kCat, kProp})
        RegisterIffChunk(0, id, [] () -> IffChunk* { return new IffComposite; });
    RegisterIlbmChunks();
}

}  // namespace

[[noreturn]] void IffInternalError(const char* text) {
    platform::GetMessageBoxes().Show("IFF Internal Error", text, platform::MessageBoxKind::Error);
    ReleaseAllAndExit(kIffFatalExit);
}

IffObject::IffObject() {
    IffLiveTableAdd(this);
}
IffObject::~IffObject() {
    IffLiveTableRemove(this);
}

void IffLiveTableAdd(const IffObject* object) {
    IffState& s = State();
    if (s.closed) return;
    LiveEntry*& head = s.live[ImageHashBucket(object)];
    for (const LiveEntry* e = head; e; e = e->next) {
        if (e->object == object) IffInternalError("HTT: Tried to add entry which was already contained in table");
    }
    head = new LiveEntry{object, head};
    ++s.liveCount;
}

void IffLiveTableRemove(const IffObject* object) {
    IffState& s = State();
    // Once ReportIffLeaks has emptied the table, a late destructor would find no entry for its
    // object and end the program, so nothing is looked up from then on.
    if (s.closed) return;
    for (LiveEntry** link = &s.live[ImageHashBucket(object)]; *link; link = &(*link)->next) {
        if ((*link)->object != object) continue;
        LiveEntry* gone = *link;
        *link = gone->next;
        delete gone;
        --s.liveCount;
        return;
    }
    IffInternalError("HTT: Tried to remove entry which was not contained in table");
}

int32_t IffLiveObjects() {
    return State().liveCount;
}

int64_t IffLiveReferences() {
    int64_t references = 0;
    for (const LiveEntry* head : State().live) {
        for (const LiveEntry* e = head; e; e = e->next) references += e->object->RefCount();
    }
    return references;
}

bool ReportIffLeaks() {
    IffState& s = State();
    const int32_t objects = s.liveCount;
    const int64_t references = IffLiveReferences();
    // The table is emptied either way; the objects themselves are not touched.
    for (LiveEntry*& head : s.live) {
        while (head) {
            LiveEntry* gone = head;
            head = gone->next;
            delete gone;
        }
    }
    s.liveCount = 0;
    s.closed = true;
    if (objects == 0) return false;
    char text[160];
    std::snprintf(text, sizeof text, "Objects not deallocated:\nNumber of Objects: %u\nNumber of References: %u",
                  static_cast<unsigned>(objects), static_cast<unsigned>(references));
    platform::GetMessageBoxes().Show("Memory Leaks!", text, platform::MessageBoxKind::Warning);
    return true;
}

IffNode::~IffNode() {
    if (chunk) chunk->Release();
}

// Books the bytes before the medium is touched. With 3 left, a request for 4 leaves 0, sets the
// error and returns false; the callers then return without reading, which keeps them inside this
// block.
bool IffArchive::Take(int64_t length) {
    remaining_ -= length;
    if (remaining_ < 0 || !medium_) {
        remaining_ = remaining_ < 0 ? 0 : remaining_;
        error = true;
        return false;
    }
    return true;
}

// The child's bytes are taken from this archive at once, whatever the child later reads. With 100
// left, a claim of 120 gives the child 100, leaves 0 here and sets the error. The caller owns the
// result and gives it back through CloseSubBlock.
IffArchive* IffArchive::OpenSubBlock(int64_t size) {
    auto* sub = new IffArchive;
    sub->depth = depth + 1;
    // A chunk claiming more than its parent holds is cut to the parent and marked broken.
    if (size > remaining_) {
        error = true;
        size = remaining_;
    }
    remaining_ -= size;
    if (medium_) {
        medium_->AddRef();
        sub->medium_ = medium_;
        sub->remaining_ = size;
        sub->end_ = medium_->Tell() + size;
    }
    return sub;
}

void IffArchive::CloseSubBlock(IffArchive* sub) {
    // The error is copied before Release, which may delete the archive. Its destructor then skips
    // to the end of the block, so the parent goes on behind the chunk even when the chunk read
    // less than its size.
    if (sub->error) error = true;
    sub->Release();
}

void IffArchive::Open(ByteMedium* medium) {
    Close();
    if (!medium) {
        error = true;
        return;
    }
    if (medium->errorFlags) {
        error = true;
        return;
    }
    const int32_t size = medium->GetRemainingSize();
    medium->AddRef();
    medium_ = medium;
    // An unbounded medium cannot be read: its size is unknown.
    remaining_ = size < 0 ? 0 : size;
    end_ = medium->Tell() + remaining_;
}

void IffArchive::Close() {
    if (!medium_) return;
    const int64_t here = medium_->Tell();
    if (here != end_) medium_->Skip(static_cast<int32_t>(end_ - here));
    if (medium_->errorFlags) error = true;
    medium_->Release();
    medium_ = nullptr;
}

uint32_t IffArchive::TransferID() {
    if (!Take(4)) return 0;
    // Identifiers keep their first character in the lowest byte, as IffId packs them, so they are
    // read whole. Numbers go through TransferU32, which builds them high byte first: 00 00 01 02
    // is 258.
    const uint32_t id = medium_->ReadLong();
    if (medium_->errorFlags) error = true;
    return id;
}

uint32_t IffArchive::TransferU32() {
    if (!Take(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | medium_->ReadByte();
    if (medium_->errorFlags) error = true;
    return v;
}

uint16_t IffArchive::TransferU16() {
    if (!Take(2)) return 0;
    const uint32_t high = medium_->ReadByte();
    const uint32_t low = medium_->ReadByte();
    if (medium_->errorFlags) error = true;
    return static_cast<uint16_t>((high << 8) | low);
}

uint8_t IffArchive::TransferU8() {
    if (!Take(1)) return 0;
    const uint8_t v = medium_->ReadByte();
    if (medium_->errorFlags) error = true;
    return v;
}

void IffArchive::TransferColour(uint8_t rgb[3]) {
    if (!Take(3)) return;
    for (int i = 0; i < 3; ++i) rgb[i] = medium_->ReadByte();
    if (medium_->errorFlags) error = true;
}

void IffArchive::TransferBlock(uint8_t* buffer, int64_t length) {
    if (!Take(length)) return;
    medium_->ReleaseBuffers();
    medium_->ReadBlock(buffer, static_cast<int32_t>(length));
    if (medium_->errorFlags) error = true;
}

void IffRawChunk::Serialise(IffArchive& archive) {
    // The remaining size was cut to the parent's when the block was opened, so a false length in
    // the file cannot make this buffer larger than what the parent holds.
    data.assign(static_cast<size_t>(archive.GetRemaining()), 0);
    archive.TransferBlock(data.data(), static_cast<int64_t>(data.size()));
}

// A chunk outlives its composite if someone else holds a reference, so its back pointers are
// cleared before the node lets go of it. The next node is read first because Release may delete
// this one.
void IffComposite::DropChildren() {
    IffNode* n = first;
    while (n) {
        IffNode* next = n->next;
        n->chunk->parent = nullptr;
        n->chunk->node = nullptr;
        n->Release();
        n = next;
    }
    first = last = nullptr;
}

void IffComposite::Serialise(IffArchive& archive) {
    type = archive.TransferID();
    DropChildren();
    // The file's archive has depth 0 and the outermost composite 1, so 64 levels are read and the
    // 65th is refused.
    if (archive.depth > kMaxDepth) {
        archive.error = true;
        return;
    }
    while (archive.GetRemaining() > 0 && !archive.error) {
        IffChunk* child = ReadChild(archive);
        if (!child) break;
        auto* n = new IffNode;
        n->chunk = child;  // takes the creation reference
        n->previous = last;
        if (last) last->next = n;
        else first = n;
        last = n;
        child->parent = this;
        child->node = n;
    }
}

IffChunk* IffComposite::ReadChild(IffArchive& archive) {
    const uint32_t childId = archive.TransferID();
    if (archive.error) return nullptr;
    // A child the group may not hold is still read, but with the registry off: it becomes a raw
    // chunk, which keeps its bytes and is passed over by searches.
    return ReadIffChunk(type, archive, childId, IsValidChild(childId));
}

bool IffComposite::IsValidChild(uint32_t childId) const {
    const bool group = childId == kForm || childId == kList || childId == kCat;
    switch (id) {
    case kForm: return childId != kProp;
    case kList: return group || childId == kProp;
    case kCat: return group;
    case kProp: return !group && childId != kProp;
    default: return false;
    }
}

// Returns false once the callback has asked to stop, and the false climbs through the groups. A
// FORM or PROP offers its own children, nested groups among them, without going down into those; a
// LIST or CAT only goes down, into PROPs as well as FORMs. Calls come in file order.
bool IffComposite::EnumChunks(uint32_t formType, uint32_t chunkId, IffEnumCallback callback, void* user) {
    if (id == kForm || id == kProp) {
        if (type && formType && type != formType) return true;
        for (IffNode* n = first; n; n = n->next) {
            if (Matches(chunkId, n->chunk->id) && !n->chunk->IsUnknown() && !callback(n->chunk, user)) return false;
        }
        return true;
    }
    for (IffNode* n = first; n; n = n->next) {
        if (!n->chunk->IsComposite()) continue;
        auto* c = static_cast<IffComposite*>(n->chunk);
        if (Matches(formType, c->type) && !c->EnumChunks(formType, chunkId, callback, user)) return false;
    }
    return true;
}

IffFile::~IffFile() {
    if (contents) contents->Release();
}

bool IffFile::Read(ByteMedium* medium) {
    auto* archive = new IffArchive;
    archive->Open(medium);
    if (!archive->error) Serialise(*archive);
    archive->Close();
    // Taken after Close, since closing may itself raise the error. On false, contents may still
    // hold a partial tree.
    const bool ok = !archive->error;
    archive->Release();
    return ok;
}

void IffFile::Serialise(IffArchive& archive) {
    if (contents) contents->Release();
    contents = nullptr;
    firstId = archive.TransferID();
    if (firstId != kForm && firstId != kList && firstId != kCat) {
        archive.error = true;
        return;
    }
    IffChunk* chunk = ReadIffChunk(0, archive, firstId, true);
    if (chunk && chunk->IsComposite()) contents = static_cast<IffComposite*>(chunk);
    else if (chunk) chunk->Release();
}

void RegisterIffChunk(uint32_t context, uint32_t chunkId, IffChunkFactory factory) {
    IffState& s = State();
    // Matches takes 0 as a wildcard on either side, so a class registered for context 0 shuts out
    // a later one with the same identifier in any form.
    for (const auto& e : s.registry) {
        // Two entries that could answer the same chunk would make the choice depend on their order.
        if (Matches(e.context, context) && Matches(e.id, chunkId)) {
            IffInternalError("HTT: Tried to add entry which was already contained in table");
        }
    }
    s.registry.push_back({context, chunkId, factory});
}

IffChunk* ReadIffChunk(uint32_t context, IffArchive& archive, uint32_t chunkId, bool useRegistry) {
    EnsureBuiltIns();
    if (chunkId == 0) chunkId = archive.TransferID();
    IffChunk* chunk = nullptr;
    if (useRegistry) {
        for (const auto& e : State().registry) {
            if (Matches(e.context, context) && Matches(e.id, chunkId)) {
                chunk = e.factory();
                break;
            }
        }
    }
    if (!chunk) chunk = new IffRawChunk;
    chunk->id = chunkId;
    const uint32_t size = archive.TransferU32();
    IffArchive* sub = archive.OpenSubBlock(size);
    // A size beyond the parent's bytes has already set the error, so the chunk stays empty but is
    // still returned with its identifier.
    if (!archive.error) chunk->Serialise(*sub);
    archive.CloseSubBlock(sub);
    // Chunks start at even offsets: one of 5 bytes is followed by a pad byte, which counts against
    // the parent and not in the chunk's own size.
    if (size & 1) archive.TransferU8();
    return chunk;
}

IffChunk* GetProperty(IffChunk* chunk, uint32_t chunkId) {
    // The node is set only once the chunk has been read and linked, so a call from the chunk's own
    // Serialise finds nothing. The search runs backwards: the nearest definition before the chunk
    // wins, and one after it is not seen.
    if (!chunk || !chunk->node) return nullptr;
    for (IffNode* n = chunk->node->previous; n; n = n->previous) {
        if (n->chunk->id == chunkId && !n->chunk->IsUnknown()) return n->chunk;
    }
    IffComposite* current = chunk->parent;
    const uint32_t formType = current ? current->type : 0;
    // Climbs only while the enclosing group is a LIST or has no identifier, so a FORM in a CAT
    // gets nothing from a LIST outside that CAT.
    while (current && current->parent && (current->parent->id == kList || current->parent->id == 0)) {
        for (IffNode* n = current->node ? current->node->previous : nullptr; n; n = n->previous) {
            if (n->chunk->id != kProp || !n->chunk->IsComposite()) continue;
            auto* prop = static_cast<IffComposite*>(n->chunk);
            if (!Matches(prop->type, formType)) continue;
            for (IffNode* p = prop->last; p; p = p->previous) {
                if (p->chunk->id == chunkId && !p->chunk->IsUnknown()) return p->chunk;
            }
        }
        current = current->parent;
    }
    return nullptr;
}

}  // namespace kov::render
