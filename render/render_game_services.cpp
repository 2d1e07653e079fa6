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

void ResetRenderGameServices() {
    State() = RenderGameState{};
}

}  // namespace kov::render
