// The save destination from the configuration's "config/savedest": the
// stored markers and folders, the first-run choice (through a fake of the
// shell's services) and the key it writes, and the folders that cannot be
// made, which are reported instead of leaving the saves elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/app_class.h"
#include "game/game_shell_services.h"
#include "kernel/interface_mng.h"
#include "kernel/writable_folders.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/temp_home.h"
#include "tests/kernel/app_test_support.h"

namespace {

using namespace app_test;

class FakeShell final : public KLibCounted<IKGameShellServices> {
public:
    bool OpenSaveLoadScreen(std::string&, std::int32_t) override { return false; }
    std::string ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner) override {
        ++questions;
        askedAmong = &folders;
        askedOver = owner;
        return answer;
    }
    void RunMemoryScreen() override {}
    void ShowConfigDialog(const char*) override {}

    std::string answer;
    int questions = 0;
    const KLibSpecialFolder* askedAmong = nullptr;
    void* askedOver = nullptr;
};

class SaveDestinationTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        home.SetUserFolders();
        Start();
        GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, shell.Get());
        AppDescription description;
        description.maker = "Maker";
        description.product = "Game";
        app->SetAppInfo(&description, nullptr);
        configPath = home.Root() + "/config.cfg";
    }
    void TearDown() override {
        GetInterfaceMng()->RegisterInstance(IID_IKGameShellServices, nullptr);
        app.Reset();
        AppFixture::TearDown();
    }

    // Runs the set-up with the key stored (null: no key at all).
    HRESULT Setup(const char* stored) {
        std::ofstream file(configPath, std::ios::trunc);
        file << "[config]\n";
        if (stored) file << "savedest=" << stored << "\n";
        file.close();
        ConfigInfo config(configPath);
        return app->SetupSaveDestination(config);
    }
    // The three save folders stand under the user folder.
    bool SaveFoldersMade() const {
        std::string root = app->GetSpecialFolder()->GetFilePath("");
        if (root.empty()) return false;
        for (char& c : root)
            if (c == '\\') c = '/';
        for (const char* folder : {"SAVEDATA", "QUICKSAVE", "AUTOSAVE"})
            if (!std::filesystem::is_directory(root + folder)) return false;
        return true;
    }
    std::string StoredKey() const { return ConfigInfo(configPath).GetString("config/savedest"); }
    std::int32_t Kind() const { return app->GetSpecialFolder()->GetBaseKind(); }
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) texts.push_back(call.text);
        return texts;
    }

    TempHome home;
    std::string configPath;
    ref_ptr<FakeShell> shell = ref_ptr<FakeShell>::New();
    ref_ptr<AppClass> app = ref_ptr<AppClass>::New();
};

TEST_F(SaveDestinationTest, AStoredKeyChoosesItsFolderWithoutAsking) {
    const std::string chosen = home.Root() + "/chosen saves/";
    struct Case {
        std::string stored;
        std::int32_t kind;
    };
    for (const Case& c : {Case{"<savedgame>", KLibSpecialFolder::kSavedGames},
                          Case{"<mygame>", KLibSpecialFolder::kMyGames}, Case{chosen, KLibSpecialFolder::kGiven}}) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Setup(c.stored.c_str()), S_OK);
        EXPECT_EQ(Kind(), c.kind);
        EXPECT_TRUE(SaveFoldersMade());
        EXPECT_EQ(StoredKey(), c.stored);
    }
    EXPECT_EQ(shell->questions, 0);
    // The folder a stored path names is the user folder, as written.
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
}

// Only the exact markers are markers: other letter case makes a folder path
// of one (a blank after one never reaches the game: the configuration file's
// reader trims it).
TEST_F(SaveDestinationTest, ANearMarkerIsAFolderPath) {
    const std::filesystem::path work = home.Root() + "/work";
    std::filesystem::create_directories(work);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    for (const char* stored : {"<MyGame>", "<SAVEDGAME>"}) {
        EXPECT_EQ(Setup(stored), S_OK) << stored;
        EXPECT_EQ(Kind(), KLibSpecialFolder::kGiven) << stored;
    }
    std::filesystem::current_path(previous);
}

TEST_F(SaveDestinationTest, TheFirstRunAsksOnceAndRemembersTheAnswer) {
    const std::string folder = home.Root() + "/my saves/";
    struct Case {
        std::string answer;
        std::int32_t kind;
        std::string key;
    };
    for (const Case& c : {Case{"", KLibSpecialFolder::kSavedGames, "<savedgame>"},
                          Case{folder, KLibSpecialFolder::kGiven, folder}}) {
        SCOPED_TRACE(c.answer);
        shell->answer = c.answer;
        shell->questions = 0;
        EXPECT_EQ(Setup(nullptr), S_OK);
        EXPECT_EQ(shell->questions, 1);
        // The game's own user folders, handed over whether or not the game
        // runs yet (here it does not).
        EXPECT_EQ(shell->askedAmong, app->GetSpecialFolder());
        EXPECT_EQ(shell->askedOver, nullptr);
        EXPECT_EQ(Kind(), c.kind);
        EXPECT_EQ(StoredKey(), c.key);
        EXPECT_TRUE(SaveFoldersMade());
    }
}

// A first-run answer that cannot be stored (the configuration file below a
// plain file) would be asked for again at the next start, where another answer
// would hide these saves: the player is told, and the game goes on with the
// chosen folder. A stored answer shows no box.
TEST_F(SaveDestinationTest, AFirstRunChoiceThatCannotBeStoredIsTold) {
    const std::string plain = home.Root() + "/plain";
    std::ofstream(plain) << "x";
    const std::string chosen = home.Root() + "/my saves/";
    struct Case {
        const char* name;
        std::string config;
        bool told;
    };
    const Case cases[] = {
        {"stored", configPath, false},
        {"not stored", plain + "/config.cfg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(configPath);
        platform::ClearRecordedMessageBoxes();
        shell->answer = chosen;
        ConfigInfo config(c.config);
        EXPECT_EQ(app->SetupSaveDestination(config), S_OK);
        EXPECT_EQ(Kind(), KLibSpecialFolder::kGiven);
        EXPECT_TRUE(SaveFoldersMade());
        EXPECT_EQ(config.GetString("config/savedest"), c.told ? "" : chosen);
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(boxes.front().rfind("セーブデータの保存先設定を記録できませんでした。", 0), 0u) << boxes.front();
            EXPECT_NE(boxes.front().find(c.config), std::string::npos) << "the file is named";
        }
    }
}

TEST_F(SaveDestinationTest, ACancelledFirstRunRemembersNothingAndMakesNothing) {
    shell->answer = "<exitgame>";
    EXPECT_EQ(Setup(""), E_FAIL);
    EXPECT_EQ(StoredKey(), "");
    EXPECT_FALSE(SaveFoldersMade());
    EXPECT_TRUE(BoxTexts().empty());
}

// A folder below a plain file cannot be made: the saves must not go to the
// folder chosen before, so the failure is reported and nothing is made.
TEST_F(SaveDestinationTest, AFolderThatCannotBeMadeIsReportedAndNothingIsMade) {
    const std::string file = home.Root() + "/plain";
    std::ofstream(file) << "x";
    const std::string impossible = file + "/saves/";
    EXPECT_EQ(Setup(impossible.c_str()), E_FAIL);
    EXPECT_FALSE(SaveFoldersMade());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"セーブデータの保存先設定ができませんでした。"});

    platform::ClearRecordedMessageBoxes();
    shell->answer = impossible;
    EXPECT_EQ(Setup(nullptr), E_FAIL);
    EXPECT_EQ(StoredKey(), "");
    EXPECT_FALSE(SaveFoldersMade());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"セーブデータの保存先設定ができませんでした。"});
}

}  // namespace
