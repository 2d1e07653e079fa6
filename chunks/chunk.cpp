#include "chunks/chunk.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "chunks/registry.h"
#include "shell/core/fail.h"

namespace kov::chunks {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}
namespace {

bool ReadExact(platform::File& file, uint8_t* data, size_t size) {
    return file.Read(data, size) == size && !file.Failed();
}

// The walks over a whole tree touch tens of thousands of chunks, too many to stay in the caches, one
// after another through the sibling links: asking for the next sibling while this one is at work hides
// most of the wait for it.
constexpr uintptr_t kPrefetchSpan = 4096;

inline Chunk* PrefetchNext(const Chunk* chunk) {
    Chunk* next = chunk->NextSibling();
    if (next) __builtin_prefetch(next);
    return next;
}

// A child that writes more or fewer bytes than it computed would corrupt every offset after it.
void CheckFilled(const Chunk& chunk, size_t written) {
    if (written != static_cast<size_t>(chunk.StoredSize())) {
        shell::FatalError("Chunk %s wrote %zu bytes for a size of %d\n", chunk.Identifier(), written,
                          static_cast<int>(chunk.StoredSize()));
    }
}

}  // namespace

bool WriteWholeBlock(platform::File& file, std::span<const uint8_t> bytes) {
    return platform::WriteAll(file, bytes.data(), bytes.size());
}

// ---- ChunkId ----

std::string_view ChunkId::Text() const {
    size_t length = 0;
    while (length < 8 && bytes[length]) ++length;
    return std::string_view(bytes, length);
}

// ---- Chunk ----

namespace {

bool& GoingWhole() {
    static thread_local bool going = false;
    return going;
}

}  // namespace

void Chunk::SetNextPostInputRule(PostInputRule rule) {
    NextPostInputRuleSlot() = rule;
}

Chunk::~Chunk() {
    if (parent_ && !GoingWhole()) parent_->Unlink(this);
}

bool Chunk::TreeIsGoingWhole() {
    return GoingWhole();
}

Chunk::WholeTreeTeardown::WholeTreeTeardown() : previous_(std::exchange(GoingWhole(), true)) {}

Chunk::WholeTreeTeardown::~WholeTreeTeardown() {
    GoingWhole() = previous_;
}

bool Chunk::WriteToFile(platform::File& file) {
    const ByteBlock block = MakeDataBlock();
    if (block.empty()) return StoredSize() == 0;
    return WriteWholeBlock(file, block);
}

bool Chunk::WritePlain(platform::File& file) {
    return WriteWholeBlock(file, MakeDataBlock());
}

// Both fill one block of exactly the computed size in place.
ByteBlock Chunk::MakeDataBlock() {
    if (ComputeSize() == 0) return {};
    ByteBlock block(static_cast<size_t>(StoredSize()));
    BlockWriter out(block.data(), block.size());
    FillDataBlock(out);
    CheckFilled(*this, out.Size());
    return block;
}

ByteBlock Chunk::MakeChangedDataBlock() {
    if (ComputeChangedSize() == 0) return {};
    ByteBlock block(static_cast<size_t>(StoredSize()));
    BlockWriter out(block.data(), block.size());
    FillChangedDataBlock(out);
    CheckFilled(*this, out.Size());
    return block;
}

PayloadStatus Chunk::ReadPayload(std::span<const uint8_t>) {
    return PayloadStatus::Read;
}

void Chunk::SetPostInputRule(PostInputRule rule) {
    postInputRule_ = rule;
    RefreshPostInput();
}

void Chunk::RefreshPostInput() {
    bool needs = postInputRule_ == PostInputRule::Always;
    // Only parents are given the rule that looks at children.
    if (postInputRule_ == PostInputRule::WhenChildrenNeed)
        needs = static_cast<const ParentChunk*>(this)->childrenNeedingPostInput_ > 0;
    if (needs == needsPostInput_) return;
    needsPostInput_ = needs;
    if (parent_) {
        parent_->childrenNeedingPostInput_ += needs ? 1 : -1;
        parent_->RefreshPostInput();
    }
}

Chunk* Chunk::GetRoot() {
    Chunk* chunk = this;
    while (chunk->parent_) chunk = chunk->parent_;
    return chunk;
}

int Chunk::Depth() const {
    int depth = 0;
    for (const Chunk* c = parent_; c; c = c->parent_) ++depth;
    return depth;
}

void Chunk::SizeTooLarge(int64_t size) const {
    shell::FatalError("Chunk %s is too large to write (%lld bytes)\n", identifier_, static_cast<long long>(size));
}

void Chunk::ReportMalformed() {
    GetRoot()->SetErrorCode(kChunkErrorMalformed);
}

// ---- ParentChunk ----

ParentChunk::ParentChunk(ParentChunk* parent, ChunkId identifier) : Chunk(parent, identifier) {}

ParentChunk::~ParentChunk() {
    if (GoingWhole()) {
        DestroyChildrenWhole();
        return;
    }
    while (last_) {
        // The chunks of a file lie one after another in its arena, so the previous child's own
        // children follow it up to this one: they are asked for while this one goes.
        if (const Chunk* previous = last_->PreviousSibling()) {
            const auto from = reinterpret_cast<uintptr_t>(previous);
            const auto to = reinterpret_cast<uintptr_t>(last_);
            const uintptr_t end = from < to && to - from < kPrefetchSpan ? to : from + 1;
            for (uintptr_t line = from; line < end; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line));
        }
        delete last_;
    }
}

void ParentChunk::DestroyChildrenWhole() {
    // The chunks of a file lie in its arena in file order, so this walk streams forward through memory;
    // the next sibling lies past this one's subtree and is asked for while that goes.
    for (Chunk *c = first_, *next = nullptr; c; c = next) {
        next = PrefetchNext(c);
        delete c;
    }
    first_ = last_ = nullptr;
    childCount_ = 0;
    childrenNeedingPostInput_ = 0;
    ++childGeneration_;
}

void ParentChunk::Unlink(Chunk* child) {
    if (child->previous_) {
        child->previous_->next_ = child->next_;
    } else {
        first_ = child->next_;
    }
    if (child->next_) {
        child->next_->previous_ = child->previous_;
    } else {
        last_ = child->previous_;
    }
    child->parent_ = nullptr;
    child->next_ = child->previous_ = nullptr;
    --childCount_;
    ++childGeneration_;
    if (child->needsPostInput_) {
        --childrenNeedingPostInput_;
        RefreshPostInput();
    }
    ChildUnlinked(child);
}

void ParentChunk::ChildUnlinked(Chunk*) {}

namespace {

// Copies into memory that is not read again soon: whole 16-byte steps go past the caches, which spares
// reading each line of the destination before it is written.
void CopyPastCaches(uint8_t* to, const uint8_t* from, size_t count) {
#if defined(__SSE2__)
    const size_t head = std::min(count, (16 - reinterpret_cast<uintptr_t>(to) % 16) % 16);
    std::memcpy(to, from, head);
    to += head;
    from += head;
    count -= head;
    for (; count >= 16; count -= 16, to += 16, from += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#endif
    std::memcpy(to, from, count);
}

void FinishCopiesPastCaches() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

}  // namespace

std::optional<size_t> ParentChunk::WriteSiblings(uint8_t* at, size_t room, Chunk* first, Chunk* stop) {
    // The siblings are written into a small block that stays in the caches, and go on to `at` in large
    // copies past them; a sibling larger than the small block is written in place.
    constexpr size_t kStaging = 64 * 1024;
    const std::unique_ptr<uint8_t[]> staging(new uint8_t[kStaging]);
    size_t position = 0;  // of `at`, written or staged
    size_t flushed = 0;   // of `at`, written
    const auto flush = [&] {
        CopyPastCaches(at + flushed, staging.get(), position - flushed);
        flushed = position;
    };
    std::optional<size_t> written;
    for (Chunk *c = first, *next = nullptr;; c = next) {
        if (c == stop) {
            written = position;
            break;
        }
        next = PrefetchNext(c);
        const size_t size = static_cast<size_t>(c->ComputeSize());
        if (size > room - position) break;
        if (size > kStaging - (position - flushed)) flush();
        const bool inPlace = size > kStaging;
        BlockWriter out(inPlace ? at + position : staging.get() + (position - flushed), size);
        c->FillDataBlock(out);
        CheckFilled(*c, out.Size());
        position += size;
        if (inPlace) flushed = position;
    }
    flush();
    FinishCopiesPastCaches();
    return written;
}

void ParentChunk::PointChildrenAt(ParentChunk& parent) {
    for (Chunk* c = first_; c; c = c->next_) c->parent_ = &parent;
}

void ParentChunk::TakeChildren(ParentChunk& other) {
    if (!other.first_) return;
    other.first_->previous_ = last_;
    (last_ ? last_->next_ : first_) = other.first_;
    last_ = other.last_;
    childCount_ += other.childCount_;
    childrenNeedingPostInput_ += other.childrenNeedingPostInput_;
    ++childGeneration_;
    other.first_ = other.last_ = nullptr;
    other.childCount_ = 0;
    other.childrenNeedingPostInput_ = 0;
    ++other.childGeneration_;
    RefreshPostInput();
}

int32_t ParentChunk::ComputeSize() {
    int64_t size = kChunkHeaderSize;
    for (Chunk *c = first_, *next = nullptr; c; c = next) {
        next = PrefetchNext(c);
        size += c->ComputeSize();
    }
    return StoreSize(size);
}

ByteBlock ParentChunk::MakeDataBlock() {
    ByteBlock block(std::max<size_t>(OutputSizeHint(), kChunkHeaderSize));
    size_t position = kChunkHeaderSize;
    for (Chunk *c = first_, *next = nullptr; c; c = next) {
        next = PrefetchNext(c);
        const size_t size = static_cast<size_t>(c->ComputeSize());
        // A tree past 2 GB is fatal (StoreSize) before the block grows that far.
        StoreSize(static_cast<int64_t>(position) + static_cast<int64_t>(size));
        if (size > block.size() - position) block.resize(std::max(2 * block.size(), position + size));
        BlockWriter out(block.data() + position, size);
        c->FillDataBlock(out);
        CheckFilled(*c, out.Size());
        position += size;
    }
    StoreSize(static_cast<int64_t>(position));
    block.resize(position);
    BlockWriter header(block.data(), kChunkHeaderSize);
    WriteHeader(header);
    return block;
}

bool ParentChunk::WriteToFile(platform::File& file) {
    uint8_t header[kChunkHeaderSize];
    BlockWriter out(header, sizeof header);
    WriteHeader(out);
    if (!WriteWholeBlock(file, header)) return false;
    for (Chunk* c = first_; c; c = c->NextSibling()) {
        if (!c->WriteToFile(file)) return false;
    }
    return true;
}

void ParentChunk::FillDataBlock(BlockWriter& out) {
    WriteHeader(out);
    for (Chunk *c = first_, *next = nullptr; c; c = next) {
        next = PrefetchNext(c);
        const size_t before = out.Size();
        c->FillDataBlock(out);
        CheckFilled(*c, out.Size() - before);
    }
}

int32_t ParentChunk::ComputeChangedSize() {
    int64_t size = kChunkHeaderSize;
    for (Chunk* c = first_; c; c = c->NextSibling()) size += c->ComputeChangedSize();
    return StoreSize(size);
}

void ParentChunk::FillChangedDataBlock(BlockWriter& out) {
    WriteHeader(out);
    for (Chunk* c = first_; c; c = c->NextSibling()) {
        const size_t before = out.Size();
        c->FillChangedDataBlock(out);
        CheckFilled(*c, out.Size() - before);
    }
}

void ParentChunk::PrepareForOutput() {
    for (Chunk* c = first_; c; c = c->NextSibling()) c->PrepareForOutput();
}

void ParentChunk::PostInputProcessing() {
    if (childrenNeedingPostInput_ == 0) return;
    // A child's processing may remove the child itself, so take the next one first.
    for (Chunk* c = first_; c;) {
        Chunk* next = c->NextSibling();
        if (c->needsPostInput_) c->PostInputProcessing();
        c = next;
    }
}

PayloadStatus ParentChunk::ReadPayload(std::span<const uint8_t> payload) {
    if (Depth() >= kMaxChunkDepth) return PayloadStatus::Because("it is nested deeper than the reader goes");
    ReadChildren(payload);
    return PayloadStatus::Read;
}

Chunk* ParentChunk::CreateChildChunk(const ChunkHeaderView& header) {
    return ChunkRegistry::CreateChild(this, header);
}

namespace {

// Reading walks a file's bytes front to back, but in small pieces with much work between them, which
// keeps the processor from streaming them in by itself: the bytes a little ahead of each child are
// asked for before it is read (nested walks find most of them asked for already).
constexpr size_t kInputPrefetchWindow = 8192;
thread_local const uint8_t* inputPrefetchedTo = nullptr;

void PrefetchInput(const uint8_t* from, const uint8_t* end) {
    const uint8_t* to = from + std::min<size_t>(kInputPrefetchWindow, static_cast<size_t>(end - from));
    // Behind the child, or far past it (another buffer): start again at the child.
    if (inputPrefetchedTo < from || inputPrefetchedTo > from + 2 * kInputPrefetchWindow) inputPrefetchedTo = from;
    for (; inputPrefetchedTo < to; inputPrefetchedTo += 64) __builtin_prefetch(inputPrefetchedTo);
}

}  // namespace

bool ReadChildHeader(std::span<const uint8_t> payload, size_t position, ChunkHeaderView& child) {
    const size_t left = payload.size() - position;
    if (left < static_cast<size_t>(kChunkHeaderSize)) return false;
    // The 12 header bytes are there (checked above); the length is little-endian like the host.
    child.identifier = ChunkId::FromBytes(payload.data() + position);
    std::memcpy(&child.totalLength, payload.data() + position + 8, 4);
    if (child.totalLength < kChunkHeaderSize || static_cast<size_t>(child.totalLength) > left) return false;
    child.payload = payload.subspan(position + kChunkHeaderSize,
                                    static_cast<size_t>(child.totalLength - kChunkHeaderSize));
    return true;
}

bool ParentChunk::ReadChildren(std::span<const uint8_t> payload, bool stopOnRootError) {
    const size_t length = payload.size();
    size_t position = 0;
    while (position < length) {
        if (stopOnRootError && GetRoot()->ErrorCode() != kChunkErrorNone) return false;
        ChunkHeaderView child;
        if (!ReadChildHeader(payload, position, child)) {
            ReportMalformed();
            return false;
        }
        PrefetchInput(payload.data() + position, payload.data() + length);
        CreateChildChunk(child);
        position += static_cast<size_t>(child.totalLength);
    }
    return true;
}

Chunk* ParentChunk::FindChildById(ChunkId identifier) const {
    for (Chunk* c = LookUpStart(identifier); c; c = c->PreviousSibling())
        if (c->HasId(identifier)) return c;
    return nullptr;
}

void ParentChunk::ListChildrenById(ChunkId identifier, shell::List<Chunk*>& list) const {
    list.Clear();
    for (Chunk* c = first_; c; c = c->NextSibling())
        if (c->HasId(identifier)) list.AddEntry(c);
}

int ParentChunk::CountChildrenById(ChunkId identifier) const {
    int count = 0;
    for (Chunk* c = first_; c; c = c->NextSibling())
        if (c->HasId(identifier)) ++count;
    return count;
}

// ---- HeaderedParentChunk ----

HeaderedParentChunk::HeaderedParentChunk(ParentChunk* parent, ChunkId identifier, ChunkId headerIdentifier)
    : ParentChunk(parent, identifier), headerIdentifier_(headerIdentifier) {}

int32_t HeaderedParentChunk::ComputeChangedSize() {
    if (changed_) return ComputeSize();
    return StoreSize(0);
}

void HeaderedParentChunk::FillChangedDataBlock(BlockWriter& out) {
    if (!changed_) return;
    FillDataBlock(out);
    changed_ = false;
}

bool HeaderedParentChunk::MatchesFileCopy(platform::File&) {
    return true;
}

const char* HeaderedParentChunk::GetName() {
    for (Chunk* c = LastChild(); c; c = c->PreviousSibling()) {
        if (!c->HasId(headerIdentifier_)) continue;
        if (auto* header = dynamic_cast<ParentHeaderChunk*>(c)) return header->name.c_str();
    }
    return nullptr;
}

void HeaderedParentChunk::SetName(std::string_view name) {
    for (Chunk* c = LastChild(); c; c = c->PreviousSibling()) {
        if (!c->HasId(headerIdentifier_)) continue;
        if (auto* header = dynamic_cast<ParentHeaderChunk*>(c)) {
            header->SetName(name);
            return;
        }
    }
}

// ---- RawChunk ----

RawChunk::RawChunk(ParentChunk* parent, ChunkId identifier, std::span<const uint8_t> payload)
    : Chunk(parent, identifier), payload_(payload.begin(), payload.end()) {
    SetPostInputRule(PostInputRule::Never);
}

int32_t RawChunk::ComputeSize() {
    return StoreSize(int64_t{kChunkHeaderSize} + static_cast<int64_t>(payload_.size()));
}

void RawChunk::FillDataBlock(BlockWriter& out) {
    WriteHeader(out);
    out.Bytes(payload_.data(), payload_.size());
}

// ---- Offsets in an open file ----

void ListChildOffsetsInFile(shell::List<int32_t>& offsets, platform::File& file, ChunkId identifier) {
    offsets.Clear();
    const int64_t start = file.Tell();
    const int64_t fileSize = file.Size();
    if (start < 0 || fileSize < 0) return;

    uint8_t header[kChunkHeaderSize];
    if (!ReadExact(file, header, sizeof header)) return;
    const int32_t length = shell::ByteReader(header + 8, 4).I32();
    const int64_t end = start + length;
    if (length < kChunkHeaderSize || end > fileSize || end > INT32_MAX) return;

    int64_t position = start + kChunkHeaderSize;
    while (position + kChunkHeaderSize <= end) {
        if (!ReadExact(file, header, sizeof header)) return;
        if (ChunkId::FromBytes(header).SameText(identifier)) offsets.AddEntry(static_cast<int32_t>(position));
        const int32_t childLength = shell::ByteReader(header + 8, 4).I32();
        if (childLength < kChunkHeaderSize || position + childLength > end) return;
        position += childLength;
        if (!file.Seek(position, platform::SeekOrigin::Begin)) return;
    }
}

}  // namespace kov::chunks
