/*
 * Checks that debug output reaches stderr, with a newline added, only when ENGINE_DEBUG_TRACE
 * switches it on. Unset, empty and "0" mean off; the other values tried, even "00", mean on.
 */
#include "platform/system/debug_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace debug_output_test {

// A u8 literal may have char8_t elements, so its bytes are taken over unchanged for comparison
// with the captured std::string.
std::string Utf8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

class DebugOutputTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("ENGINE_DEBUG_TRACE"); }

    // Leaves the variable as set, so a DebugOutputEnabled call after it sees the same setting; a
    // null setting removes the variable.
    static std::string Written(const char* setting, std::string_view text) {
        if (setting == nullptr)
            unsetenv("ENGINE_DEBUG_TRACE");
        else
            setenv("ENGINE_DEBUG_TRACE", setting, 1);
        testing::internal::CaptureStderr();
        platform::WriteDebugOutput(text);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(DebugOutputTest, SilentUnlessSwitchedOn) {
    for (const char* setting : {static_cast<const char*>(nullptr), "", "0"}) {
        EXPECT_EQ(Written(setting, "trace"), "") << (setting ? setting : "(unset)");
        EXPECT_FALSE(platform::DebugOutputEnabled());
    }
}

TEST_F(DebugOutputTest, WritesUtf8LinesWhenSwitchedOn) {
    for (const char* setting : {"1", "yes", "00"}) {
        EXPECT_EQ(Written(setting, "読込 ok"), Utf8(u8"読込 ok\n")) << setting;
        EXPECT_TRUE(platform::DebugOutputEnabled());
    }
}

}  // namespace debug_output_test
