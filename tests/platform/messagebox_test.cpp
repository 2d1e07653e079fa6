// The recording message boxes of the headless backend.
#include <gtest/gtest.h>

#include "platform/headless/recording_message_boxes.h"

namespace kov::platform {
namespace {

// Drives the message boxes without a screen: a Show call returns at once and is kept in Shown().
// Its answer comes from the queue that QueueResult fills or, when that is empty, from a default
// for the kind: Yes for YesNo, Ok for the other three. Echo to stderr is on in a new object, so
// the tests that do not look at it switch it off first.
TEST(RecordingMessageBoxesTest, RecordsEachBoxAndAnswersByKind) {
    RecordingMessageBoxes boxes;
    boxes.SetEcho(false);
    const std::pair<MessageBoxKind, MessageBoxResult> defaults[] = {
        {MessageBoxKind::Information, MessageBoxResult::Ok},
        {MessageBoxKind::Warning, MessageBoxResult::Ok},
        {MessageBoxKind::Error, MessageBoxResult::Ok},
        {MessageBoxKind::YesNo, MessageBoxResult::Yes},
    };
    for (const auto& [kind, answer] : defaults) EXPECT_EQ(boxes.Show("t", "x", kind), answer);
    EXPECT_EQ(boxes.Shown().size(), 4u);
    EXPECT_EQ(boxes.Shown()[3], (ShownMessageBox{"t", "x", MessageBoxKind::YesNo}));
    boxes.Clear();
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST(RecordingMessageBoxesTest, InjectedAnswersComeInOrderThenTheDefaults) {
    RecordingMessageBoxes boxes;
    boxes.SetEcho(false);
    boxes.QueueResult(MessageBoxResult::No);
    boxes.QueueResult(MessageBoxResult::Yes);
    EXPECT_EQ(boxes.Show("Quit", "Really quit?", MessageBoxKind::YesNo), MessageBoxResult::No);
    EXPECT_EQ(boxes.Show("Quit", "Really quit?", MessageBoxKind::YesNo), MessageBoxResult::Yes);
    // Two answers were queued, so this third question finds the queue empty and gets the default
    // for YesNo.
    EXPECT_EQ(boxes.Show("Quit", "Really quit?", MessageBoxKind::YesNo), MessageBoxResult::Yes);
    EXPECT_EQ(boxes.Show("Note", "done", MessageBoxKind::Information), MessageBoxResult::Ok);
}

TEST(RecordingMessageBoxesTest, EchoesTitleAndTextToStderr) {
    RecordingMessageBoxes boxes;
    ::testing::internal::CaptureStderr();
    boxes.Show("Error", "Error loading kov_rifs\\level.rif", MessageBoxKind::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Error loading kov_rifs\\level.rif\n");
    boxes.SetEcho(false);
    ::testing::internal::CaptureStderr();
    boxes.Show("Quiet", "not shown", MessageBoxKind::Warning);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // SetEcho affects stderr alone: the box shown with the echo off is recorded like the first.
    EXPECT_EQ(boxes.Shown().size(), 2u);
}

}  // namespace
}  // namespace kov::platform
