/*
 * Checks the processor settings, with their worker count and SSE switch, and the reported Windows
 * version. Both take their facts from replaceable sources, so the tests can play different
 * machines. A processor test sets up the fake machine, builds a KLibCPU, changes options as text
 * and reads back the text and the effective value. The sources are shared by the whole process and
 * have to be put back after use.
 */
#include "kernel/cpu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kernel/os_version.h"
#include "platform/system/cpu.h"

namespace {

class KLibCPUTest : public ::testing::Test {
protected:
    KLibCPUTest() {
        // The lambdas read the fields at each call, so a test changes the machine by assigning
        // m_count or m_sse before it builds its KLibCPU.
        platform::SetProcessorCountSourceForTesting([this] { return m_count; });
        platform::SetSseSourceForTesting([this] { return m_sse; });
    }
    ~KLibCPUTest() override {
        // The lambdas hold this, so they must be gone before the fixture is; a KLibCPU built later
        // could otherwise reach a dead object.
        platform::SetProcessorCountSourceForTesting(nullptr);
        platform::SetSseSourceForTesting(nullptr);
    }

    std::optional<std::uint32_t> m_count = 4;
    bool m_sse = true;
};

TEST_F(KLibCPUTest, StartsFromTheDetectedMachine) {
    const KLibCPU cpu;
    EXPECT_EQ(cpu.GetLogicalProcessorCount(), 4u);
    EXPECT_EQ(cpu.GetThreadNum(), 4u);
    EXPECT_EQ(cpu.GetOption("thread_num"), "auto");
    EXPECT_EQ(cpu.GetOption("enable_sse"), "true");
}

TEST_F(KLibCPUTest, ThreadNumIsClampedToTheProcessors) {
    struct Case {
        const char* value;
        const char* writtenBack;
        std::uint32_t workers;
    };
    // The leading number is read and brought into the range 1 to 4. "  2x" gives 2, "abc" and
    // "Auto" hold no number and end at 1, and 99999999999, too big for 32 bits, ends at 4 and does
    // not wrap. Reaching the processor count means auto, which is why "4" reads back as "auto".
    const Case cases[] = {
        {"auto", "auto", 4}, {"4", "auto", 4},  {"16", "auto", 4}, {"99999999999", "auto", 4},
        {"2", "2", 2},       {"  2x", "2", 2},  {"+3", "3", 3},    {"0", "1", 1},
        {"-3", "1", 1},      {"abc", "1", 1},   {"Auto", "1", 1},  {"", "1", 1},
        {"-99999999999", "1", 1},
    };
    for (const Case& c : cases) {
        KLibCPU cpu;
        cpu.SetOption("thread_num", "2");  // a value to be replaced
        cpu.SetOption("thread_num", c.value);
        EXPECT_EQ(cpu.GetOption("thread_num"), c.writtenBack) << '"' << c.value << '"';
        EXPECT_EQ(cpu.GetThreadNum(), c.workers) << '"' << c.value << '"';
    }
}

// A number after "auto" clears the auto choice; "auto" after a number sets it.
TEST_F(KLibCPUTest, AutoFollowsTheLastSetting) {
    KLibCPU cpu;
    cpu.SetOption("thread_num", "auto");
    cpu.SetOption("thread_num", "3");
    EXPECT_EQ(cpu.GetOption("thread_num"), "3");
    cpu.SetOption("thread_num", "auto");
    EXPECT_EQ(cpu.GetOption("thread_num"), "auto");
    EXPECT_EQ(cpu.GetThreadNum(), 4u);
}

TEST_F(KLibCPUTest, UnreadableCountMeansOneWorkerWhateverTheSetting) {
    // With no count the upper bound is 1, so "4" and "16" both reach it and read back as "auto".
    m_count = std::nullopt;
    for (const char* value : {"auto", "4", "16"}) {
        KLibCPU cpu;
        cpu.SetOption("thread_num", value);
        EXPECT_EQ(cpu.GetThreadNum(), 1u) << value;
        EXPECT_EQ(cpu.GetOption("thread_num"), "auto") << value;
    }
}

TEST_F(KLibCPUTest, EnableSseIsSwitchedOffOnlyByExactlyFalse) {
    struct Case {
        bool supported;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {true, "false", "false"}, {true, "FALSE", "true"}, {true, "0", "true"},
        {true, "true", "true"},   {false, "true", "false"}, {false, "false", "false"},
    };
    for (const Case& c : cases) {
        m_sse = c.supported;
        KLibCPU cpu;
        // Starting from off shows that the texts other than "false" switch SSE on again, provided
        // the machine has it.
        cpu.SetOption("enable_sse", "false");
        cpu.SetOption("enable_sse", c.value);
        EXPECT_EQ(cpu.GetOption("enable_sse"), c.expected) << c.supported << ' ' << c.value;
        EXPECT_EQ(cpu.IsSseEnabled(), std::string(c.expected) == "true");
    }
}

TEST_F(KLibCPUTest, OtherNamesAreIgnoredAndReadEmpty) {
    KLibCPU cpu;
    cpu.SetOption("Thread_num", "2");
    cpu.SetOption("unknown", "2");
    EXPECT_EQ(cpu.GetThreadNum(), 4u);
    EXPECT_EQ(cpu.GetOption("unknown"), "");
    EXPECT_EQ(cpu.GetOption("Thread_num"), "");
}

TEST(OSVersionInfoTest, AnswersAsWindows7) {
    const OSVersionInfo version;
    EXPECT_TRUE(version.IsVistaOrLater());
    EXPECT_TRUE(version.IsWindows7OrLater());
    EXPECT_FALSE(version.IsWindows8OrLater());
    EXPECT_EQ(version.GetVersionCode(), 61u);
}

TEST(OSVersionInfoTest, InjectedVersionsAnswerByNtAndCode) {
    struct Case {
        OSVersionInfo::Answer answer;
        bool vista, seven, eight;
    };
    // The code matters only when nt is set: {0, 61} answers no throughout, while {1, 60} passes
    // for Vista alone and {1, 62} passes all three.
    const Case cases[] = {
        {{1, 51}, false, false, false}, {{1, 60}, true, false, false}, {{1, 62}, true, true, true},
        {{0, 61}, false, false, false}, {{0, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        OSVersionInfo::SetAnswerForTesting(c.answer);
        const OSVersionInfo version;
        EXPECT_EQ(version.IsVistaOrLater(), c.vista) << c.answer.nt << ' ' << c.answer.versionCode;
        EXPECT_EQ(version.IsWindows7OrLater(), c.seven) << c.answer.nt << ' ' << c.answer.versionCode;
        EXPECT_EQ(version.IsWindows8OrLater(), c.eight) << c.answer.nt << ' ' << c.answer.versionCode;
    }
    // The last case would otherwise stay in force for later tests, AnswersAsWindows7 among them if
    // the order is shuffled.
    OSVersionInfo::SetAnswerForTesting(std::nullopt);
    EXPECT_TRUE(OSVersionInfo().IsWindows7OrLater());
}

}  // namespace
