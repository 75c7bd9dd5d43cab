#include "scenario/save_file_info.h"

#include <utility>

#include "data/cdb_node.h"
#include "data/file_stream.h"
#include "platform/text/cp932.h"
#include "platform/files/file_facts.h"
#include "scenario/save_image.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"

namespace {

std::string& SaveApplicationName() {
    static std::string name;
    return name;
}

// The header check of a game that runs no player: the same three tests as
// the player's, against the application name handed over at start-up.
bool CheckHeaderWithoutPlayer(const std::string& path) {
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(path.c_str(), "rb")) return false;
    std::uint8_t header[kScSaveHeaderSize];
    if (file->Read(header, kScSaveHeaderSize) != kScSaveHeaderSize) return false;
    return klib_scenario::IsSaveHeaderValid(header, SaveApplicationName());
}

// Where the file name starts: after the last "\" or "/" that is not the
// trail byte of a double-byte character.
std::size_t FileNameStart(const std::string& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (platform::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/') start = i + 1;
    }
    return start;
}

}  // namespace

void SetSaveApplicationName(const std::string& name) { SaveApplicationName() = name; }

bool CheckSaveHeader(const std::string& path) {
    if (path.empty()) return false;
    if (IKScPlayer* player = GetScenarioPlayer()) return SUCCEEDED(player->CheckSaveFile(path.c_str()));
    return CheckHeaderWithoutPlayer(path);
}

IKCDBData* GetStringDataByPath(IKCDBNode* node, const char* path) {
    if (!node || !path) return nullptr;
    IKCDBData* data = node->GetData(path);
    return data && data->GetType() == CDB_TYPE_STRING ? data : nullptr;
}

AVGSaveFileInfo::AVGSaveFileInfo() = default;

AVGSaveFileInfo::AVGSaveFileInfo(std::string path) : m_path(std::move(path)) { CheckSaveHeader(); }

AVGSaveFileInfo::AVGSaveFileInfo(std::string path, const AvgDateTime& date) : m_path(std::move(path)), m_date(date) {
    CheckSaveHeader();
}

AVGSaveFileInfo::~AVGSaveFileInfo() = default;
AVGSaveFileInfo::AVGSaveFileInfo(const AVGSaveFileInfo&) = default;
AVGSaveFileInfo& AVGSaveFileInfo::operator=(const AVGSaveFileInfo&) = default;

bool AVGSaveFileInfo::CheckSaveHeader() {
    m_valid = ::CheckSaveHeader(m_path);
    return m_valid;
}

std::string AVGSaveFileInfo::GetFileName() const { return m_path.substr(FileNameStart(m_path)); }

const AvgDateTime& AVGSaveFileInfo::GetFileDate() {
    if (!m_path.empty() && m_dateSource == m_path) return m_date;
    const platform::FileFacts facts = platform::GetFileFacts(m_path);
    if (!facts.exists) return m_date;
    AvgDateTime date(facts.lastWriteTime);
    date.ToLocal();
    m_date = date;
    m_dateSource = m_path;
    return m_date;
}

void AVGSaveFileInfo::ForgetInfo() {
    m_thumbnail.Reset();
    m_info.Reset();
    m_infoSource.clear();
    m_thumbnailRead = false;
}

bool AVGSaveFileInfo::LoadInfo() { return ReadInfo(true); }

// Only what is missing is read, in one pass over the file whose header the
// player checks as it reads (a list that shows names and stars opens each
// file once more after the construction's check, and never reads the
// thumbnails it does not show). What was read stays until a reload.
bool AVGSaveFileInfo::ReadInfo(bool withThumbnail) {
    IKScPlayer* player = GetScenarioPlayer();
    if (!player) {
        CheckSaveHeader();
        ForgetInfo();
        return false;
    }
    if (m_infoSource != m_path) ForgetInfo();
    const bool needInfo = m_infoSource.empty();
    const bool needThumbnail = withThumbnail && !m_thumbnailRead;
    if (!needInfo && !needThumbnail) return m_valid;
    std::uint8_t header[kScSaveHeaderSize];
    IKStream** thumbnail = needThumbnail ? reinterpret_cast<IKStream**>(m_thumbnail.GetOutAddress()) : nullptr;
    IKCDBNode** info = needInfo ? reinterpret_cast<IKCDBNode**>(m_info.GetOutAddress()) : nullptr;
    if (FAILED(player->ReadSaveInfoFile(m_path.c_str(), header, thumbnail, info))) {
        m_valid = false;
        ForgetInfo();
        return false;
    }
    m_valid = true;
    m_infoSource = m_path;
    if (needThumbnail) m_thumbnailRead = true;
    return true;
}

bool AVGSaveFileInfo::EnsureInfo() { return ReadInfo(false); }

const std::string& AVGSaveFileInfo::GetGameName() {
    EnsureInfo();
    if (!m_valid || !m_info) {
        m_gameName.clear();
    } else if (IKCDBData* name = GetStringDataByPath(m_info.Get(), "game/name")) {
        m_gameName = static_cast<IKCDBDataString*>(name)->Get();
    }
    return m_gameName;
}

std::int32_t AVGSaveFileInfo::GetStar() {
    EnsureInfo();
    m_star = m_valid && m_info ? m_info->GetLong("game/star") : 0;
    return m_star;
}

bool AVGSaveFileInfo::SetGameName(const std::string& name) {
    EnsureInfo();
    IKScPlayer* player = GetScenarioPlayer();
    if (!m_valid || !m_info || !player) return false;
    const std::string before = GetGameName();
    m_info->SetString("game/name", name);
    if (SUCCEEDED(player->ReplaceFileSafely(m_path.c_str(), m_info.Get()))) return true;
    // The file kept its block: the record says what the file holds.
    m_info->SetString("game/name", before);
    return false;
}

bool AVGSaveFileInfo::SetStar(std::int32_t star) {
    EnsureInfo();
    IKScPlayer* player = GetScenarioPlayer();
    if (!m_valid || !m_info || !player) return false;
    const std::int32_t before = m_info->GetLong("game/star");
    m_info->SetLong("game/star", star);
    if (SUCCEEDED(player->ReplaceFileSafely(m_path.c_str(), m_info.Get()))) return true;
    m_info->SetLong("game/star", before);
    return false;
}

IKCDBNode* AVGSaveFileInfo::GetSaveInfoTree() { return ReadInfo(false) ? m_info.Get() : nullptr; }

IKStream* AVGSaveFileInfo::GetThumbnailStream() { return ReadInfo(true) ? m_thumbnail.Get() : nullptr; }

void AVGSaveFileInfo::Reload() {
    ForgetInfo();
    LoadInfo();
}
