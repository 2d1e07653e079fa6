/*
 * Holds the backend-independent half of a 3D device: Create binds it to a display surface,
 * textures are copied out of surfaces into ARGB texels, and execute buffers are filled under a
 * lock, described by SetExecuteData and then run. Execute passes a buffer to RunExecuteBuffer with
 * this object as the sink, and OnTriangles forwards each batch to the backend's DrawBatch. The
 * render states live in a member that is handed to each run and put back to defaults by Create. A
 * run needs a created device, an open scene, an unlocked buffer and a target that is not lost.
 */
#include "platform/execute_device.h"

#include <cmath>

namespace kov::platform {

// The sign of the cross product of two edges gives the winding. For (0,0), (10,0), (0,10) it is
// 10*10 - 0*0 = 100, so Clockwise removes the triangle and CounterClockwise keeps it. A zero area
// passes neither comparison, so degenerate triangles are kept in both modes.
bool IsCulled(uint32_t cullMode, const TLVertex& a, const TLVertex& b, const TLVertex& c) {
    if (cullMode != Cull::Clockwise && cullMode != Cull::CounterClockwise) return false;
    // Positive: clockwise as seen on a screen whose y grows downwards.
    const double area = (double{b.sx} - a.sx) * (double{c.sy} - a.sy) - (double{c.sx} - a.sx) * (double{b.sy} - a.sy);
    return cullMode == Cull::Clockwise ? area > 0 : area < 0;
}

bool UsesPerspective(const RenderStates& states, const TLVertex& a, const TLVertex& b, const TLVertex& c) {
    if (!states.perspective) return false;
    for (const TLVertex* v : {&a, &b, &c}) {
        // Written as a negated "greater than" so that NaN is refused along with zero and negative
        // values. One unusable vertex turns perspective off for the whole triangle.
        if (!(v->rhw > 0.0f) || !std::isfinite(v->rhw)) return false;
    }
    return true;
}

Device3DInfo ExecuteDevice::StandardDevice() {
    Device3DInfo info;
    info.name = "Hardware 3D";
    info.description = "Hardware-accelerated 3D device";
    info.identity[0] = 0x33;
    info.hardware = true;
    info.colourModel = ColourModel::Rgb;
    info.depthBits = kDepthBits16 | kDepthBits24 | kDepthBits32;
    info.maxTextureWidth = kMaxTextureSide;
    info.maxTextureHeight = kMaxTextureSide;
    return info;
}

std::vector<TextureFormatInfo> ExecuteDevice::StandardTextureFormats() {
    return {
        {kTextureRgb, 16, 0xF800, 0x07E0, 0x001F, 0},
        {kTextureRgb, 16, 0x7C00, 0x03E0, 0x001F, 0},
        {kTextureRgb | kTextureAlphaPixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
        {kTextureRgb | kTextureAlphaPixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
        {kTextureRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    };
}

// The display is kept by reference, so it has to outlive the device.
ExecuteDevice::ExecuteDevice(MemoryDisplay& display)
    : display_(display), devices_{StandardDevice()}, formats_(StandardTextureFormats()) {}

Device3DInfo ExecuteDevice::Info(int device) const {
    if (device < 0 || device >= DeviceCount()) return Device3DInfo{};
    return devices_[static_cast<size_t>(device)];
}

std::vector<TextureFormatInfo> ExecuteDevice::TextureFormats(int device) const {
    // The device index only decides between the list and nothing: all devices share the same
    // formats.
    if (device < 0 || device >= DeviceCount()) return {};
    return formats_;
}

void ExecuteDevice::SetDevices(std::vector<Device3DInfo> devices) {
    devices_ = std::move(devices);
}

void ExecuteDevice::SetTextureFormats(std::vector<TextureFormatInfo> formats) {
    formats_ = std::move(formats);
}

DisplayResult ExecuteDevice::Create(int device, SurfaceId target) {
    if (device < 0 || device >= DeviceCount()) return DisplayResult::NoDevice;
    SurfaceDesc desc;
    if (display_.Describe(target, desc) != DisplayResult::Ok || desc.role == SurfaceRole::Depth)
        return DisplayResult::InvalidParams;
    // Released only after the checks above, so a refused request leaves the existing device
    // running.
    if (created_) Release();
    // Set before OnCreated because Release returns at once while this is false; a backend that
    // gives up inside the hook can then call Release and have the cleanup run.
    created_ = true;
    target_ = target;
    viewport_ = Viewport{0, 0, desc.width, desc.height};
    states_ = RenderStates{};
    inScene_ = false;
    OnCreated();
    // A backend that could not set itself up has released the device again.
    return created_ ? DisplayResult::Ok : DisplayResult::Generic;
}

void ExecuteDevice::Release() {
    // ReleaseTexture erases the entry, so begin() is read afresh on each pass. Going through it,
    // rather than clearing the map, gives the backend its hooks for every texture before
    // OnReleased.
    if (!created_) return;
    while (!textures_.empty()) ReleaseTexture(textures_.begin()->first);
    buffers_.clear();
    OnReleased();
    created_ = false;
    target_ = 0;
    inScene_ = false;
}

DisplayResult ExecuteDevice::SetViewport(const Viewport& viewport) {
    if (!created_) return DisplayResult::NoDevice;
    if (viewport.width <= 0 || viewport.height <= 0) return DisplayResult::InvalidParams;
    viewport_ = viewport;
    return DisplayResult::Ok;
}

// Once Lock has succeeded, each way out has to unlock the source, including the refusal of an
// oversized surface.
DisplayResult ExecuteDevice::CopyTexels(SurfaceId source, TextureImage& image) {
    LockedSurface locked;
    const DisplayResult result = display_.Lock(source, locked);
    if (result != DisplayResult::Ok) return result;
    const MemoryDisplay::Surface* s = display_.Find(source);
    if (locked.width > kMaxTextureSide || locked.height > kMaxTextureSide) {
        display_.Unlock(source);
        return DisplayResult::Unsupported;
    }
    image.width = locked.width;
    image.height = locked.height;
    image.texels.resize(static_cast<size_t>(locked.width) * static_cast<size_t>(locked.height));
    const int bytes = BytesPerPixel(locked.format);
    for (int y = 0; y < locked.height; ++y) {
        // Source rows are pitch bytes apart, while the texels are packed without gaps: with width
        // 4, x = 1 and y = 2 go to index 9.
        const uint8_t* row = locked.pixels + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch);
        for (int x = 0; x < locked.width; ++x) {
            const uint8_t* p = row + x * bytes;
            // The low byte comes first: bytes 0x1F, 0xF8 make the pixel 0xF81F.
            uint32_t pixel = p[0] | (p[1] << 8);
            if (bytes == 4) pixel |= (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
            uint32_t argb = UnpackPixel(locked.format, pixel);
            // The key is compared with the raw pixel, in the surface's own format, not with the
            // unpacked colour. A match clears only alpha, so 0xFF00FF00 becomes 0x0000FF00.
            if (s && s->colourKey && pixel == *s->colourKey) argb &= 0x00FFFFFFu;
            image.texels[static_cast<size_t>(y) * static_cast<size_t>(locked.width) + static_cast<size_t>(x)] = argb;
        }
    }
    display_.Unlock(source);
    return DisplayResult::Ok;
}

DisplayResult ExecuteDevice::CreateTexture(SurfaceId source, TextureId& out) {
    out = 0;
    if (!created_) return DisplayResult::NoDevice;
    TextureImage image;
    const DisplayResult result = CopyTexels(source, image);
    if (result != DisplayResult::Ok) return result;
    // Taken after the copy, so a failed copy uses up no id. Ids start at 1, which leaves the 0 in
    // out to mean that no texture was made.
    const TextureId id = nextTexture_++;
    auto& stored = textures_[id] = std::move(image);
    if (!OnTextureLoaded(id, stored)) {
        // The normal release path runs here too, so a backend gets BeforeTextureChange and
        // OnTextureReleased even for a texture it has just refused.
        ReleaseTexture(id);
        return DisplayResult::OutOfMemory;
    }
    out = id;
    return DisplayResult::Ok;
}

DisplayResult ExecuteDevice::LoadTexture(TextureId texture, SurfaceId source) {
    auto it = textures_.find(texture);
    if (it == textures_.end()) return DisplayResult::InvalidParams;
    // Copied into a separate image first, so a source that cannot be locked or is too large leaves
    // the old texels in place.
    TextureImage image;
    const DisplayResult result = CopyTexels(source, image);
    if (result != DisplayResult::Ok) return result;
    BeforeTextureChange(it->second);
    // Moving the whole image also replaces unit, so no filtered channels cached from the old
    // texels survive.
    it->second = std::move(image);
    return OnTextureLoaded(texture, it->second) ? DisplayResult::Ok : DisplayResult::OutOfMemory;
}

// The id is taken by value because Release passes the key of the very entry erased here. By the
// time OnTextureReleased runs, FindTexture no longer knows the id.
void ExecuteDevice::ReleaseTexture(TextureId texture) {
    auto it = textures_.find(texture);
    if (it == textures_.end()) return;
    BeforeTextureChange(it->second);
    textures_.erase(it);
    OnTextureReleased(texture);
}

// The pointer stays valid until the texture is released, since map entries do not move;
// LoadTexture changes the image behind it in place.
const TextureImage* ExecuteDevice::FindTexture(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

DisplayResult ExecuteDevice::CreateExecuteBuffer(uint32_t size, ExecuteBufferId& out) {
    out = 0;
    if (!created_) return DisplayResult::NoDevice;
    constexpr uint32_t kMaxBufferSize = 1u << 20;
    if (size == 0 || size > kMaxBufferSize) return DisplayResult::InvalidParams;
    const ExecuteBufferId id = nextBuffer_++;
    buffers_[id].bytes.assign(size, 0);
    out = id;
    return DisplayResult::Ok;
}

// The bytes are sized once, at creation, so the pointer holds until the buffer or the device is
// released. Execute refuses the buffer until it is unlocked.
DisplayResult ExecuteDevice::LockExecuteBuffer(ExecuteBufferId id, uint8_t*& bytes, uint32_t& size) {
    bytes = nullptr;
    size = 0;
    auto it = buffers_.find(id);
    if (it == buffers_.end()) return DisplayResult::InvalidParams;
    if (it->second.locked) return DisplayResult::Locked;
    it->second.locked = true;
    bytes = it->second.bytes.data();
    size = static_cast<uint32_t>(it->second.bytes.size());
    return DisplayResult::Ok;
}

DisplayResult ExecuteDevice::UnlockExecuteBuffer(ExecuteBufferId id) {
    auto it = buffers_.find(id);
    if (it == buffers_.end()) return DisplayResult::InvalidParams;
    if (!it->second.locked) return DisplayResult::NotLocked;
    it->second.locked = false;
    return DisplayResult::Ok;
}

DisplayResult ExecuteDevice::SetExecuteData(ExecuteBufferId id, const ExecuteData& data) {
    auto it = buffers_.find(id);
    if (it == buffers_.end()) return DisplayResult::InvalidParams;
    const uint64_t size = it->second.bytes.size();
    // Summed in 64 bits so that large values cannot wrap: offset 0xFFFFFFFF plus length 2 would be
    // 1 in 32 bits and pass. Execute relies on these bounds when it slices the bytes for a
    // recording.
    if (uint64_t{data.vertexOffset} + uint64_t{data.vertexCount} * kTLVertexSize > size ||
        uint64_t{data.instructionOffset} + data.instructionLength > size)
        return DisplayResult::InvalidParams;
    it->second.data = data;
    return DisplayResult::Ok;
}

void ExecuteDevice::ReleaseExecuteBuffer(ExecuteBufferId id) {
    buffers_.erase(id);
}

DisplayResult ExecuteDevice::BeginScene() {
    if (!created_) return DisplayResult::NoDevice;
    // Scenes do not nest; a second begin fails and leaves the first one open.
    if (inScene_) return DisplayResult::Generic;
    inScene_ = true;
    return DisplayResult::Ok;
}

DisplayResult ExecuteDevice::EndScene() {
    if (!created_) return DisplayResult::NoDevice;
    if (!inScene_) return DisplayResult::Generic;
    inScene_ = false;
    return DisplayResult::Ok;
}

DisplayResult ExecuteDevice::Execute(ExecuteBufferId id) {
    if (!created_) return DisplayResult::NoDevice;
    auto it = buffers_.find(id);
    if (it == buffers_.end()) return DisplayResult::InvalidParams;
    if (it->second.locked) return DisplayResult::Locked;
    if (!inScene_) return DisplayResult::Generic;
    // Looked up again on every run, because the surface may have gone or been lost since Create.
    const MemoryDisplay::Surface* target = display_.Find(target_);
    if (!target) return DisplayResult::Generic;
    if (target->lost) return DisplayResult::SurfaceLost;
    OnBeforeExecute();
    // Counts runs that were started, including those whose outcome is not ok.
    ++executes_;
    const ExecuteOutcome outcome = RunExecuteBuffer(it->second.bytes, it->second.data, states_, processed_, *this);
    if (recording_) {
        if (recorded_.size() >= kMaxRecordedExecutes) recorded_.erase(recorded_.begin());
        // The buffer up to the end of what it says it holds: a test reads the vertices and instructions.
        const ExecuteData& d = it->second.data;
        // The larger of the two end offsets: vertices ending at 128 and instructions at 128 with
        // length 40 give 168 bytes. Failed runs are recorded as well, with their outcome.
        const size_t used = std::max<size_t>(d.vertexOffset + d.vertexCount * kTLVertexSize,
                                             size_t{d.instructionOffset} + d.instructionLength);
        recorded_.push_back(RecordedExecute{
            std::vector<uint8_t>(it->second.bytes.begin(), it->second.bytes.begin() + static_cast<std::ptrdiff_t>(used)),
            d, outcome});
    }
    return outcome.ok ? DisplayResult::Ok : DisplayResult::InvalidParams;
}

std::vector<RecordedExecute> ExecuteDevice::TakeRecordedExecutes() {
    std::vector<RecordedExecute> taken;
    // The swap leaves the member empty for the next take; whether recording is on does not change.
    taken.swap(recorded_);
    return taken;
}

// Nothing to do, since OnTriangles gives DrawBatch the full current states with each batch.
void ExecuteDevice::OnStateChanged(const RenderStates&) {}

void ExecuteDevice::OnTriangles(std::span<const TLVertex> vertices, std::span<const Triangle> triangles) {
    // Counts triangles as they are handed over, before the backend decides which to cull.
    triangles_ += triangles.size();
    DrawBatch(states_, vertices, triangles);
}

}  // namespace kov::platform
