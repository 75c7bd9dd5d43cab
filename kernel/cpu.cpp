/*
 * Holds the processor settings of the process: how many threads to use and whether SSE is on. Both
 * start from what the platform reports, and SetOption changes them by name but never beyond that,
 * while GetOption gives them back as text.
 */
#include "kernel/cpu.h"

#include <climits>
#include <cstdint>

#include "platform/system/cpu.h"

namespace {

bool IsLeadingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal integer the C library's way (leading blanks, an optional
// sign, digits up to the first other character, 0 without digits), except
// that a number beyond the 32-bit range stops at its end instead of
// overflowing.
std::int32_t ReadSaturatedInt(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsLeadingBlank(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    std::int64_t magnitude = 0;
    // The limit is kept as a 64-bit magnitude, since 2147483648, needed for INT32_MIN, does not
    // fit 32 bits. "3000000000" ends as 2147483647.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

// The thread count and the SSE switch copy members set before them, so the class has to declare
// those members first.
KLibCPU::KLibCPU()
    : m_logicalProcessors(platform::LogicalProcessorCount()),
      m_threadNum(m_logicalProcessors),
      m_sseSupported(platform::SupportsSse() ? 1 : 0),
      m_sseEnabled(m_sseSupported) {}

void KLibCPU::SetOption(const std::string& name, const std::string& value) {
    if (name == "enable_sse") {
        // Every value but "false" turns SSE on, though only where the processor supports it.
        m_sseEnabled = value == "false" ? 0 : m_sseSupported;
    } else if (name == "thread_num") {
        if (value == "auto") {
            m_threadNum = m_logicalProcessors;
            m_auto = 1;
            return;
        }
        // With 8 logical processors, "4" gives 4, "64" gives 8, and "0", "-2" or text without
        // digits gives 1.
        const std::int32_t count = ReadSaturatedInt(value);
        if (count < 1)
            m_threadNum = 1;
        else if (static_cast<std::uint32_t>(count) > m_logicalProcessors)
            m_threadNum = m_logicalProcessors;
        else
            m_threadNum = static_cast<std::uint32_t>(count);
        m_auto = 0;
    }
}

std::string KLibCPU::GetOption(const std::string& name) const {
    if (name == "enable_sse") return m_sseEnabled ? "true" : "false";
    if (name == "thread_num") {
        // A fixed count equal to the processor count also reads back as "auto": with 8 processors,
        // setting "8" returns "auto", not "8".
        if (m_auto || m_threadNum == m_logicalProcessors) return "auto";
        return std::to_string(m_threadNum);
    }
    return {};
}

KLibCPU& GetCPU() {
    static KLibCPU cpu;
    return cpu;
}
