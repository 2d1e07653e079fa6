// The registry of chunk classes: identifier (and, optionally, the identifier of the parent it must sit
// under) to the factory that reads it. Every parent asks it to make each child while reading its payload;
// a child no registration claims becomes a RawChunk kept byte for byte, so any well-formed chunk file is
// read and written back whole.
//
// Registration is one explicit call, RegisterAllChunkClasses() (chunks/register_all.cpp), which calls the
// registration function of each chunk family; start-up calls it before the first file is read. The
// registry lives in a function-local record, so it exists whenever it is first used.
#pragma once

#include <cstdint>
#include <vector>

#include "chunks/chunk.h"

namespace kov::chunks {

// Builds the chunk object for a child header; null only when the chunk is to vanish from the tree.
using ChunkFactory = Chunk* (*)(ParentChunk* parent, const ChunkHeaderView& header);

struct ChunkRegistration {
    ChunkId identifier;
    ChunkId parentIdentifier;  // all zero: any parent
    ChunkFactory factory = nullptr;
    ChunkRegistration* next = nullptr;  // next record of the same bucket
};

class ChunkRegistry {
public:
    static constexpr uint32_t kBucketCount = 1u << 6;
    static constexpr uint32_t kBucketMask = kBucketCount - 1;

    // Adds a record at the head of its bucket (so it shadows an earlier one of the same identifier and
    // parent); a null parent accepts any parent. Returns the new entry count. No duplicate check.
    static int Register(ChunkId identifier, const char* parentIdentifier, ChunkFactory factory);

    // Makes the child of `parent` described by `header`: the most recent record whose identifier equals
    // the child's 8 bytes and which accepts the parent, else a RawChunk. The child is linked at the end
    // of the parent's children. Null when the class discarded the chunk.
    static Chunk* CreateChild(ParentChunk* parent, const ChunkHeaderView& header);

    // The bucket of an identifier: its two words added, then folded by shifts of 4, 9, 15 and 22.
    static uint32_t BucketOf(ChunkId identifier);

    static uint32_t EntryCount();

    // Every (identifier, parent) pair registered, bucket by bucket, most recent first within a bucket.
    struct Entry {
        ChunkId identifier;
        ChunkId parentIdentifier;
    };
    static std::vector<Entry> Registrations();

    // Whether RegisterAllChunkClasses has filled the registry since the last Reset.
    static bool CatalogueRegistered();
    static void SetCatalogueRegistered();

    // Frees every record; the next registration starts an empty registry. For tests.
    static void Reset();
};

// What FinishChunkRead does with a chunk that did not read its payload: an unreadable payload leaves a
// RawChunk with the same bytes in its place (logged with the reason, see ReportChunkKeptRaw); a discarded
// one leaves nothing.
Chunk* FinishUnreadChunk(Chunk* chunk, ParentChunk* parent, const ChunkHeaderView& header, PayloadStatus status);

// Reads the payload into a chunk just made (linked to `parent`); see FinishUnreadChunk for the rest.
inline Chunk* FinishChunkRead(Chunk* chunk, ParentChunk* parent, const ChunkHeaderView& header) {
    const PayloadStatus status = chunk->ReadPayload(header.payload);
    if (status.GetKind() == PayloadStatus::Kind::Read) [[likely]]
        return chunk;
    return FinishUnreadChunk(chunk, parent, header, status);
}

// Makes T from a payload: constructs T(parent), which links it, then reads the payload as
// FinishChunkRead does (the class is known, so its reading is called directly).
template <class T>
Chunk* MakeChunk(ParentChunk* parent, const ChunkHeaderView& header) {
    Chunk::SetNextPostInputRule(Chunk::PostInputRuleOf<T>());
    T* chunk = new T(parent);
    const PayloadStatus status = chunk->T::ReadPayload(header.payload);
    if (status.GetKind() == PayloadStatus::Kind::Read) [[likely]]
        return chunk;
    return FinishUnreadChunk(chunk, parent, header, status);
}

// Registers T under T::kIdentifier with the plain factory above.
template <class T>
int RegisterChunkClass(const char* parentIdentifier = nullptr) {
    return ChunkRegistry::Register(T::kIdentifier, parentIdentifier, &MakeChunk<T>);
}

// Registers every chunk class of the program, once; calls after the first do nothing until a Reset.
void RegisterAllChunkClasses();

// The registry's reset: every registration removed.
inline void ResetChunkRegistry() {
    ChunkRegistry::Reset();
}

}  // namespace kov::chunks
