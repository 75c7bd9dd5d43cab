// The effect line's entry and command table, and the commands that act on
// sounds, continual effects, the screen, voices and the director's
// constants. The staging commands live in director_staging_commands.cpp.
#include "data/cdb_node.h"
#include "device/sound.h"
#include "director/effects/effect_se.h"
#include "director/effects/effect_shake_layer.h"
#include "director/engine/effect_line_call.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "director/fader/scene_fader_calls.h"
#include "director/voice/sc_voice_mng.h"
#include "kernel/app_manager.h"
#include "kernel/service_ids.h"
#include "sprite/sprite.h"

namespace {

using Presence = EffectParamRule::Presence;

// A missing required parameter makes ReadParam report it and fail, so Run returns E_FAIL before
// the command acts. There is no default text to carry, hence the null. Only presence is tested: a
// parameter given as an empty text still satisfies the rule.
constexpr EffectParamRule Required(const char* name, bool numeric = false) {
    return {name, Presence::kRequired, nullptr, numeric, false};
}
// The default is text, just as a script would write it, because ReadParam stores it in the same
// table as the given values and then runs the same numeric check on it.
constexpr EffectParamRule Defaulted(const char* name, const char* text, bool numeric = false) {
    return {name, Presence::kDefaulted, text, numeric, false};
}
// The list flag makes ReadParam pass the value, given or defaulted, to CheckList, which reports a
// malformed list or one with more than three items.
constexpr EffectParamRule DefaultedList(const char* name, const char* text) {
    return {name, Presence::kDefaulted, text, false, true};
}
// Absence is accepted without a report and nothing is stored, so Param later gives an empty text
// for it.
constexpr EffectParamRule Optional(const char* name) { return {name, Presence::kOptional, nullptr, false, false}; }

// Names the bare bool argument in the table rows, where a plain true would not show that the value
// has to look like a number.
constexpr bool kNumber = true;
// One-shot sounds are left out from this skip level on.
constexpr std::int32_t kSilentSkipLevel = 3;

// A text value of the node, without creating it; "" when absent or of
// another kind.
std::string TextOf(IKCDBNode* node, const char* path) {
    // The kind is tested before the cast, since a node can hold a long under the same path. A null
    // node also ends up as an empty text, which lets Run pass the configuration of a player that
    // may not exist.
    IKCDBData* data = node ? node->GetData(path) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_STRING) return {};
    return static_cast<IKCDBDataString*>(data)->Get();
}

}  // namespace

// Each command line gets its own short-lived call object, so parameters and defaults never carry
// over from one line to the next. With check set, the parameters are read and problems reported,
// but the command is not run.
HRESULT KLibScDirector::EffectLine(IKCDBNode* line, IKCDBNode* page, bool check) {
    return EffectLineCall(*this, line, page, check).Run();
}

// Keeps the director by reference and the nodes as plain pointers, so the object must not outlive
// them. It is meant to last for a single Run.
EffectLineCall::EffectLineCall(KLibScDirector& director, IKCDBNode* line, IKCDBNode* page, bool check)
    : m_director(director), m_line(line), m_page(page), m_check(check) {}

// Can be null, so each user in these commands tests it and then leaves out the step that needs the
// player.
IKScPlayer* EffectLineCall::Player() const { return m_director.GetPlayer(); }

const std::vector<EffectLineCall::CommandRow>& EffectLineCall::CommandTable() {
    // Built on first use and shared by every call. Run looks a word up here, checks the row's
    // rules in the order written, then calls the row's member function. A new command therefore
    // needs a row here, and a command that can also live as a continual effect needs its word in
    // MakeContinualEffect as well.
    static const std::vector<CommandRow> table = {
        {"stop", {Required("id")}, &EffectLineCall::RunStop},
        {"continue", {Required("id")}, &EffectLineCall::RunContinue},
        {"set_constant", {Required("name"), Required("value")}, &EffectLineCall::RunSetConstant},
        {"se_stop", {Required("id"), Defaulted("fadeout", "1500", kNumber)}, &EffectLineCall::RunSeStop},
        {"se",
         {Required("file"), Defaulted("vol", "0", kNumber), Defaulted("id", ""), Defaulted("fadein", "0", kNumber),
          Defaulted("fadeout", "700", kNumber)},
         &EffectLineCall::RunSe},
        {"se_loop",
         {Required("file"), Defaulted("vol", "0", kNumber), Defaulted("fadein", "0", kNumber),
          Defaulted("fadeout", "700", kNumber), Defaulted("id", "env_se")},
         &EffectLineCall::RunSeLoop},
        {"se_auto_mute",
         {Required("target_id"), Required("true_name"), Defaulted("id", "se_auto_mute")},
         &EffectLineCall::RunSeAutoMute},
        {"shake",
         {Defaulted("id", ""), Defaulted("target", "sc"), DefaultedList("time", ""), DefaultedList("x", ""),
          DefaultedList("y", ""), Defaulted("edge", "0", kNumber)},
         &EffectLineCall::RunShake},
        {"yugami",
         {Required("id"), Defaulted("lx", "100", kNumber), Defaulted("ly", "100", kNumber),
          Defaulted("rad_rate", "100", kNumber), Defaulted("spd_rate", "100", kNumber),
          Defaulted("fadein_time", "0", kNumber), Defaulted("fadeout_time", "0", kNumber)},
         &EffectLineCall::RunYugami},
        {"st_move",
         {Required("char"), Required("pos"), Defaulted("time", "400"), Defaulted("movetype", "spline")},
         &EffectLineCall::RunStMove},
        {"wait_st_move", {Defaulted("skip", "true"), Optional("level")}, &EffectLineCall::RunWaitStMove},
        {"s_fade",
         {Defaulted("time", "700", kNumber), Defaulted("type", "cross"), Defaulted("param", ""),
          Defaulted("nw", "false"), Defaulted("wa", "false")},
         &EffectLineCall::RunSFade},
        {"st_fade", {Defaulted("type", "scene")}, &EffectLineCall::RunStFade},
        {"text_effect", {Defaulted("type", "fade"), Defaulted("time", "150", kNumber)}, &EffectLineCall::RunTextEffect},
        {"text_speed", {Required("time", kNumber)}, &EffectLineCall::RunTextSpeed},
        {"wait",
         {Required("time", kNumber), Defaulted("skip", "true"), Defaulted("level", "pause")},
         &EffectLineCall::RunWait},
        {"m_fade",
         {Defaulted("fadein", "0", kNumber), Defaulted("fadeout", "2000", kNumber), Defaulted("voltime", "0", kNumber)},
         &EffectLineCall::RunMFade},
        {"voice_volume", {Defaulted("vol", "0", kNumber)}, &EffectLineCall::RunVoiceVolume},
        {"voice_stop", {Defaulted("fadeout", "500", kNumber)}, &EffectLineCall::RunVoiceStop},
        {"hide", {}, &EffectLineCall::RunHide},
        {"macro", {Required("label"), Defaulted("param", "")}, &EffectLineCall::RunMacro},
    };
    return table;
}

HRESULT EffectLineCall::Run() {
    IKScPlayer* player = Player();
    // Without a player or without the setting the text is empty, and SpeedFactor turns that into
    // 1.0.
    m_speed = SpeedFactor(TextOf(player ? player->GetConfigNode() : nullptr, "view/screen_effect"));
    // Created when the page lacks it, and that happens in a checking call too, because it comes
    // before the check flag is looked at.
    m_settings = m_page ? m_page->GetOrCreateNode("page_setting") : nullptr;
    m_word = TextOf(m_line, "command");
    // Has to come before ReadParams, which tests the rules against this table and adds the
    // defaults to it.
    m_params = ReadParamTable(m_line);
    if (m_word.empty()) return S_OK;
    for (const CommandRow& row : CommandTable()) {
        if (m_word != row.word) continue;
        // Fails only for a missing required parameter. A value of the wrong form is reported, yet
        // the command still runs.
        if (!ReadParams(row.rules)) return E_FAIL;
        // Placed after ReadParams so that a checking call produces the same reports as a real one.
        if (m_check) return S_OK;
        return (this->*row.run)();
    }
    // A word that is not in the table is passed over as success, without a report.
    return S_OK;
}

// Makes no effect object itself. UpdateContinualEffects creates or continues effects from the
// page's list after all effect lines have run.
HRESULT EffectLineCall::Register(const std::string& id) {
    if (IKScPlayer* player = Player()) player->AddContinualEffect(id.c_str(), m_line);
    return S_OK;
}

// --- Continual effects by id ---

HRESULT EffectLineCall::RunStop() {
    // The running effect is not touched here. An id that is no longer in the page's list is not
    // marked alive, so SweepContinualEffects ends it at the end of the same update.
    if (IKScPlayer* player = Player()) player->RemoveContinualEffect(Param("id").c_str());
    return S_OK;
}

HRESULT EffectLineCall::RunContinue() {
    if (IKScPlayer* player = Player()) player->KeepContinualEffect(Param("id").c_str());
    return S_OK;
}

HRESULT EffectLineCall::RunSetConstant() {
    m_director.SetConstant(Param("name").c_str(), Param("value").c_str());
    return S_OK;
}

// --- Sounds ---

HRESULT EffectLineCall::RunSeStop() {
    const std::string& id = Param("id");
    if (id.empty()) return S_OK;
    // When the line gives no time the table supplies 1500, so a stop by this command does not fall
    // back on the 700 that is the default fade-out of the sound commands.
    const std::int32_t fadeMs = Number("fadeout");
    const KLibScEffectTable& running = m_director.GetContinualEffects();
    // The new time must reach the running effect before the sweep calls Configure with a null node
    // to end it. The lookup may find nothing, and the removal below is still asked for.
    if (const auto found = running.find(id); found != running.end() && found->second.effect) {
        const std::string& word = found->second.effect->GetCommand();
        // The director makes both sound words as Effect_Se.
        if (word == "se" || word == "se_loop") static_cast<Effect_Se*>(found->second.effect.Get())->SetFadeOutTime(fadeMs);
    }
    if (IKScPlayer* player = Player()) player->RemoveContinualEffect(id.c_str());
    return S_OK;
}

HRESULT EffectLineCall::RunSe() {
    const std::int32_t volume = Number("vol");
    const std::string& id = Param("id");
    // With an id the sound becomes a continual effect. This is decided before the skip level is
    // looked at, so skipping does not keep a sound with an id from being registered.
    if (!id.empty()) return Register(id);
    if (m_director.GetSkipLevel() >= kSilentSkipLevel) return S_OK;
    const ref_ptr<IKSeMng> sounds = PublishedService<IKSeMng>(IID_IKSeMng);
    if (!sounds) return S_OK;
    std::uint32_t handle = IKSeMng::kNoHandle;
    const std::string name = "se/" + Param("file");
    // The handle is used only after PlayFile has succeeded. For example, a file of "door" with vol
    // -300 plays "se/door" and then sets that handle to -300.
    if (SUCCEEDED(sounds->PlayFile(name.c_str(), false, &handle))) sounds->SetHandleVolume(handle, volume);
    return S_OK;
}

// Without an id all loops share "env_se", and the director holds one running effect per id. Loops
// meant to sound together therefore need ids of their own.
HRESULT EffectLineCall::RunSeLoop() { return Register(Param("id")); }
HRESULT EffectLineCall::RunSeAutoMute() { return Register(Param("id")); }

HRESULT EffectLineCall::RunVoiceStop() {
    KLibScVoiceMng* voices = m_director.GetVoiceMng();
    if (!voices) return S_OK;
    // A negative time would be a fade of weeks as an unsigned count: none.
    const std::int32_t fadeMs = Number("fadeout");
    // Applies to all channels at once. A fadeout of -200 is passed as 0, and the default 500 goes
    // through unchanged.
    voices->Stop(KLibScVoiceMng::kAllChannels, static_cast<std::uint32_t>(fadeMs < 0 ? 0 : fadeMs));
    return S_OK;
}

// --- The screen ---

HRESULT EffectLineCall::RunShake() {
    // An id makes the shake a continual effect that runs alongside the page. Without one, the
    // command does not return until the shake has ended.
    const std::string& id = Param("id");
    if (!id.empty()) return Register(id);
    ShakeNow();
    return S_OK;
}

// The shake runs under the scene sprite, so it moves the picture still on
// screen: the page's new planes are built after the effect line.
void EffectLineCall::ShakeNow() {
    KLibSprite* scene = m_director.GetSceneSprite();
    if (!scene) return;
    // The local reference keeps the object alive after it has left the scene, so that HasParent
    // can still be asked in the loop below.
    const ref_ptr<Effect_ShakeLayer> shake = ref_ptr<Effect_ShakeLayer>::New();
    shake->Init(m_word.c_str(), &m_director);
    shake->Configure(m_line, m_page);
    scene->AddChild(shake.Get(), 0);
    // Only frames of an application over the active tree ever end the
    // shake: without them there is nothing to wait for.
    while (shake->HasParent() && scene->IsActive() && GetApp()) RunFrame();
}

HRESULT EffectLineCall::RunYugami() {
    // ReadParam puts defaults only into m_params, which is a copy, while the effect is configured
    // from a node. They are written back here: a line giving just an id ends up with lx "100" and
    // fadein_time "0" in its node.
    if (IKCDBNode* params = m_line ? m_line->GetOrCreateNode("param") : nullptr) {
        for (const char* name : {"lx", "ly", "rad_rate", "spd_rate", "fadein_time", "fadeout_time"})
            params->SetString(name, Param(name));
    }
    // Comes after the writes, so the player receives the line with its values complete.
    return Register(Param("id"));
}
