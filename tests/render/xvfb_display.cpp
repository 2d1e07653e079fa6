/*
 * Chooses and starts the SDL display from the environment, and holds GPU pictures to stored
 * goldens by two limits: how many pixels stray, and how far the average channel does.
 */
#include "tests/render/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace kov::test {

bool RunsOnXvfbDisplay() {
    const char* backend = std::getenv("KOV_BACKEND");
    return backend && std::strcmp(backend, "sdl") == 0;
}

void StartXvfbDisplay(const platform::StartOptions& options) {
    platform::Start(platform::Backend::Sdl, options);
    // A failed ASSERT returns only from this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(platform::CurrentBackend(), platform::Backend::Sdl);
    ASSERT_TRUE(platform::GetWindow().Create(platform::WindowSettings{}));
}

void ExpectLikeGolden(const Picture& picture, const std::string& name, int channelTolerance, double pixelsBeyond,
                      double meanLimit) {
    const std::optional<Picture> golden = LoadGolden(name);
    ASSERT_TRUE(golden);
    const PictureDifference d = Compare(picture, *golden, channelTolerance);
    // The limit is a fraction: 0.01 of a 640x480 picture allows 3072 pixels.
    EXPECT_LE(d.pixelsBeyond, pixelsBeyond * picture.width * picture.height)
        << "largest " << d.largest << " mean " << d.meanChannel;
    EXPECT_LT(d.meanChannel, meanLimit);
}

}  // namespace kov::test
