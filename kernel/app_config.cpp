// The configuration file: where it is, the screen settings and engine
// switches read from it before any service exists, and what is written back.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "kernel/app.h"
#include "kernel/command_line_options.h"
#include "kernel/cpu.h"
#include "kernel/writable_folders.h"
#include "platform/files/file.h"
#include "platform/files/file_copy.h"
#include "platform/files/folders.h"

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    const std::string_view other(b);
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// A switch is on unless its value is "false", in any letter case.
std::uint8_t SwitchValue(const std::string& value) { return EqualsIgnoringAsciiCase(value, "false") ? 0 : 1; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads a decimal integer as "%d" does (blanks, a sign, digits), saturating
// at the 32-bit range instead of overflowing. False when no digit is there.
bool ReadInteger(const std::string& text, std::size_t& pos, std::int32_t& out) {
    std::size_t at = pos;
    while (at < text.size() && IsSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), kLimit);
        ++at;
    }
    value = negative ? -value : std::min<std::int64_t>(value, kLimit - 1);
    out = static_cast<std::int32_t>(value);
    pos = at;
    return true;
}

// "%d,%d": each value starts at 0 and keeps 0 when it cannot be read.
void ReadPair(const std::string& text, std::int32_t& first, std::int32_t& second) {
    first = 0;
    second = 0;
    std::size_t pos = 0;
    if (!ReadInteger(text, pos, first)) return;
    if (pos >= text.size() || text[pos] != ',') return;
    ++pos;
    ReadInteger(text, pos, second);
}

std::string FormatPair(std::int32_t first, std::int32_t second) {
    return std::to_string(first) + "," + std::to_string(second);
}

}  // namespace

HRESULT KLibApp::FindConfigFile(bool copyAllowed, ConfigLocation* location) {
    if (!location || !m_specialFolder.IsValid()) return E_FAIL;
    location->path.clear();
    location->writable = 1;
    location->folder.clear();

    if (platform::PathExists(kConfigFile)) {
        location->path = kConfigFile;
        return S_OK;
    }
    const std::string userFile = m_specialFolder->GetAppDataFilePath(kConfigFile);
    if (platform::PathExists(userFile)) {
        location->path = userFile;
        location->folder = m_specialFolder->GetAppDataFilePath("");
        return S_OK;
    }
    if (copyAllowed && platform::PathExists(kShippedConfigFile)) {
        platform::CopyFileExclusive(kShippedConfigFile, userFile);
        if (platform::PathExists(userFile)) {
            location->path = userFile;
            location->folder = m_specialFolder->GetAppDataFilePath("");
        } else {
            // The shipped defaults are read, never overwritten.
            location->path = kShippedConfigFile;
            location->writable = 0;
        }
        return S_OK;
    }
    location->writable = 0;
    return S_OK;
}

HRESULT KLibApp::LoadScreenSettings(const std::string& path) {
    ConfigInfo config(path);
    // Only a regular file counts: a folder, a FIFO or a device at its name
    // is told to the player as a missing file is (and a FIFO is never
    // waited on).
    if (config.GetPath().empty() || !platform::File::OpenRegularForReading(config.GetPath())) return E_FAIL;
    const CommandLineOptions options;
    KLibCPU& cpu = GetCPU();

    const std::string screen = config.GetString("setting/screen");
    if (EqualsIgnoringAsciiCase(screen, "window")) {
        m_placement.fullScreen = 0;
        m_placement.bitsPerPixel = 32;
    } else if (EqualsIgnoringAsciiCase(screen, "full16")) {
        m_placement.fullScreen = 1;
        m_placement.bitsPerPixel = 16;
    } else if (EqualsIgnoringAsciiCase(screen, "full32")) {
        m_placement.fullScreen = 1;
        m_placement.bitsPerPixel = 32;
    }

    ReadPair(config.GetString("setting/pos"), m_placement.x, m_placement.y);

    std::int32_t width = 0;
    std::int32_t height = 0;
    ReadPair(config.GetString("setting/size"), width, height);
    const std::int32_t logicalWidth = m_description.logicalWidth;
    const std::int32_t logicalHeight = m_description.logicalHeight;
    if (width <= 0 || height <= 0) {
        width = logicalWidth;
        height = logicalHeight;
    }
    m_placement.width = std::clamp(width, logicalWidth / 5, std::max(logicalWidth / 5, 2 * logicalWidth));
    m_placement.height = std::clamp(height, logicalHeight / 5, std::max(logicalHeight / 5, 2 * logicalHeight));

    m_description.enable3D = SwitchValue(config.GetString("config/enable_d3d"));
    if (options.HasOption("no3d") || options.HasOption("nod3d")) m_description.enable3D = 0;
    m_description.noResolutionChange = SwitchValue(config.GetString("config/enable_no_resolution_change"));
    m_description.queryOnQuit = SwitchValue(config.GetString("config/query_on_quit"));
    const std::string threads = config.GetString("config/thread_num");
    cpu.SetOption("thread_num", threads.empty() ? "auto" : threads);
    // Read only: the player's switch for SSE code, never written back.
    const std::string sse = config.GetString("config/enable_sse");
    if (!sse.empty()) cpu.SetOption("enable_sse", sse);
    m_description.touchSupport = SwitchValue(config.GetString("config/enable_touch_support"));

    m_config = config;
    return S_OK;
}

HRESULT KLibApp::SaveScreenSettings(const std::string&) {
    m_config.SetString("setting/pos", FormatPair(m_placement.x, m_placement.y));
    m_config.SetString("setting/size", FormatPair(m_placement.width, m_placement.height));
    const char* screen = "window";
    if (m_placement.fullScreen) screen = m_placement.bitsPerPixel == 16 ? "full16" : "full32";
    m_config.SetString("setting/screen", screen);
    m_config.SetString("config/thread_num", GetCPU().GetOption("thread_num"));
    m_config.SetString("config/enable_touch_support", m_description.touchSupport ? "true" : "false");
    return S_OK;
}
