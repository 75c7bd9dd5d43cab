/*
 * Builds the message window's sprites from the layout picture and keeps them in step with the data
 * trees of the scenario player. The constructor reads the layout first, since sizes, places and
 * line height come from it, then creates the parts under one container and places them. SetSpeaker
 * and SetText fill the page and keep their arguments, which ApplyConfig feeds back through the
 * same two methods when the font settings change. OnState does the work of a frame in a fixed
 * order; in it a latched button is released and turned into a posted request.
 */
#include "ui/text_window.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/input.h"
#include "image/bg_helpers.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/saturate.h"
#include "kernel/service_ids.h"
#include "scenario/sc_actions.h"
#include "scenario/sc_player.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "sprite/font/take_reference.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/font_sets.h"
#include "ui/message_text_filter.h"
#include "ui/name_window.h"
#include "scenario/scenario_player.h"
#include "ui/text_window_button.h"
#include "ui/wait_cursor.h"

namespace {

// The picture manager's cache flags of the windows' pictures.
constexpr std::int32_t kTextWindowPictureFlags = 5;
constexpr const char* kFace = "ＭＳ Ｐ明朝";
constexpr std::int32_t kTextTopMargin = 15;
constexpr std::uint32_t kPersonCount = 5;
constexpr const char* kButtonNames[] = {"menu", "qsave", "qload", "auto", "log", "skip", "voice"};
// The auto-play toggle acts by itself.
constexpr std::int32_t kToggleButtonType = 1;

// The leading decimal number of an option text; 0 when it has none.
std::int32_t DecimalOption(const char* text) {
    if (!text) return 0;
    // strtoll stops at the first character that is no digit, so "28px" gives 28 and "abc" gives 0.
    const long long value = std::strtoll(text, nullptr, 10);
    return SaturateToInt32(value);
}

std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

ref_ptr<IKFontMaker> TextFontMaker() {
    ref_ptr<IKFontMaker> maker;
    // Without an interface manager the result stays null, which the two font set helpers below
    // treat as a set that is not registered.
    if (IKInterfaceMng* mng = GetInterfaceMng()) mng->QueryInstance(IID_IKFontMakerForText, maker.GetOutAddress());
    return maker;
}

// The character height of the set's font; 0 when the set is not registered.
std::int32_t FontSetHeight(IKFontMaker* maker, const GUID& set) {
    IKFont* handed = nullptr;
    if (!maker || FAILED(maker->GetFontSet(&set, &handed, nullptr)) || !handed) return 0;
    const ref_ptr<IKFont> font = TakeReference(handed);
    const KLibSize* cell = font->GetCellSize();
    // The height is copied out while font still holds the object the cell pointer came from.
    return cell ? cell->height : 0;
}

bool IsFontSetRegistered(IKFontMaker* maker, const GUID& set) {
    // Null for both outputs: only the result code is wanted, and no font is handed out that would
    // need releasing.
    return maker && SUCCEEDED(maker->GetFontSet(&set, nullptr, nullptr));
}

std::int32_t SystemLong(const char* path) {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    // Reading goes through GetOrCreateLong, so asking for a path may add it to the system tree. A
    // missing player, root or node reads as 0.
    IKCDBDataLong* value = system ? system->GetOrCreateLong(path) : nullptr;
    return value ? value->Get() : 0;
}

IKCDBNode* ConfigNode() {
    IKScPlayer* player = GetScenarioPlayer();
    return player ? player->GetConfigNode() : nullptr;
}

std::string ConfigString(const char* path) {
    IKCDBNode* config = ConfigNode();
    IKCDBDataString* value = config ? config->GetOrCreateString(path) : nullptr;
    // No configuration and a null text both become an empty string, so ApplyConfig can compare the
    // result directly.
    return value ? TextOrEmpty(value->Get()) : std::string();
}

std::int32_t ConfigLong(const char* path) {
    IKCDBNode* config = ConfigNode();
    IKCDBDataLong* value = config ? config->GetOrCreateLong(path) : nullptr;
    return value ? value->Get() : 0;
}

void PostRequest(const char* name, const char* param) {
    if (IKScPlayer* player = GetScenarioPlayer()) player->PostRequest(name, param);
}

}  // namespace

AVG_TextWindow::AVG_TextWindow(IKScDirector* owner) : m_owner(owner) {
    CreateSpriteBg(m_container);
    // CreateSpriteBg may leave the pointer null. The plain sprite made here lets everything below
    // use m_container without testing it.
    if (!m_container) m_container = ref_ptr<KLibSpriteBg>::New();
    AddChild(m_container.Get(), 0);
    // Must come before the parts are made: CreateTextSprite takes its size and line gap from the
    // values read here, and PlaceParts the positions.
    ReadLayout();

    m_namePlate = ref_ptr<AVG_NameWindow>::New();
    m_namePlate->SetPlate(LoadBg(kPlatePicture, kTextWindowPictureFlags).Get(), 0);
    m_namePlate->SetVisible(false);

    CreateTextSprite();
    CreateFrameSprite();

    m_container->AddChild(m_frame.Get(), kFrameKey);
    m_container->AddChild(m_text.Get(), kTextKey);
    m_container->AddChild(m_namePlate.Get(), kPlateKey);
    SetTextSpeed(kInitialRevealWait, kInitialFadeMs);
    m_text->ResetAttrib();
    // Matches the pattern 0 given to the plate and the frame. TrackFrameType compares against it,
    // so a frametype of 1 already set at this point is noticed in the first OnState.
    m_lastFrameType = 0;

    m_cursor = ref_ptr<AvgWaitCursor>::New();
    m_container->AddChild(m_cursor.Get(), kCursorKey);
    ShowWaitCursor(false);

    CreateButtons();
    // Needs the frame, the name plate and the buttons, as it sets the opacity of all three.
    ApplyWindowAlpha();
    PlaceParts();
    // Remember the settings in force while the fonts were set up; ApplyConfig rebuilds the page
    // only when one of the two differs.
    m_appliedFont = ConfigString("view/textfont");
    m_appliedSizeAdjust = ConfigLong("view/textsize_adj");
}

// Defined here because the header only declares the classes held by the members, while this file
// includes their definitions.
AVG_TextWindow::~AVG_TextWindow() = default;

void AVG_TextWindow::ReadLayout() {
    const ref_ptr<IKBg> layout = LoadBg(kLayoutPicture, kTextWindowPictureFlags);
    KLibBgInfo info(layout.Get());
    // A missing layer reads as an empty rectangle at the origin.
    info.GetLayerRect("%text", 0, &m_textRect);
    info.GetLayerRect("%textwin", 0, &m_frameRect);
    info.GetLayerRect("%namewin", 0, &m_plateRect);
    // The count is tested before entry 0 is asked for its option. An option without a leading
    // number leaves 0, which GetLineHeight takes as "use the fonts".
    if (info.GetLayerCount("%text") > 0) m_pitchOption = DecimalOption(info.GetLayerOption("%text", 0));
    for (const char* name : kButtonNames) {
        // Places are matched by the layer's option text, not by layer order. A button without such
        // a layer gets no entry here, and PlaceParts then leaves its position alone.
        const std::int32_t index = info.FindLayerByOption("%menubtn", name);
        KLibRect rect;
        if (index >= 0 && SUCCEEDED(info.GetLayerRect("%menubtn", index, &rect))) m_buttonRects[name] = rect;
    }
}

std::int32_t AVG_TextWindow::GetLineHeight() {
    if (m_pitchOption != 0) return m_pitchOption;
    const ref_ptr<IKFontMaker> maker = TextFontMaker();
    // Added in 64 bits so that the sum cannot overflow before it is saturated. Heights of 24 and
    // 10 give a pitch of 34; with only the ruby set registered it would be 10.
    return SaturateToInt32(static_cast<std::int64_t>(FontSetHeight(maker.Get(), FontSet_Text)) +
                        FontSetHeight(maker.Get(), FontSet_Ruby));
}

void AVG_TextWindow::CreateTextSprite() {
    m_text = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    font.fixedPitch = 0;
    // The gap is what remains of the pitch after the text size: pitch 40 and size 26 give 14. A
    // size larger than the pitch gives a negative gap.
    font.lineGap = SaturateToInt32(static_cast<std::int64_t>(GetLineHeight()) - TextSize());
    font.fontSet = FontSet_Text;
    font.rubyFontSet = FontSet_Ruby;
    font.face = font.rubyFace = kFace;
    m_text->SetFont(font);
    m_text->SetMargin(0, kTextTopMargin, 0, 0);
    m_text->SetSize(SaturatedWidth(m_textRect), SaturatedHeight(m_textRect));
    m_text->SetJustify(false);
    m_text->SetNoWrap(true);
    if (SystemLong("font/text/blur") == 1) {
        // A copy of the main description, so gap and faces agree and only the font sets differ.
        // The blur setting is read here alone; a later change of it does not reach this sprite.
        KLibTextFontDesc blur = font;
        blur.fontSet = FontSet_TextBlur;
        blur.rubyFontSet = FontSet_RubyBlur;
        m_text->SetSubFont(blur);
    }
}

void AVG_TextWindow::CreateFrameSprite() {
    CreateSpriteBg(m_frame);
    if (!m_frame) m_frame = ref_ptr<KLibSpriteBg>::New();
    m_frame->SetBg(LoadBg(kFramePicture, kTextWindowPictureFlags).Get());
    m_frame->SetPattern(0);
    // SetSpeaker shows the frame together with the buttons through ShowFrameAndButtons.
    m_frame->SetVisible(false);
}

void AVG_TextWindow::CreateButtons() {
    const ref_ptr<IKBg> picture = LoadBg(kButtonPicture, kTextWindowPictureFlags);
    for (const char* name : kButtonNames) {
        ref_ptr<AVG_TextWindowMenuBtn> button = CreateTextWindowButton(picture.Get(), name);
        // A name without a button is left out of the map altogether, so the loops over m_buttons
        // need no null test.
        if (!button) continue;
        button->SetVisible(false);
        // The buttons share one job key and are told apart by their name in m_buttons.
        m_container->AddChild(button.Get(), kButtonKey);
        m_buttons[name] = button;
    }
}

void AVG_TextWindow::PlaceParts() {
    // The window sits at the origin, so the layout picture's coordinates serve as the positions of
    // the parts without conversion.
    SetPositionXYZ(0, 0, 0);
    // The choice window stacks its choices above the window by this height.
    SetSize(SaturatedWidth(m_frameRect), SaturatedHeight(m_frameRect));
    m_text->SetPositionXYZ(m_textRect.left, m_textRect.top, 0);
    m_frame->SetPositionXYZ(m_frameRect.left, m_frameRect.top, 0);
    m_namePlate->SetPositionXYZ(m_plateRect.left, m_plateRect.top, 0);
    for (auto& [name, button] : m_buttons) {
        const auto found = m_buttonRects.find(name);
        if (found != m_buttonRects.end()) button->SetPositionXYZ(found->second.left, found->second.top, 0);
    }
}

AVG_TextWindowMenuBtn* AVG_TextWindow::GetButton(const std::string& name) {
    // Uses find because the index operator would add a null button for an unknown name, and the
    // loops over m_buttons would then call through it.
    const auto found = m_buttons.find(name);
    return found == m_buttons.end() ? nullptr : found->second.Get();
}

// --- Fonts and opacity ---

std::int32_t AVG_TextWindow::TextSize() { return SystemLong("font/text/size"); }

void AVG_TextWindow::ApplyFonts(const GUID& textSet, const GUID& nameSet, const GUID& rubySet) {
    KLibTextFontDesc font;
    font.fixedPitch = 0;
    // Worked out anew on each call, so a changed text size or newly registered font heights take
    // effect here.
    font.lineGap = SaturateToInt32(static_cast<std::int64_t>(GetLineHeight()) - TextSize());
    font.fontSet = textSet;
    font.rubyFontSet = rubySet;
    font.face = font.rubyFace = kFace;
    m_text->SetFont(font);
    // The name text gets the same description with only the main set exchanged; gap, face and ruby
    // set stay those of the message.
    font.fontSet = nameSet;
    if (KLibTextSprite* name = m_namePlate->GetNameText()) name->SetFont(font);
}

void AVG_TextWindow::ApplyStandardFonts() { ApplyFonts(FontSet_Text, FontSet_Name, FontSet_Ruby); }

void AVG_TextWindow::ApplyNarrationFonts(std::int32_t person) {
    // Negative persons compare as large unsigned values: entry 0.
    const std::uint32_t index = static_cast<std::uint32_t>(person) < kPersonCount ? static_cast<std::uint32_t>(person) : 0;
    // The game registers only entry 0; a set that is not registered would
    // show no characters at all, so it falls back to entry 0.
    const ref_ptr<IKFontMaker> maker = TextFontMaker();
    // Text and ruby fall back separately: for person 3 with only a text set registered, the text
    // uses entry 3 and the ruby entry 0.
    const GUID& text =
        IsFontSetRegistered(maker.Get(), PersonTextFontSets[index]) ? PersonTextFontSets[index] : PersonTextFontSets[0];
    const GUID& ruby =
        IsFontSetRegistered(maker.Get(), PersonRubyFontSets[index]) ? PersonRubyFontSets[index] : PersonRubyFontSets[0];
    // The text set is passed for the name as well; SetSpeaker comes here only without a name to
    // show.
    ApplyFonts(text, text, ruby);
}

void AVG_TextWindow::ApplyWindowAlpha() {
    IKCDBNode* config = ConfigNode();
    // Looked up without creating it: when the setting is absent or not a long, the opacities stay
    // as they are. The type test must precede the cast below.
    IKCDBData* data = config ? config->GetData("view/textwindow_alpha") : nullptr;
    if (!data || data->GetType() != CDB_TYPE_LONG) return;
    // Clamped before narrowing to a byte; 300 would otherwise wrap to 44 instead of ending at 255.
    const std::int32_t alpha = std::clamp(static_cast<IKCDBDataLong*>(data)->Get(), 0, 255);
    m_frame->SetOpacity(static_cast<std::uint8_t>(alpha));
    m_namePlate->SetOpacity(static_cast<std::uint8_t>(alpha));
    // A button is half as transparent as the window.
    const auto buttonAlpha = static_cast<std::uint8_t>(255 - (255 - alpha) / 2);
    // An alpha of 0 gives the buttons 255 - 127 = 128, 100 gives 255 - 77 = 178, and 255 stays
    // 255.
    for (auto& entry : m_buttons) entry.second->SetOpacity(buttonAlpha);
}

void AVG_TextWindow::ShowFrameAndButtons() {
    m_frame->SetVisible(true);
    for (auto& entry : m_buttons) entry.second->SetVisible(true);
}

// --- Settings ---

IKCDBNode* AVG_TextWindow::Viewpoint() {
    // The node is kept only once a system root was found, so a call made without a player is tried
    // again next time.
    if (!m_viewpoint) {
        IKScPlayer* player = GetScenarioPlayer();
        IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
        if (system) m_viewpoint.ResetCom(system->GetOrCreateNode("avg/viewpoint"));
    }
    return m_viewpoint.Get();
}

std::int32_t AVG_TextWindow::FrameType() {
    IKCDBNode* viewpoint = Viewpoint();
    return viewpoint ? viewpoint->GetOrCreateLong("frametype")->Get() : 0;
}

bool AVG_TextWindow::IsHistoryActive() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* local = player ? player->GetLocalNode() : nullptr;
    return local && local->GetOrCreateLong("system/history/active")->Get() != 0;
}

// --- The page ---

void AVG_TextWindow::SetSpeaker(const char* shownName, const char* trueName, const char* voiceName,
                                std::int32_t voiceVolume) {
    IKCDBNode* viewpoint = Viewpoint();
    const std::int32_t frameType = viewpoint ? viewpoint->GetOrCreateLong("frametype")->Get() : 0;
    const std::int32_t person = viewpoint ? viewpoint->GetOrCreateLong("person")->Get() : 0;
    // The arguments may be this window's own kept strings (ApplyConfig).
    std::string shown = TextOrEmpty(shownName);
    std::string truth = TextOrEmpty(trueName);
    std::string voice = TextOrEmpty(voiceName);

    m_namePlate->ClearName();
    ShowFrameAndButtons();
    if (!shown.empty()) {
        m_namePlate->Open();
        ApplyStandardFonts();
        m_namePlate->SetName(shown.c_str());
    } else {
        // Without a name to show, the plate closes. A frametype other than 0 then picks the font
        // sets of the person, while 0 keeps the standard ones.
        m_namePlate->Close();
        if (frameType != 0) {
            ApplyNarrationFonts(person);
        } else {
            ApplyStandardFonts();
        }
    }
    m_trueName = std::move(truth);
    m_shownName = std::move(shown);
    m_voiceName = std::move(voice);
    m_voiceVolume = voiceVolume;
    // TextwinButton_Voice stores this value and reads it whenever its state image is updated, so
    // the button follows the page's voice.
    if (AVG_TextWindowMenuBtn* button = GetButton("voice"))
        button->SetParam("enable", m_voiceName.empty() ? "false" : "true");
}

void AVG_TextWindow::SetText(const char* text) {
    std::string kept = TextOrEmpty(text);
    // A filter error still leaves the runs before it; it is not reported.
    FilterMessageText(m_text.Get(), kept.c_str(), GetScenarioPlayer());
    // The text is kept as it was given, before filtering, because ApplyConfig sends it through the
    // filter again.
    m_pageText = std::move(kept);
}

void AVG_TextWindow::ClearText() {
    // Only the sprites are emptied. The kept text, names and voice survive, and ApplyConfig relies
    // on that to rebuild the page.
    m_text->Clear();
    m_namePlate->ClearName();
}

HRESULT AVG_TextWindow::SetTextSpeed(std::int32_t charWait, std::int32_t fadeMs) {
    m_text->SetRevealWait(charWait);
    m_text->SetCharEffect(nullptr, fadeMs);
    return S_OK;
}

void AVG_TextWindow::ShowWaitCursor(bool show) {
    // OnState places the cursor only while this flag is set, so a cursor just shown gets its
    // position in the next OnState.
    m_cursorShown = show;
    m_cursor->SetVisible(show);
}

bool AVG_TextWindow::IsTextFitting() {
    // The layout is brought up to date first, since the overflow answer depends on it.
    m_text->Layout();
    return !m_text->IsOverflowed();
}

bool AVG_TextWindow::IsNameFitting() { return m_namePlate->IsNameFitting(); }

void AVG_TextWindow::ApplyConfig() {
    // Opacity is applied on every call, before the early return below; only the page rebuild
    // depends on a change of font or size.
    ApplyWindowAlpha();
    std::string font = ConfigString("view/textfont");
    const std::int32_t sizeAdjust = ConfigLong("view/textsize_adj");
    if (font == m_appliedFont && sizeAdjust == m_appliedSizeAdjust) return;
    m_appliedFont = std::move(font);
    m_appliedSizeAdjust = sizeAdjust;

    // The page again, at once and fully shown, in the fonts registered anew.
    ClearText();
    const std::int32_t wait = m_text->GetRevealWait();
    // With no wait the rebuilt page is not revealed character by character. The saved wait is put
    // back at the end, so the next page keeps its speed.
    m_text->SetRevealWait(0);
    // Local copies keep the arguments valid while SetSpeaker and SetText replace the members they
    // came from.
    const std::string shown = m_shownName;
    const std::string truth = m_trueName;
    const std::string voice = m_voiceName;
    const std::string page = m_pageText;
    SetSpeaker(shown.c_str(), truth.c_str(), voice.c_str(), m_voiceVolume);
    SetText(page.c_str());
    // Has to follow SetText, as it completes the text that is in the sprite at that moment.
    m_text->ShowAll();
    m_text->SetRevealWait(wait);
}

HRESULT AVG_TextWindow::FinishState(std::int32_t) {
    m_text->ShowAll();
    // The mode passed in is ignored; the plate gets the same 3 as in ShowWholeForHistory.
    m_namePlate->FinishState(3);
    EndState();
    return S_OK;
}

// --- Every frame ---

void AVG_TextWindow::OnState(std::uint32_t) {
    const std::string& state = GetState();
    if (state == "text_effect") {
        // The state lasts until name and text are both completely shown; whichever finishes first
        // waits for the other.
        if (m_namePlate->IsNameShown() && m_text->IsAllShown()) EndState();
    } else if (!state.empty()) {
        // "open", "close" and any name this window does not know.
        EndState();
    }
    // Read once per frame, so the whole-text step and the button step act on the same answer.
    const bool historyActive = IsHistoryActive();
    ShowWholeForHistory(historyActive);
    const bool frameChanged = TrackFrameType();
    HideForPage();
    if (m_cursorShown) PlaceCursor();
    // The pictures are loaded only in the frame of a change, not in each one.
    if (frameChanged) ShowFrameType(m_lastFrameType);
    HandleButtons(historyActive);
    ReadVoiceKey();
}

void AVG_TextWindow::ShowWholeForHistory(bool historyActive) {
    if (!historyActive) return;
    // Once everything is shown there is nothing left to finish, so an open history does not repeat
    // the calls below in each frame.
    if (m_namePlate->IsNameShown() && m_text->IsAllShown()) return;
    m_text->ShowAll();
    m_namePlate->FinishState(3);
}

bool AVG_TextWindow::TrackFrameType() {
    const std::int32_t frameType = FrameType();
    // Only steps between 0 and 1 count. With a frametype going 0, 2, 1 the 2 is passed over and
    // one change is reported, at the 1.
    const bool change = (m_lastFrameType == 1 && frameType == 0) || (m_lastFrameType == 0 && frameType == 1);
    if (change) m_lastFrameType = frameType;
    return change;
}

void AVG_TextWindow::HideForPage() {
    // A visible window is left alone; the page's flag is read only while the window is hidden.
    if (IsVisible()) return;
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* page = player ? player->GetPageNode() : nullptr;
    if (!page || page->GetOrCreateLong("page_setting/window/hide")->Get() == 0) return;
    m_frame->SetVisible(true);
    m_namePlate->Close();
}

void AVG_TextWindow::PlaceCursor() {
    const KLibPoint* pen = m_text->GetPenPosition();
    const KLibSize* size = m_cursor->GetSizePtr();
    if (!pen || !size) return;
    // The pen is in the text sprite's own coordinates, margins included.
    const std::int64_t lift = (static_cast<std::int64_t>(size->height) - TextSize()) / 2;
    // The lift centres the cursor on the text size: 40 high against 26 gives 7, so text top 500
    // and pen y 15 put it at 508. A cursor smaller than the text has a negative lift and moves
    // down.
    const std::int64_t x = static_cast<std::int64_t>(m_textRect.left) + pen->x;
    const std::int64_t y = static_cast<std::int64_t>(m_textRect.top) + pen->y - lift;
    m_cursor->SetPositionXYZ(SaturateToInt32(x), SaturateToInt32(y), 0);
}

void AVG_TextWindow::ShowFrameType(std::int32_t frameType) {
    // The frame type is used directly as the pattern number, for the plate and the frame alike.
    m_namePlate->SetPlate(LoadBg(kPlatePicture, kTextWindowPictureFlags).Get(), frameType);
    m_frame->SetBg(LoadBg(kFramePicture, kTextWindowPictureFlags).Get());
    m_frame->SetPattern(frameType);
}

void AVG_TextWindow::HandleButtons(bool historyActive) {
    // One button a frame, in the byte order of the names.
    for (auto& [name, button] : m_buttons) {
        std::int32_t type = 0;
        button->GetType(&type, nullptr);
        // For a toggle, being on is a lasting state and not a click waiting to be handled, so it
        // is passed over.
        if (type == kToggleButtonType || !button->IsOn()) continue;
        // Released before handling, so one click makes one request; left on, the button would post
        // again in each following frame.
        button->SetOn(false);
        HandleButton(name, historyActive);
        // Other pressed buttons stay latched for later frames: with "log" and "menu" both on,
        // "log" goes now and "menu" in the next.
        return;
    }
}

void AVG_TextWindow::HandleButton(const std::string& name, bool historyActive) {
    // A name matching no branch does nothing; "auto" has none because its button posts its own
    // requests from OnAction.
    if (name == "menu") {
        PostRequest("system", nullptr);
    } else if (name == "qsave") {
        PostRequest("qsave", nullptr);
    } else if (name == "qload") {
        PostRequest("qload", nullptr);
    } else if (name == "log") {
        PostRequest("history", nullptr);
    } else if (name == "skip") {
        PostRequest("skip_to_menu", "start");
    } else if (name == "voice") {
        if (historyActive) {
            IKScPlayer* player = GetScenarioPlayer();
            // While the history is active, a voice press becomes a flag in the local tree and no
            // "repvoc" is posted for the page.
            if (IKCDBNode* local = player ? player->GetLocalNode() : nullptr)
                local->SetLong("system/history/input/voiceplay", 1);
            return;
        }
        // Built by concatenation: no page text is ever a format.
        const std::string param = m_voiceName + ":" + m_trueName + ":" + std::to_string(m_voiceVolume);
        // A voice "v01", true name "Ann" and volume 80 travel as "v01:Ann:80".
        PostRequest("repvoc", param.c_str());
    }
}

void AVG_TextWindow::ReadVoiceKey() {
    KLibRootJob* root = IsActive();
    // A null root means the window is not active, so the key is ignored.
    if (!root) return;
    IKInput* handed = nullptr;
    root->GetInputDevices(nullptr, &handed);
    const ref_ptr<IKInput> keyboard = TakeReference(handed);
    if (!keyboard || (keyboard->GetAction(KLIB_SC_ACTION_VOICE) & kActionPressed) == 0) return;
    // Whatever its enable state; a later frame's button step handles it.
    if (AVG_TextWindowMenuBtn* button = GetButton("voice")) button->SetOn(true);
}

// These getters lend plain pointers; the window keeps the references, so a caller must not use one
// beyond the window's life without holding its own.
KLibSpriteBg* AVG_TextWindow::GetContainer() { return m_container.Get(); }
KLibSpriteBg* AVG_TextWindow::GetFrameSprite() { return m_frame.Get(); }
KLibTextSprite* AVG_TextWindow::GetTextSprite() { return m_text.Get(); }
AVG_NameWindow* AVG_TextWindow::GetNamePlate() { return m_namePlate.Get(); }
AvgWaitCursor* AVG_TextWindow::GetWaitCursor() { return m_cursor.Get(); }
