// The effect line's staging commands: stand moves and the wait for them, the
// stand mode, the page's transition, text, music and voice settings, the
// hidden message window, timed waits and macros run around the page change.
// Most only write "page_setting" values that the page presentation reads
// later in the same page.
#include <cmath>
#include <map>

#include "data/cdb_node.h"
#include "director/engine/effect_line_call.h"
#include "director/engine/sc_director.h"
#include "director/fader/scene_fader_calls.h"
#include "director/stand/stand_mng.h"
#include "kernel/app_manager.h"
#include "kernel/error_reporter.h"
#include "kernel/time_counter.h"
#include "scenario/cell_parser.h"

namespace {

// What a macro changes and must find as it was afterwards, however the
// macro ends: the previous page takes the macro's edit of the page, the page
// being presented and "macro_ref" come back. A quit leaves the macro by the
// application's quit exception; a save written on its way out must see the
// page that is really being presented.
class MacroPageRestore {
public:
    MacroPageRestore(IKScPlayer& player, ref_ptr<IKCDBNode> keptPage, ref_ptr<IKCDBNode> keptReferences)
        : m_player(player), m_keptPage(std::move(keptPage)), m_keptReferences(std::move(keptReferences)) {}
    ~MacroPageRestore() {
        // Asked for again: the nested run may have replaced the nodes.
        IKCDBNode* page = m_player.GetPageNode();
        if (IKCDBNode* prev = m_player.GetPrevPageNode(); prev && page) prev->Copy(page);
        if (page) page->Copy(m_keptPage.Get());
        if (IKCDBNode* local = m_player.GetLocalNode(); local && m_keptReferences)
            if (IKCDBNode* references = local->GetOrCreateNode("macro_ref")) references->Copy(m_keptReferences.Get());
    }
    MacroPageRestore(const MacroPageRestore&) = delete;
    MacroPageRestore& operator=(const MacroPageRestore&) = delete;

private:
    IKScPlayer& m_player;
    ref_ptr<IKCDBNode> m_keptPage;
    ref_ptr<IKCDBNode> m_keptReferences;
};

ref_ptr<IKCDBNode> CopyOfNode(IKCDBNode* source) {
    ref_ptr<IKCDBNode> copy = ref_ptr<KLibCDBNode>::New();
    if (source) copy->Copy(source);
    return copy;
}

}  // namespace

void EffectLineCall::SetSettingText(const char* path, const char* param) {
    if (m_settings) m_settings->SetString(path, Param(param));
}

void EffectLineCall::SetSettingNumber(const char* path, const char* param) {
    if (m_settings) m_settings->SetLongText(path, Param(param));
}

// --- Stands ---

HRESULT EffectLineCall::RunStMove() {
    if (KLibStandMng* stands = m_director.GetStandManager())
        stands->SetMove(Param("char"), Param("pos"), Param("time"), m_speed, kStandLevelScript, kStandMoveOnly,
                        Param("movetype"));
    return S_OK;
}

HRESULT EffectLineCall::RunWaitStMove() {
    if (KLibStandMng* stands = m_director.GetStandManager())
        stands->SetWaitLevel(WaitLevel(Param("skip"), Param("level")));
    return S_OK;
}

HRESULT EffectLineCall::RunStFade() {
    if (KLibStandMng* stands = m_director.GetStandManager()) stands->SetMode(Param("type").c_str());
    return S_OK;
}

// --- Page settings ---

HRESULT EffectLineCall::RunSFade() {
    const std::string& param = Param("param");
    std::map<std::string, std::string> pairs;
    if (m_director.ParseParamPairs(param, pairs) != S_OK) {
        g_errorReporter.Show("s_fade: paramを解析できません (%s)", param.c_str());
        return E_FAIL;
    }
    if (!m_settings) return S_OK;
    SetSettingText("scene_fade/type", "type");
    SetSettingNumber("scene_fade/time", "time");
    const bool nonwait = Param("nw") == "true" || Param("wa") != "true";
    m_settings->SetLong("scene_fade/nonwait", nonwait ? 1 : 0);
    for (const auto& [name, value] : pairs) m_settings->SetString("scene_fade/param/" + name, value);
    return S_OK;
}

HRESULT EffectLineCall::RunTextEffect() {
    SetSettingText("text_effect/name", "type");
    SetSettingNumber("text_effect/time", "time");
    return S_OK;
}

HRESULT EffectLineCall::RunTextSpeed() {
    SetSettingNumber("text_speed/time", "time");
    return S_OK;
}

HRESULT EffectLineCall::RunMFade() {
    SetSettingNumber("music_fade/fadein_time", "fadein");
    SetSettingNumber("music_fade/fadeout_time", "fadeout");
    SetSettingNumber("music_fade/volchange_time", "voltime");
    return S_OK;
}

HRESULT EffectLineCall::RunVoiceVolume() {
    SetSettingNumber("voice_setting/volume", "vol");
    return S_OK;
}

HRESULT EffectLineCall::RunHide() {
    if (m_settings) m_settings->SetLong("window/hide", 1);
    return S_OK;
}

// --- Waits and macros ---

HRESULT EffectLineCall::RunWait() {
    // A negative time counts as none: one frame, then the wait ends.
    const double scaled = std::trunc(static_cast<double>(Number("time")) * m_speed);
    const std::uint32_t waitMs = scaled > 0.0 ? static_cast<std::uint32_t>(scaled) : 0;
    const std::int32_t level = WaitLevel(Param("skip"), Param("level"));
    RunFrame();
    if (!GetApp()) return S_OK;  // no frame would ever move the clock
    KLibTimeCounter stopwatch;
    while (stopwatch.GetTime() < waitMs) {
        if (m_director.GetSkipLevel() >= level) break;
        RunFrame();
    }
    return S_OK;
}

HRESULT EffectLineCall::RunMacro() {
    IKScPlayer* player = Player();
    IKCDBNode* page = player ? player->GetPageNode() : nullptr;
    IKCDBNode* prev = player ? player->GetPrevPageNode() : nullptr;
    if (!page || !prev) return S_OK;
    IKCDBNode* local = player->GetLocalNode();
    ref_ptr<IKCDBNode> keptReferences;
    if (local) {
        keptReferences = CopyOfNode(local->GetOrCreateNode("macro_ref"));
        if (IKCDBNode* prior = local->GetOrCreateNode("macro_ref/page/prior")) prior->Copy(prev);
        if (IKCDBNode* next = local->GetOrCreateNode("macro_ref/page/next")) next->Copy(page);
    }
    MacroPageRestore restore(*player, CopyOfNode(page), std::move(keptReferences));
    page->Copy(prev);
    player->CallMacro(nullptr, Param("label").c_str(), SplitAtCommas(Param("param").c_str()));
    return S_OK;
}
