/*
 * Exercises the message-box front door without a screen: which answer comes back, what is printed
 * to stderr, and what the list of recorded calls holds afterwards. The record and the installed
 * backend are shared by the whole process, so the fixture empties the record before and after each
 * test and puts the stock backend back at the end. Tests that reach the stock backend wrap their
 * calls in a stderr capture, because it prints a line for a box. One test swaps in a backend of
 * its own to show that answers then come from there while recording goes on.
 */
#include "platform/message_boxes/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using platform::MessageBoxButtons;
using platform::MessageBoxResult;

// A u8 literal consists of char8_t in C++20 and does not convert to std::string, so its bytes are
// copied unchanged. The size counts bytes, not characters.
std::string Utf8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }
    void TearDown() override {
        // Runs even when a failed ASSERT leaves the test body early, so a backend installed there
        // cannot answer in the next test.
        platform::SetMessageBoxBackend(nullptr);
        platform::ClearRecordedMessageBoxes();
    }
};

TEST_F(MessageBoxTest, FirstButtonIsTheWindowsDefault) {
    EXPECT_EQ(platform::FirstButton(MessageBoxButtons::Ok), MessageBoxResult::Ok);
    EXPECT_EQ(platform::FirstButton(MessageBoxButtons::OkCancel), MessageBoxResult::Ok);
    EXPECT_EQ(platform::FirstButton(MessageBoxButtons::YesNo), MessageBoxResult::Yes);
}

TEST_F(MessageBoxTest, HeadlessBoxAnswersTheDefaultAndIsRecorded) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "確認", "終了しますか？", MessageBoxButtons::YesNo,
                                       MessageBoxResult::No),
              MessageBoxResult::No);
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "Error", "disk full", MessageBoxButtons::Ok, MessageBoxResult::Ok),
              MessageBoxResult::Ok);
    // One line for each box, in call order, as "[caption] text".
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Utf8(u8"[確認] 終了しますか？\n[Error] disk full\n"));

    const std::vector<platform::MessageBoxCall> calls = platform::RecordedMessageBoxes();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].caption, "確認");
    EXPECT_EQ(calls[0].text, "終了しますか？");
    EXPECT_EQ(calls[0].buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(calls[0].answer, MessageBoxResult::No);
    EXPECT_EQ(calls[1].caption, "Error");

    platform::ClearRecordedMessageBoxes();
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// A default that is not on the box would be an answer the player could never give.
TEST_F(MessageBoxTest, DefaultNotOnTheBoxBecomesTheFirstButton) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "", "", MessageBoxButtons::YesNo, MessageBoxResult::Cancel),
              MessageBoxResult::Yes);
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "", "", MessageBoxButtons::Ok, MessageBoxResult::No),
              MessageBoxResult::Ok);
    // Ends the capture and drops its text; googletest allows one stderr capture at a time, so an
    // open one would break the next test.
    testing::internal::GetCapturedStderr();
}

TEST_F(MessageBoxTest, RecordsCallsFromSeveralThreads) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                platform::ShowMessageBox(nullptr, "c", "t", MessageBoxButtons::OkCancel, MessageBoxResult::Cancel);
        });
    }
    // Joined before the capture ends and the record is read: 4 threads with 50 boxes each must
    // leave 200 entries, and a lost append would show as a smaller count.
    for (std::thread& thread : threads) thread.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 200u);
}

class AnsweringBackend : public platform::MessageBoxBackend {
public:
    // The backend is handed over as a unique_ptr, so it writes to a vector the test keeps and can
    // still read.
    explicit AnsweringBackend(std::vector<std::string>& shown) : shown_(shown) {}
    MessageBoxResult Show(void*, const std::string& caption, const std::string&, MessageBoxButtons,
                          MessageBoxResult) override {
        shown_.push_back(caption);
        // Ignores the default it is given; the test passes Ok as default, so a Cancel can only
        // have come from here.
        return MessageBoxResult::Cancel;
    }

private:
    std::vector<std::string>& shown_;
};

TEST_F(MessageBoxTest, ReplacedBackendAnswersUntilRestored) {
    std::vector<std::string> shown;
    platform::SetMessageBoxBackend(std::make_unique<AnsweringBackend>(shown));
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "mine", "", MessageBoxButtons::OkCancel, MessageBoxResult::Ok),
              MessageBoxResult::Cancel);
    EXPECT_EQ(shown, std::vector<std::string>{"mine"});
    // Every backend's boxes are recorded, with the answer it gave.
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].answer, MessageBoxResult::Cancel);

    // Null brings the stock backend back, which answers with the default again. The record is kept
    // across the switch, hence two entries below.
    platform::SetMessageBoxBackend(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "back", "", MessageBoxButtons::OkCancel, MessageBoxResult::Ok),
              MessageBoxResult::Ok);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 2u);
}

}  // namespace
