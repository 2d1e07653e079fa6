/*
 * Loads images into display surfaces and device textures, keeps the numbered table of image
 * headers, and refills lost objects from restore handles. A load starts from an options struct, or
 * from a letter string parsed into one; RunLoad decodes the source into pixels, and PlaceSurface,
 * RowSurface or PlaceTexture then puts them on the display or device. One shared ImageState holds
 * the headers, the restore registries and a pixel record per surface, while a texture carries its
 * own record. The registries keep bare pointers to objects and restore handles, so an object must
 * be unregistered before it or its handle is released.
 */
#include "render/images.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <type_traits>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "platform/large_pages.h"
#include "platform/platform.h"
#include "render/d3_func.h"
#include "render/image_hash.h"
#include "render/image_media.h"
#include "render/image_surfaces.h"
#include "render/images_test_seam.h"
#include "shell/core/call_log.h"

namespace kov::render {

struct Texture {
    int32_t width = 0;
    int32_t height = 0;
    // Kept after the texels have gone to the device: AwTexturePixels answers from here, and a
    // texture made without a device has its texels nowhere else.
    AwPixels pixels;
    bool lost = false;
    int32_t deviceHandle = 0;  // the 3D device's copy, 0 while there is none
};

namespace {

// Refills one registered object from its restore handle.
class Restorer {
public:
    explicit Restorer(AwRestoreHandle* handle) : handle_(handle) {}
    virtual ~Restorer() = default;
    virtual void Restore(void* object) = 0;

protected:
    // Borrowed, so the entry must leave the registry before the handle is released, or the next
    // restore would load through a dead pointer.
    AwRestoreHandle* handle_;  // the caller's; released by it after unregistering
};

class SurfaceRestorer : public Restorer {
public:
    using Restorer::Restorer;
    // Runs an ordinary load with the old surface as its target, so PlaceSurface checks the size,
    // refills it in place and replaces its pixel record. The handle callers hold stays the same.
    void Restore(void* object) override {
        AwLoadOptions options;
        options.restoreHandle = handle_;
        options.targetSurface = static_cast<SurfaceHandle>(object);
        options.flags = kAwKeepFlags;
        AwLoadSurface(options);
    }
};

class TextureRestorer : public Restorer {
public:
    using Restorer::Restorer;
    void Restore(void* object) override {
        AwLoadOptions options;
        options.restoreHandle = handle_;
        options.targetTexture = static_cast<TextureHandle>(object);
        options.flags = kAwKeepFlags;
        // The mark is cleared only after a successful load, so a texture that could not be
        // refilled is tried again by the next RestoreRegisteredImages.
        if (AwLoadTexture(options)) options.targetTexture->lost = false;
    }
};

// One link of a bucket's chain. The key is the object's own address, which RestoreRegisteredImages
// casts back to a handle. `sourceFile` is stored as a pointer and must outlive the entry, as a
// string literal does; the comment is copied.
struct RestoreEntry {
    const void* key = nullptr;
    std::unique_ptr<Restorer> restorer;
    const char* sourceFile = nullptr;
    int line = 0;
    std::string comment;
    RestoreEntry* next = nullptr;
};

// A chained hash table that owns its entries and their restorers. Add does not look for an
// existing key: registering one object twice makes two entries, and each Remove takes out only the
// newest.
struct RestoreRegistry {
    RestoreEntry* buckets[kImageHashBuckets] = {};
    int32_t count = 0;
    static int Bucket(const void* key) { return ImageHashBucket(key); }
    void Add(const void* key, Restorer* restorer, const char* source, int line, const std::string& comment) {
        auto* e = new RestoreEntry;
        e->key = key;
        e->restorer.reset(restorer);
        e->sourceFile = source;
        e->line = line;
        e->comment = comment;
        RestoreEntry*& head = buckets[Bucket(key)];
        e->next = head;
        head = e;
        ++count;
    }
    void Remove(const void* key) {
        // Walks the address of each link rather than the entry itself, so unlinking the first
        // entry of a bucket and one further down is the same assignment. A key that is not there
        // changes nothing.
        for (RestoreEntry** link = &buckets[Bucket(key)]; *link; link = &(*link)->next) {
            if ((*link)->key == key) {
                RestoreEntry* gone = *link;
                *link = gone->next;
                delete gone;
                --count;
                return;
            }
        }
    }
    void Clear() {
        for (auto& head : buckets) {
            while (head) {
                RestoreEntry* gone = head;
                head = gone->next;
                delete gone;
            }
        }
        count = 0;
    }
    ~RestoreRegistry() { Clear(); }
};

struct ImageState {
    std::string gameModeName;
    bool gameModeNameSet = false;

    // A fixed array, so header pointers stay good as images are added and ImageHeaderNumber can
    // work out a number from an address.
    ImageHeader headers[kMaxImageHeaders];
    // One past the highest number in use, not the number of live images: holes left by a level end
    // are counted too.
    int32_t count = 0;
    // Per header: how many files kept across levels hold it, and whether a level end freed it (a hole
    // below the count that the next image takes).
    int32_t held[kMaxImageHeaders] = {};
    bool freed[kMaxImageHeaders] = {};
    RestoreRegistry surfaces;
    RestoreRegistry textures;
    // What each surface loaded here holds, by handle. A map keeps its elements in place when
    // others come and go, so the pointer AwSurfacePixels gives out lasts until this surface's own
    // record is erased.
    std::map<SurfaceHandle, AwPixels> surfacePixels;
    // Surfaces whose rows were decoded straight into them: their record gets its bytes when first asked.
    std::set<SurfaceHandle> rowsOnlyInSurface;
    // Surfaces marked lost by hand; RestoreRegisteredImages treats them like those the display
    // itself reports as lost.
    std::set<SurfaceHandle> lostSurfaces;
    SkyColour sky;
    // Raised when PlaceTexture makes a texture and lowered by ReleaseTexture; refilling an
    // existing one leaves it alone.
    int32_t liveTextures = 0;
};

ImageState& State() {
    static ImageState state;
    return state;
}

bool EqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a plain char above 127 may be. Strings of unequal length differ at the shorter one's
        // final zero, so neither is read past its end.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// The medium of a file, a caller's open file or a block, bounded by x (and by N, unlimited); null with
// AwLastError set.
ByteMedium* OpenSourceMedium(const AwLoadOptions& options, SubrangeByteMedium*& range) {
    range = nullptr;
    ByteMedium* medium = nullptr;
    if (options.fileName) {
        std::unique_ptr<platform::File> file = platform::Files().Open(options.fileName, platform::OpenMode::Read);
        if (!file) {
            AwSetLastError(kAwOpenFailed);
            return nullptr;
        }
        medium = new FileByteMedium(std::move(file));
    } else if (options.fileHandle) {
        medium = new FileByteMedium(options.fileHandle);
    } else {
        // A block of memory cannot tell its own size: without x it is not read at all.
        if (options.sourceSize < 0) {
            AwSetLastError(kAwBadOptions);
            return nullptr;
        }
        static const uint8_t kEmpty = 0;
        medium = new MemoryByteMedium(options.memory ? static_cast<const uint8_t*>(options.memory) : &kEmpty);
    }
    // A caller who asks for the bytes used gets a range even without a size limit, because the
    // range is what keeps count of how far the reading went.
    if (options.sourceSize < 0 && !options.bytesUsedOut) return medium;
    // The range takes a 32-bit size, so no limit, or one of INT32_MAX and above, becomes
    // INT32_MAX.
    const int64_t size = options.sourceSize >= 0 && options.sourceSize < INT32_MAX ? options.sourceSize : INT32_MAX;
    range = new SubrangeByteMedium(medium, static_cast<int32_t>(size));
    // Drops this function's own reference, so the caller has a single medium to release whether or
    // not a range was put around it.
    medium->Release();
    return range;
}

// Runs one load from the options' source into `out`; false with AwLastError set. The image's own size
// goes to the last two.
bool RunLoad(const AwLoadOptions& options, bool texture, AwPixels& out, uint32_t* imageWidthOut = nullptr,
             uint32_t* imageHeightOut = nullptr, decltype(AwLoadRequest::rows) rows = {}) {
    AwLoadRequest request;
    request.rows = std::move(rows);
    request.texture = texture;
    request.flags = options.flags;
    request.keepRestoreHandle = options.restoreHandleOut != nullptr;
    uint32_t imageWidth = 0, imageHeight = 0;
    request.imageWidthOut = &imageWidth;
    request.imageHeightOut = &imageHeight;
    // Exactly one source must be given: a file name together with a memory block counts 2 and is
    // refused, as is no source at all. A restore handle can neither be bounded by a size nor yield
    // another restore handle.
    const int sources = (options.fileName ? 1 : 0) + (options.fileHandle ? 1 : 0) + (options.memory ? 1 : 0) +
                        (options.restoreHandle ? 1 : 0);
    if (sources != 1 || (options.restoreHandle && (options.restoreHandleOut || options.sourceSize >= 0))) {
        AwSetLastError(kAwBadOptions);
        return false;
    }
    bool ok = false;
    if (options.restoreHandle) {
        ok = AwReloadFromRestoreHandle(options.restoreHandle, request, out);
    } else {
        SubrangeByteMedium* range = nullptr;
        ByteMedium* medium = OpenSourceMedium(options, range);
        // OpenSourceMedium has already set the error.
        if (!medium) return false;
        AwImageLoader* loader = AwCreateLoaderFor(medium);
        if (loader) {
            ok = AwLoadImage(loader, medium, request, out, options.restoreHandleOut);
            loader->Release();
        }
        medium->ReleaseBuffers();
        // Read before the release below, since `range` and `medium` are then the same object. The
        // count is reported for a failed load too; without a range it is 0.
        if (options.bytesUsedOut) *options.bytesUsedOut = range ? range->Furthest() : 0;
        medium->Release();
    }
    if (imageWidthOut) *imageWidthOut = imageWidth;
    if (imageHeightOut) *imageHeightOut = imageHeight;
    // A texture load reports the size it was created with, a surface load the image's own size. A
    // reload from a restore handle leaves both outputs untouched.
    if (ok && !options.restoreHandle) {
        if (options.widthOut) *options.widthOut = static_cast<int32_t>(texture ? out.width : imageWidth);
        if (options.heightOut) *options.heightOut = static_cast<int32_t>(texture ? out.height : imageHeight);
    }
    return ok;
}

// A load that decoded but could not reach the display: nothing it made is left behind.
template <typename Handle>
Handle FailLoad(const AwLoadOptions& options, int32_t error) {
    // RunLoad has already handed this handle to the caller, so it is released and nulled here; the
    // caller gets no pointer to a handle that is gone.
    if (options.restoreHandleOut && *options.restoreHandleOut) {
        AwReleaseRestoreHandle(*options.restoreHandleOut);
        *options.restoreHandleOut = nullptr;
    }
    AwSetLastError(error);
    return nullptr;
}

void UnregisterHeader(ImageHeader& header) {
    // The registries are keyed by the object's address, so this has to run while the header still
    // names its surface or texture. Once those are null, a second call does nothing even though
    // the handle remains.
    if (!header.hBackup) return;
    if (header.DDSurface) UnregisterRestorableSurface(header.DDSurface);
    else if (header.D3DTexture) UnregisterRestorableTexture(header.D3DTexture);
}

void ReleaseSurface(ImageState& s, SurfaceHandle surface) {
    // Every record kept under this handle goes before the surface does: a later surface may get
    // the same address and would otherwise inherit old pixels or a lost mark.
    if (!surface) return;
    s.surfacePixels.erase(surface);
    s.rowsOnlyInSurface.erase(surface);
    s.lostSurfaces.erase(surface);
    ReleaseDDSurface(surface);
}

}  // namespace

namespace {

// Sizes given through the option letters, copied out after the load.
struct LetterOutputs {
    unsigned* imageWidth = nullptr;
    unsigned* imageHeight = nullptr;
    unsigned* width = nullptr;
    unsigned* height = nullptr;
    unsigned* bytesUsed = nullptr;
};

// Parses the option letters; false (error 2) at the first refusal.
bool ParseOptionLetters(const char* letters, va_list args, bool texture, AwLoadOptions& options, LetterOutputs& outs) {
    // Holds the letters accepted so far, and serves both to refuse repeats and to check which
    // letters exclude each other.
    std::string seen;
    const auto once = [&seen](char c) {
        if (seen.find(c) != std::string::npos) return false;
        seen += c;
        return true;
    };
    const auto hasAny = [&seen](const char* set) { return seen.find_first_of(set) != std::string::npos; };
    // Arguments are taken in the order of the letters, so \"sXY\" reads a file name and then two
    // unsigned pointers. A refused letter ends the parse before its argument is read; the options
    // may then be half filled, and LoadByLetters does not use them.
    for (const char* c = letters ? letters : ""; *c; ++c) {
        bool ok = true;
        switch (*c) {
        case 's':
        case 'h':
        case 'p':
            // The four sources exclude one another, so \"sp\" is refused at the p.
            ok = !hasAny("shpr") && once(*c);
            if (!ok) break;
            if (*c == 's') options.fileName = va_arg(args, const char*);
            else if (*c == 'h') options.fileHandle = va_arg(args, platform::File*);
            else options.memory = va_arg(args, const void*);
            break;
        case 'r':
            // The letters r cannot go with also refuse to follow it, so \"rx\" and \"xr\" both
            // fail.
            ok = !hasAny("shprxNB") && once('r');
            if (ok) options.restoreHandle = va_arg(args, AwRestoreHandle*);
            break;
        case 'x':
            ok = !hasAny("r") && once('x');
            if (ok) options.sourceSize = va_arg(args, unsigned);
            break;
        case 'N':
            ok = !hasAny("r") && once('N');
            if (ok) outs.bytesUsed = va_arg(args, unsigned*);
            break;
        case 'f':
            ok = once('f');
            if (ok) options.flags = va_arg(args, unsigned);
            break;
        // The short circuit keeps a repeated letter from taking an argument, and the comma's
        // `true` lets a null pointer through as an accepted output that is simply not filled.
        case 'X': ok = once('X') && (outs.imageWidth = va_arg(args, unsigned*), true); break;
        case 'Y': ok = once('Y') && (outs.imageHeight = va_arg(args, unsigned*), true); break;
        // W and H exclude a in either order, because each sub-image record reports its own created
        // size.
        case 'W': ok = !hasAny("a") && once('W') && (outs.width = va_arg(args, unsigned*), true); break;
        case 'H': ok = !hasAny("a") && once('H') && (outs.height = va_arg(args, unsigned*), true); break;
        case 'B':
            ok = !hasAny("r") && once('B');
            if (ok) options.restoreHandleOut = va_arg(args, AwRestoreHandle**);
            break;
        case 't':
            ok = once('t');
            if (!ok) break;
            // After a, t takes no argument: the records name the targets.
            if (hasAny("a")) options.targetsInSubImages = true;
            else if (texture) options.targetTexture = va_arg(args, TextureHandle);
            else options.targetSurface = va_arg(args, SurfaceHandle);
            break;
        case 'c':
            ok = once('c');
            if (!ok) break;
            options.outOfMemoryCallback = va_arg(args, AwOutOfMemoryCallback);
            options.callbackData = va_arg(args, void*);
            break;
        case 'a':
            // Refused after t, which by then has taken an argument as a single target: \"at\" is
            // accepted and \"ta\" is not.
            ok = !hasAny("taWH") && once('a');
            if (!ok) break;
            options.subImageCount = va_arg(args, unsigned);
            options.subImages = va_arg(args, AwSubImage*);
            break;
        default: ok = false; break;
        }
        if (!ok) return false;
    }
    // Letters without a source are refused, and so is a null or empty string.
    return hasAny("shpr");
}

// Fills the options from the letters and calls the struct form of the load. The caller starts and
// ends `args`, and `texture` must agree with Handle, since the parser uses the one and the choice
// of load below the other.
template <typename Handle>
Handle LoadByLetters(const char* letters, va_list args, bool texture) {
    AwLoadOptions options;
    LetterOutputs outs;
    if (!ParseOptionLetters(letters, args, texture, options, outs)) {
        AwSetLastError(kAwBadOptions);
        return nullptr;
    }
    int32_t imageWidth = 0, imageHeight = 0;
    int64_t used = 0;
    options.bytesUsedOut = outs.bytesUsed ? &used : nullptr;
    Handle result = nullptr;
    uint32_t createdWidth = 0, createdHeight = 0;
    options.widthOut = &imageWidth;
    options.heightOut = &imageHeight;
    // The created size is kept in different places: on the texture itself, or in the surface's
    // pixel record.
    if constexpr (std::is_same_v<Handle, TextureHandle>) {
        result = AwLoadTexture(options);
        if (result) {
            createdWidth = static_cast<uint32_t>(result->width);
            createdHeight = static_cast<uint32_t>(result->height);
        }
    } else {
        result = AwLoadSurface(options);
        const auto record = result ? State().surfacePixels.find(result) : State().surfacePixels.end();
        // A surface without a record, such as a target that was left as it was, reports a created
        // size of 0 by 0.
        if (const AwPixels* p = record != State().surfacePixels.end() ? &record->second : nullptr) {
            createdWidth = p->width;
            createdHeight = p->height;
        }
    }
    // Copied before the result is looked at, so a load that failed after reading still tells how
    // far it got.
    if (outs.bytesUsed) *outs.bytesUsed = static_cast<unsigned>(used);
    if (!result) {
        // Sub-image loads answer null; on success the image's size is known.
        if (options.subImages && AwLastError() == kAwOk) {
            if (outs.imageWidth) *outs.imageWidth = static_cast<unsigned>(imageWidth);
            if (outs.imageHeight) *outs.imageHeight = static_cast<unsigned>(imageHeight);
        }
        return nullptr;
    }
    // A texture reports its created size through widthOut; the image's own size is then unknown here.
    if (outs.imageWidth && !texture) *outs.imageWidth = static_cast<unsigned>(imageWidth);
    if (outs.imageHeight && !texture) *outs.imageHeight = static_cast<unsigned>(imageHeight);
    if (outs.width) *outs.width = createdWidth;
    if (outs.height) *outs.height = createdHeight;
    return result;
}

}  // namespace

SurfaceHandle AwLoadSurface(const char* options, ...) {
    va_list args;
    va_start(args, options);
    SurfaceHandle surface = LoadByLetters<SurfaceHandle>(options, args, false);
    va_end(args);
    return surface;
}

TextureHandle AwLoadTexture(const char* options, ...) {
    va_list args;
    va_start(args, options);
    TextureHandle texture = LoadByLetters<TextureHandle>(options, args, true);
    va_end(args);
    return texture;
}

// Null is ignored, so headers without a texture can be passed straight on. It does not unregister:
// a registered texture must be taken out first, because RestoreRegisteredImages reads the lost
// mark through the stored address.
void ReleaseTexture(TextureHandle texture) {
    if (!texture) return;
    ReleaseDeviceTexture(texture->deviceHandle);
    delete texture;
    --State().liveTextures;
}

// As with textures, a registered surface must be unregistered before this call.
void ReleaseLoadedSurface(SurfaceHandle surface) {
    ReleaseSurface(State(), surface);
}

void ReleaseImageHeader(ImageHeader* header) {
    if (!header) return;
    // The order matters: the registry entry borrows the restore handle and is found through the
    // header's surface or texture, so it goes first, then the handle, then the objects.
    if (header->hBackup) {
        UnregisterHeader(*header);
        AwReleaseRestoreHandle(header->hBackup);
    }
    delete[] header->ImagePtr;
    ReleaseSurface(State(), header->DDSurface);
    ReleaseTexture(header->D3DTexture);
    *header = ImageHeader{};
}

// Drops the surface and texture but keeps the name, the restore handle and ImagePtr, so the image
// keeps its number and its means of being loaded again. With the pointers nulled, repeating the
// call is harmless.
void MinimizeImageHeader(ImageHeader* header) {
    if (!header) return;
    UnregisterHeader(*header);
    ReleaseSurface(State(), header->DDSurface);
    ReleaseTexture(header->D3DTexture);
    header->DDSurface = nullptr;
    header->D3DTexture = nullptr;
    header->D3DHandle = 0;
}

int32_t MinimizeAllImages() {
    ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) MinimizeImageHeader(&s.headers[i]);
    return 1;
}

bool SetImageHeaderName(ImageHeader* header, const char* path) {
    if (!header) return false;
    const size_t length = path ? std::strlen(path) : 0;
    // The final zero must fit as well, so the longest name has kImageHeaderNameSize - 1
    // characters. A longer one empties the name instead of being cut short, since a cut name could
    // match another image.
    if (!path || length >= kImageHeaderNameSize) {
        header->ImageName[0] = 0;
        return false;
    }
    std::memcpy(header->ImageName, path, length + 1);
    return true;
}

const AwPixels* AwSurfacePixels(SurfaceHandle surface) {
    ImageState& s = State();
    const auto found = s.surfacePixels.find(surface);
    if (found == s.surfacePixels.end()) return nullptr;
    AwPixels& pixels = found->second;
    // RowSurface::Finish stores the record with its size and format but no bytes; the first
    // request copies them back from the surface. The surface stays in this set until a copy
    // succeeds.
    if (s.rowsOnlyInSurface.contains(surface)) {
        // A surface locked by its user cannot be read: black rows of the right size until it can.
        if (CopySurfaceIntoPixels(surface, pixels)) s.rowsOnlyInSurface.erase(surface);
        else platform::AssignZeroed(pixels.bytes, uint64_t{pixels.pitch} * pixels.height);
    }
    return &pixels;
}

const AwPixels* AwTexturePixels(TextureHandle texture) {
    return texture ? &texture->pixels : nullptr;
}

void UnregisterRestorableSurface(SurfaceHandle surface) {
    State().surfaces.Remove(surface);
}

void UnregisterRestorableTexture(TextureHandle texture) {
    State().textures.Remove(texture);
}

void SetTextureLostForTesting(TextureHandle texture, bool lost) {
    if (texture) texture->lost = lost;
}

void SetImageSurfaceLostForTesting(SurfaceHandle surface, bool lost) {
    if (lost) State().lostSurfaces.insert(surface);
    else State().lostSurfaces.erase(surface);
}

// Refills the registered objects that are lost. Restoring goes back through the load functions
// while the chains are being walked, which works because loading neither registers nor unregisters
// anything; a restorer that did could pull the current entry from under the loop.
void RestoreRegisteredImages() {
    ImageState& s = State();
    for (RestoreEntry* head : s.surfaces.buckets) {
        for (RestoreEntry* e = head; e; e = e->next) {
            auto surface = static_cast<SurfaceHandle>(const_cast<void*>(e->key));
            const bool lost = IsSurfaceLost(surface) == DDERR_SURFACELOST || s.lostSurfaces.count(surface);
            // The surface's memory must be back before rows can be written to it. While the
            // display still refuses, the surface stays lost and waits for the next call.
            if (lost && RestoreSurface(surface) == DD_OK) {
                s.lostSurfaces.erase(surface);
                e->restorer->Restore(surface);
            }
        }
    }
    for (RestoreEntry* head : s.textures.buckets) {
        for (RestoreEntry* e = head; e; e = e->next) {
            auto texture = static_cast<TextureHandle>(const_cast<void*>(e->key));
            if (texture->lost) e->restorer->Restore(texture);
        }
    }
}

// The pointer leads into the shared state and is good until the name is set again or the images
// are reset. Null means no name was set, which is kept apart from an empty one.
const char* CurrentGameModeName() {
    const ImageState& s = State();
    return s.gameModeNameSet ? s.gameModeName.c_str() : nullptr;
}
void SetCurrentGameModeName(const char* name) {
    ImageState& s = State();
    s.gameModeNameSet = name != nullptr;
    s.gameModeName = name ? name : "";
}

// Fills the lowest hole before adding at the end: with a count of 5 and holes at 1 and 3, the next
// images get 1, 3 and then 5. The header comes back reset; null means the table is full.
ImageHeader* AllocateImageHeader() {
    ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) {
        if (!s.freed[i]) continue;
        s.freed[i] = false;
        s.headers[i] = ImageHeader{};
        return &s.headers[i];
    }
    if (s.count >= kMaxImageHeaders) return nullptr;
    ImageHeader& header = s.headers[s.count++];
    header = ImageHeader{};
    return &header;
}

// Upper and lower case count as equal, and of several headers with one name the lowest number
// wins.
int32_t GetImageHeaderIndexByName(const char* name) {
    if (!name) return -1;
    const ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) {
        if (EqualIgnoringCase(s.headers[i].ImageName, name)) return i;
    }
    return -1;
}

// A hole below the count still gives a valid pointer; IsFreedImageHeader tells it from an image in
// use.
ImageHeader* GetImageHeader(int32_t number) {
    ImageState& s = State();
    return number >= 0 && number < s.count ? &s.headers[number] : nullptr;
}

int32_t NumImages() {
    return State().count;
}

int32_t ImageHeaderNumber(const ImageHeader* header) {
    const ImageState& s = State();
    if (header < s.headers || header >= s.headers + s.count) return -1;
    return static_cast<int32_t>(header - s.headers);
}

bool IsFreedImageHeader(int32_t number) {
    const ImageState& s = State();
    return number >= 0 && number < s.count && s.freed[number];
}

// Holds are counted, so an image held by two files outlasts a level end until both have let go.
void HoldImage(int32_t number) {
    ImageState& s = State();
    if (number >= 0 && number < s.count) ++s.held[number];
}

void ReleaseHeldImage(int32_t number) {
    ImageState& s = State();
    // Stops at zero, so a release too many cannot cancel a later hold.
    if (number >= 0 && number < s.count && s.held[number] > 0) --s.held[number];
}

// The result says only whether there is a texture; the handle itself goes into D3DHandle. Without
// a device copy, image 0 gets -1 and image 4 gets -5: the extra 1 keeps image 0 away from 0, which
// means no handle. The header must be one of the table's for this number to mean anything.
int32_t GetTextureHandle(ImageHeader* header) {
    if (!header || !header->D3DTexture) return 0;
    // Without a device the texture is named by its image number below zero: device handles count up
    // from 1, so the two never meet and a device never draws another image's texels for it.
    header->D3DHandle = header->D3DTexture->deviceHandle
                            ? header->D3DTexture->deviceHandle
                            : -(static_cast<int32_t>(header - State().headers) + 1);
    return 1;
}

namespace {

// Puts decoded pixels on the target (which must be their size) or on a new surface; null with the error
// in `error`.
SurfaceHandle PlaceSurface(const AwLoadOptions& options, SurfaceHandle target, AwPixels&& pixels, int32_t& error) {
    SurfaceHandle surface = target;
    if (surface) {
        if (SurfaceWidth(surface) != static_cast<int32_t>(pixels.width) ||
            SurfaceHeight(surface) != static_cast<int32_t>(pixels.height)) {
            error = kAwTargetMismatch;
            return nullptr;
        }
        // With the restore flag a lost target is brought back before it is filled. Adding
        // kAwOnlyLostTarget returns a target that is not lost as it stands: the decoded pixels are
        // dropped and the load still succeeds. Without the restore flag that second flag has no
        // effect.
        if (options.flags & kAwRestoreLostTarget) {
            if (IsSurfaceLost(surface) == DDERR_SURFACELOST) {
                if (RestoreSurface(surface) != DD_OK) {
                    error = kAwDeviceFailed;
                    return nullptr;
                }
            } else if (options.flags & kAwOnlyLostTarget) {
                return surface;
            }
        }
        // Only the local pointer is nulled on failure; the target belongs to the caller and is not
        // released.
        if (FillSurfaceFromPixels(surface, pixels) != DD_OK) surface = nullptr;
    } else {
        surface = MakeSurfaceFromPixels(pixels, options.outOfMemoryCallback, options.callbackData);
    }
    if (!surface) {
        error = kAwDeviceFailed;
        return nullptr;
    }
    // The record now has its bytes, so the surface must also leave the rows-only set; otherwise
    // AwSurfacePixels would overwrite them with a copy read back from the surface.
    State().surfacePixels[surface] = std::move(pixels);
    State().rowsOnlyInSurface.erase(surface);
    return surface;
}

// A new surface of the pixels' own format, locked for the rows to be decoded into it.
class RowSurface {
public:
    explicit RowSurface(const AwLoadOptions& options) : options_(options) {}
    // Takes care of a decode that fails after Begin: a surface Finish has not handed over is
    // unlocked and released here.
    ~RowSurface() { Release(); }
    RowSurface(const RowSurface&) = delete;
    RowSurface& operator=(const RowSurface&) = delete;

    // The first row and the pitch; null (decode into the record) when the pixels need converting for
    // the display. A display that refuses the surface is remembered: the load fails as it would later.
    uint8_t* Begin(const AwPixels& layout, uint64_t& pitch) {
        platform::PixelFormat own;
        // Returning before a surface is made leaves `refused_` false, so AwLoadSurface goes on
        // with the decoded record and lets PlaceSurface convert it.
        if (!SurfaceFormatOfPixels(layout.format, own)) return nullptr;
        surface_ = MakeSurfaceForPixels(layout, options_.outOfMemoryCallback, options_.callbackData);
        refused_ = surface_ == nullptr;
        LockedPixels locked;
        // A failed lock is not a refusal: the surface is given back and the rows are decoded into
        // the record instead.
        if (!surface_ || LockSurface(surface_, locked) != DD_OK) {
            Release();
            return nullptr;
        }
        locked_ = true;
        // Rows are written at this pitch, so it must be positive and hold a full row: 100 pixels
        // of 2 bytes need at least 200. Otherwise the decoding falls back to the record.
        if (locked.pitch < 0 || static_cast<uint64_t>(locked.pitch) < uint64_t{layout.width} * platform::BytesPerPixel(own)) {
            Release();
            return nullptr;
        }
        pitch = static_cast<uint64_t>(locked.pitch);
        return locked.pixels;
    }
    bool Refused() const { return refused_; }
    // The surface holding the decoded pixels, its colour key set, with their record; null when the
    // display refuses the key.
    SurfaceHandle Finish(AwPixels&& pixels) {
        if (!surface_) return nullptr;
        UnlockSurface(surface_);
        locked_ = false;
        // If the key is refused, `surface_` is still set and the destructor releases the surface.
        if (pixels.hasColourKey && SetSurfaceColourKey(surface_, pixels.colourKey) != DD_OK) return nullptr;
        // Takes the surface away from the destructor; from here on it belongs to the caller.
        SurfaceHandle surface = std::exchange(surface_, nullptr);
        ImageState& s = State();
        s.surfacePixels[surface] = std::move(pixels);
        s.rowsOnlyInSurface.insert(surface);
        return surface;
    }

private:
    // Unlocks before releasing and clears both members, so the destructor can follow a failed
    // Begin without releasing twice.
    void Release() {
        if (!surface_) return;
        if (locked_) UnlockSurface(surface_);
        locked_ = false;
        ReleaseDDSurface(std::exchange(surface_, nullptr));
    }

    const AwLoadOptions& options_;
    SurfaceHandle surface_ = nullptr;
    bool locked_ = false;
    bool refused_ = false;
};

// The same for a texture: with a 3D device the texels go to it now; without one they wait in the record.
TextureHandle PlaceTexture(TextureHandle target, AwPixels&& pixels, int32_t& error) {
    TextureHandle texture = target;
    int32_t handle = texture ? texture->deviceHandle : 0;
    // The device comes first, so a refusal returns before a new texture is made or the target's
    // record is changed. Without a device the target keeps the handle it had.
    if (D3DDevice()) {
        // A handle from a device released since (a mode change keeps the images) is made afresh.
        if (!handle || !ReloadDeviceTexture(handle, pixels)) handle = MakeDeviceTexture(pixels);
        if (!handle) {
            error = kAwDeviceFailed;
            return nullptr;
        }
    }
    if (!texture) {
        texture = new Texture;
        ++State().liveTextures;
    }
    texture->deviceHandle = handle;
    // The size has to be read before the pixels are moved away below.
    texture->width = static_cast<int32_t>(pixels.width);
    texture->height = static_cast<int32_t>(pixels.height);
    texture->pixels = std::move(pixels);
    return texture;
}

// The largest side of a sub-image, as of any surface the display makes.
constexpr int64_t kMaxSubImageSide = 8192;

// The record's rectangle as pixels of its own, sized by the surface or texture rules; pixels past the
// rectangle or the image repeat its last column and row. kAwOk, kAwOk with an empty `out` for an empty
// rectangle, or the error.
int32_t CutSubImage(const AwPixels& whole, uint32_t imageWidth, uint32_t imageHeight, const AwSubImage& record,
                    uint32_t flags, bool texture, AwPixels& out) {
    out = AwPixels{};
    // Widened to 64 bits so that subtracting extreme unclipped sides cannot overflow.
    int64_t left = record.left, top = record.top, right = record.right, bottom = record.bottom;
    if (!(flags & kAwSubImagesUnclipped)) {
        // In an image 100 wide, a rectangle from -10 to 120 becomes 0 to 100, while one from 120
        // to 150 becomes 100 to 100 and so counts as empty.
        left = std::clamp<int64_t>(left, 0, imageWidth);
        right = std::clamp<int64_t>(right, 0, imageWidth);
        top = std::clamp<int64_t>(top, 0, imageHeight);
        bottom = std::clamp<int64_t>(bottom, 0, imageHeight);
    }
    // An empty rectangle is a success with nothing to make. Turning away a zero-sized image here
    // also keeps the size minus one below from wrapping round.
    if (right <= left || bottom <= top || imageWidth == 0 || imageHeight == 0) return kAwOk;
    if (right - left > kMaxSubImageSide || bottom - top > kMaxSubImageSide) return kAwInvalidData;
    const auto w = static_cast<uint32_t>(right - left), h = static_cast<uint32_t>(bottom - top);
    // Surface widths are rounded up to a multiple of 4: 5 becomes 8, and 8 stays 8. The texture
    // rules are then given the unrounded sides and may change both values.
    uint32_t width = (w + 3) & ~3u, height = h;
    if (texture || (flags & kAwAsTexture)) {
        if (const int32_t rule = AwApplyTextureSizeRules(&width, &height, w, h)) return rule;
    }
    out.width = width;
    out.height = height;
    out.format = whole.format;
    out.palette = whole.palette;
    out.hasColourKey = whole.hasColourKey;
    out.colourKey = whole.colourKey;
    // Bits are rounded up to whole bytes: 4 pixels of 1 bit give (4 + 7) / 8 = 1 byte, and 8
    // pixels of 24 bits give 24.
    out.pitch = static_cast<uint32_t>((uint64_t{width} * static_cast<uint32_t>(whole.format.bitsPerPixel) + 7) / 8);
    out.bytes.assign(uint64_t{out.pitch} * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        // The inner limit repeats the rectangle's last row, the outer one keeps unclipped
        // rectangles inside the image. With top 10 and h 5, row 7 reads 10 + 4 = 14; in an image
        // 12 high that becomes row 11.
        const auto sy = static_cast<uint32_t>(std::clamp<int64_t>(top + std::min(y, h - 1), 0, imageHeight - 1));
        uint8_t* row = out.bytes.data() + uint64_t{y} * out.pitch;
        for (uint32_t x = 0; x < width; ++x) {
            const auto sx = static_cast<uint32_t>(std::clamp<int64_t>(left + std::min(x, w - 1), 0, imageWidth - 1));
            StorePixel(out.format, row, x, whole.PixelAt(sx, sy));
        }
    }
    return kAwOk;
}

void ClearSubImageOutputs(const AwLoadOptions& options) {
    for (uint32_t i = 0; i < options.subImageCount; ++i) {
        AwSubImage& record = options.subImages[i];
        record.widthOut = record.heightOut = 0;
        // Surfaces given as targets are the caller's input and must survive the clearing, both
        // before the load and after a failure.
        if (!options.targetsInSubImages) record.surface = nullptr;
    }
}

// Loads every record's rectangle into its own surface or texture; the result is always null, the
// outcome in AwLastError and the records. A failure releases what this load made.
template <typename Handle>
Handle LoadSubImages(const AwLoadOptions& options, bool texture) {
    if (!options.subImages) return FailLoad<Handle>(options, kAwBadOptions);
    ClearSubImageOutputs(options);
    AwPixels whole;
    uint32_t imageWidth = 0, imageHeight = 0;
    if (!RunLoad(options, texture, whole, &imageWidth, &imageHeight)) return nullptr;
    std::vector<uint32_t> made;  // the records whose surface this load made
    int32_t error = kAwOk;
    for (uint32_t i = 0; i < options.subImageCount && error == kAwOk; ++i) {
        AwSubImage& record = options.subImages[i];
        AwPixels part;
        error = CutSubImage(whole, imageWidth, imageHeight, record, options.flags, texture, part);
        // An empty rectangle is passed over, and its record keeps the cleared size of 0 by 0.
        if (error != kAwOk || part.width == 0) continue;
        const int32_t width = static_cast<int32_t>(part.width), height = static_cast<int32_t>(part.height);
        void* target = options.targetsInSubImages ? record.surface : nullptr;
        void* placed = texture ? static_cast<void*>(PlaceTexture(static_cast<TextureHandle>(target), std::move(part), error))
                               : static_cast<void*>(PlaceSurface(options, static_cast<SurfaceHandle>(target), std::move(part), error));
        // The placing function has set `error`, which leads to the clean-up below.
        if (!placed) break;
        // Only objects made here are noted, so a failure never releases a target the caller
        // supplied.
        if (!target) made.push_back(i);
        record.surface = placed;
        record.widthOut = width;
        record.heightOut = height;
    }
    if (error == kAwOk) {
        // The image's own size, for textures too: it replaces the created size RunLoad stored for
        // them.
        if (options.widthOut) *options.widthOut = static_cast<int32_t>(imageWidth);
        if (options.heightOut) *options.heightOut = static_cast<int32_t>(imageHeight);
        // The result is null on success as well, so the error code is the caller's only sign;
        // LoadByLetters relies on it.
        AwSetLastError(kAwOk);
        return nullptr;
    }
    for (uint32_t i : made) {
        void*& object = options.subImages[i].surface;
        if (texture) ReleaseTexture(static_cast<TextureHandle>(object));
        else ReleaseSurface(State(), static_cast<SurfaceHandle>(object));
        object = nullptr;
    }
    ClearSubImageOutputs(options);
    return FailLoad<Handle>(options, error);
}

}  // namespace

SurfaceHandle AwLoadSurface(const AwLoadOptions& options) {
    shell::LogServiceCall("AwLoadSurface");
    if (options.subImageCount || options.subImages) return LoadSubImages<SurfaceHandle>(options, false);
    AwPixels pixels;
    int32_t error = kAwOk;
    // An existing target is decoded into a record first, because PlaceSurface must compare the
    // sizes before it writes to the surface.
    if (options.targetSurface) {
        if (!RunLoad(options, false, pixels)) return nullptr;
        SurfaceHandle surface = PlaceSurface(options, options.targetSurface, std::move(pixels), error);
        return surface ? surface : FailLoad<SurfaceHandle>(options, error);
    }
    // A new surface takes the rows as they are decoded, not a copy of them afterwards.
    RowSurface rows(options);
    const auto begin = [&rows](const AwPixels& layout, uint64_t& pitch) { return rows.Begin(layout, pitch); };
    if (!RunLoad(options, false, pixels, nullptr, nullptr, begin)) return nullptr;
    SurfaceHandle surface = nullptr;
    // A refusal is checked first, since the rows may then have been decoded into the record all
    // the same. Otherwise bytes in the record mean Begin fell back and the surface is still to be
    // made, while an empty record means the rows are already in the surface.
    if (rows.Refused()) error = kAwDeviceFailed;
    else if (!pixels.bytes.empty()) surface = PlaceSurface(options, nullptr, std::move(pixels), error);
    else if (!(surface = rows.Finish(std::move(pixels)))) error = kAwDeviceFailed;
    return surface ? surface : FailLoad<SurfaceHandle>(options, error);
}

// Decodes into a record without a row hook, as a texture keeps its pixels there in any case.
TextureHandle AwLoadTexture(const AwLoadOptions& options) {
    shell::LogServiceCall("AwLoadTexture");
    if (options.subImageCount || options.subImages) return LoadSubImages<TextureHandle>(options, true);
    AwPixels pixels;
    if (!RunLoad(options, true, pixels)) return nullptr;
    int32_t error = kAwOk;
    TextureHandle texture = PlaceTexture(options.targetTexture, std::move(pixels), error);
    return texture ? texture : FailLoad<TextureHandle>(options, error);
}

// The handle is borrowed, not taken over: the caller unregisters the surface first and then
// releases the handle. A null surface or handle registers nothing.
void RegisterRestorableSurface(SurfaceHandle surface, AwRestoreHandle* handle, const char* source, int line,
                               const std::string& comment) {
    if (!surface || !handle) return;
    State().surfaces.Add(surface, new SurfaceRestorer(handle), source, line, comment);
}

void RegisterRestorableTexture(TextureHandle texture, AwRestoreHandle* handle, const char* source, int line,
                               const std::string& comment) {
    if (!texture || !handle) return;
    State().textures.Add(texture, new TextureRestorer(handle), source, line, comment);
}

int32_t NumRestorableImages() {
    const ImageState& s = State();
    return s.surfaces.count + s.textures.count;
}

// Releases held images too, unlike DeallocateLevelImages, and forgets the holds with them.
void DeallocateAllImages() {
    shell::LogServiceCall("DeallocateAllImages");
    ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) ReleaseImageHeader(&s.headers[i]);
    s.count = 0;
    std::fill(std::begin(s.held), std::end(s.held), 0);
    std::fill(std::begin(s.freed), std::end(s.freed), false);
}

void DeallocateLevelImages() {
    shell::LogServiceCall("DeallocateAllImages");
    ImageState& s = State();
    // Images a kept file holds stay under their numbers; the others go, leaving holes below the last.
    int32_t kept = 0;
    // With images 0 to 4 and holds on 1 and 3, this releases 0, 2 and 4 and leaves the count at 4
    // with holes at 0 and 2. The next images take 0, 2 and then 4.
    for (int32_t i = 0; i < s.count; ++i) {
        if (s.held[i] > 0) {
            kept = i + 1;
            continue;
        }
        ReleaseImageHeader(&s.headers[i]);
        s.freed[i] = true;
    }
    s.count = kept;
    // Marks above the new count must go: AllocateImageHeader does not clear them when it adds at
    // the end, so a stale one would make a live header look like a hole and give it out twice.
    for (int32_t i = kept; i < kMaxImageHeaders; ++i) s.freed[i] = false;
}

SkyColour& GetSkyColour() {
    return State().sky;
}

int32_t LiveImageObjects() {
    return State().liveTextures + AwLiveObjects() + LiveImageSurfaces();
}

void ResetImages() {
    ImageState& s = State();
    // Headers go first, while the registries still hold the entries they unregister. The clearing
    // below then drops what was registered for objects outside the table.
    for (int32_t i = 0; i < s.count; ++i) ReleaseImageHeader(&s.headers[i]);
    s.count = 0;
    std::fill(std::begin(s.held), std::end(s.held), 0);
    std::fill(std::begin(s.freed), std::end(s.freed), false);
    s.surfaces.Clear();
    s.textures.Clear();
    // Drops the records only; surfaces that belong to no header are not released here.
    s.surfacePixels.clear();
    s.rowsOnlyInSurface.clear();
    s.lostSurfaces.clear();
    ResetImageLoader();
    s.sky = SkyColour{};
    s.gameModeName.clear();
    s.gameModeNameSet = false;
}

}  // namespace kov::render
