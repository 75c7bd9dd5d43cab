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
    bool endSessionWhileAsking = false;

protected:
    bool ConfirmQuit() override {
        const std::size_t turn = static_cast<std::size_t>(asked++);
        // A frame inside the question neither asks again nor throws.
        if (frameWhileAsking) DoFrame();
        if (endSessionWhileAsking) EndSession();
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

// The system ending the program (a logout, a termination signal) asks to
// quit as well, and a no can no longer keep the program: not when the
// session ended before the question, nor when it ended during it.
TEST(AppQuitTest, TheSessionsEndIsNeverTakenBack) {
    for (const bool duringQuestion : {false, true}) {
        SCOPED_TRACE(duringQuestion ? "during the question" : "before the question");
        ref_ptr<AskingApp> app = ref_ptr<AskingApp>::New();
        app->answers = {false, false};
        if (duringQuestion) {
            app->endSessionWhileAsking = true;
            app->Quit(0);
        } else {
            app->EndSession();
        }
        EXPECT_TRUE(app->IsQuitRequested());
        EXPECT_THROW(app->DoFrame(), KLibAppQuitException);
        EXPECT_EQ(app->asked, 1) << "the application still writes what it writes on a quit";
        EXPECT_TRUE(app->IsSessionEnding());
    }
}

}  // namespace
