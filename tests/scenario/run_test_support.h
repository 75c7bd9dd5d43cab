// A fixture for running scenarios: a headless application current, an
// initialised TestPlayer and a TestDirector on it.
#pragma once

#include <string>
#include <vector>

#include "kernel/app_manager.h"
#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

class ScenarioRunTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        app = MakeHeadlessAppCurrent();
        SetCurrentSpecialFolderSource([this] { return &folders; });
        player = InitializedPlayer();
        director = ref_ptr<TestDirector>::New(player.Get());
    }
    void TearDown() override {
        director.Reset();
        player.Reset();
        ClearCurrentApp();
        app.Reset();
        ScenarioTest::TearDown();
    }

    // Loads a table of (line, seq, text) rows after the header.
    void Load(const std::vector<std::string>& rows, const char* name = "main") {
        std::vector<std::string> table = {kRowHeader};
        table.insert(table.end(), rows.begin(), rows.end());
        ASSERT_EQ(Append(*player, table, name), S_OK);
    }
    // Starts at the label and runs with the director.
    void StartAndRun(const char* label) {
        ASSERT_EQ(player->StartNewGame(label), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
    }
    std::vector<std::string> PresentedTexts() const {
        std::vector<std::string> texts;
        for (const TestDirector::Page& page : director->pages) texts.push_back(page.Text());
        return texts;
    }
    std::string Local(const char* path) { return player->GetLocalNode()->GetString(path); }

    ref_ptr<HeadlessTestApp> app;
    ref_ptr<TestPlayer> player;
    ref_ptr<TestDirector> director;
};
