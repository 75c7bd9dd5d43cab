// The name dialogs in a test application: a parent window, the platform's
// dialogs drawn with the block face, a frame step that serves the queue
// through the application's pump and then runs the test's script for that
// frame, dialogs answered although there is no display, and message boxes
// answered by their default button and recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/interface_mng.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_messages.h"
#include "platform/window/window_testing.h"
#include "tests/platform/ui/ui_test_support.h"

class NameDialogApp final : public KLibApp {
public:
    void Main() override {}
    void DoFrame() override {
        ++frames;
        if (onFrame) onFrame(frames);
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) TranslateAndDispatch(message);
        KLibAppBase::DoFrame();
    }
    int frames = 0;
    std::function<void(int)> onFrame;
};

class NameDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetMessageQueueForTesting();
        platform::SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        platform::SetDialogsAnsweredForTesting(1);
        platform::ClearRecordedMessageBoxes();
        if (!GetInterfaceMng()) {
            ASSERT_EQ(CreateInterfaceMng(), S_OK);
            m_ownsManager = true;
        }
        window = platform::CreateNativeWindow(
            "parent", platform::WS_VISIBLE | platform::WS_CAPTION, 100, 50, 1280, 720,
            [](platform::HWND w, UINT m, platform::WPARAM wp, platform::LPARAM lp) { return platform::DefWindowProc(w, m, wp, lp); });
        ASSERT_NE(window, nullptr);
        app = ref_ptr<NameDialogApp>::New();
        ASSERT_EQ(RegisterAppWithManager(app.Get()), S_OK);
    }
    void TearDown() override {
        DetachCurrentApp();
        app.Reset();
        if (platform::IsWindow(window)) platform::DestroyWindow(window);
        if (m_ownsManager) ReleaseInterfaceMng();
        platform::SetDialogsAnsweredForTesting(-1);
        platform::SetUiTextFaceForTesting(nullptr);
        platform::ResetMessageQueueForTesting();
    }

public:
    // The running dialog; null once its window is gone.
    void* Dialog() const {
        void* dialog = app->GetDialogWindow();
        return dialog && platform::IsWindow(dialog) ? dialog : nullptr;
    }
    std::string Field(int id) const {
        char text[128] = {};
        platform::GetWindowTextA(platform::GetDlgItem(Dialog(), id), text, sizeof text);
        return text;
    }
    // The field's text as a paste would put it there (the change is notified).
    void Put(int id, const std::string& text) const {
        platform::SetWindowTextA(platform::GetDlgItem(Dialog(), id), text.c_str());
    }
    void Key(std::uint8_t key) const {
        platform::PushKeyEventForTesting(window, key, true);
        platform::PushKeyEventForTesting(window, key, false);
    }
    // A click on a dialog button, as the button reports it.
    void Press(int id) const {
        platform::SendMessageA(Dialog(), platform::WM_COMMAND, static_cast<platform::WPARAM>(id),
                               reinterpret_cast<platform::LPARAM>(platform::GetDlgItem(Dialog(), id)));
    }
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) texts.push_back(call.text);
        return texts;
    }

    platform::HWND window = nullptr;
    ref_ptr<NameDialogApp> app;

private:
    bool m_ownsManager = false;
};
