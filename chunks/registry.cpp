#include "chunks/registry.h"

#include <array>
#include <memory>

#include "chunks/rif_file.h"

namespace kov::chunks {
namespace {

struct RegistryState {
    uint32_t entryCount = 0;
    std::array<ChunkRegistration*, ChunkRegistry::kBucketCount> buckets{};
    bool catalogueRegistered = false;

    ~RegistryState() { Clear(); }

    void Clear() {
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
    return static_cast<int>(++s.entryCount);
}

Chunk* ChunkRegistry::CreateChild(ParentChunk* parent, const ChunkHeaderView& header) {
    RegistryState& s = State();
    for (const ChunkRegistration* r = s.buckets[BucketOf(header.identifier)]; r; r = r->next) {
        if (r->identifier == header.identifier && AcceptsParent(*r, parent)) return r->factory(parent, header);
    }
    return new RawChunk(parent, header.identifier, header.payload);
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

Chunk* FinishChunkRead(Chunk* chunk, ParentChunk* parent, const ChunkHeaderView& header) {
    const PayloadStatus status = chunk->ReadPayload(header.payload);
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
