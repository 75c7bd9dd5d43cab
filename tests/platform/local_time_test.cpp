/*
 * Checks the conversion of seconds since the epoch to calendar fields under different TZ values.
 * The fixture remembers the process's zone, each case sets its own before converting, and the
 * teardown puts the old one back.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Runs the test in a time zone and restores the process's own afterwards.
class LocalTimeTest : public ::testing::Test {
protected:
    void SetZone(const char* zone) {
        setenv("TZ", zone, 1);
        // The C library takes up the changed variable here; setting TZ alone may leave the old
        // zone in use.
        tzset();
    }
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) m_saved = zone;
    }
    void TearDown() override {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty if TZ was not set at the start; TearDown then removes the variable.
    std::optional<std::string> m_saved;
};

std::string Text(const platform::CalendarTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

TEST_F(LocalTimeTest, ConvertsInTheProcesssTimeZone) {
    struct Case {
        const char* zone;
        std::int64_t seconds;
        const char* expected;
    };
    // The cases cross zero and the signed 32-bit limit. In POSIX notation JST-9 lies nine hours
    // east of UTC, so second 0 reads 09:00.
    const Case cases[] = {
        {"UTC", 0, "1970:01:01 00:00:00"},          {"UTC", -1, "1969:12:31 23:59:59"},
        {"UTC", 2147483647, "2038:01:19 03:14:07"}, {"UTC", 2147483648LL, "2038:01:19 03:14:08"},
        {"JST-9", 0, "1970:01:01 09:00:00"},
    };
    for (const Case& c : cases) {
        SetZone(c.zone);
        platform::CalendarTime time{};
        ASSERT_TRUE(platform::LocalCalendarTime(c.seconds, time)) << c.seconds;
        EXPECT_EQ(Text(time), c.expected) << c.zone << " " << c.seconds;
    }
}

}  // namespace
