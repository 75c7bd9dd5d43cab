// The program's message box backend without a display: the headless path
// answers.
#include "platform/message_boxes/sdl_message_box.h"

#include <gtest/gtest.h>

#include "platform/window/sdl_setup.h"

namespace {

TEST(WindowMessageBoxBackendTest, WithoutADisplayTheHeadlessPathAnswersAndIsRecorded) {
    ASSERT_FALSE(platform::HasDisplay());
    // The record outlives a single call, so boxes left by earlier code in the same process would
    // upset the count of one below.
    platform::ClearRecordedMessageBoxes();
    testing::internal::CaptureStderr();
    platform::WindowMessageBoxBackend backend;
    EXPECT_EQ(backend.Show(nullptr, "caption", "text", platform::MessageBoxButtons::YesNo,
                           platform::MessageBoxResult::No),
              platform::MessageBoxResult::No);

    // Selecting a backend without a display keeps the headless one.
    platform::SelectMessageBoxBackend();
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "c", "t", platform::MessageBoxButtons::OkCancel,
                                       platform::MessageBoxResult::Cancel),
              platform::MessageBoxResult::Cancel);
    // Both boxes reach stderr as "[caption] text" plus a newline, in call order; fetching the text
    // also ends the capture.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[caption] text\n[c] t\n");
    const std::vector<platform::MessageBoxCall> calls = platform::RecordedMessageBoxes();
    // Two boxes were answered but one is recorded: the direct Show call adds no entry,
    // ShowMessageBox does. The assertion stops the test before calls[0] could index an empty
    // vector.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, "c");
    EXPECT_EQ(calls[0].buttons, platform::MessageBoxButtons::OkCancel);
    EXPECT_EQ(calls[0].answer, platform::MessageBoxResult::Cancel);
    platform::ClearRecordedMessageBoxes();
}

}  // namespace
