#include "chunks/rif_file.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "chunks/chunk_threads.h"
#include "chunks/object.h"
#include "chunks/registry.h"
#include "platform/large_pages.h"
#include "platform/platform.h"
#include "shell/core/dx_log.h"
#include "shell/core/huffman.h"

namespace kov::chunks {
namespace {

constexpr ChunkId kShapeIdentifier{"TSLSHAPE"};
constexpr ChunkId kObjectIdentifier{"TSOBJECT"};

struct RifFileState {
    RifFileChunk* beingRead = nullptr;
    int32_t highestShapeIndex = 0;
};

RifFileState& State() {
    static RifFileState state;
    return state;
}

bool StartsWith(std::span<const uint8_t> bytes, ChunkId magic) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), magic.bytes, 8) == 0;
}

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    shell::LogDxFileLine(__LINE__, __FILE_NAME__);
    shell::LogDxFormatted("%s", text);
}

// How many entries ahead the chunks the next steps touch are asked for.
constexpr size_t kEntriesAhead = 8;

// The kinds of top-level chunk a file's table of last children holds at most (a level has about ten).
constexpr size_t kMostLastChildren = 32;

// What reading a top-level child costs beside its bytes, in bytes' worth of reading: a level's objects
// (under a kilobyte each, in a handful of chunks) take about three times as long as their bytes.
constexpr size_t kChildWork = 1280;

// The top-level chunks of one stretch of a file, read on a thread of their own before they join the
// file chunk. Meanwhile it stands as their root under the file chunk's identifier (the registry chooses
// a child's class by its parent's), and it keeps what would be logged, for the file to log in order.
class ReadBatch final : public ParentChunk {
public:
    static void* operator new(size_t size) { return Allocate(size, false); }
    static void operator delete(void* memory) { Free(memory); }

    explicit ReadBatch(ChunkId identifier) : ParentChunk(nullptr, identifier) {}
    // Children handed to a file but not taken by it are its own again before they go.
    ~ReadBatch() override { PointChildrenAt(*this); }

    // Reads the children of a stretch as the file chunk reads its own.
    void Read(std::span<const uint8_t> bytes) { ReadChildren(bytes, true); }
    // Makes the children name the file as their parent, ready for the file to take them.
    void HandTo(ParentChunk& file) { PointChildrenAt(file); }

    struct KeptRaw {
        ChunkId identifier;
        std::string why;
    };
    std::vector<KeptRaw> keptRaw;
};

// The children of a file chunk that has gone, and their arena, waiting to be destroyed elsewhere. The
// children still name the file as their parent, which is never looked at as a tree goes whole.
class GoingTree final : public ParentChunk {
public:
    static void* operator new(size_t size) { return Allocate(size, false); }
    static void operator delete(void* memory) { Free(memory); }

    GoingTree(ParentChunk& file, std::unique_ptr<ChunkArena> arena)
        : ParentChunk(nullptr, file.Id()), arena_(std::move(arena)) {
        TakeChildren(file);
    }
    ~GoingTree() override { Destroy(); }

    void Destroy() {
        if (!FirstChild()) return;
        const WholeTreeTeardown whole;
        const ChunkArena::Teardown arenaGoing(arena_.get());
        DestroyChildrenWhole();
    }

private:
    std::unique_ptr<ChunkArena> arena_;
};

void LogChunkKeptRaw(RifFileChunk* file, ChunkId identifier, const char* why) {
    if (file && !file->NoteChunkKeptRaw(identifier)) return;
    LogLine("%s: chunk %s kept as it was read: %s", file ? file->LogName() : "chunk tree",
            std::string(identifier.Text()).c_str(), why);
}

}  // namespace

// ---- Reading a file whole ----

bool ReadChunkFileBytes(std::string_view name, std::unique_ptr<uint8_t[]>& data, size_t& size,
                        std::vector<uint8_t>& grown) {
    std::unique_ptr<platform::File> file = platform::Files().Open(name, platform::OpenMode::Read);
    if (!file) return false;
    const int64_t expected = file->Size();
    if (expected < 0 || static_cast<uint64_t>(expected) > std::numeric_limits<size_t>::max() / 2) return false;
    size = static_cast<size_t>(expected);
    data.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!data) return false;
    platform::AdviseLargePages(data.get(), size);
    size = size ? file->Read(data.get(), size) : 0;
    if (file->Failed()) return false;
    uint8_t probe = 0;
    if (size == static_cast<size_t>(expected) && file->Read(&probe, 1) == 1) {
        data.reset();
        size = 0;
        return platform::ReadWholeFile(platform::Files(), name, grown);
    }
    return !file->Failed();
}

// ---- Program-wide values ----

RifFileChunk* RifFileChunkBeingRead() {
    return State().beingRead;
}

int32_t HighestShapeIndex() {
    return State().highestShapeIndex;
}

void RaiseHighestShapeIndex(int32_t index) {
    State().highestShapeIndex = std::max(State().highestShapeIndex, index);
}

int32_t TakeNewShapeIndex() {
    int32_t& highest = State().highestShapeIndex;
    if (highest == INT32_MAX) return -1;
    return ++highest;
}

RifFileChunk* FindRifFile(Chunk& chunk) {
    return dynamic_cast<RifFileChunk*>(chunk.GetRoot());
}

void ResetRifFileState() {
    State() = RifFileState{};
}

void ReportChunkKeptRaw(Chunk& chunk, const char* why) {
    Chunk* root = chunk.GetRoot();
    if (auto* batch = dynamic_cast<ReadBatch*>(root)) {
        batch->keptRaw.push_back({chunk.Id(), why});
        return;
    }
    LogChunkKeptRaw(dynamic_cast<RifFileChunk*>(root), chunk.Id(), why);
}

// ---- RifFileChunk ----

uint64_t RifFileChunk::NextSerial() {
    // Trees are made on any thread.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

RifFileChunk::RifFileChunk() : ParentChunk(nullptr, kIdentifier) {}

RifFileChunk::RifFileChunk(std::string_view fileName)
    : ParentChunk(nullptr, kIdentifier), fileName_(fileName) {
    State().beingRead = this;
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::vector<uint8_t> grown;
    if (!ReadChunkFileBytes(fileName, data, size, grown)) {
        SetErrorCode(kChunkErrorOpen);
        return;
    }
    Load(data ? std::span<const uint8_t>(data.get(), size) : std::span<const uint8_t>(grown));
}

std::unique_ptr<RifFileChunk> RifFileChunk::FromImage(std::span<const uint8_t> image,
                                                      std::string_view fileName) {
    auto file = std::make_unique<RifFileChunk>();
    file->fileName_ = fileName;
    State().beingRead = file.get();
    file->Load(image);
    return file;
}

RifFileChunk::~RifFileChunk() {
    DropObjectIndex();
    if (State().beingRead == this) State().beingRead = nullptr;
    if (FirstChild() && DestroyTreeInBackground(imageSize_)) {
        // Nothing outside the tree hears of it after this: the links held outside are emptied now,
        // and the children and their arena go on another thread.
        ReleaseOutsideObjectLinks(*this);
        auto going = std::make_shared<GoingTree>(*this, std::move(arena_));
        RunInBackground([going] { going->Destroy(); });
        return;
    }
    // The children go while their arena is still there, all at once: no link inside the tree is undone.
    const WholeTreeTeardown whole;
    const ChunkArena::Teardown arenaGoing(arena_.get());
    DestroyChildrenWhole();
}

void RifFileChunk::Load(std::span<const uint8_t> file) {
    const ChunkArena::Scope scope(arena_.get());
    std::vector<TopLevelEntry> entries;
    if (file.size() < 8) {
        SetErrorCode(kChunkErrorOpen);
        return;
    }
    if (StartsWith(file, kCompressedIdentifier)) {
        // The block decodes to a whole plain image; its own identifier and length are not consulted.
        std::optional<std::vector<uint8_t>> image = shell::HuffmanDecompress(file);
        if (!image || image->size() < static_cast<size_t>(kChunkHeaderSize)) {
            SetErrorCode(kChunkErrorMalformed);
            return;
        }
        imageSize_ = image->size();
        entries = ReadTopLevel(std::span<const uint8_t>(*image).subspan(kChunkHeaderSize));
    } else if (StartsWith(file, kIdentifier)) {
        if (file.size() < static_cast<size_t>(kChunkHeaderSize)) {
            SetErrorCode(kChunkErrorOpen);
            return;
        }
        const int32_t length = shell::ByteReader(file.data() + 8, 4).I32();
        if (length < kChunkHeaderSize || static_cast<size_t>(length) != file.size()) {
            SetErrorCode(kChunkErrorMalformed);
            return;
        }
        imageSize_ = file.size();
        entries = ReadTopLevel(file.subspan(kChunkHeaderSize));
    } else {
        SetErrorCode(kChunkErrorMalformed);
        return;
    }
    // The post-input processing of the file, from what the reading gathered; the object table is
    // built from it too, before the processing asks for it (modules look up their masters by index).
    LinkShapesAndObjects(entries, true);
    BuildObjectIndex(entries);
    const uint32_t generation = ChildGeneration();
    ChildrenPostInput(entries);
    // The few kinds of top-level chunk the loader looks for are found without walking the rest, as
    // long as the children stay as they were read.
    if (ChildGeneration() == generation) {
        FillLastChildTable(entries);
        entriesAsRead_ = std::move(entries);
        entriesGeneration_ = generation;
    }
}

void RifFileChunk::AddEntries(std::vector<TopLevelEntry>& entries, Chunk* first) {
    for (Chunk* c = first; c; c = c->NextSibling()) {
        TopLevelEntry& entry = entries.emplace_back();
        entry.chunk = c;
        entry.identifierText = c->Id().TextBits();
        entry.shapeIdentifier = c->HasId(kShapeIdentifier);
        entry.objectIdentifier = c->HasId(kObjectIdentifier);
        entry.postInput = c->NeedsPostInput();
        entry.postInputElsewhere = entry.postInput && !c->PostInputStaysWithin();
        ParentChunk* parent = entry.objectIdentifier || entry.shapeIdentifier ? c->AsParent() : nullptr;
        if (!parent) continue;
        if ((entry.shape = parent->ShapeHooks())) {
            entry.hasShapeIndex = entry.shape->GetShapeIndex(entry.shapeIndex);
            entry.shapeChunk = entry.shape->AsShapeChunk();
        }
        if ((entry.object = parent->ObjectHooks())) {
            entry.hasObjectIndex = entry.object->GetObjectIndex(entry.objectIndex);
            entry.hasShapeIndex = entry.object->GetShapeIndex(entry.shapeIndex);
            entry.objectChunk = entry.object->AsObjectChunk();
        }
    }
}

std::vector<RifFileChunk::TopLevelEntry> RifFileChunk::GatherTopLevel() const {
    std::vector<TopLevelEntry> entries;
    entries.reserve(static_cast<size_t>(std::max(ChildCount(), 0)));
    AddEntries(entries, FirstChild());
    return entries;
}

std::vector<RifFileChunk::TopLevelEntry> RifFileChunk::ReadTopLevel(std::span<const uint8_t> payload) {
    stretches_.clear();
    const unsigned threads = ChunkFileThreads(payload.size());
    if (threads < 2) {
        ReadChildren(payload, true);
        return GatherTopLevel();
    }
    // Where each child starts, up to the first malformed one (or the end).
    std::vector<size_t> starts;
    size_t end = 0;
    for (ChunkHeaderView child; ReadChildHeader(payload, end, child); end += static_cast<size_t>(child.totalLength))
        starts.push_back(end);
    const bool malformedTail = end < payload.size();
    // Stretches of about as much work each, cut between children. A child costs its bytes and as much
    // again as kChildWork bytes for making its chunks: a stretch of many small children (the objects)
    // takes far longer than one of as many bytes in a few large ones (the shapes).
    const auto workBefore = [&](size_t child) { return starts[child] + child * kChildWork; };
    const size_t work = end + starts.size() * kChildWork;
    std::vector<size_t> cuts{0};
    for (unsigned t = 1; t < threads; ++t) {
        size_t low = 0, high = starts.size();  // the first child with at least the share of work before it
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (workBefore(middle) < work / threads * t) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        cuts.push_back(std::max(cuts.back(), low == starts.size() ? end : starts[low]));
    }
    cuts.push_back(end);

    // Stretch 0 is read into the file itself; each other into a batch and an arena of its own, and
    // handed to the file at once. A batch goes before its arena.
    struct Part {
        std::unique_ptr<ChunkArena> arena;
        std::unique_ptr<ReadBatch> batch;
        std::vector<TopLevelEntry> entries;
    };
    std::vector<Part> parts(threads);
    for (unsigned t = 1; t < threads; ++t) {
        parts[t].arena = std::make_unique<ChunkArena>();
        parts[t].batch = std::make_unique<ReadBatch>(Id());
    }
    RunChunkJobs(threads, [&](unsigned t) {
        const std::span<const uint8_t> bytes = payload.subspan(cuts[t], cuts[t + 1] - cuts[t]);
        Part& part = parts[t];
        if (t == 0) {
            ReadChildren(bytes, true);
            AddEntries(part.entries, FirstChild());
            return;
        }
        const ChunkArena::Scope scope(part.arena.get());
        part.batch->Read(bytes);
        AddEntries(part.entries, part.batch->FirstChild());
        part.batch->HandTo(*this);
    });
    // The batches join in file order, as far as a file read on one thread would have come: up to and
    // including the stretch in which an error stopped it.
    std::vector<TopLevelEntry> entries = std::move(parts[0].entries);
    if (!entries.empty()) stretches_.push_back({FirstChild(), cuts[1]});
    for (unsigned t = 1; t < threads && ErrorCode() == kChunkErrorNone; ++t) {
        Part& part = parts[t];
        if (Chunk* first = part.batch->FirstChild()) stretches_.push_back({first, cuts[t + 1] - cuts[t]});
        TakeChildren(*part.batch);
        arena_->Adopt(*part.arena);
        entries.insert(entries.end(), part.entries.begin(), part.entries.end());
        for (const ReadBatch::KeptRaw& kept : part.batch->keptRaw) LogChunkKeptRaw(this, kept.identifier, kept.why.c_str());
        if (part.batch->ErrorCode() != kChunkErrorNone) SetErrorCode(part.batch->ErrorCode());
    }
    if (malformedTail && ErrorCode() == kChunkErrorNone) ReportMalformed();
    if (ErrorCode() != kChunkErrorNone) stretches_.clear();
    stretchesGeneration_ = ChildGeneration();
    return entries;
}

ByteBlock RifFileChunk::MakeDataBlock() {
    if (ByteBlock block; stretches_.size() >= 2 && stretchesGeneration_ == ChildGeneration() && WriteInStretches(block))
        return block;
    ByteBlock block = ParentChunk::MakeDataBlock();
    NoteStretches();
    return block;
}

bool RifFileChunk::WriteInStretches(ByteBlock& block) {
    const size_t count = stretches_.size();
    std::vector<size_t> offsets{static_cast<size_t>(kChunkHeaderSize)};
    for (const Stretch& stretch : stretches_) offsets.push_back(offsets.back() + stretch.bytes);
    block = ByteBlock(offsets.back());
    std::vector<std::optional<size_t>> written(count);
    RunChunkJobs(static_cast<unsigned>(count), [&](unsigned t) {
        Chunk* stop = t + 1 < count ? stretches_[t + 1].first : nullptr;
        written[t] = WriteSiblings(block.data() + offsets[t], stretches_[t].bytes, stretches_[t].first, stop);
    });
    // A stretch that grew past its share is written again with the rest on one thread; one that shrank
    // leaves a gap, closed here.
    if (std::find(written.begin(), written.end(), std::nullopt) != written.end()) return false;
    size_t end = kChunkHeaderSize;
    for (size_t t = 0; t < count; ++t) {
        if (offsets[t] != end) std::memmove(block.data() + end, block.data() + offsets[t], *written[t]);
        stretches_[t].bytes = *written[t];
        end += *written[t];
    }
    StoreSize(static_cast<int64_t>(end));
    block.resize(end);
    BlockWriter header(block.data(), kChunkHeaderSize);
    WriteHeader(header);
    return true;
}

void RifFileChunk::NoteStretches() {
    stretches_.clear();
    stretchesGeneration_ = ChildGeneration();
    const size_t total = static_cast<size_t>(StoredSize()) - kChunkHeaderSize;
    const unsigned threads = std::min(ChunkFileThreads(total), static_cast<unsigned>(std::max(ChildCount(), 0)));
    if (threads < 2) return;
    size_t before = 0;  // bytes of the children before c
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        const auto size = static_cast<size_t>(c->StoredSize());
        // A new stretch starts at the first child at or past its share of the bytes.
        if (stretches_.empty() || (stretches_.size() < threads && before >= total / threads * stretches_.size()))
            stretches_.push_back({c, 0});
        stretches_.back().bytes += size;
        before += size;
    }
}

void RifFileChunk::PostInputProcessing() {
    const std::vector<TopLevelEntry> entries = GatherTopLevel();
    LinkShapesAndObjects(entries, false);
    ChildrenPostInput(entries);
}

void RifFileChunk::LinkShapesAndObjects(const std::vector<TopLevelEntry>& entries, bool justRead) {
    int32_t largest = -1;
    int32_t shapesLeftOut = 0;
    for (const TopLevelEntry& entry : entries) {
        if (!entry.shape || !entry.hasShapeIndex) continue;
        RaiseHighestShapeIndex(entry.shapeIndex);
        if (entry.shapeIndex >= kMaxChunkTableIndex) {
            ++shapesLeftOut;
        } else if (entry.shapeIndex >= 0) {
            largest = std::max(largest, entry.shapeIndex);
        }
    }
    // Later shapes of the same index replace earlier ones.
    std::vector<ShapeChunkHooks*> byIndex(static_cast<size_t>(largest + 1), nullptr);
    for (const TopLevelEntry& entry : entries) {
        if (entry.shape && entry.hasShapeIndex && entry.shapeIndex >= 0 && entry.shapeIndex <= largest)
            byIndex[static_cast<size_t>(entry.shapeIndex)] = entry.shape;
    }
    int32_t objectsUnlinked = 0;
    int32_t objectsUnindexed = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The chunks a link touches are asked for a few entries ahead.
        if (i + kEntriesAhead < entries.size() && entries[i + kEntriesAhead].object) {
            const TopLevelEntry& ahead = entries[i + kEntriesAhead];
            __builtin_prefetch(ahead.chunk);
            if (ahead.hasShapeIndex && ahead.shapeIndex >= 0 && ahead.shapeIndex <= largest)
                if (ShapeChunkHooks* shape = byIndex[static_cast<size_t>(ahead.shapeIndex)]) __builtin_prefetch(shape);
        }
        const TopLevelEntry& entry = entries[i];
        if (!entry.object) continue;
        if (entry.hasObjectIndex && entry.objectIndex >= kMaxChunkTableIndex) ++objectsUnindexed;
        if (!entry.hasShapeIndex) continue;
        if (entry.shapeIndex >= kMaxChunkTableIndex) ++objectsUnlinked;
        if (entry.shapeIndex < 0 || entry.shapeIndex > largest) continue;
        ShapeChunkHooks* shape = byIndex[static_cast<size_t>(entry.shapeIndex)];
        if (!shape) continue;
        if (justRead) {
            entry.object->LinkReadToShapeChunk(*shape);
        } else {
            entry.object->LinkToShapeChunk(*shape);
        }
    }
    // The caps guard against hostile files; a file that meets them loses links, which the log says.
    if (shapesLeftOut > 0 || objectsUnlinked > 0) {
        LogLine("%s: shape indices of %d and above are not kept: %d shape(s) left out of the shape table, "
                "%d object(s) naming such an index left without a shape",
                LogName(), kMaxChunkTableIndex, shapesLeftOut, objectsUnlinked);
    }
    if (objectsUnindexed > 0) {
        LogLine("%s: object indices of %d and above are not kept: %d object(s) left out of the object table",
                LogName(), kMaxChunkTableIndex, objectsUnindexed);
    }
}

void RifFileChunk::ChildrenPostInput(const std::vector<TopLevelEntry>& entries) {
    // Children that all keep to themselves are processed in stretches on a few threads (their order
    // then cannot matter).
    const auto threads = static_cast<unsigned>(std::min<size_t>(ChunkFileThreads(imageSize_), entries.size()));
    if (threads >= 2 && std::none_of(entries.begin(), entries.end(), [](const TopLevelEntry& e) { return e.postInputElsewhere; })) {
        RunChunkJobs(threads, [&](unsigned t) {
            const size_t end = entries.size() * (t + 1) / threads;
            for (size_t i = entries.size() * t / threads; i < end; ++i) {
                if (i + kEntriesAhead < end) __builtin_prefetch(entries[i + kEntriesAhead].chunk);
                if (entries[i].postInput) entries[i].chunk->PostInputProcessing();
            }
        });
        return;
    }
    // Processed in order; what the objects' processing asks of themselves alone is done ahead on a few
    // threads (their unique names' digests are most of the work).
    if (threads >= 2) {
        RunChunkJobs(threads, [&](unsigned t) {
            const size_t end = entries.size() * (t + 1) / threads;
            for (size_t i = entries.size() * t / threads; i < end; ++i)
                if (entries[i].object && entries[i].postInput) entries[i].object->PrepareUniqueName();
        });
    }
    // The entries hold the children in order, so the chunks a few ahead are asked for while one is
    // processed. A child whose processing changes the list ends that: the rest are walked as a parent
    // walks them.
    const uint32_t generation = ChildGeneration();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + kEntriesAhead < entries.size()) __builtin_prefetch(entries[i + kEntriesAhead].chunk);
        Chunk* c = entries[i].chunk;
        if (!c->NeedsPostInput()) continue;
        Chunk* next = c->NextSibling();
        c->PostInputProcessing();
        if (ChildGeneration() != generation) {
            while (next) {
                c = next;
                next = c->NextSibling();
                if (c->NeedsPostInput()) c->PostInputProcessing();
            }
            return;
        }
    }
}

bool RifFileChunk::NoteChunkKeptRaw(ChunkId identifier) {
    if (std::find(keptRaw_.begin(), keptRaw_.end(), identifier) != keptRaw_.end()) return false;
    keptRaw_.push_back(identifier);
    return true;
}

const char* RifFileChunk::LogName() const {
    return fileName_.empty() ? "level image" : fileName_.c_str();
}

void RifFileChunk::ListShapeHooks(shell::List<ShapeChunkHooks*>& list) const {
    list.Clear();
    if (const std::vector<TopLevelEntry>* entries = EntriesAsRead()) {
        for (const TopLevelEntry& entry : *entries)
            if (entry.shapeIdentifier && entry.shape) list.AddEntry(entry.shape);
        return;
    }
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (ParentChunk* parent = c->HasId(kShapeIdentifier) ? c->AsParent() : nullptr)
            if (ShapeChunkHooks* shape = parent->ShapeHooks()) list.AddEntry(shape);
}

void RifFileChunk::ListObjectHooks(shell::List<ObjectChunkHooks*>& list) const {
    list.Clear();
    if (const std::vector<TopLevelEntry>* entries = EntriesAsRead()) {
        for (const TopLevelEntry& entry : *entries)
            if (entry.objectIdentifier && entry.object) list.AddEntry(entry.object);
        return;
    }
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (ParentChunk* parent = c->HasId(kObjectIdentifier) ? c->AsParent() : nullptr)
            if (ObjectChunkHooks* object = parent->ObjectHooks()) list.AddEntry(object);
}

void RifFileChunk::ListShapeChunks(shell::List<ShapeChunk*>& list) const {
    if (const std::vector<TopLevelEntry>* entries = EntriesAsRead()) {
        list.Clear();
        for (const TopLevelEntry& entry : *entries)
            if (entry.shapeIdentifier && entry.shapeChunk) list.AddEntry(entry.shapeChunk);
        return;
    }
    shell::List<ShapeChunkHooks*> hooks;
    ListShapeHooks(hooks);
    list.Clear();
    for (ShapeChunkHooks* shape : hooks)
        if (ShapeChunk* chunk = shape->AsShapeChunk()) list.AddEntry(chunk);
}

void RifFileChunk::ListObjectChunks(shell::List<ObjectChunk*>& list) const {
    if (const std::vector<TopLevelEntry>* entries = EntriesAsRead()) {
        list.Clear();
        for (const TopLevelEntry& entry : *entries)
            if (entry.objectIdentifier && entry.objectChunk) list.AddEntry(entry.objectChunk);
        return;
    }
    shell::List<ObjectChunkHooks*> hooks;
    ListObjectHooks(hooks);
    list.Clear();
    for (ObjectChunkHooks* object : hooks)
        if (ObjectChunk* chunk = object->AsObjectChunk()) list.AddEntry(chunk);
}

void RifFileChunk::BuildObjectIndex() {
    std::vector<IndexedObject> objects;
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (ParentChunk* parent = c->HasId(kObjectIdentifier) ? c->AsParent() : nullptr)
            if (ObjectChunkHooks* object = parent->ObjectHooks())
                if (int32_t index = 0; object->GetObjectIndex(index)) objects.push_back({object, index});
    FillObjectIndex(objects);
}

void RifFileChunk::BuildObjectIndex(const std::vector<TopLevelEntry>& entries) {
    std::vector<IndexedObject> objects;
    for (const TopLevelEntry& entry : entries)
        if (entry.objectIdentifier && entry.object && entry.hasObjectIndex)
            objects.push_back({entry.object, entry.objectIndex});
    FillObjectIndex(objects);
}

void RifFileChunk::FillObjectIndex(const std::vector<IndexedObject>& objects) {
    DropObjectIndex();
    int32_t largest = -1;
    for (const IndexedObject& object : objects)
        if (object.index >= 0 && object.index < kMaxChunkTableIndex) largest = std::max(largest, object.index);
    if (largest < 0) return;
    objectIndexCount_ = largest + 1;
    objectIndex_.assign(static_cast<size_t>(objectIndexCount_), nullptr);
    for (const IndexedObject& object : objects)
        if (object.index >= 0 && object.index <= largest) objectIndex_[static_cast<size_t>(object.index)] = object.object;
}

void RifFileChunk::FillLastChildTable(const std::vector<TopLevelEntry>& entries) {
    lastChildren_.entries.clear();
    for (const TopLevelEntry& entry : entries) {
        auto same = std::find_if(lastChildren_.entries.begin(), lastChildren_.entries.end(),
                                 [&](const LastChildTable::Entry& e) { return e.text == entry.identifierText; });
        if (same != lastChildren_.entries.end()) {
            same->last = entry.chunk;
        } else if (lastChildren_.entries.size() < kMostLastChildren) {
            lastChildren_.entries.push_back({entry.identifierText, entry.chunk});
        } else {
            lastChildren_.entries.clear();  // a file of many kinds of top-level chunk is walked
            return;
        }
    }
    lastChildren_.generation = ChildGeneration();
    UseLastChildTable(&lastChildren_);
}

void RifFileChunk::DropObjectIndex() {
    objectIndex_.clear();
    objectIndex_.shrink_to_fit();
    objectIndexCount_ = 0;
}

void RifFileChunk::ChildUnlinked(Chunk* child) {
    // The leaving chunk is part-destroyed: only its identifier may be looked at.
    if (child->HasId(kObjectIdentifier)) DropObjectIndex();
}

int32_t RifFileChunk::ObjectIndexCount() {
    if (objectIndexCount_ == 0) BuildObjectIndex();
    return objectIndexCount_;
}

ObjectChunkHooks* RifFileChunk::GetObjectHooksByIndex(int32_t index) {
    if (objectIndexCount_ == 0) BuildObjectIndex();
    if (index < 0 || index >= objectIndexCount_) return nullptr;
    return objectIndex_[static_cast<size_t>(index)];
}

ObjectChunk* RifFileChunk::GetObjectChunkByIndex(int32_t index) {
    ObjectChunkHooks* object = GetObjectHooksByIndex(index);
    return object ? object->AsObjectChunk() : nullptr;
}

std::vector<uint8_t> RifFileChunk::MakeFileImage(bool compressed) {
    PrepareForOutput();
    const ByteBlock image = MakeDataBlock();
    if (!compressed) return std::vector<uint8_t>(image.begin(), image.end());
    std::optional<std::vector<uint8_t>> block = shell::HuffmanCompress(image);
    return block ? std::move(*block) : std::vector<uint8_t>{};
}

bool RifFileChunk::WriteFile(std::string_view fileName) {
    if (fileName.empty()) return false;
    platform::FileSystem& files = platform::Files();
    if (files.Exists(fileName) && files.IsReadOnly(fileName)) return false;
    fileName_ = fileName;

    // Game paths take either separator; the temporary file goes into the same folder.
    const size_t separator = fileName_.find_last_of("\\/:");
    const size_t partStart = separator == std::string::npos ? 0 : separator + 1;
    if (partStart >= fileName_.size()) return false;
    const std::string temporary = fileName_.substr(0, partStart) + "~temp~" + fileName_.substr(partStart);

    const std::vector<uint8_t> block = MakeFileImage(true);
    if (block.empty()) return false;

    std::unique_ptr<platform::File> file = files.Open(temporary, platform::OpenMode::Write);
    if (!file) return false;
    const bool written = WriteWholeBlock(*file, block) && file->Flush() && !file->Failed();
    file.reset();
    if (!written || files.Replace(temporary, fileName_) != platform::FileError::None) {
        files.Remove(temporary);
        return false;
    }
    return true;
}

bool RifFileChunk::WriteBack() {
    if (fileName_.empty()) return false;
    // WriteFile replaces the kept name, so it is given a copy (the whole path, however long).
    const std::string name = fileName_;
    std::vector<Chunk*> doomed;
    for (const ChunkId identifier : {kShapeIdentifier, kObjectIdentifier}) {
        for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
            if (!c->HasId(identifier)) continue;
            auto* headered = dynamic_cast<HeaderedParentChunk*>(c);
            if (headered && headered->IsMarkedForDeletion()) doomed.push_back(c);
        }
    }
    for (Chunk* c : doomed) delete c;
    return WriteFile(name);
}

// ---- Registration ----

void RegisterRifFileChunkClasses() {
    RegisterChunkClass<RifVersionChunk>();
    RegisterChunkClass<RifNameChunk>();
}

}  // namespace kov::chunks
