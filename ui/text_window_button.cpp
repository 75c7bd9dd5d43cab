/*
 * Decides whether each window button can be used and makes the button class that belongs to a
 * name. The UpdateStateImage overrides mostly boil their rule down to one condition, from the
 * shared checks, the scenario player or stored parameters, and pass it to UpdateLookAndEnable. The
 * auto-play button differs: it keeps a node of the system tree, brings its on state into line with
 * it and posts its requests from OnAction.
 */
#include "ui/text_window_button.h"

#include <cstring>

#include "data/cdb_node.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "ui/text_window_checks.h"

namespace {

// History open or skipping to a choice: every rule-bound button is off.
bool IsWindowBusy() { return IsHistoryScreenActive() || IsSkippingToChoice(); }

// "control/message_skip" of the configuration begins with "r" ("readonly"):
// only read pages may be skipped.
bool SkipsReadPagesOnly(IKScPlayer& player) {
    IKCDBNode* config = player.GetConfigNode();
    IKCDBData* mode = config ? config->GetData("control/message_skip") : nullptr;
    // A missing mode, or one that is not a string, means no restriction; the type test must come
    // before the cast.
    if (!mode || mode->GetType() != CDB_TYPE_STRING) return false;
    const char* text = static_cast<IKCDBDataString*>(mode)->Get();
    return text && text[0] == 'r';
}

bool IsPageRead(IKScPlayer& player) {
    IKCDBNode* page = player.GetPageNode();
    IKCDBData* flag = page ? page->GetData("page_setting/page_skip/readflag") : nullptr;
    // A page without the flag counts as unread, which turns the skip button off when only read
    // pages may be skipped.
    return flag && flag->GetType() == CDB_TYPE_LONG && static_cast<IKCDBDataLong*>(flag)->Get() == 1;
}

}  // namespace

AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn(IKBg* picture, const char* name)
    : AVGPtButton(picture, name, kTypeLatch, true) {}

AVG_TextWindowMenuBtn::~AVG_TextWindowMenuBtn() { ReleaseTextWindowChecks(); }

void AVG_TextWindowMenuBtn::SetParam(const std::string&, const std::string&) {}

void AVG_TextWindowMenuBtn::UpdateLookAndEnable(bool enabled) {
    AVGPtButton::UpdateStateImage();
    SetEnable(enabled);
}

void TextwinButton_Menu::UpdateStateImage() { UpdateLookAndEnable(!IsWindowBusy()); }

void TextwinButton_QSave::UpdateStateImage() {
    UpdateLookAndEnable(!IsWindowBusy() && !IsMemoryMode() && !IsSystemMode());
}

void TextwinButton_QLoad::UpdateStateImage() { UpdateLookAndEnable(!IsWindowBusy() && !IsMemoryMode()); }

TextwinButton_Auto::TextwinButton_Auto(IKBg* picture, const char* name) : AVG_TextWindowMenuBtn(picture, name) {
    // Replaces the latch type that the base constructor passed.
    SetType(kTypeToggle, false);
}

TextwinButton_Auto::~TextwinButton_Auto() = default;

std::int32_t TextwinButton_Auto::AutoPlayState() {
    if (!m_state) {
        IKScPlayer* player = GetScenarioPlayer();
        IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
        // Nothing is kept in this case, so the node is looked up again once a player exists.
        if (!system) return 0;
        m_state.ResetCom(system->GetOrCreateLong("avg/auto_play/state"));
    }
    return m_state ? m_state->Get() : 0;
}

void TextwinButton_Auto::UpdateStateImage() {
    AVGPtButton::UpdateStateImage();
    const bool playing = AutoPlayState() == 1;
    // SetOn is called only when button and state disagree, not on each update.
    if (playing && IsOff())
        SetOn(true);
    else if (!playing && IsOn())
        SetOn(false);
    SetEnable(!IsWindowBusy() && !IsSystemMode());
}

void TextwinButton_Auto::OnAction() {
    // The button's on state is compared with the state still in the tree: playing with the button
    // off asks for the end, not playing with it on asks for the start, and agreement posts
    // nothing.
    const bool playing = AutoPlayState() == 1;
    const char* request = nullptr;
    if (playing && IsOff())
        request = "autoplay_end";
    else if (!playing && IsOn())
        request = "autoplay";
    if (!request) return;
    if (IKScPlayer* player = GetScenarioPlayer()) player->PostRequest(request, nullptr);
}

void TextwinButton_Log::UpdateStateImage() {
    IKScPlayer* player = GetScenarioPlayer();
    // At least two history entries are needed; without a player the button is off.
    UpdateLookAndEnable(!IsWindowBusy() && player && player->GetHistoryCount() > 1);
}

void TextwinButton_Skip::UpdateStateImage() {
    IKScPlayer* player = GetScenarioPlayer();
    bool enabled = !IsWindowBusy();
    // Without a player the read-only rule is not applied, and the busy check alone decides.
    if (enabled && player && SkipsReadPagesOnly(*player)) enabled = IsPageRead(*player);
    UpdateLookAndEnable(enabled);
}

void TextwinButton_Voice::UpdateStateImage() {
    const auto enable = m_params.find("enable");
    // Disabled until the window has set "enable". An active history screen does not disable this
    // button, as the window handles a voice press there too.
    UpdateLookAndEnable(enable != m_params.end() && enable->second == "true" && !IsSkippingToChoice());
}

void TextwinButton_Voice::SetParam(const std::string& name, const std::string& value) { m_params[name] = value; }

ref_ptr<AVG_TextWindowMenuBtn> CreateTextWindowButton(IKBg* picture, const char* name) {
    const std::string button = name ? name : "";
    if (button == "menu") return ref_ptr<TextwinButton_Menu>::New(picture, name);
    if (button == "qsave") return ref_ptr<TextwinButton_QSave>::New(picture, name);
    if (button == "qload") return ref_ptr<TextwinButton_QLoad>::New(picture, name);
    if (button == "auto") return ref_ptr<TextwinButton_Auto>::New(picture, name);
    if (button == "log") return ref_ptr<TextwinButton_Log>::New(picture, name);
    if (button == "skip") return ref_ptr<TextwinButton_Skip>::New(picture, name);
    if (button == "voice") return ref_ptr<TextwinButton_Voice>::New(picture, name);
    // Passes the local string, not name, so a null name arrives as an empty one.
    return ref_ptr<AVG_TextWindowMenuBtn>::New(picture, button.c_str());
}
