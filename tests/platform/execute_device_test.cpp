// The shared 3D device: what it says when a backend cannot set itself up, and which devices keep copies
// of the execute buffers they run.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/execute_buffer.h"
#include "platform/execute_device.h"
#include "platform/headless/headless_display.h"
#include "platform/memory_display.h"

namespace kov::platform {
namespace {

// Runs the shared execute-buffer device through a display that keeps its surfaces in memory and a
// device that draws nothing. A display is opened and given a render target, the device is created
// on that target, and a hand-built buffer is locked, filled, unlocked, described and executed
// inside a scene. The tests then look at what Create reported, how many triangles were counted and
// whether a copy of the run was kept.
class PlainDisplay;

// A device like a real backend's: it draws nothing, and can fail to set itself up as OpenGL can.
class PlainDevice final : public ExecuteDevice {
public:
    explicit PlainDevice(MemoryDisplay& display) : ExecuteDevice(display) {}
    bool failSetUp = false;

private:
    void DrawBatch(const RenderStates&, std::span<const TLVertex>, std::span<const Triangle>) override {}
    void OnCreated() override {
        // Releasing from inside the creation hook is how this backend reports failure: Create must
        // then return something other than Ok.
        if (failSetUp) Release();
    }
};

class PlainDisplay final : public MemoryDisplay {
public:
    // The base display is constructed before the device member, so the device receives a reference
    // to a finished MemoryDisplay.
    PlainDisplay() : device(*this) {}
    Device3D* Device3DService() override { return &device; }
    PlainDevice device;
};

SurfaceId MakeTarget(MemoryDisplay& display) {
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(display.Open(0, DisplaySettings{}), DisplayResult::Ok);
    SurfaceDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.renderTarget = true;
    SurfaceId target = 0;
    EXPECT_EQ(display.CreateSurface(desc, target), DisplayResult::Ok);
    return target;
}

// One triangle and the exit, in a buffer of the device.
void RunOneTriangle(ExecuteDevice& device) {
    // The counter runs on across calls, so the check at the end compares the difference, not the
    // total.
    const uint64_t before = device.TrianglesDrawn();
    ExecuteBufferId buffer = 0;
    ASSERT_EQ(device.CreateExecuteBuffer(256, buffer), DisplayResult::Ok);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(device.LockExecuteBuffer(buffer, bytes, size), DisplayResult::Ok);
    for (int i = 0; i < 3; ++i) {
        TLVertex v;
        // The corners are (1,1), (6,1) and (1,6), which all lie inside the 8 by 8 target.
        v.sx = i == 1 ? 6.0f : 1.0f;
        v.sy = i == 2 ? 6.0f : 1.0f;
        WriteTLVertex(bytes + i * kTLVertexSize, v);
    }
    // Instructions start straight after the three vertices, and instructionOffset below must name
    // the same place.
    uint8_t* at = bytes + 3 * kTLVertexSize;
    const uint8_t process[] = {kOpProcessVertices, kProcessVerticesRecordSize, 1, 0, kProcessVerticesCopy, 0, 0, 0,
                               0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    std::memcpy(at, process, sizeof process);
    at += sizeof process;
    const uint8_t triangle[] = {kOpTriangle, kTriangleRecordSize, 1, 0, 0, 0, 1, 0, 2, 0, 0, 7};
    std::memcpy(at, triangle, sizeof triangle);
    at += sizeof triangle;
    const uint8_t exit[] = {kOpExit, 0, 0, 0};
    std::memcpy(at, exit, sizeof exit);
    at += sizeof exit;
    ASSERT_EQ(device.UnlockExecuteBuffer(buffer), DisplayResult::Ok);
    ExecuteData data;
    data.vertexCount = 3;
    data.instructionOffset = 3 * kTLVertexSize;
    // The length leaves out the vertices: 20 + 12 + 4 = 36 bytes of instructions.
    data.instructionLength = static_cast<uint32_t>(at - bytes) - data.instructionOffset;
    ASSERT_EQ(device.SetExecuteData(buffer, data), DisplayResult::Ok);
    ASSERT_EQ(device.BeginScene(), DisplayResult::Ok);
    ASSERT_EQ(device.Execute(buffer), DisplayResult::Ok);
    ASSERT_EQ(device.EndScene(), DisplayResult::Ok);
    EXPECT_EQ(device.TrianglesDrawn() - before, 1u);
}

TEST(ExecuteDevice, ABackendThatCannotSetItselfUpIsNotReportedAsMade) {
    PlainDisplay display;
    const SurfaceId target = MakeTarget(display);
    display.device.failSetUp = true;
    EXPECT_NE(display.device.Create(0, target), DisplayResult::Ok);
    EXPECT_FALSE(display.device.Exists());
    // The same device object must be usable again after a failed Create.
    display.device.failSetUp = false;
    EXPECT_EQ(display.device.Create(0, target), DisplayResult::Ok);
    EXPECT_TRUE(display.device.Exists());
}

// A game's device keeps no copies of its runs; the headless device, whose runs tests read, does.
TEST(ExecuteDevice, OnlyTheHeadlessDeviceRecordsItsRunsUnlessAsked) {
    PlainDisplay plain;
    const SurfaceId plainTarget = MakeTarget(plain);
    ASSERT_EQ(plain.device.Create(0, plainTarget), DisplayResult::Ok);
    EXPECT_FALSE(plain.device.Recording());
    RunOneTriangle(plain.device);
    EXPECT_TRUE(plain.device.TakeRecordedExecutes().empty());
    plain.device.SetRecording(true);
    RunOneTriangle(plain.device);
    // One, not two: the run made before recording was switched on was not kept.
    EXPECT_EQ(plain.device.TakeRecordedExecutes().size(), 1u);

    HeadlessDisplay headless;
    const SurfaceId headlessTarget = MakeTarget(headless);
    ASSERT_EQ(headless.Device().Create(0, headlessTarget), DisplayResult::Ok);
    RunOneTriangle(headless.Device());
    EXPECT_EQ(headless.Device().TakeRecordedExecutes().size(), 1u);
}

}  // namespace
}  // namespace kov::platform
