// The start-up settings: the player, the archive mounts, the font sets, the
// save destination, the window icons, the system tree the rest of the game
// reads, the added archives, the first-run names, the interface sounds.
#include <iterator>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/cdb_node.h"
#include "data/seal_stream.h"
#include "data/stream_mng.h"
#include "data/stream_mng_path.h"
#include "device/sound.h"
#include "game/added_archives.h"
#include "game/app_class.h"
#include "game/game_font_sets.h"
#include "game/jump_list.h"
#include "game/window_icons.h"
#include "game/window_menu.h"
#include "kernel/app_exception.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/files/folders.h"
#include "scenario/save_file_info.h"
#include "scenario/sc_player.h"
#include "sprite/font/font_desc.h"
#include "ui/common_window_support.h"
#include "ui/protagonist_names.h"

namespace {

// The game's resource archives, separated by ",".
constexpr const char kArchiveList[] = "data.kac";
// After the archive's name; its path follows on a line of its own.
constexpr const char kArchiveUnreadable[] = " を読み込めませんでした。";

// Our texts where the game's identity is ours to choose.
constexpr const char kAppName[] = "ブライトケトル Trial Pellam Soft (C) Pellam Soft";
constexpr const char kProductName[] = "ブライトケトル 体験版";
constexpr const char kProductNameAscii[] = "brightkettle Trial";
constexpr const char kManufacturer[] = "Pellam Soft";
constexpr const char kManufacturerUrl[] = "https://pellamsoft.example/";
constexpr const char* kCopyright = kCopyrightLine;
constexpr const char kGlobalSaveFile[] = "gsave.dat";

constexpr const char kMemoryFlag[] = "%memory%";

// The family names of the game's characters, which the protagonist may not
// take (their given names are the start-up set's own).
const char* const kCharacterFamilyNames[] = {"日向", "星野", "月城"};

void FillRefusedFamilyNames() {
    std::vector<std::string>& names = GetStartupTables().familyNames;
    names.assign(std::begin(kCharacterFamilyNames), std::end(kCharacterFamilyNames));
}

// An added archive names the virtual folder it joins in its member "alias".
constexpr const char kAddedArchivesKey[] = "archive/add";
constexpr std::size_t kLongestAlias = 255;

std::vector<std::string> SplitArchiveList(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start) names.push_back(list.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

void MountArchives(const std::string& list) {
    IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    if (!streams) return;
    for (const std::string& name : SplitArchiveList(list)) {
        streams->AddArchive("pic", name.c_str());
        streams->AddArchive("parts", (name + "/parts/").c_str());
    }
}

// A path the player's configuration names: unlike a path from game data it
// may be absolute or lead out of the game's folder.
ref_ptr<IKStream> OpenConfiguredPath(const std::string& path) {
    IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    auto* resolver = dynamic_cast<KLibStreamMng*>(streams);
    if (!resolver) return OpenStreamByPath(path.c_str());
    ref_ptr<IKStream> stream;
    IKStream* raw = nullptr;
    if ((resolver->Resolve(path.c_str(), &raw, true) & kStreamMngOpenedBit) && raw) {
        stream.ResetCom(raw);
        raw->Release();
    }
    return stream;
}

// One virtual folder name under the virtual file system's own path rules: a
// path that starts with it names it as its first component. A separator (not
// the "\" that is the second byte of a Shift-JIS character), a "|" (which
// drops what comes before it) or the first byte of a double-byte character
// at the end (which takes the separator after it) would make the alias a
// folder that nothing reaches.
bool IsOneFolderName(const std::string& alias) {
    // A doubled separator at the start is kept whole in a path's first
    // component ("//extra/"), as the name of another place, not a folder.
    if (!alias.empty() && (alias[0] == '/' || alias[0] == '\\')) return false;
    std::string remainder = WorkingVirtualPath(alias + "/x");
    std::string component;
    return SplitFirstPathComponent(remainder, component) && component == alias + "/" && remainder == "x";
}

// The archive named first holds the fonts and every picture: without it the
// game cannot show anything. It must open as a regular file whose header and
// index read and whose members all lie inside it (a file cut short fails
// that).
bool MainArchiveReads(const std::string& name) {
    const ref_ptr<IKStream> stream = OpenConfiguredPath(name);
    if (!stream) return false;
    const ref_ptr<KLibArchive> archive = ref_ptr<KLibArchive>::New();
    return SUCCEEDED(archive->Open(stream.Get())) && archive->EveryMemberInside();
}

// Said once, with the file's place, before anything is asked of the
// archive: the run ends there.
void RequireMainArchive() {
    const std::vector<std::string> archives = SplitArchiveList(kArchiveList);
    if (archives.empty() || MainArchiveReads(archives.front())) return;
    const std::string& name = archives.front();
    throw KLibAppStartFailure(name + kArchiveUnreadable + "\n" + platform::PathForPlayer(name));
}

void WriteSystemTree(IKCDBNode& tree, const AppDescription& description, const KLibSpecialFolder* folders) {
    tree.SetString("app/name", kAppName);
    // Save records check headers without a player too; they need the name.
    SetSaveApplicationName(kAppName);
    tree.SetString("app/productname", kProductName);
    tree.SetString("app/productname_a", kProductNameAscii);
    tree.SetString("app/manufacture", kManufacturer);
    tree.SetString("app/manufactureURL", kManufacturerUrl);
    tree.SetString("app/copyright", kCopyright);
    tree.SetLong("app/displaysetting/width", description.logicalWidth);
    tree.SetLong("app/displaysetting/height", description.logicalHeight);
    tree.SetLong("savedata/thumbnail", 1);
    tree.SetLong("savedata/thumbnail_size_cx", 320);
    tree.SetLong("savedata/thumbnail_size_cy", 180);
    tree.SetLong("savedata/history/autosave", 10);
    tree.SetLong("savedata/history/abort", 1);
    // Empty while the user folder has no base (the save destination not
    // chosen yet): no file beside the program stands in for it.
    tree.SetString("global_savedata/filename", folders ? folders->GetFilePath(kGlobalSaveFile) : std::string());
    tree.SetLong("savedata/maxsavefile", 1000);
    const std::string archives = kArchiveList;
    if (archives.empty()) return;
    for (const char* folder : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"})
        tree.GetOrCreateStringArray(folder)->Set(archives.c_str(), 0);
    tree.GetOrCreateStringArray("folder/parts")->Set((archives + "/parts/").c_str(), 0);
}

}  // namespace

std::string ReadArchiveAlias(const std::string& archive) {
    ref_ptr<IKStream> stream = OpenConfiguredPath(archive + "/alias");
    if (!stream) return {};
    const std::uint32_t size = stream->GetSize();
    if (size == 0 || size > kLongestAlias) return {};
    std::string alias(size, '\0');
    if (stream->Read(alias.data(), size) != size) return {};
    if (alias.find('\0') != std::string::npos) return {};
    // A virtual folder name: one path component, never climbing out.
    if (!IsOneFolderName(alias) || alias.find("..") != std::string::npos) return {};
    return alias;
}

HRESULT AppClass::InitGameSettings() {
    RequireMainArchive();
    ref_ptr<IKScPlayer> player;
    if (IKInterfaceMng* mng = GetInterfaceMng()) mng->CreateInstance(CLSID_KLibScenario, player.GetOutAddress());
    SetScenarioPlayer(player.Get());
    if (!player) return E_FAIL;

    FillRefusedFamilyNames();
    MountArchives(kArchiveList);
    LoadTitleIntroAhead();
    FillGalleryCharacterCodes();
    LoadGameFontSets();
    SetupSaveDestination(GetConfig());
    GiveWindowIcons();

    ref_ptr<IKCDBNode> tree = ref_ptr<KLibCDBNode>::New();
    WriteSystemTree(*tree, GetDescription(), GetSpecialFolder());
    const HRESULT initialized = player->Init(tree.Get(), true);
    player->StartNewGame(nullptr);

    MountAddedArchives();
    NoticeFirstRun();
    LoadSystemSounds();
    player->SetFlag(kMemoryFlag, 0);
    InstallWindowMenu();
    UpdateJumpListTasks();
    return initialized;
}

void AppClass::FillGalleryCharacterCodes() {
    // The gallery's four characters, one letter each: the "type" of their
    // "_cg" and "_event" rows and the "%parts" options of the tab pictures.
    const std::vector<std::int32_t> codes(std::begin(kGalleryCharacterCodes), std::end(kGalleryCharacterCodes));
    StartupTables& tables = GetStartupTables();
    tables.galleryCharacterCodes = codes;
    tables.galleryCharacterCodes2 = codes;
}

void AppClass::LoadGameFontSets() {
    LoadFontDescFile("pic/parts/font/font_common.txt", &FontSet_Common, "");
    LoadFontDescFile("pic/parts/font/font_plain.txt", &FontSet_Plain, "");
    LoadFontDescFile("pic/parts/font/font_save_22.txt", &FontSet_Save22, "");
    LoadFontDescFile("pic/parts/font/font_save_save.txt", &FontSet_SaveSave, "");
    LoadFontDescFile("pic/parts/font/font_save_load.txt", &FontSet_SaveLoad, "");
}

void AppClass::GiveWindowIcons() {
    IKWindow* window = GetWindow();
    if (!window) return;
    if (!m_bigIcon) m_bigIcon = CreateGameIcon(kBigIconSize, m_iconsAhead.get());
    if (!m_smallIcon) m_smallIcon = CreateGameIcon(kSmallIconSize, m_iconsAhead.get());
    m_iconsAhead.reset();
    if (m_bigIcon) window->SetIcon(m_bigIcon, m_smallIcon);
}

void AppClass::MountAddedArchives() {
    IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
    if (!streams) return;
    for (const std::string& name : SplitArchiveList(GetConfig().GetString(kAddedArchivesKey))) {
        const std::string alias = ReadArchiveAlias(name);
        if (!alias.empty()) {
            streams->AddArchive(alias.c_str(), name.c_str());
            continue;
        }
        // Nothing is added, as the entry asks; whoever wonders why finds it
        // in the log.
        SystemLog().Printf("×追加アーカイブ %s を追加できません(alias が読めません)", name.c_str());
    }
}

// Without a valid global save file the player has never entered names: the
// last-entered ones start as the defaults.
void AppClass::NoticeFirstRun() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    IKCDBNode* global = player ? player->GetGlobalNode() : nullptr;
    if (!system || !global) return;
    const char* file = system->GetString("global_savedata/filename");
    ref_ptr<KLibSealStream> sealed = ref_ptr<KLibSealStream>::New();
    if (file && *file && sealed->Load(file, true)) return;
    global->SetString("namemod/last_enter/first", kDefaultGivenName);
    global->SetString("namemod/last_enter/last", kDefaultFamilyName);
}

HRESULT AppClass::LoadSystemSounds() {
    IKSeMng* sounds = KLibIfSingleton<IKSeMng>::Get(IID_IKSeMng);
    if (!sounds) return S_OK;
    sounds->Register(0, "se/se_select01.wav", 1);
    sounds->Register(1, "se/se_confirm01.wav", 1);
    return S_OK;
}

HRESULT AppClass::InstallWindowMenu() {
    AttachGameWindowMenu(GetWindow());
    return S_OK;
}
