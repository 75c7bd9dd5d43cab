// The requested quit and the application's say on it: the frame step that
// would end the main flow asks once; a no takes the request back, a yes ends
// the flow, and the frames of the way out do not ask again.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/app_base.h"
#include "kernel/ref_ptr.h"
#include "kernel/app_exception.h"

namespace {

class AskingApp final : public KLibAppBase {
public:
    std::vector<bool> answers;  // given in turn; yes once they run out
    int asked = 0;
    bool frameWhileAsking = false;

protected:
    bool ConfirmQuit() override {
        const std::size_t turn = static_cast<std::size_t>(asked++);
        // A frame inside the question neither asks again nor throws.
        if (frameWhileAsking) DoFrame();
        return turn < answers.size() ? answers[turn] : true;
    }
};

TEST(AppQuitTest, TheQuitIsAskedOnceAndANoTakesItBack) {
    ref_ptr<AskingApp> app = ref_ptr<AskingApp>::New();
    app->answers = {false};
    app->frameWhileAsking = true;
    app->DoFrame();
    EXPECT_EQ(app->asked, 0) << "no quit, no question";

    app->Quit(0);
    EXPECT_NO_THROW(app->DoFrame());
    EXPECT_EQ(app->asked, 1);
    EXPECT_FALSE(app->IsQuitRequested());
    EXPECT_NO_THROW(app->DoFrame());

    app->Quit(0);
    EXPECT_THROW(app->DoFrame(), KLibAppQuitException);
    EXPECT_EQ(app->asked, 2);
    EXPECT_THROW(app->DoFrame(), KLibAppQuitException);
    EXPECT_EQ(app->asked, 2) << "the way out's frames end at once";
}

}  // namespace
