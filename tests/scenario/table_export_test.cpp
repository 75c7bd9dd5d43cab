// The table export: the project tree and the listed scripts packed into a
// version-1.10 archive, read back with the engine's archive reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/csv_read.h"
#include "data/file_stream.h"
#include "data/stream_mng.h"
#include "kernel/if_singleton.h"
#include "tests/data/archive_test_support.h"
#include "tests/data/temp_folder.h"
#include "tests/scenario/scenario_test_support.h"

namespace {

// Each test gets its own temporary folder, with the scripts in its "scenario" subfolder and the
// exported archive beside that subfolder. A listing of the top folder therefore shows what an
// export left behind. The player exists from construction, but it reads the settings only when a
// test calls Load().
class TableExportTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        // An output stream creates no folders, so Write() would produce nothing without this one.
        std::filesystem::create_directory(folder.Path() / "scenario");
        ASSERT_NE(KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng), nullptr);
        systemRoot->SetString("folder/scenario", (folder.Path() / "scenario").string() + "/");
        systemRoot->SetLong("global_savedata/init", 1);
    }
    void TearDown() override {
        // The player is a member and would otherwise live until the fixture is destroyed, which is
        // after the base class has torn down its part.
        player.Reset();
        ScenarioTest::TearDown();
    }

    // Binary mode keeps the line ends exactly as CsvRows() joined them.
    void Write(const std::string& name, const std::vector<std::string>& rows) {
        std::ofstream out(folder.File("scenario/" + name), std::ios::binary | std::ios::trunc);
        out << CsvRows(rows);
    }
    // Scripts are written before this call. A failed assertion here leaves only this helper, so
    // the test body would still go on.
    void Load() { ASSERT_EQ(player->Init(systemRoot.Get(), false), S_OK); }

    // The archive at the path, opened with the engine's reader.
    ref_ptr<KLibArchive> Read(const std::string& path) {
        // An empty reference stands for either failure, a file that can't be opened or one the
        // reader rejects, so callers check IsValid() before use.
        ref_ptr<KLibArchive> archive = ref_ptr<KLibArchive>::New();
        ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
        if (!file->Open(path.c_str(), "rb") || FAILED(archive->Open(file.Get()))) return {};
        return archive;
    }
    // An absent member gives an empty vector, the same as a member of no bytes.
    static std::vector<std::uint8_t> MemberBytes(KLibArchive& archive, const char* name) {
        ref_ptr<IKStream> member = OpenMemberOf(&archive, name);
        if (!member) return {};
        std::vector<std::uint8_t> bytes(member->GetSize());
        member->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    static std::vector<std::uint8_t> Image(IKCDBNode& node) {
        ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
        node.Save(stream.Get());
        std::vector<std::uint8_t> bytes(stream->GetSize());
        // Saving leaves the position at the end of the stream, so it goes back to the start before
        // the bytes are read.
        stream->Seek(0);
        stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    // A table read back from a member.
    static ref_ptr<KLibCsvRead> Table(KLibArchive& archive, const char* name) {
        ref_ptr<IKStream> member = OpenMemberOf(&archive, name);
        if (!member) return {};
        ref_ptr<KLibCsvRead> table(ptr_holder<KLibCsvRead>(new KLibCsvRead()));
        if (!table->Load(member.Get())) return {};
        return table;
    }
    // Lists the top level only, not the scripts inside "scenario". The iterator's order is
    // unspecified, so the names are sorted to compare with a fixed list.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the player, so it is destroyed after it.
    TempFolder folder;
    ref_ptr<TestPlayer> player = ref_ptr<TestPlayer>::New();
};

// Three scripts are listed but only two are written: "missing" has no file, and the export still
// succeeds.
TEST_F(TableExportTest, ProjectImageThenOneBinaryTablePerListedScript) {
    Write("_project.csv", {"%filename%,%macro%", "main,", "missing,", "extra,t"});
    Write("main.csv", {kRowHeader, Row("1", "@start"), Row("2", "", "こんにちは")});
    Write("extra.csv", {kRowHeader, Row("1", "@m")});
    Load();
    const std::string target = folder.File("tables.kac");
    ASSERT_EQ(player->ExportTables(target.c_str()), S_OK);

    ref_ptr<KLibArchive> archive = Read(target);
    ASSERT_TRUE(archive.IsValid());
    EXPECT_EQ(archive->GetVersion(), 110);
    EXPECT_EQ(archive->Entries().size(), 4u);  // tabledata, main, missing, extra
    // The first member is compared byte for byte with a fresh save of the whole scenario node.
    EXPECT_EQ(MemberBytes(*archive, "tabledata"), Image(*player->GetScenarioNode()));

    ref_ptr<KLibCsvRead> main = Table(*archive, "main");
    ASSERT_TRUE(main.IsValid());
    // Counting starts at 0 with the header row, so (1, 1) is the second cell of the first script
    // line and (2, 2) the third cell of the second.
    EXPECT_EQ(main->GetText(1, 1), "@start");
    EXPECT_EQ(main->GetText(2, 2), "こんにちは");
    ref_ptr<KLibCsvRead> missing = Table(*archive, "missing");
    ASSERT_TRUE(missing.IsValid());
    // A listed script without a file still gets its member, a table of no rows.
    EXPECT_EQ(missing->GetRowCount(), 0);
    ref_ptr<KLibCsvRead> extra = Table(*archive, "extra");
    ASSERT_TRUE(extra.IsValid());
    EXPECT_EQ(extra->GetText(1, 1), "@m");
    // Named as listed: no extension, no folder.
    EXPECT_FALSE(Table(*archive, "main.csv").IsValid());
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"scenario", "tables.kac"}));
}

// The list can be absent or, in the second round, an integer where a string array is expected.
// Both count as no list and are no error.
TEST_F(TableExportTest, WithoutAScriptListOnlyTheProjectImage) {
    Load();
    for (bool asInteger : {false, true}) {
        SCOPED_TRACE(asInteger);
        IKCDBNode* project = player->GetScenarioNode();
        project->RemoveNode("project");
        if (asInteger) project->SetLong("project/files", 3);
        // Both rounds use one path, so the second also exports over an archive that already
        // exists.
        const std::string target = folder.File("tables.kac");
        ASSERT_EQ(player->ExportTables(target.c_str()), S_OK);
        ref_ptr<KLibArchive> archive = Read(target);
        ASSERT_TRUE(archive.IsValid());
        EXPECT_EQ(archive->Entries().size(), 1u);
        EXPECT_EQ(MemberBytes(*archive, "tabledata"), Image(*project));
    }
}

TEST_F(TableExportTest, FailuresLeaveNothingAtTheTargetOrBesideIt) {
    Write("_project.csv", {"%filename%,%macro%", "a,"});
    Load();
    // Unwritable: the target's folder does not exist.
    EXPECT_EQ(player->ExportTables(folder.File("absent/tables.kac").c_str()), E_FAIL);
    // A failure of the writer: two members of one name give one name hash,
    // which the writer refuses when it finishes.
    player->GetScenarioNode()->GetOrCreateStringArray("project/files")->Set("a", 1);
    const std::string target = folder.File("tables.kac");
    // The temporary stream closes at the end of the statement, so the three bytes are on disk
    // before the export starts.
    std::ofstream(target) << "old";
    EXPECT_EQ(player->ExportTables(target.c_str()), E_FAIL);
    // The listing also shows that the first failure did not create the "absent" folder.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"scenario", "tables.kac"}));
    EXPECT_EQ(TempFolder::ReadAll(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(TableExportTest, ExportToAFolderDoesNothing) {
    Load();
    EXPECT_EQ(player->ExportTablesToFolder(folder.Path().string().c_str()), S_OK);
    // "scenario" comes from SetUp(), so the call reports success without adding an entry.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"scenario"});
}

}  // namespace
