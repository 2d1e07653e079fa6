/*
 * Loads, keeps and draws the images of the heads-up display, all of it working on one shared state
 * record. The species loaders set the HUD's name and store image numbers for screen quads; the
 * marine's can instead fill a table of surfaces chosen by screen width. The drawers read those
 * numbers, the tracker's base quad and the 16.16 scales, and turn a texel cell into a scaled
 * screen rectangle. The marine textures have to be loaded before the tracker is drawn, because
 * that step also places its base quad. Releasing frees the surface table only, while image numbers
 * stay until they are loaded again or reset.
 */
#include "render/hud_graphics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/effect_submitters.h"
#include "render/hud_graphics_test_seam.h"
#include "render/image_loader.h"
#include "render/images.h"
#include "render/render_imports.h"
#include "render/screen_primitives.h"
#include "shell/core/language.h"
#include "shell/core/maths.h"
#include "shell/core/trig_tables.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

// 1.0 in 16.16 fixed point, the unit of the scales and of the tracker's sweep.
constexpr int32_t kFixedOne = 65536;
// Every HUD quad of the tracker is drawn with this alpha, additively.
constexpr int32_t kHUDAlpha = 64;
constexpr uint32_t kLoadFlags = 290;
constexpr uint32_t kLoadFlagsTransparent = 298;
constexpr uint32_t kRegisterFlags = 345;
constexpr uint32_t kTrackerFlags2D = 328;
constexpr uint32_t kTrackerFlags3D = 330;
// Text ids of the marine's health and armour labels.
constexpr int32_t kHealthText = 1038;
constexpr int32_t kArmourText = 1039;

// The record owns the surfaces and restore handles in its entries but has no destructor that frees
// them, so ReleaseEntries must run before it is overwritten.
struct HUDState {
    HUDImages images;
    std::array<HUDImageEntry, kHUDImageEntries> entries;
    std::string name;
    int32_t hudScale = 0;  // 0: from the screen width
    int32_t trackerScale = kFixedOne;
    // Filled by SetUpTracker; until then its image number is -1.
    HUDQuad base;
    // Runs from right to left: element 0 is the rightmost digit of the read-out.
    std::array<int32_t, 4> trackerDigits = {};
    std::array<FontDescriptor, kFontDescriptorCount> fonts = {};
};

// Built on first use, so no other static object can reach it before it exists.
HUDState& State() {
    static HUDState state;
    return state;
}

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// A ZBufferMode of 0 is the value that selects the textured-quad path; the marine loader and the
// tracker drawers must agree on this test, as one fills the images the others use.
bool ThreeDWithZBuffer() {
    return Direct3DMode() != 0 && ZBufferMode() == 0;
}

int32_t Load(const char* name, uint32_t flags) {
    return GetRenderImports().loadImageByName(name, flags);
}

// The clamp keeps a negative or too large alpha from spilling into other bits of the colour: 300
// gives 0xFFFFFFFF and -5 gives 0x00FFFFFF.
uint32_t White(int32_t alpha) {
    return (static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu;
}

// The product is taken in 64 bits so that large scales do not overflow, and the fraction is kept:
// 102 units at scale 49152 give 76.5. Code that shifts right by 16 instead rounds down to whole
// pixels.
float Scaled(int32_t units, int32_t scale) {
    return static_cast<float>(int64_t{units} * scale) / kFixedOne;
}

// A cell of a texel rectangle of an image at a screen position and 16.16 scale.
void Cell(int32_t image, float x, float y, int32_t texX, int32_t texY, int32_t width, int32_t height, int32_t scale,
          uint32_t colour) {
    DrawTexelRectangle(image, x, y, x + Scaled(width, scale), y + Scaled(height, scale), static_cast<float>(texX),
                       static_cast<float>(texY), static_cast<float>(texX + width), static_cast<float>(texY + height),
                       colour, 4);
}

// A missing string becomes an empty one, so the text drawers always get a valid pointer.
const char* Text(int32_t id) {
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

// Without a player or its dynamics block the heading is 0, and the tracker is still drawn.
int32_t PlayerHeading() {
    const world::StrategyBlock* player = GetRenderImports().playerStrategyBlock();
    return player && player->DynPtr ? player->DynPtr->OrientEuler.y : 0;
}

// With keepRestore the handle outlives its surface and stays in the entry; a later release without
// it, or a new RegisterHUDImage on the same slot, frees it. Calling this again on an emptied entry
// does nothing.
void ReleaseEntry(HUDImageEntry& entry, bool keepRestore) {
    if (entry.Surface) {
        // Unregistering comes first, while the surface still exists, so the restore list never
        // holds a released one.
        UnregisterRestorableSurface(entry.Surface);
        ReleaseLoadedSurface(entry.Surface);
        entry.Surface = nullptr;
    }
    if (!keepRestore && entry.Restore) {
        AwReleaseRestoreHandle(entry.Restore);
        entry.Restore = nullptr;
    }
}

void ReleaseEntries(bool keepRestore) {
    for (HUDImageEntry& entry : State().entries) ReleaseEntry(entry, keepRestore);
}

}  // namespace

const HUDImages& GetHUDImages() {
    return State().images;
}

// The name has to match exactly, including case. A null or unlisted level gives two null names,
// which Load3DHUDTextures turns into image number -1.
std::array<const char*, 2> LevelWaterImages(const char* levelName) {
    struct Row {
        const char* level;
        std::array<const char*, 2> images;
    };
    static constexpr Row kRows[] = {
        {"invasion_a", {"Envrnmts\\Invasion\\water2.RIM", "Envrnmts\\Invasion\\water-shaft.RIM"}},
        {"genshd1", {"Envrnmts\\GenShd1\\colonywater.RIM", nullptr}},
        {"fall", {"Envrnmts\\fall\\stream_water.RIM", nullptr}},
        {"fall_m", {"Envrnmts\\fall\\stream_water.RIM", nullptr}},
        {"derelict", {"Envrnmts\\derelict\\water.RIM", nullptr}},
    };
    for (const Row& row : kRows) {
        if (levelName && std::strcmp(levelName, row.level) == 0) return row.images;
    }
    return {nullptr, nullptr};
}

// The limits are exclusive: 639 takes the small set, 640 to 799 the medium one, and 800 and up the
// large one. The order of the names in a set is the order of the entry numbers. The sets are
// static, so the returned reference stays valid.
const HUDImageSet& HUDImageSetForWidth(int32_t width) {
    static const HUDImageSet kSmall{{"blips.pg0", "num.pg0", "gunsight.pg0", "trakfont.pg0", "bluebar.pg0"},
                                    "tracker", "scan", "e3font"};
    static const HUDImageSet kMedium{{"blipsHRz.pg0", "numMR.pg0", "sightsmr.pg0", "trkfntmr.pg0", "blubarmr.pg0"},
                                     "trakMdRz", "scanmdrz", "e3fontMR"};
    static const HUDImageSet kLarge{{"blipsHRz.pg0", "numhR.pg0", "sightsmr.pg0", "trkfnthr.pg0", "blubarhr.pg0"},
                                    "trakHiRz", "scanhirz", "e3fontMR"};
    if (width < 640) return kSmall;
    if (width < 800) return kMedium;
    return kLarge;
}

// An entry number out of range yields a shared empty entry with a null surface, so callers can
// test the surface without checking the number first.
const HUDImageEntry& GetHUDImageEntry(int32_t entry) {
    static const HUDImageEntry kNone;
    if (entry < 0 || entry >= kHUDImageEntries) return kNone;
    return State().entries[static_cast<size_t>(entry)];
}

// The pointer is into the state's string and may go stale when another HUD is loaded or the state
// is reset.
const char* HUDName() {
    return State().name.c_str();
}

int32_t HUDScale() {
    const HUDState& s = State();
    // A stored scale wins; 0 means it is worked out from the current width on each call. A width
    // of 800 gives 800 x 65536 / 640 = 81920, or 1.25.
    return s.hudScale ? s.hudScale : static_cast<int32_t>(int64_t{ScreenWidth()} * kFixedOne / 640);
}

int32_t TrackerScale() {
    return State().trackerScale;
}

const HUDQuad& TrackerBaseQuad() {
    return State().base;
}

// ---- Loading and release ----

namespace {

// Must run after the marine image is loaded, because the base quad copies its number. The screen
// size is read here as well, so the quad's position and the HUD scale hold until the next call.
void SetUpTracker() {
    HUDState& s = State();
    s.base = HUDQuad{};
    s.base.ImageNumber = s.images.MarineHUD;
    s.base.X = 0;
    s.base.Y = ScreenHeight() - 40;
    s.base.TexX = 1;
    s.base.TexY = 223;
    s.base.Width = 204;
    s.base.Height = 32;
    s.trackerScale = kFixedOne;
    s.hudScale = static_cast<int32_t>(int64_t{ScreenWidth()} * kFixedOne / 640);
}

}  // namespace

// Unlike Load3DHUDTextures, this also places the tracker, which is why network games of the other
// species call it too.
void LoadMarine3DHUDTextures() {
    HUDState& s = State();
    s.images.MarineHUD = Load(kMarineHUDImage, kLoadFlags);
    s.images.Particles = Load(kParticleImage, kLoadFlags);
    // Particles, flares, stars, decals and the HUD overlays draw with it.
    SetParticleImageNumber(s.images.Particles);
    SetDecalImageNumber(s.images.Particles);
    SetUpTracker();
}

void Load3DHUDTextures() {
    HUDState& s = State();
    const int32_t species = world::GameState().Species;
    // In a network game the images of all three species are loaded, whichever one the player has.
    // Outside one, the numbers of the skipped species are left as they were.
    const bool network = NetworkGame();
    const bool marine = species == world::kSpeciesMarine || network;
    const bool zharkrin = species == world::kSpeciesZharkrin || network;
    const bool vrask = species == world::kSpeciesVrask || network;
    if (marine) s.images.MarineHUD = Load(kMarineHUDImage, kLoadFlags);
    s.images.Particles = Load(kParticleImage, kLoadFlags);
    SetParticleImageNumber(s.images.Particles);
    SetDecalImageNumber(s.images.Particles);
    if (zharkrin) s.images.ZharkrinNumbers = Load(kZharkrinNumbersImage, kLoadFlags);
    if (marine || zharkrin) s.images.StaticNoise = Load(kStaticNoiseImage, kLoadFlagsTransparent);
    if (vrask) s.images.VraskTongue = Load(kVraskTongueImage, kLoadFlags);
    s.images.HUDFonts = Load(kHUDFontsImage, kLoadFlags);
    s.images.Cloud = Load(kCloudImage, kLoadFlags);
    s.images.Burning = Load(kBurningImage, kLoadFlags);
    const std::array<const char*, 2> water = LevelWaterImages(world::CurrentLevelName());
    for (size_t i = 0; i < water.size(); ++i) {
        // An unused slot is set back to -1, so the water of an earlier level does not remain in
        // it.
        s.images.Water[i] = water[i] ? Load(water[i], kLoadFlagsTransparent) : -1;
    }
}

// Whatever the slot held is released before the new image is looked up, so a failed load leaves it
// without a surface or handle. A bad entry number or a null name returns earlier and leaves the
// slot alone.
void RegisterHUDImage(int32_t entry, const char* name) {
    if (entry < 0 || entry >= kHUDImageEntries || !name) return;
    HUDImageEntry& slot = State().entries[static_cast<size_t>(entry)];
    ReleaseEntry(slot, false);
    char buffer[render::kImagePathBufferSize];
    const char* path = GetRenderImports().resolveImagePath(buffer, sizeof buffer, name, kRegisterFlags);
    if (!path) return;
    int32_t width = 0, height = 0;
    AwRestoreHandle* restore = nullptr;
    // From the fast files when an archive holds the path, else from the file.
    AwLoadOptions options = GetRenderImports().imageSourceOptions(path);
    // These fields are set after imageSourceOptions, which returns the whole record and would
    // otherwise overwrite them.
    options.flags = 9;
    options.widthOut = &width;
    options.heightOut = &height;
    options.restoreHandleOut = &restore;
    SurfaceHandle surface = AwLoadSurface(options);
    if (!surface) {
        // The handle is owned here until the slot takes it, so one delivered without a surface has
        // to be freed on the way out.
        if (restore) AwReleaseRestoreHandle(restore);
        return;
    }
    slot = HUDImageEntry{surface, restore, {0, 0}, width, height};
    RegisterRestorableSurface(surface, restore, __FILE__, __LINE__, name);
}

// Takes one of two paths: image numbers for quads, or surfaces in the entry table plus the tracker
// and scanner images. The second path does not set up the tracker, whose drawers return at once
// there.
void LoadMarineHUDGraphics() {
    HUDState& s = State();
    s.name = NetworkGame() ? "multip" : "marine";
    if (ThreeDWithZBuffer()) {
        LoadMarine3DHUDTextures();
        Load3DHUDTextures();
        return;
    }
    const HUDImageSet& set = HUDImageSetForWidth(ScreenWidth());
    for (int32_t entry = kHUDSetEntries - 1; entry >= 0; --entry) RegisterHUDImage(entry, set.Entries[static_cast<size_t>(entry)]);
    const uint32_t flags = Direct3DMode() != 0 ? kTrackerFlags3D : kTrackerFlags2D;
    s.images.Tracker = Load(set.Tracker, flags);
    s.images.Scanner = Load(set.Scanner, flags);
    RegisterHUDImage(kHUDFontEntry, set.Font);
    RegisterHUDImage(kHUDPausedEntry, "paused");
}

void LoadZharkrinHUDGraphics() {
    State().name = NetworkGame() ? "multip" : "zharkrin";
    Load3DHUDTextures();
    if (NetworkGame()) LoadMarine3DHUDTextures();
}

void LoadVraskHUDGraphics() {
    State().name = NetworkGame() ? "multip" : "vrask";
    Load3DHUDTextures();
    if (NetworkGame()) LoadMarine3DHUDTextures();
}

void ReleaseMarineHUDGraphics() {
    ReleaseEntries(false);
}
void ReleaseZharkrinHUDGraphics() {
    ReleaseEntries(false);
}
void ReleaseVraskHUDGraphics() {
    ReleaseEntries(false);
}
// Surfaces go but restore handles stay in the entries, whereas the species releases drop both.
void MinimizeAllDDGraphics() {
    ReleaseEntries(true);
}

// ---- Drawing ----

void DrawHUDQuad(const HUDQuad& quad) {
    const int32_t scale = quad.Scale == kFixedOne ? kFixedOne : quad.Scale;
    const uint32_t colour = (uint32_t{quad.Alpha} << 24) | (uint32_t{quad.Red} << 16) | (uint32_t{quad.Green} << 8) |
                            quad.Blue;
    Cell(quad.ImageNumber, static_cast<float>(quad.X), static_cast<float>(quad.Y), quad.TexX, quad.TexY, quad.Width,
         quad.Height, scale, colour);
}

// The font has 16 cells of 16 texels to a row, starting at character 32, and the cell's first row
// and column are skipped. For 'A' (65) the texel position is 1 x 16 + 1 = 17 and 64 - 31 = 33.
void DrawTextprintCharQuad(char character, int32_t x, int32_t y) {
    // Going through unsigned char keeps characters from 128 up positive where char is signed;
    // otherwise they would fail the test against 32.
    const int32_t c = static_cast<unsigned char>(character);
    if (character == ' ' || c < 32 || !ExecuteBufferLocked()) return;
    Cell(SmallFontImage(), static_cast<float>(x), static_cast<float>(y), (c & 15) * 16 + 1, (c & 240) - 31, 15, 15,
         kFixedOne, 0xFFFFFFFFu);
}

// Takes one texel more on each side than DrawTextprintCharQuad and starts one pixel further up and
// left, so the glyph itself lands in the same place. For 'A' the cell starts at texel 16, 32 and
// is 17 wide.
void DrawHUDFontChar(const HUDCharacter& ch) {
    const int32_t c = static_cast<unsigned char>(ch.Character);
    if (ch.Character == ' ' || c < 32) return;
    const uint32_t colour = (uint32_t{ch.Alpha} << 24) | (uint32_t{ch.Red} << 16) | (uint32_t{ch.Green} << 8) | ch.Blue;
    Cell(SmallFontImage(), static_cast<float>(ch.X - 1), static_cast<float>(ch.Y - 1), (c & 15) * 16,
         ((c - 32) >> 4) * 16, 17, 17, kFixedOne, colour);
}

void DrawZharkrinHUDDigit(const HUDCharacter& digit, int32_t scale) {
    // The character is used as a number, so the ASCII digit '7' (55) is rejected and the value 7
    // is drawn.
    const int32_t d = digit.Character;
    if (d < 0 || d > 9) return;
    const uint32_t colour =
        (uint32_t{digit.Alpha} << 24) | (uint32_t{digit.Red} << 16) | (uint32_t{digit.Green} << 8) | digit.Blue;
    // Digits lie 51 texels apart in two rows, 0 to 4 above 5 to 9. Digit 7 is at 51 x 7 - 255 =
    // 102 in the row starting at 52.
    Cell(GetHUDImages().ZharkrinNumbers, static_cast<float>(digit.X), static_cast<float>(digit.Y),
         d <= 4 ? 51 * d : 51 * d - 255, d <= 4 ? 1 : 52, 50, 50, scale, colour);
}

// Layouts 0 and 1 place a digit in screen pixels, unscaled; layouts 2 and 3 place it relative to
// the tracker's centre and base quad, using the tracker's scale. Any other layout, or a digit
// outside 0 to 9, draws nothing.
void DrawHUDElement(int32_t digit, int32_t x, int32_t y, int32_t layout) {
    struct Layout {
        int32_t texX, height, width;
    };
    static constexpr Layout kLayouts[] = {{225, 24, 16}, {242, 24, 14}, {232, 12, 8}, {241, 24, 14}};
    if (layout < 0 || layout > 3 || digit < 0 || digit > 9) return;
    const Layout& l = kLayouts[layout];
    const HUDState& s = State();
    int32_t scale = kFixedOne;
    float sx = 0, sy = 0;
    if (layout <= 1) {
        // A negative x counts from the right edge: -50 on a 640 wide screen is 590.
        sx = static_cast<float>(x < 0 ? ScreenWidth() + x : x);
        sy = static_cast<float>(y);
    } else {
        scale = s.trackerScale;
        // 102 is half the base quad's width of 204, so x is measured from the middle of the
        // tracker.
        sx = static_cast<float>(s.base.X) + Scaled(102, scale) + Scaled(x, scale);
        sy = static_cast<float>(s.base.Y) + Scaled(y, scale);
    }
    // Digits are stacked downwards with one texel between them: digit 3 of a 24 high layout starts
    // at 3 x 25 + 1 = 76.
    Cell(s.images.MarineHUD, sx, sy, l.texX, digit * (l.height + 1) + 1, l.width, l.height, scale, White(kHUDAlpha));
}

void SetMotionTrackerDigits(const std::array<int32_t, 4>& digits) {
    State().trackerDigits = digits;
}

// Draws the turning face, the range quad, the base and the digits in that order. The sweep is a
// 16.16 fraction of the radius, 65536 reaching the full 93 units.
void DrawMotionTracker(int32_t sweep) {
    if (!ThreeDWithZBuffer()) return;
    const HUDState& s = State();
    const int32_t scale = s.trackerScale;
    const int32_t radius = static_cast<int32_t>((int64_t{93} * scale) >> 16);
    const int32_t baseY = ScreenHeight() - static_cast<int32_t>((int64_t{40} * scale) >> 16);
    const int32_t centreX = s.base.X + static_cast<int32_t>((int64_t{102} * scale) >> 16);
    SetHUDRenderStates();
    // A full turn is 4096 steps. The heading is reversed so that the face turns against the
    // player, and the mask keeps the table index within 0 to 4095 for any heading.
    const int32_t angle = (4095 - PlayerHeading()) & 4095;
    const int32_t c = shell::MultiplyFixed(radius, shell::CosineTable[angle]);
    const int32_t sn = shell::MultiplyFixed(radius, shell::SineTable[angle]);
    struct Corner {
        int64_t x, y, u, v;  // 16.16
    };
    // Corners are offsets from the tracker's centre on the base line, with negative y upwards,
    // each paired with a corner of the 128 texel square. With c = 93 and sn = 0 they are (-93,
    // -94), (93, -94), (93, 92) and (-93, 92).
    Corner corners[4] = {{sn - c, -1 - sn - c, 1, 1}, {sn + c, sn - c - 1, 129, 1}, {c - sn, sn + c - 1, 129, 129},
                         {-(sn + c), c - sn - 1, 1, 129}};
    for (Corner& k : corners) {
        k.x <<= 16;
        k.y <<= 16;
        k.u <<= 16;
        k.v <<= 16;
    }
    // The square is cut at the base line: the end of an edge below it moves up the edge to the line.
    for (int e = 0; e < 4; ++e) {
        Corner& a = corners[e];
        Corner& b = corners[(e + 1) % 4];
        if ((a.y >= 0) == (b.y >= 0)) continue;
        Corner& below = a.y >= 0 ? a : b;
        const Corner& above = a.y >= 0 ? b : a;
        const int64_t dy = below.y - above.y;
        // The ends lie on different sides, so t is the 16.16 share of the edge above the line;
        // position and texels use the same t, which keeps the image from sliding as it turns.
        const int64_t t = dy ? ((0 - above.y) << 16) / dy : 0;
        below.x = above.x + (((below.x - above.x) * t) >> 16);
        below.u = above.u + (((below.u - above.u) * t) >> 16);
        below.v = above.v + (((below.v - above.v) * t) >> 16);
        below.y = 0;
    }
    const ImageTexture texture = LookUpImageTexture(s.images.MarineHUD);
    const float tw = static_cast<float>(std::max(texture.Width, 1)), th = static_cast<float>(std::max(texture.Height, 1));
    ScreenCorner quad[4];
    for (int i = 0; i < 4; ++i) {
        int64_t y = corners[i].y >> 16;
        // The corners carry an offset of -1 in y, so a value of -1 is snapped to the base line to
        // avoid a gap of one pixel.
        if (y == -1) y = 0;
        quad[i].X = static_cast<float>(centreX + (corners[i].x >> 16));
        quad[i].Y = static_cast<float>(baseY + y);
        quad[i].U = static_cast<float>(std::max<int64_t>(corners[i].u >> 16, 0)) / tw;
        quad[i].V = static_cast<float>(std::max<int64_t>(corners[i].v >> 16, 0)) / th;
        quad[i].Colour = White(kHUDAlpha);
    }
    if (texture.Handle) DrawClippedScreenQuad(s.images.MarineHUD, quad, 4);
    // The range quad grows with the sweep.
    const int32_t rangeScale = shell::MultiplyFixed(shell::MultiplyFixed(98304, scale), sweep);
    const int32_t reach = static_cast<int32_t>((int64_t{radius} * sweep) >> 16);
    Cell(s.images.MarineHUD, static_cast<float>(centreX - reach), static_cast<float>(baseY - reach), 1, 132, 128, 64,
         rangeScale, White(kHUDAlpha));
    // A copy takes the tracker's alpha, leaving the stored quad opaque for those who read it
    // through TrackerBaseQuad.
    HUDQuad base = s.base;
    base.Alpha = kHUDAlpha;
    DrawHUDQuad(base);
    static constexpr int32_t kDigitX[4] = {17, 9, -9, -25};
    static constexpr int32_t kDigitLayout[4] = {2, 2, 3, 3};
    static constexpr int32_t kDigitHeight[4] = {12, 12, 24, 24};
    // Subtracting the height makes the small and the large digits end on the same line, 4 units
    // above the base quad.
    for (int i = 0; i < 4; ++i) DrawHUDElement(s.trackerDigits[static_cast<size_t>(i)], kDigitX[i], -4 - kDigitHeight[i], kDigitLayout[i]);
}

// x and y are 16.16 fractions of the tracker's radius from its centre, with positive y drawn
// upwards.
void DrawMotionTrackerBlip(int32_t x, int32_t y, int32_t intensity) {
    if (!ThreeDWithZBuffer()) return;
    const HUDState& s = State();
    const int32_t scale = s.trackerScale;
    const int32_t k = shell::MultiplyFixed(98304, scale);
    const int32_t radius = static_cast<int32_t>((int64_t{93} * scale) >> 16);
    const float centreX = static_cast<float>(s.base.X) + Scaled(102, scale);
    const float baseY = static_cast<float>(ScreenHeight()) - Scaled(40, scale);
    // An intensity of 65536 gives 2 x 64 = 128. The limit is applied in 64 bits before narrowing,
    // so strong blips stop at 255.
    const int32_t alpha = static_cast<int32_t>(std::min<int64_t>((int64_t{2} * intensity * kHUDAlpha) >> 16, 255));
    // The 12 texel blip is drawn at 1.5 times the tracker's scale, 18 pixels at scale 1; taking
    // off 6 scaled units centres it on its position.
    const float sx = centreX + static_cast<float>((int64_t{radius} * x) >> 16) - Scaled(6, k);
    const float sy = baseY - Scaled(6, k) - static_cast<float>((int64_t{radius} * y) >> 16);
    // The screen clip cuts a blip at the left edge, its texels with it.
    Cell(s.images.MarineHUD, sx, sy, 227, 187, 12, 12, k, White(alpha));
}

void DrawWeaponDisplayIcon(int32_t x, int32_t y, int32_t index, int32_t alpha) {
    if (!ThreeDWithZBuffer()) return;
    // Icons are 13 texels high and 14 apart, so index 2 starts at 28 + 131 = 159. Subtracting 6
    // puts the middle pixel on x, y.
    Cell(State().images.MarineHUD, static_cast<float>(x - 6), static_cast<float>(y - 6), 227, 14 * index + 131, 13, 13,
         kFixedOne, White(alpha));
}

void DrawHealthAndArmourDisplay(int32_t health, int32_t armour) {
    const int32_t w = ScreenWidth(), h = ScreenHeight();
    const int32_t scale = HUDScale();
    // The layout goes by the HUD's name and not by the species, so a network game, named "multip",
    // takes the bars below. Armour is shown in the marine layout only.
    if (std::strcmp(HUDName(), "marine") == 0) {
        const int32_t x = w - static_cast<int32_t>((int64_t{40} * scale) >> 16);
        auto at = [scale](int32_t units) { return static_cast<int32_t>((int64_t{units} * scale) >> 16); };
        DrawHUDText(Text(kHealthText), x, at(10), 0xFFFFFFFFu);
        DrawHUDText(Text(kArmourText), x, at(60), 0xFFFFFFFFu);
        DrawHUDNumber(health, x, at(26), 0xFF5FB327u);
        DrawHUDNumber(armour, x, at(76), 0xFF5FB327u);
        return;
    }
    // The value is a percentage of the screen width, held between 0 and the full width. Height is
    // 1/32 of length, and the top moves so that the bar shrinks towards its own middle: at 640 x
    // 480, 100 spans y 460 to 480 and 50 spans 465 to 475.
    auto bar = [w, h](int64_t value, uint32_t colour) {
        const int64_t length = std::min<int64_t>(w * std::max<int64_t>(value, 0) / 100, w);
        if (length <= 0) return;
        const float top = static_cast<float>(h + (w - length) / 64 - w / 32);
        DrawTexelRectangle(GetHUDImages().Particles, static_cast<float>((w - length) / 2), top,
                           static_cast<float>((w + length) / 2), top + static_cast<float>(length / 32), 8, 5, 57, 55,
                           colour, 4);
    };
    bar(health, 0xFF003FFFu);
    // Drawn second so that it lies over the first bar, at half its length.
    bar(health / 2, 0xFFFFFFFFu);
}

void DrawWeaponAmmoDisplay(int32_t label1, int32_t label2, int32_t number1, int32_t label3, int32_t number2,
                           bool wide) {
    const int32_t scale = HUDScale();
    auto units = [scale](int32_t u) { return static_cast<int32_t>((int64_t{u} * scale) >> 16); };
    // The column starts 40 units from the right edge when wide and 120 otherwise: x 600 or 520 on
    // a 640 wide screen. Heights are counted up from the bottom.
    const int32_t x = ScreenWidth() - units(40) - (wide ? 0 : units(80));
    const int32_t h = ScreenHeight();
    DrawHUDText(Text(label1), x, h - units(115), 0xFFFFFFFFu);
    DrawHUDText(Text(label2), x, h - units(90), 0xFFFFFFFFu);
    DrawHUDNumber(number1, x, h - units(74), 0xFFFF0000u);
    DrawHUDText(Text(label3), x, h - units(40), 0xFFFFFFFFu);
    DrawHUDNumber(number2, x, h - units(24), 0xFFFF0000u);
}

void InitialiseFontDescriptors() {
    State().fonts = {FontDescriptor{"menufont.bmp", {14, 59, 1}}, FontDescriptor{"Common\\fontdark.RIM", {14, 59, 1}},
                     FontDescriptor{"Common\\fontlite.RIM", {14, 59, 1}}, FontDescriptor{"Common\\dbfont.RIM", {11, 59, 1}}};
}

const std::array<FontDescriptor, kFontDescriptorCount>& FontDescriptors() {
    return State().fonts;
}

void SetHUDImagesForTesting(const HUDImages& images) {
    State().images = images;
}
void SetHUDNameForTesting(const char* name) {
    State().name = name ? name : "";
}
// Passing 0 returns HUDScale to working from the screen width.
void SetHUDScaleForTesting(int32_t scale) {
    State().hudScale = scale;
}
void SetUpTrackerForTesting() {
    // SetUpTracker overwrites the HUD scale, so a scale set by a test is saved and put back.
    const int32_t scale = State().hudScale;
    SetUpTracker();
    State().hudScale = scale;
}

void ResetHUDGraphics() {
    // Has to come before the assignment, which would drop the only pointers to the surfaces and
    // handles.
    ReleaseEntries(false);
    State() = HUDState{};
}

void MeasureMenuFontWidths(int32_t image) {
    constexpr uint32_t kCell = 16;
    const ImageHeader* header = image >= 0 ? GetImageHeader(image) : nullptr;
    if (header == nullptr) return;
    const AwPixels* pixels = header->D3DTexture != nullptr ? AwTexturePixels(header->D3DTexture)
                                     : header->DDSurface != nullptr ? AwSurfacePixels(header->DDSurface)
                                                                    : nullptr;
    if (pixels == nullptr || pixels->bytes.empty()) return;
    // Ink is any pixel that differs from the colour key, or from 0 if the image has none.
    const uint32_t key = pixels->hasColourKey ? pixels->colourKey : 0;
    // Widths are gathered here and written only at the end, so the early returns leave the menu
    // table untouched. Characters below 33 other than the space, and cells reaching outside the
    // image, get 0.
    std::array<int32_t, 256> widths{};
    for (uint32_t c = 33; c < 256; ++c) {
        const uint32_t left = (c & 15) * kCell, top = (c & 240) - 32;
        if (left + kCell > pixels->width || top + kCell > pixels->height) continue;
        int32_t rightmost = -1;
        for (uint32_t y = top; y < top + kCell; ++y) {
            for (uint32_t x = kCell; x-- > 0;) {
                // Each row is scanned from the right and given up once it can no longer widen the
                // glyph.
                if (static_cast<int32_t>(x) <= rightmost) break;
                if (pixels->PixelAt(left + x, y) != key) rightmost = static_cast<int32_t>(x);
            }
        }
        // The column index counts from 0, so ink up to column 9 is 10 wide and gives 11 with the
        // gap.
        widths[c] = rightmost >= 0 ? rightmost + 2 : 0;
    }
    widths[' '] = static_cast<int32_t>(kCell / 3);
    for (uint32_t c = 0; c < 256; ++c) world::SetMenuFontWidth(static_cast<unsigned char>(c), widths[c]);
}

}  // namespace kov::render
