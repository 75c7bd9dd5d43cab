// Fibres: stack sizes, switching in and out in order, nesting, the end of a
// body, exceptions on a fibre stack, and the guard page below each stack.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/fiber.h"

namespace {

using platform::Fiber;

// One requested size and the size it must be rounded to. Page counts keep the table right on
// systems whose pages are not 4096 bytes.
struct StackSizeCase {
    std::size_t requested;
    std::size_t expected;  // in units of the page size when `inPages` is set
    bool inPages;
};

TEST(FiberStackSize, ZeroMeansTheDefaultAndEverySizeIsWholePagesOfAtLeastTheMinimum) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages the last case expects 769 pages: 3 MB fill 768 exactly, and the 5 bytes
    // over need one more. One byte above the minimum likewise costs a whole page.
    const StackSizeCase cases[] = {
        {0, Fiber::kDefaultStackSize, false},
        {1, Fiber::kMinimumStackSize, false},
        {32768, Fiber::kMinimumStackSize, false},
        {Fiber::kMinimumStackSize, Fiber::kMinimumStackSize, false},
        {Fiber::kMinimumStackSize + 1, Fiber::kMinimumStackSize / page + 1, true},
        {3 * 1024 * 1024 + 5, (3 * 1024 * 1024 + page - 1) / page + 1, true},
    };
    for (const auto& c : cases) {
        const std::size_t expected = c.inPages ? c.expected * page : c.expected;
        EXPECT_EQ(Fiber::StackSizeFor(c.requested), expected) << "requested " << c.requested;
    }
}

// Shared by a test and its fibre bodies, since a body receives only one pointer. The fibre
// pointers must be filled in before the first SwitchIn, because the bodies switch through them.
struct Trace {
    std::vector<std::string> steps;
    Fiber* self = nullptr;
    Fiber* inner = nullptr;
};

// Needs three SwitchIn calls to finish: each SwitchOut returns control to the caller, and the next
// SwitchIn goes on right after it.
void TwoPauses(void* argument) {
    auto* trace = static_cast<Trace*>(argument);
    trace->steps.push_back("body 1");
    trace->self->SwitchOut();
    trace->steps.push_back("body 2");
    trace->self->SwitchOut();
    trace->steps.push_back("body end");
}

TEST(Fiber, SwitchesInAndOutInOrderAndEndsOnce) {
    Trace trace;
    auto fiber = Fiber::Create(0, &TwoPauses, &trace);
    ASSERT_TRUE(fiber);
    // Possible only after Create has returned, and early enough because the body has not started
    // yet.
    trace.self = fiber.get();
    EXPECT_TRUE(trace.steps.empty()) << "nothing runs at creation";
    // The first three rounds run the body to its end. The fourth switches into an ended fibre,
    // which must return at once and add no step, so "main 3" stands last.
    for (int i = 0; i < 4; ++i) {
        trace.steps.push_back("main " + std::to_string(i));
        fiber->SwitchIn();
    }
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"main 0", "body 1", "main 1", "body 2", "main 2", "body end",
                                                     "main 3"}));
    EXPECT_TRUE(fiber->HasEnded());
}

void InnerBody(void* argument) {
    auto* trace = static_cast<Trace*>(argument);
    trace->steps.push_back("inner 1");
    trace->inner->SwitchOut();
    trace->steps.push_back("inner 2");
}

// Resumes the inner fibre twice, with a pause of its own in between. The second time the inner
// body runs to its end, and that end must also lead back here for "outer end" to be recorded.
void OuterBody(void* argument) {
    auto* trace = static_cast<Trace*>(argument);
    trace->steps.push_back("outer 1");
    trace->inner->SwitchIn();
    trace->steps.push_back("outer 2");
    trace->self->SwitchOut();
    trace->inner->SwitchIn();
    trace->steps.push_back("outer end");
}

// Inner's SwitchOut must return to outer, not to the test: "outer 2" comes before "main". Had it
// gone to the thread's own stack, "main" would follow "inner 1" directly.
TEST(Fiber, ANestedFibreSwitchesBackToTheFibreThatResumedIt) {
    Trace trace;
    auto outer = Fiber::Create(0, &OuterBody, &trace);
    auto inner = Fiber::Create(0, &InnerBody, &trace);
    ASSERT_TRUE(outer && inner);
    trace.self = outer.get();
    trace.inner = inner.get();
    outer->SwitchIn();
    trace.steps.push_back("main");
    outer->SwitchIn();
    EXPECT_EQ(trace.steps,
              (std::vector<std::string>{"outer 1", "inner 1", "outer 2", "main", "inner 2", "outer end"}));
    EXPECT_TRUE(outer->HasEnded());
    EXPECT_TRUE(inner->HasEnded());
}

void ThrowsAndCatchesDeep(void* argument) {
    auto* caught = static_cast<int*>(argument);
    struct Local {
        int* counter;
        // Runs while the stack unwinds, before the handler, and so shows that unwinding destroyed
        // the local object.
        ~Local() { ++*counter; }
    };
    try {
        Local local{caught};
        char padding[512] = {};
        padding[0] = 1;
        if (padding[0]) throw std::runtime_error("on the fibre");
    } catch (const std::runtime_error&) {
        *caught += 10;
    }
}

TEST(Fiber, AnExceptionThrownAndCaughtOnTheFibreStackUnwindsThere) {
    int caught = 0;
    auto fiber = Fiber::Create(0, &ThrowsAndCatchesDeep, &caught);
    ASSERT_TRUE(fiber);
    fiber->SwitchIn();
    // The destructor adds 1 and the handler 10; a result of 10 would mean the exception was caught
    // without unwinding the local.
    EXPECT_EQ(caught, 11);
    EXPECT_TRUE(fiber->HasEnded());
}

TEST(Fiber, CreationCanBeMadeToFail) {
    int unused = 0;
    Fiber::FailCreationForTesting(true);
    EXPECT_FALSE(Fiber::Create(0, &ThrowsAndCatchesDeep, &unused));
    // Switched back before the next call, which must succeed with the same arguments. That fibre
    // is then destroyed without ever having run.
    Fiber::FailCreationForTesting(false);
    EXPECT_TRUE(Fiber::Create(0, &ThrowsAndCatchesDeep, &unused));
    EXPECT_FALSE(Fiber::Create(0, nullptr, &unused));
}

// Recurses with a frame the compiler cannot drop until the stack is gone.
int Recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // The addition after the inner call keeps this from being a tail call that reuses one frame. A
    // million levels of over 1 KB each come to about 1 GB, so the stack runs out long before the
    // bound.
    return depth > 1000000 ? frame[0] : Recurse(depth + 1) + frame[0];
}

void Overflow(void*) { Recurse(0); }

// Under AddressSanitizer the overflow is reported and the process exits;
// otherwise the guard page's fault kills it.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kOverflowReport = "stack-overflow|SEGV";
#else
constexpr const char* kOverflowReport = "";
#endif

// Accepts either signal, as systems differ in which one a guard page raises, and a nonzero exit
// for the sanitizer's report. An exit with 0 does not count.
bool DiedOfTheOverflow(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS;
    return WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// The overflow happens in a child process, so the test run survives it. If the fibre cannot be
// created, the block ends without dying and the test fails.
TEST(FiberDeathTest, AnOverflowHitsTheGuardPage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto fiber = Fiber::Create(Fiber::kMinimumStackSize, &Overflow, nullptr);
            if (fiber) fiber->SwitchIn();
        },
        DiedOfTheOverflow, kOverflowReport);
}

}  // namespace
