// The archive tool end to end: a fixture folder is packed by the built `kac`
// in every version, then read back through the virtual file system, listed
// and extracted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/ref_ptr.h"
#include "platform/text/cp932.h"
#include "platform/desktop/spawn.h"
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

// The path serves both as the place under `src` and as the member name that the tests ask for.
struct FixtureFile {
    std::string path;  // UTF-8, "/"-separated
    Bytes bytes;
};

// The tests call this again to get the expected bytes, so the contents must come out the same each
// time. Two tests look for \"entries      7\" in the listing, and some repeat the sizes and seeds
// of icon.PNG and long.bin; a change here has to be carried over to them.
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
    // The fixture changes the current folder before the tool runs, so a relative path in
    // KAC_PROGRAM would be looked up from the temporary folder.
    std::vector<std::string> argv{KAC_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::RunProgram(argv);
}

// Runs the tool with its standard output going to a file; the exit status.
int KacInto(const std::string& outputFile, const std::vector<std::string>& args) {
    // The \"sh\" after the script becomes $0 and outputFile becomes $1. After the shift, \"$@\" is
    // the tool with its arguments, kept as separate words without any quoting by the caller.
    // Because of exec the shell is replaced by the tool, so the status is the tool's own.
    std::vector<std::string> argv{"sh", "-c", "out=\"$1\"; shift; exec \"$@\" > \"$out\"", "sh", outputFile,
                                  KAC_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::RunProgram(argv);
}

// Binary mode keeps the line ends as written. A file that can't be opened gives an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a run of the tool printed, and its exit status.
struct KacRun {
    int status;
    std::string out;
    std::string err;
};

KacRun KacCaptured(const std::vector<std::string>& args) {
    // Both files land in the current folder, beside `src` and not in it, so they are never packed.
    // Each run overwrites those of the run before.
    std::vector<std::string> argv{"sh", "-c", "exec \"$@\" > kac.out 2> kac.err", "sh", KAC_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // The run has to end before the two files are read, so the status is taken first and not
    // inside the return list.
    const int status = platform::RunProgram(argv);
    return {status, ReadText("kac.out"), ReadText("kac.err")};
}

// Gives each test a fresh temporary folder with the fixture files under `src` and makes it the
// current folder, so the tests and the tool can use short relative names. The parameter is the
// archive version passed to `-v`.
class ArchiveTool : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The current folder belongs to the whole process, so the old one is kept for TearDown to
        // restore.
        m_previous = fs::current_path();
        fs::current_path(folder.Path());
        for (const FixtureFile& file : FixtureFiles()) {
            const fs::path path = fs::path("src") / fs::path(file.path);
            fs::create_directories(path.parent_path());
            TempFolder::WriteAll(path.string(), file.bytes);
        }
    }
    // Runs before the `folder` member is destroyed, so the process has left the temporary folder
    // by then.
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
    // The archive is written under this temporary name, which must be gone once the pack has
    // succeeded.
    ASSERT_FALSE(fs::exists("game.kac.kac-part"));
    IKStreamMng* mng = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    ASSERT_NE(mng, nullptr);
    // Each version's archive gets its own real path, hence its own cache entry.
    const std::string archive = "v" + version + ".kac";
    fs::rename("game.kac", archive);
    // The mount name is the same for each version, while the archive behind it differs.
    mng->Mount("tool-test", archive.c_str());
    for (const FixtureFile& file : FixtureFiles()) {
        // The same member is reached in two ways: with the archive's file name as a folder in the
        // path, and under the mount name.
        EXPECT_EQ(ReadByPath(archive + "/" + file.path), file.bytes) << file.path;
        EXPECT_EQ(ReadByPath("tool-test/" + file.path), file.bytes) << file.path;
    }
}

TEST_P(ArchiveTool, ListAndExtract) {
    // A nonzero addend changes the name hashes, so the listing and the extraction below also show
    // that the tool takes it from the archive.
    ASSERT_EQ(Kac({"pack", "-v", GetParam(), "-k", "77", "game.kac", "src"}), 0);
    // An archive stores no member names, so `-n src` supplies them from the packed folder. Without
    // it the listing couldn't show the paths looked for below.
    ASSERT_EQ(KacInto("list.txt", {"list", "-n", "src", "game.kac"}), 0);
    const std::string listing = ReadText("list.txt");
    EXPECT_NE(listing.find("version      " + GetParam()), std::string::npos) << listing;
    EXPECT_NE(listing.find("hash addend  77"), std::string::npos) << listing;
    // Version 1.00 is expected to report no data CRC; 1.10 and 1.20 must report one that matches.
    EXPECT_NE(listing.find(GetParam() == "1.00" ? "data CRC     none" : "data CRC     matches"), std::string::npos);
    EXPECT_NE(listing.find("entries      7"), std::string::npos);
    for (const FixtureFile& file : FixtureFiles()) EXPECT_NE(listing.find(file.path), std::string::npos) << file.path;

    // Extracts into a folder of its own, so the bytes compared below can't be the source files
    // left in `src`.
    ASSERT_EQ(Kac({"extract", "-n", "src", "-C", "out", "game.kac"}), 0);
    for (const FixtureFile& file : FixtureFiles())
        EXPECT_EQ(TempFolder::ReadAll((fs::path("out") / fs::path(file.path)).string()), file.bytes) << file.path;
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ArchiveTool, ::testing::Values("1.00", "1.10", "1.20"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // \"1.10\" becomes \"v1_10\".
                             std::string name = "v" + info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Takes over the set-up of ArchiveTool, but its tests are TEST_F and run once without a parameter.
// They must not call GetParam; the packs that are meant to work leave out `-v` and use the tool's
// default version.
class ArchiveToolFailures : public ArchiveTool {};

// The new file differs from scenario/readme.txt in case only. It takes a file system that tells
// case apart for both to exist side by side.
TEST_F(ArchiveToolFailures, NamesEqualAfterNormalisationStopThePack) {
    fs::create_directories("src/Scenario");
    TempFolder::WriteAll("src/Scenario/README.TXT", BytesOf("other"));
    // Stands in the place of the output, to show that a failed pack leaves an existing archive
    // untouched.
    TempFolder::WriteAll("game.kac", BytesOf("the old archive"));
    EXPECT_EQ(Kac({"pack", "game.kac", "src"}), 1);
    EXPECT_EQ(TempFolder::ReadAll("game.kac"), BytesOf("the old archive"));
    EXPECT_FALSE(fs::exists("game.kac.kac-part"));
}

TEST_F(ArchiveToolFailures, ANameWithoutAShiftJisFormStopsThePack) {
    // The emoji has no Shift-JIS code, so this name can't be turned into a member name.
    TempFolder::WriteAll((fs::path("src") / fs::path(u8"smile\U0001F600.txt")).string(), BytesOf("x"));
    EXPECT_EQ(Kac({"pack", "game.kac", "src"}), 1);
    EXPECT_FALSE(fs::exists("game.kac"));
}

TEST_F(ArchiveToolFailures, BadArgumentsFail) {
    // The calls fail for different reasons, from a missing command to an input that is no archive.
    // The check at the end shows that none of the failed packs left an output file.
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
    // One name exists and one doesn't. The status is 1 for the missing one, yet the other member
    // must still be written.
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "sound/long.bin", "no/such.bin"}), 1);
    EXPECT_EQ(TempFolder::ReadAll("out/sound/long.bin"), RandomBytes(50000, 3));  // the others are written
    // Three ways out of the output folder: a parent step, an absolute path, and parent steps
    // written with backslashes. Read as separators, those in the last name go into `a`, back to
    // `out` and then one above it, which is where the check below looks for escape.bin.
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "../escape.bin"}), 1);
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "/tmp/escape.bin"}), 1);
    EXPECT_EQ(Kac({"extract", "-C", "out", "game.kac", "a\\..\\..\\escape.bin"}), 1);
    EXPECT_FALSE(fs::exists("escape.bin"));
    EXPECT_EQ(Kac({"extract", "game.kac"}), 1);  // neither members nor names
}

// A link already in the output folder, to a folder or to a file, never
// takes a member's bytes outside it: that member is refused by name, the
// others are written.
TEST_F(ArchiveToolFailures, ExtractNeverWritesThroughALinkInTheOutputFolder) {
    ASSERT_EQ(Kac({"pack", "game.kac", "src"}), 0);
    fs::create_directories("elsewhere");
    TempFolder::WriteAll("victim.txt", BytesOf("keep me"));
    fs::create_directories("out/scenario");
    // A link's target is relative to the folder holding the link, so this one leads to `elsewhere`
    // beside `out`. The file link below sits one level deeper and needs two parent steps to reach
    // victim.txt.
    fs::create_directory_symlink("../elsewhere", "out/sound");
    fs::create_symlink("../../victim.txt", "out/scenario/readme.txt");

    // Two members would pass through a link, one by its folder and one by its own file name; the
    // third has a plain path and must be written although the run as a whole fails.
    const KacRun run = KacCaptured({"extract", "-C", "out", "game.kac", "sound/long.bin", "scenario/readme.txt",
                                    "pic/icon.PNG"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(TempFolder::ReadAll("victim.txt"), BytesOf("keep me"));
    EXPECT_FALSE(fs::exists("elsewhere/long.bin"));
    EXPECT_EQ(TempFolder::ReadAll("out/pic/icon.PNG"), RandomBytes(3000, 2));
    // The message names the part of the path that is the link: here the folder `sound`, for the
    // readme the whole path.
    EXPECT_NE(run.err.find("refused sound/long.bin: sound in the output folder is a symbolic link"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("refused scenario/readme.txt: scenario/readme.txt in the output folder is a symbolic link"),
              std::string::npos)
        << run.err;
}

// An archive holds files only: links in the packed folder are skipped by
// name, and an archive written inside the folder never packs itself.
TEST_F(ArchiveToolFailures, PackSkipsLinksAndItsOwnArchive) {
    TempFolder::WriteAll("outside.txt", BytesOf("not ours"));
    fs::create_directories("outside");
    TempFolder::WriteAll("outside/secret.txt", BytesOf("not ours either"));
    // The targets lie outside `src`, so their contents could get into the archive only by
    // following a link.
    fs::create_symlink("../outside.txt", "src/linked.txt");
    fs::create_directory_symlink("../outside", "src/linked");

    // The first pass creates the archive inside the packed folder; the second has to leave it out
    // while replacing it.
    for (int pass = 0; pass < 2; ++pass) {
        const KacRun pack = KacCaptured({"pack", "src/game.kac", "src"});
        ASSERT_EQ(pack.status, 0) << pack.err;
        EXPECT_NE(pack.err.find("skipped the symbolic link linked.txt"), std::string::npos) << pack.err;
        // The space after the name keeps this from matching the message about linked.txt.
        EXPECT_NE(pack.err.find("skipped the symbolic link linked "), std::string::npos) << pack.err;
        // The second pass finds the first one's archive in the folder.
        EXPECT_EQ(pack.err.find("left out game.kac") != std::string::npos, pass == 1) << pack.err;
        const KacRun list = KacCaptured({"list", "src/game.kac"});
        ASSERT_EQ(list.status, 0) << list.err;
        // The count stays at the seven fixture files in both passes, so neither the links, nor
        // what they lead to, nor the earlier archive was added. The line end in the text rules out
        // a longer number such as 70.
        EXPECT_NE(list.out.find("entries      7\n"), std::string::npos) << list.out;
    }
    EXPECT_FALSE(fs::exists("src/game.kac.kac-part"));
}

TEST_F(ArchiveToolFailures, MessagesNameTheFileAndTheReason) {
    // The rows that extract need this archive. The pack rows in the table all fail, so it is still
    // there for the rows after them.
    ASSERT_EQ(Kac({"pack", "game.kac", "src"}), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;  // a part of what stderr says
        const char* out;  // a part of what stdout says ("" for nothing to look for)
    };
    // Asking for help prints the usage to standard output with status 0, while a call without
    // arguments prints it to standard error with status 1.
    const Case cases[] = {
        {{"list", "src/empty.dat"}, 1, "not a resource archive, or its header or index is damaged: src/empty.dat", ""},
        {{"list", "nothing.kac"}, 1, "cannot read nothing.kac: No such file", ""},
        {{"list", "src"}, 1, "cannot read src: it is a folder", ""},
        {{"extract", "-C", "out", "game.kac", "no/such.bin"}, 1, "not in the archive: no/such.bin", ""},
        {{"pack", "no-folder/game.kac", "src"}, 1, "cannot write no-folder/game.kac: there is no folder no-folder", ""},
        {{"pack", "-m", "99", "game.kac", "src"}, 1, "unknown storage mode 99", ""},
        {{"pack", "-m", "6", "game.kac", "src"}, 1, "unknown storage mode 6", ""},
        {{"unpack", "game.kac"}, 1, "unknown command unpack", ""},
        {{"list"}, 1, "\"kac --help\" tells more", ""},
        {{"--help"}, 0, "", "kac list -n NAMES ARCHIVE"},
        {{"-h"}, 0, "", "An archive stores no member names"},
        {{}, 1, "An archive stores no member names", ""},
    };
    for (const Case& c : cases) {
        const KacRun run = KacCaptured(c.args);
        // Each failure message carries the arguments, since the loop alone wouldn't show which row
        // went wrong.
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(run.status, c.status) << what;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << what << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << what << run.out;
        EXPECT_EQ(run.err.find("sound resource"), std::string::npos) << what << run.err;
        // Messages must name the archive the user asked for and not the temporary file behind it.
        EXPECT_EQ(run.err.find("kac-part"), std::string::npos) << what << run.err;
    }
    // A pack into a missing folder reports it and must not create it.
    EXPECT_FALSE(fs::exists("no-folder"));
}

// A damaged archive: list fails on its data CRC, and extract tells a member
// it lacks from one whose bytes are gone.
TEST_F(ArchiveToolFailures, DamageIsToldApartFromAbsence) {
    ASSERT_EQ(Kac({"pack", "-m", "1", "game.kac", "src"}), 0);
    const Bytes whole = TempFolder::ReadAll("game.kac");
    Bytes changed = whole;
    // XOR with a nonzero value is sure to change the byte. The last byte belongs to the member
    // data, so the header and index still read well and the CRC is what gives the damage away.
    changed.back() ^= 0x5A;
    TempFolder::WriteAll("changed.kac", changed);
    const KacRun list = KacCaptured({"list", "changed.kac"});
    EXPECT_EQ(list.status, 1);
    // The listing itself is still printed and shows the difference; the failure goes to standard
    // error and into the status.
    EXPECT_NE(list.out.find("data CRC     differs"), std::string::npos) << list.out;
    EXPECT_NE(list.err.find("damaged: the data CRC differs"), std::string::npos) << list.err;

    // Cut short: the member stored last lies past the end; the others read.
    TempFolder::WriteAll("short.kac", Bytes(whole.begin(), whole.end() - 16));
    // Cutting the end leaves the index whole, so each name is still found there. The member that
    // lost its bytes must be reported as lying past the end, and no name as absent.
    const KacRun extract = KacCaptured({"extract", "-n", "src", "-C", "out", "short.kac"});
    EXPECT_EQ(extract.status, 1);
    EXPECT_NE(extract.err.find(": its bytes lie past the end of the archive"), std::string::npos) << extract.err;
    EXPECT_EQ(extract.err.find("not in the archive"), std::string::npos) << extract.err;
    // The readme isn't stored last, so it must come out whole although the run fails.
    EXPECT_EQ(TempFolder::ReadAll("out/scenario/readme.txt"), BytesOf("line one\r\nline two\r\n"));
}

}  // namespace
