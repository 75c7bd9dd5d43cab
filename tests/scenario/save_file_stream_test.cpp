// Save files named by full paths open as plain files for reading; anything
// else gives no stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scenario/save_file_stream.h"
#include "tests/fixtures/temp_home.h"

namespace {

TEST(SaveFileStreamTest, AFileOpensForReadingAndAnythingElseGivesNoStream) {
    const TempHome home;
    const std::string file = home.Root() + "/save.sav";
    // The temporary stream closes at the end of this statement, so all eight bytes are in the file
    // before it is opened for reading.
    std::ofstream(file, std::ios::binary) << "SAVEDATA";
    ref_ptr<IKStream> stream = OpenSaveFileStream(file.c_str());
    ASSERT_TRUE(stream.IsValid());
    EXPECT_EQ(stream->GetSize(), 8u);
    char bytes[8] = {};
    EXPECT_EQ(stream->Read(bytes, 8), 8u);
    // The length is given because the buffer has no room for a terminator.
    EXPECT_EQ(std::string(bytes, 8), "SAVEDATA");

    std::filesystem::create_directories(home.Root() + "/folder");
    // The folder is a case of its own because opening a directory for reading can succeed on
    // Linux.
    for (const std::string& path : {std::string(), home.Root() + "/missing.sav", home.Root() + "/folder"})
        EXPECT_FALSE(OpenSaveFileStream(path.c_str()).IsValid()) << path;
    EXPECT_FALSE(OpenSaveFileStream(nullptr).IsValid());
}

}  // namespace
