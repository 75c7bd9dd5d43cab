// The save system's date: one moment held both as a calendar record and as a
// file time (100-nanosecond units since 1601-01-01), kept in step. Whether
// the moment is local or universal time is the holder's convention; save
// records hold local time.
#pragma once

#include <cstdint>

#include "platform/system/local_time.h"

class AvgDateTime {
public:
    // Now, in local time.
    AvgDateTime();
    explicit AvgDateTime(const platform::LocalDateTime& calendar);
    explicit AvgDateTime(std::uint64_t fileTime);

    const platform::LocalDateTime& Calendar() const { return m_calendar; }
    std::uint64_t FileTime() const { return m_fileTime; }

    // -1, 0 or 1 as this moment is before, equal to or after the other.
    int Compare(const AvgDateTime& other) const;
    // Reads the moment as universal time and makes it local time.
    void ToLocal();
    // Reads the moment as local time and makes it universal time.
    void ToUniversal();
    void Add(std::int32_t hours, std::int32_t minutes, std::int32_t seconds);
    void Subtract(std::int32_t hours, std::int32_t minutes, std::int32_t seconds);

private:
    void SetFileTime(std::uint64_t fileTime);
    void Move(std::int64_t units);
    void SetCalendar(const platform::LocalDateTime& calendar);

    platform::LocalDateTime m_calendar{};
    std::uint64_t m_fileTime = 0;
};
