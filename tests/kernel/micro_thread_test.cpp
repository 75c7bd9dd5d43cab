// Micro-threads on their own and as the body of a job: resuming, yielding,
// the end of a body, kills that unwind a body's locals, exceptions that leave
// a body, nesting, and the job's per-frame step, halt and end hook.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/job.h"
#include "kernel/micro_thread.h"
#include "kernel/root_job.h"
#include "platform/system/fiber.h"
#include "platform/message_boxes/message_box.h"

namespace {

using Log = std::vector<std::string>;

// Adds a line to the log when destroyed: shows that a body was unwound.
struct Witness {
    // Not owned. It must outlive the body's stack, so the tests declare the log before the thread
    // or job that writes to it.
    Log* log;
    std::string name;
    ~Witness() { log->push_back("gone:" + name); }
};

// A micro-thread whose body is a function given by the test.
class ScriptedThread : public KLibMicroThread {
public:
    explicit ScriptedThread(std::function<void(ScriptedThread&)> body, std::uint32_t stackSize = 0)
        : KLibMicroThread(stackSize), m_body(std::move(body)) {}
    // The body's function must outlive its unwinding.
    ~ScriptedThread() override { Kill(); }
    // Runs on the micro-thread's own stack. Returning from it ends the body, and a later Resume
    // calls the same m_body again from its start, with its captures as the last run left them.
    void Run() override { m_body(*this); }

private:
    // Destroyed before the base class's destructor runs. A kill left until then would unwind a
    // lambda whose captures are already gone, hence the Kill in this class's own destructor.
    std::function<void(ScriptedThread&)> m_body;
};

TEST(MicroThread, KilledBeforeItsFirstResumeStaysNotStarted) {
    int runs = 0;
    ScriptedThread thread([&](ScriptedThread&) { ++runs; });
    thread.Kill();
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_FALSE(thread.HasFiber());
    EXPECT_EQ(runs, 0);
}

// Resume answers true while the body is paused at a yield and false when the body has returned.
// Two yields therefore give true, true, false, and the fourth call begins a new run on a new
// stack. That run is still paused at its first yield when the test ends, and the thread's
// destructor kills it.
TEST(MicroThread, BodyThatYieldsTwiceEndsAtTheThirdResumeAndStartsAfreshAtTheFourth) {
    Log log;
    int starts = 0;
    ScriptedThread thread([&](ScriptedThread& self) {
        log.push_back("start " + std::to_string(++starts));
        self.Yield();
        log.push_back("after yield 1");
        self.Yield();
        log.push_back("after yield 2");
    });
    std::vector<bool> answers;
    std::vector<bool> fibres;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(thread.Resume());
        fibres.push_back(thread.HasFiber());
        // Control is back with the caller after each resume, whether the body paused or ended.
        EXPECT_TRUE(thread.IsOutside());
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(fibres, (std::vector<bool>{true, true, false, true})) << "the ended body's stack is released";
    EXPECT_EQ(log, (Log{"start 1", "after yield 1", "after yield 2", "start 2"}));
}

// Kill makes the pending Yield leave by unwinding instead of returning, so "never" is not logged.
// Locals go in reverse order, inner before outer, and both lines stand before "kill returned"
// because the unwinding is finished when Kill comes back.
TEST(MicroThread, KillOfASuspendedBodyRunsItsDestructorsBeforeReturning) {
    Log log;
    ScriptedThread thread([&](ScriptedThread& self) {
        Witness outer{&log, "outer"};
        {
            Witness inner{&log, "inner"};
            self.Yield();
            log.push_back("never");
        }
    });
    // An assertion, because the rest only means something if the body is suspended with both
    // witnesses alive.
    ASSERT_TRUE(thread.Resume());
    thread.Kill();
    log.push_back("kill returned");
    EXPECT_EQ(log, (Log{"gone:inner", "gone:outer", "kill returned"}));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_FALSE(thread.HasFiber());
}

TEST(MicroThread, DestroyingAMicroThreadKillsItsSuspendedBody) {
    Log log;
    {
        ScriptedThread thread([&](ScriptedThread& self) {
            Witness local{&log, "local"};
            self.Yield();
        });
        ASSERT_TRUE(thread.Resume());
    }
    EXPECT_EQ(log, (Log{"gone:local"}));
}

TEST(MicroThread, BodyThatKillsItselfUnwindsAtOnce) {
    Log log;
    ScriptedThread thread([&](ScriptedThread& self) {
        Witness local{&log, "local"};
        // Does not come back to the body: the stack unwinds from here, and the Resume that was
        // running it answers false.
        self.Kill();
        log.push_back("never");
    });
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(log, (Log{"gone:local"}));
    EXPECT_TRUE(thread.IsFinished());
}

// The first resume stops at the yield with runs at 1. The second goes on to the throw, which
// unwinds the body and then surfaces in the caller of Resume. The third starts over with runs at
// 2, skips the branch and returns, so it answers false.
TEST(MicroThread, OrdinaryExceptionIsThrownOnFromResumeAndTheBodyCanRunAgain) {
    Log log;
    int runs = 0;
    ScriptedThread thread([&](ScriptedThread& self) {
        Witness local{&log, "local"};
        if (++runs == 1) {
            self.Yield();
            throw std::runtime_error("from the body");
        }
    });
    ASSERT_TRUE(thread.Resume());
    // The inner try checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                thread.Resume();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "from the body");
                throw;
            }
        },
        std::runtime_error);
    // Looked at before the next Resume, whose run logs a second "gone:local".
    EXPECT_EQ(log, (Log{"gone:local"}));
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_FALSE(thread.HasFiber());
    EXPECT_FALSE(thread.Resume()) << "runs again from its start, to its end";
    EXPECT_EQ(runs, 2);
}

// Fills a deep stack with values derived from the seed, yields at the
// bottom, then checks them on the way back up.
bool DeepState(ScriptedThread& self, int depth, int seed, int* yields) {
    // Volatile, so that the values are really stored on the stack and read back after the yields.
    // Otherwise the compiler could work them out again and the check would prove nothing.
    volatile int frame[64];
    // Seed 1 at depth 40 fills 3560 to 3623, and seed 2 has values 1000 higher at the same depth
    // and index. A frame overwritten by the other body at the same place, or by another depth of
    // its own, shows up.
    for (int i = 0; i < 64; ++i) frame[i] = seed * 1000 + depth * 64 + i;
    bool intact;
    // Only the deepest call yields, so each pause leaves every frame above it live on the
    // suspended stack. Three yields mean that the fourth resume ends the body.
    if (depth == 0) {
        for (int pause = 0; pause < 3; ++pause) {
            ++*yields;
            self.Yield();
        }
        intact = true;
    } else {
        intact = DeepState(self, depth - 1, seed, yields);
    }
    for (int i = 0; i < 64; ++i) intact = intact && frame[i] == seed * 1000 + depth * 64 + i;
    return intact;
}

// The different depths, 41 and 56 nested calls, keep the two stacks from having the same layout.
// The answers come in pairs, a then b: three rounds of pauses, then a round in which both bodies
// check their frames and end.
TEST(MicroThread, TwoBodiesResumedAlternatelyKeepTheirOwnStacks) {
    bool intactA = false, intactB = false;
    int yieldsA = 0, yieldsB = 0;
    ScriptedThread a([&](ScriptedThread& self) { intactA = DeepState(self, 40, 1, &yieldsA); });
    ScriptedThread b([&](ScriptedThread& self) { intactB = DeepState(self, 55, 2, &yieldsB); });
    std::vector<bool> answers;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(a.Resume());
        answers.push_back(b.Resume());
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true, true, true, true, false, false}));
    EXPECT_EQ(yieldsA, 3);
    EXPECT_EQ(yieldsB, 3);
    EXPECT_TRUE(intactA);
    EXPECT_TRUE(intactB);
}

// Yield goes back to whoever resumed the body, not to the outermost stack. The first inner yield
// lands in outer, which logs the pause and then yields to the test itself. The second outer resume
// takes up inner where it stopped and runs it to its end, then ends too.
TEST(MicroThread, ANestedBodyYieldsToTheBodyThatResumedIt) {
    Log log;
    ScriptedThread inner([&](ScriptedThread& self) {
        log.push_back("inner 1");
        self.Yield();
        log.push_back("inner 2");
    });
    ScriptedThread outer([&](ScriptedThread& self) {
        log.push_back(inner.Resume() ? "outer: inner paused" : "outer: inner ended");
        self.Yield();
        log.push_back(inner.Resume() ? "outer: inner paused" : "outer: inner ended");
    });
    EXPECT_TRUE(outer.Resume());
    log.push_back("main");
    EXPECT_FALSE(outer.Resume());
    EXPECT_EQ(log, (Log{"inner 1", "outer: inner paused", "main", "inner 2", "outer: inner ended"}));
}

TEST(MicroThread, YieldOutsideTheBodyAndResumeFromInsideItAreRefused) {
    Log log;
    ScriptedThread thread([&](ScriptedThread& self) {
        // A refused resume answers true, since the body has not ended. It neither restarts the
        // body nor switches stacks, so the line is logged once and the body carries on to its
        // yield.
        log.push_back(self.Resume() ? "own resume refused" : "own resume ran");
        self.Yield();
        log.push_back("resumed");
    });
    thread.Yield();  // from the test's own stack: nothing to hand back
    EXPECT_TRUE(thread.Resume());
    // The body is suspended now, yet a yield from outside still changes nothing: the next resume
    // goes on to the end.
    thread.Yield();
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(log, (Log{"own resume refused", "resumed"}));
}

TEST(MicroThread, WithoutAStackNothingRunsAndTheBodyCountsAsEnded) {
    int runs = 0;
    ScriptedThread thread([&](ScriptedThread&) { ++runs; });
    // The switch is static and does not belong to this thread object, so it is turned off again
    // straight after the one call it is meant for. The answer is kept and checked afterwards.
    platform::Fiber::FailCreationForTesting(true);
    const bool answer = thread.Resume();
    platform::Fiber::FailCreationForTesting(false);
    EXPECT_FALSE(answer);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(thread.IsFinished());
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(runs, 1) << "a later resume that gets its stack runs the body";
}

// A counted object with a method, to bind into a function container.
struct Counter {
    int calls = 0;
    void Bump() { ++calls; }
};

// A new container starts at zero references: the first AddRef gives 1. The Release that reaches
// zero destroys it, so the test never deletes it and must not touch it afterwards.
TEST(FunctionContainer, InvokesTheBoundMethodAndGoesWithItsLastReference) {
    Counter counter;
    auto* container = new KLibFunctionContainer_v0(&counter, &Counter::Bump);
    EXPECT_EQ(container->AddRef(), 1u);
    EXPECT_EQ(container->QueryInterface(IID{}, nullptr), E_FAIL);
    container->Invoke();
    container->Invoke();
    EXPECT_EQ(counter.calls, 2);
    EXPECT_EQ(container->AddRef(), 2u);
    EXPECT_EQ(container->Release(), 1u);
    EXPECT_EQ(container->Release(), 0u);  // destroyed; the sanitizer checks nothing leaks
}

TEST(MicroThread, StartWithAContainerRunsItInsteadOfRun) {
    Counter counter;
    ScriptedThread thread([](ScriptedThread&) { FAIL() << "Run must not be used"; });
    // The body becomes the bound method, which returns without yielding. One Resume therefore runs
    // it to its end and answers false.
    thread.Start(new KLibFunctionContainer_v0(&counter, &Counter::Bump), 0);
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(counter.calls, 1);
    thread.Start(nullptr, 0);
}

// Jobs with micro-threads.

class ThreadJob : public KLibJob {
public:
    ThreadJob(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // The destructor's body runs before any member goes, so a line logged ahead of this one was
    // written while the whole job still stood.
    ~ThreadJob() override { m_log->push_back("dtor:" + m_name); }
    // Runs a copy: a body may give the job its next body while it runs.
    void ThreadMain() override {
        if (auto current = body) current(*this);
    }
    void Say(const std::string& text) { m_log->push_back(m_name + ":" + text); }

    // May be left empty: ThreadMain then returns at once and the micro-thread ends.
    std::function<void(ThreadJob&)> body;

private:
    Log* m_log;
    std::string m_name;
};

class JobThreadTest : public ::testing::Test {
protected:
    // The record of message boxes does not belong to the fixture, so it is emptied for each test.
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }
    ref_ptr<ThreadJob> Job(const std::string& name) { return ref_ptr<ThreadJob>::New(&log, name); }

    // Declared before root and so destroyed after it: a job that goes together with the tree can
    // still write its last line.
    Log log;
    ref_ptr<KLibRootJob> root = ref_ptr<KLibRootJob>::New();
};

// When the body returns, the job asks to be taken out, but its parent applies that only at its
// next update. The second frame removes the job before stepping its children, so "j:ran" is not
// logged twice.
TEST_F(JobThreadTest, BodyThatReturnsAtOnceDetachesItsJobInTheSameStep) {
    auto job = Job("j");
    job->body = [](ThreadJob& self) { self.Say("ran"); };
    job->CreateThread(0);
    root->AddChild(job.Get(), 0);
    root->RunFrame();
    EXPECT_EQ(log, (Log{"j:ran"}));
    EXPECT_TRUE(job->HasParent()) << "the removal waits for the parent's next update";
    root->RunFrame();
    EXPECT_EQ(log, (Log{"j:ran"})) << "removed before its step could run the body again";
    EXPECT_FALSE(job->HasParent());
    EXPECT_EQ(job->IsActive(), nullptr);
}

// _halt suspends the body inside the job's step and lets the frame go on. The loop counter lives
// on the suspended stack and keeps its value from frame to frame.
TEST_F(JobThreadTest, HaltGivesUpTheFrameAndTheBodyGoesOnAtTheNext) {
    auto job = Job("j");
    job->body = [](ThreadJob& self) {
        for (int frame = 0; frame < 3; ++frame) {
            self.Say("frame " + std::to_string(frame));
            self._halt();
        }
        self.Say("done");
    };
    job->CreateThread(0);
    root->AddChild(job.Get(), 0);
    for (int frame = 0; frame < 3; ++frame) {
        root->RunFrame();
        log.push_back("end of frame " + std::to_string(frame));
    }
    // The fourth frame finds the loop finished, so the body returns and the job asks to go. The
    // fifth applies the removal.
    root->RunFrame();
    EXPECT_EQ(log, (Log{"j:frame 0", "end of frame 0", "j:frame 1", "end of frame 1", "j:frame 2", "end of frame 2",
                        "j:done"}));
    root->RunFrame();
    EXPECT_FALSE(job->HasParent());
}

TEST_F(JobThreadTest, RemovingAJobKillsItsSuspendedBodyAndUnwindsItsLocals) {
    auto job = Job("j");
    job->body = [this](ThreadJob& self) {
        Witness local{&log, "local"};
        for (;;) self._halt();
    };
    job->CreateThread(0);
    root->AddChild(job.Get(), 0);
    root->RunFrame();
    // Only asks for the removal. The next frame applies it, and that kills the body, whose endless
    // loop could not finish by itself.
    job->Detach();
    root->RunFrame();
    EXPECT_EQ(log, (Log{"gone:local"}));
    EXPECT_FALSE(job->HasParent());
}

TEST_F(JobThreadTest, SecondCreateThreadKillsTheFirstBody) {
    auto job = Job("j");
    job->body = [this](ThreadJob& self) {
        Witness local{&log, "first"};
        for (;;) self._halt();
    };
    job->CreateThread(0);
    root->AddChild(job.Get(), 0);
    root->RunFrame();
    // Replaces the function while the first body is still suspended. ThreadMain runs a copy, so
    // the lambda on that stack stays alive until CreateThread unwinds it.
    job->body = [](ThreadJob& self) {
        self.Say("second");
        self._halt();
    };
    job->CreateThread(0);
    EXPECT_EQ(log, (Log{"gone:first"}));
    root->RunFrame();
    EXPECT_EQ(log, (Log{"gone:first", "j:second"}));
    // Killing the first body does not count as the job being done, so it keeps its place in the
    // tree.
    EXPECT_TRUE(job->HasParent());
}

// Called from the running body, CreateThread unwinds that body and never returns to it. The new
// function must therefore be in place before the call, and it starts at the job's next step
// instead of in the same frame.
TEST_F(JobThreadTest, CreateThreadFromInsideTheBodyEndsItAndTheNewBodyRunsNextFrame) {
    auto job = Job("j");
    job->body = [this](ThreadJob& self) {
        Witness local{&log, "first"};
        self.body = [](ThreadJob& again) {
            again.Say("second");
            again._halt();
        };
        self.CreateThread(0);
        self.Say("never");
    };
    job->CreateThread(0);
    root->AddChild(job.Get(), 0);
    root->RunFrame();
    EXPECT_EQ(log, (Log{"gone:first"}));
    EXPECT_TRUE(job->HasParent()) << "the job has a new body: it stays";
    root->RunFrame();
    EXPECT_EQ(log, (Log{"gone:first", "j:second"}));
}

// The removal is applied by a parent update nested inside the job's own step. Unlike a direct Kill
// from the body, the end hook lets the running code continue, so the line after Update is logged
// with the job already out of the tree. The next _halt then unwinds instead of pausing.
TEST_F(JobThreadTest, EndHookRunFromInsideTheBodyEndsItAtItsNextHalt) {
    auto parent = Job("p");
    auto job = Job("j");
    job->body = [this, &parent](ThreadJob& self) {
        Witness local{&log, "local"};
        self.Detach();
        parent->Update();  // applies the removal: the end hook runs inside the body
        self.Say(self.HasParent() ? "still listed" : "removed, still running");
        self._halt();
        self.Say("never");
    };
    job->CreateThread(0);
    root->AddChild(parent.Get(), 0);
    parent->AddChild(job.Get(), 0);
    root->RunFrame();
    EXPECT_EQ(log, (Log{"j:removed, still running", "gone:local"}));
    root->RunFrame();
    EXPECT_EQ(log, (Log{"j:removed, still running", "gone:local"}));
}

TEST_F(JobThreadTest, JobsWithoutAMicroThreadStayAsTheyWere) {
    auto job = Job("j");
    root->AddChild(job.Get(), 0);
    root->RunFrame();
    root->RunFrame();
    EXPECT_TRUE(job->HasParent());
    EXPECT_FALSE(job->HasThread());
    // May be called on a job that has no micro-thread.
    job->KillThread();
}

// Says something through its job when the body unwinds.
struct JobWitness {
    // Say reads the log pointer and the name, members of ThreadJob itself. The unwinding must
    // therefore happen before that class's destructor has run, not in a base class's destructor.
    ThreadJob* job;
    ~JobWitness() { job->Say("unwound"); }
};

// The body is paused with two locals. usesItsJob was declared last and goes first, so "j:unwound"
// precedes "gone:local". Both come before "dtor:j", although ThreadJob's destructor kills nothing
// itself: the kill happens before destruction begins.
TEST_F(JobThreadTest, DestroyingAJobKillsItsSuspendedBodyWhileTheWholeJobStands) {
    {
        auto job = Job("j");
        job->body = [this](ThreadJob& self) {
            Witness local{&log, "local"};
            JobWitness usesItsJob{&self};
            self._halt();
        };
        job->CreateThread(0);
        job->Exec();  // a step outside any tree
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (Log{"j:unwound", "gone:local", "dtor:j"}));
}

TEST_F(JobThreadTest, AJobMovedAwayIntoADetachedParentUnwindsItsBodyWhenItGoes) {
    auto job = Job("j");
    job->body = [](ThreadJob& self) {
        JobWitness usesItsJob{&self};
        self._halt();
    };
    job->CreateThread(0);
    root->AddChild(job.Get(), 0);
    root->RunFrame();  // the body runs to its halt
    {
        auto detached = ref_ptr<KLibJob>::New();
        detached->AddChild(job.Get(), 5);  // moved away: only deactivated, no end hook
        // Lets root carry out the move. After the Reset below, the detached parent holds the job
        // alone, and the suspended body is still untouched.
        root->RunFrame();
        job.Reset();
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (Log{"j:unwound", "dtor:j"}));
}

using JobThreadDeathTest = JobThreadTest;

TEST_F(JobThreadDeathTest, HaltWithoutAMicroThreadIsFatal) {
    // The threadsafe style runs the test afresh in a new process instead of only forking this one,
    // which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto job = Job("j");
    // The text is a regular expression matched against the child's error output, hence the escaped
    // parentheses. The cast is needed because u8 literals are char8_t since C++20.
    EXPECT_EXIT(job->_halt(), ::testing::ExitedWithCode(255),
                reinterpret_cast<const char*>(u8"JOB中から_halt\\(\\)は呼べません"));
}

}  // namespace
