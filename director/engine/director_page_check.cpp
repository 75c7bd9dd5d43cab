// The director's part of the script check: a page's effect lines in check
// mode, whether its name and text fit the message window, and every picture,
// character, clothing, face and voice it names, each problem reported as one
// line of the player's check output.
#include <string>
#include <string_view>
#include <vector>

#include "data/stream_mng.h"
#include "director/engine/sc_director.h"
#include "kernel/string_util.h"
#include "ui/sc_text_window.h"

namespace {

constexpr std::int32_t kPageCheckStandSlots = 10;
constexpr std::int32_t kCheckTextLevel = 100;
constexpr std::int32_t kCheckPicturesLevel = 1;
constexpr std::int32_t kCheckVoicesLevel = 100;
constexpr std::string_view kVoiceSeparator = "＠";

// The voice-path variant that opened last, over the whole run (1 to 5).
int g_lastVoiceVariant = 1;

std::string TextAt(IKCDBNode* node, const std::string& path) {
    const char* text = node ? node->GetString(path) : nullptr;
    return text ? std::string(text) : std::string();
}

// Whether the project holds a value of that type at the path; nothing is
// created.
bool HasValue(IKCDBNode* project, const std::string& path, CDBType type) {
    IKCDBData* value = project ? project->GetData(path.c_str()) : nullptr;
    return value && value->GetType() == type;
}

IKCDBNode* NodeAt(IKCDBNode* project, const std::string& path) {
    return project ? project->FindNode(path.c_str()) : nullptr;
}

// Variant n of a voice path; the two that swap the extension cut three bytes
// off a path that always holds "voice/" and a name.
std::string VoiceVariant(const std::string& path, int variant) {
    switch (variant) {
        case 2: return path + ".wav";
        case 3: return path + ".ogg";
        case 4: return path.substr(0, path.size() - 3) + "ogg";
        case 5: return path.substr(0, path.size() - 3) + "wav";
        default: return path;
    }
}

bool VoiceOpens(const std::string& path, int variant) {
    return OpenStreamByPath(VoiceVariant(path, variant).c_str()).IsValid();
}

// Tries the variant that opened last first, then the others in order.
bool FindVoice(const std::string& name) {
    const std::string path = "voice/" + name;
    if (VoiceOpens(path, g_lastVoiceVariant)) return true;
    for (int variant = 1; variant <= 5; ++variant) {
        if (variant == g_lastVoiceVariant || !VoiceOpens(path, variant)) continue;
        g_lastVoiceVariant = variant;
        return true;
    }
    return false;
}

std::vector<std::string> SplitVoices(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(kVoiceSeparator, start);
        names.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return names;
        start = at + kVoiceSeparator.size();
    }
}

// A face-map node holding a long value named by the face number.
bool AnyClothHasFace(IKCDBNode* faceMap, std::int32_t face) {
    const std::string key = std::to_string(face);
    bool found = false;
    faceMap->ForEachNodeWhile([&](IKCDBNode* cloth) {
        IKCDBData* value = cloth->GetData(key.c_str());
        found = value && value->GetType() == CDB_TYPE_LONG;
        return !found;
    });
    return found;
}

}  // namespace

void ResetPageCheckVoiceVariantForTesting() { g_lastVoiceVariant = 1; }

HRESULT KLibScDirector::PageCheck(IKScPlayer* player, IKCDBNode* page, IKCDBNode*) {
    // The check runs with the given player also on a director that is not
    // attached; the attached one comes back afterwards.
    ref_ptr<IKScPlayer> former = m_player;
    m_player.Reset();
    if (player) m_player.ResetCom(player);
    CheckPage(page);
    m_player = former;
    return S_OK;
}

void KLibScDirector::CheckPage(IKCDBNode* page) {
    IKScPlayer* player = GetPlayer();
    if (!player || !page) return;
    IKCDBNode* system = player->GetSystemRoot();
    const std::int32_t checkText = system ? system->GetLong("check_avg/behavior/check_text") : 0;
    const std::int32_t checkFiles = system ? system->GetLong("check_avg/behavior/check_fileexist") : 0;
    // A page that runs sequence commands is no text page.
    if (!TextAt(page, "sequence/command").empty()) return;

    if (IKCDBNode* lines = page->FindNode("effect/line"))
        lines->ForEachNode([&](IKCDBNode* line) { EffectLine(line, page, true); });
    if (checkText >= kCheckTextLevel) CheckPageText(page);
    if (checkFiles >= kCheckPicturesLevel) CheckPagePlanes(page->FindNode("plane"));
    if (checkFiles >= kCheckVoicesLevel) CheckPageVoices(TextAt(page, "text/voice"));
}

void KLibScDirector::CheckPageText(IKCDBNode* page) {
    KLibScTextWindow* window = GetTextWindow();
    if (!window) return;
    const std::string name = TextAt(page, "text/name");
    const std::string text = TextAt(page, "text/text");
    window->SetSpeaker(name.c_str(), TextAt(page, "text/true_name").c_str(), "", 0);
    window->SetText(text.c_str());
    if (!window->IsNameFitting()) Report("名前がはみ出している:%s", name.c_str());
    if (!window->IsTextFitting()) Report("テキストがはみ出している:%s", text.c_str());
    window->ClearText();
}

void KLibScDirector::CheckPagePlanes(IKCDBNode* plane) {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* project = player ? player->GetScenarioNode() : nullptr;
    if (!plane) return;
    const std::int32_t bg = plane->GetLong("bg/no");
    if (bg != 0 && !HasValue(project, FormatString("bg/%d/filename", bg), CDB_TYPE_STRING))
        Report("未定義のＢＧが使用されている:%d", bg);
    const std::int32_t cg = plane->GetLong("cg/no");
    if (cg != 0 && !HasValue(project, FormatString("cg/%d/filename", cg), CDB_TYPE_STRING))
        Report("未定義のＣＧが使用されている:%d", cg);
    for (std::int32_t slot = 0; slot < kPageCheckStandSlots; ++slot) CheckStand(project, plane, slot);
}

void KLibScDirector::CheckStand(IKCDBNode* project, IKCDBNode* plane, std::int32_t slot) {
    const std::string name = TextAt(plane, FormatString("stand/%d/name", slot));
    if (name.empty()) return;
    std::string cloth = TextAt(plane, FormatString("stand/%d/cloth", slot));
    const std::int32_t face = plane->GetLong(FormatString("stand/%d/face", slot));
    const std::string stand = "stand/" + name;
    if (!HasValue(project, stand + "/stx", CDB_TYPE_STRING)) {
        // "n" stands for nobody.
        if (name != "n") Report("未定義のキャラＩＤが使用されている:%s", name.c_str());
        return;
    }
    if (cloth.empty()) {
        IKCDBNode* faceMap = NodeAt(project, stand + "/face_map");
        if (!faceMap)
            Report("テーブルデータが異常:%s", name.c_str());
        else if (!AnyClothHasFace(faceMap, face))
            Report("未定義の表情番号が使用されている:%d", face);
        return;
    }
    if (cloth == "default" && HasValue(project, stand + "/default_cloth", CDB_TYPE_STRING))
        cloth = TextAt(project, stand + "/default_cloth");
    const std::string clothPath = stand + "/face_map/" + cloth;
    if (!NodeAt(project, clothPath)) {
        Report("未定義の服装ＩＤが使用されている:%s", cloth.c_str());
        return;
    }
    if (!HasValue(project, clothPath + "/" + std::to_string(face), CDB_TYPE_LONG))
        Report("未定義の表情番号が使用されている:%d", face);
}

void KLibScDirector::CheckPageVoices(const std::string& voices) {
    if (voices.empty()) return;
    for (const std::string& name : SplitVoices(voices))
        if (!FindVoice(name)) Report("ボイスファイルが存在しない:%s", name.c_str());
}
