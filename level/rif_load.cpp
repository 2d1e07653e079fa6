/*
 * Opens rif files into handles, converts their chunk trees into engine data and takes both down
 * again. A handle comes from one of the open functions, goes through CopyRifToEngine, which
 * converts it as a level, a hierarchy library or plain shapes, and ends in kov_undo_rif_load or
 * UnloadRifFile. One shared state holds the scale, the sound folder, the open handles and the last
 * fault. Conversions can nest, since a level loads model files while it is being converted, so
 * code that starts an inner one must keep the outer values.
 */
#include "level/rif_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "chunks/environment.h"
#include "chunks/fragment.h"
#include "chunks/hierarchy.h"
#include "chunks/object.h"
#include "chunks/shape.h"
#include "chunks/sprite.h"
#include "chunks/texture_anim.h"
#include "level/fragment_types.h"
#include "level/image_names.h"
#include "level/level_environment.h"
#include "level/level_decals.h"
#include "level/npc_models.h"
#include "level/object_setup_generators.h"
#include "level/object_setup_placed.h"
#include "level/object_setup_shapeless.h"
#include "level/placed_hierarchies.h"
#include "level/loading_screen.h"
#include "level/module_load.h"
#include "level/object_setup.h"
#include "level/rif_library.h"
#include "level/shape_copy.h"
#include "level/shape_geometry.h"
#include "level/sprites.h"
#include "platform/platform.h"
#include "render/display.h"
#include "render/images.h"
#include "shell/core/dx_log.h"
#include "shell/core/fastfile.h"
#include "shell/core/memory.h"
#include "shell/core/registry.h"
#include "shell/system.h"
#include "sound/sound_loading.h"
#include "world/shape_registry.h"

namespace kov::level {
namespace {

// IsSafeGamePath refuses longer paths. With the 32 characters added in ErrorLoadingText, the fixed
// words and the final null fit around a path of this length.
constexpr size_t kMaxGamePathLength = 259;

// The scale and the sound folder belong to whichever conversion is running, while the handles and
// held sounds last from one level to the next.
struct LoaderState {
    double levelScale = 1.0;
    chunks::RifFileChunk* currentRifFile = nullptr;
    std::optional<std::string> soundDirectory;
    shell::List<int32_t> marineTextures;
    shell::List<int32_t> civilianTextures;
    std::vector<RifHandle*> openHandles;
    std::string lastFault;
    std::string failedFile;
    // A sound pointer of a file's engine data: a cache entry's, or a keyframe record's untyped one.
    struct HeldSound {
        // HoldFileSound sets exactly one of `entry` and `untyped`, and Empty and Set depend on
        // that. The owner lets DeleteRifHandle drop the record together with the file.
        const RifHandle* owner = nullptr;
        sound::SoundCacheEntry** entry = nullptr;
        void** untyped = nullptr;
        std::string path;
        bool Empty() const { return entry ? *entry == nullptr : *untyped == nullptr; }
        void Set(sound::SoundCacheEntry* sound) const {
            if (entry) *entry = sound;
            else *untyped = sound;
        }
    };
    std::vector<HeldSound> heldSounds;
    // The files being converted, innermost last (a placed model's file inside the level's).
    std::vector<RifHandle*> converting;
};

LoaderState& State() {
    static LoaderState state;
    return state;
}

// Empties the list before copying, so `with` must not be the same list. Null just empties it.
void ReplaceList(shell::List<int32_t>& list, const shell::List<int32_t>* with) {
    while (list.Count() > 0) list.DeleteLastEntry();
    if (with)
        for (int32_t value : *with) list.AddEntry(value);
}

// The loaded tree in a new handle, or null (with the reason in `why`) when the file cannot be loaded.
RifHandle* ReadRifFile(const char* path, bool primary, std::string& why) {
    // Until the handle takes it over, the tree belongs to this pointer, so a failed load frees it
    // on return.
    auto file = std::make_unique<chunks::RifFileChunk>(path ? path : "");
    if (file->ErrorCode() != chunks::kChunkErrorNone) {
        why = file->ErrorCode() == chunks::kChunkErrorOpen ? "cannot be opened or read" : "is not a chunk file, or is damaged";
        return nullptr;
    }
    auto* handle = new RifHandle;
    handle->fileChunk = std::move(file);
    handle->path = path ? path : "";
    handle->environmentData = chunks::FindEnvironmentData(*handle->fileChunk);
    // Only a primary file becomes the current one; a model file opened in the middle of a level
    // must not take the level's place.
    if (primary) State().currentRifFile = handle->fileChunk.get();
    // The list does not own the handles but lets ResetRifLoading find those still open.
    // DeleteRifHandle removes and frees them.
    State().openHandles.push_back(handle);
    return handle;
}

// A path too long for the buffer is cut off rather than written past its end.
std::string ErrorLoadingText(const char* path) {
    char text[kMaxGamePathLength + 32];
    std::snprintf(text, sizeof text, "Error loading %s", path ? path : "");
    return text;
}

}  // namespace

// The end of the road for the open functions that cannot go on without their file: shows the error
// and leaves the program. TryOpenRifFile is the way to open a file that may be missing.
void ReportRifLoadFailure(const char* path) {
    render::ReleaseAllDirectXObjects();
    // Named as the user finds it in the data folder, not in the game's own form.
    const std::string text = ErrorLoadingText(platform::Files().SpellingOnDisk(path ? path : "").c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    platform::GetMessageBoxes().Show(kRifLoadErrorCaption, text, platform::MessageBoxKind::Error);
    shell::ReleaseAllAndExit(kExitRifLoadFailed);
}

namespace {

// The path itself when it opens, else the install source path followed by it when one is set.
std::string ProbedPath(const char* path) {
    // The file is opened just to see whether it can be. The source path is joined without a
    // separator, so it must already end in one. With no source path the name goes back unchanged
    // and the load itself reports the failure.
    if (platform::Files().Open(path ? path : "", platform::OpenMode::Read)) return path;
    if (const char* source = shell::SourcePath()) return std::string(source) + (path ? path : "");
    return path ? path : "";
}

RifHandle* OpenAndLoad(const char* path, bool primary) {
    const std::string probed = ProbedPath(path);
    std::string why;
    RifHandle* handle = ReadRifFile(probed.c_str(), primary, why);
    if (!handle) ReportRifLoadFailure(probed.c_str());
    return handle;
}

// Start 10, range 50 and fraction 0.5 give 35; the result is cut to a whole number.
int32_t Progress(int32_t start, int32_t range, double fraction) {
    return static_cast<int32_t>(static_cast<double>(start) + fraction * static_cast<double>(range));
}

// A conversion step failed; what was made stays, the caller reports the file.
int32_t ConversionFault(const std::string& why) {
    // The result is 0 so that a failing step can return the call directly. A later fault replaces
    // the text of an earlier one.
    State().lastFault = why;
    return 0;
}

// The loader's state for the length of one conversion, put back as it was however the conversion ends.
class ScopedScale {
public:
    // The old scale is saved before the new one is set, and comes back on every way out of the
    // block, including early returns and exceptions.
    explicit ScopedScale(double scale) : saved_(State().levelScale) { State().levelScale = scale; }
    ~ScopedScale() { State().levelScale = saved_; }
    ScopedScale(const ScopedScale&) = delete;
    ScopedScale& operator=(const ScopedScale&) = delete;

private:
    double saved_;
};

// One conversion of a file: the file's scale and sound folder in force, and a failed allocation seen by
// an outer conversion kept; the sound folder is cleared at its end.
class ConversionScope {
public:
    // Clears the fault text and the out-of-memory flag so that both speak for this conversion
    // alone, then takes the scale and the sound folder from the file's environment data.
    explicit ConversionScope(RifHandle* handle) : outerOutOfMemory_(OutOfLevelMemory()) {
        LoaderState& s = State();
        s.converting.push_back(handle);
        s.lastFault.clear();
        SetOutOfLevelMemory(0);
        ApplyEnvironmentScale(handle);
        const auto* folder =
            handle->environmentData ? handle->environmentData->FindChild<chunks::SoundDirectoryChunk>() : nullptr;
        s.soundDirectory = folder ? std::optional<std::string>(folder->directory) : std::nullopt;
    }
    ~ConversionScope() {
        // Joining the two flags means an outer conversion sees a failure of its own as well as one
        // that happened in here. The scale is not put back, so a caller that needs its old scale
        // must save it.
        SetOutOfLevelMemory(outerOutOfMemory_ | OutOfLevelMemory());
        State().soundDirectory.reset();
        // Scopes end in the reverse order of their start, so the last entry is this conversion's
        // handle.
        State().converting.pop_back();
    }
    ConversionScope(const ConversionScope&) = delete;
    ConversionScope& operator=(const ConversionScope&) = delete;

private:
    int32_t outerOutOfMemory_;
};

// Before item k of `count` when k is a multiple of 16: the bar at that share of `fraction` of the range.
void StepProgress(int32_t k, int32_t count, int32_t start, int32_t range, double fraction) {
    // With a range of 100 from 0, a fraction of 0.5 and 64 items, item 32 sets the bar to 25. It
    // is called for an item of the list, so `count` is at least 1.
    if (k % 16 == 0) UpdateLoadingBar(Progress(start, range, k * fraction / count));
}

int32_t ShapeFault(const chunks::ShapeChunk& shape) {
    const char* name = const_cast<chunks::ShapeChunk&>(shape).GetName();
    return ConversionFault(std::string("shape \"") + (name ? name : "") + "\": " + LastShapeFault());
}

// An object without a header counts as not placed, which in a level makes it a module.
bool IsPlacedObject(const chunks::ObjectChunk& object) {
    const chunks::ObjectHeaderChunk* header = object.FindHeader();
    return header && (header->flags & chunks::kObjectFlagPlacedObject);
}

// Shapes no object uses, converted at scale 1.0.
int32_t ConvertUnusedShapes(RifHandle* handle, int32_t flags) {
    ScopedScale unscaled(1.0);
    shell::List<chunks::ShapeChunk*> shapes;
    handle->fileChunk->ListShapeChunks(shapes);
    for (chunks::ShapeChunk* shape : shapes) {
        // Shapes in use are passed over; for a library, BuildRifLibrary has converted them through
        // their objects before it comes here.
        if (shape->GetUsingObjects().Count() > 0) continue;
        ShapeCopyResult result;
        if (!CopyShapeChunkToEngine(result, *handle, *shape, flags, nullptr)) return ShapeFault(*shape);
    }
    return 1;
}

// One object showing a shape of its own: converted at its position, then a placed object or a module.
int32_t ConvertObjectShape(RifHandle* handle, chunks::ShapeChunk& shape, chunks::ObjectChunk& object, int32_t flags) {
    ShapeCopyResult result;
    // The object's position goes into this conversion, unlike for shared and unused shapes, so the
    // result belongs to this one object.
    if (!CopyShapeChunkToEngine(result, *handle, shape, flags, &object.ObjectData().position)) return ShapeFault(shape);
    if (!LoadObjectVertexIntensities(*handle, object, world::GetShapeByIndex(result.mainShape)))
        return ConversionFault("out of memory");
    // The animation is tied to the main shape's number; -1 tells the module that there is none.
    const int32_t textureAnimation = shape.FindChild<chunks::TextureAnimationChunk>() ? result.mainShape : -1;
    if (IsPlacedObject(object)) {
        // The morph data is handed over to the placed object; left in `result`, it would be freed
        // when this function returns.
        SetUpObjectStrategy(&object, result.displayShape, result.morph.release());
        return 1;
    }
    if (!MakeModuleFromObject(handle, object, result, textureAnimation)) return ConversionFault("out of memory");
    return 1;
}

// The level's shapes, objects and modules in one pass over the shape chunks.
int32_t ConvertLevelShapes(RifHandle* handle, int32_t flags, int32_t start, int32_t range) {
    shell::List<chunks::ShapeChunk*> shapes;
    handle->fileChunk->ListShapeChunks(shapes);
    const int32_t count = shapes.Count();
    // A large level's records are checked first, on a few threads; the shapes of those that hold
    // together are then made one by one with their copies left to the queue, which makes them all at
    // once at the end.
    std::vector<const chunks::ChunkShapeData*> records;
    // The records stand in the same order as the shapes, so one counter indexes the shapes, the
    // records and the checks alike.
    records.reserve(static_cast<size_t>(count));
    for (const chunks::ShapeChunk* shape : shapes) records.push_back(&shape->ShapeData());
    const std::vector<ShapeRecordCheck> checks = CheckShapeRecords(records);
    ShapeFillQueue fills;
    // Takes the queue off the handle on every way out. It is declared after `fills` and so is
    // destroyed before it, which keeps the handle from ever pointing to a dead queue.
    struct QueueInUse {
        RifHandle* handle;
        ~QueueInUse() { handle->shapeFills = nullptr; }
    } inUse{handle};
    // When no checks come back, the handle gets no queue and the whole pass runs without one.
    if (!checks.empty()) handle->shapeFills = &fills;
    int32_t k = 0;
    for (chunks::ShapeChunk* shape : shapes) {
        if (!checks.empty()) {
            const ShapeRecordCheck& check = checks[static_cast<size_t>(k)];
            // Must come before the counter is raised below, or the shape would be paired with the
            // next record. A record that failed its check is passed as null.
            fills.SetCheckedRecord(check.holds ? records[static_cast<size_t>(k)] : nullptr, check.nameBytes);
        }
        StepProgress(k++, count, start, range, 0.6);
        const shell::List<chunks::ObjectChunk*>& users = shape->GetUsingObjects();
        const chunks::ShapeHeaderChunk* header = shape->FindHeader();
        if (users.Count() == 0) {
            // The scale of 1.0 ends with this block, so the next shape is converted at the level's
            // scale again.
            ScopedScale unscaled(1.0);
            ShapeCopyResult result;
            if (!CopyShapeChunkToEngine(result, *handle, *shape, flags, nullptr)) return ShapeFault(*shape);
            continue;
        }
        // A shared shape is made once, with no object's position in it. Objects using it that are
        // not placed get nothing set up here.
        if (header && (header->flags & chunks::ShapeHeaderChunk::kSharedShapeFlag)) {
            // One engine shape for every object; the placed ones among them are set up with it.
            ShapeCopyResult result;
            if (!CopyShapeChunkToEngine(result, *handle, *shape, flags, nullptr)) return ShapeFault(*shape);
            for (chunks::ObjectChunk* object : users)
                if (IsPlacedObject(*object)) SetUpObjectStrategy(object, result.displayShape, nullptr);
            continue;
        }
        // The list can change while objects are set up; a copy is walked.
        std::vector<chunks::ObjectChunk*> objects(users.begin(), users.end());
        for (chunks::ObjectChunk* object : objects)
            if (!ConvertObjectShape(handle, *shape, *object, flags)) return 0;
    }
    // Copies left in the queue are made now, so the steps after this function find the geometry
    // complete. A failed shape returns earlier and the queue is never run.
    fills.Run();
    return 1;
}

// Runs the level steps in a fixed order: defaults and palette, module tables, shapes, AI modules,
// and then everything placed in the level. A failure returns at once, and CopyRifToEngine then
// frees the temporary module tables.
int32_t ConvertLevel(RifHandle* handle, int32_t flags, int32_t start, int32_t range) {
    // A level without environment data is converted with the defaults of everything it would hold.
    chunks::EnvironmentDataChunk* environment = handle->environmentData;
    LoadEnvironmentBitmaps(handle);
    if (environment) {
        SelectCurrentGameMode(handle);
        LoadEnvironmentPalette(handle);
    }

    // Set before the shapes are converted, because that pass is the one that makes the modules.
    const chunks::ModuleAcousticDefaults acoustics = chunks::DefaultModuleAcoustics(environment);
    SetModuleAcousticDefaults(acoustics.kind, acoustics.level);

    if (!BeginModuleTables(handle)) return ConversionFault("out of memory");
    if (!ConvertLevelShapes(handle, flags, start, range)) return 0;
    EndModuleTables();
    UpdateLoadingBar(Progress(start, range, 0.6));
    // The AI modules are handled in two steps with the module data converted between them; the
    // three calls must stay in this order.
    if (!BuildAIModules(handle)) return ConversionFault("out of memory");
    UpdateLoadingBar(Progress(start, range, 0.7));
    if (!ConvertModuleData(handle)) return ConversionFault("out of memory");
    UpdateLoadingBar(Progress(start, range, 0.8));
    if (!CompleteAIModules(handle)) return ConversionFault("out of memory");

    SetUpStartPosition(handle);
    SetUpPaths(handle);
    SetUpPlacedHierarchies(handle);
    SetUpCables(handle);
    SetUpParticleGenerators(handle);
    SetUpVirtualObjects(handle);
    SetUpSoundObjects(handle);
    LoadLevelDecals(handle);
    ApplyGameEnvironmentSettings(environment);
    UpdateLoadingBar(Progress(start, range, 0.9));
    // The setup steps above return nothing, so an allocation that failed in one of them shows only
    // in this flag.
    return OutOfLevelMemory() ? ConversionFault("out of memory") : 1;
}

// Does the work that needs the converted level in place: lights, generators, and the model files
// the level uses. The random texture lists are filled just before the models are loaded, because
// AddAlternateShapeSets reads them while it builds their libraries.
int32_t FinishLevel(RifHandle* handle) {
    LoaderState& s = State();
    SetUpLevelLights(handle);
    SetUpGenerators(handle);
    FreeTemporaryModuleTables();
    if (chunks::EnvironmentDataChunk* environment = handle->environmentData) {
        for (chunks::Chunk* c = environment->FirstChild(); c; c = c->NextSibling()) {
            // Other kinds of chunk are skipped. A later list for the same model replaces the
            // earlier one and does not add to it.
            const auto* ids = dynamic_cast<const chunks::RandomTextureIdChunk*>(c);
            if (!ids) continue;
            if (chunks::EqualIgnoringCase(ids->modelName, "hnpcmarine")) ReplaceList(s.marineTextures, &ids->ids);
            if (chunks::EqualIgnoringCase(ids->modelName, "hnpc_civvie")) ReplaceList(s.civilianTextures, &ids->ids);
        }
    }
    {
        // The model files set their own scale.
        ScopedScale kept(s.levelScale);
        if (!PreloadNPCModels(handle)) return 0;
    }
    // The files kept from the level before lost their sounds with its cache.
    FindKeptFileSounds();
    // Emptied once the models are built; an empty list means no restriction, so libraries made
    // after this can use all their collections.
    ReplaceList(s.marineTextures, nullptr);
    ReplaceList(s.civilianTextures, nullptr);
    render::LoadDisplayPalette(LevelPaletteBuffer().data());
    return 1;
}

// Used for levels and plain conversions, while a file that becomes a library does not pass through
// here. Sprites are read from the first sprite list and fragment types from the environment data,
// and either may be absent.
void ConvertSpritesAndFragments(RifHandle* handle, int32_t flags) {
    if (const auto* sprites = handle->fileChunk ? handle->fileChunk->FindChild<chunks::SpriteListChunk>() : nullptr) {
        for (chunks::Chunk* c = sprites->FirstChild(); c; c = c->NextSibling())
            if (auto* sprite = dynamic_cast<chunks::SpriteChunk*>(c)) LoadSpriteShape(handle, sprite, flags);
    }
    if (chunks::EnvironmentDataChunk* environment = handle->environmentData) {
        for (chunks::Chunk* c = environment->FirstChild(); c; c = c->NextSibling())
            if (auto* type = dynamic_cast<chunks::FragmentTypeChunk*>(c)) LoadFragmentType(type);
    }
}

// A scale that multiplies every position must be a finite positive number.
bool UsableScale(double scale) {
    return std::isfinite(scale) && scale > 0.0;
}

// For the main object "door", "L3#door" gives 3. "Lx#door" gives 0, which means it belongs to the
// object but has no usable level, and a name with another ending gives -1.
int32_t LevelOfDetailSlot(const std::string& detailName, const std::string& mainName) {
    if (detailName.size() < 4 || detailName.compare(3, std::string::npos, mainName) != 0) return -1;
    const char digit = detailName[1];
    return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

// The levels of detail of each main object from the "L<d>#<name>" objects.
int32_t BuildLevelsOfDetail(RifHandle* handle, const std::vector<RifLibraryShape>& mainList,
                            std::vector<RifLibraryShape>& detailList) {
    const auto* distances = handle->fileChunk->FindChild<chunks::HierarchyDegradationDistancesChunk>();
    for (const RifLibraryShape& main : mainList) {
        int32_t slots[10];
        // Slot 0 is for the main shape and 1 to 9 are for the details; -1 marks an empty slot.
        std::fill(std::begin(slots), std::end(slots), -1);
        const std::string& mainName = main.object->ObjectData().name;
        int32_t filled = 0;
        for (auto it = detailList.begin(); it != detailList.end();) {
            const int32_t slot = LevelOfDetailSlot(it->object->ObjectData().name, mainName);
            if (slot < 0) {
                ++it;
                continue;
            }
            // The first object for a level keeps the slot; a second one for the same level is
            // dropped.
            if (slot > 0 && slots[slot] == -1) {
                slots[slot] = it->shapeNumber;
                ++filled;
            }
            // A detail that matched leaves the list even when it was not used, so no later main
            // object considers it again. The erase returns the next element, so the iterator is
            // not advanced here.
            it = detailList.erase(it);
        }
        world::EngineShape* shape = world::GetShapeByIndex(main.shapeNumber);
        if (filled == 0 || !shape) continue;
        slots[0] = main.shapeNumber;
        // One entry more than the details found, for the main shape. The table comes from the
        // handle's arena, so nothing here frees it.
        auto* table = handle->arena.New<world::ShapeLODEntry>(static_cast<size_t>(filled) + 1);
        if (!table) return ConversionFault("out of memory");
        int32_t n = 0;
        // Filled from the highest level down, ending with the main shape: with L1 and L3 present,
        // the order is 3, 1, 0.
        for (int32_t slot = 9; slot >= 0; --slot) {
            if (slots[slot] == -1) continue;
            // Slots past the file's distances fall back to ten thousand units a slot.
            const int32_t distance = distances && static_cast<size_t>(slot) < distances->distances.size()
                                         ? distances->distances[static_cast<size_t>(slot)]
                                         : slot * 10000;
            table[n++] = world::ShapeLODEntry{world::GetShapeByIndex(slots[slot]), distance, slot == 9 ? 0 : 1};
        }
        shape->LODTable = table;
        shape->LODCount = n;
    }
    return 1;
}

// Any character may stand between the L and the #. Such an object is kept out of the main list, so
// it gets no levels of detail of its own and alternate sets cannot find it by name.
bool NameIsDetailLevel(const std::string& name) {
    return name.size() >= 3 && name[0] == 'L' && name[2] == '#';
}

}  // namespace

double LevelScaleFactor() {
    return State().levelScale;
}
void SetLevelScaleFactor(double factor) {
    State().levelScale = factor;
}

// The result depends on the conversion in progress; the same value read from another file can come
// out different.
int32_t ScaleFileValue(double value) {
    return ScaleFileValueBy(value, State().levelScale);
}

// Truncates toward zero, so -10.7 at scale 1.0 gives -10. The tests come before the cast because
// converting NaN or an out-of-range double is undefined; 3000000000 becomes 2147483647.
int32_t ScaleFileValueBy(double value, double scale) {
    const double scaled = value * scale;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

chunks::ChunkIntVector ScaleFileVector(const chunks::ChunkIntVector& v) {
    return {ScaleFileValue(v.x), ScaleFileValue(v.y), ScaleFileValue(v.z)};
}

// Taking 64-bit arguments keeps the subtraction exact: 2000000000 minus -2000000000 is 4000000000,
// which is then clamped to 2147483647.
int32_t FileDifference(int64_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(a - b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// `less` is taken from each axis of `a` in 64 bits before the difference: 10 with 1 less, minus 4,
// gives 5.
shell::Vector3 FileDifference(const shell::Vector3& a, const shell::Vector3& b, int32_t less) {
    return {FileDifference(int64_t{a.x} - less, b.x), FileDifference(int64_t{a.y} - less, b.y),
            FileDifference(int64_t{a.z} - less, b.z)};
}

chunks::RifFileChunk* CurrentRifFile() {
    return State().currentRifFile;
}
void SetCurrentRifFile(chunks::RifFileChunk* file) {
    State().currentRifFile = file;
}

// An open handle already knows its environment data. The search through the tree is for a current
// file that belongs to no open handle, as SetCurrentRifFile allows.
chunks::EnvironmentDataChunk* CurrentEnvironmentData() {
    LoaderState& s = State();
    if (!s.currentRifFile) return nullptr;
    for (const RifHandle* handle : s.openHandles)
        if (handle->fileChunk.get() == s.currentRifFile) return handle->environmentData;
    return chunks::FindEnvironmentData(*s.currentRifFile);
}

const std::optional<std::string>& LevelSoundDirectory() {
    return State().soundDirectory;
}
void SetLevelSoundDirectory(std::optional<std::string> directory) {
    State().soundDirectory = std::move(directory);
}

const shell::List<int32_t>& MarineRandomTextures() {
    return State().marineTextures;
}
const shell::List<int32_t>& CivilianRandomTextures() {
    return State().civilianTextures;
}

// Accepts only relative paths that stay below the folder they start from. Both kinds of slash
// count as separators.
bool IsSafeGamePath(const std::string& path) {
    if (path.empty() || path.size() > kMaxGamePathLength) return false;
    // A leading slash would start from the root of a drive or from a network share.
    if (path.front() == '\\' || path.front() == '/') return false;
    if (path.find(':') != std::string::npos) return false;  // a drive letter or a stream
    size_t start = 0;
    // The test allows `start` to equal the size, so a path ending in a slash has an empty last
    // part, which compares without error. Whole parts are compared: "a\..\b" is refused and "a..b"
    // is accepted.
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Takes the path as given and does not try the install source, unlike OpenRifFile.
RifHandle* LoadRifFile(const char* path) {
    std::string why;
    RifHandle* handle = ReadRifFile(path, true, why);
    if (!handle) ReportRifLoadFailure(path);
    return handle;
}

// Leaves the current rif file alone, so it can be used while another file is being converted.
RifHandle* LoadSecondaryRifFile(const char* path) {
    std::string why;
    RifHandle* handle = ReadRifFile(path, false, why);
    if (!handle) ReportRifLoadFailure(path);
    return handle;
}

RifHandle* OpenRifFile(const char* path) {
    return OpenAndLoad(path, true);
}

RifHandle* OpenSecondaryRifFile(const char* path) {
    return OpenAndLoad(path, false);
}

// A failure is logged with its reason and comes back as null, leaving the decision to the caller.
RifHandle* TryOpenRifFile(const char* path, bool primary) {
    const std::string probed = ProbedPath(path);
    std::string why;
    RifHandle* handle = ReadRifFile(probed.c_str(), primary, why);
    if (!handle) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("%s: the file %s", ErrorLoadingText(probed.c_str()).c_str(), why.c_str());
    }
    return handle;
}

// The order matters: releasing the shapes needs the handle's shape list, and the handle goes last
// because the other two steps still use it. It does not free a library, so a file that has one
// goes through kov_undo_rif_load.
void UnloadRifFile(RifHandle* handle) {
    if (!handle) return;
    ReleaseRifShapes(handle);
    DeleteRifChunkTree(handle);
    DeleteRifHandle(handle);
}

// The library goes first because its templates and shape entries point to the shapes that are
// released next.
void kov_undo_rif_load(RifHandle* handle) {
    if (!handle) return;
    FreeRifLibrary(handle);
    UnloadRifFile(handle);
}

void ReleaseRifShapes(RifHandle* handle) {
    if (!handle) return;
    while (handle->shapeList.Count() > 0) {
        const int32_t number = handle->shapeList.GetFirstEntry();
        handle->shapeList.DeleteFirstEntry();
        // The fragment types look the shape up by its pointer, so they must forget it while the
        // slot still holds it.
        ForgetShapeInFragmentTypeSets(world::GetShapeByIndex(number));
        world::FreeShapeSlot(number);
        world::DeleteLoadedShapeEntryOfNumber(number);
    }
}

// Can be used alone after a conversion to free the file's data; the shapes, the library and the
// handle stay.
void DeleteRifChunkTree(RifHandle* handle) {
    if (!handle) return;
    LoaderState& s = State();
    // Compared before the tree is freed, so that the current file never points to a deleted one.
    if (handle->fileChunk && s.currentRifFile == handle->fileChunk.get()) s.currentRifFile = nullptr;
    handle->fileChunk.reset();
    // These two point into the tree just freed and must not outlive it.
    handle->environmentData = nullptr;
    handle->gameModeChunk = nullptr;
    handle->highestBitmapIndex = 0;
    handle->imageTable.clear();
    // Clearing alone would keep the table's memory for as long as the handle lives.
    handle->imageTable.shrink_to_fit();
}

void DeleteRifHandle(RifHandle* handle) {
    if (!handle) return;
    LoaderState& s = State();
    std::erase(s.openHandles, handle);
    // The records point into data of this file. If they stayed, the next ForgetFileSounds would
    // write through pointers to memory that is gone.
    std::erase_if(s.heldSounds, [&](const LoaderState::HeldSound& held) { return held.owner == handle; });
    // An image held twice is listed twice, so each hold is matched by one release.
    for (int32_t number : handle->heldImages) render::ReleaseHeldImage(number);
    delete handle;
}

// Charges the image to the innermost file being converted. Images of the level itself are not held
// and go when the level's images are released, while those of a kept model file stay.
void HoldImageForConversion(int32_t number) {
    const std::vector<RifHandle*>& converting = State().converting;
    if (number < 0 || converting.empty() || converting.back()->levelFile) return;
    render::HoldImage(number);
    converting.back()->heldImages.push_back(number);
}

// Keeps the address of the pointer, not its value, so that place must not move or be freed before
// the handle is deleted.
void HoldFileSound(const RifHandle* owner, sound::SoundCacheEntry** where, const std::string& path) {
    if (owner && where) State().heldSounds.push_back({owner, where, nullptr, path});
}

void HoldFileSound(const RifHandle* owner, void** where, const std::string& path) {
    if (owner && where) State().heldSounds.push_back({owner, nullptr, where, path});
}

// Only the pointers are cleared; the paths stay, and FindKeptFileSounds uses them to load the
// sounds again.
void ForgetFileSounds() {
    for (const LoaderState::HeldSound& held : State().heldSounds) held.Set(nullptr);
}

void FindKeptFileSounds() {
    // The level's own file is skipped, and so is a pointer that already has its sound, so running
    // this again does no harm.
    for (const LoaderState::HeldSound& held : State().heldSounds)
        if (!held.owner->levelFile && held.Empty()) held.Set(sound::FindOrLoadSound(held.path.c_str()));
}

void ApplyEnvironmentScale(RifHandle* handle) {
    State().levelScale = chunks::EnvironmentScaleFactor(handle ? handle->environmentData : nullptr);
}

// Picks the kind of conversion. The library flag leads to BuildRifLibrary only if the file has a
// hierarchy; without one the file is converted as a level or as plain shapes, depending on the
// level flag. Returns 1 on success and 0 with the reason in LastConversionFault.
int32_t CopyRifToEngine(RifHandle* handle, int32_t flags, int32_t progressStart, int32_t progressRange) {
    if (!(flags & kConvertKeepFastFiles)) shell::ffUnloadAlmostAll();
    if (!handle || !handle->fileChunk) return 0;
    if ((flags & kConvertLibrary) && handle->fileChunk->FindChild<chunks::ObjectHierarchyChunk>())
        return BuildRifLibrary(handle, flags, progressStart, progressRange);

    LoaderState& s = State();
    ConversionScope scope(handle);
    const LevelImageLookup images;
    const bool level = (flags & kConvertLevel) != 0;
    // Set before anything is converted, because the holding of images depends on it. Later it also
    // decides which sounds and shape entries are kept between levels.
    handle->levelFile = level;
    // Cleared only for a level: model files converted inside it must not erase the name of the one
    // that failed.
    if (level) s.failedFile.clear();

    int32_t ok = 1;
    try {
        // Checked before any value is scaled; a factor of 0 would put every position at the
        // origin.
        if (!UsableScale(s.levelScale)) {
            ok = ConversionFault("the scale factor (\"ENVSDSCL\") is not a positive number");
        } else if (level) {
            ok = ConvertLevel(handle, flags, progressStart, progressRange);
        } else {
            ok = ConvertUnusedShapes(handle, flags);
        }
        if (ok) ConvertSpritesAndFragments(handle, flags);
        if (ok && level) ok = FinishLevel(handle);
    } catch (const LevelMemoryExhausted&) {
        // A count from the file that the level pool cannot hold: the file is reported, not the pool.
        ok = ConversionFault("out of memory");
    }
    // FinishLevel frees these tables itself but can still fail after doing so, so freeing them a
    // second time must be harmless.
    if (!ok && level) FreeTemporaryModuleTables();
    if (ok && OutOfLevelMemory()) ok = ConversionFault("out of memory");
    return ok;
}

// Converts every object's shape, attaches the levels of detail, and then builds the library on top
// of the finished shapes. It opens its own conversion scope, since CopyRifToEngine hands over
// before opening one.
int32_t BuildRifLibrary(RifHandle* handle, int32_t flags, int32_t progressStart, int32_t progressRange) {
    if (!handle || !handle->fileChunk) return 0;
    LoaderState& s = State();
    ConversionScope scope(handle);
    UpdateLoadingBar(progressStart);
    LoadEnvironmentBitmaps(handle);
    if (!UsableScale(s.levelScale)) return ConversionFault("the scale factor (\"ENVSDSCL\") is not a positive number");

    std::vector<RifLibraryShape> mainList;
    std::vector<RifLibraryShape> detailList;
    shell::List<chunks::ObjectChunk*> objects;
    handle->fileChunk->ListObjectChunks(objects);
    const int32_t count = objects.Count();
    int32_t k = 0;
    for (chunks::ObjectChunk* object : objects) {
        StepProgress(k++, count, progressStart, progressRange, 0.5);
        chunks::ShapeChunk* shape = object->GetShapeChunk();
        if (!shape) continue;
        ShapeCopyResult result;
        // A shape shown by two objects is converted once for each, because the vertex intensities
        // loaded below belong to the object.
        if (!CopyShapeChunkToEngine(result, *handle, *shape, flags, nullptr)) return ShapeFault(*shape);
        // Lets MakeSectionTemplate find the shape of an object that is not in the main list.
        object->ObjectData().engineIndex = result.mainShape;
        if (!LoadObjectVertexIntensities(*handle, *object, world::GetShapeByIndex(result.mainShape)))
            return ConversionFault("out of memory");
        (NameIsDetailLevel(object->ObjectData().name) ? detailList : mainList)
            .push_back(RifLibraryShape{result.mainShape, object});
    }
    if (!ConvertUnusedShapes(handle, flags)) return 0;
    if (!(flags & kConvertKeepFastFiles)) shell::ffUnloadAlmostAll();
    UpdateLoadingBar(Progress(progressStart, progressRange, 0.5));
    if (!BuildLevelsOfDetail(handle, mainList, detailList)) return 0;

    // Created after the shapes, because its templates look them up by number, and inside the
    // scope, because its sound ranges use the file's scale.
    auto library = std::make_unique<RifLibrary>(handle);
    shell::List<chunks::ObjectHierarchyChunk*> hierarchies;
    chunks::ListObjectHierarchyChunks(*handle->fileChunk, hierarchies);
    const int32_t hierarchyCount = hierarchies.Count();
    int32_t h = 0;
    for (chunks::ObjectHierarchyChunk* hierarchy : hierarchies) {
        // The hierarchies cover the share from 0.7 to 0.9: the second of four sets it to 0.75.
        UpdateLoadingBar(Progress(progressStart, progressRange, h * 0.2 / hierarchyCount + 0.7));
        ++h;
        library->AddObjectHierarchy(mainList, hierarchy);
    }
    library->AddAlternateShapeSets(mainList, handle->fileChunk.get());
    // Put on the list only when complete, so a lookup never meets a half-built library. If memory
    // ran out, it still stays there until the caller undoes the load.
    AddRifLibrary(std::move(library));
    UpdateLoadingBar(Progress(progressStart, progressRange, 0.9));
    return OutOfLevelMemory() ? ConversionFault("out of memory") : 1;
}

const std::string& LastConversionFault() {
    return State().lastFault;
}

const std::string& LastConversionFailedFile() {
    return State().failedFile;
}

// Records which file a failure belongs to when that is not the level itself, and returns 0 so that
// the caller can pass the failure on.
int32_t ConversionFailedOnFile(const std::string& path, const std::string& why) {
    LoaderState& s = State();
    s.failedFile = path;
    s.lastFault = why;
    return 0;
}

void DeleteAllLoadedShapeEntries() {
    // Keeps the entries of model files; those of the level and those without an owner are deleted.
    world::DeleteLoadedShapeEntriesExcept(
        [](const world::LoadedShapeEntry& entry) { return entry.owner && !entry.owner->levelFile; });
}

void ReleaseLevelLoadData() {
    DeleteObjectSetupRecords();
    shell::ClearMemoryPool();
    // The pointers are cleared before the sounds are released, so files kept for the next level do
    // not hold on to freed sounds.
    ForgetFileSounds();
    sound::ReleaseAllLoadedSounds();
    DeleteAllFragmentTypeSets();
    // The images of the files kept for the next level stay.
    render::DeallocateLevelImages();
    DeleteAllLoadedShapeEntries();
}

void DeallocateModules() {
    ForgetModuleTables();
    ClearPathTable();
    UnloadPlacedHierarchyRifs();
    DeleteObjectSetupRecords();
}

void LoadPlacedHierarchyRif(PlacedHierarchyLibrary& record) {
    // A record that already has its file is left alone, so several placements of one model load it
    // once.
    if (record.handle) return;
    // The name "lamp" becomes "kov_huds\lamp.rif".
    const std::string path = "kov_huds\\" + record.name + ".rif";
    // The name is the level file's: only a file inside the game folder may be opened.
    if (!IsSafeGamePath(path)) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("%s: the name is not a file of the game folder", ErrorLoadingText(path.c_str()).c_str());
        return;
    }
    // The model file sets its own scale and sound folder; the level's conversion goes on with its own.
    LoaderState& s = State();
    // Both are saved by hand because the end of a conversion clears the sound folder and leaves
    // the model's scale in force.
    const double scale = s.levelScale;
    const std::optional<std::string> soundFolder = s.soundDirectory;
    // A placed model whose file is missing or damaged is logged and left out; the level goes on.
    record.handle = TryOpenRifFile(path.c_str(), false);
    if (record.handle) {
        CopyRifToEngine(record.handle, kConvertLibrary | kConvertKeepFastFiles | 2, 0, 0);
        // The chunk tree is no longer needed: the library has copied its names and built its own
        // keyframes, and the shapes belong to the handle.
        DeleteRifChunkTree(record.handle);
    }
    s.levelScale = scale;
    s.soundDirectory = soundFolder;
}

void UnloadPlacedHierarchyRif(PlacedHierarchyLibrary& record) {
    if (!record.handle) return;
    kov_undo_rif_load(record.handle);
    // Cleared so that the record can load its file again later.
    record.handle = nullptr;
}

int32_t OpenRifHandleCount() {
    return static_cast<int32_t>(State().openHandles.size());
}

// Undoes the newest file first. Each pass removes its handle from the list through
// DeleteRifHandle, which is what ends the loop. The remaining state then goes back to its starting
// values.
void ResetRifLoading() {
    LoaderState& s = State();
    while (!s.openHandles.empty()) kov_undo_rif_load(s.openHandles.back());
    s.levelScale = 1.0;
    s.currentRifFile = nullptr;
    s.soundDirectory.reset();
    ReplaceList(s.marineTextures, nullptr);
    ReplaceList(s.civilianTextures, nullptr);
    s.lastFault.clear();
    s.failedFile.clear();
    s.heldSounds.clear();
}

}  // namespace kov::level
