// The dialog base over the platform's dialogs: a test application whose
// frame step serves the queue through the application's own pump (the
// dialog's keyboard handling first) and runs the test's input for that
// frame; dialogs made from templates registered here.
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kernel/app.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "kernel/interface_mng.h"
#include "platform/dialogs/dialog.h"
#include "platform/window/message_queue.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_testing.h"
#include "tests/platform/ui/ui_test_support.h"

namespace {

using namespace platform;

constexpr int kNameTemplate = 3001;
// Here the edit control has id 1, the same value as IDOK.
constexpr int kOneTemplate = 3002;
constexpr int kSizedTemplate = 3003;
constexpr int kEditId = 1013;

// Supplies the frames a modal dialog waits through, with a hook in which a test can queue input
// for that very frame.
class FrameApp final : public KLibApp {
public:
    void Main() override {}
    void DoFrame() override {
        ++frames;
        // The hook runs before the pump, so messages it queues are dispatched in the same frame.
        // The base step comes last and is called on KLibAppBase directly, past KLibApp.
        if (onFrame) onFrame(frames);
        Message message;
        while (PeekMessage(message, nullptr, true)) TranslateAndDispatch(message);
        KLibAppBase::DoFrame();
    }
    int frames = 0;
    std::function<void(int)> onFrame;
};

// The edit's id is the only thing that varies. OK is the default button, so Enter reaches it, and
// Esc stands for IDCANCEL.
DialogTemplate NameTemplate(int editId) {
    DialogTemplate t;
    t.caption = "名前";
    t.width = 160;
    t.height = 64;
    t.style = WS_CAPTION;
    t.controls = {
        {DialogControlKind::Static, -1, "名前：", 8, 8, 40, 8, 0},
        {DialogControlKind::Edit, editId, "", 48, 8, 96, 16, WS_TABSTOP},
        {DialogControlKind::DefaultPushButton, IDOK, "OK", 40, 40, 40, 16, WS_TABSTOP},
        {DialogControlKind::PushButton, IDCANCEL, "キャンセル", 88, 40, 40, 16, WS_TABSTOP},
    };
    return t;
}

// A dialog whose own procedure handles nothing; its answer is fixed.
class PlainDialog : public KLibDialog {
public:
    PlainDialog(void* parent, std::uint32_t id) : KLibDialog(parent, id) {}
    HRESULT OnCreate(void*) override { return createResult; }
    void OnFrame() override {
        ++frames;
        // Latches once the application has named this window as its dialog window in some frame,
        // because that can no longer be observed after DoModal returns. Without an application set
        // the check is skipped.
        sawDialogWindow = sawDialogWindow || (app && app->GetDialogWindow() == GetWindow());
        if (onFrame) onFrame(*this);
    }
    // 5 is neither S_OK nor E_FAIL, so a test can tell that DoModal returned this answer.
    HRESULT GetResult() override { return 5; }
    std::int32_t GetTipWidth() override { return tipWidth; }

    HRESULT createResult = 0;
    std::int32_t tipWidth = 0;
    int frames = 0;
    bool sawDialogWindow = false;
    KLibApp* app = nullptr;
    std::function<void(PlainDialog&)> onFrame;
};

// A dialog whose procedure ends it with its own result on OK.
class EndingDialog : public KLibDialog {
public:
    // The hook is a static function without access to the object, so its result has to travel
    // through EndDialog.
    explicit EndingDialog(void* parent) : KLibDialog(parent, kNameTemplate) { SetDialogHook(&Hook); }
    static std::intptr_t Hook(void* window, UINT message, std::uintptr_t wParam, std::intptr_t) {
        // Only the OK command is claimed by returning 1; 0 leaves every other message to the
        // dialog's default handling.
        if (message == WM_COMMAND && LoWord(wParam) == IDOK) {
            EndDialog(window, 42);
            return 1;
        }
        return 0;
    }
};

class DialogBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueueForTesting();
        SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        // An interface manager that already exists is used as it is. The flag makes TearDown
        // release only one that was created here.
        if (!GetInterfaceMng()) {
            ASSERT_EQ(CreateInterfaceMng(), S_OK);
            m_ownsManager = true;
        }
        RegisterDialogTemplate(kNameTemplate, NameTemplate(kEditId));
        RegisterDialogTemplate(kOneTemplate, NameTemplate(1));
        DialogTemplate sized;
        sized.width = 265;   // 398 pixels of client with the block face, 400 with the border
        sized.height = 170;  // 298, and 300
        RegisterDialogTemplate(kSizedTemplate, sized);
        window = CreateNativeWindow("parent", WS_VISIBLE | WS_CAPTION, 100, 50, 1280, 720,
                                    [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); });
        ASSERT_NE(window, nullptr);
        app = ref_ptr<FrameApp>::New();
        ASSERT_EQ(RegisterAppWithManager(app.Get()), S_OK);
    }
    // Undoes SetUp from the application back to the queue: the application is detached before its
    // reference is dropped, and the parent window is destroyed only if it still exists.
    void TearDown() override {
        DetachCurrentApp();
        app.Reset();
        if (IsWindow(window)) DestroyWindow(window);
        for (int id : {kNameTemplate, kOneTemplate, kSizedTemplate}) UnregisterDialogTemplate(id);
        if (m_ownsManager) ReleaseInterfaceMng();
        SetUiTextFaceForTesting(nullptr);
        ResetMessageQueueForTesting();
    }

    // Queues a press and its release, which take effect when the next pump dispatches them.
    void Key(std::uint8_t key) {
        PushKeyEventForTesting(window, key, true);
        PushKeyEventForTesting(window, key, false);
    }

    HWND window = nullptr;
    ref_ptr<FrameApp> app;

private:
    bool m_ownsManager = false;
};

TEST_F(DialogBaseTest, EnterAndEscCloseADialogWhoseProcedureHandlesNeither) {
    for (std::uint8_t key : {VK_RETURN, VK_ESCAPE}) {
        PlainDialog dialog(window, kNameTemplate);
        dialog.app = app.Get();
        dialog.onFrame = [&](PlainDialog& self) {
            // The key is sent once, in the second frame, when the dialog is already up and
            // running.
            if (self.frames == 2) Key(key);
        };
        // Enter and Esc both lead to GetResult's 5, so DoModal's return value does not tell which
        // of them closed the dialog.
        EXPECT_EQ(dialog.DoModal(), 5) << int(key);
        EXPECT_TRUE(dialog.sawDialogWindow);
        EXPECT_FALSE(IsWindow(dialog.GetWindow()));
        EXPECT_EQ(app->GetDialogWindow(), nullptr);
        // The game never read the key.
        EXPECT_EQ(GetAsyncKeyState(key) & 1, 0);
    }
}

// An edit reports changes through WM_COMMAND with its id in the low word. With id 1 that looks
// like IDOK unless the notification code is examined as well, and typing would then close the
// dialog.
TEST_F(DialogBaseTest, TypingIntoAnEditWhoseIdIsOneKeepsTheDialogOpen) {
    PlainDialog dialog(window, kOneTemplate);
    int framesAfterTyping = 0;
    std::string typed;
    dialog.onFrame = [&](PlainDialog& self) {
        if (self.frames == 2) {
            PushKeyEventForTesting(window, 'A', true);
            PushTextEventForTesting(window, "a");
            PushKeyEventForTesting(window, 'A', false);
        }
        if (self.frames > 2) ++framesAfterTyping;
        // The text is read while the edit still exists, and only then is the dialog closed. Frames
        // 3 to 6 give the four frames expected below.
        if (self.frames == 6) {
            char text[16] = {};
            GetWindowTextA(GetDlgItem(self.GetWindow(), 1), text, sizeof text);
            typed = text;
            Key(VK_ESCAPE);
        }
    };
    EXPECT_EQ(dialog.DoModal(), 5);
    EXPECT_EQ(typed, "a");
    EXPECT_GE(framesAfterTyping, 4);
}

TEST_F(DialogBaseTest, EndDialogStoresTheSharedResult) {
    EndingDialog dialog(window);
    // This dialog has no frame hook of its own, so the key is sent from the application's frame.
    app->onFrame = [&](int frame) {
        if (frame == 2) Key(VK_RETURN);
    };
    // The 42 given to EndDialog is found in the static SharedResult, while DoModal itself returns
    // 0.
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(KLibDialog::SharedResult, 42);
}

TEST_F(DialogBaseTest, FailuresGiveEFailAndShowNothing) {
    {
        PlainDialog refused(window, kNameTemplate);
        refused.createResult = E_FAIL;
        EXPECT_EQ(refused.DoModal(), E_FAIL);
        EXPECT_EQ(refused.frames, 0);
        EXPECT_FALSE(IsWindow(refused.GetWindow()));
        // The layer may never have been made for this window; no layer and an empty one both mean
        // that nothing is shown.
        UiLayer* layer = GetUiLayer(window);
        EXPECT_TRUE(!layer || layer->IsEmpty());
    }
    {
        // No template under the id: a failure, never the empty answer.
        PlainDialog missing(window, 9999);
        EXPECT_EQ(missing.DoModal(), E_FAIL);
        EXPECT_EQ(missing.frames, 0);
        EXPECT_EQ(app->GetDialogWindow(), nullptr);
    }
    {
        // A second dialog while one runs is refused.
        PlainDialog outer(window, kNameTemplate);
        // Starts as success, so the failure expected below can only come from the nested DoModal.
        HRESULT inner = S_OK;
        outer.onFrame = [&](PlainDialog& self) {
            // One attempt in the first frame is enough. The Esc that follows goes to the outer
            // dialog, which must still work and give its 5 after the refusal.
            if (self.frames != 1) return;
            PlainDialog nested(window, kOneTemplate);
            inner = nested.DoModal();
            Key(VK_ESCAPE);
        };
        EXPECT_EQ(outer.DoModal(), 5);
        EXPECT_EQ(inner, E_FAIL);
    }
    {
        // No application runs the frames: nothing could ever answer the
        // dialog, so none is made (it would be waited for for ever).
        DetachCurrentApp();
        PlainDialog alone(window, kNameTemplate);
        EXPECT_EQ(alone.DoModal(), E_FAIL);
        EXPECT_EQ(alone.GetWindow(), nullptr);
        EXPECT_EQ(alone.frames, 0);
        // The application is made current again, so that the fixture's state is as SetUp left it.
        ASSERT_EQ(RegisterAppWithManager(app.Get()), S_OK);
    }
}

TEST_F(DialogBaseTest, AQuitRequestLeavesThroughItsExceptionWithTheDialogGone) {
    PlainDialog dialog(window, kNameTemplate);
    dialog.onFrame = [&](PlainDialog& self) {
        // The request is only noted here; the exception leaves through DoModal, which must destroy
        // the window and clear the application's dialog window on the way out.
        if (self.frames == 3) app->Quit(0);
    };
    EXPECT_THROW(dialog.DoModal(), KLibAppQuitException);
    EXPECT_FALSE(IsWindow(dialog.GetWindow()));
    EXPECT_EQ(app->GetDialogWindow(), nullptr);
    // Nothing runs any more: a new dialog may start.
    PlainDialog next(window, kNameTemplate);
    next.createResult = E_FAIL;
    EXPECT_EQ(next.DoModal(), E_FAIL);
}

TEST_F(DialogBaseTest, CentresOverItsParent) {
    PlainDialog dialog(window, kSizedTemplate);
    WindowRect rect;
    dialog.onFrame = [&](PlainDialog& self) {
        self.CenterOnParent();
        GetWindowRect(self.GetWindow(), &rect);
        // Destroying the window ends the modal wait without an answer, so DoModal's result is
        // ignored. The rectangle has to be taken before this.
        DestroyWindow(self.GetWindow());
    };
    dialog.DoModal();
    // The parent stands at (100, 50) and measures 1280 x 720: 100 + (1280 - 400) / 2 = 540 and 50
    // + (720 - 300) / 2 = 260.
    EXPECT_EQ(rect.left, 540);
    EXPECT_EQ(rect.top, 260);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);
}

TEST_F(DialogBaseTest, ASecondTooltipOnAControlReplacesTheFirst) {
    PlainDialog dialog(window, kNameTemplate);
    dialog.tipWidth = 120;
    // Each result starts as the opposite of what is expected, so a call that never ran would fail
    // the test.
    HRESULT first = E_FAIL;
    HRESULT second = E_FAIL;
    HRESULT missing = S_OK;
    LRESULT count = 0;
    std::string text;
    dialog.onFrame = [&](PlainDialog& self) {
        first = self.SetToolTip("古い", kEditId);
        second = self.SetToolTip("新しい", kEditId);
        missing = self.SetToolTip("ない", 999);
        count = SendMessageA(self.GetToolTipWindow(), TTM_GETTOOLCOUNT, 0, 0);
        char buffer[80] = {};
        TOOLINFOA tool;
        // TTM_ENUMTOOLSA copies the text of the tool at index 0 into the buffer this points to, so
        // it must be set before the message is sent.
        tool.lpszText = buffer;
        SendMessageA(self.GetToolTipWindow(), TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool));
        text = buffer;
        DestroyWindow(self.GetWindow());
    };
    dialog.DoModal();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(second, S_OK);
    EXPECT_EQ(missing, E_FAIL);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, "新しい");
    // The tooltip window must not outlive the dialog it belongs to.
    EXPECT_FALSE(IsWindow(dialog.GetToolTipWindow()));
}

}  // namespace
