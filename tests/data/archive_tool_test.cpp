// The archive tool end to end: a fixture folder is packed by the built `kac`
// in every version, then read back through the virtual file system, listed
// and extracted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/ref_ptr.h"
#include "platform/cp932.h"
#include "platform/spawn.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/temp_folder.h"
#include "tests/data/test_bytes.h"

#ifndef KAC_PROGRAM
#error "KAC_PROGRAM names the built archive tool"
#endif

namespace {

namespace fs = std::filesystem;

// UTF-8 text as the OS and the terminal take it.
std::string Utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

struct FixtureFile {
    std::string path;  // UTF-8, "/"-separated
    Bytes bytes;
};

std::vector<FixtureFile> FixtureFiles() {
    return {
        {"pic/chara/face.png", PictureLikeBytes(64, 48, 1)},  // a picture over 10240 bytes
        {"pic/icon.PNG", RandomBytes(3000, 2)},
        {"scenario/readme.txt", BytesOf("line one\r\nline two\r\n")},
        {"scenario/_cg.csv", BytesOf("%tag%,%file%\r\ncg01,pic/cg01.png\r\n")},
        {Utf8(u8"画像/テスト.txt"), BytesOf("\x83\x65\x83\x58\x83\x67")},  // a Shift-JIS name
        {"empty.dat", {}},
        {"sound/long.bin", RandomBytes(50000, 3)},
    };
}

int Kac(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KAC_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::RunProgram(argv);
}

// Runs the tool with its standard output going to a file; the exit status.
int KacInto(const std::string& outputFile, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"sh", "-c", "out=\"$1\"; shift; exec \"$@\" > \"$out\"", "sh", outputFile,
                                  KAC_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::RunProgram(argv);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ArchiveTool : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        fs::current_path(folder.Path());
        for (const FixtureFile& file : FixtureFiles()) {
            const fs::path path = fs::path("src") / fs::path(file.path);
            fs::create_directories(path.parent_path());
            TempFolder::WriteAll(path.string(), file.bytes);
        }
    }
    void TearDown() override { fs::current_path(m_previous); }

    static Bytes ReadByPath(const std::string& utf8Path) {
        ref_ptr<IKStream> stream = OpenStreamByPath(platform::Utf8ToCp932(utf8Path).c_str());
        return stream ? ReadRest(stream.Get()) : BytesOf("<none>");
    }

    TempFolder folder;

private:
    fs::path m_previous;
};

TEST_P(ArchiveTool, PackedFilesReadBackByPathAndThroughAMount) {
    const std::string version = GetParam();
    ASSERT_EQ(Kac({"pack", "-v", version, "game.kac", "src"}), 0);
    ASSERT_FALSE(fs::exists("game.kac.kac-part"));
    IKStreamMng* mng = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    ASSERT_NE(mng, nullptr);
    // Each version's archive gets its own real path, hence its own cache entry.
    const std::string archive = "v" + version + ".kac";
    fs::rename("game.kac", archive);
    mng->Mount("tool-test", archive.c_str());
    for (const FixtureFile& file : FixtureFiles()) {
        EXPECT_EQ(ReadByPath(archive + "/" + file.path), file.bytes) << file.path;
        EXPECT_EQ(ReadByPath("tool-test/" + file.path), file.bytes) << file.path;
    }
}

TEST_P(ArchiveTool, ListAndExtract) {
    ASSERT_EQ(Kac({"pack", "-v", GetParam(), "-k", "77", "game.kac", "src"}), 0);
    ASSERT_EQ(KacInto("list.txt", {"list", "-n", "src", "game.kac"}), 0);
    const std::string listing = ReadText("list.txt");
    EXPECT_NE(listing.find("version      " + GetParam()), std::string::npos) << listing;
    EXPECT_NE(listing.find("hash addend  77"), std::string::npos) << listing;
    EXPECT_NE(listing.find(GetParam() == "1.00" ? "data CRC     none" : "data CRC     matches"), std::string::npos);
    EXPECT_NE(listing.find("entries      7"), std::string::npos);
    for (const FixtureFile& file : FixtureFiles()) EXPECT_NE(listing.find(file.path), std::string::npos) << file.path;

    ASSERT_EQ(Kac({"extract", "-n", "src", "-C", "out", "game.kac"}), 0);
    for (const FixtureFile& file : FixtureFiles())
        EXPECT_EQ(TempFolder::ReadAll((fs::path("out") / fs::path(file.path)).string()), file.bytes) << file.path;
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ArchiveTool, ::testing::Values("1.00", "1.10", "1.20"));

class ArchiveToolFailures : public ArchiveTool {};

TEST_F(ArchiveToolFailures, NamesEqualAfterNormalisationStopThePack) {
    fs::create_directories("src/Scenario");
    TempFolder::WriteAll("src/Scenario/README.TXT", BytesOf("other"));
    TempFolder::WriteAll("game.kac", BytesOf("the old archive"));
    EXPECT_EQ(Kac({"pack", "game.kac", "src"}), 1);
    EXPECT_EQ(TempFolder::ReadAll("game.kac"), BytesOf("the old archive"));
    EXPECT_FALSE(fs::exists("game.kac.kac-part"));
}

TEST_F(ArchiveToolFailures, ANameWithoutAShiftJisFormStopsThePack) {
    TempFolder::WriteAll((fs::path("src") / fs::path(u8"smile\U0001F600.txt")).string(), BytesOf("x"));
    EXPECT_EQ(Kac({"pack", "game.kac", "src"}), 1);
    EXPECT_FALSE(fs::exists("game.kac"));
}

TEST_F(ArchiveToolFailures, BadArgumentsFail) {
    EXPECT_EQ(Kac({}), 1);
    EXPECT_EQ(Kac({"unpack", "game.kac"}), 1);
    EXPECT_EQ(Kac({"pack", "-v", "1.30", "game.kac", "src"}), 1);
    EXPECT_EQ(Kac({"pack", "-k", "many", "game.kac", "src"}), 1);
    EXPECT_EQ(Kac({"pack", "game.kac"}), 1);
    EXPECT_EQ(Kac({"pack", "game.kac", "no-such-folder"}), 1);
    EXPECT_EQ(Kac({"list", "src/empty.dat"}), 1);  // not an archive
    EXPECT_FALSE(fs::exists("game.kac"));
}

TEST_F(ArchiveToolFailures, ExtractReportsMissingMembersAndRefusesEscapes) {
    ASSERT_EQ(Kac({"pack", "game.kac", "src"}), 0);
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "sound/long.bin", "no/such.bin"}), 1);
    EXPECT_EQ(TempFolder::ReadAll("out/sound/long.bin"), RandomBytes(50000, 3));  // the others are written
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "../escape.bin"}), 1);
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "/tmp/escape.bin"}), 1);
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "a\\..\\..\\escape.bin"}), 1);
    EXPECT_FALSE(fs::exists("escape.bin"));
    EXPECT_EQ(Kac({"extract", "game.kac"}), 1);  // neither members nor names
}

}  // namespace
