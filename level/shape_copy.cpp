#include "level/shape_copy.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "chunks/fragment.h"
#include "chunks/object.h"
#include "chunks/shape.h"
#include "chunks/shape_anim.h"
#include "chunks/shape_aux.h"
#include "chunks/subshape.h"
#include "level/fragment_types.h"
#include "level/level_environment.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "level/shape_animation.h"
#include "level/shape_geometry.h"
#include "shell/core/memory.h"
#include "sound/sound_loading.h"
#include "world/display_block.h"
#include "world/shape_registry.h"

namespace kov::level {
// "%s\%s" with the level's sound folder; null for a name that could leave the game folder.
namespace {

std::string FileSoundPath(const std::string& name) {
    const std::optional<std::string>& folder = LevelSoundDirectory();
    return folder ? *folder + "\\" + name : name;
}

}  // namespace

sound::SoundCacheEntry* LoadFileSound(const std::string& name) {
    const std::string path = FileSoundPath(name);
    return IsSafeGamePath(path) ? sound::FindOrLoadSound(path.c_str()) : nullptr;
}

namespace {

// The geometry of one shape or sub-shape into a new slot, listed in the handle; -1 on failure.
// With a queue, the copy of the arrays may wait in it (level/shape_geometry.h).
int32_t MakeShape(RifHandle& handle, chunks::ParentChunk& chunk, const ShapeImageTable& images,
                  const chunks::ChunkIntVector* position, bool preprocessedFirst, ShapeFillQueue* queue = nullptr) {
    chunks::ChunkShapeData* data = chunks::ShapeDataOf(&chunk);
    if (!data) return -1;
    const int32_t number = world::AllocateShapeSlot();
    const auto* preprocessed = preprocessedFirst ? chunk.FindChild<chunks::PreprocessedShapeChunk>() : nullptr;
    const size_t queued = queue ? queue->Count() : 0;
    const int32_t made = preprocessed ? CopyPreprocessedShape(handle, *preprocessed, number, &chunk, images)
                                      : CopyShapeData(handle, *data, number, &chunk, images, position, queue);
    if (!made) {
        world::FreeShapeSlot(number);
        return -1;
    }
    // A queued copy sets the draw types itself.
    if (!queue || queue->Count() == queued) SetShapePolygonDrawTypes(world::GetShapeByIndex(number));
    handle.shapeList.AddEntry(number);
    return number;
}

// The name a shape is found by, when it has one: an external shape's source name, else the name of
// the first object showing it when that is a placed object.
const char* ShapeEntryName(const chunks::ShapeChunk& shape) {
    if (const auto* external = shape.FindChild<chunks::ExternalShapeChunk>()) return external->GetSourceName();
    const shell::List<chunks::ObjectChunk*>& users = shape.GetUsingObjects();
    if (users.Count() == 0) return nullptr;
    const chunks::ObjectChunk* first = users.GetFirstEntry();
    const chunks::ObjectHeaderChunk* header = first ? first->FindHeader() : nullptr;
    if (!header || !(header->flags & chunks::kObjectFlagPlacedObject)) return nullptr;
    return first->ObjectData().name.c_str();
}

bool MakeAlternateTextures(RifHandle& handle, chunks::ShapeChunk& shape, world::EngineShape* main,
                           const ShapeImageTable& images, const chunks::ChunkIntVector* position) {
    const auto* alternates = shape.FindChild<chunks::ShapeAlternateTexturesChunk>();
    if (!alternates || !shape.FindChildById("ANIMSEQU")) return true;
    for (chunks::Chunk* c = alternates->FirstChild(); c; c = c->NextSibling()) {
        auto* sub = dynamic_cast<chunks::SubShapeChunk*>(c);
        if (!sub) continue;
        const int32_t number = MakeShape(handle, *sub, images, position, false);
        if (number < 0) return false;
        world::EngineShape* copy = world::GetShapeByIndex(number);
        // A copy drawn from frames that do not hold all of it is refused with the shape.
        if (!ShareShapeAnimation(main, copy)) return false;
        const char* name = sub->GetFileName();
        world::MakeLoadedShapeEntry(copy, name ? name : "", number, &handle);
    }
    return true;
}


bool MakeFragments(RifHandle& handle, chunks::ShapeChunk& shape, world::EngineShape* main, const ShapeImageTable& images,
                   const chunks::ChunkIntVector* position) {
    const auto* fragments = shape.FindChild<chunks::ShapeFragmentsChunk>();
    if (!fragments) return true;
    if (const auto* type = fragments->GetFragmentType()) {
        AddShapeToFragmentTypeSet(main, type->name.c_str());
        return true;
    }
    shell::List<chunks::SubShapeChunk*> pieces;
    fragments->ListPieces(pieces);
    if (pieces.Count() == 0) return true;
    auto* descriptor = handle.arena.New<world::FragmentDescriptor>();
    auto* entries = descriptor ? handle.arena.New<world::FragmentEntry>(static_cast<size_t>(pieces.Count()) + 1) : nullptr;
    if (!entries) return false;
    descriptor->Entries = entries;
    int32_t made = 0;
    for (chunks::SubShapeChunk* piece : pieces) {
        const int32_t number = MakeShape(handle, *piece, images, position, false);
        if (number < 0) return false;
        const chunks::ChunkIntVector at = ScaleFileVector(chunks::FragmentPieceLocation(*piece));
        entries[made++] = world::FragmentEntry{number, chunks::FragmentPieceCopies(*piece), at.x, at.y, at.z};
    }
    entries[made] = world::FragmentEntry{};  // the {-1, -1} end
    if (const chunks::FragmentSoundChunk* sound = fragments->GetPieceSound()) {
        auto* record = handle.arena.New<world::FragmentSound>();
        if (!record) return false;
        *record = world::FragmentSound{ScaleFileValue(sound->innerRange), ScaleFileValue(sound->outerRange), sound->volume,
                                sound->pitch, LoadFileSound(sound->soundName)};
        if (IsSafeGamePath(FileSoundPath(sound->soundName)))
            HoldFileSound(&handle, &record->Sound, FileSoundPath(sound->soundName));
        descriptor->Sound = record;
    }
    main->Fragments = descriptor;
    return true;
}

// A morph frame's shape: the main shape, or a sub-shape made once that draws the main shape's polygons
// with its own points.
int32_t MorphFrameShape(RifHandle& handle, chunks::SubShapeChunk* sub, int32_t main, const ShapeImageTable& images,
                        const chunks::ChunkIntVector* position) {
    if (!sub) return main;
    if (sub->engineShapeNumber != -1) return sub->engineShapeNumber;
    const int32_t number = MakeShape(handle, *sub, images, position, true);
    if (number < 0) return -1;
    world::EngineShape* frame = world::GetShapeByIndex(number);
    const world::EngineShape* mainShape = world::GetShapeByIndex(main);
    // The main shape's polygons are drawn with the frame's points: each must name a point it has.
    for (int32_t i = 0; i < mainShape->PolygonCount; ++i) {
        for (int32_t vertex : mainShape->Polygons[i]->Vertices) {
            if (vertex >= frame->PointCount) return -1;
        }
    }
    frame->PolygonCount = mainShape->PolygonCount;
    frame->Polygons = mainShape->Polygons;
    frame->UVTable = mainShape->UVTable;
    frame->PolygonNormalCell = mainShape->PolygonNormalCell;
    frame->Instructions->Items[1] = {2, mainShape->PolygonCount, mainShape->PolygonNormalCell};
    frame->Instructions->Items[4] = {4, mainShape->PolygonCount, mainShape->Polygons};
    sub->engineShapeNumber = number;
    return number;
}

bool MakeMorph(ShapeCopyResult& result, RifHandle& handle, chunks::ShapeChunk& shape, const ShapeImageTable& images,
               const chunks::ChunkIntVector* position) {
    auto* morph = shape.FindChild<chunks::ShapeMorphChunk>();
    if (!morph) return true;
    for (chunks::Chunk* c = morph->FirstChild(); c; c = c->NextSibling())
        if (auto* sub = dynamic_cast<chunks::SubShapeChunk*>(c)) sub->engineShapeNumber = -1;
    const chunks::ShapeMorphFramesChunk* frames = morph->FindFrames();
    const int32_t count = frames ? frames->steps.Count() : 0;
    if (count == 0) return true;
    // The sequence length is the frame count in 16.16.
    if (count > 0x7FFF) return false;
    // The controller, its table and its frames in one block of the counted heap, so that a morph
    // nobody freed shows in the leak checks.
    constexpr size_t kHead = sizeof(world::MorphController) + sizeof(world::MorphFrameTable);
    static_assert(kHead % alignof(world::MorphFrame) == 0 && alignof(world::MorphFrameTable) <= alignof(world::MorphController));
    void* block = shell::AllocateMem(kHead + sizeof(world::MorphFrame) * static_cast<size_t>(count));
    if (!block) return false;
    auto* bytes = static_cast<uint8_t*>(block);
    auto* controller = new (bytes) world::MorphController;
    auto* table = new (bytes + sizeof(world::MorphController)) world::MorphFrameTable{count, count << 16, nullptr};
    table->Frames = new (bytes + kHead) world::MorphFrame[static_cast<size_t>(count)];
    controller->Flags = static_cast<uint32_t>(frames->morphFlags);
    controller->Speed = frames->morphSpeed;
    controller->Header = table;
    result.morph.reset(controller);
    int32_t k = 0;
    for (const chunks::ChunkMorphFrame& step : frames->steps) {
        const int32_t start = MorphFrameShape(handle, step.startSubShape, result.mainShape, images, position);
        const int32_t end = start < 0 ? -1 : MorphFrameShape(handle, step.endSubShape, result.mainShape, images, position);
        if (start < 0 || end < 0) return false;
        controller->Header->Frames[k++] = world::MorphFrame{start, end};
    }
    result.displayShape = controller->Header->Frames[0].StartShape;
    return true;
}

}  // namespace

void DeleteMorphController(world::MorphController* morph) {
    // The table and frames live in the controller's block (trivial types: nothing to destroy).
    if (morph) shell::DeallocateMem(morph);
}

int32_t CopyShapeChunkToEngine(ShapeCopyResult& result, RifHandle& handle, chunks::ShapeChunk& shape, int32_t flags,
                               const chunks::ChunkIntVector* position) {
    result = ShapeCopyResult{};
    int32_t highest = 0;
    std::vector<int32_t> ownTable;
    const bool ownImages = LoadExternalShapeTextures(highest, ownTable, &handle, &shape);
    const ShapeImageTable images{ownImages ? highest : handle.highestBitmapIndex,
                                 ownImages ? std::span<const int32_t>(ownTable)
                                           : std::span<const int32_t>(handle.imageTable)};

    // The slot first, then its geometry, as the file's order of shape numbers depends on it. A morph's
    // frames read the main shape's polygons at once: its copy cannot wait.
    ShapeFillQueue* queue = shape.FindChild<chunks::ShapeMorphChunk>() ? nullptr : handle.shapeFills;
    const int32_t main = MakeShape(handle, shape, images, position, true, queue);
    if (main < 0) return 0;
    result.mainShape = result.displayShape = main;
    world::EngineShape* mainShape = world::GetShapeByIndex(main);
    if (const char* name = ShapeEntryName(shape)) world::MakeLoadedShapeEntry(mainShape, name, main, &handle);

    if (!MakeAlternateTextures(handle, shape, mainShape, images, position)) return 0;
    if (!MakeFragments(handle, shape, mainShape, images, position)) return 0;
    if (flags >= 0 && !MakeMorph(result, handle, shape, images, position)) {
        result.morph.reset();
        return 0;
    }
    return 1;
}

}  // namespace kov::level
