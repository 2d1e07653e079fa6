/*
 * Holds two image numbers in one function-local static, ready from the first call on; a reset puts
 * both back to -1 and does nothing to the images themselves.
 */
#include "render/hud_texture_services.h"

namespace kov::render {
namespace {

struct HUDTextures {
    int32_t particle = -1;
    int32_t decal = -1;
};

HUDTextures& State() {
    static HUDTextures state;
    return state;
}

}  // namespace

int32_t ParticleImageNumber() {
    return State().particle;
}

void SetParticleImageNumber(int32_t image) {
    State().particle = image;
}

int32_t DecalImageNumber() {
    return State().decal;
}

void SetDecalImageNumber(int32_t image) {
    State().decal = image;
}

void ResetHUDTextureServices() {
    State() = HUDTextures{};
}

}  // namespace kov::render
