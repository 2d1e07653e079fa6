#include "tests/support/test_display.h"

#include "render/d3_func.h"
#include "render/display.h"
#include "render/images.h"

namespace kov::test {

ScopedTestDisplay::ScopedTestDisplay() {
    Open();
}

void ScopedTestDisplay::Open() {
    render::ResetDisplay();
    render::SetWindowedMode(1);
    render::CreateDirectDrawObject();
    render::GenerateDirectDrawSurface();
    // The levels' images are those of a 16-bit Direct3D display.
    render::SetDirect3DMode(2);
}

ScopedTestDisplay::~ScopedTestDisplay() {
    render::ResetImages();
    render::ResetDisplay();
}

}  // namespace kov::test
