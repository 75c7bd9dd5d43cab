// KLibWindow on SDL's dummy driver: the hook walk, the cursor hook, the
// window's operations and an adopted window.
#include "device/window/main_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop/icon.h"
#include "platform/window/native_window.h"
#include "platform/window/window_geometry.h"
#include "tests/device/window_services_fixture.h"

namespace {

using namespace window_services_test;

constexpr UINT kProbe = 0x400;

class MainWindowTest : public WindowServicesTest {
protected:
    // A hook that logs its name for every message of kind kProbe or
    // WM_SETCURSOR and marks nothing handled.
    ref_ptr<IKWindowHook> Logger(const std::string& name) {
        return MakeHook([this, name](UINT message, KLibWindowCallbackInfo& info) -> std::intptr_t {
            if (message == kProbe || message == platform::WM_SETCURSOR) {
                log.push_back(name);
                EXPECT_EQ(info.window, window.Get());
                EXPECT_FALSE(info.handled);
            }
            return 0;
        });
    }

    std::intptr_t Send(UINT message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
        return platform::SendMessage(Handle(), message, wParam, lParam);
    }

    std::vector<std::string> log;
};

TEST_F(MainWindowTest, TheNewestHookIsAskedFirstAndTheCursorHookLast) {
    MakeWindow();
    ref_ptr<IKWindowHook> a = Logger("A");
    ref_ptr<IKWindowHook> b = Logger("B");
    window->AddHook(a.Get());
    window->AddHook(b.Get());
    window->AddHook(a.Get());  // moves to the front; never asked twice
    window->AddHook(nullptr);
    EXPECT_EQ(Send(kProbe), 0) << "unhandled: the default procedure's answer";
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    log.clear();
    // The cursor hook, added when the window was made, handles the client
    // area's cursor after every other hook was asked.
    EXPECT_EQ(Send(platform::WM_SETCURSOR, 0, platform::MakeLParam(platform::HTCLIENT, 0)), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
}

TEST_F(MainWindowTest, AHandledMessageStopsTheWalkWithItsResult) {
    MakeWindow();
    ref_ptr<IKWindowHook> below = Logger("below");
    ref_ptr<IKWindowHook> handler = MakeHook([this](UINT message, KLibWindowCallbackInfo& info) -> std::intptr_t {
        if (message != kProbe) return 0;
        log.push_back("handler");
        info.handled = true;
        return 42;
    });
    window->AddHook(below.Get());
    window->AddHook(handler.Get());
    EXPECT_EQ(Send(kProbe), 42);
    EXPECT_EQ(log, std::vector<std::string>{"handler"});
}

// A hook that removes itself, or the hook after it, during the message: the
// walk goes on with the entry after it and never calls a removed hook.
TEST_F(MainWindowTest, HooksRemovedDuringTheWalkAreSkippedAndNotFreedUnderIt) {
    MakeWindow();
    ref_ptr<IKWindowHook> last = Logger("last");
    ref_ptr<IKWindowHook> next = Logger("next");
    window->AddHook(last.Get());
    window->AddHook(next.Get());
    IKWindowHook* nextHook = next.Get();
    IKWindowHook* self = nullptr;
    {
        ref_ptr<IKWindowHook> remover = MakeHook([this, &self, nextHook](UINT message,
                                                                          KLibWindowCallbackInfo&) -> std::intptr_t {
            if (message != kProbe) return 0;
            log.push_back("remover");
            window->RemoveHook(self);
            window->RemoveHook(nextHook);
            // Added during the walk: first asked by the next message.
            window->AddHook(nextHook);
            return 0;
        });
        self = remover.Get();
        window->AddHook(self);
    }  // only the window holds the remover now
    Send(kProbe);
    EXPECT_EQ(log, (std::vector<std::string>{"remover", "last"}));
    log.clear();
    Send(kProbe);
    EXPECT_EQ(log, (std::vector<std::string>{"next", "last"}));
}

struct CursorCase {
    const char* name;
    bool visible;
    int hitTest;
    std::intptr_t result;
    bool setsCursor;
    bool arrow;  // the cursor set is the arrow (else null)
};

void PrintTo(const CursorCase& c, std::ostream* out) { *out << c.name; }

class CursorHookTest : public MainWindowTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorHookTest, SetsTheCursorOverTheClientAreaOnly) {
    MakeWindow();
    window->SetCursorVisible(GetParam().visible);
    static int sentinelObject;
    auto* sentinel = reinterpret_cast<platform::HCURSOR>(&sentinelObject);
    platform::SetCursor(sentinel);
    EXPECT_EQ(Send(platform::WM_SETCURSOR, 0, platform::MakeLParam(GetParam().hitTest, platform::WM_MOUSEMOVE)),
              GetParam().result);
    const platform::HCURSOR set = platform::SetCursor(nullptr);
    if (!GetParam().setsCursor)
        EXPECT_EQ(set, sentinel);
    else if (GetParam().arrow)
        EXPECT_EQ(set, platform::LoadCursor(nullptr, platform::IDC_ARROW));
    else
        EXPECT_EQ(set, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cursor, CursorHookTest,
                         ::testing::Values(CursorCase{"ClientVisible", true, platform::HTCLIENT, 1, true, true},
                                           CursorCase{"ClientHidden", false, platform::HTCLIENT, 1, true, false},
                                           CursorCase{"Caption", true, platform::HTCAPTION, 0, false, false}),
                         [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, ShowAndModifyStyleMakeNoCallWhenNothingChanges) {
    MakeWindow();
    ASSERT_TRUE(window->IsVisible());
    platform::NativeCallCounts before = platform::NativeCallCountsForTesting();
    window->Show(true);
    window->ModifyStyle(0, platform::WS_CAPTION, platform::SWP_FRAMECHANGED);  // already set
    platform::NativeCallCounts after = platform::NativeCallCountsForTesting();
    EXPECT_EQ(after.showWindow, before.showWindow);
    EXPECT_EQ(after.setWindowPos, before.setWindowPos);

    window->ModifyStyle(platform::WS_MAXIMIZEBOX, platform::WS_THICKFRAME, 0);
    const auto style = static_cast<DWORD>(platform::GetWindowLongPtr(Handle(), platform::GWL_STYLE));
    EXPECT_EQ(style & platform::WS_MAXIMIZEBOX, 0u);
    EXPECT_EQ(style & platform::WS_THICKFRAME, platform::WS_THICKFRAME);
    EXPECT_EQ(platform::NativeCallCountsForTesting().setWindowPos, after.setWindowPos) << "flags 0: no placement";
    window->ModifyStyle(platform::WS_THICKFRAME, 0, platform::SWP_FRAMECHANGED);
    EXPECT_EQ(platform::NativeCallCountsForTesting().setWindowPos, after.setWindowPos + 1);

    window->Show(false);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(platform::NativeCallCountsForTesting().showWindow, after.showWindow + 1);
}

// Counts the class registrations it is asked to prepare.
class CountingWindow final : public KLibWindow {
public:
    bool PreRegisterClass(platform::WNDCLASSEXA* windowClass) override {
        ++registrations;
        windowClass->cbWndExtra = 0;  // set back to one pointer by the window
        if (refuse) windowClass->lpfnWndProc = nullptr;
        return true;
    }
    int registrations = 0;
    bool refuse = false;
};

TEST_F(MainWindowTest, CreatingAgainAfterDestroyReusesTheClass) {
    ref_ptr<CountingWindow> counting = ref_ptr<CountingWindow>::New();
    ASSERT_EQ(counting->Create("first", 0x12CB0000, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr), S_OK);
    const std::string name = counting->ClassName();
    ASSERT_EQ(name.size(), 18u);
    EXPECT_EQ(name.substr(0, 2), "GW");
    char address[9];
    const auto* object = static_cast<KLibWindow*>(counting.Get());
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(object));
    std::snprintf(address, sizeof address, "%08X", low);
    EXPECT_EQ(name.substr(2, 8), address);
    void* first = counting->GetHandle();
    counting->Destroy();
    EXPECT_EQ(counting->GetHandle(), nullptr);
    EXPECT_FALSE(platform::IsWindow(first));
    ASSERT_EQ(counting->Create("second", 0x12CB0000, 0, 0, 320, 200, nullptr, nullptr, nullptr, "ignored"), S_OK);
    EXPECT_TRUE(platform::IsWindow(counting->GetHandle()));
    EXPECT_EQ(counting->ClassName(), name);
    EXPECT_EQ(counting->registrations, 1);
    // The object is found through the window's one pointer-sized slot.
    EXPECT_EQ(platform::GetWindowLongPtr(counting->GetHandle(), 0),
              reinterpret_cast<platform::LONG_PTR>(static_cast<KLibWindow*>(counting.Get())));
    counting->Destroy();
}

// A window that could not be made is a failure, and every operation on the
// missing window fails without effect.
TEST_F(MainWindowTest, AFailedCreationIsReportedAndLeavesNoWindow) {
    ref_ptr<CountingWindow> refused = ref_ptr<CountingWindow>::New();
    refused->refuse = true;
    EXPECT_EQ(refused->Create("x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, "RefusedClass"), E_FAIL);
    EXPECT_EQ(refused->GetHandle(), nullptr);
    std::int32_t x = 7;
    std::int32_t y = 7;
    EXPECT_EQ(refused->GetPos(&x, &y), E_FAIL);
    EXPECT_EQ(refused->SetPos(5, 5), E_FAIL);
    EXPECT_FALSE(refused->IsVisible());
}

TEST_F(MainWindowTest, GetTextFailsForNoBufferAndAnEmptyTitle) {
    MakeWindow();
    char buffer[32];
    ASSERT_EQ(window->GetText(buffer, sizeof buffer), S_OK);
    EXPECT_STREQ(buffer, "test");
    EXPECT_EQ(window->GetText(nullptr, 10), E_FAIL);
    window->SetText("");
    EXPECT_EQ(window->GetText(buffer, sizeof buffer), E_FAIL);
}

// The outer size is the client size asked for plus what the frame and the
// menu strip take.
TEST_F(MainWindowTest, SetClientSizeAddsTheFrameAndTheStrip) {
    MakeWindow(800, 600);
    platform::SetMenuStripHeight(Handle(), 20);
    ASSERT_EQ(window->SetClientSize(640, 360), S_OK);
    std::int32_t width = 0;
    std::int32_t height = 0;
    window->GetClientSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    // SDL's dummy driver draws no frame: the outer size is client and strip.
    window->GetSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 380);
}

TEST_F(MainWindowTest, SetIconSendsTheBigThenTheSmallIcon) {
    MakeWindow();
    std::vector<std::uintptr_t> kinds;
    ref_ptr<IKWindowHook> icons = MakeHook([&kinds](UINT message, KLibWindowCallbackInfo&) -> std::intptr_t {
        if (message == platform::WM_SETICON) kinds.push_back(0);
        return 0;
    });
    window->AddHook(icons.Get());
    const std::uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    platform::HICON icon = platform::CreateIconFromPixels(2, 2, pixels);
    window->SetIcon(icon, nullptr);
    EXPECT_EQ(kinds.size(), 2u);
    EXPECT_EQ(platform::SendMessage(Handle(), platform::WM_SETICON, platform::ICON_SMALL, 0),
              reinterpret_cast<platform::LRESULT>(icon)) << "the small icon is the big one";
    platform::DestroyIcon(icon);
}

// An adopted window: its messages go through the hooks, then to its own
// procedure; Destroy gives that procedure back, and so does WM_DESTROY.
TEST_F(MainWindowTest, AnAdoptedWindowKeepsItsOwnProcedureBehindTheHooks) {
    std::vector<UINT> own;
    void* native = platform::CreateNativeWindow("own", 0, 0, 0, 100, 100,
                                                [&own](platform::HWND w, UINT message, platform::WPARAM wParam,
                                                       platform::LPARAM lParam) {
                                                    own.push_back(message);
                                                    return platform::DefWindowProc(w, message, wParam, lParam);
                                                });
    window = ref_ptr<KLibWindow>::New();
    window->SetWindowProc(native);
    EXPECT_EQ(window->GetHandle(), native);
    ref_ptr<IKWindowHook> logger = Logger("hook");
    window->AddHook(logger.Get());
    platform::SendMessage(native, kProbe, 0, 0);
    EXPECT_EQ(log, std::vector<std::string>{"hook"});
    EXPECT_EQ(own, std::vector<UINT>{kProbe});

    window->Destroy();
    EXPECT_EQ(window->GetHandle(), nullptr);
    EXPECT_TRUE(platform::IsWindow(native)) << "an adopted window is given back, not destroyed";
    platform::SendMessage(native, kProbe, 0, 0);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(own.size(), 2u);

    window->SetWindowProc(native);
    platform::DestroyWindow(native);
    EXPECT_EQ(window->GetHandle(), nullptr);
    EXPECT_EQ(own.back(), platform::WM_DESTROY);
}

// Destroyed from outside, the window forgets its handle; its hooks stay.
TEST_F(MainWindowTest, AWindowDestroyedFromOutsideForgetsItsHandle) {
    MakeWindow();
    ref_ptr<IKWindowHook> logger = Logger("hook");
    auto* counted = static_cast<FunctionHook*>(logger.Get());
    window->AddHook(logger.Get());
    EXPECT_EQ(counted->RefCountForTesting(), 2);
    platform::DestroyWindow(Handle());
    EXPECT_EQ(window->GetHandle(), nullptr);
    EXPECT_EQ(counted->RefCountForTesting(), 2);
    window->Destroy();
    EXPECT_EQ(counted->RefCountForTesting(), 1);
}

}  // namespace
