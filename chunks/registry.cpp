#include "chunks/registry.h"

#include <array>
#include <bit>
#include <memory>

#include "chunks/rif_file.h"

namespace kov::chunks {
namespace {

// What a look-up found for a child identifier under a parent identifier: the factory, or none for a raw
// chunk. A level asks the same few pairs tens of thousands of times.
struct CachedLookUp {
    uint64_t child = 0;
    uint64_t parent = 0;
    ChunkFactory factory = nullptr;
    uint64_t generation = 0;  // 0: empty
};

// Every change to the records starts a new generation (it never wraps): entries of an older one are
// stale. Records change only while no file is being read.
uint64_t& RecordsGeneration() {
    static uint64_t generation = 1;
    return generation;
}

// Each thread that reads keeps its own answers (a file may be read on several threads at once). Plain
// data, so that reaching it costs no initialisation check.
struct LookUpCache {
    static constexpr uint32_t kSize = 256;
    std::array<CachedLookUp, kSize> entries{};

    // Two entries a pair may sit in: a level's few pairs alternate, and two that met in one slot would
    // push each other out at every chunk.
    static uint32_t SetOf(uint64_t child, uint64_t parent) {
        return static_cast<uint32_t>(((child ^ std::rotl(parent, 29)) * 0x9E3779B97F4A7C15ull) >> 57) * 2;
    }
    const CachedLookUp* Find(uint64_t child, uint64_t parent) const {
        const CachedLookUp* set = &entries[SetOf(child, parent)];
        const uint64_t generation = RecordsGeneration();
        for (int way = 0; way < 2; ++way) {
            if (set[way].child == child && set[way].parent == parent && set[way].generation == generation)
                return &set[way];
        }
        return nullptr;
    }
    void Keep(uint64_t child, uint64_t parent, ChunkFactory factory) {
        CachedLookUp* set = &entries[SetOf(child, parent)];
        set[1] = set[0];
        set[0] = {child, parent, factory, RecordsGeneration()};
    }
};

LookUpCache& Cache() {
    static thread_local LookUpCache cache;
    return cache;
}

void RecordsChanged() {
    ++RecordsGeneration();
}

struct RegistryState {
    uint32_t entryCount = 0;
    std::array<ChunkRegistration*, ChunkRegistry::kBucketCount> buckets{};
    bool catalogueRegistered = false;

    ~RegistryState() { Clear(); }

    void Clear() {
        RecordsChanged();
        for (ChunkRegistration*& head : buckets) {
            while (head) {
                ChunkRegistration* next = head->next;
                delete head;
                head = next;
            }
        }
        entryCount = 0;
        catalogueRegistered = false;
    }
};

RegistryState& State() {
    static RegistryState state;
    return state;
}

bool AcceptsParent(const ChunkRegistration& record, const ParentChunk* parent) {
    if (record.parentIdentifier.IsZero()) return true;
    if (!parent) return false;
    const ChunkId parentId = parent->Id();
    return parentId.IsZero() || parentId == record.parentIdentifier;
}

}  // namespace

uint32_t ChunkRegistry::BucketOf(ChunkId identifier) {
    const uint32_t c = identifier.Word(0) + identifier.Word(1);
    return (c ^ (c >> 4) ^ (c >> 9) ^ (c >> 15) ^ (c >> 22)) & kBucketMask;
}

int ChunkRegistry::Register(ChunkId identifier, const char* parentIdentifier, ChunkFactory factory) {
    RegistryState& s = State();
    auto* record = new ChunkRegistration;
    record->identifier = identifier;
    record->parentIdentifier = parentIdentifier ? ChunkId(parentIdentifier) : ChunkId();
    record->factory = factory;
    ChunkRegistration*& head = s.buckets[BucketOf(identifier)];
    record->next = head;
    head = record;
    RecordsChanged();
    return static_cast<int>(++s.entryCount);
}

namespace {

// The most recent record for the identifier that accepts the parent; null: none.
ChunkFactory FindFactory(ParentChunk* parent, ChunkId identifier) {
    for (const ChunkRegistration* r = State().buckets[ChunkRegistry::BucketOf(identifier)]; r; r = r->next) {
        if (r->identifier == identifier && AcceptsParent(*r, parent)) return r->factory;
    }
    return nullptr;
}

[[gnu::noinline]] Chunk* MakeRaw(ParentChunk* parent, const ChunkHeaderView& header) {
    return new RawChunk(parent, header.identifier, header.payload);
}

Chunk* MakeChild(ChunkFactory factory, ParentChunk* parent, const ChunkHeaderView& header) {
    if (factory) return factory(parent, header);
    return MakeRaw(parent, header);
}

// A pair not in the cache (or no parent): the records are walked, and the answer kept.
[[gnu::noinline]] Chunk* CreateChildUncached(ParentChunk* parent, const ChunkHeaderView& header) {
    ChunkFactory factory = FindFactory(parent, header.identifier);
    if (parent) {
        Cache().Keep(header.identifier.Bits(), parent->Id().Bits(), factory);
    }
    return MakeChild(factory, parent, header);
}

}  // namespace

Chunk* ChunkRegistry::CreateChild(ParentChunk* parent, const ChunkHeaderView& header) {
    // With a parent the answer depends only on the two identifiers.
    if (!parent) [[unlikely]]
        return CreateChildUncached(parent, header);
    const CachedLookUp* entry = Cache().Find(header.identifier.Bits(), parent->Id().Bits());
    if (!entry) [[unlikely]]
        return CreateChildUncached(parent, header);
    return MakeChild(entry->factory, parent, header);
}

uint32_t ChunkRegistry::EntryCount() {
    return State().entryCount;
}

std::vector<ChunkRegistry::Entry> ChunkRegistry::Registrations() {
    std::vector<Entry> entries;
    for (const ChunkRegistration* head : State().buckets)
        for (const ChunkRegistration* r = head; r; r = r->next) entries.push_back({r->identifier, r->parentIdentifier});
    return entries;
}

bool ChunkRegistry::CatalogueRegistered() {
    return State().catalogueRegistered;
}

void ChunkRegistry::SetCatalogueRegistered() {
    State().catalogueRegistered = true;
}

void ChunkRegistry::Reset() {
    State().Clear();
}

Chunk* FinishUnreadChunk(Chunk* chunk, ParentChunk* parent, const ChunkHeaderView& header, PayloadStatus status) {
    switch (status.GetKind()) {
    case PayloadStatus::Kind::Read:
        return chunk;
    case PayloadStatus::Kind::Unreadable: {
        delete chunk;
        Chunk* raw = new RawChunk(parent, header.identifier, header.payload);
        ReportChunkKeptRaw(*raw, status.Why());
        return raw;
    }
    case PayloadStatus::Kind::Discard:
        break;
    }
    delete chunk;
    return nullptr;
}

}  // namespace kov::chunks
