/*
 * Keeps what belongs to a list of bitmap names but is stored beside it: its version, its extension
 * data and the digests of its bitmaps are sibling chunks under the same parent. The shared list
 * class does the reading and writing, while the three kinds of list decide which digests are
 * theirs through FindMD5Chunk and CreateMD5Chunk, which must agree with each other. A list without
 * a parent has nowhere to keep these, so reads give null or 0 and writes do nothing. The last two
 * functions turn entries into an image table and a file path for a loader.
 */
#include "chunks/bitmap_names.h"

#include <algorithm>

#include "chunks/image_match.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {
namespace {

// The "BMPMD5ID" siblings of a list, in child order, for which `belongs` holds and that name `name`.
template <class Belongs>
BitmapMD5Chunk* FindSiblingDigest(const Chunk& list, std::string_view name, Belongs belongs) {
    const ParentChunk* parent = list.Parent();
    if (!parent) return nullptr;
    for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(BitmapMD5Chunk::kIdentifier)) continue;
        // The identifier alone does not prove the class, so a chunk that carries it but is of
        // another type is passed over.
        auto* digest = dynamic_cast<BitmapMD5Chunk*>(c);
        if (digest && digest->fileName == name && belongs(*digest)) return digest;
    }
    return nullptr;
}

}  // namespace

// ---- BitmapNameListChunk ----

PayloadStatus BitmapNameListChunk::FinishListRead() {
    // A version met while reading is moved into the sibling chunk, so the list must have its
    // parent by now. Zero means none was read, and clearing the field stops a later call from
    // applying it again.
    if (readVersion_ != 0) BitmapNameListChunk::SetVersion(readVersion_);
    readVersion_ = 0;
    return PayloadStatus::Read;
}

// Leaves at most one version chunk and returns it, or null if there is none. Each round deletes
// one and scans afresh, because the pointers from the previous scan may be gone; this relies on a
// deleted chunk leaving its parent's list.
BitmapNamesVersionChunk* BitmapNameListChunk::TrimVersionChunks() {
    ParentChunk* parent = Parent();
    if (!parent) return nullptr;
    for (;;) {
        BitmapNamesVersionChunk* first = nullptr;
        BitmapNamesVersionChunk* second = nullptr;
        BitmapNamesVersionChunk* last = nullptr;
        for (Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) {
            if (!c->HasId(BitmapNamesVersionChunk::kIdentifier)) continue;
            auto* version = dynamic_cast<BitmapNamesVersionChunk*>(c);
            if (!version) continue;
            if (!first) {
                first = version;
            } else if (!second) {
                second = version;
            }
            last = version;
        }
        if (!second) return first;
        // With two chunks, `last` is `second`, so versions 5 and 3 keep the 5, and 3 and 5 keep
        // the 5 as well. On a tie the later chunk stays.
        delete (first->version > second->version ? last : first);
    }
}

// Not a pure read: surplus version chunks are deleted on the way.
int32_t BitmapNameListChunk::GetVersion() {
    BitmapNamesVersionChunk* version = TrimVersionChunks();
    return version ? version->version : 0;
}

void BitmapNameListChunk::SetVersion(int32_t value) {
    if (!Parent()) return;
    BitmapNamesVersionChunk* version = TrimVersionChunks();
    // Constructing the chunk with the parent attaches it there, so the parent's list holds it and
    // nothing is stored here.
    if (!version) version = new BitmapNamesVersionChunk(Parent());
    version->version = value;
}

void BitmapNameListChunk::IncrementVersion() {
    if (!Parent()) return;
    BitmapNamesVersionChunk* version = TrimVersionChunks();
    if (version) {
        version->version = NextVersion(version->version);
    } else {
        (new BitmapNamesVersionChunk(Parent()))->version = 1;
    }
}

// Asking creates the chunk if it is absent, so even a query can change the tree. The pointer leads
// into that chunk and is good only while the chunk lives.
BitmapNameExtension* BitmapNameListChunk::GetExtension() {
    ParentChunk* parent = Parent();
    if (!parent) return nullptr;
    auto* extension = parent->FindFirstChild<BitmapNamesExtensionChunk>();
    if (!extension) extension = new BitmapNamesExtensionChunk(parent);
    return &extension->data;
}

const BitmapDigest* BitmapNameListChunk::GetBitmapMD5(const BitmapNameEntry& entry) {
    BitmapMD5Chunk* chunk = FindMD5Chunk(entry.fileName);
    // A digest counts only while its stamp equals the entry's value20; after that changes, the old
    // digest is treated as absent though its chunk is still there.
    if (!chunk || chunk->stamp != entry.value20) return nullptr;
    return &chunk->digest;
}

void BitmapNameListChunk::SetBitmapMD5(const BitmapNameEntry& entry, const BitmapDigest& digest) {
    BitmapMD5Chunk* chunk = FindMD5Chunk(entry.fileName);
    if (chunk && chunk->stamp == entry.value20) {
        chunk->digest = digest;
        return;
    }
    // Reached with no chunk or with one whose stamp differs. Removing the old one first matters
    // because lookup takes the first match by name and would go on finding it ahead of the new
    // one.
    delete chunk;
    CreateMD5Chunk(entry, digest);
}

// The stamp is not looked at, so an outdated digest goes too; if none is found, deleting null does
// nothing.
void BitmapNameListChunk::RemoveBitmapMD5(std::string_view name) {
    delete FindMD5Chunk(name);
}

// ---- The three lists ----

BitmapMD5Chunk* BitmapNamesChunk::FindMD5Chunk(std::string_view name) {
    // Empty RIF and shape names mark a digest as this list's; the other lists' digests can sit
    // under the same parent with the same file name.
    return FindSiblingDigest(*this, name, [](const BitmapMD5Chunk& d) { return d.rifName.empty() && d.shapeName.empty(); });
}

BitmapMD5Chunk* BitmapNamesChunk::CreateMD5Chunk(const BitmapNameEntry& entry, const BitmapDigest& digest) {
    if (!Parent()) return nullptr;
    return new BitmapMD5Chunk(Parent(), digest, entry, {}, {});
}

std::string ExternalBitmapListChunk::RifName() const {
    if (!Parent()) return {};
    const auto* name = Parent()->FindChild<RifNameChunk>();
    return name ? name->name : std::string();
}

BitmapMD5Chunk* ExternalBitmapListChunk::FindMD5Chunk(std::string_view name) {
    const std::string rif = RifName();
    return FindSiblingDigest(*this, name, [&](const BitmapMD5Chunk& d) { return d.rifName == rif && d.shapeName.empty(); });
}

BitmapMD5Chunk* ExternalBitmapListChunk::CreateMD5Chunk(const BitmapNameEntry& entry, const BitmapDigest& digest) {
    if (!Parent()) return nullptr;
    return new BitmapMD5Chunk(Parent(), digest, entry, RifName(), {});
}

BitmapMD5Chunk* ShapeBitmapNamesChunk::FindMD5Chunk(std::string_view name) {
    // The list's kFlagBit1 corresponds to bit 0 of a digest's flags, so two lists with the same
    // RIF and shape names but different flags keep separate digests.
    const int32_t bit = (extension.flags & BitmapNameExtension::kFlagBit1) ? 1 : 0;
    return FindSiblingDigest(*this, name, [&](const BitmapMD5Chunk& d) {
        return d.rifName == rifName && d.shapeName == shapeName && (d.flags & 1) == bit;
    });
}

BitmapMD5Chunk* ShapeBitmapNamesChunk::CreateMD5Chunk(const BitmapNameEntry& entry, const BitmapDigest& digest) {
    if (!Parent()) return nullptr;
    auto* chunk = new BitmapMD5Chunk(Parent(), digest, entry, rifName, shapeName);
    // Must mirror the test in FindMD5Chunk, or the new digest would never be found again by this
    // list.
    if (extension.flags & BitmapNameExtension::kFlagBit1) chunk->flags |= 1;
    return chunk;
}

void RegisterBitmapNameChunkClasses() {
    RegisterChunkClass<BitmapNamesChunk>();
    RegisterChunkClass<ExternalBitmapListChunk>();
    RegisterChunkClass<ShapeBitmapNamesChunk>();
    RegisterChunkClass<BitmapNamesVersionChunk>();
    RegisterChunkClass<BitmapNamesExtensionChunk>();
}

// ---- Loader rules ----

std::vector<int32_t> BuildBitmapImageTable(const BitmapNameListChunk& list,
                                           const std::function<int32_t(const BitmapNameEntry&)>& load) {
    // Starting at 0 gives the table at least one slot, even for an empty list. Indexes above the
    // limit are left out so that one bad entry cannot demand a huge table. Entries flagged as not
    // loaded still count: indexes 2 and 5 give six slots, and slot 5 stays -1 if its entry is so
    // flagged.
    int32_t highest = 0;
    for (const BitmapNameEntry& entry : list.entries)
        if (entry.index <= kMaxBitmapIndex) highest = std::max(highest, entry.index);
    std::vector<int32_t> table(static_cast<size_t>(highest) + 1, -1);
    for (const BitmapNameEntry& entry : list.entries) {
        if (entry.flags & BitmapNameEntry::kNotLoadedFlag) continue;
        if (entry.index < 0 || entry.index > kMaxBitmapIndex) continue;
        const int32_t image = load(entry);
        // A failed load leaves the slot alone, so it cannot wipe out an image from an earlier
        // entry with the same index; a later success replaces it.
        if (image != -1) table[static_cast<size_t>(entry.index)] = image;
    }
    return table;
}

std::string ExternalBitmapImagePath(std::string_view rifName, const BitmapNameEntry& entry) {
    // A full-path entry already names its file, so the RIF name is not used. Otherwise "level" and
    // "wall.bmp" give "level\wall.bmp".
    if (entry.flags & BitmapNameEntry::kFullPathFlag) return entry.fileName;
    std::string path(rifName);
    path += '\\';
    path += entry.fileName;
    return path;
}

}  // namespace kov::chunks
