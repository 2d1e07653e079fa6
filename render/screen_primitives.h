// Drawing helpers of the Direct3D path that are not polygons of the world: menu widgets, full-screen
// tints and overlays, coloured rectangles, the small font and the HUD's text and numbers. Each queues
// screen-space polygons into the execute buffer (render/d3d_render.h) under its flush rule, clipped to
// the view's clip rectangle on every edge. Fades are 16.16, 0 opaque for tints and 1.0 clear. Main
// thread only.
#pragma once

#include <cstdint>
#include <span>

#include "platform/execute_buffer.h"

namespace kov::render {

// ---- Menu widgets (HUD fonts and small font pieces, white with the fade's alpha) ----

void DrawMenuSliderBar(int32_t x, int32_t y, int32_t fade);
void DrawMenuSliderKnob(int32_t x, int32_t y, int32_t fade);
void DrawMenuFrameBox(int32_t x, int32_t y, int32_t width, int32_t height, int32_t fade);

// ---- Full-screen and rectangle primitives ----

// 255 strips of the gamma ramp, each level 16.16.
void DrawColourGradientBar(int32_t top, int32_t bottom, int32_t red, int32_t green, int32_t blue);
// The RGB of `colour` (0x00RRGGBB) over the screen.
void DrawScreenTint(int32_t fade, uint32_t colour);
void DrawBurningOverlay();
void DrawDamageOverlay(int32_t alpha);
void DrawVraskVisionOverlay();
void DrawInvertScreen();
void DrawStaticNoiseOverlay(int32_t alpha);
// `fraction` 16.16, 0..1.0.
void DrawZoomTransitionOverlay(int32_t fraction);
struct ScreenRectangle {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
void DrawColouredRectangle(const ScreenRectangle& rectangle, int32_t red, int32_t green, int32_t blue, int32_t alpha);

// ---- The small font and the HUD's text ----

void DrawSmallFontText(const char* text, int32_t x, int32_t y, uint32_t colour);
void DrawSmallFontString(const char* text, int32_t x, int32_t y, uint32_t colour);
void DrawSmallFontStringCentred(const char* text, int32_t x, int32_t y, uint32_t colour = 0xFFFFFFFFu);
// Text scrolled above the top edge (y negative): the part above the edge is cut.
void DrawSmallFontTextClippedTop(const char* text, int32_t x, int32_t y, uint32_t colour);
// Turned by 90 degrees, reading upwards from y.
void DrawSmallFontStringVertical(const char* text, int32_t x, int32_t y, uint32_t colour);
// Centred on x, every size multiplied by the HUD scale.
void DrawHUDText(const char* text, int32_t x, int32_t y, uint32_t colour);
void DrawHUDNumber(int32_t value, int32_t x, int32_t y, uint32_t colour);
// The sum of the glyph widths of a text in the small font.
int32_t SmallFontTextWidth(const char* text);

// ---- What the HUD and the water share ----

// One corner of a screen quad: screen position, texture position (0..1 of the texture) and colour.
struct ScreenCorner {
    float X = 0, Y = 0;
    float U = 0, V = 0;
    uint32_t Colour = 0xFFFFFFFFu;
};
// A quad of four corners (in order round the quad) of an image's texture (-1: untextured) at depth z,
// clipped to the screen.
void DrawClippedScreenQuad(int32_t image, const ScreenCorner corners[4], int32_t translucency, float z = 0.0f);
// A quad of a texel rectangle of an image on a screen rectangle, with one colour.
void DrawTexelRectangle(int32_t image, float left, float top, float right, float bottom, float texLeft, float texTop,
                        float texRight, float texBottom, uint32_t colour, int32_t translucency);
// Cuts a screen-space polygon to the rectangle; at most 4 more vertices than it had. The output's size.
size_t ClipPolygonToRectangle(std::span<const platform::TLVertex> in, std::span<platform::TLVertex> out, float left,
                              float top, float right, float bottom);

// The alphas of a 16.16 fade: menu widgets fade in, full-screen tints fade out.
int32_t MenuFadeAlpha(int32_t fade);
int32_t TintFadeAlpha(int32_t fade);
// The image the small font is drawn from (the loading screen's font), -1 when none.
int32_t SmallFontImage();

}  // namespace kov::render
