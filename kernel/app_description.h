// The records the program entry, the configuration file and the application
// share: what the application is, where its window is, where its
// configuration file was found, and how its frames are paced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct AppDescription {
    std::string maker = "manufacture";  // first folder name of the user folder
    std::string product = "product";    // second folder name
    std::string title = "KLIB2 APP";    // caption of the main window and of the quit question
    std::string className;
    std::string fifth;  // not used by the engine
    // The logical size: the composed frame, and the default window size.
    std::int32_t logicalWidth = 800;
    std::int32_t logicalHeight = 600;
    std::uint8_t queryOnQuit = 0;         // ask before closing
    std::uint8_t enable3D = 0;            // present through the 3-D path
    std::uint8_t noResolutionChange = 0;  // keep the desktop's mode in full screen
    std::uint8_t blockScreenSaver = 1;
    std::uint8_t touchSupport = 0;  // handed to the mouse service
};

// The main window's placement in window mode and the screen mode; read from
// and written to the configuration file.
struct WindowPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 800;
    std::int32_t height = 600;
    std::uint8_t fullScreen = 0;
    std::uint32_t bitsPerPixel = 32;
};

// The configuration file the game reads and writes, and the shipped defaults
// it is first copied from.
inline constexpr char kConfigFile[] = "config.cfg";
inline constexpr char kShippedConfigFile[] = "config.org";

// Where KLibApp::FindConfigFile found the configuration file.
struct ConfigLocation {
    std::string path;           // empty when none was found
    std::uint8_t writable = 1;  // the settings may be written back to it
    std::string folder;         // the user folder holding it (with "\"), else empty
};

// Frame pacing: intervals in milliseconds while active and inactive, and
// whether the display's frame runs the jobs (low byte).
struct FrameTiming {
    std::uint32_t activeInterval = 5;
    std::uint32_t inactiveInterval = 20;
    std::uint32_t runJobs = 1;
};

// The frame timing a "system/cpu_share" value asks for; none for a value
// that is not one of "-2", "-1", "0", "1", "2", "max".
std::optional<FrameTiming> FrameTimingFromCpuShare(std::string_view value);
