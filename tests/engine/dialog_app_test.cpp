// A name dialog in the real application, headless: the engine's own window,
// keyboard, mouse and display; a box animates in the game frame under the
// dialog while keys, the input method's composition and its commit, a hover
// and Enter or Esc are injected; the dialog's and the game's pixels are read
// from the window's presenter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/input.h"
#include "kernel/app.h"
#include "kernel/root_job.h"
#include "platform/dialogs/dialog.h"
#include "platform/present/presenter.h"
#include "platform/ui/ui_theme.h"
#include "platform/window/window_geometry.h"
#include "platform/window/window_testing.h"
#include "sprite/sprite_box.h"
#include "tests/engine/scripted_app.h"
#include "tests/kernel/app_test_support.h"
#include "kernel/startup_tables.h"
#include "platform/dialogs/dialog_presence.h"
#include "platform/message_boxes/message_box.h"
#include "save/name_entry_dialog.h"
#include "ui/dialog.h"

namespace {

using namespace app_test;

// The same number registers the template in SetUp and is handed to KLibDialog by NameDialog, so
// the two uses must stay equal.
constexpr int kNameDialog = 5101;
constexpr int kNameEdit = 1013;
// Opaque colours with alpha in the top byte. The game pixel checks mask with 0xFFFFFF, so alpha
// does not take part in them.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;

platform::DialogTemplate NameTemplate() {
    platform::DialogTemplate t;
    t.caption = "名前の入力";
    t.width = 160;
    t.height = 60;
    t.style = platform::WS_CAPTION;
    // The first test hovers and samples at fixed points of the finished dialog, such as (120, 40)
    // for the edit control, so moving or resizing things here means adjusting those points too.
    t.controls = {
        {platform::DialogControlKind::Static, -1, "名前：", 8, 10, 36, 10, 0},
        {platform::DialogControlKind::Edit, kNameEdit, "", 48, 8, 100, 14, platform::WS_TABSTOP},
        {platform::DialogControlKind::DefaultPushButton, platform::IDOK, "OK", 40, 36, 48, 16,
         platform::WS_TABSTOP},
        {platform::DialogControlKind::PushButton, platform::IDCANCEL, "キャンセル", 96, 36, 56, 16,
         platform::WS_TABSTOP},
    };
    return t;
}

// The name dialog as the save system's will be: OK keeps the edit's text and
// ends with 1, Cancel with 0.
class NameDialog final : public KLibDialog {
public:
    // The hook is a static function and receives a window handle instead of the object, which is
    // why the typed name travels through the static member entered.
    explicit NameDialog(void* parent) : KLibDialog(parent, kNameDialog) { SetDialogHook(&Procedure); }
    HRESULT OnCreate(void*) override {
        CenterOnParent();
        return SetToolTip("名前を入れてください", kNameEdit);
    }
    // The counter goes up before the script runs, so scripts see the first frame as 1. A dialog
    // without a script just counts.
    void OnFrame() override {
        ++frames;
        if (script) script(*this, frames);
    }
    HRESULT GetResult() override { return SharedResult; }

    // Returns 1 for the two commands it handles and 0 for everything else. The command id sits in
    // the low word of wParam.
    static std::intptr_t Procedure(void* window, UINT message, std::uintptr_t wParam, std::intptr_t) {
        if (message != platform::WM_COMMAND) return 0;
        const int command = platform::LoWord(wParam);
        if (command == platform::IDOK) {
            char text[64] = {};
            // The text is copied out before EndDialog closes the dialog. The cancel branch leaves
            // entered alone, so a later cancelled dialog does not disturb a name confirmed
            // earlier.
            platform::GetWindowTextA(platform::GetDlgItem(window, kNameEdit), text, sizeof text);
            entered = text;
            EndDialog(window, 1);
            return 1;
        }
        if (command == platform::IDCANCEL) {
            EndDialog(window, 0);
            return 1;
        }
        return 0;
    }

    // Shared by all instances and kept between tests, hence the clear in SetUp.
    static inline std::string entered;
    int frames = 0;
    std::function<void(NameDialog&, int)> script;
};

class DialogAppTest : public AppFixture {
protected:
    // The template has to be registered before a NameDialog runs. Pointer state is reset here and
    // again in TearDown so that a hover injected by one test does not carry over into the next.
    void SetUp() override {
        AppFixture::SetUp();
        platform::ResetPointerForTesting();
        platform::RegisterDialogTemplate(kNameDialog, NameTemplate());
        NameDialog::entered.clear();
    }
    void TearDown() override {
        platform::UnregisterDialogTemplate(kNameDialog);
        platform::ResetPointerForTesting();
        AppFixture::TearDown();
    }

    ref_ptr<ScriptedApp> MakeApp() { return NewScriptedApp("Dialog", "DialogAppClass"); }

    // The box under the dialog changes its colour every frame.
    void Animate(KLibSpriteBox& box, int frame) {
        // While DoModal runs, the test's own frame loop stands still, so the dialog's script has
        // to move the clock on. Odd frames set red and even ones blue: frame 20 gives blue, frame
        // 21 red.
        world.tick += 50;
        box.SetColor(frame % 2 ? kRed : kBlue);
    }

    static void Key(void* window, std::uint8_t key) {
        platform::PushKeyEventForTesting(window, key, true);
        platform::PushKeyEventForTesting(window, key, false);
    }

    // The presenter's last picture at a window point.
    static std::uint32_t PixelAt(void* window, platform::WindowPoint at) {
        std::shared_ptr<platform::Presenter> presenter = platform::FindPresenter(window);
        if (!presenter) return 0;
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        if (at.x < 0 || at.y < 0 || at.x >= presenter->Width() || at.y >= presenter->Height()) return 0;
        return pixels[static_cast<std::size_t>(at.y) * static_cast<std::size_t>(presenter->Width()) +
                      static_cast<std::size_t>(at.x)];
    }

    // A window point from a point of a dialog's own rectangle.
    static platform::WindowPoint InDialog(void* window, void* dialog, std::int32_t x, std::int32_t y) {
        platform::WindowRect rect;
        platform::GetWindowRect(dialog, &rect);
        platform::WindowPoint origin{0, 0};
        platform::ClientToScreen(window, &origin);
        return {rect.left - origin.x + x, rect.top - origin.y + y};
    }
};

TEST_F(DialogAppTest, ANameIsTypedComposedCommittedAndConfirmedWhileTheGameDrawsOn) {
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse, Fake::Display});
    ref_ptr<ScriptedApp> app = MakeApp();
    // The starting values differ from the expected ones, so a dialog that never ran cannot pass as
    // confirmed or cancelled. The "?" in tipBefore does the same for the check that expects an
    // empty tip.
    HRESULT confirmed = E_FAIL;
    HRESULT cancelled = E_FAIL;
    std::string tipBefore = "?";
    std::string tipAfter;
    std::vector<std::uint32_t> gamePixels;
    std::uint32_t dialogBody = 0;
    std::uint32_t dialogCaption = 0;
    platform::WindowPoint centre;
    int framesWithoutEnter = 0;
    app->main = [&](ScriptedApp& self) {
        void* window = self.Window();
        // A failed ASSERT inside this lambda leaves the lambda, not the test; the expectations
        // after Run still execute.
        ASSERT_NE(window, nullptr);
        ref_ptr<KLibRootJob> root = Published<KLibRootJob>(IID_KLibRootJob);
        ASSERT_TRUE(root.IsValid());
        ref_ptr<KLibSpriteBox> box = ref_ptr<KLibSpriteBox>::New();
        box->SetSize(100, 100);
        box->SetColor(kBlue);
        root->AddChild(box.Get(), 0);
        for (int frame = 0; frame < 6; ++frame) {
            world.tick += 50;
            self.DoFrame();
        }

        NameDialog dialog(window);
        // Input is pushed in one frame and its effect is read in a later one, which leaves the
        // dialog frames in between to process it.
        dialog.script = [&](NameDialog& running, int frame) {
            Animate(*box, frame);
            void* handle = running.GetWindow();
            void* tooltip = running.GetToolTipWindow();
            switch (frame) {
            case 2:
                // The key press and its text are separate events. The expected name holds a single
                // "a", so the letter must come from the text event and not from the key as well.
                platform::PushKeyEventForTesting(window, 'A', true);
                platform::PushTextEventForTesting(window, "a");
                platform::PushKeyEventForTesting(window, 'A', false);
                break;
            // Composition text is provisional: the commit at frame 6 takes its place, and the
            // final "a山田" contains none of it.
            case 4: platform::PushTextEditingEventForTesting(window, reinterpret_cast<const char*>(u8"やまだ")); break;
            case 6: platform::PushTextEventForTesting(window, reinterpret_cast<const char*>(u8"山田")); break;
            case 8: {
                // The pointer rests on the edit control.
                const platform::WindowPoint over = InDialog(window, handle, 120, 40);
                platform::PushPointerMoveForTesting(window, over.x, over.y);
                break;
            }
            // The hover began at frame 8 and each frame adds 50 ticks, so 200 ticks have passed
            // here and no tip is expected yet. By frame 20 it is 600 ticks, and the tip must be
            // showing.
            case 12: tipBefore = platform::ShownTipForTesting(tooltip); break;
            case 20:
                tipAfter = platform::ShownTipForTesting(tooltip);
                dialogBody = PixelAt(window, InDialog(window, handle, 6, 90));
                dialogCaption = PixelAt(window, InDialog(window, handle, 100, 5));
                centre = InDialog(window, handle, 0, 0);
                // Point (50, 50) lies in the box and clear of the dialog, whose corner is expected
                // beyond 100 on both axes. Sampling two successive frames catches both colours.
                gamePixels.push_back(PixelAt(window, {50, 50}));
                break;
            case 21: gamePixels.push_back(PixelAt(window, {50, 50})); break;
            case 22:
                // Taken before Enter is pushed, to show that the dialog stayed open through all 22
                // frames of earlier input.
                framesWithoutEnter = running.frames;
                Key(window, platform::VK_RETURN);
                break;
            default: break;
            }
        };
        confirmed = dialog.DoModal();

        NameDialog second(window);
        second.script = [&](NameDialog&, int frame) {
            Animate(*box, frame);
            // Frame numbers start again because the counter belongs to the instance. Esc arrives
            // at the hook as IDCANCEL, which ends the dialog with 0.
            if (frame == 2) Key(window, platform::VK_ESCAPE);
        };
        cancelled = second.DoModal();
        box->Detach();
    };
    ASSERT_EQ(app->Run(), S_OK);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(NameDialog::entered, "a山田");
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(tipBefore, "");
    EXPECT_EQ(tipAfter, "名前を入れてください");
    EXPECT_EQ(framesWithoutEnter, 22);
    // The dialog's pixels over the game's, and the game still animating
    // beside it.
    EXPECT_EQ(dialogBody, platform::ui_theme::kBarColour);
    EXPECT_EQ(dialogCaption, platform::ui_theme::kBoxColour);
    // An ASSERT, because the next line indexes both elements.
    ASSERT_EQ(gamePixels.size(), 2u);
    EXPECT_NE(gamePixels[0] & 0xFFFFFFu, gamePixels[1] & 0xFFFFFFu);
    for (std::uint32_t pixel : gamePixels)
        EXPECT_TRUE((pixel & 0xFFFFFFu) == (kRed & 0xFFFFFFu) || (pixel & 0xFFFFFFu) == (kBlue & 0xFFFFFFu))
            << std::hex << pixel;
    // Centred over the 640 x 480 client.
    EXPECT_GT(centre.x, 100);
    EXPECT_GT(centre.y, 100);
}

// The game's protagonist-name dialog with the test's script run on each of
// its frames.
class ScriptedNameEntry final : public AvgNameEntryDialog {
public:
    // The dialog opens with both names filled in, so the test has to replace text and not merely
    // add it.
    explicit ScriptedNameEntry(void* parent) : AvgNameEntryDialog(parent, "山田", "太郎") {}
    void OnFrame() override {
        // The base class does its frame work first, so the script acts on a dialog that is up to
        // date for this frame.
        AvgNameEntryDialog::OnFrame();
        if (script) script(++frames);
    }
    int frames = 0;
    std::function<void(int)> script;
};

// The game's protagonist-name dialog in the real application: names typed
// through the input method's commit. A family name of five characters is
// refused with its message and cut to three; "鈴木" and "一郎" are then
// taken and stored as the protagonist's names.
TEST_F(DialogAppTest, TheProtagonistNameDialogRefusesALongNameThenStoresTheCommittedOnes) {
    Start({}, {Fake::Window, Fake::Input, Fake::Mouse, Fake::Display});
    // Message boxes are answered with 1 automatically, so the refusal does not wait for a user.
    // The setting is put back to -1 after the run, and clearing the record keeps earlier boxes out
    // of the comparison.
    platform::SetDialogsAnsweredForTesting(1);
    platform::ClearRecordedMessageBoxes();
    ref_ptr<ScriptedApp> app = MakeApp();
    StartupTables& tables = GetStartupTables();
    // The tables are shared beyond this test, so the names are copied here and written back once
    // the new ones have been read.
    const std::string familyBefore = tables.protagonistFamilyName;
    const std::string givenBefore = tables.protagonistGivenName;
    std::string cutFamily;
    HRESULT result = E_FAIL;
    app->main = [&](ScriptedApp& self) {
        void* window = self.Window();
        ASSERT_NE(window, nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            world.tick += 50;
            self.DoFrame();
        }
        ScriptedNameEntry dialog(window);
        auto field = [&](int id) { return platform::GetDlgItem(dialog.GetWindow(), id); };
        auto typeInto = [&](int id, const char8_t* text) {
            platform::SetFocus(field(id));
            // Selecting from 0 to -1 marks the whole text, so the committed text replaces what was
            // there: "山田" becomes "鈴木あいう", not "山田鈴木あいう".
            platform::SendMessageA(field(id), platform::EM_SETSEL, 0, static_cast<platform::LPARAM>(-1));
            platform::PushTextEventForTesting(window, reinterpret_cast<const char*>(text));
        };
        dialog.script = [&](int frame) {
            world.tick += 50;
            switch (frame) {
            case 2: typeInto(AvgNameEntryDialog::kFamilyField, u8"鈴木あいう"); break;
            case 4: typeInto(AvgNameEntryDialog::kGivenField, u8"一郎"); break;
            case 6: Key(window, platform::VK_RETURN); break;
            case 9: {
                // The first Enter was refused and the dialog is still open. The field is read
                // before retyping, since typeInto would overwrite the shortened "鈴木あ".
                char text[32] = {};
                platform::GetWindowTextA(field(AvgNameEntryDialog::kFamilyField), text, sizeof text);
                cutFamily = text;
                typeInto(AvgNameEntryDialog::kFamilyField, u8"鈴木");
                break;
            }
            // The given name is not typed again, so "一郎" from frame 4 has to survive the refusal.
            case 11: Key(window, platform::VK_RETURN); break;
            default: break;
            }
        };
        result = dialog.DoModal();
    };
    ASSERT_EQ(app->Run(), S_OK);
    std::vector<std::string> boxes;
    for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) boxes.push_back(call.text);
    platform::SetDialogsAnsweredForTesting(-1);
    const std::string family = tables.protagonistFamilyName;
    const std::string given = tables.protagonistGivenName;
    tables.protagonistFamilyName = familyBefore;
    tables.protagonistGivenName = givenBefore;
    // Exactly one box: the first Enter raised it, and the second was accepted without a message.
    EXPECT_EQ(boxes, std::vector<std::string>{"姓は3文字以内で入力してください"});
    EXPECT_EQ(cutFamily, "鈴木あ");
    EXPECT_EQ(family, "鈴木");
    EXPECT_EQ(given, "一郎");
    // This dialog reports success with 0, unlike NameDialog above, where 0 means cancelled.
    EXPECT_EQ(result, 0);
}

}  // namespace
