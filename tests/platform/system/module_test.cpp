/*
 * Checks which paths LoadModule accepts and what FindFiles lists, using real files on disk. The
 * module tests load a small shared library built beside the test program, call its function, then
 * try paths that must give null. The file tests fill a temporary folder and compare each listing
 * with the expected names, order included. The patterns and results there are CP932 strings, while
 * the files themselves are created under UTF-8 names.
 */
#include "platform/system/module.h"

#include "platform/desktop/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    // The random number in the name keeps test runs going on at the same time out of each other's
    // folder.
    TempFolder()
        : path_(fs::temp_directory_path() / ("platform_test_" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing; an exception leaving a
        // destructor would end the test program.
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    std::string String() const { return path_.string(); }

private:
    fs::path path_;
};

using SampleValueProc = int (*)();

// The sample module is built beside the test program, in the only folder
// modules may come from.
class LoadModuleTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        // Removes the link itself, not its target, so it works although the target's folder is
        // already gone by now. In tests that planted nothing there is no file, which is no error
        // here.
        fs::remove(planted_, ignored);
    }

    // Must stay declared before the two paths below: members are initialized in order of
    // declaration, and both are built from this one.
    const std::string folder_ = platform::ExecutableFolder();
    const std::string samplePath_ = folder_ + "libtest_module_sample.so";
    const fs::path planted_ = fs::path(folder_) / "libtest_module_planted.so";
};

TEST_F(LoadModuleTest, LoadsByAbsolutePathInsideTheProgramFolder) {
    platform::ModuleHandle module = platform::LoadModule(samplePath_);
    ASSERT_NE(module, nullptr);
    auto sampleValue = reinterpret_cast<SampleValueProc>(platform::FindModuleSymbol(module, "SampleValue"));
    ASSERT_NE(sampleValue, nullptr);
    EXPECT_EQ(sampleValue(), 4649);
    EXPECT_EQ(platform::FindModuleSymbol(module, "NoSuchSymbol"), nullptr);
    platform::FreeModule(module);
}

TEST_F(LoadModuleTest, SameFileTwiceGivesTheSameHandle) {
    std::string backslashed = samplePath_;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const std::string spellings[] = {samplePath_, backslashed, folder_ + "./libtest_module_sample.so"};
    // Held through the whole loop, so the module stays loaded while each spelling is compared with
    // it. Every load is paired with one FreeModule.
    platform::ModuleHandle first = platform::LoadModule(samplePath_);
    ASSERT_NE(first, nullptr);
    for (const std::string& path : spellings) {
        platform::ModuleHandle again = platform::LoadModule(path);
        EXPECT_EQ(again, first) << path;
        platform::FreeModule(again);
    }
    platform::FreeModule(first);
}

TEST_F(LoadModuleTest, RefusesPathsThatCouldPlantAModule) {
    TempFolder outside;
    const fs::path copy = outside.path() / "libtest_module_sample.so";
    fs::copy_file(samplePath_, copy);
    fs::create_symlink(copy, planted_);
    // At the root ".." stays at the root, so 64 steps may be more than the folder is deep. From
    // "/a/b/" the path climbs to "/" and then goes down to the copy.
    std::string upAndOut = folder_;
    for (std::size_t i = 0; i < 64; ++i) upAndOut += "../";
    upAndOut += copy.relative_path().string();

    const std::string refused[] = {
        "",
        "libtest_module_sample.so",
        "./libtest_module_sample.so",
        copy.string(),            // a copy outside the folder
        planted_.string(),        // a link inside the folder to that copy
        upAndOut,                 // climbing out with ".."
        folder_ + "libtest_module_missing.so",
    };
    // Proves that the climbing path reaches a real file, so its null result is a refusal and not a
    // missing file.
    ASSERT_TRUE(fs::is_regular_file(upAndOut));
    for (const std::string& path : refused) EXPECT_EQ(platform::LoadModule(path), nullptr) << path;
}

TEST(ModuleSymbols, NullModuleFindsNothing) {
    EXPECT_EQ(platform::FindModuleSymbol(nullptr, "SampleValue"), nullptr);
    platform::FreeModule(nullptr);
}

class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "[x].dat" and "x.dat" stand side by side to show whether brackets are read literally,
        // and the CP932 form of "表" ends in 0x5C, the backslash byte.
        for (std::u8string_view name : {u8"b.dat", u8"a.dat", u8"c.txt", u8"[x].dat", u8"x.dat", u8"表.dat",
                                         u8"noext", u8"sub"}) {
            const fs::path path = folder_.path() / name;
            if (name == u8"sub")
                fs::create_directory(path);
            else
                std::ofstream(path) << "x";
        }
    }

    // The CP932 spelling of the folder, with Windows separators.
    std::string Folder() const {
        std::string folder = folder_.String() + "/";
        // Replacing byte by byte cannot split a double-byte character, as "/" is 0x2F and trail
        // bytes start at 0x40.
        std::replace(folder.begin(), folder.end(), '/', '\\');
        return folder;
    }

    TempFolder folder_;
};

TEST_F(FindFilesTest, ListsMatchesSortedWithThePatternsFolder) {
    const std::string f = Folder();
    // Names are listed in byte order: "[" (0x5B) comes before "a" (0x61), and "表" (0x95 0x5C)
    // comes last.
    const struct {
        std::string pattern;
        std::vector<std::string> found;
    } cases[] = {
        {"*.dat", {"[x].dat", "a.dat", "b.dat", "x.dat", "表.dat"}},
        {"?.dat", {"a.dat", "b.dat", "x.dat"}},
        {"[x].dat", {"[x].dat"}},   // brackets are no wildcard here
        {"表.*", {"表.dat"}},
        {"*.*", {"[x].dat", "a.dat", "b.dat", "c.txt", "noext", "sub", "x.dat", "表.dat"}},
        {"*.png", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& name : c.found) expected.push_back(f + name);
        EXPECT_EQ(platform::FindFiles(f + c.pattern), expected) << c.pattern;
    }
}

TEST_F(FindFilesTest, MissingFolderFindsNothing) {
    EXPECT_TRUE(platform::FindFiles(Folder() + "missing\\*.dat").empty());
}

}  // namespace
