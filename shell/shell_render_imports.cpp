/*
 * Takes a copy of the renderer's import table, replaces the entries for sound, debug text, fatal
 * exit and input release, and puts the copy in force, so entries not set here keep their values.
 */
#include "shell/shell_render_imports.h"

#include "render/render_imports.h"
#include "shell/input_devices.h"
#include "shell/system.h"
#include "sound/sound_system.h"

namespace kov::shell {

void RegisterRenderImports() {
    render::RenderImports imports = render::GetRenderImports();
    imports.playSound = [](int32_t soundIndex, const char* options) { sound::Sound_Play(soundIndex, options); };
    imports.playLoopingSound = [](int32_t soundIndex, int32_t* handle) {
        sound::Sound_Play(soundIndex, "elh", handle);
    };
    imports.stopSound = [](int32_t& handle) { sound::Sound_Stop(handle); };
    imports.soundIndexOfHandle = [](int32_t handle) {
        const sound::SoundChannel* channel = sound::GetSoundChannel(handle);
        // A handle without a channel gives -1 instead of a sound index.
        return channel != nullptr ? channel->soundIndex : -1;
    };
    // The text goes in as an argument, so a percent sign in it is printed and not taken as a
    // format.
    imports.printDebugText = [](const char* text) { textprint("%s", text); };
    imports.releaseAllAndExit = [](int code) { ReleaseAllAndExit(code); };
    imports.releaseInputDevices = [] {
        ReleaseDirectKeyboard();
        ReleaseDirectMouse();
        ReleaseDirectInput();
    };
    render::SetRenderImports(imports);
}

}  // namespace kov::shell
