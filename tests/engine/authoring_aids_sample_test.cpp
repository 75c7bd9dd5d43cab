// The table export over the built sample: its project and scripts exported
// and read back with the engine's archive reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/csv_read.h"
#include "data/file_stream.h"
#include "data/mem_stream.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/temp_folder.h"
#include "tests/engine/sample_data_test.h"

namespace {

// Reads from the start whatever the current position, because a stream that has just been written
// stands at its end. The caller's stream is left moved. An empty stream gives an empty vector.
std::vector<std::uint8_t> StreamBytes(IKStream& stream) {
    std::vector<std::uint8_t> bytes(stream.GetSize());
    stream.Seek(0);
    stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

// The binary form of the script as the player reads it.
std::vector<std::uint8_t> ScriptImage(const std::string& name) {
    // The text form of the script is tried first, and the binary form is opened only if that
    // fails. Either way the table is written out again as binary, so both sources can be compared
    // with the exported bytes.
    KLibCsvRead table;
    if (!table.Open(("scenario/" + name + ".csv").c_str())) table.Open(("scenario/" + name + ".bcs").c_str());
    ref_ptr<KLibMemStream> image = ref_ptr<KLibMemStream>::New();
    table.WriteBinary(image.Get());
    return StreamBytes(*image);
}

class AuthoringAidsSampleTest : public SamplePicturesTest {};

TEST_F(AuthoringAidsSampleTest, TheExportReadsBackAsTheProjectAndItsScripts) {
    TempFolder folder;
    const std::string target = folder.File("tables.kac");
    ASSERT_EQ(player->ExportTables(target.c_str()), S_OK);

    ref_ptr<KLibArchive> archive = ref_ptr<KLibArchive>::New();
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    // The file is opened anew for reading, so the checks see what was written to disk.
    ASSERT_TRUE(file->Open(target.c_str(), "rb"));
    ASSERT_EQ(archive->Open(file.Get()), S_OK);
    EXPECT_EQ(archive->GetVersion(), 110);

    // The expected bytes come from saving the player's own project node, which the member must
    // match exactly.
    ref_ptr<KLibMemStream> project = ref_ptr<KLibMemStream>::New();
    player->GetScenarioNode()->Save(project.Get());
    ref_ptr<IKStream> tabledata = OpenMemberOf(archive.Get(), "tabledata");
    ASSERT_TRUE(tabledata.IsValid());
    EXPECT_EQ(StreamBytes(*tabledata), StreamBytes(*project));

    IKCDBDataStringArray* files = player->GetScenarioNode()->GetOrCreateStringArray("project/files");
    ASSERT_NE(files, nullptr);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_GT(files->GetCount(), 0);
    // One member for each script and one for tabledata: three scripts would make four entries.
    // Together with the loop this rules out extra members.
    EXPECT_EQ(archive->Entries().size(), static_cast<std::size_t>(files->GetCount()) + 1);
    for (std::int32_t i = 0; i < files->GetCount(); ++i) {
        const std::string name = files->Get(i);
        SCOPED_TRACE(name);
        ref_ptr<IKStream> member = OpenMemberOf(archive.Get(), name);
        // Stops before a missing member is dereferenced; the trace above names the script
        // concerned.
        ASSERT_TRUE(member.IsValid());
        const std::vector<std::uint8_t> expected = ScriptImage(name);
        EXPECT_EQ(StreamBytes(*member), expected);
    }
}

}  // namespace
