/*
 * Plays the gallery's music through four buttons and a title line. Construction order matters:
 * BuildButtons also reads the title's rectangle, which BuildTitle needs, and the first Play needs
 * the tracks, the title and the buttons. m_current is the key of the selected track in m_tracks;
 * Step moves it and Play acts on it. Exec polls the buttons and turns the one that is on into a
 * single action.
 */
#include "screens/gallery/memory_btn_control.h"

#include "data/cdb_node.h"
#include "device/sound.h"
#include "director/engine/published.h"
#include "game/game_font_sets.h"
#include "image/bg_helpers.h"
#include "kernel/service_ids.h"
#include "scenario/sc_player.h"
#include "screens/gallery/gallery_data.h"
#include "screens/gallery/mem_thumb_list.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/pt_button.h"
#include "scenario/scenario_player.h"
#include "ui/scroll_pick.h"

namespace {

constexpr std::int32_t kMemoryButtonLoadOption = 5;
constexpr std::uint32_t kStepFadeMs = 300;
// A name's position here is its button's index in m_buttons. Exec, Play and Stop address the
// buttons by the matching constants, so the order must agree with them.
constexpr const char* kButtonParts[4] = {"prev", "play", "stop", "next"};
constexpr std::int32_t kTitleFixedPitch = 26;
constexpr std::int32_t kTitleLineGap = 14;
constexpr std::int32_t kTitleHeight = 26;
constexpr std::uint32_t kTitleColour = 0xFF000000u;

ref_ptr<IKMusicMng> Music() { return PublishedService<IKMusicMng>(IID_IKMusicMng); }

}  // namespace

MemoryBtnControl::MemoryBtnControl() {
    BuildButtons();
    BuildTitle();
    ReadTracks();
    m_current = 1;
    Play();
}

MemoryBtnControl::~MemoryBtnControl() = default;

void MemoryBtnControl::BuildButtons() {
    const ref_ptr<IKBg> layout = LoadBg(kGalleryLayoutPicture, kMemoryButtonLoadOption);
    KLibBgInfo info(layout.Get());
    std::map<std::string, std::int32_t> byOption;
    const std::int32_t count = info.GetLayerCount("%btn_bgm");
    for (std::int32_t i = 0; i < count; ++i) {
        const char* option = info.GetLayerOption("%btn_bgm", i);
        // Maps each layer's option text to its index, so the layers may come in any order in the
        // picture. If two share an option, the later one counts.
        byOption[option ? option : ""] = i;
    }
    const ref_ptr<IKBg> picture = LoadBg(kGalleryMusicButtonsPicture, kMemoryButtonLoadOption);
    for (std::size_t k = 0; k < m_buttons.size(); ++k) {
        const auto found = byOption.find(kButtonParts[k]);
        KLibRect place;
        // A button whose name has no layer takes the place of layer 0.
        info.GetLayerRect("%btn_bgm", found == byOption.end() ? 0 : found->second, &place);
        m_buttons[k] = ref_ptr<AVGPtButton>::New(picture.Get(), kButtonParts[k], 0, true);
        m_buttons[k]->SetPositionXYZ(place.left, place.top, 0);
        AddChild(m_buttons[k].Get(), 0);
    }
    // Read here while the layout picture is open; BuildTitle uses the rectangle afterwards.
    info.GetLayerRect("%bgm_title", 0, &m_titleRect);
}

// Prepares an empty text sprite over the layout's title rectangle; the text itself arrives with
// Play.
void MemoryBtnControl::BuildTitle() {
    m_title = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    font.fixedPitch = kTitleFixedPitch;
    font.lineGap = kTitleLineGap;
    font.fontSet = FontSet_Plain;
    font.rubyFontSet = FontSet_Plain;
    font.face = "ＭＳ Ｐ明朝";
    font.rubyFace = "ＭＳ Ｐ明朝";
    m_title->SetFont(font);
    m_title->SetFitMode(true, true);
    m_title->SetMargin(2, 2, 2, 2);
    m_title->SetColor(kTitleColour);
    m_title->SetFontSize(kTitleHeight);
    m_title->ResetAttrib();
    m_title->SetPositionXYZ(m_titleRect.left, m_titleRect.top, 0);
    m_title->SetSize(m_titleRect.right - m_titleRect.left, m_titleRect.bottom - m_titleRect.top);
    AddChild(m_title.Get(), 0);
}

void MemoryBtnControl::ReadTracks() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* scenario = player ? player->GetScenarioNode() : nullptr;
    IKCDBNode* music = scenario ? scenario->GetOrCreateNode("music") : nullptr;
    if (!music) return;
    music->ForEachNode([&](IKCDBNode* track) {
        const std::int32_t number = GalleryEntryNumber(track->GetName());
        // 0 stands for a name without a leading number, so such children are not tracks.
        if (number == 0) return;
        MusicRecord record;
        record.filename = track->GetOrCreateString("filename")->Get();
        record.volume = track->GetOrCreateLong("volume")->Get();
        record.startPos = track->GetOrCreateLong("start_pos")->Get();
        record.title = track->GetOrCreateString("title")->Get();
        // Names that give the same number, such as "7" and "07", share one slot, and the one
        // visited last stays.
        m_tracks[number] = record;
    });
}

void MemoryBtnControl::Play() {
    const auto found = m_tracks.find(m_current);
    // With no track under m_current, sound, title and buttons are all left as they were.
    if (found == m_tracks.end()) return;
    const MusicRecord& record = found->second;
    if (const ref_ptr<IKMusicMng> music = Music()) {
        // Set before the file starts, so that it does not begin at the previous track's volume.
        music->SetTrackVolume(record.volume);
        music->PlayFile(("music/" + record.filename).c_str(), true, 0, 0, record.startPos, -1);
    }
    // An empty title leaves both the text on show and m_shownTitle unchanged.
    if (!record.title.empty() && m_title) {
        m_title->Clear();
        m_title->SetText(record.title.c_str());
        m_shownTitle = record.title;
    }
    // Play and stop are enabled in opposition: Play disables the one and enables the other, and
    // Stop reverses it. This happens even when no music service is available.
    if (m_buttons[kPlay]) m_buttons[kPlay]->SetEnable(false);
    if (m_buttons[kStop]) m_buttons[kStop]->SetEnable(true);
}

void MemoryBtnControl::Stop(std::uint32_t fadeMs) {
    if (const ref_ptr<IKMusicMng> music = Music()) music->Stop(fadeMs);
    if (m_buttons[kPlay]) m_buttons[kPlay]->SetEnable(true);
    if (m_buttons[kStop]) m_buttons[kStop]->SetEnable(false);
}

void MemoryBtnControl::Step(bool forward) {
    // The old track fades over 300 ms before the new one is chosen; the Play at the end sets the
    // two buttons back to their playing state.
    Stop(kStepFadeMs);
    const auto found = m_tracks.find(m_current);
    if (found == m_tracks.end()) return;
    auto next = found;
    // Wraps at both ends. With tracks 1, 2 and 5, forward from 5 leads to 1 and back from 1 leads
    // to 5; a single track leads to itself and starts again.
    if (forward) {
        ++next;
        if (next == m_tracks.end()) next = m_tracks.begin();
    } else {
        // The end iterator is one past the last track, so the decrement below lands on the last
        // one.
        if (next == m_tracks.begin()) next = m_tracks.end();
        --next;
    }
    m_current = next->first;
    Play();
}

void MemoryBtnControl::Next() { Step(true); }

void MemoryBtnControl::Prev() { Step(false); }

void MemoryBtnControl::Exec() {
    KLibSprite::Exec();
    for (std::size_t k = 0; k < m_buttons.size(); ++k) {
        if (!m_buttons[k] || !m_buttons[k]->IsOn()) continue;
        switch (k) {
        case kPrev:
            Prev();
            break;
        case kPlay:
            Play();
            break;
        case kStop:
            Stop(kStepFadeMs);
            break;
        default:
            Next();
            break;
        }
        // Cleared after the action, or the same press would run it again on the next Exec.
        m_buttons[k]->SetOn(false);
        // One button is served per call; another that is also on waits for the next Exec, with
        // lower indices going first.
        return;
    }
}
