// The history screen's parts under the real root job: a fake player with
// real settings trees, the screen's pictures made in memory, a keyboard
// whose actions and hold times the test scripts, and the widget tests' font
// maker. A history list node is built from short descriptions of records.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "screens/history_screen_job.h"
#include "screens/history_toolbar.h"
#include "tests/screens/interface_scope.h"
#include "tests/director/director_test_support.h"
#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/glyph_font_maker.h"
#include "tests/ui/ui_frame_fixture.h"
#include "scenario/scenario_player.h"

// Actions with the state bits and hold times the test gives them, for one
// frame; the "any" questions follow the scripted actions.
class PagingKeyboard final : public NullInput {
public:
    std::uint32_t GetAction(std::uint32_t action) override {
        const auto found = actions.find(action);
        return found == actions.end() ? 0 : found->second;
    }
    std::uint32_t GetHoldTime(std::uint32_t action) override {
        const auto found = holds.find(action);
        return found == holds.end() ? 0 : found->second;
    }
    bool IsAnyPressed() override {
        for (const auto& [action, bits] : actions)
            if (bits & 0x1) return true;
        return false;
    }
    bool IsAnyActive() override { return !actions.empty(); }

    std::map<std::uint32_t, std::uint32_t> actions;
    std::map<std::uint32_t, std::uint32_t> holds;
};

// The toolbar's six buttons, in this order on "log_win.png".
inline const std::vector<std::string>& HistoryButtonNames() {
    static const std::vector<std::string> names{"prev", "next", "play", "load", "mode", "close"};
    return names;
}

// A record of the history list: a text page, or a choice with its texts.
struct HistoryRecord {
    HistoryRecord(std::string text = "", std::string voice = "", bool resumable = true)
        : text(std::move(text)), voice(std::move(voice)), resumable(resumable) {}

    std::string text;
    std::string voice;
    bool resumable = true;
    std::vector<std::string> choices;
    std::int32_t selected = 0;
    std::string command;
};

// A resumable text record whose sequence command is that text.
inline HistoryRecord CommandRecord(const std::string& text, const std::string& command) {
    HistoryRecord record(text);
    record.command = command;
    return record;
}

// A resumable choice record.
inline HistoryRecord ChoiceRecord(const std::vector<std::string>& choices, std::int32_t selected) {
    HistoryRecord record;
    record.choices = choices;
    record.selected = selected;
    return record;
}

class HistoryScreenFixture : private InterfaceScope, public UiFrameFixture {
protected:
    HistoryScreenFixture() {
        GetInterfaceMng()->RegisterInstance(IID_IKInput, keys.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
        GlyphFontMaker::Publish(fonts.Get());
        SetScenarioPlayerForTests(player.Get());
        pictures->files[HistoyScreenJob::kScreenPicture] = ScreenPicture();
        pictures->files[HistoyScreenJob::kToolbarPicture] = ToolbarPicture();
        pictures->files[HistoyScreenJob::kToolbarButtonPicture] = ToolbarButtons();
    }
    ~HistoryScreenFixture() override {
        root->Clear();
        SetScenarioPlayerForTests(nullptr);
        GlyphFontMaker::Publish(nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr);
        GetInterfaceMng()->RegisterInstance(IID_IKInput, nullptr);
    }

    static ref_ptr<IKBg> ScreenPicture() {
        ref_ptr<IKBg> picture = NewPicture(640, 480, false);
        AddLayer(*picture, "%btn_win", 0, KLibRect{20, 400, 380, 440});
        return picture;
    }
    static ref_ptr<IKBg> ToolbarPicture() {
        ref_ptr<IKBg> picture = NewPicture(360, 40, true);
        std::int32_t n = 0;
        for (const std::string& name : HistoryButtonNames()) {
            AddLayer(*picture, "%btn", n, KLibRect{10 + 50 * n, 5, 50 + 50 * n, 35}, name);
            ++n;
        }
        return picture;
    }
    static ref_ptr<IKBg> ToolbarButtons() {
        ref_ptr<IKBg> picture = MakeStateStrip(
            240, 30, {{"off"}, {"on"}, {"off focus"}, {"on focus"}, {"off disable"}, {"on disable"}});
        std::int32_t n = 0;
        for (const std::string& name : HistoryButtonNames()) {
            AddLayer(*picture, "%parts", n, KLibRect{40 * n, 0, 40 * (n + 1), 30}, name);
            ++n;
        }
        return picture;
    }

    // "info/num", "history/<i>" and, for resumable ones, "save/<i>/page".
    static ref_ptr<IKCDBNode> List(const std::vector<HistoryRecord>& records) {
        ref_ptr<IKCDBNode> list = ref_ptr<KLibCDBNode>::New();
        const auto count = static_cast<std::int32_t>(records.size());
        list->SetLong("info/num", count);
        list->SetLong("info/max", count);
        for (std::int32_t i = 0; i < count; ++i) {
            const HistoryRecord& record = records[static_cast<std::size_t>(i)];
            const std::string path = "history/" + std::to_string(i) + "/";
            if (record.choices.empty()) {
                list->SetString(path + "sequence/command", record.command);
                list->SetString(path + "text/name", "花");
                list->SetString(path + "text/true_name", "hana");
                list->SetString(path + "text/text", record.text);
                list->SetString(path + "text/voice", record.voice);
            } else {
                list->SetString(path + "sequence/command", "$menu$");
                for (const std::string& choice : record.choices) list->AppendString(path + "sequence/param", choice);
                list->SetLong(path + "sequence/selected", record.selected);
            }
            if (record.resumable) list->GetOrCreateNode(("save/" + std::to_string(i) + "/page").c_str());
        }
        return list;
    }
    // n text records "page 0" ... , all resumable.
    static ref_ptr<IKCDBNode> TextList(std::int32_t n) {
        std::vector<HistoryRecord> records;
        for (std::int32_t i = 0; i < n; ++i) records.push_back(HistoryRecord("page " + std::to_string(i)));
        return List(records);
    }

    ref_ptr<HistoyScreenJob> Opened(IKCDBNode* list) {
        ref_ptr<HistoyScreenJob> job = ref_ptr<HistoyScreenJob>::New(player.Get(), list, nullptr);
        root->AddChild(job.Get(), 10001);
        Step();
        return job;
    }

    // One frame with these action states and hold times; the keys are let
    // go afterwards.
    void Step(const std::map<std::uint32_t, std::uint32_t>& actions = {},
              const std::map<std::uint32_t, std::uint32_t>& holds = {}) {
        keys->actions = actions;
        keys->holds = holds;
        Frame();
        keys->actions.clear();
        keys->holds.clear();
    }

    static std::vector<std::string> Events(HistoyScreenJob& job) {
        std::vector<std::string> events;
        std::string name;
        std::int32_t number = 0;
        while (job.PopEvent(name, number)) events.push_back(name + " " + std::to_string(number));
        return events;
    }

    // A click on the toolbar's button of that name, as the button reports
    // it; the job takes it in the frame after the toolbar collected it.
    static void ClickButton(HistoyScreenJob& job, const std::string& name) {
        for (const ref_ptr<AvgHistoryToolbarButton>& button : job.GetToolbar()->GetButtons())
            if (button->GetName() == name) button->SetOn(true);
    }

    ref_ptr<PagingKeyboard> keys = ref_ptr<PagingKeyboard>::New();
    ref_ptr<MapBgMng> pictures = ref_ptr<MapBgMng>::New();
    ref_ptr<GlyphFontMaker> fonts = ref_ptr<GlyphFontMaker>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};
