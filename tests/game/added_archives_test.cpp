// The alias an added archive names for itself: one virtual folder name, read
// from the archive's "alias" member wherever the archive lies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/archive_creator.h"
#include "data/mem_stream.h"
#include "game/added_archives.h"
#include "kernel/interface_mng.h"
#include "tests/data/temp_folder.h"

namespace added_archives_test {

// An archive file holding the alias member (none when empty) and one file.
std::string WriteAddedArchive(const TempFolder& folder, const std::string& name, const std::string& alias) {
    auto archive = ref_ptr<KLibMemStream>::New();
    ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
    creator->Begin(archive.Get(), nullptr, 0);
    if (!alias.empty())
        creator->AddMemory("alias", alias.data(), static_cast<std::uint32_t>(alias.size()), kArchiveModeByExtension);
    creator->AddMemory("hello.txt", "hi", 2, kArchiveModeByExtension);
    EXPECT_EQ(creator->Finish(nullptr), S_OK);
    std::vector<std::uint8_t> bytes(archive->GetSize());
    archive->Seek(0);
    archive->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::string path = folder.File(name);
    TempFolder::WriteAll(path, bytes);
    return path;
}

TEST(AddedArchivesTest, TheAliasIsOneFolderNameThatStaysInside) {
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    {
        TempFolder folder;
        struct Case {
            std::string member;
            std::string alias;
        };
        const std::vector<Case> cases = {
            {"extra", "extra"},
            {"ソース", "ソース"},  // its second byte is a backslash
            {std::string(255, 'a'), std::string(255, 'a')},
            {std::string(256, 'a'), ""},
            {"", ""},
            {std::string("ex\0tra", 6), ""},
            {"/extra", ""},
            {"\\extra", ""},
            {"//extra", ""},  // a doubled separator at the start names another place
            {"\\\\extra", ""},
            {"bonus/cg", ""},
            {"bonus\\cg", ""},
            {"extra/", ""},
            {"extra\x81", ""},  // half a character would take the "/" after it
            {"ex|tra", ""},      // a path keeps only what follows its last "|"
            {"..", ""},
            {"a..b", ""},
        };
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::string path = WriteAddedArchive(folder, "added" + std::to_string(i) + ".kac", c.member);
            EXPECT_EQ(ReadArchiveAlias(path), c.alias) << c.member;
        }
    }
    ReleaseInterfaceMng();
}

}  // namespace added_archives_test
