/*
 * Drives a game through fixed sequences of calls into the other modules: one at program start, one
 * for each loaded level and one for each frame. Little is computed here; the substance is the
 * order, because the calls share state the other modules keep. Calls made through Flow() go by way
 * of the flow table instead of straight to a function. InitialiseGame comes first, then
 * StartGameLevel once a level is loaded, then UpdateGame frame by frame. UpdateGameClock stands
 * apart from UpdateGame so that its caller can hold the clock back while frames go on.
 */
#include "shell/game_flow.h"

#include "frontend/menus.h"
#include "frontend/statistics_counters.h"
#include "net/network_game.h"
#include "level/current_level.h"
#include "level/level_decals.h"
#include "level/object_setup.h"
#include "npc/far_locations.h"
#include "net/score_display.h"
#include "npc/marine_squad.h"
#include "npc/npc_generators.h"
#include "npc/scent_maps.h"
#include "objects/floating_objects.h"
#include "objects/lifts.h"
#include "player/grappling_hook.h"
#include "player/message_log.h"
#include "objects/explosions.h"
#include "objects/particles.h"
#include "objects/sfx_blocks.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/weapon_state.h"
#include "player/weapon_templates.h"
#include "render/display.h"
#include "render/detail_levels.h"
#include "render/lights.h"
#include "render/render_api.h"
#include "shell/core/maths.h"
#include "shell/flow_table.h"
#include "shell/core/frametime.h"
#include "shell/game_console.h"
#include "sound/cd_audio.h"
#include "sound/game_sounds.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
#include "world/dynamics.h"
#include "world/game_options.h"
#include "world/game_state.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_game.h"

namespace kov::shell {
namespace {

// One minute in the 16.16 seconds that FrameTime() adds to the clock: 60 * 65536 = 3932160.
constexpr uint32_t kMinute = 60u << 16;

// The lean scale a species starts with: the Vrask lean three times as far.
int32_t SpeciesLeanScale() {
    // Worked out from the current species at each call. StartGameLevel sets it as it is, and bonus
    // mode 12 uses it as the base it adds to.
    return world::GameState().Species == world::kSpeciesVrask ? 3 * kFixedOne : kFixedOne;
}

}  // namespace

// The game state is filled in before the hook and the console registration run, so whatever they
// read from it is already the default.
void InitialiseGame() {
    world::GameStateRecord& g = world::GameState();
    g.Environment = 23;
    g.FrameSkip = 0;
    g.NetworkMode = world::kNetworkModeSinglePlayer;
    g.Species = world::kSpeciesMarine;
    // ClockSeconds holds 16.16 seconds, while the minutes and hours are whole numbers; see
    // UpdateGameClock.
    g.ClockSeconds = g.ClockMinutes = g.ClockHours = 0;
    g.Difficulty = 1;
    g.DefaultVideoMode = 6;
    // Clears this one flag and leaves the other game flags as they are.
    world::ClearGameFlagBits(world::kGameRunsNetworkNPCs);

    Flow().KESTHOOK_Init();
    Flow().RegisterGameConsoleVariables();
    Flow().RegisterGameConsoleCommands();
    render::SetDetailLevelsToMaximum();
}

// Needs the level data already loaded. Sound starts are held off from the first step until the
// level is built, and the view and the visible and near modules are settled last, so the first
// UpdateGame finds them in place.
void StartGameLevel() {
    // Set-up code may ask for sounds; none may start before the level is whole.
    const int32_t soundPlayEnabled = sound::SoundPlayEnabled();
    sound::SetSoundPlayEnabled(0);

    // The Vrask attacks rewrite their rows in play; no level inherits another's.
    player::ResetWeaponTemplates();
    // The weapon model is built again from this level's start kit, over the HUD files now loaded.
    player::ResetWeaponState();
    sound::ResetCDTrackSelection();
    npc::InitialisePheromoneSystem();
    level::InitialiseLevelObjects();
    level::CreateLevelStrategyBlocks();
    Flow().ResolveStrategyBlockLinks();
    render::InitialiseSpeciesView();
    world::SetUpNearFarBlocks();
    npc::InitialiseFarModuleLocs();
    npc::InitialiseGenerators();
    npc::InitialiseMarineSquad();
    objects::InitialiseParticleSystem();
    objects::InitialiseSfxBlocks();
    render::InitialiseLightElements();
    world::GameState().LevelCountdown = -1;
    Flow().KESTHOOK_StartLevel();
    if (net::IsMirrorLevel()) net::InitialisePlayersMirrorImage();
    objects::CreateLevelFloatingObjects();
    world::SetLeanScale(SpeciesLeanScale());
    // The ratio to a 640 pixel wide screen in 16.16: a width of 640 gives 65536 (1.0) and 1280
    // gives 131072 (2.0).
    world::SetScreenWidthScale(DivideFixedLocal(render::ScreenWidth(), 640));
    render::GenerateStarfield();
    level::AssignDecalsToModules();
    frontend::ResetLevelStatistics();
    player::ResetMessageHistory();
    // The hook's shape is the level's: looked up once the level is loaded.
    player::InitialiseGrapplingHook();

    // Both uses of the position below depend on playerPlaced. Without a placed player no light is
    // added and the main view stays where it was.
    Vector3 playerPosition;
    const bool playerPlaced = player::GetPlayerWorldPosition(playerPosition);
    const int32_t bonusMode = world::BonusMode();
    if ((bonusMode == 8 || bonusMode == 9) && playerPlaced) render::AddLightElement(3, playerPosition);

    // Puts back the value saved at the top instead of 1, so sound that was off before the level
    // stays off. A return added above this line would leave sound play disabled.
    sound::SetSoundPlayEnabled(soundPlayEnabled);

    if (playerPlaced) render::SetMainViewPosition(playerPosition);
    world::UpdateVisibleModules();
    world::UpdateNearFarBlocks();
}

// One frame in order: input, NPC bookkeeping, behaviours, player status, incoming messages,
// flagged blocks, save or load, dynamics, outgoing messages, then sound. In a network game the
// messages go out after the dynamics, so they are sent once this frame's movement is done.
void UpdateGame() {
    const bool networkGame = world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;

    // The frame's sounds are heard from where the last frame's camera stood.
    sound::SetListenerPosition(render::MainViewPosition());
    sound::SetListenerOrientation(render::MainViewMatrix());
    Flow().ReadUserInput();
    Flow().KESTHOOK_Update();
    npc::UpdatePheromoneSystem();
    npc::CountNPCsPerModule();
    npc::UpdateGenerators();
    npc::UpdateMarineSquad();
    Flow().RunAllBehaviours();
    player::UpdatePlayerStatus();
    // Rounding in the player's turns must never skew the view's frame.
    if (Matrix3* orientation = player::PlayerOrientationMatrix()) OrthonormaliseMatrix(*orientation);
    if (networkGame) net::CollectNetworkMessages();
    // Runs after the behaviours and the network messages, so a block that either of them flags is
    // dealt with in this frame and before a save is written.
    Flow().ProcessFlaggedStrategyBlocks();
    // A save and a load asked for in one frame: the save wins and the load waits.
    if (world::PendingSaveSlot() != world::kNoPendingSlot) {
        world::SavePendingGame();
    } else if (world::PendingLoadSlot() != world::kNoPendingSlot) {
        world::LoadPendingGame();
    }
    world::UpdateAllDynamics();
    if (objects::LiftLevelChangeRequested()) objects::ChangeEnvironmentByLift();
    if (networkGame) net::SendNetworkMessages();
    frontend::ClearPlayerFrameFlags();
    // The two values are handed on only when the call reports a reverb; otherwise no new one is
    // set and the last stays in force.
    int32_t reverbPreset = 0;
    float reverbMix = 0.0f;
    if (player::GetPlayerModuleReverb(reverbPreset, reverbMix))
        sound::SoundSys_SetReverb(reverbPreset, reverbMix);
    sound::SoundSys_Update();
    const player::PlayerStatus& status = player::GetPlayerStatus();
    // CurrentSlot may lie outside the array, and then the weapon sounds get no update this frame.
    if (status.CurrentSlot >= 0 && status.CurrentSlot < player::kMaxPlayerWeaponSlots) {
        const player::PlayerWeaponSlot& slot = status.WeaponSlot[status.CurrentSlot];
        sound::UpdatePlayerWeaponSounds(
            {slot.WeaponId, slot.State, slot.StateTimer, (status.StatusFlags & player::kPlayerAlive) != 0});
    }
    player::UpdateMessageHistory();

    // A dead player completes no level.
    if ((world::GameFlags() & world::kGameLevelCompleted) && !player::IsPlayerAlive())
        world::ClearGameFlagBits(world::kGameLevelCompleted);

    const int32_t bonusMode = world::BonusMode();
    // Squaring the sine drops its sign, so the level pulses twice in each turn of the phase. With
    // a sine of 0 it is 64, and with 1.0 or -1.0 it is 64 + 128 = 192. The mask keeps the phase
    // inside the table.
    if (bonusMode == 9) {
        const int32_t sine = SineTable[FrameTimePhase() & kAngleMask];
        world::SetPulseLevel(64 + MultiplyFixed(MultiplyFixed(sine, sine), 128));
    }
    if (bonusMode == 12) {
        objects::UpdateTimeScaleFromAction();
        // Built again from the species' own scale each frame, so the extra never piles up. At
        // normal speed the extra is 0; at half speed it is 5 * 0.5 = 2.5, which takes a scale of
        // 1.0 to 3.5.
        world::SetLeanScale(SpeciesLeanScale() + 5 * (kFixedOne - GameSpeed()));
    }
}

void UpdateGameClock() {
    world::GameStateRecord& g = world::GameState();
    g.ClockSeconds += static_cast<uint32_t>(FrameTime());
    if (g.ClockSeconds >= kMinute) {
        // Subtracts a minute instead of setting 0, so the fraction past the minute is kept: 59.99
        // s plus a frame of 0.02 s leaves 0.01 s. At most one minute is carried in a call.
        g.ClockSeconds -= kMinute;
        g.ClockMinutes += 1;
    }
    // Runs after the minute carry, so 59 minutes and a full minute of seconds turn into a new hour
    // in the same call. The hours have no limit.
    if (g.ClockMinutes >= 60) {
        g.ClockMinutes -= 60;
        g.ClockHours += 1;
    }
}

int32_t DivideFixedLocal(int32_t a, int32_t b) {
    return DivideFixed(a, b);
}

void ResetGameFlow() {
    world::ResetGameState();
}

}  // namespace kov::shell
