/*
 * Converts Unix seconds and 100 ns file times to calendar fields under chosen time zones, and file
 * times back again. Each case sets TZ for the whole process, converts, and compares the fields as
 * formatted text, so a mismatch shows the full date. The fixture saves TZ before a test and
 * restores it afterwards, as later tests in the process would otherwise run in the last case's
 * zone.
 */
#include "platform/system/local_time.h"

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
        // Makes the C library read TZ again; changing the variable alone need not affect later
        // conversions.
        tzset();
    }
    void SetUp() override {
        // Copied into a string, because a later setenv may invalidate the pointer getenv returned.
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
    // Empty when TZ was not set at all, in which case TearDown removes the variable instead of
    // setting it.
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
    // Covers a second before 1970 and both sides of the signed 32-bit limit. POSIX zone strings
    // count the offset westwards, so "JST-9" is nine hours ahead of UTC and second 0 reads 09:00.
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

// The number after "w" is the day of the week counted from Sunday as 0: 1 January 1970, a
// Thursday, gives w4.
std::string Text(const platform::LocalDateTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d.%03d w%d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.milliseconds, t.dayOfWeek);
    return text;
}

// File times count 100 ns from 1601; the plain pair ignores the zone, the
// local pair reads the file time as universal time, daylight saving
// included.
TEST_F(LocalTimeTest, FileTimesAndCalendarRecordsConvertBothWays) {
    // The 11644473600 seconds from 1601 to 1970, in units of 100 ns.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;
    constexpr std::uint64_t kSecond = 10000000ull;
    struct Case {
        const char* zone;
        std::uint64_t fileTime;
        const char* plain;
        const char* local;
    };
    // The added 2500000 units are 250 ms, hence ".250". The CET rule has summer time from the last
    // Sunday of March to the last of October, so July is two hours ahead.
    const Case cases[] = {
        {"JST-9", kUnixEpoch, "1970:01:01 00:00:00.000 w4", "1970:01:01 09:00:00.000 w4"},
        {"JST-9", kUnixEpoch + 1484035503ull * kSecond + 2500000, "2017:01:10 08:05:03.250 w2",
         "2017:01:10 17:05:03.250 w2"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kUnixEpoch + 1498867200ull * kSecond, "2017:07:01 00:00:00.000 w6",
         "2017:07:01 02:00:00.000 w6"},
        {"UTC", 0, "1601:01:01 00:00:00.000 w1", "1601:01:01 00:00:00.000 w1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.fileTime));
        SetZone(c.zone);
        platform::LocalDateTime plain{};
        platform::LocalDateTime local{};
        ASSERT_TRUE(platform::CalendarOfFileTime(c.fileTime, plain));
        ASSERT_TRUE(platform::LocalCalendarOfFileTime(c.fileTime, local));
        EXPECT_EQ(Text(plain), c.plain);
        EXPECT_EQ(Text(local), c.local);
        std::uint64_t back = 0;
        ASSERT_TRUE(platform::FileTimeOfCalendar(plain, back));
        // Exact equality can be asked for because each file time here is a whole number of
        // milliseconds, the finest field in the record.
        EXPECT_EQ(back, c.fileTime);
        ASSERT_TRUE(platform::FileTimeOfLocalCalendar(local, back));
        EXPECT_EQ(back, c.fileTime);
    }
}

}  // namespace
