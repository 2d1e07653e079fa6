/*
 * Implements a display whose surfaces are plain memory: pixels in byte vectors, depth in float
 * vectors, all kept in one map by id. Open comes first, then SetMode, whose size and depth the
 * primary surface takes when it is created. Drawing goes through Lock and Unlock, Fill or Blit,
 * and a picture reaches Show by a Flip or by a Blit onto the primary. CPU access to pixels is
 * bracketed by BeforeCpuAccess and AfterCpuWrite, so these hooks learn what is about to be read or
 * replaced. Lost surfaces refuse drawing until Restore, and injected faults can make chosen calls
 * fail.
 */
#include "platform/memory_display.h"

#include <algorithm>
#include <cstring>

#include "platform/large_pages.h"

namespace kov::platform {
namespace {

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits at the bottom: 5-bit 16 gives
// 128 | 4 = 132, and 6-bit 32 gives 128 | 2 = 130. Other widths pass through unchanged.
uint8_t Expand(uint32_t value, int bits) {
    // Bit replication, so full intensity stays 255.
    if (bits == 5) return static_cast<uint8_t>((value << 3) | (value >> 2));
    if (bits == 6) return static_cast<uint8_t>((value << 2) | (value >> 4));
    return static_cast<uint8_t>(value);
}

// Right and bottom are exclusive, so a rectangle may end exactly at the width or height. Empty and
// inverted ones are refused, which also keeps Blit from dividing by a zero width or height.
bool RectInside(const SurfaceRect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
           r.top < r.bottom;
}

// Pixels are put together byte by byte, lowest byte first, so the result depends on neither the
// alignment of the row nor the byte order of the processor. x counts pixels, and any size other
// than 2 is read as 4 bytes.
uint32_t ReadPixel(const uint8_t* row, int x, int bytes) {
    if (bytes == 2) return static_cast<uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    const uint8_t* p = row + x * 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WritePixel(uint8_t* row, int x, int bytes, uint32_t pixel) {
    if (bytes == 2) {
        row[x * 2] = static_cast<uint8_t>(pixel);
        row[x * 2 + 1] = static_cast<uint8_t>(pixel >> 8);
        return;
    }
    uint8_t* p = row + x * 4;
    p[0] = static_cast<uint8_t>(pixel);
    p[1] = static_cast<uint8_t>(pixel >> 8);
    p[2] = static_cast<uint8_t>(pixel >> 16);
    p[3] = static_cast<uint8_t>(pixel >> 24);
}

// Equal formats return the pixel untouched, unused bits included. Otherwise it goes through 8-bit
// channels: 0xF800 in R5G6B5 becomes 0xFF0000 in X8R8G8B8, and the unused bits of the result are
// 0.
uint32_t Convert(PixelFormat from, PixelFormat to, uint32_t pixel) {
    if (from == to) return pixel;
    const uint32_t argb = UnpackPixel(from, pixel);
    return PackPixel(to, static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb));
}

}  // namespace

const char* DisplayResultName(DisplayResult result) {
    switch (result) {
        case DisplayResult::Ok: return "ok";
        case DisplayResult::SurfaceLost: return "surface lost";
        case DisplayResult::StillDrawing: return "still drawing";
        case DisplayResult::InvalidParams: return "invalid parameters";
        case DisplayResult::OutOfMemory: return "out of memory";
        case DisplayResult::Unsupported: return "unsupported";
        case DisplayResult::NotLocked: return "not locked";
        case DisplayResult::Locked: return "locked";
        case DisplayResult::NoDevice: return "no device";
        case DisplayResult::InvalidMode: return "invalid mode";
        case DisplayResult::Generic: return "failure";
    }
    return "?";
}

int BytesPerPixel(PixelFormat format) {
    return format == PixelFormat::X8R8G8B8 ? 4 : 2;
}

int BitsPerPixel(PixelFormat format) {
    return format == PixelFormat::X8R8G8B8 ? 32 : 16;
}

PixelLayout LayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::R5G6B5: return PixelLayout{16, 0xF800, 0x07E0, 0x001F, 0};
        case PixelFormat::X1R5G5B5: return PixelLayout{16, 0x7C00, 0x03E0, 0x001F, 0};
        case PixelFormat::X8R8G8B8: return PixelLayout{32, 0xFF0000, 0xFF00, 0xFF, 0};
    }
    return PixelLayout{};
}

// Low bits are cut off, not rounded, so a channel value of 7 becomes 0 in five bits. Values
// widened by UnpackPixel come back exactly: 16 widens to 132, and 132 >> 3 is 16 again.
uint32_t PackPixel(PixelFormat format, uint8_t r, uint8_t g, uint8_t b) {
    switch (format) {
        case PixelFormat::R5G6B5: return static_cast<uint32_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        case PixelFormat::X1R5G5B5: return static_cast<uint32_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        case PixelFormat::X8R8G8B8: return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
    return 0;
}

// The result is 0xAARRGGBB with alpha always 255; the unused bits of the pixel are ignored.
uint32_t UnpackPixel(PixelFormat format, uint32_t p) {
    uint32_t r = 0, g = 0, b = 0;
    switch (format) {
        case PixelFormat::R5G6B5:
            r = Expand((p >> 11) & 31, 5);
            g = Expand((p >> 5) & 63, 6);
            b = Expand(p & 31, 5);
            break;
        case PixelFormat::X1R5G5B5:
            r = Expand((p >> 10) & 31, 5);
            g = Expand((p >> 5) & 31, 5);
            b = Expand(p & 31, 5);
            break;
        case PixelFormat::X8R8G8B8:
            r = (p >> 16) & 255;
            g = (p >> 8) & 255;
            b = p & 255;
            break;
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::vector<DisplayMode> StandardDisplayModes() {
    std::vector<DisplayMode> modes;
    const DisplayMode sizes[] = {{640, 480, 0},  {800, 600, 0},   {1024, 768, 0},
                                 {1280, 720, 0}, {1280, 1024, 0}, {1920, 1080, 0}};
    // Lists all sizes at 16 bits first, then the same sizes at 32.
    for (int bits : {16, 32}) {
        for (DisplayMode m : sizes) {
            m.bits = bits;
            modes.push_back(m);
        }
    }
    return modes;
}

DisplayDeviceInfo StandardDisplayDevice() {
    DisplayDeviceInfo primary;
    primary.primary = true;
    primary.has3D = true;
    primary.renderBits = kRenderBits16 | kRenderBits24 | kRenderBits32;
    primary.name = "display";
    primary.description = "Primary display";
    return primary;
}

MemoryDisplay::MemoryDisplay() : devices_{StandardDisplayDevice()}, modes_(StandardDisplayModes()) {}

int MemoryDisplay::DeviceCount() const {
    return static_cast<int>(devices_.size());
}

DisplayDeviceInfo MemoryDisplay::Device(int index) const {
    if (index < 0 || index >= DeviceCount()) return DisplayDeviceInfo{};
    return devices_[static_cast<size_t>(index)];
}

std::vector<DisplayMode> MemoryDisplay::Modes(int device) const {
    if (device < 0 || device >= DeviceCount()) return {};
    // A device's own list replaces the shared one entirely, so an empty own list means the device
    // offers no modes.
    if (const auto own = deviceModes_.find(device); own != deviceModes_.end()) return own->second;
    return modes_;
}

void MemoryDisplay::SetDeviceModes(int device, std::vector<DisplayMode> modes) {
    deviceModes_[device] = std::move(modes);
}

void MemoryDisplay::SetDevices(std::vector<DisplayDeviceInfo> devices) {
    devices_ = std::move(devices);
}

void MemoryDisplay::SetModes(std::vector<DisplayMode> modes) {
    modes_ = std::move(modes);
}

// Only one fault is armed at a time: a new call replaces the previous one, and a count of 0 or
// less disarms it.
void MemoryDisplay::InjectFault(FaultPoint point, DisplayResult result, int times) {
    faultPoint_ = point;
    faultResult_ = result;
    faultTimes_ = times;
}

// Uses up one failure when the armed point matches; with times at 2, the next two calls at that
// point fail and the third goes through. `result` is written only when this returns true. Callers
// ask before checking their own arguments, so a call that would have failed anyway still uses up a
// failure.
bool MemoryDisplay::Faulted(FaultPoint point, DisplayResult& result) {
    if (faultPoint_ != point || faultTimes_ <= 0) return false;
    result = faultResult_;
    if (--faultTimes_ == 0) faultPoint_ = FaultPoint::None;
    return true;
}

DisplayResult MemoryDisplay::Open(int device, const DisplaySettings& settings) {
    DisplayResult fault;
    if (Faulted(FaultPoint::Open, fault)) return fault;
    if (device < 0 || device >= DeviceCount()) return DisplayResult::NoDevice;
    open_ = true;
    openDevice_ = device;
    settings_ = settings;
    return DisplayResult::Ok;
}

void MemoryDisplay::Close() {
    // The ids are collected first because releasing erases from the map being walked. Back buffers
    // are in the list too: ReleaseSurface ignores them while their primary lives, and no longer
    // finds them once it has gone.
    std::vector<SurfaceId> ids;
    for (const auto& [id, surface] : surfaces_) ids.push_back(id);
    for (SurfaceId id : ids) ReleaseSurface(id);
    // Called after the surfaces are gone but while the display still counts as open.
    OnClosed();
    open_ = false;
}

DisplayResult MemoryDisplay::SetMode(const DisplayMode& mode) {
    DisplayResult fault;
    if (Faulted(FaultPoint::SetMode, fault)) return fault;
    if (!open_) return DisplayResult::NoDevice;
    // A window shows a picture of any size; the screen only the modes it offers.
    if (settings_.windowed) {
        if (mode.width <= 0 || mode.height <= 0 || mode.width > 8192 || mode.height > 8192 ||
            (mode.bits != 16 && mode.bits != 32))
            return DisplayResult::InvalidMode;
    } else if (const std::vector<DisplayMode> offered = Modes(openDevice_);
               std::find(offered.begin(), offered.end(), mode) == offered.end()) {
        return DisplayResult::InvalidMode;
    }
    // Reached only for an accepted mode, so a refused one leaves the old mode in force. Existing
    // surfaces keep their size and format; a primary picks up the new mode only when it is created
    // again.
    mode_ = mode;
    return DisplayResult::Ok;
}

MemoryDisplay::Surface* MemoryDisplay::Find(SurfaceId id) {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
}

const MemoryDisplay::Surface* MemoryDisplay::Find(SurfaceId id) const {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : &it->second;
}

// Creates a surface and, for a primary with one back buffer, the back buffer with it. `out` is 0,
// meaning no surface, on every failure.
DisplayResult MemoryDisplay::CreateSurface(const SurfaceDesc& asked, SurfaceId& out) {
    out = 0;
    DisplayResult fault;
    if (Faulted(FaultPoint::CreateSurface, fault)) return fault;
    if (!open_) return DisplayResult::NoDevice;
    SurfaceDesc desc = asked;
    const PixelFormat modeFormat = mode_.bits == 32 ? PixelFormat::X8R8G8B8 : PixelFormat::R5G6B5;
    // The primary must match the screen, so the size and format asked for are overwritten by the
    // mode's.
    if (desc.role == SurfaceRole::Primary) {
        desc.width = mode_.width;
        desc.height = mode_.height;
        desc.format = modeFormat;
    }
    // Surfaces larger than any picture the game makes are refused before anything is allocated.
    constexpr int kMaxSide = 8192;
    // The limit also keeps the arithmetic small: 8192 x 8192 at 4 bytes a pixel has a pitch of
    // 32768 and takes 256 MB.
    if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxSide || desc.height > kMaxSide)
        return DisplayResult::InvalidParams;
    if (desc.role == SurfaceRole::Depth && desc.depthBits != 16 && desc.depthBits != 24 && desc.depthBits != 32)
        return DisplayResult::InvalidParams;
    if (desc.backBuffers < 0 || desc.backBuffers > 1) return DisplayResult::InvalidParams;

    Surface surface;
    surface.desc = desc;
    if (desc.role == SurfaceRole::Depth) {
        // Depth is stored as floats whatever depthBits says, and starts at 1.0, the value
        // FillDepth writes. Such a surface has no pixels and no pitch, which is why the pixel
        // calls refuse the depth role.
        surface.depth.assign(static_cast<size_t>(desc.width) * static_cast<size_t>(desc.height), 1.0f);
    } else {
        // Rows are packed without padding: 640 pixels in R5G6B5 give a pitch of 1280.
        surface.pitch = desc.width * BytesPerPixel(desc.format);
        AssignZeroed(surface.pixels, static_cast<size_t>(surface.pitch) * static_cast<size_t>(desc.height));
    }
    const SurfaceId id = next_++;
    if (desc.role == SurfaceRole::Primary && desc.backBuffers == 1) {
        SurfaceDesc backDesc = desc;
        // The back buffer becomes an ordinary offscreen surface of the same size and format, so a
        // Blit onto it does not show anything until the Flip.
        backDesc.role = SurfaceRole::Offscreen;
        backDesc.backBuffers = 0;
        backDesc.renderTarget = desc.renderTarget;
        Surface back;
        back.desc = backDesc;
        back.pitch = surface.pitch;
        AssignZeroed(back.pixels, surface.pixels.size());
        // The owner marks it as part of a chain, so ReleaseSurface will not free it separately.
        back.owner = id;
        const SurfaceId backId = next_++;
        surfaces_.emplace(backId, std::move(back));
        // The link must be set before the primary is moved into the map below, or the stored copy
        // would lack it.
        surface.attachedBack = backId;
    }
    surfaces_.emplace(id, std::move(surface));
    out = id;
    return DisplayResult::Ok;
}

DisplayResult MemoryDisplay::AttachedBackBuffer(SurfaceId primary, SurfaceId& out) {
    out = 0;
    const Surface* s = Find(primary);
    if (!s || !s->attachedBack) return DisplayResult::InvalidParams;
    out = s->attachedBack;
    return DisplayResult::Ok;
}

// Links a depth surface to a target by id without taking ownership; a second call replaces the
// link. Both must have the same size, since depth values are laid out by width and height alone.
DisplayResult MemoryDisplay::AttachDepth(SurfaceId target, SurfaceId depth) {
    Surface* t = Find(target);
    const Surface* d = Find(depth);
    if (!t || !d || d->desc.role != SurfaceRole::Depth || t->desc.role == SurfaceRole::Depth)
        return DisplayResult::InvalidParams;
    if (d->desc.width != t->desc.width || d->desc.height != t->desc.height) return DisplayResult::InvalidParams;
    t->attachedDepth = depth;
    return DisplayResult::Ok;
}

// Removes a surface together with its back buffer and clears links to it. A back buffer has none
// of its own, so the recursion goes one level deep.
void MemoryDisplay::ReleaseLocked(SurfaceId id) {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return;
    // Copied now because the erase below destroys the surface that holds it.
    const SurfaceId back = it->second.attachedBack;
    // Comes before the erase, so the hook can still look the surface up.
    OnSurfaceReleased(id);
    surfaces_.erase(it);
    // Targets that used this surface for depth go back to having none, so no stale id remains.
    for (auto& [otherId, other] : surfaces_) {
        if (other.attachedDepth == id) other.attachedDepth = 0;
    }
    // The chain's back buffer goes with its primary.
    if (back) ReleaseLocked(back);
}

void MemoryDisplay::ReleaseSurface(SurfaceId id) {
    const Surface* s = Find(id);
    // An attached back buffer lives as long as its primary.
    if (!s || s->owner) return;
    ReleaseLocked(id);
}

bool MemoryDisplay::SurfaceExists(SurfaceId id) const {
    return Find(id) != nullptr;
}

DisplayResult MemoryDisplay::Describe(SurfaceId id, SurfaceDesc& out) const {
    const Surface* s = Find(id);
    if (!s) return DisplayResult::InvalidParams;
    out = s->desc;
    return DisplayResult::Ok;
}

// Gives direct access to the pixel memory, with no copy made. Locks do not nest: a second one
// returns Locked, and Fill and Blit refuse the surface until Unlock.
DisplayResult MemoryDisplay::Lock(SurfaceId id, LockedSurface& out) {
    out = LockedSurface{};
    DisplayResult fault;
    if (Faulted(FaultPoint::Lock, fault)) return fault;
    Surface* s = Find(id);
    if (!s || s->desc.role == SurfaceRole::Depth) return DisplayResult::InvalidParams;
    if (s->lost) return DisplayResult::SurfaceLost;
    if (s->locked) return DisplayResult::Locked;
    // False because the caller may read the old pixels or change only some of them, so they must
    // be current.
    BeforeCpuAccess(id, *s, false);
    s->locked = true;
    out.pixels = s->pixels.data();
    out.pitch = s->pitch;
    out.width = s->desc.width;
    out.height = s->desc.height;
    out.format = s->desc.format;
    return DisplayResult::Ok;
}

DisplayResult MemoryDisplay::Unlock(SurfaceId id) {
    Surface* s = Find(id);
    if (!s) return DisplayResult::InvalidParams;
    if (!s->locked) return DisplayResult::NotLocked;
    s->locked = false;
    // No colour is passed, since the caller may have written anything through the pointer.
    AfterCpuWrite(id, *s, std::nullopt);
    return DisplayResult::Ok;
}

// Fills a rectangle, or the whole surface when rect is null. The pixel value is already in the
// surface's format; 16-bit surfaces take its low 16 bits.
DisplayResult MemoryDisplay::Fill(SurfaceId id, const SurfaceRect* rect, uint32_t pixel) {
    DisplayResult fault;
    if (Faulted(FaultPoint::Fill, fault)) return fault;
    Surface* s = Find(id);
    if (!s || s->desc.role == SurfaceRole::Depth) return DisplayResult::InvalidParams;
    if (s->lost) return DisplayResult::SurfaceLost;
    if (s->locked) return DisplayResult::Locked;
    const SurfaceRect all{0, 0, s->desc.width, s->desc.height};
    const SurfaceRect r = rect ? *rect : all;
    if (!RectInside(r, s->desc.width, s->desc.height)) return DisplayResult::InvalidParams;
    const bool whole = r == all;
    // A whole fill replaces every pixel, so the hook is told that the old contents are not needed.
    BeforeCpuAccess(id, *s, whole);
    const int bytes = BytesPerPixel(s->desc.format);
    // The first row pixel by pixel, the others copied from it: every frame starts with a whole fill.
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * static_cast<size_t>(bytes);
    const uint8_t* first = nullptr;
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = s->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(s->pitch);
        uint8_t* span = row + static_cast<size_t>(r.left) * static_cast<size_t>(bytes);
        if (first) {
            // Source and target lie in different rows and so never overlap, as memcpy requires.
            // For columns 2 to 5 at 4 bytes a pixel, 12 bytes are copied to 8 bytes into the row.
            std::memcpy(span, first, rowBytes);
            continue;
        }
        for (int x = r.left; x < r.right; ++x) WritePixel(row, x, bytes, pixel);
        first = span;
    }
    // Only a whole fill leaves a single known colour to report; after a partial one the rest of
    // the surface may differ.
    AfterCpuWrite(id, *s, whole ? std::optional<uint32_t>(pixel) : std::nullopt);
    return DisplayResult::Ok;
}

DisplayResult MemoryDisplay::FillDepth(SurfaceId id) {
    Surface* s = Find(id);
    if (!s || s->desc.role != SurfaceRole::Depth) return DisplayResult::InvalidParams;
    if (s->lost) return DisplayResult::SurfaceLost;
    std::fill(s->depth.begin(), s->depth.end(), 1.0f);
    OnDepthFilled(id, *s);
    return DisplayResult::Ok;
}

// Copies a rectangle between surfaces, stretching by nearest pixel, converting the format and
// skipping colour-keyed pixels as needed. A null rectangle means the whole surface. All checks
// come before the first write, so a refused call changes nothing.
DisplayResult MemoryDisplay::Blit(SurfaceId destination, const SurfaceRect* to, SurfaceId source,
                                  const SurfaceRect* from, const BlitOptions& options) {
    DisplayResult fault;
    if (Faulted(FaultPoint::Blit, fault)) return fault;
    Surface* d = Find(destination);
    Surface* s = Find(source);
    if (!d || !s || d->desc.role == SurfaceRole::Depth || s->desc.role == SurfaceRole::Depth)
        return DisplayResult::InvalidParams;
    if (d->lost || s->lost) return DisplayResult::SurfaceLost;
    if (d->locked || s->locked) return DisplayResult::Locked;
    // Guarantees that the key read in the pixel loop exists.
    if (options.sourceColourKey && !s->colourKey) return DisplayResult::InvalidParams;
    const SurfaceRect dAll{0, 0, d->desc.width, d->desc.height};
    const SurfaceRect sAll{0, 0, s->desc.width, s->desc.height};
    const SurfaceRect dr = to ? *to : dAll;
    const SurfaceRect sr = from ? *from : sAll;
    if (!RectInside(dr, d->desc.width, d->desc.height) || !RectInside(sr, s->desc.width, s->desc.height))
        return DisplayResult::InvalidParams;

    BeforeCpuAccess(source, *s, false);
    // The old contents can be dropped only if every pixel gets written; a keyed blit leaves gaps
    // where they show through.
    BeforeCpuAccess(destination, *d, dr == dAll && !options.sourceColourKey);
    const int dBytes = BytesPerPixel(d->desc.format);
    const int sBytes = BytesPerPixel(s->desc.format);
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    // With equal sizes and formats and no key, the pixels need no work one by one and whole rows
    // can be copied.
    const bool plainCopy = dw == sw && dh == sh && d->desc.format == s->desc.format && !options.sourceColourKey;
    // A surface blitted onto itself reads a copy, so overlapping rectangles come out whole.
    std::vector<uint8_t> selfCopy;
    const uint8_t* sPixels = s->pixels.data();
    if (d == s) {
        selfCopy = s->pixels;
        sPixels = selfCopy.data();
    }
    for (int y = 0; y < dh; ++y) {
        uint8_t* dRow = d->pixels.data() + static_cast<size_t>(dr.top + y) * static_cast<size_t>(d->pitch);
        // Rounds down, so the result stays below sh. Stretching 2 rows to 4 reads rows 0, 0, 1, 1;
        // shrinking 4 to 2 reads rows 0 and 2. Columns work the same way.
        const int sy = sr.top + static_cast<int>(int64_t{y} * sh / dh);
        const uint8_t* sRow = sPixels + static_cast<size_t>(sy) * static_cast<size_t>(s->pitch);
        if (plainCopy) {
            std::memcpy(dRow + dr.left * dBytes, sRow + sr.left * sBytes, static_cast<size_t>(dw) * dBytes);
            continue;
        }
        for (int x = 0; x < dw; ++x) {
            const int sx = sr.left + static_cast<int>(int64_t{x} * sw / dw);
            const uint32_t pixel = ReadPixel(sRow, sx, sBytes);
            // Compared before conversion and over all bits, so the key must be in the source's
            // format; on 32-bit surfaces the unused top byte has to match too.
            if (options.sourceColourKey && pixel == *s->colourKey) continue;
            WritePixel(dRow, dr.left + x, dBytes, Convert(s->desc.format, d->desc.format, pixel));
        }
    }
    AfterCpuWrite(destination, *d, std::nullopt);
    // Drawing onto the primary is visible at once, without a Flip.
    if (d->desc.role == SurfaceRole::Primary) Show(destination, *d);
    return DisplayResult::Ok;
}

DisplayResult MemoryDisplay::SetColourKey(SurfaceId id, uint32_t key) {
    Surface* s = Find(id);
    if (!s || s->desc.role == SurfaceRole::Depth) return DisplayResult::InvalidParams;
    s->colourKey = key;
    return DisplayResult::Ok;
}

DisplayResult MemoryDisplay::ClearColourKey(SurfaceId id) {
    Surface* s = Find(id);
    if (!s) return DisplayResult::InvalidParams;
    s->colourKey.reset();
    return DisplayResult::Ok;
}

// Shows the back buffer without swapping anything: both ids keep their memory, the back buffer
// still holds the frame just shown, and the primary's own pixels are not updated.
DisplayResult MemoryDisplay::Flip(SurfaceId primary) {
    DisplayResult fault;
    if (Faulted(FaultPoint::Flip, fault)) return fault;
    Surface* p = Find(primary);
    if (!p || p->desc.role != SurfaceRole::Primary || !p->attachedBack) return DisplayResult::InvalidParams;
    if (p->lost) return DisplayResult::SurfaceLost;
    Surface* back = Find(p->attachedBack);
    if (!back) return DisplayResult::Generic;
    if (back->lost) return DisplayResult::SurfaceLost;
    Show(p->attachedBack, *back);
    return DisplayResult::Ok;
}

DisplayResult MemoryDisplay::BlitStatus(SurfaceId id) {
    // Blit does its copying before it returns, so there is no pending work to report for a known
    // surface.
    return Find(id) ? DisplayResult::Ok : DisplayResult::InvalidParams;
}

bool MemoryDisplay::IsLost(SurfaceId id) const {
    const Surface* s = Find(id);
    // An unknown id answers false, the same as a healthy surface; SurfaceExists tells them apart.
    return s && s->lost;
}

// Makes a lost surface usable again, but with cleared contents: pixels are 0 and depth is 1.0, so
// the caller has to draw them again. The description, colour key and attachments survive.
DisplayResult MemoryDisplay::Restore(SurfaceId id) {
    Surface* s = Find(id);
    if (!s) return DisplayResult::InvalidParams;
    // A flipping chain comes back whole.
    if (s->attachedBack) Restore(s->attachedBack);
    if (!s->lost) return DisplayResult::Ok;
    s->lost = false;
    std::fill(s->pixels.begin(), s->pixels.end(), 0);
    std::fill(s->depth.begin(), s->depth.end(), 1.0f);
    // The cleared surface is reported as a whole fill with 0; a depth surface has no pixels and so
    // no colour.
    AfterCpuWrite(id, *s, s->pixels.empty() ? std::nullopt : std::optional<uint32_t>(0));
    return DisplayResult::Ok;
}

// Marks surfaces as lost, sparing those in system memory unless asked otherwise. The buffers stay
// allocated until Restore clears them.
void MemoryDisplay::LoseSurfaces(bool systemMemoryToo) {
    for (auto& [id, s] : surfaces_) {
        if (systemMemoryToo || !s.desc.systemMemory) {
            s.lost = true;
            // A loss ends any lock, so a later Unlock returns NotLocked and the restored surface
            // can be locked afresh.
            s.locked = false;
        }
    }
}

void MemoryDisplay::ReadPicture(const Surface& s, std::vector<uint32_t>& out) {
    ReadPicture(s.pixels.data(), s.pitch, s.desc.width, s.desc.height, s.desc.format, out);
}

// Turns pixels of any format into opaque 0xAARRGGBB values, top row first. Source rows are `pitch`
// bytes apart, while the output is packed: at width 640, pixel (3, 2) lands at index 1283.
void MemoryDisplay::ReadPicture(const uint8_t* pixels, int32_t pitch, int width, int height, PixelFormat format,
                                std::vector<uint32_t>& out) {
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int bytes = BytesPerPixel(format);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int x = 0; x < width; ++x) {
            out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                UnpackPixel(format, ReadPixel(row, x, bytes));
        }
    }
}

// Keeps a converted copy, so later drawing on the surface does not change the picture shown. Each
// call replaces the previous picture and counts as one present, whether it came from Flip or Blit.
void MemoryDisplay::Show(SurfaceId, Surface& surface) {
    ReadPicture(surface, shown_);
    ++presents_;
}

}  // namespace kov::platform
