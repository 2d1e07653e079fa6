#include "render/images.h"

#include <cctype>
#include <cstdarg>
#include <type_traits>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/platform.h"
#include "render/image_media.h"
#include "render/images_test_seam.h"
#include "shell/core/call_log.h"

namespace kov::render {

struct Texture {
    int32_t width = 0;
    int32_t height = 0;
    AwPixels pixels;
    bool lost = false;
};

namespace {

// Refills one registered object from its restore handle.
class Restorer {
public:
    explicit Restorer(AwRestoreHandle* handle) : handle_(handle) {}
    virtual ~Restorer() = default;
    virtual void Restore(void* object) = 0;

protected:
    AwRestoreHandle* handle_;  // the caller's; released by it after unregistering
};

class SurfaceRestorer : public Restorer {
public:
    using Restorer::Restorer;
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
        if (AwLoadTexture(options)) options.targetTexture->lost = false;
    }
};

struct RestoreEntry {
    const void* key = nullptr;
    std::unique_ptr<Restorer> restorer;
    const char* sourceFile = nullptr;
    int line = 0;
    std::string comment;
    RestoreEntry* next = nullptr;
};

constexpr int kRestoreBuckets = 64;

struct RestoreRegistry {
    RestoreEntry* buckets[kRestoreBuckets] = {};
    int32_t count = 0;
    static int Bucket(const void* key) {
        const auto a = reinterpret_cast<uintptr_t>(key);
        return static_cast<int>((a ^ a >> 4 ^ a >> 9 ^ a >> 15 ^ a >> 22) & 63);
    }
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

    ImageHeader headers[kMaxImageHeaders];
    int32_t count = 0;
    RestoreRegistry surfaces;
    RestoreRegistry textures;
    std::map<SurfaceHandle, AwPixels> surfacePixels;
    std::set<SurfaceHandle> lostSurfaces;
    SkyColour sky;
    int32_t liveTextures = 0;
};

ImageState& State() {
    static ImageState state;
    return state;
}

bool EqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// Runs one load from the options' source into `out`; false with AwLastError set.
bool RunLoad(const AwLoadOptions& options, bool texture, AwPixels& out) {
    AwLoadRequest request;
    request.texture = texture;
    request.flags = options.flags;
    request.keepRestoreHandle = options.restoreHandleOut != nullptr;
    uint32_t imageWidth = 0, imageHeight = 0;
    request.imageWidthOut = &imageWidth;
    request.imageHeightOut = &imageHeight;
    const int sources = (options.fileName ? 1 : 0) + (options.memory ? 1 : 0) + (options.restoreHandle ? 1 : 0);
    if (sources != 1 || (options.restoreHandle && (options.restoreHandleOut || options.sourceSize >= 0))) {
        AwSetLastError(kAwBadOptions);
        return false;
    }
    if (options.restoreHandle) return AwReloadFromRestoreHandle(options.restoreHandle, request, out);

    std::vector<uint8_t> file;
    const uint8_t* block = nullptr;
    int64_t size = 0;
    if (options.fileName) {
        if (!platform::ReadWholeFile(platform::Files(), options.fileName, file)) {
            AwSetLastError(kAwOpenFailed);
            return false;
        }
        block = file.data();
        size = static_cast<int64_t>(file.size());
    } else {
        // A block of memory cannot tell its own size: without x it is not read at all.
        if (options.sourceSize < 0) {
            AwSetLastError(kAwBadOptions);
            return false;
        }
        block = static_cast<const uint8_t*>(options.memory);
        size = options.sourceSize;
    }
    if (options.sourceSize >= 0 && options.sourceSize < size) size = options.sourceSize;
    if (size > 0x7FFFFFFF) size = 0x7FFFFFFF;
    static const uint8_t kEmpty = 0;
    auto* memory = new MemoryByteMedium(block ? block : &kEmpty);
    auto* range = new SubrangeByteMedium(memory, static_cast<int32_t>(size));
    memory->Release();
    bool ok = false;
    AwImageLoader* loader = AwCreateLoaderFor(range);
    if (loader) {
        ok = AwLoadImage(loader, range, request, out, options.restoreHandleOut);
        loader->Release();
    }
    range->ReleaseBuffers();
    if (options.bytesUsedOut) *options.bytesUsedOut = range->Furthest();
    range->Release();
    if (ok) {
        if (options.widthOut) *options.widthOut = static_cast<int32_t>(texture ? out.width : imageWidth);
        if (options.heightOut) *options.heightOut = static_cast<int32_t>(texture ? out.height : imageHeight);
    }
    return ok;
}

void UnregisterHeader(ImageHeader& header) {
    if (!header.hBackup) return;
    if (header.DDSurface) UnregisterRestorableSurface(header.DDSurface);
    else if (header.D3DTexture) UnregisterRestorableTexture(header.D3DTexture);
}

void ReleaseSurface(ImageState& s, SurfaceHandle surface) {
    if (!surface) return;
    s.surfacePixels.erase(surface);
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
    std::string seen;
    const auto once = [&seen](char c) {
        if (seen.find(c) != std::string::npos) return false;
        seen += c;
        return true;
    };
    const auto hasAny = [&seen](const char* set) { return seen.find_first_of(set) != std::string::npos; };
    for (const char* c = letters ? letters : ""; *c; ++c) {
        bool ok = true;
        switch (*c) {
        case 's':
        case 'p':
            ok = !hasAny("spr") && once(*c);
            if (!ok) break;
            if (*c == 's') options.fileName = va_arg(args, const char*);
            else options.memory = va_arg(args, const void*);
            break;
        case 'r':
            ok = !hasAny("sprxNB") && once('r');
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
        case 'X': ok = once('X') && (outs.imageWidth = va_arg(args, unsigned*), true); break;
        case 'Y': ok = once('Y') && (outs.imageHeight = va_arg(args, unsigned*), true); break;
        case 'W': ok = once('W') && (outs.width = va_arg(args, unsigned*), true); break;
        case 'H': ok = once('H') && (outs.height = va_arg(args, unsigned*), true); break;
        case 'B':
            ok = !hasAny("r") && once('B');
            if (ok) options.restoreHandleOut = va_arg(args, AwRestoreHandle**);
            break;
        case 't':
            ok = once('t');
            if (!ok) break;
            if (texture) options.targetTexture = va_arg(args, TextureHandle);
            else options.targetSurface = va_arg(args, SurfaceHandle);
            break;
        default: ok = false; break;
        }
        if (!ok) return false;
    }
    return hasAny("spr");
}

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
    if constexpr (std::is_same_v<Handle, TextureHandle>) {
        result = AwLoadTexture(options);
        if (result) {
            createdWidth = static_cast<uint32_t>(result->width);
            createdHeight = static_cast<uint32_t>(result->height);
        }
    } else {
        result = AwLoadSurface(options);
        if (const AwPixels* p = result ? AwSurfacePixels(result) : nullptr) {
            createdWidth = p->width;
            createdHeight = p->height;
        }
    }
    if (outs.bytesUsed) *outs.bytesUsed = static_cast<unsigned>(used);
    if (!result) return nullptr;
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

void ReleaseTexture(TextureHandle texture) {
    if (!texture) return;
    delete texture;
    --State().liveTextures;
}

void ReleaseImageHeader(ImageHeader* header) {
    if (!header) return;
    if (header->hBackup) {
        UnregisterHeader(*header);
        AwReleaseRestoreHandle(header->hBackup);
    }
    delete[] header->ImagePtr;
    ReleaseSurface(State(), header->DDSurface);
    ReleaseTexture(header->D3DTexture);
    *header = ImageHeader{};
}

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
    if (!path || length >= kImageHeaderNameSize) {
        header->ImageName[0] = 0;
        return false;
    }
    std::memcpy(header->ImageName, path, length + 1);
    return true;
}

const AwPixels* AwSurfacePixels(SurfaceHandle surface) {
    const ImageState& s = State();
    const auto found = s.surfacePixels.find(surface);
    return found == s.surfacePixels.end() ? nullptr : &found->second;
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

void RestoreRegisteredImages() {
    ImageState& s = State();
    for (RestoreEntry* head : s.surfaces.buckets) {
        for (RestoreEntry* e = head; e; e = e->next) {
            auto surface = static_cast<SurfaceHandle>(const_cast<void*>(e->key));
            const bool lost = IsSurfaceLost(surface) == DDERR_SURFACELOST || s.lostSurfaces.count(surface);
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

const char* CurrentGameModeName() {
    const ImageState& s = State();
    return s.gameModeNameSet ? s.gameModeName.c_str() : nullptr;
}
void SetCurrentGameModeName(const char* name) {
    ImageState& s = State();
    s.gameModeNameSet = name != nullptr;
    s.gameModeName = name ? name : "";
}

ImageHeader* AllocateImageHeader() {
    ImageState& s = State();
    if (s.count >= kMaxImageHeaders) return nullptr;
    ImageHeader& header = s.headers[s.count++];
    header = ImageHeader{};
    return &header;
}

int32_t GetImageHeaderIndexByName(const char* name) {
    if (!name) return -1;
    const ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) {
        if (EqualIgnoringCase(s.headers[i].ImageName, name)) return i;
    }
    return -1;
}

ImageHeader* GetImageHeader(int32_t number) {
    ImageState& s = State();
    return number >= 0 && number < s.count ? &s.headers[number] : nullptr;
}

int32_t NumImages() {
    return State().count;
}

int32_t GetTextureHandle(ImageHeader* header) {
    if (!header || !header->D3DTexture) return 0;
    // Any nonzero value names the texture until the device exists.
    header->D3DHandle = static_cast<int32_t>(header - State().headers) + 1;
    return 1;
}

SurfaceHandle AwLoadSurface(const AwLoadOptions& options) {
    shell::LogServiceCall("AwLoadSurface");
    AwPixels pixels;
    if (!RunLoad(options, false, pixels)) return nullptr;
    ImageState& s = State();
    SurfaceHandle surface = options.targetSurface;
    if (!surface) surface = CreateImageSurface(static_cast<int32_t>(pixels.width), static_cast<int32_t>(pixels.height));
    s.surfacePixels[surface] = std::move(pixels);
    return surface;
}

TextureHandle AwLoadTexture(const AwLoadOptions& options) {
    shell::LogServiceCall("AwLoadTexture");
    AwPixels pixels;
    if (!RunLoad(options, true, pixels)) return nullptr;
    TextureHandle texture = options.targetTexture;
    if (!texture) {
        texture = new Texture;
        ++State().liveTextures;
    }
    texture->width = static_cast<int32_t>(pixels.width);
    texture->height = static_cast<int32_t>(pixels.height);
    texture->pixels = std::move(pixels);
    return texture;
}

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

void DeallocateAllImages() {
    shell::LogServiceCall("DeallocateAllImages");
    ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) ReleaseImageHeader(&s.headers[i]);
    s.count = 0;
}

void DrawSmallFontStringCentred(const char*, int32_t, int32_t, int32_t) {
    shell::LogServiceCall("DrawSmallFontStringCentred");
}

SkyColour& GetSkyColour() {
    return State().sky;
}

int32_t LiveImageObjects() {
    return State().liveTextures + AwLiveObjects() + LiveImageSurfaces();
}

void ResetImages() {
    ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) ReleaseImageHeader(&s.headers[i]);
    s.count = 0;
    s.surfaces.Clear();
    s.textures.Clear();
    s.surfacePixels.clear();
    s.lostSurfaces.clear();
    ResetImageLoader();
    s.sky = SkyColour{};
    s.gameModeName.clear();
    s.gameModeNameSet = false;
}

}  // namespace kov::render
