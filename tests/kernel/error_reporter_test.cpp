/*
 * Checks what the error reporter puts in a message box: the printf-style text, its caption, a
 * single OK button and the owner window. The owner is not passed in; it is whichever window is
 * registered with the instance manager at the time of the call. Boxes are caught either by a
 * backend that notes the owner or in the platform's own record.
 */
#include "kernel/error_reporter.h"

#include <gtest/gtest.h>

#include "device/window.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/null_devices.h"
#include "tests/kernel/kernel_test_support.h"

namespace {

class FakeWindow final : public NullWindow {
public:
    HRESULT Create(const char*, DWORD, std::int32_t, std::int32_t, std::int32_t, std::int32_t, void*, void*, void*,
                   const char*) override {
        return S_OK;
    }
    // A non-null address unique to this window is enough, since the test only compares it.
    void* GetHandle() override { return this; }
    HRESULT AddHook(IKWindowHook*) override { return S_OK; }
    HRESULT RemoveHook(IKWindowHook*) override { return S_OK; }
    KLibMenubar* GetMenubar() override { return nullptr; }
};

// Remembers the owner of every box.
class OwnerRecorder final : public platform::MessageBoxBackend {
public:
    explicit OwnerRecorder(std::vector<void*>* owners) : m_owners(owners) {}
    platform::MessageBoxResult Show(void* owner, const std::string&, const std::string&, platform::MessageBoxButtons,
                                    platform::MessageBoxResult defaultButton) override {
        m_owners->push_back(owner);
        return defaultButton;
    }

private:
    std::vector<void*>* m_owners;
};

using ErrorReporterOwner = InterfaceMngTest;

TEST_F(ErrorReporterOwner, IsThePublishedWindowOnceThereIsOneAndNoneBefore) {
    std::vector<void*> owners;
    platform::SetMessageBoxBackend(std::make_unique<OwnerRecorder>(&owners));
    g_errorReporter.Show("%s", "before the window");
    ref_ptr<IKWindow> window = ref_ptr<FakeWindow>::New();
    ASSERT_EQ(mng->RegisterInstance(IID_IKWindow, window.Get()), S_OK);
    g_errorReporter.Show("%s", "with the window");
    // Registering null withdraws the window, while the local pointer keeps the object alive for
    // the comparison below.
    ASSERT_EQ(mng->RegisterInstance(IID_IKWindow, nullptr), S_OK);
    g_errorReporter.Show("%s", "after it went");
    // The recorder writes into the local vector, so it is taken out before that vector goes.
    platform::SetMessageBoxBackend(nullptr);
    ASSERT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners[0], nullptr);
    EXPECT_EQ(owners[1], window->GetHandle());
    EXPECT_EQ(owners[2], nullptr);
}

TEST(ErrorReporter, ShowsTheFormattedTextUnderItsCaptionWithOneOkButton) {
    // The record outlives a single test; clearing it makes the count of 1 below this test's own.
    platform::ClearRecordedMessageBoxes();
    g_errorReporter.Show("KLibJob::%s(%d)", "列挙ハンドルが異常です", 3);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].text, "KLibJob::列挙ハンドルが異常です(3)");
    EXPECT_EQ(boxes[0].buttons, platform::MessageBoxButtons::Ok);
}

TEST(ErrorReporter, ADisabledReporterShowsNothing) {
    platform::ClearRecordedMessageBoxes();
    ErrorReporter reporter("テスト", false);
    reporter.Show("%s", "text");
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
    reporter.SetEnabled(true);
    reporter.Show("%s", "text");
    // One box, not two: a text shown while disabled is lost and not kept for later.
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].caption, "テスト");
}

}  // namespace
