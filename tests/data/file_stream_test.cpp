/*
 * Checks KLibFileStream on real files in a temporary folder. The fixture gives each test its own
 * folder object and an unopened stream. TempFolder reads and writes files without going through
 * the stream, so the tests see what has reached the file and not what the stream still buffers. A
 * closed stream answers 0 or false and has an empty path.
 */
#include "data/file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "kernel/ref_ptr.h"
#include "tests/data/temp_folder.h"
#include "tests/data/test_bytes.h"

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: declared after the folder, the stream reference is
    // dropped while the folder object still exists.
    TempFolder folder;
    ref_ptr<KLibFileStream> stream = ref_ptr<KLibFileStream>::New();
};

TEST_F(FileStreamTest, WritesAndReadsBackAFile) {
    const std::string path = folder.File("a.bin");
    const auto data = RandomBytes(70000, 1);
    ASSERT_TRUE(stream->Open(path.c_str(), "wb"));
    EXPECT_TRUE(stream->IsOpen());
    EXPECT_EQ(stream->GetPath(), path);
    EXPECT_EQ(stream->Write(data.data(), static_cast<std::uint32_t>(data.size())), data.size());
    stream->Close();
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(stream->GetPath(), "");
    EXPECT_EQ(TempFolder::ReadAll(path), data);

    ASSERT_TRUE(stream->Open(path.c_str(), "rb"));
    // The buffer is ten bytes larger than the file, so Read must return the 70000 it got, not the
    // 70010 asked for.
    std::vector<std::uint8_t> back(data.size() + 10);
    EXPECT_EQ(stream->Read(back.data(), static_cast<std::uint32_t>(back.size())), data.size());
    back.resize(data.size());
    EXPECT_EQ(back, data);
}

TEST_F(FileStreamTest, SeekReturnsTheNewPositionAndGetSizeKeepsIt) {
    const std::string path = folder.File("b.bin");
    TempFolder::WriteAll(path, RandomBytes(1000, 2));
    ASSERT_TRUE(stream->Open(path.c_str(), "rb"));
    EXPECT_EQ(stream->Seek(123), 123u);
    // Asked between Seek and Tell: a size found by moving to the end has to restore position 123.
    EXPECT_EQ(stream->GetSize(), 1000u);
    EXPECT_EQ(stream->Tell(), 123u);
    std::uint8_t byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1), 1u);
    EXPECT_EQ(byte, TempFolder::ReadAll(path)[123]);
}

TEST_F(FileStreamTest, OpenOnAnOpenStreamClosesTheOldFileEvenWhenTheNewOpenFails) {
    const std::string path = folder.File("c.bin");
    ASSERT_TRUE(stream->Open(path.c_str(), "wb"));
    stream->Write("abc", 3);
    // The old file is given up before the new one is tried, so a failed Open leaves the stream
    // closed.
    EXPECT_FALSE(stream->Open(folder.File("missing.bin").c_str(), "rb"));
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(stream->GetPath(), "");
    // The old file was closed, so its buffered bytes reached the disk.
    EXPECT_EQ(TempFolder::ReadAll(path), BytesOf("abc"));
}

TEST_F(FileStreamTest, RefusesWhatIsNoFile) {
    const std::string directory = folder.Path().string();
    // On some platforms fopen with rb succeeds on a folder, so refusing one can take a check of
    // its own.
    for (const char* mode : {"rb", "wb", "r+b"}) {
        EXPECT_FALSE(stream->Open(directory.c_str(), mode)) << mode;
        EXPECT_FALSE(stream->IsOpen());
    }
    EXPECT_FALSE(stream->Open("", "rb"));
    EXPECT_FALSE(stream->Open(nullptr, "rb"));
    EXPECT_FALSE(ref_ptr<KLibFileStream>::New(folder.File("none").c_str(), "rb")->IsOpen());
}

TEST_F(FileStreamTest, EnginePathsMayUseBackslashes) {
    std::filesystem::create_directory(folder.Path() / "sub");
    // If the backslashes were kept as characters of a name, no file would appear in sub.
    const std::string enginePath = folder.Path().string() + "\\sub\\d.bin";
    ASSERT_TRUE(stream->Open(enginePath.c_str(), "wb"));
    stream->Write("xy", 2);
    stream->Close();
    EXPECT_EQ(TempFolder::ReadAll(folder.File("sub/d.bin")), BytesOf("xy"));
}

TEST_F(FileStreamTest, EveryOperationWithoutAFileDoesNothing) {
    std::uint8_t byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1), 0u);
    EXPECT_EQ(stream->Write(&byte, 1), 0u);
    EXPECT_EQ(stream->Seek(10), 0u);
    EXPECT_EQ(stream->GetSize(), 0u);
    EXPECT_EQ(stream->Tell(), 0u);
    stream->Flush();  // flushes every open file of the process
    stream->Close();
    EXPECT_FALSE(stream->CommitAndClose());
}

TEST_F(FileStreamTest, FlushHandsBufferedBytesToTheFile) {
    const std::string path = folder.File("e.bin");
    ASSERT_TRUE(stream->Open(path.c_str(), "wb"));
    stream->Write("hello", 5);
    stream->Flush();
    // The stream is still open here, so Flush alone must have made the bytes visible. The later
    // write goes behind them.
    EXPECT_EQ(TempFolder::ReadAll(path), BytesOf("hello"));
    stream->Write("!", 1);
    EXPECT_TRUE(stream->CommitAndClose());
    EXPECT_EQ(TempFolder::ReadAll(path), BytesOf("hello!"));
}

}  // namespace
