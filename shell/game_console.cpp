/*
 * Sets the defaults of the console-tunable values, registers variables and commands with the
 * console, and holds the short handlers that turn a typed command into a call on another
 * subsystem. Registration hands over the addresses of settings and handlers. The handlers keep no
 * state here: they flip debug display bits, leave a pending save or load slot, or pass their
 * argument on, some after a range check. The argument of CDPLAYLOOP has a small grammar of its
 * own, which ParseCDLoopArgument cuts into a track and two packed times.
 */
#include "shell/game_console.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "frontend/screenshot_command.h"
#include "net/host_commands.h"
#include "net/score_display.h"
#include "objects/decal_placement.h"
#include "npc/kurvanth_npc.h"
#include "npc/marine_create.h"
#include "npc/vrask_npc.h"
#include "npc/zharkrin_npc.h"
#include "player/hud.h"
#include "player/player_settings.h"
#include "player/weapon_strip.h"
#include "render/images.h"
#include "render/detail_levels.h"
#include "render/frame_render.h"
#include "render/lights.h"
#include "shell/console.h"
#include "shell/core/maths.h"
#include "shell/core/version.h"
#include "shell/core/frametime.h"
#include "shell/game_console_test_seam.h"
#include "shell/win_main.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"
#include "sound/sound_system.h"
#include "world/save_game.h"
#include "world/game_state.h"
#include "net/world_event_messages.h"
#include "shell/core/debug_display.h"
#include "world/game_options.h"

namespace kov::shell {
namespace {

constexpr int32_t kFragTableTime = 5 * kFixedOne;
constexpr int kCDVolumeMax = 127;
constexpr int kSaveSlotNumbers = 8;
// The CD loop's words are read from at most this many characters.
constexpr size_t kCDLoopField = 10;
// Limits minutes as well as seconds, so the latest time that can be given is 59:59.
constexpr int32_t kCDTimeMax = 59;

// At most ten characters of the text, cut at the first space, as a decimal number (0 without digits).
int32_t FieldValue(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kCDLoopField));
    // Without a space find gives npos, which min turns into the full length. "12 START=1:30" is
    // first cut to "12 START=1" and then to "12".
    text = text.substr(0, std::min(text.size(), text.find(' ')));
    // The view has no terminator at its cut, so the string copy supplies one for a reader that
    // takes a C string.
    return ReadConsoleInteger(std::string(text).c_str());
}

// "mm:ss" after the key, packed as minutes in the low byte and seconds in the next; 0:00 when the key
// or its colon is missing.
int32_t CDTime(std::string_view argument, std::string_view key) {
    const size_t at = argument.find(key);
    if (at == std::string_view::npos) return 0;
    std::string_view field = argument.substr(at + key.size());
    field = field.substr(0, std::min(field.size(), kCDLoopField));
    // Cutting at the space before looking for the colon keeps the next key out: in "START=5
    // END=2:05" the start field is "5", which gives 0:00 instead of borrowing the colon of END.
    field = field.substr(0, std::min(field.size(), field.find(' ')));
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos) return 0;
    const int32_t minutes = std::clamp(FieldValue(field.substr(0, colon)), 0, kCDTimeMax);
    const int32_t seconds = std::clamp(FieldValue(field.substr(colon + 1)), 0, kCDTimeMax);
    // 1:30 packs to 30 * 256 + 1 = 7681 and 2:05 to 5 * 256 + 2 = 1282, so packed times cannot be
    // compared to see which comes first. The clamps above keep each part within its byte.
    return seconds * 256 + minutes;
}

// The settings are taken by reference because the addresses of their fields are registered; with a
// copy the console would be given the address of a local that is gone after the return.
void RegisterVariables(bool debug) {
    player::PlayerSettings& playerSettings = player::GetPlayerSettings();
    render::RendererSettings& renderer = render::GetRendererSettings();
    render::SkyColour& sky = render::GetSkyColour();
    if (debug) {
        RegisterFixedVariable(world::LeanScaleWord(), "LEANSCALE", "1.0 IS DEFAULT, HIGHER MEANS MORE TILT", 0,
                              10 * kFixedOne, true);
        RegisterIntVariable(&renderer.WireframeMode, "WIREFRAMEMODE",
                            "0 = OFF, 1 = ENVIRONMENT, 2 = OBJECTS, 3 = EVERYTHING", 0, 3, true);
        RegisterIntVariable(sound::DopplerShiftWord(), "DOPPLERSHIFT", "", 0, 1, true);
        RegisterIntVariable(&sky.red, "SKY_RED", "SET RED COMPONENT OF SKY COLOUR", 0, 255, true);
        RegisterIntVariable(&sky.green, "SKY_GREEN", "SET GREEN COMPONENT OF SKY COLOUR", 0, 255, true);
        RegisterIntVariable(&sky.blue, "SKY_BLUE", "SET BLUE COMPONENT OF SKY COLOUR", 0, 255, true);
        RegisterFixedVariable(&playerSettings.MotionTrackerSpeed, "MOTIONTRACKERSPEED", "1.0 IS NORMAL", 0,
                              16 * kFixedOne, true);
    }
    RegisterFixedVariable(&playerSettings.MotionTrackerVolume, "MOTIONTRACKERVOLUME", "1.0 IS NORMAL", 0,
                          kFixedOne, false);
    RegisterIntVariable(&playerSettings.CrouchMode, "CROUCHMODE", "0 MEANS HOLD DOWN MODE, 1 MEANS TOGGLE MODE",
                        0, 1, false);
    RegisterIntVariable(&playerSettings.AutoWeaponChange, "AUTOWEAPONCHANGE",
                        "SET TO 0 IF YOU DON'T WANT TO CHANGE TO NEWLY GAINED WEAPONS AUTOMATICALLY. OTHERWISE "
                        "SET TO 1.",
                        0, 1, false);
}

// Not every registered variable gets a default here: the wireframe mode, the sky colour, the
// motion tracker values and the automatic weapon change keep what they held. In turn the game
// speed, sound play, shading flags and the two renderer scales are reset although
// RegisterVariables has no variable for them.
void SetDefaultsAndRegisterVariables(bool debugOption) {
    SetGameSpeed(kFixedOne);
    // Reads the species, so the game state must already hold the right one when the variables are
    // registered.
    world::SetLeanScale(world::GameState().Species == world::kSpeciesVrask ? 3 * kFixedOne : kFixedOne);
    player::GetPlayerSettings().CrouchMode = 0;
    sound::SetDopplerShift(1);
    sound::SetSoundPlayEnabled(1);
    render::RendererSettings& renderer = render::GetRendererSettings();
    renderer.ShadingFlags[0] = renderer.ShadingFlags[1] = 0;
    renderer.ViewScaleFactor = kFixedOne;
    render::SetDetailDistanceScale(kFixedOne);
    RegisterVariables(debugOption);
}

}  // namespace

void RegisterGameConsoleVariables() {
    SetDefaultsAndRegisterVariables(world::DebugOption() != 0);
}

// Takes the debug choice as an argument in place of world::DebugOption, so a test can register
// either set of variables.
void RegisterGameConsoleVariablesForTesting(bool debugOption) {
    SetDefaultsAndRegisterVariables(debugOption);
}

void RegisterGameConsoleCommands() {
    // Bits 10 and up are carried over, so flags kept there survive a new registration.
    SetDebugDisplayFlags(DebugDisplayFlags() & ~0x3FFu);
    RegisterCommand("SHOWPOLYCOUNT", "DISPLAY NUMBER OF LANDSCAPE POLYS, AND NUMBER OF POLYS ACTUALLY RENDERED",
                    ToggleShowPolyCount, true);
    RegisterCommand("VRASKBOT", "CREATES VRASK BOT. SAME AS ANY OTHER VRASK.", npc::VRASKBOT, true);
    // The registration function has to match the handler's parameter: none, an int or a string.
    RegisterCommandWithIntArg("MARINEBOT", "CREATES MARINE BOT. SAME AS A GENERATED MARINE.",
                              npc::MARINEBOT, true);
    RegisterCommandWithIntArg("ZHAROBOT", "CREATES ZHARKRIN BOT.", npc::ZHAROBOT, true);
    RegisterCommand("ZHARVRASKBOT", "CREATES ZHARKRIN VRASK BOT.", npc::ZHARVRASKBOT, true);
    RegisterCommand("SOTHRELBOT", "CREATES SOTHREL GUARD BOT.", npc::SOTHRELBOT, true);
    RegisterCommand("KURVANTH", "THEY'RE ALL BOTS ANYWAY...", npc::KurvanthCommand, true);
    RegisterCommand("VERSION", "", ShowVersionBanner, false);
    RegisterCommandWithStringArg("SAY", "BROADCAST MESSAGE", SayCommand, false);
    RegisterCommandWithStringArg("SAY_SPECIES", "BROADCAST MESSAGE", SaySpeciesCommand, false);
    RegisterCommand("CDSTOP", "STOP THE CD PLAYING", StopCDCommand, false);
    RegisterCommandWithIntArg("CDPLAY", "SELECT A TRACK TO PLAY", PlayCDTrackCommand, false);
    // Takes a string where CDPLAY takes an int, because START and END times may follow the track
    // number.
    RegisterCommandWithStringArg("CDPLAYLOOP", "SELECT A TRACK TO PLAY LOOPED", PlayCDLoopCommand, false);
    RegisterCommandWithIntArg("CDVOLUME", "SELECT SOUND LEVEL 0 TO 127", SetCDVolumeCommand, false);
    RegisterCommand("ID_PLAYER", "Get name of player nearest centre of screen", net::ID_PLAYER, false);
    RegisterCommand("SHOW_SCORE", "Show frag table", ShowFragTable, false);
    RegisterCommand("DETAIL_LEVEL_MAX", "", render::SetDetailLevelsToMaximum, false);
    RegisterCommand("DETAIL_LEVEL_MIN", "", render::SetDetailLevelsToMinimum, false);
    RegisterCommand("SCREENSHOT", "", frontend::SCREENSHOT, false);
    RegisterCommand("QUICKSAVE", "", RequestQuickSave, false);
    RegisterCommand("QUICKLOAD", "", RequestQuickLoad, false);
    RegisterCommandWithIntArg("SAVE", "Save game to slot 1-8", RequestSaveSlot, false);
    RegisterCommandWithIntArg("LOAD", "Load game from slot 1-8", RequestLoadSlot, false);
    RegisterCommand("SAVESLEFT", "", world::SAVESLEFT, false);
    RegisterCommand("SHOWFPS", "DISPLAY THE FRAMERATE", ToggleShowFps, true);
    RegisterCommand("SHOULDERLAMP", "Toggle shoulder lamp on/off", render::ToggleShoulderLamp, false);
    RegisterCommand("MPLAYER", "Toggle multiplayer debug", ToggleNetworkDebug, false);
    RegisterCommandWithIntArg("KICK", "Kick Player", net::KICK, false);
    RegisterCommand("LOCKGAME", "Lock Game", net::LOCKGAME, false);
    RegisterCommand("PLAYERTAGS", "Toggle friendly player tags", TogglePlayerTags, false);
    RegisterCommandWithIntArg("BAN", "Ban Player", net::BAN, false);
    // A level-design tool: the decal placement keys.
    RegisterCommand("DECAL_PLACEMENT", "Toggle the decal placement keys", objects::ToggleDecalPlacementMode, false);
}

// ---- Handlers ----

void ToggleShowPolyCount() {
    // Exclusive-or flips this one flag and leaves the others as they are.
    SetDebugDisplayFlags(DebugDisplayFlags() ^ kDebugShowPolyCount);
}

void ToggleShowFps() {
    SetDebugDisplayFlags(DebugDisplayFlags() ^ kDebugShowFrameRate);
}

void ShowVersionBanner() {
    PrintConsoleText(ProgramBanner());
    if (VersionLine()[0] != '\0') PrintConsoleText(VersionLine());
}

void SayCommand(const char* text) {
    net::AddNetMsg_ChatBroadcast(text, 0);
}

void SaySpeciesCommand(const char* text) {
    net::AddNetMsg_ChatBroadcast(text, 1);
}

void StopCDCommand() {
    sound::CDDA_Stop();
}

void PlayCDTrackCommand(int track) {
    if (!sound::CDDA_IsOn()) sound::CDDA_SwitchOn();
    sound::CDDA_Play(track);
}

CDLoopRequest ParseCDLoopArgument(const char* argument) {
    std::string_view text = argument != nullptr ? argument : "";
    // For an empty or all-blank text find_first_not_of gives npos; min brings it down to the
    // length, since remove_prefix must not go past the end.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
    CDLoopRequest request;
    request.track = FieldValue(text);
    // Without a usable track the times are not read and stay 0, and PlayCDLoopCommand makes no
    // call to the CD player.
    if (request.track <= 0) return request;
    // Each key is looked for in the whole text, so START and END may come in either order and
    // either may be left out.
    request.start = CDTime(text, "START=");
    request.end = CDTime(text, "END=");
    return request;
}

void PlayCDLoopCommand(const char* argument) {
    const CDLoopRequest request = ParseCDLoopArgument(argument);
    if (request.track > 0) sound::CDDA_PlayLoop(request.track, request.start, request.end);
}

void SetCDVolumeCommand(int level) {
    if (level >= 0 && level <= kCDVolumeMax) sound::CDDA_ChangeVolume(level);
}

void ShowFragTable() {
    // Sets the timer rather than adding to it, so repeating the command starts the five seconds
    // afresh.
    player::SetFragTableTimer(kFragTableTime);
}

void RequestQuickSave() {
    world::SetPendingSaveSlot(0);
}

void RequestQuickLoad() {
    world::SetPendingLoadSlot(0);
}

void RequestSaveSlot(int number) {
    // The typed number is one above the slot index: 1 to 8 become 0 to 7, so SAVE 1 asks for the
    // same slot 0 as QUICKSAVE. Numbers outside the range leave any pending request untouched.
    if (number >= 1 && number <= kSaveSlotNumbers) world::SetPendingSaveSlot(number - 1);
}

void RequestLoadSlot(int number) {
    if (number >= 1 && number <= kSaveSlotNumbers) world::SetPendingLoadSlot(number - 1);
}

void TogglePlayerTags() {
    // The player:: qualifier is needed: the bare name would make this handler call itself without
    // end.
    player::TogglePlayerTags();
}

void ResetGameConsole() {
    // Zeroes the whole word, where RegisterGameConsoleCommands clears just the low ten bits.
    SetDebugDisplayFlags(0);
}

}  // namespace kov::shell
