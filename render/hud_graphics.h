// The heads-up display's images and its 3D drawing: per species the textures drawn as screen quads
// (and, for the marine without a z-buffer, the 2D image set of the screen width), their release, and
// the HUD's quads, characters, digits, motion tracker and read-outs. An image that could not be loaded
// keeps the number -1 and draws nothing. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "render/display.h"

namespace kov::render {

struct AwRestoreHandle;

// One textured screen quad: image, screen position, texel position and size, 16.16 scale, colour.
struct HUDQuad {
    int32_t ImageNumber = -1;
    int32_t X = 0, Y = 0;
    int32_t TexX = 0, TexY = 0;
    int32_t Width = 0, Height = 0;
    int32_t Scale = 65536;
    uint8_t Red = 255, Green = 255, Blue = 255, Alpha = 255;
};

// One image of the 2D path.
struct HUDImageEntry {
    SurfaceHandle Surface = nullptr;
    AwRestoreHandle* Restore = nullptr;
    int32_t Reserved[2] = {0, 0};
    int32_t Width = 0;
    int32_t Height = 0;
};
// Entries 0 to 4 are the set images, then the font and the image "paused".
inline constexpr int32_t kHUDSetEntries = 5;
inline constexpr int32_t kHUDFontEntry = 5;
inline constexpr int32_t kHUDPausedEntry = 6;
inline constexpr int32_t kHUDImageEntries = 7;

// The image numbers of the Direct3D path (-1: not loaded).
struct HUDImages {
    int32_t MarineHUD = -1;
    int32_t Particles = -1;
    int32_t ZharkrinNumbers = -1;
    int32_t StaticNoise = -1;
    int32_t VraskTongue = -1;
    int32_t HUDFonts = -1;
    int32_t Cloud = -1;
    int32_t Burning = -1;
    std::array<int32_t, 2> Water = {-1, -1};
    // The 2D path's tracker and scanner images.
    int32_t Tracker = -1;
    int32_t Scanner = -1;
};
const HUDImages& GetHUDImages();
// The file names of the images above and the levels' water images.
inline constexpr const char* kMarineHUDImage = "Dravost\\Huds\\Marine\\MarineHUD.RIM";
inline constexpr const char* kParticleImage = "Common\\partclfx.RIM";
inline constexpr const char* kZharkrinNumbersImage = "HUDs\\Zharkrin\\zharNumbers.RIM";
inline constexpr const char* kStaticNoiseImage = "Common\\static.RIM";
inline constexpr const char* kVraskTongueImage = "HUDs\\Vrask\\VraskTongue.RIM";
inline constexpr const char* kHUDFontsImage = "Common\\HUDfonts.RIM";
inline constexpr const char* kCloudImage = "Common\\cloudy.RIM";
inline constexpr const char* kBurningImage = "Common\\burn.RIM";
// The water images a level loads, in slot order (null: none).
std::array<const char*, 2> LevelWaterImages(const char* levelName);

// The 2D image set of a screen width.
struct HUDImageSet {
    std::array<const char*, kHUDSetEntries> Entries;
    const char* Tracker;
    const char* Scanner;
    const char* Font;
};
const HUDImageSet& HUDImageSetForWidth(int32_t width);
const HUDImageEntry& GetHUDImageEntry(int32_t entry);

// "marine", "zharkrin", "vrask", or "multip" in a network game; "" before a HUD is loaded.
const char* HUDName();
// The HUD's scale, 16.16: screen width x 65536 / 640.
int32_t HUDScale();
// The motion tracker's scale (16.16) and its base quad.
int32_t TrackerScale();
const HUDQuad& TrackerBaseQuad();

// ---- Loading and release ----

void LoadMarineHUDGraphics();
void LoadZharkrinHUDGraphics();
void LoadVraskHUDGraphics();
void LoadMarine3DHUDTextures();
void Load3DHUDTextures();
// One 2D-path image from the fast files or the files, kept restorable.
void RegisterHUDImage(int32_t entry, const char* name);
void ReleaseMarineHUDGraphics();
void ReleaseZharkrinHUDGraphics();
void ReleaseVraskHUDGraphics();
// The 2D images let go of, their restore handles kept for a display change.
void MinimizeAllDDGraphics();

// ---- Drawing ----

void DrawHUDQuad(const HUDQuad& quad);
// One character of the console font: a character, position and colour.
struct HUDCharacter {
    char Character = ' ';
    int32_t X = 0, Y = 0;
    uint8_t Red = 255, Green = 255, Blue = 255, Alpha = 255;
};
void DrawHUDFontChar(const HUDCharacter& character);
// One character of the debug text queue in the small font, white.
void DrawTextprintCharQuad(char character, int32_t x, int32_t y);
// A digit of the Zharkrin numbers: the record's Character holds the digit 0..9.
void DrawZharkrinHUDDigit(const HUDCharacter& digit, int32_t scale);
void DrawHUDElement(int32_t digit, int32_t x, int32_t y, int32_t layout);
// The drawers of the marine HUD, which draw only on the Direct3D path with a z-buffer.
void DrawMotionTracker(int32_t sweep);
void DrawMotionTrackerBlip(int32_t x, int32_t y, int32_t intensity);
void DrawWeaponDisplayIcon(int32_t x, int32_t y, int32_t index, int32_t alpha);
// The tracker read-out's four digits, kept by the motion tracker.
void SetMotionTrackerDigits(const std::array<int32_t, 4>& digits);
void DrawHealthAndArmourDisplay(int32_t health, int32_t armour);
void DrawWeaponAmmoDisplay(int32_t label1, int32_t label2, int32_t number1, int32_t label3, int32_t number2,
                           bool wide);

// The font records the text gadgets load their fonts from: the image and three parameters each.
struct FontDescriptor {
    const char* FileName = nullptr;
    int32_t Parameters[3] = {0, 0, 0};
};
inline constexpr int32_t kFontDescriptorCount = 4;
void InitialiseFontDescriptors();
// Empty records before InitialiseFontDescriptors.
const std::array<FontDescriptor, kFontDescriptorCount>& FontDescriptors();

// Forgets the HUD's images and state (releasing what it holds), for tests.
void ResetHUDGraphics();

// Measures the small menu font from its loaded image (16 x 16 cells of 16 pixels from character 32): a
// glyph is as wide as its ink plus one pixel of gap, a space a third of a cell; a cell without ink has
// no width. An image without pixels leaves the table as it was.
void MeasureMenuFontWidths(int32_t image);

}  // namespace kov::render
