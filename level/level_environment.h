// What a level's environment data gives the engine besides its shapes and modules: the images of its
// bitmap-name lists (bitmap index to image number), the game mode and its palette, the player's start,
// the table of AI paths and the game settings (sky colour, start kit). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/core/maths.h"

namespace kov::chunks {
class ParentChunk;
class ShapeChunk;
}  // namespace kov::chunks

namespace kov::world {
struct AIModule;
}

namespace kov::level {

using world::AIModule;

struct RifHandle;

// ---- Bitmaps, game mode and palette ----

// Entry flags of bitmap-name lists.
inline constexpr int32_t kBitmapNotLoaded = 0x800;
inline constexpr int32_t kBitmapNameUnchanged = 0x1000000;
// The bitmap keeps its transparent colour (load flag 0x8, the image loader's colour key).
inline constexpr int32_t kBitmapTransparent = 2;

// The image of one listed bitmap: LoadImageByName with the flags the entry asks for.
int32_t LoadRifImage(const char* name, int32_t entryFlags);
// The file's "BMPNAMES" images into the handle's image table; 0 when the file has none.
int32_t LoadEnvironmentBitmaps(RifHandle* handle);
// For a shape taken from another file: its own bitmap list's images into `table` (true), else the
// handle's table and highest index are what the shape uses (false). `table` then holds nothing.
bool LoadExternalShapeTextures(int32_t& highestIndex, std::vector<int32_t>& table, RifHandle* handle,
                               chunks::ShapeChunk* shape);
// The game-mode chunk the colour data comes from; 0 without environment data.
int32_t SelectCurrentGameMode(RifHandle* handle);
// The first usable "ENVPALET" of the game mode into the palette buffer; 1 when one was taken.
int32_t LoadEnvironmentPalette(RifHandle* handle);
// 256 RGB entries in 6-bit components, handed to the display at the end of a level's conversion.
inline constexpr size_t kPaletteBytes = 768;
std::array<uint8_t, kPaletteBytes>& LevelPaletteBuffer();

// ---- Start position, paths, game settings ----

// The player's start: the first "KOVSTART", its position scaled; the origin and identity without one.
void SetUpStartPosition(RifHandle* handle);
const shell::Vector3& PlayerStartPosition();
const shell::Matrix3& PlayerStartOrientation();

// One path: the AI modules to walk through, in order.
struct AIPath {
    int32_t Count = 0;
    AIModule** Modules = nullptr;
};
// The path table from the "KOVPATH2" chunks; needs the AI modules of the level being converted.
void SetUpPaths(RifHandle* handle);
int32_t PathCount();
const AIPath* GetPath(int32_t number);
// The position of the object's AI module in the path, or -1 (also for a path, object or module that does
// not exist). Only while the level's module tables exist, during its conversion.
int32_t FindPathModuleIndex(int32_t pathNumber, int32_t objectIndex);
// Forgets the path table (its memory is the level pool's).
void ClearPathTable();

// Sky colour and start kit from the environment's "KOVENVIR" (made with its defaults when missing).
void ApplyGameEnvironmentSettings(chunks::ParentChunk* environment);

// The ambient light of the level's "NORMALLT" light set ("AMBIENCE"), none when the level gives none.
void SetLevelAmbience(std::optional<int32_t> level);
std::optional<int32_t> LevelAmbience();
// The level's ambient light into the renderer's ambient level and the current view's; a level without
// one leaves them as they are. After every level load and every time the level's views are made.
void ApplyLevelAmbience();

// Forgets the state above, for tests.
void ResetLevelEnvironment();

}  // namespace kov::level
