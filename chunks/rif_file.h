// The file chunk: the root of every level file, model library and HUD library, and the two small chunks
// that carry a file's identity ("RIFVERIN", "RIFFNAME").
//
// A file is read in the plain form ("TSLINFF2", its stated length equal to the file size) or the
// compressed form ("TSLCRIF1", the codec of shell/huffman.h around a complete plain image). After the
// tree is built, the placed objects are linked to their shapes through the hooks below. A file is always
// written compressed, through a temporary file "~temp~<name>" beside it that is renamed over the old one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chunks/chunk.h"
#include "shell/core/list.h"

namespace kov::chunks {

class ShapeChunk;
class ObjectChunk;

// Object and shape indices from this one up are absurd for a level file: such chunks are left out of
// the file chunk's tables rather than sizing a table by them, and the log says how many were.
inline constexpr int32_t kMaxChunkTableIndex = 1 << 20;

// What the file chunk needs of a shape chunk ("TSLSHAPE"); the shape chunk class implements it and
// hands it out through ParentChunk::ShapeHooks.
class ShapeChunkHooks {
public:
    virtual ShapeChunk* AsShapeChunk() = 0;
    // The shape index of the shape's header ("SHPHEAD1"); false without a header.
    virtual bool GetShapeIndex(int32_t& index) const = 0;

protected:
    virtual ~ShapeChunkHooks() = default;
};

// What the file chunk needs of an object chunk ("TSOBJECT"); the object chunk class implements it and
// hands it out through ParentChunk::ObjectHooks.
class ObjectChunkHooks {
public:
    virtual ObjectChunk* AsObjectChunk() = 0;
    // The object index and the shape index of the object's header ("OBJHEAD1"); false without one.
    virtual bool GetObjectIndex(int32_t& index) const = 0;
    virtual bool GetShapeIndex(int32_t& index) const = 0;
    // Links the object to the shape that carries its shape index (ObjectChunk::LinkToShape).
    virtual bool LinkToShapeChunk(ShapeChunkHooks& shape) = 0;
    // The same for an object of a tree just read, linked once and so in no shape's list of users yet.
    virtual bool LinkReadToShapeChunk(ShapeChunkHooks& shape) { return LinkToShapeChunk(shape); }
    // Does ahead what the object's own post-input processing will ask for, touching nothing another
    // object holds, so that the objects of a file can do it on a few threads.
    virtual void PrepareUniqueName() {}

protected:
    virtual ~ObjectChunkHooks() = default;
};

// "TSLINFF2": the root of a chunk file.
class RifFileChunk final : public ParentChunk {
public:
    static constexpr ChunkId kIdentifier{"TSLINFF2"};
    static constexpr ChunkId kCompressedIdentifier{"TSLCRIF1"};

    // A file chunk never comes from another file's arena: it may outlive the file being read.
    static void* operator new(size_t size) { return Allocate(size, false); }
    static void operator delete(void* memory) { Free(memory); }

    // An empty tree with no file name, to be filled and written.
    RifFileChunk();
    // Reads the file at a game path; ErrorCode() then tells 0 loaded, kChunkErrorOpen (cannot be opened
    // or read), kChunkErrorMalformed (not a chunk file, or malformed). A chunk with an error is only fit
    // to be destroyed.
    explicit RifFileChunk(std::string_view fileName);
    // Reads a file image held in memory, as if it were the file `fileName`.
    static std::unique_ptr<RifFileChunk> FromImage(std::span<const uint8_t> image,
                                                   std::string_view fileName = {});
    ~RifFileChunk() override;

    // Writes the whole tree compressed under that name through "~temp~<name>" and a rename. False, with
    // the file under the name left as it was, when there is no name or file part, the file is
    // read-only, or compression, writing or the rename fails.
    bool WriteFile(std::string_view fileName);
    // Destroys the shape chunks, then the object chunks, that carry the delete mark, then writes the
    // tree under the kept file name.
    bool WriteBack();

    // PrepareForOutput over the tree, then the file image: plain ("TSLINFF2") or compressed (empty when
    // compression fails).
    std::vector<uint8_t> MakeFileImage(bool compressed);

    const std::string& FileName() const { return fileName_; }

    // The direct "TSLSHAPE" and "TSOBJECT" children of the shape and object classes, in child order.
    void ListShapeChunks(shell::List<ShapeChunk*>& list) const;
    void ListObjectChunks(shell::List<ObjectChunk*>& list) const;
    void ListShapeHooks(shell::List<ShapeChunkHooks*>& list) const;
    void ListObjectHooks(shell::List<ObjectChunkHooks*>& list) const;

    // The object chunk of an object index: null for an index outside 0 .. count - 1 or without an
    // object. The table is built on first use and dropped whenever an object chunk leaves the tree.
    ObjectChunk* GetObjectChunkByIndex(int32_t index);
    ObjectChunkHooks* GetObjectHooksByIndex(int32_t index);
    // Entries of the object index table (highest object index + 1); builds it when needed.
    int32_t ObjectIndexCount();

    // The size last computed, or before any the size of the image read: a tree written back unchanged
    // fills its block without growing it.
    size_t OutputSizeHint() const override { return std::max(ParentChunk::OutputSizeHint(), imageSize_); }
    // The same block as a parent's; a large tree is sized and written in stretches of its children on a
    // few threads (chunks/chunk_threads.h).
    ByteBlock MakeDataBlock() override;

    // Links objects to shapes by shape index, raises HighestShapeIndex, then runs the children's.
    void PostInputProcessing() override;

    // Notes that a chunk of this identifier was kept raw by its class; true the first time in this file.
    bool NoteChunkKeptRaw(ChunkId identifier);
    // The name the log gives the file.
    const char* LogName() const;
    // A number no other file tree made by this process carries, so that what was found in a tree can
    // tell it from a later one made at the same address.
    uint64_t Serial() const { return serial_; }

protected:
    void ChildUnlinked(Chunk* child) override;

private:
    static uint64_t NextSerial();
    uint64_t serial_ = NextSerial();
    // What linking and post-input processing need of a top-level child, read where the child was read.
    struct TopLevelEntry {
        Chunk* chunk = nullptr;
        uint64_t identifierText = 0;  // ChunkId::TextBits
        ShapeChunkHooks* shape = nullptr;
        ObjectChunkHooks* object = nullptr;
        ShapeChunk* shapeChunk = nullptr;    // shape->AsShapeChunk()
        ObjectChunk* objectChunk = nullptr;  // object->AsObjectChunk()
        bool hasShapeIndex = false;  // a shape's own index, or the index of an object's shape
        bool hasObjectIndex = false;
        bool shapeIdentifier = false;   // a "TSLSHAPE" (the lists of shapes hold only those)
        bool objectIdentifier = false;  // a "TSOBJECT" (the object index table holds only those)
        bool postInput = false;           // NeedsPostInput()
        bool postInputElsewhere = false;  // and not PostInputStaysWithin()
        int32_t shapeIndex = 0;
        int32_t objectIndex = 0;
    };
    // A run of top-level children from `first` up to the next stretch's first, and the bytes it took
    // when last read or written: a large tree is written in these on a few threads.
    struct Stretch {
        Chunk* first;
        size_t bytes;
    };

    void Load(std::span<const uint8_t> file);
    // The children of the file's payload, as ReadChildren with stopOnRootError reads them, and their
    // entries; a large file is read in stretches of whole children on a few threads.
    std::vector<TopLevelEntry> ReadTopLevel(std::span<const uint8_t> payload);
    std::vector<TopLevelEntry> GatherTopLevel() const;
    // The entries of `first` and the siblings after it, read while the reading thread has them in its caches.
    static void AddEntries(std::vector<TopLevelEntry>& entries, Chunk* first);
    // Links objects to shapes by shape index and raises HighestShapeIndex.
    void LinkShapesAndObjects(const std::vector<TopLevelEntry>& entries, bool justRead);
    // The children's PostInputProcessing, in child order.
    void ChildrenPostInput(const std::vector<TopLevelEntry>& entries);
    // Writes the tree in the stretches noted; false when a stretch no longer fits its share.
    bool WriteInStretches(ByteBlock& block);
    // Notes stretches of about as many bytes each from the sizes just computed.
    void NoteStretches();
    void BuildObjectIndex();
    // The object index table from the entries of the children just read, as BuildObjectIndex builds it.
    void BuildObjectIndex(const std::vector<TopLevelEntry>& entries);
    // The table of the objects with an index, in child order (the last of an index counts).
    struct IndexedObject {
        ObjectChunkHooks* object;
        int32_t index;
    };
    void FillObjectIndex(const std::vector<IndexedObject>& objects);
    // The table of the last top-level child of each identifier, from the entries of the children as
    // they stand.
    void FillLastChildTable(const std::vector<TopLevelEntry>& entries);
    // The entries of the children as they were read, while the children are still those (else null):
    // the lists of shapes and objects come from them without touching each child again.
    const std::vector<TopLevelEntry>* EntriesAsRead() const {
        return !entriesAsRead_.empty() && entriesGeneration_ == ChildGeneration() ? &entriesAsRead_ : nullptr;
    }
    void DropObjectIndex();

    // The tree's chunks; it outlives them (the destructor destroys the children first).
    std::unique_ptr<ChunkArena> arena_ = std::make_unique<ChunkArena>();
    std::string fileName_;
    size_t imageSize_ = 0;  // of the plain image read
    int32_t objectIndexCount_ = 0;
    std::vector<ObjectChunkHooks*> objectIndex_;
    LastChildTable lastChildren_;
    std::vector<TopLevelEntry> entriesAsRead_;
    uint32_t entriesGeneration_ = 0;
    std::vector<ChunkId> keptRaw_;  // identifiers already logged as kept raw
    std::vector<Stretch> stretches_;
    uint32_t stretchesGeneration_ = 0;  // the ChildGeneration() they were noted at
};

// The file chunk whose reading began last; null once it is destroyed (it is never left dangling).
// A file's bytes whole, as a file chunk reads them: into `data` (`size` bytes), memory not cleared first
// as the read writes each byte of it, or into `grown` when the file grows while read. False when it
// cannot be opened or read.
bool ReadChunkFileBytes(std::string_view name, std::unique_ptr<uint8_t[]>& data, size_t& size,
                        std::vector<uint8_t>& grown);

RifFileChunk* RifFileChunkBeingRead();

// The highest shape index met in any file read so far: raised by every file's PostInputProcessing, used
// to number new shapes. Never lowered except by the reset.
int32_t HighestShapeIndex();
void RaiseHighestShapeIndex(int32_t index);
// HighestShapeIndex + 1, which becomes the highest; -1 when the indices are used up.
int32_t TakeNewShapeIndex();

// The file chunk at the root of `chunk`'s tree, or null when the root is not one.
RifFileChunk* FindRifFile(Chunk& chunk);

// A registered chunk that its class could not read stays in the tree as a raw chunk with its bytes; the
// debug log names its identifier and why, once per identifier in each file (every time outside one).
void ReportChunkKeptRaw(Chunk& chunk, const char* why);

// Clears the program-wide values above; for tests.
void ResetRifFileState();

// "RIFVERIN": a version number, read and written back.
class RifVersionChunk final : public FieldChunk<RifVersionChunk> {
public:
    static constexpr ChunkId kIdentifier{"RIFVERIN"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.I32(version);
    }

    int32_t version = 0;
};

// "RIFFNAME": the file's own name, from which other chunks make names unique across files.
class RifNameChunk final : public FieldChunk<RifNameChunk> {
public:
    static constexpr ChunkId kIdentifier{"RIFFNAME"};
    using FieldChunk::FieldChunk;

    template <class IO>
    void Fields(IO& io) {
        io.PaddedString(name);
    }

    std::string name;
};

// Registers "RIFVERIN" and "RIFFNAME" (any parent).
void RegisterRifFileChunkClasses();

}  // namespace kov::chunks
