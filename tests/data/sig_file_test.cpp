// Integrity sidecar files: the record Make writes and the times it gives the
// sidecar, every answer of Check with its text, the progress reports, and
// files too large for the 32-bit CRC path.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/sig_file.h"
#include "platform/files/file_facts.h"
#include "tests/data/failing_buffers.h"
#include "tests/data/temp_folder.h"
#include "tests/data/test_bytes.h"

namespace {

// 1000 * kSecond moves a time back by 16 minutes 40 seconds, 2 * kSecond moves it on by two
// seconds. The count of ten million to the second makes one unit 100 ns.
constexpr std::uint64_t kSecond = 10000000;  // in file-time units

// Keeps the (done, size) pairs in the order they arrive, so a test can compare the whole sequence,
// or take an empty list as proof that the callback was not called.
struct ProgressLog {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
    void On(std::uint32_t done, std::uint32_t size) { calls.emplace_back(done, size); }
};

// Reads the least significant byte first: 78 56 34 12 gives 0x12345678. The top byte is cast
// before its shift because a byte promotes to int, where 0x80 << 24 would not fit. The caller must
// make sure that at + 3 is inside the vector.
std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// googletest builds a new fixture for each test, so each one starts with its own 5000-byte data
// file. The sidecar is just a name at this point; it comes into being when a test calls Make or
// writes it.
class SigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.File("data.bin");
        // Check is given this name alone, so the checked file has to follow from it: the path
        // without the six characters of ".sig.$".
        sidecar = path + ".sig.$";
        content = RandomBytes(5000, 7);
        TempFolder::WriteAll(path, content);
        // A fixed time in the past, so that any rewrite shows.
        original = platform::GetFileFacts(path).lastWriteTime - 1000 * kSecond;
        // The times must be set after the write above, which would otherwise leave the file dated
        // now. A fatal failure here makes googletest skip the test body.
        ASSERT_TRUE(platform::SetFileTimes(path, original, original));
    }

    // Sets both file times to the same value. The ASSERT leaves just this helper when it fails;
    // the calling test is marked as failed but runs on.
    void SetWriteTime(std::uint64_t time) { ASSERT_TRUE(platform::SetFileTimes(path, time, time)); }

    TempFolder folder;
    std::string path;
    std::string sidecar;
    std::vector<std::uint8_t> content;
    std::uint64_t original = 0;
    KLibSigFile sig;
};

TEST_F(SigFileTest, MakeWritesTheRecordAndGivesTheSidecarTheFilesTimes) {
    // Taken before anything reads the files: a read may move their access times.
    const platform::FileFacts file = platform::GetFileFacts(path);
    ASSERT_EQ(sig.Make(path.c_str(), nullptr), S_OK);
    EXPECT_EQ(sig.GetErrorText(), "");
    // Taken before ReadAll opens the sidecar, since that read could move the access time compared
    // below.
    const platform::FileFacts side = platform::GetFileFacts(sidecar);
    EXPECT_EQ(side.lastWriteTime, file.lastWriteTime);
    EXPECT_EQ(side.lastAccessTime, file.lastAccessTime);
    const auto record = TempFolder::ReadAll(sidecar);
    // The record is the write time in bytes 0 to 7 with its low half first, the size at 8, zero at
    // 12 for a file this small, and the CRC at 16: 16 + 4 = 20 bytes.
    ASSERT_EQ(record.size(), 20u);
    EXPECT_EQ(GetU32(record, 0) | (static_cast<std::uint64_t>(GetU32(record, 4)) << 32), file.lastWriteTime);
    EXPECT_EQ(GetU32(record, 8), content.size());
    EXPECT_EQ(GetU32(record, 12), 0u);
    EXPECT_EQ(GetU32(record, 16), crc32(0, content.data(), static_cast<uInt>(content.size())));

    EXPECT_EQ(sig.Check(sidecar.c_str(), nullptr), KLibSigFile::kMatch);
    EXPECT_EQ(sig.GetErrorText(), "");
}

// The name becomes part of the test's name, so it must be unique within the suite and made of
// letters, digits or underscores.
struct ChangeCase {
    const char* name;
    bool changeContent;
    bool changeTime;
    int expected;
    const char* text;
};

// Takes SigFileTest for the files and WithParamInterface for GetParam. TestWithParam would not do
// here, as it brings a second ::testing::Test base.
class SigFileChange : public SigFileTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SigFileChange, CheckTellsWhatChanged) {
    const ChangeCase& c = GetParam();
    ASSERT_EQ(sig.Make(path.c_str(), nullptr), S_OK);
    if (c.changeContent) {
        // XOR with a non-zero value is sure to change the byte, and the size stays at 5000. Damage
        // confined to one byte always changes a CRC-32, so the case cannot pass for a match by
        // chance.
        content[100] ^= 0x5A;
        TempFolder::WriteAll(path, content);
    }
    // Comes after the rewrite, which dates the file now. Putting back the original time leaves the
    // content as the sole difference in the "Content" case.
    SetWriteTime(c.changeTime ? original + 2 * kSecond : original);
    EXPECT_EQ(sig.Check(sidecar.c_str(), nullptr), c.expected);
    EXPECT_EQ(sig.GetErrorText(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SigFileChange,
    ::testing::Values(ChangeCase{"Nothing", false, false, KLibSigFile::kMatch, ""},
                      ChangeCase{"Content", true, false, KLibSigFile::kCrcDiffers, "CRC not match."},
                      ChangeCase{"Time", false, true, KLibSigFile::kTimeDiffers, "file time not match."},
                      ChangeCase{"Both", true, true, KLibSigFile::kCrcAndTimeDiffer,
                                 "CRC not match. file time notmatch."}),
    [](const auto& info) { return std::string(info.param.name); });

// A CRC that could not be computed is never recorded nor compared: a sidecar
// made from it would match any file of the same size.
class SigFileBufferFailure : public SigFileTest, public ::testing::WithParamInterface<BufferFailure> {};

TEST_P(SigFileBufferFailure, MakeWritesNoSidecarAndAChangedFileIsNeverMatched) {
    // Stays in force to the end of the test, so the final Check runs under the failure too. With
    // no sidecar written, any answer but kMatch is accepted there.
    const FailingBuffers failing(GetParam());
    EXPECT_EQ(sig.Make(path.c_str(), nullptr), E_FAIL);
    EXPECT_EQ(sig.GetErrorText(), "CRC calculation failed. ( StreamCrc )");
    EXPECT_FALSE(std::filesystem::exists(sidecar));

    content[100] ^= 0x5A;
    TempFolder::WriteAll(path, content);
    SetWriteTime(original);
    EXPECT_NE(sig.Check(sidecar.c_str(), nullptr), KLibSigFile::kMatch);
}

TEST_P(SigFileBufferFailure, CheckSaysTheCrcFailedInsteadOfComparing) {
    ASSERT_EQ(sig.Make(path.c_str(), nullptr), S_OK);
    // The unchanged pass comes first because the changed byte is not put back. Size and time agree
    // with the record in both passes, so the CRC alone is left to decide, and even an untouched
    // file must not be reported as matching.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        if (changed) content[100] ^= 0x5A;
        TempFolder::WriteAll(path, content);
        SetWriteTime(original);
        // Created after Make, which needs its buffers to succeed, and anew in each pass.
        const FailingBuffers failing(GetParam());
        EXPECT_EQ(sig.Check(sidecar.c_str(), nullptr), KLibSigFile::kCrcFailed);
        EXPECT_EQ(sig.GetErrorText(), "CRC calculation failed. ( StreamCrc )");
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, SigFileBufferFailure,
                         ::testing::Values(BufferFailure::kNoInterfaceMng, BufferFailure::kNoMemory),
                         [](const auto& info) { return BufferFailureName(info.param); });

// The file grows from 5000 to 5001 bytes and gets its old time back, so the size is all that Check
// can object to. A silent callback shows that it answered without starting on the content.
TEST_F(SigFileTest, ADifferentSizeCountsAsADifferentCrcWithoutReadingTheFile) {
    ASSERT_EQ(sig.Make(path.c_str(), nullptr), S_OK);
    content.push_back(1);
    TempFolder::WriteAll(path, content);
    SetWriteTime(original);
    ProgressLog progress;
    auto callback = MakeCallback(&progress, &ProgressLog::On);
    EXPECT_EQ(sig.Check(sidecar.c_str(), callback.Get()), KLibSigFile::kCrcDiffers);
    EXPECT_TRUE(progress.calls.empty()) << "no CRC was computed";
}

TEST_F(SigFileTest, BadSidecarsGiveFive) {
    // A size of zero or more makes a sidecar of that many zero bytes, and -2 puts a folder in its
    // place. The sizes 19 and 21 lie on either side of the one valid size, 20.
    struct Case {
        const char* name;
        int size;  // -1: no sidecar
        const char* text;
    };
    const Case cases[] = {
        {"missing", -1, "Signature file Open error. (CreateFile)"},
        {"19 bytes", 19, "Invalid Signature file size."},
        {"21 bytes", 21, "Invalid Signature file size."},
        {"a folder", -2, "Signature file Open error. (CreateFile)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left, file or folder, and does nothing if there is
        // none. Without it the "missing" state could not be relied on, nor could a folder be
        // created over the 21-byte file.
        std::filesystem::remove_all(sidecar);
        if (c.size >= 0) TempFolder::WriteAll(sidecar, std::vector<std::uint8_t>(static_cast<std::size_t>(c.size)));
        if (c.size == -2) std::filesystem::create_directory(sidecar);
        EXPECT_EQ(sig.Check(sidecar.c_str(), nullptr), KLibSigFile::kSidecarBad);
        EXPECT_EQ(sig.GetErrorText(), c.text);
    }
}

TEST_F(SigFileTest, AMissingCheckedFileGivesTwo) {
    ASSERT_EQ(sig.Make(path.c_str(), nullptr), S_OK);
    // Removed after Make, which has to read it. The sidecar itself stays valid, so the answer
    // concerns the target and not the record.
    std::filesystem::remove(path);
    EXPECT_EQ(sig.Check(sidecar.c_str(), nullptr), KLibSigFile::kTargetMissing);
    EXPECT_EQ(sig.GetErrorText(), "Target file Opn error. (FindFirstFile)");
}

TEST_F(SigFileTest, ASidecarPathTooShortToNameAFileGivesTwo) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    // "ab" is shorter than the suffix that would be cut off, so no target name is left. The 20
    // bytes give the sidecar a valid size, which keeps Check from stopping at kSidecarBad.
    TempFolder::WriteAll("ab", std::vector<std::uint8_t>(20));
    const int result = sig.Check("ab", nullptr);
    const std::string text = sig.GetErrorText();
    // The working folder belongs to the whole process, so it is put back before the results are
    // compared. It was changed because a two-character path has to be relative.
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, KLibSigFile::kTargetMissing);
    EXPECT_EQ(text, "Target file Opn error. (FindFirstFile)");
}

TEST_F(SigFileTest, MakeRefusesWhatItCannotRecord) {
    const std::string missing = folder.File("missing.bin");
    EXPECT_EQ(sig.Make(missing.c_str(), nullptr), E_FAIL);
    // Error 2 means "file not found".
    EXPECT_EQ(sig.GetErrorText(), "Get file information failed. (FindFirstFile) : 0x2");

    const std::string looksLikeSidecar = folder.File("other.sig.$");
    TempFolder::WriteAll(looksLikeSidecar, std::vector<std::uint8_t>(20));
    EXPECT_EQ(sig.Make(looksLikeSidecar.c_str(), nullptr), E_FAIL);
    EXPECT_EQ(sig.GetErrorText(), "target file is sigunature file.");
    TempFolder::WriteAll(looksLikeSidecar, std::vector<std::uint8_t>(21));
    EXPECT_EQ(sig.Make(looksLikeSidecar.c_str(), nullptr), S_OK) << "only a 20-byte file is taken for a sidecar";

    const std::string subfolder = folder.File("sub");
    std::filesystem::create_directory(subfolder);
    // A folder gets past the file-information step that stopped the missing file and is refused
    // when it is opened, hence the different text.
    EXPECT_EQ(sig.Make(subfolder.c_str(), nullptr), E_FAIL);
    EXPECT_EQ(sig.GetErrorText(), "Target file Open error. ( FileStream )");
}

TEST_F(SigFileTest, MakeFailsWhenTheSidecarCannotBeWritten) {
    std::filesystem::create_directory(sidecar);  // in the way of the sidecar file
    EXPECT_EQ(sig.Make(path.c_str(), nullptr), E_FAIL);
    EXPECT_EQ(sig.GetErrorText(), "Signature file Open error. (CreateFile)");
}

TEST_F(SigFileTest, FilesOfFourGibibytesOrMoreAreRefused) {
    // Sparse: takes no room on the disk.
    const std::string large = folder.File("large.bin");
    TempFolder::WriteAll(large, {1});
    // This is 2^32 + 1. Cut to 32 bits it would be 1, and the file would pass for a one-byte one,
    // so the test fails if the size is ever narrowed before it is examined.
    std::filesystem::resize_file(large, 0x100000001ull);
    EXPECT_EQ(sig.Make(large.c_str(), nullptr), E_FAIL);
    EXPECT_EQ(sig.GetErrorText(), "Target file Open error. ( FileStream )");
    EXPECT_FALSE(std::filesystem::exists(large + ".sig.$"));

    TempFolder::WriteAll(large + ".sig.$", std::vector<std::uint8_t>(20));
    // The record of zeros gives a size of 0, which cannot fit this file either. The answer is
    // still kTargetMissing, so the failure to open comes ahead of the size comparison.
    EXPECT_EQ(sig.Check((large + ".sig.$").c_str(), nullptr), KLibSigFile::kTargetMissing);
    EXPECT_EQ(sig.GetErrorText(), "Target file Open error.(FileStream)");
}

TEST_F(SigFileTest, ProgressIsToldAfterEachMebibyte) {
    // Three full mebibytes and 10 bytes over, 3145738 in all: three reports at whole mebibytes and
    // a fourth for the short rest, where done equals size.
    const std::uint32_t size = 3 * 1024 * 1024 + 10;
    TempFolder::WriteAll(path, RandomBytes(size, 3));
    ProgressLog progress;
    auto callback = MakeCallback(&progress, &ProgressLog::On);
    ASSERT_EQ(sig.Make(path.c_str(), callback.Get()), S_OK);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
        {0x100000, size}, {0x200000, size}, {0x300000, size}, {size, size}};
    EXPECT_EQ(progress.calls, expected);
    // The log appends, so without this the second run would be compared with eight entries instead
    // of four.
    progress.calls.clear();
    EXPECT_EQ(sig.Check(sidecar.c_str(), callback.Get()), KLibSigFile::kMatch);
    EXPECT_EQ(progress.calls, expected);
}

}  // namespace
