// Named requests: posting, the three slots and running at a safe point.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/scenario/scenario_test_support.h"
#include "tests/scenario/test_director.h"

namespace {

// Gives each test a player at loop depth 1, the one depth at which RunPendingRequest starts a
// handler, and a log of the handlers that ran.
class RequestTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        player = ref_ptr<TestPlayer>::New();
        // Inside the outermost loop of a run.
        player->m_execCount = 1;
    }
    void TearDown() override {
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Registers a handler that records "name:param" and answers the result.
    void Register(const char* name, KLIB_SC_SEQ_RESULT result = 1) {
        // The handler holds a bare pointer to the fixture, so it must not be called after the test
        // ends. Appending p needs a non-null string: the player turns a null parameter into "",
        // which is why a null post is logged as "save:".
        player->RegisterRequest(name, MakeRequestHandler([this, result](const char* n, const char* p, IKScPlayer*) {
                                          ran.push_back(std::string(n) + ":" + p);
                                          return result;
                                      }).Get());
    }
    std::string Pending() const {
        const char* name = player->GetPendingRequest();
        return name ? name : "(none)";
    }

    ref_ptr<TestPlayer> player;
    std::vector<std::string> ran;
};

// There is one pending slot and a later post overwrites it: "first" is lost, and the run logs
// "save:" from the second post.
TEST_F(RequestTest, OnlyTheLastPostRuns) {
    Register("save");
    EXPECT_EQ(player->PostRequest("save", "first"), S_OK);
    EXPECT_EQ(player->PostRequest("save", nullptr), S_OK);
    EXPECT_EQ(Pending(), "save");
    EXPECT_EQ(player->RunPendingRequest(), 1);
    EXPECT_EQ(ran, std::vector<std::string>{"save:"});
    EXPECT_EQ(Pending(), "(none)");
    // Nothing pending: 1 and nothing runs.
    EXPECT_EQ(player->RunPendingRequest(), 1);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(RequestTest, HandlerResultIsTheRunResult) {
    // The result 2 differs from the 1 that a call with nothing to run answers, so it can only come
    // from the handler.
    Register("quit", 2);
    player->PostRequest("quit", "p");
    EXPECT_EQ(player->RunPendingRequest(), 2);
    EXPECT_EQ(ran, std::vector<std::string>{"quit:p"});
}

// Two switches are covered, one for a single name and one for requests as a whole. While either
// blocks a request, posting it leaves nothing pending.
TEST_F(RequestTest, DisabledNamesAndSwitchedOffRequestsAreIgnored) {
    Register("menu");
    EXPECT_EQ(player->SetRequestDisabled("menu", true), S_OK);
    EXPECT_TRUE(player->IsRequestDisabled("menu"));
    player->PostRequest("menu", "a");
    EXPECT_EQ(Pending(), "(none)");
    EXPECT_EQ(player->SetRequestDisabled("menu", false), S_OK);
    player->PostRequest("menu", "b");
    EXPECT_EQ(Pending(), "menu");
    // Empties the slot left by "b", so the "(none)" below shows that neither the post nor the
    // queue call got through.
    player->ClearPendingRequest();

    EXPECT_EQ(player->SetRequestsEnabled(false), S_OK);
    EXPECT_FALSE(player->AreRequestsEnabled());
    player->PostRequest("menu", "c");
    player->QueueRequest("menu", "d");
    EXPECT_EQ(Pending(), "(none)");
    player->SetRequestsEnabled(true);
    EXPECT_TRUE(player->AreRequestsEnabled());
    // A name without a handler may be posted; it is never disabled.
    EXPECT_FALSE(player->IsRequestDisabled("other"));
    // Posting doesn't look for a handler; a missing one only matters when the request is run.
    player->PostRequest("other", nullptr);
    EXPECT_EQ(Pending(), "other");
}

TEST_F(RequestTest, RegisteringAgainEnablesTheName) {
    Register("menu");
    player->SetRequestDisabled("menu", true);
    Register("menu");
    EXPECT_FALSE(player->IsRequestDisabled("menu"));
}

// A name can be disabled only while it has a handler. The failed call leaves no mark behind, so
// the handler registered afterwards starts enabled.
TEST_F(RequestTest, DisablingANameWithoutHandlerRecordsNothing) {
    EXPECT_EQ(player->SetRequestDisabled("later", true), E_FAIL);
    EXPECT_FALSE(player->IsRequestDisabled("later"));
    Register("later");
    EXPECT_FALSE(player->IsRequestDisabled("later"));
    // Registering a null handler removes the entry itself instead of storing an empty one.
    player->RegisterRequest("later", nullptr);
    EXPECT_EQ(player->m_requests.count("later"), 0u);
}

TEST_F(RequestTest, RequestsRunOnlyInTheOutermostLoop) {
    Register("save");
    player->PostRequest("save", nullptr);
    // Depth 0 is outside a run and 2 is a nested loop. Both answer 1, as if nothing were pending,
    // and must leave the request in its slot.
    for (const std::int32_t count : {0, 2}) {
        player->m_execCount = count;
        EXPECT_FALSE(player->HasRunnableRequest()) << count;
        EXPECT_EQ(player->RunPendingRequest(), 1) << count;
        EXPECT_EQ(Pending(), "save") << count;
    }
    EXPECT_TRUE(ran.empty());
    player->m_execCount = 1;
    EXPECT_TRUE(player->HasRunnableRequest());
    // The post made before the loop is still there and runs now, exactly once.
    EXPECT_EQ(player->RunPendingRequest(), 1);
    EXPECT_FALSE(player->HasRunnableRequest());
    EXPECT_EQ(ran.size(), 1u);
}

// Running a name without a handler answers 0 and uses up the request, so it isn't tried again at
// each later call. No message box is shown.
TEST_F(RequestTest, UnknownNameRunsToZeroAndIsGone) {
    player->PostRequest("nobody", "x");
    EXPECT_EQ(player->RunPendingRequest(), 0);
    EXPECT_EQ(Pending(), "(none)");
    EXPECT_TRUE(BoxTexts().empty());
}

// A handler may post, but its post stays out of sight and can't run until the handler has
// returned. This keeps handlers from nesting.
TEST_F(RequestTest, WhileAHandlerRunsNoOtherRequestRuns) {
    Register("inner");
    std::vector<std::string> seen;
    player->RegisterRequest("outer", MakeRequestHandler([&](const char*, const char*, IKScPlayer* p) {
                                         seen.push_back(p->IsRequestRunning() ? "running" : "idle");
                                         p->PostRequest("inner", "posted");
                                         // The post has been stored, yet GetPendingRequest answers
                                         // null for as long as a handler is running.
                                         seen.push_back(p->GetPendingRequest() ? "visible" : "hidden");
                                         // A wait inside the handler runs nothing.
                                         seen.push_back(std::to_string(p->RunPendingRequest()));
                                         return 1;
                                     }).Get());
    player->PostRequest("outer", nullptr);
    EXPECT_EQ(player->RunPendingRequest(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"running", "hidden", "1"}));
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(player->IsRequestRunning());
    // The post made inside waits for the next call.
    EXPECT_EQ(Pending(), "inner");
    player->RunPendingRequest();
    EXPECT_EQ(ran, std::vector<std::string>{"inner:posted"});
}

// A request queued inside a handler takes three calls: the first runs "first", the second only
// moves "after" from the queue to the pending slot and answers 1, and the third runs it with "q".
TEST_F(RequestTest, QueuedRequestBecomesPendingFirstAndRunsAtTheNextCall) {
    Register("after");
    player->RegisterRequest("first", MakeRequestHandler([](const char*, const char*, IKScPlayer* p) {
                                         p->QueueRequest("after", "q");
                                         return 1;
                                     }).Get());
    player->PostRequest("first", nullptr);
    player->RunPendingRequest();
    EXPECT_EQ(std::string(player->GetQueuedRequest()), "after");
    EXPECT_EQ(Pending(), "(none)");

    EXPECT_EQ(player->RunPendingRequest(), 1);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(player->GetQueuedRequest(), nullptr);
    EXPECT_EQ(Pending(), "after");

    player->RunPendingRequest();
    EXPECT_EQ(ran, std::vector<std::string>{"after:q"});
}

// With no handler to wait for, QueueRequest acts like PostRequest, including its check for
// disabled names.
TEST_F(RequestTest, QueueWithoutARunningHandlerPosts) {
    Register("a");
    player->QueueRequest("a", "x");
    EXPECT_EQ(Pending(), "a");
    EXPECT_EQ(player->GetQueuedRequest(), nullptr);
    player->SetRequestDisabled("a", true);
    // The request queued as "x" is still pending and has to go before the result of "y" can be
    // seen.
    player->ClearPendingRequest();
    player->QueueRequest("a", "y");
    EXPECT_EQ(Pending(), "(none)");
    EXPECT_EQ(player->ClearQueuedRequest(), S_OK);
}

TEST_F(RequestTest, HandlerThatUnregistersItselfRunsToItsEnd) {
    // The handler's own state is read after the player let it go.
    const std::string tail(64, 't');
    // The captured tail is part of the handler object, and at 64 characters its text normally
    // lives on the heap. The player must hold its own reference during the call, or unregistering
    // would destroy tail before it is pushed.
    player->RegisterRequest("once", MakeRequestHandler([this, tail](const char*, const char*, IKScPlayer* p) {
                                        p->RegisterRequest("once", nullptr);
                                        ran.push_back(tail);
                                        return 1;
                                    }).Get());
    player->PostRequest("once", nullptr);
    EXPECT_EQ(player->RunPendingRequest(), 1);
    EXPECT_EQ(ran, std::vector<std::string>{tail});
    EXPECT_EQ(player->m_requests.count("once"), 0u);
}

// The exception passes through RunPendingRequest to the caller, but the running mark must still be
// cleared; otherwise no later request could start.
TEST_F(RequestTest, TheRunningSlotIsEmptiedWhenAHandlerThrows) {
    player->RegisterRequest("boom", MakeRequestHandler([](const char*, const char*, IKScPlayer*) -> KLIB_SC_SEQ_RESULT {
                                        throw std::runtime_error("boom");
                                    }).Get());
    player->PostRequest("boom", nullptr);
    EXPECT_THROW(player->RunPendingRequest(), std::runtime_error);
    EXPECT_FALSE(player->IsRequestRunning());
}

}  // namespace
