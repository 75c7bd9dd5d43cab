/*
 * Runs scripts, tables and add-on folders through the scenario player and the configuration,
 * outside the normal title flow. The script check and the test loop each lend the player a
 * director that is started on construction and stopped when its scope ends, also by an exception.
 * Settings and names are not passed as arguments but written into the player's data trees, so they
 * have to be in place before the player is called. The table tool keeps its text on screen while a
 * replaceable folder browser is asked, and the add-on lookup writes to its node only once an
 * archive has been found.
 */
#include "game/dev_aids.h"

#include "data/cdb_node.h"
#include "device/menubar.h"
#include "device/window.h"
#include "director/game/avg_director.h"
#include "game/app_class.h"
#include "game/select_menu.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/writable_folders.h"
#include "platform/desktop/installer.h"
#include "platform/dialogs/folder_picker.h"
#include "platform/files/file_facts.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "sprite/text/text_attrib.h"
#include "sprite/text/text_sprite.h"
#include "ui/default_font_desc.h"
#include "ui/protagonist_names.h"

#include <optional>
#include <string>

namespace {

// Both menu values are the same as in game/game_run.cpp and have to change together with them.
constexpr std::int32_t kMenuInGame = 4;
constexpr std::int32_t kMenuOutOfGame = 2;
constexpr char kTableSourceKey[] = "archive/scenario";
constexpr const char* kAddOnArchives[] = {"datascn.kac", "datapic.kac", "datavoc.kac"};
// Paired by index with kAddOnArchives; a new archive needs an entry in both arrays, in the same
// place.
constexpr const char* kAddOnArchivePaths[] = {"arc/scenario", "arc/pic", "arc/voice"};

// The platform's folder picker with no start folder, so it opens in the
// user's home; any folder it can list may take the tables.
bool BrowseWithThePicker(void* owner, const char* title, std::uint32_t /*flags*/, std::string& folder) {
    const std::optional<std::string> chosen = platform::BrowseForFolder(
        owner, title, std::string(), [](const std::string&) { return true; });
    // `folder` is left as it was when nothing is chosen.
    if (!chosen) return false;
    folder = *chosen;
    return true;
}

// Returns a reference to the one stored browser, so SetExportFolderBrowser replaces it by
// assignment. The picker is put in on the first call.
ExportFolderBrowser& FolderBrowser() {
    static ExportFolderBrowser browser = BrowseWithThePicker;
    return browser;
}

void RunFrame() {
    if (IKApp* app = GetApp()) app->DoFrame();
}

void SetMenuMode(std::int32_t mode) {
    AppClass* app = GetAppClass();
    IKWindow* window = app ? app->GetWindow() : nullptr;
    if (KLibMenubar* menu = window ? window->GetMenubar() : nullptr) menu->SetUserData(mode);
}

// A started director, stopped however the scope is left (the quit request's
// exception leaves every frame of a check or a link).
class DirectorInUse {
public:
    explicit DirectorInUse(bool withFonts) : m_director(ref_ptr<AvgDirector>::New(false)) {
        // Fonts are set up before the start; the script check asks for them, the test loop does
        // not.
        if (withFonts) m_director->SetupFonts();
        m_director->Start();
    }
    ~DirectorInUse() {
        // The run may already have stopped the director, so the state is checked first.
        if (m_director->IsStarted()) m_director->Stop();
    }
    // A copy would share the director and stop it while the other holder still uses it.
    DirectorInUse(const DirectorInUse&) = delete;
    DirectorInUse& operator=(const DirectorInUse&) = delete;
    AvgDirector* Get() const { return m_director.Get(); }

private:
    ref_ptr<AvgDirector> m_director;
};

void WriteDefaultNames(IKCDBNode& local) {
    local.SetString("namemod/default/first", kDefaultGivenName);
    local.SetString("namemod/default/last", kDefaultFamilyName);
}

// Copies the whole "namemod" subtree from the local node to the system tree; if either side is
// missing, the system tree stays as it is.
void CopyNamesToSystem(IKScPlayer& player) {
    IKCDBNode* local = player.GetLocalNode();
    IKCDBNode* system = player.GetSystemRoot();
    IKCDBNode* names = local ? local->FindNode("namemod") : nullptr;
    if (!names || !system) return;
    if (IKCDBNode* target = system->GetOrCreateNode("namemod")) target->Copy(names);
}

// The names of one pass of the test loop; true once the player was asked.
bool PrepareNames(IKScPlayer& player, AvgDirector& director, bool askName) {
    IKCDBNode* local = player.GetLocalNode();
    if (!local) return false;
    // Written before the name entry runs, so the defaults are already in the local node at that
    // point.
    WriteDefaultNames(*local);
    bool asked = false;
    if (askName) {
        ref_ptr<IKCDBNode> command = ref_ptr<KLibCDBNode>::New();
        command->SetString("sequence/command", "$name_entry");
        director.ExecCommand(command.Get(), false);
        asked = true;
    } else if (IKCDBNode* global = player.GetGlobalNode()) {
        global->SetString("namemod/last_enter/first", kDefaultGivenName);
        global->SetString("namemod/last_enter/last", kDefaultFamilyName);
    }
    // Comes last, so that names the command stored under the local "namemod" are carried over too.
    CopyNamesToSystem(player);
    // Without `askName` this stays false, so the test loop prepares the default names again on
    // each pass; once the player was asked, later passes skip the preparation and keep the names.
    return asked;
}

// The tool's text over the game, under the root job while it exists.
class ToolText {
public:
    explicit ToolText(const std::string& source) : m_sprite(ref_ptr<KLibTextSprite>::New()) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        LogicalScreenSize(width, height);
        m_sprite->SetMargin(0, 0, 0, 0);
        m_sprite->SetFitMode(false, true);
        m_sprite->SetSize(width, height);
        if (KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob))
            root->AddChild(m_sprite.Get(), kTableToolTextKey);
        KLibTextFontDesc font;
        InitDefaultFontDesc(font);
        m_sprite->SetFont(font);
        m_sprite->ResetAttrib();
        // Plain text: the folder is the user's own and never markup.
        m_sprite->AddText((std::string(kTableToolSourceLabel) + source).c_str());
        m_sprite->AddText("\r\r");
    }
    // Takes the text off its parent before the reference is dropped; otherwise the root job could
    // go on showing it after the tool has returned.
    ~ToolText() { m_sprite->Detach(); }
    ToolText(const ToolText&) = delete;
    ToolText& operator=(const ToolText&) = delete;

private:
    ref_ptr<KLibTextSprite> m_sprite;
};

// An empty result covers both a missing application and an unset value, and
// LocateAdditionalContent treats it as "not configured".
std::string ConfigValue(const std::string& name) {
    AppClass* app = GetAppClass();
    return app ? app->GetConfig().GetString(name) : std::string();
}

// A folder that happens to bear an archive's name does not count.
bool IsPlainFile(const std::string& path) {
    const platform::FileFacts facts = platform::GetFileFacts(path);
    return facts.exists && !facts.isFolder;
}

}  // namespace

HRESULT RunScriptCheckMenu() {
    AvgSelectMenu menu(true);
    for (const ScriptCheckMode& mode : kScriptCheckModes)
        menu.AddItem(mode.label, [mode] { RunScriptCheck(mode.fileLevel, mode.textLevel); }, false, true);
    std::string result;
    // `result` is not read: the work is done by the item callbacks while the menu runs.
    menu.Run(result, true, kScriptCheckMenuKey);
    return S_OK;
}

void RunScriptCheck(std::int32_t fileLevel, std::int32_t textLevel) {
    IKScPlayer* player = GetScenarioPlayer();
    if (!player) return;
    DirectorInUse director(true);
    // ScriptCheck receives only the director, so the levels are stored beforehand; the mode with
    // levels 1 and 100 writes file level 1 and text level 100. They stay in the tree afterwards.
    if (IKCDBNode* system = player->GetSystemRoot()) {
        system->SetLong(kCheckFileLevelPath, fileLevel);
        system->SetLong(kCheckTextLevelPath, textLevel);
    }
    player->ScriptCheck(director.Get());
}

void RunScenarioTestLoop(bool askName) {
    bool namesDone = false;
    for (;;) {
        IKScPlayer* player = GetScenarioPlayer();
        {
            // The inner block destroys the director before the menu mode is set back and before
            // the next pass makes a new one.
            DirectorInUse director(false);
            SetMenuMode(kMenuInGame);
            if (player && !namesDone) namesDone = PrepareNames(*player, *director.Get(), askName);
            if (player) player->DebugLink(director.Get());
        }
        SetMenuMode(kMenuOutOfGame);
        // Without a player the link cannot run: frames keep the quit reachable.
        if (!player) RunFrame();
    }
}

void SetExportFolderBrowser(ExportFolderBrowser browser) {
    FolderBrowser() = browser ? std::move(browser) : ExportFolderBrowser(BrowseWithThePicker);
}

void RunTableConversionTool() {
    const ToolText text(ConfigValue(kTableSourceKey));
    // Frames are run before the browser opens, so the source path is already on screen while the
    // user chooses.
    RunFrame();
    RunFrame();
    std::string folder;
    AppClass* app = GetAppClass();
    void* owner = app ? app->GetWindowHandle() : nullptr;
    const ExportFolderBrowser& browse = FolderBrowser();
    // A cancelled choice returns before any export, and the text is removed by its destructor.
    if (!browse || !browse(owner, kTableToolBrowseTitle, kTableToolBrowseFlags, folder)) return;
    // The length counts bytes, not characters: 259 bytes pass, 260 do not.
    if (folder.empty() || folder.size() >= kLongestBrowsePath) return;
    if (IKScPlayer* player = GetScenarioPlayer()) player->ExportTablesToFolder(folder.c_str());
}

HRESULT LocateAdditionalContent(IKCDBNode* node, const std::string& productCode) {
    // The code names one node under "additional": a separator in it would
    // record the add-on somewhere the project set-up never looks.
    if (!node || productCode.empty() || productCode.find_first_of("/\\") != std::string::npos) return E_FAIL;
    std::string folder;
    // An installed product goes before the configured folder. Clearing on failure keeps a partly
    // filled result from blocking that fallback.
    if (!platform::QueryInstalledProductFolder(productCode, folder)) folder.clear();
    if (folder.empty()) folder = ConfigValue("extra/" + productCode);
    if (folder.empty()) return E_FAIL;
    // The file names are appended directly to the folder, and "dir" is recorded with this
    // separator included.
    AppendPathSeparator(folder);
    bool any = false;
    for (const char* archive : kAddOnArchives) any = IsPlainFile(folder + archive) || any;
    if (!any) return E_FAIL;
    // Nodes are created only after the file test, so a product without archives leaves no empty
    // entry behind.
    IKCDBNode* additional = node->GetOrCreateNode("additional");
    IKCDBNode* entry = additional ? additional->GetOrCreateNode(productCode.c_str()) : nullptr;
    if (!entry) return E_FAIL;
    entry->SetString("dir", folder);
    // All three names are recorded even if only one file was found: with datapic.kac alone,
    // "arc/scenario" still gets datascn.kac, so an entry here does not prove that the file exists.
    for (std::size_t i = 0; i < std::size(kAddOnArchives); ++i) entry->SetString(kAddOnArchivePaths[i], kAddOnArchives[i]);
    return S_OK;
}
