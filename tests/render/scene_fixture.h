// A test on the headless display set up as the renderer's scene draws: the scene's display, the
// checker texture, and the recorded execute buffers taken clean; put back as it was afterwards.
// Fixtures that set up more call SetUp() first and stop on its fatal failure; they clear their own
// state before calling TearDown().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/execute_buffer.h"
#include "platform/headless/headless_display.h"
#include "platform/platform.h"
#include "tests/render/render_scene.h"

namespace kov::test {

class HeadlessSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::Install(platform::Services{.display = &display_});
        ASSERT_TRUE(SetUpSceneDisplay());
        ASSERT_TRUE(MakeCheckerTexture());
        display_.Device().TakeRecordedExecutes();
    }
    void TearDown() override {
        TearDownSceneDisplay();
        platform::Install(previous_);
    }

    // The vertices of a recorded run, appended to out.
    static void AppendRunVertices(const platform::RecordedExecute& run, std::vector<platform::TLVertex>& out) {
        for (uint32_t i = 0; i < run.data.vertexCount; ++i)
            out.push_back(platform::ReadTLVertex(run.bytes.data() + i * platform::kTLVertexSize));
    }

    platform::HeadlessDisplay display_;
    platform::Services previous_;
};

}  // namespace kov::test
