/*
 * Keeps one settings object for the whole program and hands it out by reference, so readers and
 * writers share the same values, while the detail, lamp, decal and light services only log their
 * own names.
 */
#include "render/render_game_services.h"

#include "shell/core/call_log.h"

namespace kov::render {
namespace {

struct RenderGameState {
    RendererSettings settings;
};

RenderGameState& State() {
    static RenderGameState state;
    return state;
}

}  // namespace

RendererSettings& GetRendererSettings() {
    return State().settings;
}

void SetDetailLevelsToMinimum() {
    shell::LogServiceCall("SetDetailLevelsToMinimum");
}

void ToggleShoulderLamp() {
    shell::LogServiceCall("ToggleShoulderLamp");
}

void SaveDecals() {
    shell::LogServiceCall("SaveDecals");
}
void LoadDecals(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadDecals");
}
void SaveLightElements() {
    shell::LogServiceCall("SaveLightElements");
}
void LoadLightElements(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadLightElements");
}

// Assigns over the same object, so references handed out earlier stay valid and read the start
// values again.
void ResetRenderGameServices() {
    State() = RenderGameState{};
}

}  // namespace kov::render
