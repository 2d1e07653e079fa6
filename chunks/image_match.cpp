/*
 * Finds the entries of a level that can supply a named image and offers a description of each to a
 * visitor until it returns true. LevelImageIndex gathers the external bitmap lists of shapes and
 * sprites and the environment's own list once, keyed by lower-case base name. ForEach then
 * searches the game mode, the external lists and the environment's list, in that order. Each
 * description passes through a match list, which may replace it, before the visitor sees it. The
 * index keeps raw pointers into the chunk tree, so ask Indexes before using it again.
 */
#include "chunks/image_match.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <vector>

#include "chunks/chunk_threads.h"
#include "chunks/environment.h"
#include "chunks/game_mode.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {

namespace {

// What searching one shape's children counts for in the share of threads: a few hundred shapes take
// a thread each.
constexpr size_t kShapeShareBytes = 4096;

// For the level's lists this bit decides both the kind of the image and whether listA_ or listB_
// may replace its description.
bool HasFlagBit6(int32_t flags) {
    return (flags & BitmapNameEntry::kFlagBit6) != 0;
}

// The kind of an image found in a shape's own or an external list.
int32_t ShapeListKind(const BitmapNameExtension* extension, int32_t entryFlags) {
    // A list without an extension counts as a shape's, not a sprite's.
    const bool sprite = extension && (extension->flags & BitmapNameExtension::kFlagBit1);
    return (sprite ? kImageKindSprite : kImageKindExternalShape) + (HasFlagBit6(entryFlags) ? 6 : 2);
}

// One lookup: the split image name and the visitor. The visitor is held by reference, so it must
// outlive this object.
class Search {
public:
    Search(std::string_view imageName, const ImageDescriptorVisitor& visit)
        : parts_(SplitImageName(imageName)), visit_(visit) {}

    const ImageNameParts& Parts() const { return parts_; }
    // Directory and extension play no part here: a search for "walls\rock.tga" wants an entry
    // "ROCK.BMP" too. The directory is compared separately, against the list that holds the entry.
    bool Wanted(std::string_view fileName) const { return EqualIgnoringCase(ImageBaseName(fileName), parts_.baseName); }

    // Replaces the description through its match list and offers it; true ends the search.
    bool Offer(const ImageDescriptor& descriptor, const ImageMatchChunk* matches) const {
        return visit_(matches ? matches->FindMatch(descriptor) : descriptor);
    }

private:
    ImageNameParts parts_;
    const ImageDescriptorVisitor& visit_;
};

// Goes through the mode's RIF children first and its shape lists second, so a visitor that accepts
// the first offer prefers the former. One match list serves both passes, whatever bit 6 says,
// unlike the level's two lists.
bool SearchGameMode(const GameModeChunk& mode, const Search& search) {
    const ImageMatchChunk* matches = mode.FindChild<ImageMatchChunk>();
    const std::optional<std::string>& directory = search.Parts().directory;
    std::optional<std::string_view> directoryView;
    if (directory) directoryView = *directory;

    for (Chunk* c = mode.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(RifChildChunk::kIdentifier)) continue;
        const auto* child = dynamic_cast<const RifChildChunk*>(c);
        if (!child || !child->IsSearchedFor(directoryView)) continue;
        for (const RifChildBitmap& bitmap : child->bitmaps) {
            if (!search.Wanted(bitmap.fileName)) continue;
            // With an empty secondName the file name alone describes the image, under kind 0.
            // Otherwise the child's rifName is added and bit 6 chooses kind 6 or 2.
            const ImageDescriptor descriptor =
                child->secondName.empty()
                    ? ImageDescriptor(0, bitmap.fileName)
                    : ImageDescriptor((bitmap.flags & RifChildBitmap::kFlagBit6) ? 6 : 2, bitmap.fileName, child->rifName);
            if (search.Offer(descriptor, matches)) return true;
        }
    }
    for (Chunk* c = mode.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(ShapeBitmapNamesChunk::kIdentifier)) continue;
        auto* list = dynamic_cast<ShapeBitmapNamesChunk*>(c);
        if (!list) continue;
        // An empty directory, as in "\rock.tga", lets every shape list through here, just as a
        // missing one does.
        if (directory && !directory->empty() && !EqualIgnoringCase(*directory, list->shapeName)) continue;
        for (const BitmapNameEntry& entry : list->entries) {
            if (!search.Wanted(entry.fileName)) continue;
            const ImageDescriptor descriptor(ShapeListKind(list->GetExtension(), entry.flags), entry.fileName,
                                             list->shapeName, HasFlagBit6(entry.flags) ? list->rifName : std::string());
            if (search.Offer(descriptor, matches)) return true;
        }
    }
    return false;
}

// Makes the keys of both maps. ForEach must fold its key the same way or entries are missed. The
// cast to unsigned char is needed because tolower is undefined for negative values.
std::string LowerBaseName(std::string_view fileName) {
    std::string base = ImageBaseName(fileName);
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base;
}

}  // namespace

// The file name is compared whole, extension included, so "rock.bmp" does not match "rock.tga"
// here although Search::Wanted treats them alike.
bool ImageDescriptor::Matches(const ImageDescriptor& other) const {
    return flags == other.flags && EqualIgnoringCase(fileName, other.fileName) &&
           EqualIgnoringCase(rifName, other.rifName) && EqualIgnoringCase(extraName, other.extraName);
}

// The first matching pair wins and its replacement is not looked up again: with pairs A to B and B
// to C, A gives B. Without a match the result refers to the argument itself, so it lasts no longer
// than that does.
const ImageDescriptor& ImageMatchChunk::FindMatch(const ImageDescriptor& descriptor) const {
    for (const ImageMatchPair& pair : pairs)
        if (pair.replaced.Matches(descriptor)) return pair.replacement;
    return descriptor;
}

BitmapMD5Chunk::BitmapMD5Chunk(ParentChunk* parent, const BitmapDigest& value, const BitmapNameEntry& entry,
                               std::string_view rif, std::string_view shape)
    : FieldChunk(parent), digest(value), fileName(entry.fileName), rifName(rif), shapeName(shape),
      stamp(entry.value20) {}

void RegisterImageMatchChunkClasses() {
    RegisterChunkClass<ImageMatchChunk>();
    RegisterChunkClass<BitmapMD5Chunk>();
}

// The path goes before the extension, so a dot in a directory name cuts nothing: "a.b\rock" gives
// "rock". Only the last extension is removed: "rock.old.tga" gives "rock.old".
std::string ImageBaseName(std::string_view name) {
    const size_t separator = name.find_last_of(":/\\");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

// The directory ends at the first backslash, or at the first slash when there is no backslash:
// "walls\old\rock.tga" gives "walls" and "rock", and "old" is dropped. Without either the
// directory stays unset, which the searches treat differently from an empty one.
ImageNameParts SplitImageName(std::string_view imageName) {
    ImageNameParts parts;
    parts.baseName = ImageBaseName(imageName);
    size_t separator = imageName.find('\\');
    if (separator == std::string_view::npos) separator = imageName.find('/');
    if (separator != std::string_view::npos) parts.directory = std::string(imageName.substr(0, separator));
    return parts;
}

std::string GetRifBaseName(const ParentChunk& chunk) {
    const auto* name = chunk.FindChild<RifNameChunk>();
    return name ? ImageBaseName(name->name) : std::string("empty");
}

bool ForEachLevelImageDescriptor(RifFileChunk& file, std::string_view imageName, const char* gameModeName,
                                 const ImageDescriptorVisitor& visit) {
    // Builds a whole index for a single lookup. For many names, keep one LevelImageIndex and call
    // its ForEach.
    return LevelImageIndex(file).ForEach(imageName, gameModeName, visit);
}

LevelImageIndex::LevelImageIndex(RifFileChunk& file) : LevelImageIndex(file, FindEnvironmentData(file)) {}

LevelImageIndex::LevelImageIndex(RifFileChunk& file, EnvironmentDataChunk* environment)
    : file_(&file), serial_(file.Serial()), environment_(environment) {
    // Without environment data the index stays empty and ForEach returns false at once.
    if (!environment_) return;
    for (Chunk* c = environment_->FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(ImageMatchChunk::kIdentifier)) continue;
        // A later list of the same sort replaces an earlier one, so the last with bit 0 set and
        // the last without it remain.
        if (const auto* matches = dynamic_cast<const ImageMatchChunk*>(c))
            ((matches->flags & ImageMatchChunk::kFlagBit0) ? listA_ : listB_) = matches;
    }
    environmentBase_ = GetRifBaseName(*environment_);

    // The external list of a shape ("SHPEXTFL") or a sprite ("SPRIHEAD"): its "BMPLSTST" beside its
    // "RIFFNAME".
    auto addHolder = [&](const ParentChunk& holder) {
        auto* list = holder.FindChild<ExternalBitmapListChunk>();
        if (!list) return;
        const auto index = static_cast<uint32_t>(holders_.size());
        // Places refer to holders by index, which stays good when holders_ grows and moves its
        // items.
        holders_.push_back(Holder{list, GetRifBaseName(holder)});
        for (const BitmapNameEntry& entry : list->entries)
            external_[LowerBaseName(entry.fileName)].push_back(Place{index, &entry});
    };
    // A level has thousands of shapes: their children are searched on a few threads, the lists then
    // taken in file order.
    std::vector<const ParentChunk*> shapes;
    Chunk* spriteList = nullptr;  // the last, as FindChildById finds it
    for (Chunk* c = file.FirstChild(); c; c = c->NextSibling()) {
        if (c->HasId("TSLSHAPE")) {
            if (const auto* shape = dynamic_cast<const ParentChunk*>(c)) shapes.push_back(shape);
        } else if (c->HasId("RSPRITES")) {
            spriteList = c;
        }
    }
    std::vector<const ParentChunk*> externals(shapes.size(), nullptr);
    // No more threads than shapes, with 1 as the least cap so that a file without shapes does not
    // ask for 0.
    const unsigned threads = static_cast<unsigned>(
        std::min<size_t>(ChunkFileThreads(shapes.size() * kShapeShareBytes), std::max<size_t>(shapes.size(), 1)));
    std::atomic<size_t> next{0};
    RunChunkJobs(threads, [&](unsigned) {
        // Each thread takes the next free index and writes only that slot, so no lock is needed
        // and the results keep file order whichever thread finishes first. The loop below relies
        // on all jobs having ended.
        for (size_t i = next++; i < shapes.size(); i = next++)
            externals[i] = dynamic_cast<const ParentChunk*>(shapes[i]->FindChildById("SHPEXTFL"));
    });
    for (const ParentChunk* external : externals)
        if (external) addHolder(*external);
    // Sprites are added after the shapes, so under one key the shapes' entries are offered first.
    // A missing sprite list casts to null and is skipped.
    if (const auto* sprites = dynamic_cast<const ParentChunk*>(spriteList)) {
        for (Chunk* c = sprites->FirstChild(); c; c = c->NextSibling()) {
            if (!c->HasId("SPRIHEAD")) continue;
            if (const auto* sprite = dynamic_cast<const ParentChunk*>(c)) addHolder(*sprite);
        }
    }
    names_ = environment_->FindChild<BitmapNamesChunk>();
    if (names_) {
        for (const BitmapNameEntry& entry : names_->entries) environmentNames_[LowerBaseName(entry.fileName)].push_back(&entry);
    }
}

// The address alone is not enough: the serial must also be the one noted when the index was built.
bool LevelImageIndex::Indexes(const RifFileChunk& file) const {
    return &file == file_ && file.Serial() == serial_;
}

bool LevelImageIndex::ForEach(std::string_view imageName, const char* gameModeName,
                              const ImageDescriptorVisitor& visit) const {
    if (!environment_) return false;
    const Search search(imageName, visit);

    // An unknown mode, or one whose offers are all declined, falls through to the level's own
    // lists.
    if (gameModeName && *gameModeName)
        if (const GameModeChunk* mode = FindGameMode(*environment_, gameModeName))
            if (SearchGameMode(*mode, search)) return true;

    // Lower-cased here rather than by LowerBaseName, which would strip a second extension: the
    // base "rock.old" of "rock.old.tga" would shrink to "rock" and miss its key.
    std::string key = search.Parts().baseName;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::optional<std::string>& directory = search.Parts().directory;
    if (const auto found = external_.find(key); found != external_.end()) {
        for (const Place& place : found->second) {
            const Holder& holder = holders_[place.holder];
            // An empty directory is compared like any other here, so it does not match a holder
            // with a name.
            if (directory && !EqualIgnoringCase(*directory, holder.rifBase)) continue;
            const BitmapNameEntry& entry = *place.entry;
            const bool bit6 = HasFlagBit6(entry.flags);
            const ImageDescriptor descriptor(ShapeListKind(holder.list->GetExtension(), entry.flags), entry.fileName,
                                             holder.rifBase, bit6 ? environmentBase_ : std::string());
            if (search.Offer(descriptor, bit6 ? listA_ : listB_)) return true;
        }
    }

    // The environment's entries belong to no named holder, so an image name with a directory ends
    // its search here.
    if (directory || !names_) return false;
    if (const auto found = environmentNames_.find(key); found != environmentNames_.end()) {
        for (const BitmapNameEntry* named : found->second) {
            const BitmapNameEntry& entry = *named;
            const bool bit6 = HasFlagBit6(entry.flags);
            if (search.Offer(ImageDescriptor(bit6 ? kImageKindFixedPalette : 0, entry.fileName), bit6 ? listA_ : listB_))
                return true;
        }
    }
    return false;
}

}  // namespace kov::chunks
