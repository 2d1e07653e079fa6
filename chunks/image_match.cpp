#include "chunks/image_match.h"

#include "chunks/environment.h"
#include "chunks/game_mode.h"
#include "chunks/registry.h"
#include "chunks/rif_file.h"

namespace kov::chunks {

namespace {

bool HasFlagBit6(int32_t flags) {
    return (flags & BitmapNameEntry::kFlagBit6) != 0;
}

// The kind of an image found in a shape's own or an external list.
int32_t ShapeListKind(const BitmapNameExtension* extension, int32_t entryFlags) {
    const bool sprite = extension && (extension->flags & BitmapNameExtension::kFlagBit1);
    return (sprite ? kImageKindSprite : kImageKindExternalShape) + (HasFlagBit6(entryFlags) ? 6 : 2);
}

class Search {
public:
    Search(std::string_view imageName, const ImageDescriptorVisitor& visit)
        : parts_(SplitImageName(imageName)), visit_(visit) {}

    const ImageNameParts& Parts() const { return parts_; }
    bool Wanted(std::string_view fileName) const { return EqualIgnoringCase(ImageBaseName(fileName), parts_.baseName); }

    // Replaces the description through its match list and offers it; true ends the search.
    bool Offer(const ImageDescriptor& descriptor, const ImageMatchChunk* matches) const {
        return visit_(matches ? matches->FindMatch(descriptor) : descriptor);
    }

private:
    ImageNameParts parts_;
    const ImageDescriptorVisitor& visit_;
};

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

// The external list of a shape ("SHPEXTFL") or a sprite ("SPRIHEAD"): its "BMPLSTST" beside its
// "RIFFNAME".
bool SearchExternalList(const ParentChunk& holder, const Search& search, const std::string& environmentBase,
                        const ImageMatchChunk* listA, const ImageMatchChunk* listB) {
    const std::string rifBase = GetRifBaseName(holder);
    const std::optional<std::string>& directory = search.Parts().directory;
    if (directory && !EqualIgnoringCase(*directory, rifBase)) return false;
    auto* list = holder.FindChild<ExternalBitmapListChunk>();
    if (!list) return false;
    for (const BitmapNameEntry& entry : list->entries) {
        if (!search.Wanted(entry.fileName)) continue;
        const bool bit6 = HasFlagBit6(entry.flags);
        const ImageDescriptor descriptor(ShapeListKind(list->GetExtension(), entry.flags), entry.fileName, rifBase,
                                         bit6 ? environmentBase : std::string());
        if (search.Offer(descriptor, bit6 ? listA : listB)) return true;
    }
    return false;
}

}  // namespace

bool ImageDescriptor::Matches(const ImageDescriptor& other) const {
    return flags == other.flags && EqualIgnoringCase(fileName, other.fileName) &&
           EqualIgnoringCase(rifName, other.rifName) && EqualIgnoringCase(extraName, other.extraName);
}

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

std::string ImageBaseName(std::string_view name) {
    const size_t separator = name.find_last_of(":/\\");
    if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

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
    EnvironmentDataChunk* environment = FindEnvironmentData(file);
    if (!environment) return false;
    const Search search(imageName, visit);

    if (gameModeName && *gameModeName)
        if (const GameModeChunk* mode = FindGameMode(*environment, gameModeName))
            if (SearchGameMode(*mode, search)) return true;

    // The environment's two match lists: the last with flag bit 0 (A) and the last other one (B).
    const ImageMatchChunk* listA = nullptr;
    const ImageMatchChunk* listB = nullptr;
    for (Chunk* c = environment->FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(ImageMatchChunk::kIdentifier)) continue;
        if (const auto* matches = dynamic_cast<const ImageMatchChunk*>(c))
            ((matches->flags & ImageMatchChunk::kFlagBit0) ? listA : listB) = matches;
    }
    const std::string environmentBase = GetRifBaseName(*environment);

    for (Chunk* c = file.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId("TSLSHAPE")) continue;
        const auto* shape = dynamic_cast<const ParentChunk*>(c);
        const auto* external = shape ? dynamic_cast<const ParentChunk*>(shape->FindChildById("SHPEXTFL")) : nullptr;
        if (external && SearchExternalList(*external, search, environmentBase, listA, listB)) return true;
    }
    if (const auto* sprites = dynamic_cast<const ParentChunk*>(file.FindChildById("RSPRITES"))) {
        for (Chunk* c = sprites->FirstChild(); c; c = c->NextSibling()) {
            if (!c->HasId("SPRIHEAD")) continue;
            const auto* sprite = dynamic_cast<const ParentChunk*>(c);
            if (sprite && SearchExternalList(*sprite, search, environmentBase, listA, listB)) return true;
        }
    }

    if (search.Parts().directory) return false;
    auto* names = environment->FindChild<BitmapNamesChunk>();
    if (!names) return false;
    for (const BitmapNameEntry& entry : names->entries) {
        if (!search.Wanted(entry.fileName)) continue;
        const bool bit6 = HasFlagBit6(entry.flags);
        if (search.Offer(ImageDescriptor(bit6 ? kImageKindFixedPalette : 0, entry.fileName), bit6 ? listA : listB))
            return true;
    }
    return false;
}

}  // namespace kov::chunks
