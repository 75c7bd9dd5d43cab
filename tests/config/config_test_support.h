// What the configuration dialog's tests share: the real scenario player with
// the real defaults (its global save counted, its applies recorded), a
// headless main window, an application whose frames serve the sheet as the
// game's pump does, a display that records mode requests, a director that
// records the settings groups it is told of, and the engine's font maker
// (or one with a list of the test's own).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/config_controls.h"
#include "config/config_dlg.h"
#include "config/config_page_templates.h"
#include "config/config_prop_page.h"
#include "data/cdb_node.h"
#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_internal.h"
#include "platform/window/message_queue.h"
#include "platform/dialogs/property_sheet.h"
#include "platform/ui/ui_layer.h"
#include "platform/window/window_testing.h"
#include "sprite/font/font_maker.h"
#include "sprite/font/klib_font_maker.h"
#include "tests/fixtures/null_devices.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/scenario/null_director.h"
#include "tests/scenario/scenario_test_support.h"
#include "scenario/scenario_player.h"

namespace config_test {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

struct Mode {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;
    bool fullScreen;
    bool operator==(const Mode&) const = default;
};

inline void PrintTo(const Mode& mode, std::ostream* os) {
    *os << "(" << mode.width << ", " << mode.height << ", " << mode.bitsPerPixel << ", "
        << (mode.fullScreen ? "full" : "window") << ")";
}

// Reports its mode and records each request; a request takes effect at once
// (the real display applies it at its next frame).
class ModeDisplay final : public NullDisplay {
public:
    HRESULT GetMode(std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                    bool* fullScreen) override {
        if (width) *width = mode.width;
        if (height) *height = mode.height;
        if (bitsPerPixel) *bitsPerPixel = mode.bitsPerPixel;
        if (fullScreen) *fullScreen = mode.fullScreen;
        return S_OK;
    }
    HRESULT SetMode(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, bool fullScreen) override {
        requests.push_back({width, height, bitsPerPixel, fullScreen});
        mode = {width, height, bitsPerPixel, fullScreen};
        return S_OK;
    }

    Mode mode{1280, 720, 32, false};
    std::vector<Mode> requests;
};

// Records the settings groups it is told of.
class GroupDirector final : public NullDirector {
public:
    HRESULT ApplyConfigGroup(const std::string& group) override {
        groups.push_back(group);
        return S_OK;
    }
    std::vector<std::string> groups;
};

// The installed fonts are the children of "fontlist" in the order given.
class ListFontMaker final : public KLibCounted<IKFontMaker> {
public:
    explicit ListFontMaker(const std::vector<std::string>& names) {
        for (const std::string& name : names) list->GetOrCreateNode(("fontlist/" + name).c_str());
    }
    HRESULT SetFontSet(const GUID*, IKFont*, const FontStyle*) override { return S_OK; }
    HRESULT RemoveFontSet(const GUID*) override { return S_OK; }
    HRESULT GetFontSet(const GUID*, IKFont**, FontStyle*) override { return E_FAIL; }
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheLimit(std::uint32_t) override { return S_OK; }
    std::uint32_t GetCacheLimit() override { return 0; }
    HRESULT RenderChar(std::uint16_t, IKFont*, const FontStyle*, IKBg**, KLibRect*, KLibGlyphInfo*) override {
        return E_FAIL;
    }
    HRESULT GetFont(std::uint16_t, const GUID*, IKBg**, KLibRect*, KLibGlyphInfo*) override { return E_FAIL; }
    HRESULT DrawChar(IKBg*, const FontStyle*, IKBg**, KLibRect*) override { return E_FAIL; }
    IKCDBNode* GetFontList() override { return list.Get(); }
    HRESULT GetCharRect(const KLibSize*, const FontStyle*, KLibRect*) override { return E_FAIL; }

    ref_ptr<IKCDBNode> list = ref_ptr<KLibCDBNode>::New();
};

// The real player; what the dialog asks of it around an opening is recorded.
class DialogPlayer final : public TestPlayer {
public:
    HRESULT BackupConfig() override {
        ++backups;
        pagesAtBackup = AVGConfigPropPage::RegisteredCount();
        return TestPlayer::BackupConfig();
    }
    HRESULT ApplyConfig(bool cancelled) override {
        applies.push_back(cancelled);
        return TestPlayer::ApplyConfig(cancelled);
    }
    int backups = 0;
    std::size_t pagesAtBackup = 0;
    std::vector<bool> applies;
};

// The game's application as far as the sheet needs it: each frame runs the
// test's step for that frame, then serves the queue through the
// application's own pump (the sheet's keyboard handling first).
class SheetApp final : public KLibApp {
public:
    void Main() override {}
    void DoFrame() override {
        ++frames;
        if (frames > kFrameGuard) {
            ADD_FAILURE() << "the sheet did not close";
            Quit(0);
        }
        if (onFrame) onFrame(frames);
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) TranslateAndDispatch(message);
        KLibAppBase::DoFrame();
    }
    static constexpr int kFrameGuard = 500;
    int frames = 0;
    std::function<void(int)> onFrame;
};

class ConfigTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::ResetMessageQueueForTesting();
        platform::SetUiTextFaceForTesting(std::make_shared<ui_test::BlockFace>());
        systemRoot->SetLong("global_savedata/init", 1);
        player = ref_ptr<DialogPlayer>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        config = player->GetConfigNode();
        SetScenarioPlayerForTests(player.Get());
        window = platform::CreateNativeWindow(
            "game", platform::WS_VISIBLE | platform::WS_CAPTION, 0, 0, 1280, 720,
            [](HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProc(w, m, wp, lp); });
        ASSERT_NE(window, nullptr);
        KLibIfSingleton<IKDisplay>::Set(display.Get(), IID_IKDisplay);
        UseEngineFonts();
        app = ref_ptr<SheetApp>::New();
        ASSERT_EQ(RegisterAppWithManager(app.Get()), S_OK);
        // The application took the user-folder source over; the temporary home's again.
        SetCurrentSpecialFolderSource([this] { return &folders; });
    }
    void TearDown() override {
        DetachCurrentApp();
        app.Reset();
        player->m_director.Reset();
        SetScenarioPlayerForTests(nullptr);
        if (platform::IsWindow(window)) platform::DestroyWindow(window);
        player.Reset();
        platform::SetUiTextFaceForTesting(nullptr);
        platform::ResetMessageQueueForTesting();
        ScenarioTest::TearDown();
    }

    // The engine's own font maker: its list is the installed fonts'.
    void UseEngineFonts() {
        engineFonts = ref_ptr<KLibFontMaker>::New();
        KLibIfSingleton<IKFontMaker>::Set(engineFonts.Get(), IID_IKFontMaker);
    }
    // A list of the test's own in place of the installed fonts.
    void UseFonts(const std::vector<std::string>& names) {
        fonts = ref_ptr<ListFontMaker>::New(names);
        KLibIfSingleton<IKFontMaker>::Set(fonts.Get(), IID_IKFontMaker);
    }
    void AttachDirector() { player->m_director = director; }

    std::string Text(const char* key) { return config->GetString(key); }
    std::int32_t Long(const char* key) { return config->GetLong(key); }

    ref_ptr<DialogPlayer> player;
    IKCDBNode* config = nullptr;
    HWND window = nullptr;
    ref_ptr<ModeDisplay> display = ref_ptr<ModeDisplay>::New();
    ref_ptr<GroupDirector> director = ref_ptr<GroupDirector>::New();
    ref_ptr<ListFontMaker> fonts;
    ref_ptr<KLibFontMaker> engineFonts;
    ref_ptr<SheetApp> app;
};

// One page of the sheet made on its own over the window, with the page
// procedure and a page record of its index, as the sheet makes it; the
// page object and its controls are the dialog's own.
class PageTest : public ConfigTest {
protected:
    void TearDown() override {
        if (pageWindow && platform::IsWindow(pageWindow)) platform::DestroyWindow(pageWindow);
        page.reset();
        ConfigTest::TearDown();
    }

    // Makes page `index` with its controls and initialises it.
    void Open(std::int32_t index) {
        RegisterConfigPageTemplates();
        page = std::make_unique<AVGConfigPropPage>(index);
        AddControls();
        record.templateId = kConfigPageTemplates[static_cast<std::size_t>(index)];
        record.lParam = index;
        record.pfnDlgProc = &ConfigPageDlgProc;
        pageWindow = platform::CreateDialogParamA(nullptr, platform::MakeIntResource(record.templateId), window,
                                                  &ConfigPageDlgProc, reinterpret_cast<LPARAM>(&record));
        ASSERT_NE(pageWindow, nullptr);
    }
    virtual void AddControls() { AddConfigPageControls(*page); }

    HWND Item(int id) const { return platform::GetDlgItem(pageWindow, id); }
    LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return platform::SendMessageA(Item(id), message, wParam, lParam);
    }
    // The notifications the platform's controls send the page.
    void Command(int id, std::uint16_t code) {
        ConfigPageDlgProc(pageWindow, platform::WM_COMMAND, (static_cast<WPARAM>(code) << 16) | static_cast<WPARAM>(id),
                          reinterpret_cast<LPARAM>(Item(id)));
    }
    void Pick(int id, std::int32_t index) {
        Send(id, platform::CB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(index)));
        Command(id, platform::CBN_SELCHANGE);
    }
    void Click(int id, bool checked) {
        Send(id, platform::BM_SETCHECK, checked ? platform::BST_CHECKED : platform::BST_UNCHECKED);
        Command(id, platform::BN_CLICKED);
    }
    void Scroll(int id, std::int32_t position, std::uint16_t code = platform::TB_THUMBTRACK) {
        Send(id, platform::TBM_SETPOS, 1, position);
        ConfigPageDlgProc(pageWindow, platform::WM_HSCROLL, code, reinterpret_cast<LPARAM>(Item(id)));
    }
    void PostedResets() {
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) platform::DispatchMessage(message);
    }
    std::int32_t Selection(int id) const { return static_cast<std::int32_t>(Send(id, platform::CB_GETCURSEL)); }
    std::int32_t Position(int id) const { return static_cast<std::int32_t>(Send(id, platform::TBM_GETPOS)); }
    bool Checked(int id) const { return Send(id, platform::BM_GETCHECK) == platform::BST_CHECKED; }
    // The rows of a drop-down list.
    std::vector<std::string> Labels(int id) const {
        platform::detail::DialogControl* control = nullptr;
        platform::detail::FindDialogOfControl(Item(id), &control);
        return control ? control->items : std::vector<std::string>{};
    }

    std::unique_ptr<AVGConfigPropPage> page;
    platform::PROPSHEETPAGEA record;
    HWND pageWindow = nullptr;
};

}  // namespace config_test
