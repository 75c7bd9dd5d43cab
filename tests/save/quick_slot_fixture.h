// The quick-slot menu and the save commands that open it, on the real player
// with a temporary save root: the real root job and frame clock, the
// scripted mouse and keyboard published as the input services, the menu's
// two pictures made in memory (and the question's), the real font maker on
// the synthetic face with the common font set, a notice queue the test reads,
// and an application whose frames run the test's hook first (the menu, the
// questions and the busy box run their own frames through it).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/app_manager.h"
#include "kernel/logical_screen.h"
#include "kernel/save_folders.h"
#include "kernel/service_ids.h"
#include "platform/fonts/font_service.h"
#include "platform/system/local_time.h"
#include "save/name_dialog_commands.h"
#include "save/quick_slot_preview.h"
#include "save/quick_slot_rows.h"
#include "scenario/scenario_player.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/text/text_sprite.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/ui/common_window_fixture.h"
#include "ui/common_yes_no.h"
#include "ui/popup_notice.h"

namespace quick_slot_fixture {

inline constexpr std::uint32_t kLeftDown = 0x1;
inline constexpr std::uint32_t kLeftUp = 0x2;

// The menu's layout in the test pictures: the list at (20, 12) in save mode
// and (40, 12) in load mode, rows 30 apart, each 200 x 24 with its number,
// title and date columns.
inline constexpr std::int32_t kSaveX = 20;
inline constexpr std::int32_t kLoadX = 40;
inline constexpr std::int32_t kTop = 12;
inline constexpr std::int32_t kPitch = 30;
inline constexpr std::int32_t kRowWidth = 200;
inline constexpr std::int32_t kRowHeight = 24;

// A text sprite's characters as the text they were appended from.
inline std::string TextOf(KLibTextSprite* sprite) {
    if (!sprite) return "(none)";
    std::string text;
    for (const KLibTextChar& c : sprite->GetChars()) {
        if (c.code > 0xFF) text += static_cast<char>((c.code >> 8) & 0xFF);
        if (c.code != 0) text += static_cast<char>(c.code & 0xFF);
    }
    return text;
}

// What the menu showed of one row in a frame.
struct RowSeen {
    std::string number;
    std::string title;
    std::string date;
    bool enabled = false;
    bool visible = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t opacity = 0;
};

class QuickSlotFixture : public ScenarioTest {
protected:
    static platform::LocalDateTime Now() { return {2017, 1, 1, 9, 8, 5, 3, 0}; }

    void SetUp() override {
        ScenarioTest::SetUp();
        // The clock first: every time counter made from here on runs on it.
        mng->RegisterInstance(IID_IKCounter, clock.Get());
        platform::SetFontBackend(platform::FontBackend::Synthetic);
        systemRoot->SetString("app/name", "brightkettle");
        systemRoot->SetString("app/productname_a", "BrightKettleTrial1");
        systemRoot->SetLong("savedata/maxsavefile", 1000);
        CreateSaveFolders();
        quick = GetQuickSaveFolder(false) + "\\";
        automatic = GetAutoSaveFolder(false) + "\\";
        player = ref_ptr<save_test_files::SavingPlayer>::New();
        ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK);
        ASSERT_EQ(player->StartNewGame(nullptr), S_OK);
        player->NewSaveUid();
        player->UpdateSnapshot("");
        SetScenarioPlayerForTests(player.Get());
        commands = ref_ptr<AvgSaveCommands>::New();

        const KLibSize size{640, 480};
        rootJob->SetFrameSize(&size);
        rootJob->SetInputDevices(mouse.Get(), keyboard.Get());
        const KLibRect screen{0, 0, 640, 480};
        rootJob->SetInputRects(&screen, &screen);
        SetLogicalScreenSizeForTesting(size);
        mng->RegisterInstance(IID_IKInput, publishedKeyboard.Get());
        mng->RegisterInstance(IID_IKMouse, mouse.Get());
        mng->RegisterInstance(IID_IKBgMng, pictures.Get());
        mng->RegisterInstance(IID_AvgPopupMng2, notices.Get());
        mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress());
        ref_ptr<IKFont> font;
        mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress());
        if (font) font->Create(20, "Synthetic Gothic", 4);
        FontStyle style;
        style.flags = kFontText;
        style.textColor = style.textColor2 = 0xFFFFFFFF;
        if (maker) maker->SetFontSet(&FontSet_Common, font.Get(), &style);
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        PutPictures();
        app->hook = [this] { AppFrame(); };
        RegisterAppWithManager(app.Get());
        // The application's registration seats its own folders: the saves
        // stay under the test's root.
        SetCurrentSpecialFolderSource([this] { return &folders; });
    }
    void TearDown() override {
        ClearCurrentApp();
        rootJob->Clear();
        for (const IID* iid : {&IID_IKFontMakerForText, &IID_AvgPopupMng2, &IID_IKBgMng, &IID_IKMouse, &IID_IKInput,
                               &IID_IKCounter})
            mng->RegisterInstance(*iid, nullptr);
        SetScenarioPlayerForTests(nullptr);
        commands.Reset();
        player.Reset();
        maker.Reset();
        platform::SetFontBackend(platform::FontBackend::System);
        ScenarioTest::TearDown();
    }

    void PutPictures() {
        ref_ptr<IKBg> layout = MakeStrip(8, 8, 1);
        AddLayer(*layout, "%save", 0, KLibRect{kSaveX, kTop, kSaveX + kRowWidth, kTop + 10}, std::to_string(kPitch));
        AddLayer(*layout, "%load", 0, KLibRect{kLoadX, kTop, kLoadX + kRowWidth, kTop + 10}, std::to_string(kPitch));
        pictures->pictures["parts/save/qsave.png"] = layout;
        ref_ptr<IKBg> row =
            MakeStateStrip(kRowWidth, kRowHeight, {{"off"}, {"on"}, {"off focus", "add"}, {"off disable"}});
        AddLayer(*row, "%num", 0, KLibRect{2, 2, 30, 22});
        AddLayer(*row, "%title", 0, KLibRect{34, 2, 110, 22});
        AddLayer(*row, "%date", 0, KLibRect{114, 2, 198, 22});
        pictures->pictures["parts/save/qsavesel.png"] = row;
        ref_ptr<IKBg> window = MakeWindowPicture(120, 80, KLibRect{10, 10, 110, 40}, KLibRect{20, 20, 100, 40});
        AddLayer(*window, "%yes", 0, KLibRect{10, 50, 40, 70});
        AddLayer(*window, "%no", 0, KLibRect{70, 50, 100, 70});
        pictures->pictures["pic/parts/common/cmn_window_yesno.png"] = window;
    }

    void AppFrame() {
        mouse->leftBits = 0;
        mouse->moved = false;
        keyboard->actions.clear();
        if (beforeFrame) beforeFrame(appFrames);
        clock->SetTime(appNow);
        rootJob->RunFrame();
        appNow += appStep;
        ++appFrames;
        if (appFrames > 20000) {
            ADD_FAILURE() << "the menu did not end";
            app->Quit(0);
        }
    }

    // --- What is open under the root job ---
    template <class T>
    std::vector<T*> Open() {
        std::vector<T*> found;
        KLibJob::EnumHandle* handle = rootJob->EnumChildren();
        while (KLibJob* child = rootJob->NextChild(handle))
            if (auto* job = dynamic_cast<T*>(child)) found.push_back(job);
        rootJob->EndEnumChildren(handle);
        return found;
    }
    std::vector<QSaveDataSelectSprite*> Rows() { return Open<QSaveDataSelectSprite>(); }
    QSaveTextSprite* LastRow() {
        const std::vector<QSaveTextSprite*> rows = Open<QSaveTextSprite>();
        return rows.empty() ? nullptr : rows.front();
    }
    QSaveThumbSprite* Preview() {
        const std::vector<QSaveThumbSprite*> previews = Open<QSaveThumbSprite>();
        return previews.empty() ? nullptr : previews.front();
    }
    AvgCommonYesNo* Question() {
        const std::vector<AvgCommonYesNo*> questions = Open<AvgCommonYesNo>();
        return questions.empty() ? nullptr : questions.front();
    }
    static RowSeen See(QSaveDataSelectSprite& row) {
        RowSeen seen;
        seen.number = TextOf(row.GetNumberText());
        seen.title = TextOf(row.GetTitleText());
        seen.date = TextOf(row.GetDateText());
        seen.enabled = row.IsEnable();
        seen.visible = row.IsVisible();
        row.GetPositionXY(seen.x, seen.y);
        seen.opacity = row.GetOpacity();
        return seen;
    }
    std::vector<std::string> Notices() {
        std::vector<std::string> texts;
        for (const ref_ptr<AvgPopupWindow2>& notice : notices->GetWaiting())
            texts.push_back(TextOf(notice->GetTextSprite()));
        return texts;
    }

    // --- The test's hands ---
    void PointAt(std::int32_t x, std::int32_t y) {
        mouse->position = KLibPoint{x, y};
        publishedKeyboard->cursor = KLibPoint{x, y};
        keyboard->cursor = KLibPoint{x, y};
        mouse->moved = true;
    }
    void Release(std::uint32_t action) { keyboard->actions[action] = kActionReleased; }
    // A click on the sprite's top-left corner region over three frames,
    // counted from `step` 0: point, press, release.
    void ClickStep(KLibSprite& sprite, int step) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        sprite.GetPositionXY(x, y);
        PointAt(x + 5, y + 5);
        if (step == 1) mouse->leftBits = kLeftDown;
        if (step == 2) {
            mouse->leftBits = kLeftUp;
            Release(kActionLeftButton);
        }
    }

    std::string quick;
    std::string automatic;
    ref_ptr<save_test_files::SavingPlayer> player;
    ref_ptr<AvgSaveCommands> commands;
    ref_ptr<KLibCounter> clock = ref_ptr<KLibCounter>::New();
    ref_ptr<ScriptedMouse> mouse = ref_ptr<ScriptedMouse>::New();
    ref_ptr<ScriptedKeyboard> keyboard = ref_ptr<ScriptedKeyboard>::New();
    ref_ptr<PublishedKeyboard> publishedKeyboard = ref_ptr<PublishedKeyboard>::New(*keyboard);
    ref_ptr<NamedBgMng> pictures = ref_ptr<NamedBgMng>::New();
    ref_ptr<AvgPopupMng2> notices = ref_ptr<AvgPopupMng2>::New();
    ref_ptr<IKFontMaker> maker;
    ref_ptr<HookedApp> app = ref_ptr<HookedApp>::New();
    std::function<void(std::int32_t)> beforeFrame;
    std::uint32_t appNow = 1000;
    std::uint32_t appStep = 16;
    std::int32_t appFrames = 0;
};

}  // namespace quick_slot_fixture
