/*
 * Builds a plate sprite and a name text as two children of one window and fades them together,
 * driven by the window's state string. Open and Close just set the state; OnState then passes the
 * elapsed time to StepOpen or StepClose, which draw through ShowAt and end the state when the fade
 * is over. The layout rectangles must be read before the text is created and placed, as both steps
 * take their numbers from them.
 */
#include "ui/name_window.h"

#include <algorithm>
#include <limits>

#include "data/cdb_node.h"
#include "image/bg_helpers.h"
#include "kernel/numeric.h"
#include "kernel/saturate.h"
#include "scenario/sc_player.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_sprite.h"
#include "ui/font_sets.h"
#include "ui/message_text_filter.h"
#include "scenario/scenario_player.h"

namespace {

// The picture manager's cache flags of the windows' pictures.
constexpr std::int32_t kLayoutCacheFlags = 5;
constexpr std::int32_t kNameLineGap = 14;
constexpr const char* kNameFace = "ＭＳ Ｐ明朝";

// The linear fade from start to end at the fraction, truncated toward zero.
std::uint8_t FadeValue(float fraction, std::uint8_t start, std::uint8_t end) {
    // Halfway from 0 to 255 is 127.5, which becomes 127. The clamp below keeps a fraction slightly
    // outside 0 to 1 from wrapping around in the 8-bit result.
    const float value = (1.0f - fraction) * static_cast<float>(start) + fraction * static_cast<float>(end);
    return static_cast<std::uint8_t>(std::clamp(TruncToInt32(value), 0, 255));
}

bool IsBlurWanted() {
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* system = player ? player->GetSystemRoot() : nullptr;
    return system && system->GetLong("font/text/blur") == 1;
}

}  // namespace

AVG_NameWindow::AVG_NameWindow() : m_plate(ref_ptr<KLibSpriteBg>::New()) {
    AddChild(m_plate.Get(), 0);
    ReadLayout();
    m_plate->SetSize(SaturatedWidth(m_nameRect), SaturatedHeight(m_nameRect));
    CreateNameText();
    AddChild(m_nameText.Get(), 0);
    UpdatePlateClip();
}

AVG_NameWindow::~AVG_NameWindow() = default;

void AVG_NameWindow::ReadLayout() {
    const ref_ptr<IKBg> layout = LoadBg(kLayoutPicture, kLayoutCacheFlags);
    KLibBgInfo info(layout.Get());
    // A missing layer leaves its rectangle empty at the origin.
    info.GetLayerRect("%name", 0, &m_nameRect);
    // Without a plate layer both rectangles coincide, so PlaceName's vertical offset becomes 0.
    if (FAILED(info.GetLayerRect("%namewin", 0, &m_plateRect))) m_plateRect = m_nameRect;
}

void AVG_NameWindow::CreateNameText() {
    m_nameText = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    font.fixedPitch = 0;
    font.lineGap = kNameLineGap;
    font.fontSet = FontSet_Name;
    font.rubyFontSet = FontSet_DefaultRuby;
    font.face = font.rubyFace = kNameFace;
    m_nameText->SetFont(font);
    m_nameText->SetMargin(0, 0, 0, 0);
    // With a fixed width the sprite must not fit itself to the text; the next call then supplies
    // the width, or 0 when the text may grow.
    m_nameText->SetFitMode(!m_fixedWidth, false);
    m_nameText->SetSize(m_fixedWidth ? SaturatedWidth(m_nameRect) : 0, SaturatedHeight(m_nameRect));
    if (IsBlurWanted()) {
        // The blur font starts as a copy so that face, pitch and line gap match the main font and
        // just the font sets differ.
        KLibTextFontDesc blur = font;
        blur.fontSet = FontSet_TextBlur;
        blur.rubyFontSet = FontSet_RubyBlur;
        m_nameText->SetSubFont(blur);
    }
    // The name shows at once.
    m_nameText->SetRevealWait(0);
    m_nameText->ResetAttrib();
}

void AVG_NameWindow::SetVisible(bool visible) { m_plate->SetVisible(visible); }

// Nothing is drawn here: an idle open plate picks the value up in OnState, a running fade in its
// next ShowAt. The name still fades to 255.
void AVG_NameWindow::SetOpacity(std::uint8_t opacity) { m_plateOpacity = opacity; }

HRESULT AVG_NameWindow::SetPlate(IKBg* picture, std::int32_t cell) {
    m_plate->SetBg(picture);
    m_plate->SetPattern(cell);
    UpdatePlateClip();
    return S_OK;
}

// The clip covers the plate's own size from its origin, so it has to be set again after a picture
// change. If the source rectangle cannot be read, the previous clip stays.
void AVG_NameWindow::UpdatePlateClip() {
    KLibRect source;
    if (FAILED(m_plate->GetSourceRect(&source))) return;
    const KLibSize* size = m_plate->GetSizePtr();
    const KLibRect clip{0, 0, size->width, size->height};
    m_plate->SetClipRect(&clip);
}

void AVG_NameWindow::Open() {
    if (m_open) return;
    // Ending the running state first keeps the busy report away.
    EndState();
    // m_open is set by StepOpen, not here, so the window counts as closed until the first step has
    // run.
    SetState("open");
}

void AVG_NameWindow::Close() {
    if (!m_open) return;
    EndState();
    SetState("close");
}

void AVG_NameWindow::ClearName() {
    m_nameText->Clear();
    m_nameText->SetSize(m_fixedWidth ? SaturatedWidth(m_nameRect) : 0, SaturatedHeight(m_nameRect));
}

// The name is added to what the text already holds, so replacing a name takes a ClearName first.
void AVG_NameWindow::SetName(const char* name) {
    FilterMessageText(m_nameText.Get(), name, GetScenarioPlayer());
    PlaceName();
}

bool AVG_NameWindow::IsNameFitting() {
    m_nameText->Layout();
    return !m_nameText->IsOverflowed();
}

bool AVG_NameWindow::IsNameShown() { return m_nameText->IsAllShown(); }

// The layout has to run before the width is read. With a name rectangle ending at 300, a plate
// starting at 50 and a text 120 wide, x is 300 - 50 - 120 = 130.
void AVG_NameWindow::PlaceName() {
    m_nameText->Layout();
    m_nameWidth = m_nameText->GetSizePtr()->width;
    // The name's right edge on the name rectangle's, in the plate's
    // coordinates.
    const std::int64_t x = static_cast<std::int64_t>(m_nameRect.right) - m_plateRect.left - m_nameWidth;
    const std::int64_t y = static_cast<std::int64_t>(m_nameRect.top) - m_plateRect.top;
    m_nameText->SetPositionXYZ(SaturateToInt32(x), SaturateToInt32(y), 0);
}

void AVG_NameWindow::OnState(std::uint32_t elapsedMs) {
    const std::string& state = GetState();
    if (state.empty()) {
        // A window opacity changed meanwhile reaches an open plate.
        if (m_open) {
            m_plate->SetVisible(true);
            m_plate->SetOpacity(m_plateOpacity);
        }
    } else if (state == "open") {
        StepOpen(elapsedMs);
    } else if (state == "close") {
        StepClose(elapsedMs);
    } else {
        EndState();
    }
}

void AVG_NameWindow::StepOpen(std::uint32_t elapsedMs) {
    m_open = true;
    m_plate->SetVisible(true);
    // At 200 of 400 ms the fraction is 0.5, so a plate opacity of 200 shows as 100. A finish
    // request skips straight to the full opacity below.
    if (elapsedMs <= kOpenMs && !IsFinishRequested()) {
        ShowAt(static_cast<float>(elapsedMs) / static_cast<float>(kOpenMs), true);
        return;
    }
    ShowAt(1.0f, true);
    EndState();
}

void AVG_NameWindow::StepClose(std::uint32_t elapsedMs) {
    m_open = false;
    if (elapsedMs <= kCloseMs && !IsFinishRequested()) {
        m_plate->SetVisible(true);
        // From the full plate opacity, whatever the opening had reached.
        ShowAt(static_cast<float>(elapsedMs) / static_cast<float>(kCloseMs), false);
        return;
    }
    m_plate->SetVisible(false);
    m_plate->SetOpacity(0);
    // The name is the plate's sibling, not its child, so hiding the plate does not hide it.
    if (m_nameText) m_nameText->SetVisible(false);
    EndState();
}

// Closing runs the same fade backwards: 25 of 100 ms gives 0.75, so a plate opacity of 200 shows
// as 150 and the name as 191.
void AVG_NameWindow::ShowAt(float fraction, bool opening) {
    const float shown = opening ? fraction : 1.0f - fraction;
    // With the plate at the window's origin, the plate coordinates PlaceName computes are also the
    // window coordinates the name needs.
    m_plate->SetPositionXYZ(0, 0, 0);
    m_plate->SetOpacity(FadeValue(shown, 0, m_plateOpacity));
    if (!m_nameText) return;
    PlaceName();
    m_nameText->SetOpacity(FadeValue(shown, 0, 255));
    m_nameText->SetVisible(true);
}
