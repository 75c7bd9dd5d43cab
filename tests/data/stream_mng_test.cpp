/*
 * Tests virtual paths in two stages: first the string rules that clean, split and judge a path,
 * then the manager that follows one to a stream. The manager goes through a path component by
 * component, across mounted names, folders on disk and archive files, which stand in a path like
 * folders. Query tells what kind of thing a path leads to, and Open hands out the stream. The
 * manager tests use relative paths, so the fixture gives each its own working folder. The last
 * test goes through the process-wide manager instead of the fixture's.
 */
#include "data/stream_mng.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/stream_mng_path.h"
#include "kernel/if_singleton.h"
#include "kernel/ref_ptr.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/temp_folder.h"
#include "tests/data/test_bytes.h"

namespace stream_mng_test {

// ---------------------------------------------------------------- path rules

struct PathCase {
    std::string in;
    std::string out;
};

TEST(VirtualPath, Normalisation) {
    // Backslashes become slashes and runs shrink to one, so the five separators in the third case
    // end as a single "/". At the very start two are kept: three backslashes give "//x", while a
    // lone "/" stays alone. Text is read as double-byte characters, in which 0x95 claims the byte
    // after it.
    const PathCase cases[] = {
        {"", ""},
        {"a\\b", "a/b"},
        {"a//\\//b/", "a/b/"},
        {"//srv//x", "//srv/x"},
        {"\\\\\\x", "//x"},
        {"/x", "/x"},
        {"Pic/A.png", "Pic/A.png"},          // case kept
        {"\x95\x5C/x", "\x95\x5C/x"},        // 0x5C as a trail byte is no separator
        {"a/\x95", "a/\x95"},                // a lone lead byte at the end
    };
    for (const PathCase& c : cases) {
        std::string path = c.in;
        NormalizeVirtualPath(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
    std::string folder = "pic";
    // Does the same for a folder and makes sure that it ends with a separator, so a component can
    // be appended directly.
    NormalizeFolderPath(folder);
    EXPECT_EQ(folder, "pic/");
}

TEST(VirtualPath, SplittingComponents) {
    struct SplitCase {
        std::string path;
        std::vector<std::string> components;
    };
    // A component keeps its separator, so joining the parts gives the path again, and a part
    // without one can only be the last. The server prefix "//srv/" counts as one component.
    const SplitCase cases[] = {
        {"a/b/c", {"a/", "b/", "c"}},
        {"a/b/", {"a/", "b/"}},
        {"/a", {"/", "a"}},
        {"//srv/x", {"//srv/", "x"}},
        {"\x95\x5C/x", {"\x95\x5C/", "x"}},
        {"a\x95", {"a\x95"}},
        {"", {}},
    };
    for (const SplitCase& c : cases) {
        // A copy, because each call cuts the component it returns off the front. When nothing is
        // left the call returns false and empties the component.
        std::string remainder = c.path;
        std::string component;
        std::vector<std::string> components;
        while (SplitFirstPathComponent(remainder, component)) components.push_back(component);
        EXPECT_EQ(components, c.components) << c.path;
        EXPECT_TRUE(component.empty());
    }
}

TEST(VirtualPath, OnlyWhatFollowsTheLastBarCounts) {
    EXPECT_EQ(WorkingVirtualPath("x|pic/a.png"), "pic/a.png");
    // Cutting and normalising happen together: "c" and "d" are parted by two backslashes here and
    // by one slash in the result.
    EXPECT_EQ(WorkingVirtualPath("a|b|c\\\\d"), "c/d");
    EXPECT_EQ(WorkingVirtualPath("\x81|x"), "\x81|x");  // "|" as a trail byte
    EXPECT_EQ(WorkingVirtualPath("abc|"), "");
}

TEST(VirtualPath, PathsFromDataStayInside) {
    // Any component that is exactly ".." is refused, even in "a/..", which would not leave the
    // starting folder. A leading separator of either kind is refused too.
    const char* refused[] = {"../x", "pic/../../x", "/etc/passwd", "//x", "a/..", "\\x", "x|../y", "a\\..\\b"};
    for (const char* path : refused) EXPECT_FALSE(IsContainedVirtualPath(path)) << path;
    // Names that merely contain dots, such as "..b" and "...", are ordinary. In "..|pic/a.png" the
    // dots stand before the bar and are dropped, whereas "x|../y" above has them in the part that
    // counts.
    const char* accepted[] = {"x", "pic/a.png", "..|pic/a.png", "a/..b/c", "a/.../c", ".x", "a/./b", ""};
    for (const char* path : accepted) EXPECT_TRUE(IsContainedVirtualPath(path)) << path;
}

// ---------------------------------------------------------------- resolution

// Runs each test in a fresh temporary working folder with a fresh manager.
class StreamMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        // Changed before the manager is made, so that it finds the test's folder as the working
        // folder from the start.
        std::filesystem::current_path(folder.Path());
        mng = ref_ptr<KLibStreamMng>::New();
    }
    // googletest calls this before it destroys the fixture, so the process has left the temporary
    // folder by the time the folder member goes away.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    static void WriteFile(const std::string& path, const Bytes& bytes) {
        const std::filesystem::path file(path);
        // A bare name such as "plain.bin" has no parent path, so there is no folder to create for
        // it.
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
        TempFolder::WriteAll(path, bytes);
    }
    static void WriteArchiveFile(const std::string& path, const std::vector<ArchiveMember>& members) {
        WriteFile(path, WriteArchive(kArchiveVersion110, members));
    }

    Bytes Read(const char* path) {
        IKStream* raw = nullptr;
        if (FAILED(mng->Open(path, &raw)) || !raw) return BytesOf("<none>");
        ref_ptr<IKStream> stream;
        stream.ResetCom(raw);
        // Open hands over one reference and the smart pointer holds its own, so the first is given
        // back here. The stream then ends with the smart pointer.
        raw->Release();
        return ReadRest(stream.Get());
    }

    TempFolder folder;
    ref_ptr<KLibStreamMng> mng;

private:
    std::filesystem::path m_previous;
};

// The archive's file name is followed by a slash like a folder's, and the rest of the path names
// the member. Query gives different results for the two kinds, while Open treats them alike.
TEST_F(StreamMngTest, PlainFilesAndArchiveMembers) {
    WriteFile("dir/sub/f.txt", BytesOf("file"));
    WriteArchiveFile("dir/data.kac", {{"sub/m.txt", BytesOf("member")}, {"top.png", BytesOf("picture")}});
    EXPECT_EQ(mng->Query("dir/sub/f.txt"), kStreamMngFile);
    EXPECT_EQ(Read("dir/sub/f.txt"), BytesOf("file"));
    EXPECT_EQ(mng->Query("dir/data.kac/sub/m.txt"), kStreamMngMember);
    EXPECT_EQ(Read("dir/data.kac/sub/m.txt"), BytesOf("member"));
    EXPECT_EQ(Read("dir\\data.kac\\SUB\\M.TXT"), BytesOf("member"));  // the member name ignores case
    EXPECT_EQ(Read("dir\\\\sub//f.txt"), BytesOf("file"));
    EXPECT_EQ(Read("junk|dir/sub/f.txt"), BytesOf("file"));
}

// A FIFO, as a file or as an archive, fails at once: nothing waits for a
// writer.
TEST_F(StreamMngTest, ResultsOfMissingAndUnopenablePaths) {
    WriteFile("dir/sub/f.txt", BytesOf("file"));
    WriteFile("plain.bin", BytesOf("not an archive"));
    WriteArchiveFile("data.kac", {{"m.txt", BytesOf("member")}});
    ASSERT_EQ(mkfifo("pipe.kac", 0600), 0);
    // kStreamMngWalkedOut means that the path ran out among the folders on disk without meeting a
    // file or an archive, as for "dir/sub/" or the empty path. kStreamMngFailed means that
    // something was met but gave no stream, such as a folder taken as a file or an archive without
    // that member.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"pipe.kac", kStreamMngFailed},
        {"pipe.kac/m.txt", kStreamMngFailed},
        {"dir/missing/f.txt", kStreamMngWalkedOut},  // a middle component missing
        {"dir/sub/missing.txt", kStreamMngWalkedOut},
        {"dir/sub/", kStreamMngWalkedOut},
        {"dir/sub", kStreamMngFailed},               // a folder as the last component
        {"plain.bin/x", kStreamMngFailed},           // past a file that is no archive
        {"data.kac/missing.txt", kStreamMngFailed},
        {"data.kac/", kStreamMngFailed},
        {"", kStreamMngWalkedOut},
    };
    for (const auto& [path, result] : cases) {
        EXPECT_EQ(mng->Query(path), result) << path;
        IKStream* raw = nullptr;
        // Open does not pass on the difference: both results become E_FAIL, with the pointer left
        // null.
        EXPECT_EQ(mng->Open(path, &raw), E_FAIL) << path;
        EXPECT_EQ(raw, nullptr);
    }
}

TEST_F(StreamMngTest, PathsFromDataThatLeaveTheirFoldersAreRefused) {
    WriteFile("inside/f.txt", BytesOf("file"));
    // Names a file that exists, as "inside/../inside/f.txt" does, so these refusals come from the
    // form of the path and not from a missing file.
    const std::string outside = (folder.Path() / "inside" / "f.txt").string();
    for (const std::string& path : {std::string("inside/../inside/f.txt"), std::string("../x"),
                                    std::string("inside/../../x"), outside, "/" + outside, std::string("//x")}) {
        EXPECT_EQ(mng->Query(path.c_str()), kStreamMngFailed) << path;
        IKStream* raw = nullptr;
        EXPECT_EQ(mng->Open(path.c_str(), &raw), E_FAIL) << path;
        IKArchive* archive = nullptr;
        EXPECT_EQ(mng->OpenArchive(path.c_str(), &archive), E_FAIL) << path;
    }
    // The engine's own paths may be absolute.
    EXPECT_EQ(mng->Resolve(outside.c_str(), nullptr, true), kStreamMngFile);
}

TEST_F(StreamMngTest, MountedFoldersTryTheirTargetsInOrder) {
    WriteArchiveFile("one.kac", {{"a.png", BytesOf("one a")}});
    WriteArchiveFile("two.kac", {{"a.png", BytesOf("two a")}, {"b.png", BytesOf("two b")}});
    ASSERT_EQ(mng->AddArchive("pic", "one.kac"), S_OK);
    ASSERT_EQ(mng->AddArchive("pic", "two.kac"), S_OK);
    // Both archives hold "a.png" and the one added first wins. "b.png" is missing from the first,
    // so the search goes on to the second; a name found in neither fails.
    EXPECT_EQ(Read("pic/a.png"), BytesOf("one a"));
    EXPECT_EQ(Read("pic/b.png"), BytesOf("two b"));
    EXPECT_EQ(mng->Query("pic/c.png"), kStreamMngFailed);

    ASSERT_EQ(mng->Mount("pic", "two.kac"), S_OK);  // replaces the list
    EXPECT_EQ(Read("pic/a.png"), BytesOf("two a"));
    EXPECT_EQ(mng->MountTargets("pic"), std::vector<std::string>{"two.kac/"});
}

TEST_F(StreamMngTest, AMountedNameHidesTheRealFolderButNotASingleComponent) {
    WriteArchiveFile("data.kac", {{"a.png", BytesOf("archived")}});
    WriteFile("pic/only-on-disk.png", BytesOf("disk"));
    WriteFile("scenario", BytesOf("a file named like a mount"));
    mng->AddArchive("pic", "data.kac");
    mng->AddArchive("scenario", "data.kac");
    // The file is there on disk, but once "pic" is mounted the search does not fall back to the
    // real folder.
    EXPECT_EQ(mng->Query("pic/only-on-disk.png"), kStreamMngFailed);
    EXPECT_EQ(Read("pic/a.png"), BytesOf("archived"));
    // Without a separator behind it "scenario" is the last component, a file name, and file names
    // are not looked up among the mounts.
    EXPECT_EQ(Read("scenario"), BytesOf("a file named like a mount"));
    EXPECT_EQ(mng->Query("pic"), kStreamMngFailed);  // the real folder, as a file
}

TEST_F(StreamMngTest, MountTargetsAndKeys) {
    mng->AddArchive("pic", "data.kac");
    // Adding the same target again gives a second entry; the list is not freed of duplicates. Each
    // target is stored normalised with a closing slash, and data.kac does not have to exist yet,
    // as it is written further down.
    mng->AddArchive("pic", "data.kac/");
    mng->AddArchive("pic", "data.kac\\\\parts");
    EXPECT_EQ(mng->MountTargets("pic"), (std::vector<std::string>{"data.kac/", "data.kac/", "data.kac/parts/"}));

    WriteArchiveFile("data.kac", {{"a.png", BytesOf("archived")}, {"parts/p.png", BytesOf("part")}});
    mng->AddArchive("only/", "data.kac");  // a key with its separator never matches
    EXPECT_EQ(mng->Query("only/a.png"), kStreamMngWalkedOut);
    // A target may be a folder inside an archive: "parts/p.png" is then looked up as
    // "data.kac/parts/p.png".
    mng->Mount("parts", "data.kac/parts");
    EXPECT_EQ(Read("parts/p.png"), BytesOf("part"));
}

TEST_F(StreamMngTest, AnAbsoluteMountTargetServesRelativePaths) {
    WriteArchiveFile("store/data.kac", {{"a.png", BytesOf("archived")}});
    const std::string target = (folder.Path() / "store" / "data.kac").string();
    // The ban on absolute paths applies to the path that is asked for, here "pic/a.png", and not
    // to the target behind the mount.
    mng->Mount("pic", target.c_str());
    EXPECT_EQ(Read("pic/a.png"), BytesOf("archived"));
}

TEST_F(StreamMngTest, ArchivesAreCachedByTheirRealPath) {
    WriteArchiveFile("dir/data.kac", {{"sub/m.txt", BytesOf("member")}});
    // The cache does not exist until a path has led into an archive, so a new manager returns
    // null.
    EXPECT_EQ(mng->ArchiveCacheForTesting(), nullptr);
    EXPECT_EQ(mng->Query("dir/data.kac/sub/m.txt"), kStreamMngMember);
    IKIfCash1* cache = mng->ArchiveCacheForTesting();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetLimit(), KLibStreamMng::kArchiveCacheBudget);
    IUnknown* first = nullptr;
    // The key is the archive's path with backslashes, although the query above used slashes.
    ASSERT_EQ(cache->Find("dir\\data.kac", &first), S_OK);
    EXPECT_EQ(Read("dir/data.kac/sub/m.txt"), BytesOf("member"));
    IUnknown* second = nullptr;
    ASSERT_EQ(cache->Find("dir\\data.kac", &second), S_OK);
    // Equal pointers show that the second read used the archive already open. The comparison is
    // reliable because the first reference is still held, so no new object can have taken its
    // address.
    EXPECT_EQ(first, second);
    // Find hands out a reference with each success, so both must be given back.
    first->Release();
    second->Release();
}

TEST_F(StreamMngTest, TheCacheKeepsAtMostTwentyArchives) {
    std::vector<std::string> keys;
    for (int i = 0; i < 21; ++i) {
        const std::string name = "a" + std::to_string(i) + ".kac";
        // Each member holds its archive's own name, so a read served from the wrong archive would
        // show up.
        WriteArchiveFile(name, {{"m.txt", BytesOf(name)}});
        EXPECT_EQ(Read((name + "/m.txt").c_str()), BytesOf(name));
        keys.push_back(name);
    }
    int kept = 0;
    // The archives lie directly in the working folder, so key and file name are the same. With 21
    // opened and 20 kept, exactly one has been dropped; which one is left open, except that it is
    // not the newest.
    for (const std::string& key : keys) kept += mng->ArchiveCacheForTesting()->Contains(key.c_str()) ? 1 : 0;
    EXPECT_EQ(kept, 20);
    EXPECT_TRUE(mng->ArchiveCacheForTesting()->Contains("a20.kac"));  // the newest stays
}

TEST_F(StreamMngTest, NamesOnDiskAreFoundWithoutRegardToCase) {
    WriteFile("PIC/A.PNG", BytesOf("upper"));
    WriteFile("mixed/Read.Me", BytesOf("one"));
    // Needs a file system that tells case apart. On one that does not, this file and the next
    // would be the same, and the checks for the exact name could not hold.
    WriteFile("both/a.txt", BytesOf("lower"));
    WriteFile("both/A.txt", BytesOf("upper"));
    WriteFile("several/aB.txt", BytesOf("aB"));
    WriteFile("several/Ab.txt", BytesOf("Ab"));
    WriteArchiveFile("Data.KAC", {{"m.txt", BytesOf("member")}});
    EXPECT_EQ(Read("pic/a.png"), BytesOf("upper"));
    EXPECT_EQ(Read("MIXED/read.me"), BytesOf("one"));
    EXPECT_EQ(Read("both/a.txt"), BytesOf("lower"));  // the exact name first
    EXPECT_EQ(Read("both/A.txt"), BytesOf("upper"));
    // Neither file has exactly this name. "Ab" comes before "aB" because "A" is 0x41 and "a" is
    // 0x61.
    EXPECT_EQ(Read("several/ab.txt"), BytesOf("Ab"));  // the first in byte order
    EXPECT_EQ(Read("data.kac/m.txt"), BytesOf("member"));
    // Read as a pattern, "pi?" would fit the folder PIC, which does hold this file. It is taken
    // literally, so no such folder is found.
    EXPECT_EQ(mng->Query("pi?/a.png"), kStreamMngWalkedOut);  // no wildcards
    EXPECT_EQ(mng->Query("*/a.png"), kStreamMngWalkedOut);
}

TEST_F(StreamMngTest, OpenArchiveGivesAnUncachedReader) {
    WriteArchiveFile("data.kac", {{"m.txt", BytesOf("member")}});
    IKArchive* raw = nullptr;
    ASSERT_EQ(mng->OpenArchive("data.kac", &raw), S_OK);
    ref_ptr<IKArchive> archive;
    archive.ResetCom(raw);
    raw->Release();
    EXPECT_EQ(ReadRest(OpenMemberOf(archive.Get(), "m.txt").Get()), BytesOf("member"));
    // The reader was opened and used, yet left no entry behind, unlike an archive reached through
    // a path given to Open.
    EXPECT_FALSE(mng->ArchiveCacheForTesting()->Contains("data.kac"));
    WriteFile("plain.bin", BytesOf("not an archive"));
    EXPECT_EQ(mng->OpenArchive("plain.bin", &raw), E_FAIL);
}

TEST_F(StreamMngTest, TwoThreadsReadMembersOfOneArchiveAtOnce) {
    std::vector<ArchiveMember> members;
    // Sizes run from 20000 to 27000 bytes and the seeds differ, so bytes mixed up between two
    // members cannot go unnoticed.
    for (int i = 0; i < 8; ++i)
        members.push_back(
            {"m" + std::to_string(i) + ".png", RandomBytes(20000 + i * 1000, static_cast<std::uint32_t>(i))});
    WriteArchiveFile("data.kac", members);
    mng->Mount("pic", "data.kac");

    // Both threads count their errors here, and the total is judged once after the join. The other
    // shared data, the member list and the mount, is set up before the worker starts.
    std::atomic<int> wrong{0};
    auto reader = [&](int offset) {
        for (int round = 0; round < 40; ++round) {
            // With offsets 0 and 3 the threads read different members in the same round. 40 rounds
            // over 8 members take each thread through every member five times.
            const ArchiveMember& member = members[static_cast<std::size_t>(round + offset) % members.size()];
            IKStream* raw = nullptr;
            if (FAILED(mng->Open(("pic/" + member.name).c_str(), &raw)) || !raw) {
                ++wrong;
                continue;
            }
            // Small reads, so that the two threads' reads interleave.
            Bytes bytes;
            std::uint8_t piece[1000];
            while (std::uint32_t got = raw->Read(piece, sizeof(piece))) bytes.insert(bytes.end(), piece, piece + got);
            raw->Release();
            if (bytes != member.bytes) ++wrong;
        }
    };
    std::thread worker(reader, 3);
    reader(0);
    // Must come before the test ends, because the lambda refers to the test's local variables.
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(StreamMngTest, OpenStreamByPathUsesThePublishedManager) {
    WriteArchiveFile("data.kac", {{"m.txt", BytesOf("member")}});
    // This is the manager shared by the whole process, not the fixture's mng. What is mounted on
    // it can outlast the test, hence a mount name of its own.
    IKStreamMng* published = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    ASSERT_NE(published, nullptr);
    published->Mount("published-test", "data.kac");
    ref_ptr<IKStream> stream = OpenStreamByPath("published-test/m.txt");
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadRest(stream.Get()), BytesOf("member"));
    // Failure is reported as an empty pointer, with no distinction between a missing member and a
    // path refused for its form.
    EXPECT_FALSE(OpenStreamByPath("published-test/none.txt"));
    EXPECT_FALSE(OpenStreamByPath("../escape.txt"));
}

}  // namespace stream_mng_test
