// The widgets reach the game's scenario player through the current
// application, or through the tests' seam.
#include "scenario/scenario_player.h"

#include <gtest/gtest.h>

#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/ref_ptr.h"
#include "scenario/scenario.h"

namespace {

class AppWithPlayer final : public KLibApp {
public:
    IKScPlayer* GetScenarioPlayer() override { return player; }
    IKScPlayer* player = nullptr;
};

TEST(ScenarioPlayer, AnsweredByTheCurrentApplicationOrTheSeam) {
    auto player = ref_ptr<KLibScenario>::New();
    auto other = ref_ptr<KLibScenario>::New();
    EXPECT_EQ(GetScenarioPlayer(), nullptr);  // no application runs

    auto engineApp = ref_ptr<KLibApp>::New();
    RegisterAppWithManager(engineApp.Get());
    EXPECT_EQ(GetScenarioPlayer(), nullptr);  // the engine's application has none

    auto gameApp = ref_ptr<AppWithPlayer>::New();
    RegisterAppWithManager(gameApp.Get());
    EXPECT_EQ(GetScenarioPlayer(), nullptr);  // none set yet
    gameApp->player = player.Get();
    EXPECT_EQ(GetScenarioPlayer(), player.Get());

    SetScenarioPlayerForTests(other.Get());
    EXPECT_EQ(GetScenarioPlayer(), other.Get());
    SetScenarioPlayerForTests(nullptr);
    EXPECT_EQ(GetScenarioPlayer(), player.Get());

    ClearCurrentApp();
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
}

}  // namespace
