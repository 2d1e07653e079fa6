/*
 * Opens a windowed display, starts the demo level on it, aims a fixed camera and draws whole
 * frames for picture tests. The display has to be set up before the level starts, and frames come
 * after both; the camera can be moved between frames. These helpers keep no state of their own:
 * screen size, camera and queued polygons are held by the renderer, so the fixture resets the
 * scene state before opening and again when it is destroyed.
 */
#include "tests/render/demo_scene.h"

#include "world/world_objects.h"

#include "level/level_environment.h"
#include "player/player_lifecycle.h"
#include "player/hud.h"
#include "render/cameras.h"
#include "render/d3_func.h"
#include "render/d3d_render.h"
#include "render/depth_sort.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/render_api.h"
#include "render/view_transform.h"
#include "shell/core/frametime.h"
#include "world/dynamics.h"

namespace kov::test {

bool SetUpDemoDisplay(int width, int height, bool bits32) {
    render::ResetDisplay();
    render::ResetExecuteRenderer();
    // Starts from a new VideoSettings rather than the current one, so nothing chosen by an earlier
    // test carries over.
    render::VideoSettings settings;
    settings.windowed = 1;
    render::SetVideoSettings(settings);
    render::ScreenDescriptor& screen = render::GetScreenDescriptor();
    screen.Width = width;
    screen.Height = height;
    screen.DepthClass = bits32 ? 2 : 1;
    screen.Use32Bit = bits32;
    render::SetZBufferOption(1);
    if (!render::CreateDirectDrawObject()) return false;
    return render::SetUpVideoMode(6);
}

void ResetSceneState() {
    render::ResetSceneRendering();
    render::ResetViewTransform();
    player::ResetPlayerStatus();
}

void AimDemoCamera(const DemoCamera& camera) {
    // The eye the player's camera has at the start: the start plus the standing eye height.
    shell::Vector3 base = level::PlayerStartPosition();
    base.y += world::CollisionBoxTable[0].StandingTop + render::kEyeBelowBodyTop;
    // The free camera takes an offset from the player's eye, not a world point. If the start lay
    // at x 100, the corridor camera's x of 4300 would be passed as 4200.
    render::PlaceFreeCamera({camera.eye.x - base.x, camera.eye.y - base.y, camera.eye.z - base.z}, camera.yaw,
                            camera.pitch);
}

void DrawDemoFrame(bool translucentPair) {
    render::RenderGameFrame();
    if (translucentPair) {
        // Red behind, green in front, overlapping in the middle of the picture.
        const auto quad = [](int32_t left, int32_t top, int32_t size, int32_t z, uint8_t r, uint8_t g, render::ClipVertex* out) {
            const int32_t xs[4] = {left, left + size, left + size, left};
            const int32_t ys[4] = {top, top, top + size, top + size};
            for (int i = 0; i < 4; ++i) {
                out[i] = render::ClipVertex{};
                out[i].X = xs[i];
                out[i].Y = ys[i];
                out[i].Z = z;
                out[i].R = r;
                out[i].G = g;
                out[i].B = 40;
                out[i].A = 128;
            }
        };
        render::DeferredPolygonHeader header;
        header.Render.PolyColour = 0xFFFF;  // no image: the vertex colours alone
        render::ClipVertex near[4], far[4];
        // The near quad spans -300 to 200 both ways and the far one x -500 to 700, y -150 to 1050,
        // so they share x -300 to 200, y -150 to 200. The near one is queued first, so drawing in
        // queue order would put red on top.
        quad(-300, -300, 500, 1000, 40, 230, near);
        quad(-500, -150, 1200, 2000, 230, 40, far);
        render::QueueDeferredPolygon(header, near);
        render::QueueDeferredPolygon(header, far);
    }
    player::UpdateHUD();
    render::EndFrameRendering();
    render::FlipBuffers();
}

bool DemoSceneFixture::OpenDemo(int width, int height, bool bits32) {
    ResetSceneState();
    if (!SetUpDemoDisplay(width, height, bits32)) return false;
    // The kinds the world runs itself, as the game registers them before its first level.
    world::RegisterWorldObjectKinds();
    Start("demo");
    // A display that opened is not enough: the level must also have left a current view to draw
    // from.
    return render::CurrentVDB() != nullptr;
}

DemoSceneFixture::~DemoSceneFixture() {
    // This body runs before the base fixture's destructor, so the scene state is reset while the
    // base part still exists.
    ResetSceneState();
}

}  // namespace kov::test
