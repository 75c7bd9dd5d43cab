#include "scenario/avg_date_time.h"

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;

std::int64_t Units(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    return ((std::int64_t{hours} * 60 + minutes) * 60 + seconds) * kUnitsPerSecond;
}

}  // namespace

AvgDateTime::AvgDateTime() { SetCalendar(platform::LocalTimeNow()); }

AvgDateTime::AvgDateTime(const platform::LocalDateTime& calendar) { SetCalendar(calendar); }

AvgDateTime::AvgDateTime(std::uint64_t fileTime) { SetFileTime(fileTime); }

// A record the C library cannot convert keeps its other field as it was, so
// the two never describe moments that were not asked for.
void AvgDateTime::SetFileTime(std::uint64_t fileTime) {
    platform::LocalDateTime calendar{};
    if (!platform::CalendarOfFileTime(fileTime, calendar)) return;
    m_fileTime = fileTime;
    m_calendar = calendar;
}

void AvgDateTime::SetCalendar(const platform::LocalDateTime& calendar) {
    std::uint64_t fileTime = 0;
    if (!platform::FileTimeOfCalendar(calendar, fileTime)) return;
    // Normalised through the file time, so the day of the week is right too.
    SetFileTime(fileTime);
}

int AvgDateTime::Compare(const AvgDateTime& other) const {
    if (m_fileTime < other.m_fileTime) return -1;
    return m_fileTime > other.m_fileTime ? 1 : 0;
}

void AvgDateTime::ToLocal() {
    platform::LocalDateTime local{};
    if (platform::LocalCalendarOfFileTime(m_fileTime, local)) SetCalendar(local);
}

void AvgDateTime::ToUniversal() {
    std::uint64_t universal = 0;
    if (platform::FileTimeOfLocalCalendar(m_calendar, universal)) SetFileTime(universal);
}

void AvgDateTime::Move(std::int64_t units) {
    const std::int64_t moved = static_cast<std::int64_t>(m_fileTime) + units;
    if (moved >= 0) SetFileTime(static_cast<std::uint64_t>(moved));
}

void AvgDateTime::Add(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    Move(Units(hours, minutes, seconds));
}

void AvgDateTime::Subtract(std::int32_t hours, std::int32_t minutes, std::int32_t seconds) {
    Move(-Units(hours, minutes, seconds));
}
