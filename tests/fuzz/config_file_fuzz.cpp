// The configuration file ("config.cfg", edited by hand by players) from
// arbitrary bytes, as the game goes through it: the screen settings and
// switches read at start-up, the five values written back at the end, and
// the keys the game reads on its own (the save destination, the added
// archives, the table tool's source). The file is read, written, and read
// again by a fresh application:
//  - what the game takes from the second read equals what it took from the
//    first (the written values read back as written);
//  - every key the game does not write reads as before;
//  - writing the reloaded values once more leaves the file byte for byte.
// Any difference aborts.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "kernel/app.h"
#include "kernel/config_info.h"
#include "kernel/cpu.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace config_file_fuzz {

// A configuration file is a few hundred bytes; each read goes through the
// whole file once per key, so larger inputs only slow the run.
constexpr std::size_t kLargestConfig = 64 * 1024;

// Read by the game and never written by it.
constexpr const char* kReadOnlyKeys[] = {
    "config/enable_d3d", "config/enable_no_resolution_change", "config/query_on_quit", "config/enable_sse",
    "config/savedest",   "archive/add",                        "archive/scenario",
};

// What the game took from the file.
struct Reading {
    WindowPlacement placement;
    AppDescription description;
    std::string threads;
    std::vector<std::string> readOnly;
    bool loaded = false;
};

bool SameReading(const Reading& a, const Reading& b) {
    const WindowPlacement& p = a.placement;
    const WindowPlacement& q = b.placement;
    const AppDescription& d = a.description;
    const AppDescription& e = b.description;
    return a.loaded == b.loaded && p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height &&
           p.fullScreen == q.fullScreen && p.bitsPerPixel == q.bitsPerPixel && d.enable3D == e.enable3D &&
           d.noResolutionChange == e.noResolutionChange && d.queryOnQuit == e.queryOnQuit &&
           d.touchSupport == e.touchSupport && a.threads == b.threads && a.readOnly == b.readOnly;
}

std::string& ConfigPath() {
    static std::string path;
    return path;
}

// A folder of this run's own, in memory where the system has one: every
// write of the file is synced to its disk.
void MakeWorkFolder() {
    std::error_code error;
    const std::string base = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
    ConfigPath() = MakeFuzzWorkFolder("config_file_fuzz", base) + "/config.cfg";
}

ref_ptr<KLibApp> NewApp() {
    ref_ptr<KLibApp> app = ref_ptr<KLibApp>::New();
    AppDescription description;
    description.logicalWidth = 1920;
    description.logicalHeight = 1080;
    app->SetAppInfo(&description, nullptr);
    return app;
}

Reading ReadAsTheGameDoes(KLibApp& app) {
    Reading reading;
    reading.loaded = SUCCEEDED(app.LoadScreenSettings(ConfigPath()));
    reading.placement = app.GetPlacement();
    reading.description = app.GetDescription();
    reading.threads = GetCPU().GetOption("thread_num");
    const ConfigInfo config(ConfigPath());
    for (const char* key : kReadOnlyKeys) reading.readOnly.push_back(config.GetString(key));
    return reading;
}

std::string ConfigBytes() {
    std::ifstream in(ConfigPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void Fail(const char* what) { FuzzFail("config_file_fuzz", what); }

}  // namespace config_file_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceMessageBoxes();
    config_file_fuzz::MakeWorkFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace config_file_fuzz;
    if (size > kLargestConfig) return 0;
    if (!WriteWholeFile(ConfigPath(), data, size)) Fail("the input cannot be written to the work folder");

    ref_ptr<KLibApp> first = NewApp();
    const Reading before = ReadAsTheGameDoes(*first);
    // The game writes only through a configuration it could read.
    if (!before.loaded) return 0;
    first->SaveScreenSettings(ConfigPath());

    ref_ptr<KLibApp> second = NewApp();
    const Reading after = ReadAsTheGameDoes(*second);
    if (!SameReading(before, after)) Fail("the file reads otherwise after the game wrote its values back");

    const std::string written = ConfigBytes();
    second->SaveScreenSettings(ConfigPath());
    if (ConfigBytes() != written) Fail("writing the same values again changed the file");
    return 0;
}
