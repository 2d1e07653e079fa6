// The chunk file format and the classes every chunk class derives from.
//
// A chunk file is a tree of tagged, length-prefixed records: an 8-byte identifier, a signed 32-bit
// total length that counts the 12-byte header, and the payload. A parent's payload is its children back
// to back. Reading builds a tree of objects from a byte buffer (each parent asks the registry of
// chunks/registry.h to make its children); writing turns the tree back into one block of exactly the
// computed size. The file chunk that opens, checks, decompresses and writes whole files is
// chunks/rif_file.h.
//
// Writing a chunk class: a leaf is a FieldChunk whose Fields() names its payload once (chunks/fields.h);
// a parent derives from ParentChunk and has no payload of its own. Both are made by the registry from a
// parent and a payload: the class is constructed (linking it into the parent) and then reads the payload,
// answering whether it could (PayloadStatus). A chunk whose payload its class cannot read is kept as a
// RawChunk with the same bytes (and the log says which and why), so nothing is ever read outside a
// payload and no data is lost; bytes after a leaf's fields are kept and written back after them.
//
// Ownership: a parent owns its children and destroys them; destroying a child unlinks it first. A root
// belongs to whoever made it. A file chunk destroys its tree whole (Chunk::TreeIsGoingWhole): parents
// then destroy their children front to back without unlinking them one by one. Main thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "chunks/chunk_arena.h"
#include "chunks/fields.h"
#include "platform/files.h"
#include "shell/core/bytes.h"
#include "shell/core/list.h"

namespace kov::chunks {

// Whether two names are equal ignoring ASCII case, as the format compares names.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

inline constexpr int32_t kChunkHeaderSize = 12;

// Parents nested deeper than this are kept raw instead of being read: real files nest a few levels,
// and the limit bounds the recursion of reading, output and destruction on hostile input.
inline constexpr int kMaxChunkDepth = 64;

// Error codes of a file chunk.
inline constexpr int32_t kChunkErrorNone = 0;
inline constexpr int32_t kChunkErrorOpen = -1;
inline constexpr int32_t kChunkErrorMalformed = -2;

// An identifier as stored on disk: at most 8 characters, NUL-filled to 8 bytes ("MODZONE" is the 7
// letters and one NUL). Equality is all 8 bytes, as the registry matches them.
struct ChunkId {
    char bytes[8] = {};

    constexpr ChunkId() = default;
    // Literals convert implicitly, so FindChildById("RIFFNAME") reads as it should.
    constexpr ChunkId(const char* text) {
        for (int i = 0; i < 8 && text && text[i]; ++i) bytes[i] = text[i];
    }
    static ChunkId FromBytes(const uint8_t* eightBytes) {
        ChunkId id;
        std::memcpy(id.bytes, eightBytes, 8);
        return id;
    }

    // The identifier's bytes as two little-endian words (the registry's hash and comparison).
    uint32_t Word(int index) const {
        uint32_t word;
        std::memcpy(&word, bytes + 4 * index, 4);
        return word;
    }
    uint64_t Bits() const {
        uint64_t bits;
        std::memcpy(&bits, bytes, 8);
        return bits;
    }
    bool IsZero() const { return Bits() == 0; }
    // The characters before the first NUL.
    std::string_view Text() const;
    // Comparison as text of at most 8 characters (bytes after a NUL do not count).
    bool SameText(const ChunkId& other) const { return SameIdentifierText(Bits(), other.Bits()); }
    // The bytes with those after the first NUL cleared: equal exactly when the texts are (SameText).
    uint64_t TextBits() const {
        const uint64_t bits = Bits();
        const uint64_t zeros = (bits - 0x0101010101010101ull) & ~bits & 0x8080808080808080ull;
        if (zeros == 0) return bits;
        const int nul = std::countr_zero(zeros) / 8;  // the first NUL's byte
        return nul == 0 ? 0 : bits & (~uint64_t{0} >> (64 - 8 * nul));
    }

    // Whether two identifiers' bytes agree up to the first NUL of `a` (or over all 8 bytes): the bytes
    // agree below the first that differs, so they are the same text when `a` ends before it.
    static bool SameIdentifierText(uint64_t a, uint64_t b) {
        const uint64_t differ = a ^ b;
        if (differ == 0) return true;
        const uint64_t zeros = (a - 0x0101010101010101ull) & ~a & 0x8080808080808080ull;
        return zeros != 0 && std::countr_zero(zeros) < std::countr_zero(differ);
    }

    friend constexpr bool operator==(const ChunkId& a, const ChunkId& b) {
        if (!std::is_constant_evaluated()) return a.Bits() == b.Bits();
        for (int i = 0; i < 8; ++i)
            if (a.bytes[i] != b.bytes[i]) return false;
        return true;
    }
};

// A child as it stands in its parent's payload.
struct ChunkHeaderView {
    ChunkId identifier;
    int32_t totalLength = 0;
    std::span<const uint8_t> payload;
};

// The header of the child at `position` of a parent's payload: false when fewer than 12 bytes are left
// there, or the stated length is under 12 or runs past the payload.
bool ReadChildHeader(std::span<const uint8_t> payload, size_t position, ChunkHeaderView& child);

// What a chunk made from a payload answers after reading it.
class PayloadStatus {
public:
    enum class Kind : uint8_t {
        Read,        // keep the chunk
        Unreadable,  // the payload does not hold what the class needs: keep the bytes as a RawChunk instead
        Discard,     // drop the chunk from the tree altogether
    };

    static const PayloadStatus Read;
    static const PayloadStatus Unreadable;
    static const PayloadStatus Discard;
    // Unreadable, for a reason the log gives (a static text such as "its name is too long").
    static constexpr PayloadStatus Because(const char* why) { return PayloadStatus(Kind::Unreadable, why); }

    constexpr Kind GetKind() const { return kind_; }
    constexpr const char* Why() const { return why_ ? why_ : "its class cannot read it"; }
    friend constexpr bool operator==(const PayloadStatus& a, const PayloadStatus& b) { return a.kind_ == b.kind_; }

private:
    constexpr PayloadStatus(Kind kind, const char* why) : kind_(kind), why_(why) {}

    Kind kind_;
    const char* why_;
};

inline constexpr PayloadStatus PayloadStatus::Read{Kind::Read, nullptr};
inline constexpr PayloadStatus PayloadStatus::Unreadable{Kind::Unreadable, nullptr};
inline constexpr PayloadStatus PayloadStatus::Discard{Kind::Discard, nullptr};

// An allocator whose construct() default-initialises: a block of bytes resized to be overwritten is
// not zero-filled first.
template <class T>
class UninitialisedAllocator {
public:
    using value_type = T;

    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}

    T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* memory, size_t count) { std::allocator<T>().deallocate(memory, count); }
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const UninitialisedAllocator&, const UninitialisedAllocator&) { return true; }
};

// The bytes of a written chunk or tree; every byte is written once, after the block is sized.
using ByteBlock = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

// A block equals a std::vector holding the same bytes (the tools and tests build theirs in those).
inline bool operator==(const ByteBlock& block, const std::vector<uint8_t>& bytes) {
    return block.size() == bytes.size() && (block.empty() || std::memcmp(block.data(), bytes.data(), block.size()) == 0);
}

class Chunk;
class ParentChunk;
class ShapeChunkHooks;

// The last child of each identifier among a parent's children as they stood at one ChildGeneration():
// a file's few kinds of top-level chunk are found among its thousands of shapes and objects without
// walking them. Kept by the parent's owner (the file chunk fills one as it is read).
struct LastChildTable {
    uint32_t generation = 0;
    struct Entry {
        uint64_t text;  // ChunkId::TextBits
        Chunk* last;
    };
    std::vector<Entry> entries;
};
class ObjectChunkHooks;
struct ChunkShapeData;

class Chunk {
public:
    // Chunks come from the arena of the file being read, else from the heap (ChunkArena).
    static void* operator new(size_t size) { return Allocate(size, true); }
    static void operator delete(void* memory) { Free(memory); }

    // Copies the identifier and, with a parent, appends the chunk at the end of the parent's children.
    Chunk(ParentChunk* parent, ChunkId identifier);
    // Unlinks the chunk from its parent, unless the whole tree is going.
    virtual ~Chunk();
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    // Computes the total size (header included), stores it and returns it.
    virtual int32_t ComputeSize() = 0;
    // MakeDataBlock and write it whole; with no block, true exactly when the stored size is 0.
    virtual bool WriteToFile(platform::File& file);
    // Writes the identifier, the stored size and the payload: exactly StoredSize() bytes.
    virtual void FillDataBlock(BlockWriter& out) = 0;
    // ComputeSize, then the whole chunk as one block; empty when the size is 0.
    virtual ByteBlock MakeDataBlock();
    // As MakeDataBlock, leaving out unchanged headered parents.
    virtual ByteBlock MakeChangedDataBlock();
    virtual int32_t ComputeChangedSize() { return ComputeSize(); }
    virtual void FillChangedDataBlock(BlockWriter& out) { FillDataBlock(out); }
    // Run over the whole tree before output (header versions rise here) and after input.
    virtual void PrepareForOutput() {}
    virtual void PostInputProcessing() {}

    // Whether a parent's PostInputProcessing calls this chunk's. A parent walks only the children that
    // have post-input work: a level has tens of thousands of chunks, nearly all without any, and the
    // walk would touch each of them again long after it was read.
    enum class PostInputRule : uint8_t {
        Always,            // the class has post-input work of its own (and the rule for unknown classes)
        Never,             // the class keeps the base's, which does nothing
        WhenChildrenNeed,  // a parent that only passes the call on to its children
    };
    void SetPostInputRule(PostInputRule rule);
    // The rule the next chunk constructed starts with, instead of Always (it is linked to its parent
    // with it, sparing the parents above a count up and down again); taken by that chunk.
    static void SetNextPostInputRule(PostInputRule rule);
    bool NeedsPostInput() const { return needsPostInput_; }
    // Whether PostInputProcessing changes nothing outside the chunk's own subtree and reads nothing that
    // another chunk's processing changes: siblings that all keep to themselves may be processed at once.
    virtual bool PostInputStaysWithin() const { return false; }
    // The rule the registry's factory gives a class, from where its PostInputProcessing is declared.
    template <class T>
    static constexpr PostInputRule PostInputRuleOf();
    virtual bool IsRawChunk() const { return false; }
    // The chunk as a parent, or null for a leaf.
    virtual ParentChunk* AsParent() { return nullptr; }

    // Reads the payload the chunk was made from; see PayloadStatus.
    virtual PayloadStatus ReadPayload(std::span<const uint8_t> payload);

    const char* Identifier() const { return identifier_; }
    // All 8 bytes, as read (an identifier keeps even the bytes after an early NUL).
    ChunkId Id() const { return ChunkId::FromBytes(reinterpret_cast<const uint8_t*>(identifier_)); }
    bool HasId(ChunkId identifier) const { return Id().SameText(identifier); }
    // 0 when well; only file chunks set it (kChunkErrorOpen, kChunkErrorMalformed).
    int32_t ErrorCode() const { return errorCode_; }
    void SetErrorCode(int32_t code) { errorCode_ = code; }
    Chunk* NextSibling() const { return next_; }
    Chunk* PreviousSibling() const { return previous_; }
    ParentChunk* Parent() const { return parent_; }
    // The size computed by the last ComputeSize or ComputeChangedSize.
    int32_t StoredSize() const { return size_; }
    // The chunk at the top of the parent links.
    Chunk* GetRoot();
    // Number of parents above the chunk.
    int Depth() const;

    // True while a tree is being destroyed whole (its file chunk is going). Every chunk destroyed then
    // belongs to that tree, and so do the chunks it links to by shape or object: a destructor may skip
    // undoing such links (the other side goes too, perhaps already), but must still tell holders outside
    // the tree, and must not walk its parent's or its siblings' lists, which are not kept up to date.
    static bool TreeIsGoingWhole();

protected:
    // While it lives, the chunks destroyed belong to one tree that is going whole (see TreeIsGoingWhole).
    class WholeTreeTeardown {
    public:
        WholeTreeTeardown();
        ~WholeTreeTeardown();
        WholeTreeTeardown(const WholeTreeTeardown&) = delete;
        WholeTreeTeardown& operator=(const WholeTreeTeardown&) = delete;

    private:
        bool previous_;
    };

    // The memory of a chunk: from the current arena when `arenaAllowed` and there is one, else the heap.
    static void* Allocate(size_t size, bool arenaAllowed) {
        return AllocateChunkMemory(size, arenaAllowed, ChunkArena::Stream::Chunks);
    }
    static void Free(void* memory) { FreeChunkMemory(memory); }

    // Stores and returns a computed total size; a tree past 2 GB cannot be written and is fatal.
    int32_t StoreSize(int64_t size) {
        if (size < 0 || size > INT32_MAX) [[unlikely]]
            SizeTooLarge(size);
        size_ = static_cast<int32_t>(size);
        return size_;
    }
    // The identifier and the stored size; the size is little-endian like the host.
    void WriteHeader(BlockWriter& out) const {
        uint8_t* at = out.Reserve(kChunkHeaderSize);
        std::memcpy(at, identifier_, 8);
        std::memcpy(at + 8, &size_, 4);
    }
    // The plain write: the whole data block written at once; true when the write succeeded.
    bool WritePlain(platform::File& file);
    // A child of this chunk's parent walk overran or fell short: the root (the file chunk) records it.
    void ReportMalformed();

private:
    friend class ParentChunk;

    [[noreturn]] void SizeTooLarge(int64_t size) const;
    // Recomputes NeedsPostInput and passes a change on to the parent's count.
    void RefreshPostInput();
    // The rule SetNextPostInputRule left for the next chunk constructed.
    static PostInputRule& NextPostInputRuleSlot() {
        static thread_local PostInputRule rule = PostInputRule::Always;
        return rule;
    }

    char identifier_[9] = {};
    PostInputRule postInputRule_ = PostInputRule::Always;
    bool needsPostInput_ = true;
    int32_t errorCode_ = kChunkErrorNone;
    Chunk* next_ = nullptr;
    Chunk* previous_ = nullptr;
    int32_t size_ = 0;
    ParentChunk* parent_ = nullptr;
};

class ParentChunk : public Chunk {
public:
    ParentChunk(ParentChunk* parent, ChunkId identifier);
    // Destroys every child, last first.
    ~ParentChunk() override;

    // 12 + the children's sizes.
    int32_t ComputeSize() override;
    // The same block as the base's, each child sized and written at once while its chunks are still in
    // the caches (a large tree does not fit in them, and two walks over it would fetch it twice). The
    // block starts at OutputSizeHint() bytes and grows when the children need more.
    ByteBlock MakeDataBlock() override;
    // The size the output block starts at: the size last computed.
    virtual size_t OutputSizeHint() const { return static_cast<size_t>(StoredSize()); }
    // Writes the header, then each child's WriteToFile; stops at the first failure.
    bool WriteToFile(platform::File& file) override;
    void FillDataBlock(BlockWriter& out) override;
    int32_t ComputeChangedSize() override;
    void FillChangedDataBlock(BlockWriter& out) override;
    void PrepareForOutput() override;
    void PostInputProcessing() override;
    // The parent walk over the payload; a parent deeper than kMaxChunkDepth is unreadable.
    PayloadStatus ReadPayload(std::span<const uint8_t> payload) override;
    ParentChunk* AsParent() override { return this; }

    Chunk* FirstChild() const { return first_; }
    Chunk* LastChild() const { return last_; }
    int32_t ChildCount() const { return childCount_; }
    int32_t ChildrenNeedingPostInput() const { return childrenNeedingPostInput_; }
    // Changes whenever a child joins or leaves, so that a look-up over the children can be kept.
    uint32_t ChildGeneration() const { return childGeneration_; }
    // The shape record the children fill (a shape's or a sub-shape's), or null.
    virtual ChunkShapeData* HeldShapeData() { return nullptr; }
    // What the file chunk asks of shape and object chunks (chunks/rif_file.h), or null for others.
    virtual ShapeChunkHooks* ShapeHooks() { return nullptr; }
    virtual ObjectChunkHooks* ObjectHooks() { return nullptr; }
    // The last child with that identifier, or null.
    Chunk* FindChildById(ChunkId identifier) const;
    // Where a backward look-up by identifier starts: the last child with it, or null when there is
    // none, when the parent has an up-to-date table of them; else the last child.
    Chunk* LookUpStart(ChunkId identifier) const {
        if (!lastChildren_ || lastChildren_->generation != childGeneration_) return last_;
        const uint64_t text = identifier.TextBits();
        for (const LastChildTable::Entry& entry : lastChildren_->entries)
            if (entry.text == text) return entry.last;
        return nullptr;
    }
    // Empties the list, then appends every child with that identifier in child order.
    void ListChildrenById(ChunkId identifier, shell::List<Chunk*>& list) const;
    int CountChildrenById(ChunkId identifier) const;

    // Typed look-ups by the class's identifier; a raw chunk of that identifier is not one of them.
    template <class T>
    T* FindChild() const {
        for (Chunk* c = LookUpStart(T::kIdentifier); c; c = c->PreviousSibling())
            if (c->HasId(T::kIdentifier))
                if (T* t = As<T>(c)) return t;
        return nullptr;
    }
    template <class T>
    T* FindFirstChild() const {
        for (Chunk* c = first_; c; c = c->NextSibling())
            if (c->HasId(T::kIdentifier))
                if (T* t = As<T>(c)) return t;
        return nullptr;
    }
    template <class T>
    void ListChildren(shell::List<T*>& list) const {
        list.Clear();
        for (Chunk* c = first_; c; c = c->NextSibling())
            if (c->HasId(T::kIdentifier))
                if (T* t = As<T>(c)) list.AddEntry(t);
    }
    // Calls f(T&) for each child of class T in child order; a raw chunk that only carries T's
    // identifier (a damaged payload kept as it was read) is passed over.
    template <class T, class F>
    void ForEachChild(F&& f) const {
        for (Chunk* c = first_; c; c = c->NextSibling())
            if (c->HasId(T::kIdentifier))
                if (T* t = As<T>(c)) f(*t);
    }
    // The chunk as a T, or null: a final class is known by its exact type, which costs one compare
    // where a dynamic_cast walks the class hierarchy (the headers are looked up for every chunk read).
    template <class T>
    static T* As(Chunk* c) {
        if constexpr (std::is_final_v<T>) {
            return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
        } else {
            return dynamic_cast<T*>(c);
        }
    }

protected:
    // Makes one child from its on-disk form: through the registry, unless a class decides otherwise.
    virtual Chunk* CreateChildChunk(const ChunkHeaderView& header);
    // A child has just left the list (it is being destroyed).
    virtual void ChildUnlinked(Chunk* child);
    // The parent walk. A child shorter than its header, running past the payload, or a tail of fewer
    // than 12 bytes ends it and is reported to the root; so does a root error when stopOnRootError.
    // False when the walk ended early.
    bool ReadChildren(std::span<const uint8_t> payload, bool stopOnRootError = false);

    // Destroys the children front to back without unlinking them; only while the tree goes whole.
    void DestroyChildrenWhole();
    // Makes every child name `parent` as its parent, leaving the lists as they are (see TakeChildren).
    void PointChildrenAt(ParentChunk& parent);
    // Moves every child of `other`, in order, to the end of this one's children, as if each had been
    // made here; `other` is left without children and is not told. The children must already name this
    // chunk as their parent (PointChildrenAt), so that the move does not touch each of them.
    void TakeChildren(ParentChunk& other);

    // Look-ups by identifier start from the table's entries while it matches the children (null: none).
    void UseLastChildTable(const LastChildTable* table) { lastChildren_ = table; }

    // Writes the siblings from `first` up to `stop` (null: the last) at `at`, each sized and written at
    // once; the bytes written, or nothing when they need more than `room`.
    static std::optional<size_t> WriteSiblings(uint8_t* at, size_t room, Chunk* first, Chunk* stop);

private:
    friend class Chunk;
    void Link(Chunk* child);
    void Unlink(Chunk* child);

    Chunk* first_ = nullptr;
    Chunk* last_ = nullptr;
    const LastChildTable* lastChildren_ = nullptr;
    int32_t childCount_ = 0;
    uint32_t childGeneration_ = 0;
    int32_t childrenNeedingPostInput_ = 0;
};

// Every chunk read is made through these: they are kept to what a chunk needs.
inline Chunk::Chunk(ParentChunk* parent, ChunkId identifier) {
    std::memcpy(identifier_, identifier.bytes, 8);
    identifier_[8] = 0;
    // Taken before the chunk is linked; a parent has no children yet, so only Always needs the call.
    postInputRule_ = std::exchange(NextPostInputRuleSlot(), PostInputRule::Always);
    needsPostInput_ = postInputRule_ == PostInputRule::Always;
    if (parent) parent->Link(this);
}

inline void ParentChunk::Link(Chunk* child) {
    child->parent_ = this;
    child->previous_ = last_;
    child->next_ = nullptr;
    (last_ ? last_->next_ : first_) = child;
    last_ = child;
    ++childCount_;
    ++childGeneration_;
    if (child->needsPostInput_) {
        ++childrenNeedingPostInput_;
        RefreshPostInput();
    }
}

template <class T>
constexpr Chunk::PostInputRule Chunk::PostInputRuleOf() {
    using Processing = decltype(&T::PostInputProcessing);
    if constexpr (std::is_same_v<Processing, void (Chunk::*)()>) {
        return PostInputRule::Never;
    } else if constexpr (std::is_same_v<Processing, void (ParentChunk::*)()>) {
        return PostInputRule::WhenChildrenNeed;
    } else {
        return PostInputRule::Always;
    }
}

// The last child of class T of a parent (FindChild), kept until the parent's children change: the
// headers are asked for again and again, and walking the children touches memory far apart.
template <class T>
class CachedChild {
public:
    T* Get(const ParentChunk& parent) const {
        if (generation_ != parent.ChildGeneration() || !valid_) {
            found_ = parent.FindChild<T>();
            generation_ = parent.ChildGeneration();
            valid_ = true;
        }
        return found_;
    }

private:
    mutable T* found_ = nullptr;
    mutable uint32_t generation_ = 0;
    mutable bool valid_ = false;
};

// A parent whose identity lives in a header child ("TSLENUMS", "TSLENVDT", "RSPRITES", "TSOBJECT",
// "TSLSHAPE"): it can take part in a changed-only output and carry a mark for deletion on write-back.
class HeaderedParentChunk : public ParentChunk {
public:
    HeaderedParentChunk(ParentChunk* parent, ChunkId identifier, ChunkId headerIdentifier);

    // Only when changed: otherwise 0 bytes, and the flag is cleared once the chunk is written.
    int32_t ComputeChangedSize() override;
    void FillChangedDataBlock(BlockWriter& out) override;
    // Whether the chunk at the file's position is this chunk's stored copy; the base answers true.
    virtual bool MatchesFileCopy(platform::File& file);
    // The header's name, or null without a header.
    virtual const char* GetName();
    // Copies at most 16 characters into the header's name; nothing without a header.
    virtual void SetName(std::string_view name);

    ChunkId HeaderIdentifier() const { return headerIdentifier_; }
    bool IsChanged() const { return changed_; }
    void SetChanged(bool changed = true) { changed_ = changed; }
    bool IsMarkedForDeletion() const { return deleteMark_; }
    void SetDeleteMark(bool mark = true) { deleteMark_ = mark; }

private:
    ChunkId headerIdentifier_;
    bool changed_ = false;
    bool deleteMark_ = false;
};

// A leaf described by Fields() (chunks/fields.h): size, output and input from one description.
// Derived supplies `static constexpr ChunkId kIdentifier` (for the one-argument constructor) and
// `template <class IO> void Fields(IO& io)`; it may hide AfterRead() to check or finish what was read.
// Bytes a payload holds after the fields (a later layout's additions, an array's odd remainder) are
// kept and written back after them, so that a save never loses them.
template <class Derived, class Base = Chunk>
class FieldChunk : public Base {
public:
    explicit FieldChunk(ParentChunk* parent) : Base(parent, Derived::kIdentifier) {}
    FieldChunk(ParentChunk* parent, ChunkId identifier) : Base(parent, identifier) {}

    int32_t ComputeSize() override {
        FieldSizer sizer;
        Self().Fields(sizer);
        return this->StoreSize(int64_t{kChunkHeaderSize} + static_cast<int64_t>(sizer.Size()) +
                               static_cast<int64_t>(trailing_.size()));
    }
    void FillDataBlock(BlockWriter& out) override {
        this->WriteHeader(out);
        FieldWriter writer(out);
        Self().Fields(writer);
        out.Bytes(trailing_.data(), trailing_.size());
    }
    PayloadStatus ReadPayload(std::span<const uint8_t> payload) override {
        FieldReader reader(payload);
        Self().Fields(reader);
        if (!reader.Ok()) return PayloadStatus::Because(reader.Why());
        if (reader.Position() < payload.size()) trailing_.assign(payload.begin() + reader.Position(), payload.end());
        return Self().AfterRead();
    }
    PayloadStatus AfterRead() { return PayloadStatus::Read; }

    // The bytes after the fields, as read.
    std::span<const uint8_t> TrailingBytes() const { return trailing_; }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    ChunkVector<uint8_t> trailing_;
};

// The version a save writes: one more, held at the largest value rather than overflowing.
inline int32_t NextVersion(int32_t version) {
    return version == std::numeric_limits<int32_t>::max() ? version : version + 1;
}

// The header child of a headered parent ("ENUMHEAD", "ENDTHEAD", "ASPRHEAD"): flags at 0, a 16-byte
// name at 4, the version at 20; always 36 bytes. Every save raises the version by one.
class ParentHeaderChunk : public FieldChunk<ParentHeaderChunk> {
public:
    static constexpr size_t kNameLength = 16;

    ParentHeaderChunk(ParentChunk* parent, ChunkId identifier) : FieldChunk(parent, identifier) {}

    bool WriteToFile(platform::File& file) override { return WritePlain(file); }
    void PrepareForOutput() override { version = NextVersion(version); }
    // At most 16 characters.
    void SetName(std::string_view text) { name.assign(text.substr(0, kNameLength)); }

    template <class IO>
    void Fields(IO& io) {
        io.I32(flags);
        io.FixedText(name, kNameLength);
        io.I32(version);
    }

    int32_t flags = 0;
    int32_t version = 0;
    std::string name;  // at most 16 characters
};

// A chunk of an identifier no class claims (or a payload its class cannot read), kept byte for byte.
class RawChunk final : public Chunk {
public:
    RawChunk(ParentChunk* parent, ChunkId identifier, std::span<const uint8_t> payload);

    int32_t ComputeSize() override;
    void FillDataBlock(BlockWriter& out) override;
    bool IsRawChunk() const override { return true; }

    std::span<const uint8_t> Payload() const { return payload_; }
    int32_t PayloadLength() const { return static_cast<int32_t>(payload_.size()); }

private:
    ChunkVector<uint8_t> payload_;
};

// Writes every byte, retrying short writes; false when the file fails.
bool WriteWholeBlock(platform::File& file, std::span<const uint8_t> bytes);

// For the chunk whose header starts at the file's position, the file offsets of its direct children
// with that identifier, reading headers only. A child shorter than its header or running past the
// chunk ends the walk. The file is left wherever the walk stopped.
void ListChildOffsetsInFile(shell::List<int32_t>& offsets, platform::File& file, ChunkId identifier);

}  // namespace kov::chunks
