// What the renderer needs of the subsystems above it (the level loader, the player, objects, the front
// end, the network game, sound). Each of them fills its entries at start-up (level::, frontend::, net::,
// player:: and objects::RegisterRenderImports, shell::RegisterRenderImports), so the renderer
// includes nothing of them. Until an entry is filled it does nothing harmful: nothing is loaded, counted,
// made, sent or played, and the answers are those of a single-player game with nothing playing. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/images.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct Module;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::render {

struct WaterSurfaceBox;
struct ZharkrinSightRecord;

// The handle of no playing sound.
inline constexpr int32_t kNoSoundHandle = -1;

struct RenderImports {
    // ---- The level loader's images ----
    // The image number of a named image under the load flags (level/image_names.h), or -1.
    int32_t (*loadImageByName)(const char* name, uint32_t flags) = [](const char*, uint32_t) { return -1; };
    // The path of an image name in the buffer, or null.
    const char* (*resolveImagePath)(char* buffer, size_t bufferSize, const char* name, uint32_t flags) =
        [](char*, size_t, const char*, uint32_t) -> const char* { return nullptr; };
    // Where the image loader reads a path from: the fast-file archive that holds it, else the file.
    AwLoadOptions (*imageSourceOptions)(const char* path) = [](const char* path) {
        AwLoadOptions options;
        options.fileName = path;
        return options;
    };
    // The loading screen's font image, or -1 before it is loaded.
    int32_t (*loadingFontImage)() = [] { return -1; };

    // ---- The player ----
    // The weapon state machine's frame: inside the drawing, once the frame's block list exists.
    void (*updatePlayerWeapon)() = [] {};
    // The player's block, null while there is none.
    const world::StrategyBlock* (*playerStrategyBlock)() = []() -> const world::StrategyBlock* { return nullptr; };
    bool (*playerAlive)() = [] { return true; };
    // Where the player is; false while there is no player.
    bool (*playerWorldPosition)(shell::Vector3& position) = [](shell::Vector3&) { return false; };
    // How far the dead player's view has faded (16.16), the look's pitch and the crouch.
    int32_t (*playerDeathFadeLevel)() = [] { return 0; };
    int32_t (*playerViewPitch)() = [] { return 0; };
    bool (*playerCrouched)() = [] { return false; };
    // The species key among this frame's requests.
    bool (*playerHoldsSpeciesKey)() = [] { return false; };
    // The cloak is switched on; the player is cloaked while it is on or not yet faded back.
    bool (*playerCloakOn)() = [] { return false; };
    bool (*playerCloaked)() = [] { return false; };
    int32_t (*playerCloakLevel)() = [] { return 0; };
    // The status flag that keeps the back buffer from being cleared before the scene.
    bool (*playerNoClearFlag)() = [] { return false; };
    // Where the auto-targeting's sight is on the screen (16.16 pixels).
    shell::Vector2D (*autoTargetScreen)() = [] { return shell::Vector2D{}; };
    // A line in the HUD's message list.
    void (*postHUDMessage)(const char* text) = [](const char*) {};

    // ---- The front end ----
    // Adds this frame's time to the level statistics' time in the vision mode.
    void (*addVisionModeTime)(int32_t mode) = [](int32_t) {};

    // ---- The network game ----
    // The dead player's camera follows another player: the view does not sink.
    bool (*observerCameraFollowsAnotherPlayer)() = [] { return false; };
    // On a mirror level the local player's own body is drawn in the mirror.
    void (*drawPlayersMirrorImage)() = [] {};
    // While the free camera is away from the player's eye the player's own body is drawn where it stands.
    void (*drawPlayersExternalImage)() = [] {};
    // A remote Zharkrin player's sight on its ghost this frame, as zharkrinNpcSight gives an NPC's.
    bool (*zharkrinGhostSight)(const world::StrategyBlock* ghost, bool& onPlayer, shell::Vector3& muzzle,
                               ZharkrinSightRecord& dots) =
        [](const world::StrategyBlock*, bool&, shell::Vector3&, ZharkrinSightRecord&) { return false; };
    // The network game's rules let a marine's shoulder lamp be switched on.
    bool (*networkGameAllowsShoulderLamp)() = [] { return true; };
    // A made decal is sent to the other players.
    bool (*networkGameSharesDecals)() = [] { return false; };
    void (*sendMakeDecal)(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point,
                          int32_t module) = [](int32_t, const shell::Vector3&, const shell::Vector3&, int32_t) {};

    // ---- Objects ----
    // While the decal placement keys are in use, the decal drawing draws their preview after the decals.
    bool (*decalPlacementActive)() = [] { return false; };
    void (*drawDecalPlacementCursor)() = [] {};
    // The particles still pending that lie deeper than the key (view z), drawn between the deferred
    // translucent polygons.
    void (*drawParticlesBehindDepth)(uint32_t depthKey) = [](uint32_t) {};
    // A particle of a kind (the water's splashes).
    void (*makeParticle)(const shell::Vector3& position, const shell::Vector3& velocity, int32_t kind) =
        [](const shell::Vector3&, const shell::Vector3&, int32_t) {};

    // The dust puff of a bullet's mark, in the surface's frame.
    void (*makeImpactDustPuff)(const shell::Matrix3& surface, const shell::Vector3& point) =
        [](const shell::Matrix3&, const shell::Vector3&) {};
    // A drawn object's burning and sparks, and the flames of the burning-objects bonus game.
    void (*emitObjectFireAndSparks)(world::DisplayBlock* block) = [](world::DisplayBlock*) {};
    void (*emitObjectFlames)(world::DisplayBlock* block) = [](world::DisplayBlock*) {};
    // The placed object type of an inanimate object's block, -1 for any other.
    int32_t (*inanimateObjectType)(const world::StrategyBlock* block) = [](const world::StrategyBlock*) { return -1; };
    // The water's height offset at a point (the waves and ripples), the objects that ripple a surface and
    // the rain: outdoors, and over a module's water at a height with drops starting at another.
    int32_t (*waterHeight)(const shell::Vector3& point) = [](const shell::Vector3&) { return 0; };
    void (*makeObjectsRippleWater)(const WaterSurfaceBox& box) = [](const WaterSurfaceBox&) {};
    void (*updateAndDrawRain)(int32_t count) = [](int32_t) {};
    void (*updateRainOnWaterSurface)(const world::Module* module, int32_t waterHeight, int32_t dropStartHeight,
                                     int32_t count) = [](const world::Module*, int32_t, int32_t, int32_t) {};

    // ---- The NPCs ----
    // How strongly a Zharkrin NPC is cloaked (16.16, 0 visible).
    int32_t (*npcCloakLevel)(const world::StrategyBlock* block) = [](const world::StrategyBlock*) { return 0; };
    // A Zharkrin NPC's sight this frame: false when it shows none; else a flare at the muzzle when the
    // rays meet the player, or the three dots.
    bool (*zharkrinNpcSight)(const world::StrategyBlock* block, bool& onPlayer, shell::Vector3& muzzle,
                             ZharkrinSightRecord& dots) =
        [](const world::StrategyBlock*, bool&, shell::Vector3&, ZharkrinSightRecord&) { return false; };

    // ---- The shell ----
    // A line of debug text over the frame.
    void (*printDebugText)(const char* text) = [](const char*) {};
    // Releases every DirectX object and the input devices, then ends the program with the code; until
    // filled the program just ends.
    void (*releaseAllAndExit)(int code) = [](int code) { std::exit(code); };
    // Releases the keyboard, the mouse and the input object, with the display's objects.
    void (*releaseInputDevices)() = [] {};

    // ---- Sound ----
    // Plays a sound with options that take no arguments.
    void (*playSound)(int32_t soundIndex, const char* options) = [](int32_t, const char*) {};
    // Plays a looping sound whose handle the sound system keeps in `handle` while it plays.
    void (*playLoopingSound)(int32_t soundIndex, int32_t* handle) = [](int32_t, int32_t*) {};
    // Stops the sound of the handle, which becomes kNoSoundHandle.
    void (*stopSound)(int32_t& handle) = [](int32_t& handle) { handle = kNoSoundHandle; };
    // The sound a handle's channel plays, or -1 when it plays none.
    int32_t (*soundIndexOfHandle)(int32_t handle) = [](int32_t) { return -1; };
};

// Replaces the whole table; entries left null keep their harmless defaults.
void SetRenderImports(const RenderImports& imports);
const RenderImports& GetRenderImports();
// Every entry back to its default, for tests.
void ResetRenderImports();

// The renderer's fatal exit, through the table's entry; the program ends even if the entry returns.
[[noreturn]] void ReleaseAllAndExit(int code);

}  // namespace kov::render
