/*
 * Loads an image file into the image table, draws it in one fixed frame and turns a screenshot
 * file back into a picture that can be compared. The number returned by the load is what the
 * drawing takes for both its quads. The picture decoder touches no display state and needs nothing
 * but the bytes of the shot.
 */
#include "render/render_api.h"
#include "tests/render/image_frame.h"

#include <fstream>
#include <iterator>

#include "render/d3d_render.h"
#include "render/display.h"
#include "render/images.h"
#include "tests/render/render_scene.h"

namespace kov::test {

std::vector<uint8_t> ReadDataFile(const std::string& relative) {
    std::ifstream in(std::string(KOV_DATA_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int32_t LoadLevelImageTexture(const std::string& relative) {
    const std::vector<uint8_t> file = ReadDataFile(relative);
    // ReadDataFile gives no bytes for a file it can't open, so a missing file ends here as -1.
    if (file.empty()) return -1;
    render::AwLoadOptions options;
    options.memory = file.data();
    options.sourceSize = static_cast<int64_t>(file.size());
    options.flags = render::kAwTexture;
    int32_t width = 0, height = 0;
    options.widthOut = &width;
    options.heightOut = &height;
    render::TextureHandle texture = render::AwLoadTexture(options);
    if (!texture) return -1;
    render::ImageHeader* header = render::AllocateImageHeader();
    header->ImageWidth = width;
    header->ImageHeight = height;
    header->D3DTexture = texture;
    render::SetImageHeaderName(header, relative.c_str());
    render::GetTextureHandle(header);
    // The header allocated above is taken to be the last in the table, which makes its number the
    // count less one.
    return render::NumImages() - 1;
}

void DrawLevelImageFrame(int32_t image) {
    render::ClearZBuffer();
    render::BeginFrameRendering();
    render::ClearBackBuffer(render::DisplayPixel(0, 0, 64));
    render::SetTextureFilterRenderStates(0);
    // Leaning away on the right: near at its left edge, far at its right.
    render::RenderPolygonHeader textured;
    textured.PolyColour = image;
    // Texture coordinates up to 0.5 show a quarter of the texture. The quad starts at x 52, clear
    // of the upright one, which ends at x 50.
    const render::ClipVertex quad[] = {ScreenVertex(52, 10, 100, 0xFFFFFFFF, 0, 0),
                                       ScreenVertex(92, 20, 300, 0xFFFFFFFF, 0.5f, 0),
                                       ScreenVertex(92, 52, 300, 0xFFFFFFFF, 0.5f, 0.5f),
                                       ScreenVertex(52, 62, 100, 0xFFFFFFFF, 0, 0.5f)};
    render::SubmitGouraudTexturedPolygon(textured, quad);
    render::FlushAndClearZBuffer();
    // Upright on the left, the whole image in 48 x 48 pixels.
    const render::ScreenQuadCorner corners[4] = {{2, 12, 0, 0}, {50, 12, 64, 0}, {50, 60, 64, 64}, {2, 60, 0, 64}};
    render::DrawTexturedScreenQuad(image, corners, 0xFFFFFFFF);
    render::EndFrameRendering();
    render::FlipBuffers();
}

std::optional<Picture> PictureOfScreenshot(const std::vector<uint8_t>& bmp) {
    const auto le = [&bmp](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | bmp[at + static_cast<size_t>(i)];
        return v;
    };
    // The length is tested first because the later tests read bytes up to 29 of the header.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || le(28, 2) != 24 || le(10, 4) != 54) return std::nullopt;
    Picture p;
    p.width = static_cast<int>(le(18, 4));
    p.height = static_cast<int>(le(22, 4));
    // Width modulo 4 equals the row padding at three bytes a pixel: 5 pixels take 15 + 1 bytes, 6
    // take 18 + 2.
    const size_t row = static_cast<size_t>(p.width) * 3 + static_cast<size_t>(p.width % 4);
    // Sizes above the int range turn negative in the casts and are refused here, before the
    // resize; so is a top-down file with its negative height.
    if (p.width <= 0 || p.height <= 0 || bmp.size() != 54 + row * static_cast<size_t>(p.height)) return std::nullopt;
    p.rgb.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
        // The file holds the bottom row first, so y = 0 reads its last row.
        const size_t at = 54 + row * static_cast<size_t>(p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const size_t q = at + static_cast<size_t>(x) * 3;
            p.rgb[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)] =
                (uint32_t{bmp[q + 2]} << 16) | (uint32_t{bmp[q + 1]} << 8) | bmp[q];
        }
    }
    return p;
}

}  // namespace kov::test
