#include "render/images.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "shell/core/call_log.h"

namespace kov::render {

struct Texture {
    int32_t width = 0;
    int32_t height = 0;
};

struct AwRestoreHandle {
    std::string source;
};

namespace {

struct Registration {
    SurfaceHandle surface = nullptr;
    TextureHandle texture = nullptr;
    AwRestoreHandle* handle = nullptr;
    std::string comment;
};

struct ImageState {
    int32_t direct3DMode = 2;
    int32_t direct3DDeviceKind = 1;
    int32_t displayBitsPerPixel = 16;
    std::string gameModeName;
    bool gameModeNameSet = false;

    ImageHeader headers[kMaxImageHeaders];
    int32_t count = 0;
    std::vector<Registration> registry;
    std::vector<uint8_t> palette;
    std::vector<RecordedBlit> blits;
    SkyColour sky;
    int32_t liveObjects = 0;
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

uint32_t LittleWord(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The source's bytes, or false when there are none to read.
bool ReadSource(const AwLoadOptions& options, std::vector<uint8_t>& bytes) {
    if (options.memory) {
        if (options.sourceSize <= 0) return false;
        const auto* first = static_cast<const uint8_t*>(options.memory);
        bytes.assign(first, first + options.sourceSize);
        return true;
    }
    if (!options.fileName) return false;
    if (!platform::ReadWholeFile(platform::Files(), options.fileName, bytes)) return false;
    if (options.sourceSize >= 0 && bytes.size() > static_cast<uint64_t>(options.sourceSize))
        bytes.resize(static_cast<size_t>(options.sourceSize));
    return !bytes.empty();
}

// The size a BMP states in its header; 0 x 0 for other formats, whose readers are not built yet.
void ImageSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    width = height = 0;
    if (bytes.size() >= 26 && bytes[0] == 'B' && bytes[1] == 'M') {
        width = static_cast<int32_t>(LittleWord(bytes, 18));
        height = static_cast<int32_t>(LittleWord(bytes, 22));
        if (height < 0) height = height == INT32_MIN ? 0 : -height;
        if (width < 0) width = 0;
    }
}

bool LoadSource(const AwLoadOptions& options, int32_t& width, int32_t& height) {
    std::vector<uint8_t> bytes;
    if (!ReadSource(options, bytes)) return false;
    ImageSize(bytes, width, height);
    if (options.widthOut) *options.widthOut = width;
    if (options.heightOut) *options.heightOut = height;
    if (options.restoreHandleOut) {
        *options.restoreHandleOut = new AwRestoreHandle{options.fileName ? options.fileName : "(memory)"};
        ++State().liveObjects;
    }
    return true;
}

void Unregister(ImageState& s, const ImageHeader& header) {
    for (size_t i = 0; i < s.registry.size(); ++i) {
        const Registration& r = s.registry[i];
        if ((header.DDSurface && r.surface == header.DDSurface) || (header.D3DTexture && r.texture == header.D3DTexture)) {
            s.registry.erase(s.registry.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void ReleaseImageHeader(ImageState& s, ImageHeader& header) {
    if (header.hBackup) {
        Unregister(s, header);
        delete header.hBackup;
        --s.liveObjects;
    }
    if (header.ImagePtr) delete[] header.ImagePtr;
    if (header.DDSurface) ReleaseDDSurface(header.DDSurface);
    if (header.D3DTexture) {
        delete header.D3DTexture;
        --s.liveObjects;
    }
    header = ImageHeader{};
}

}  // namespace

int32_t Direct3DMode() {
    return State().direct3DMode;
}
void SetDirect3DMode(int32_t mode) {
    State().direct3DMode = mode;
}
int32_t Direct3DDeviceKind() {
    return State().direct3DDeviceKind;
}
void SetDirect3DDeviceKind(int32_t kind) {
    State().direct3DDeviceKind = kind;
}
int32_t DisplayBitsPerPixel() {
    return State().displayBitsPerPixel;
}
void SetDisplayBitsPerPixel(int32_t bits) {
    State().displayBitsPerPixel = bits;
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
    int32_t width = 0;
    int32_t height = 0;
    if (!LoadSource(options, width, height)) return nullptr;
    return CreateImageSurface(width, height);
}

TextureHandle AwLoadTexture(const AwLoadOptions& options) {
    shell::LogServiceCall("AwLoadTexture");
    int32_t width = 0;
    int32_t height = 0;
    if (!LoadSource(options, width, height)) return nullptr;
    ++State().liveObjects;
    return new Texture{width, height};
}

void RegisterRestorableSurface(SurfaceHandle surface, AwRestoreHandle* handle, const char*, int,
                               const std::string& comment) {
    State().registry.push_back(Registration{surface, nullptr, handle, comment});
}

void RegisterRestorableTexture(TextureHandle texture, AwRestoreHandle* handle, const char*, int,
                               const std::string& comment) {
    State().registry.push_back(Registration{nullptr, texture, handle, comment});
}

int32_t NumRestorableImages() {
    return static_cast<int32_t>(State().registry.size());
}

void DeallocateAllImages() {
    shell::LogServiceCall("DeallocateAllImages");
    ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) ReleaseImageHeader(s, s.headers[i]);
    s.count = 0;
}

void LoadDisplayPalette(const uint8_t* palette) {
    shell::LogServiceCall("LoadDisplayPalette");
    ImageState& s = State();
    if (palette) s.palette.assign(palette, palette + 768);
}

const std::vector<uint8_t>& LastDisplayPalette() {
    return State().palette;
}

void ClearBackBuffer(int32_t) {
    shell::LogServiceCall("ClearBackBuffer");
}

void ColourFillBackBufferRect(int32_t, const Rect&) {
    shell::LogServiceCall("ColourFillBackBufferRect");
}

void BlitToBackBuffer(SurfaceHandle source, const Rect& from, const Rect& to) {
    if (!source) return;
    State().blits.push_back(RecordedBlit{from, to});
}

std::vector<RecordedBlit> TakeRecordedBlits() {
    std::vector<RecordedBlit> taken;
    taken.swap(State().blits);
    return taken;
}

void DrawSmallFontStringCentred(const char*, int32_t, int32_t, int32_t) {
    shell::LogServiceCall("DrawSmallFontStringCentred");
}

SkyColour& GetSkyColour() {
    return State().sky;
}

int32_t LiveImageObjects() {
    return State().liveObjects + LiveImageSurfaces();
}

void ResetImages() {
    ImageState& s = State();
    for (int32_t i = 0; i < s.count; ++i) ReleaseImageHeader(s, s.headers[i]);
    s.count = 0;
    s.registry.clear();
    s.palette.clear();
    s.blits.clear();
    s.sky = SkyColour{};
    s.direct3DMode = 2;
    s.direct3DDeviceKind = 1;
    s.displayBitsPerPixel = 16;
    s.gameModeName.clear();
    s.gameModeNameSet = false;
}

}  // namespace kov::render
