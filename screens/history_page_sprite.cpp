/*
 * Builds one entry of the history list and keeps it running. The constructor turns the record into
 * two strings and creates the sprites; Realize renders the strings, derives the frame's height and
 * places the parts by named layers of the page picture. A cached thumbnail is finished inside
 * Realize, otherwise RealizeInBackground loads it and OnRealizeFinished composes it, with
 * m_thumbReady telling them apart. Exec then polls the buttons and the frame, reports to the owner
 * by command name and index, and steps the fade.
 */
#include "screens/history_page_sprite.h"

#include <cmath>
#include <cstring>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "image/bg_helpers.h"
#include "kernel/rect.h"
#include "kernel/frame_activity.h"
#include "screens/history_page_window.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/text/text_attrib.h"
#include "sprite/text/text_sprite.h"
#include "ui/font_sets.h"
#include "ui/history_thumb_sprite.h"
#include "ui/message_text_filter.h"
#include "ui/pt_button.h"

namespace {

constexpr std::int32_t kPictureFlags = 5;
constexpr std::int32_t kFrameKey = 0;
constexpr std::int32_t kPartKey = 1;
constexpr std::int32_t kButtonKey = 2;
constexpr std::int32_t kButtonType = 0;
// The message-text filter leaves out ruby and emphasis marks for this user
// value.
constexpr std::int32_t kPlainTextUserValue = 3;
constexpr std::int32_t kLineGap = 14;
constexpr std::int32_t kTextMargin = 2;
constexpr const char* kChoiceCommand = "$menu$";
constexpr const char* kTextFace = "ＭＳ Ｐ明朝";

std::int32_t Width(const KLibRect& r) { return r.right - r.left; }
std::int32_t Height(const KLibRect& r) { return r.bottom - r.top; }

std::string StringAt(IKCDBNode& node, const char* path) {
    const char* text = node.GetString(path);
    return text ? std::string(text) : std::string();
}

// Only an existing string value counts: the record is not changed.
bool IsChoiceRecord(IKCDBNode& record) {
    IKCDBData* value = record.GetData("sequence/command");
    // The type is checked before the cast, which is valid for a string value only; a missing or
    // differently typed value means an ordinary page.
    if (!value || value->GetType() != CDB_TYPE_STRING) return false;
    const char* command = static_cast<IKCDBDataString*>(value)->Get();
    return command && std::strcmp(command, kChoiceCommand) == 0;
}

KLibRect LayerRect(KLibBgInfo& info, const char* name) {
    KLibRect rect{};
    info.GetLayerRect(name, 0, &rect);
    return rect;
}

ref_ptr<AVGPtButton> MakeButton(const char* picturePath) {
    const ref_ptr<IKBg> picture = LoadBg(picturePath, kPictureFlags);
    return ref_ptr<AVGPtButton>::New(picture.Get(), "", kButtonType, true);
}

}  // namespace

AvgHistoryPageSprite::AvgHistoryPageSprite(std::int32_t index, IKScPlayer* player, IKCDBNode* record,
                                           IKStream* thumbnail, AvgUICallback callback, bool canLoad)
    : AvgListParts(std::move(callback)), m_player(player), m_index(index) {
    const ref_ptr<IKBg> page = LoadBg(kPagePicture, kPictureFlags);
    KLibBgInfo info(page.Get());

    CreateSpriteBg(m_textSprite);
    CreateSpriteBg(m_nameSprite);
    AddChild(m_textSprite.Get(), kPartKey);
    AddChild(m_nameSprite.Get(), kPartKey);
    m_pageWindow = ref_ptr<AVGHistoryPageWindow>::New(page.Get(), kButtonType, true);
    // A placeholder: GetSizePtr hands out this window's size, and the real height is known only
    // once Realize has rendered the text.
    m_pageWindow->SetSize(1, 1);
    AddChild(m_pageWindow.Get(), kFrameKey);

    // With no record at all neither branch runs: the strings stay empty and m_thumbnail stays
    // null, which the later steps must allow for, as for a choice page.
    if (record && IsChoiceRecord(*record)) {
        ReadChoices(*record);
        m_hasVoice = false;
    } else if (record) {
        m_text = StringAt(*record, "text/text");
        m_name = StringAt(*record, "text/name");
        const KLibRect thumb = LayerRect(info, "%thumb");
        m_thumbnail = ref_ptr<AvgHistoryThumbSprite>::New();
        m_thumbnail->Setup(Width(thumb), Height(thumb), thumbnail, record);
        m_thumbReady = false;
        m_thumbFade.Reset(0, 0);
        CreateSpriteBg(m_thumbFrame);
        const ref_ptr<IKBg> framePicture = LoadBg(kThumbFramePicture, kPictureFlags);
        m_thumbFrame->SetBg(framePicture.Get());
        m_hasVoice = !StringAt(*record, "text/voice").empty();
        AddChild(m_thumbnail.Get(), kPartKey);
        AddChild(m_thumbFrame.Get(), kPartKey);
    }
    m_canLoad = canLoad;
}

AvgHistoryPageSprite::~AvgHistoryPageSprite() {
    m_loadButton.Reset();
    m_voiceButton.Reset();
    m_thumbnail.Reset();
    m_thumbFrame.Reset();
    m_nameSprite.Reset();
    m_textSprite.Reset();
    m_pageWindow.Reset();
}

// Builds two strings with the same number of lines, so that line j of m_name belongs to choice j
// in m_text. For choices A and B with selected index 1, m_name gets a lone full-width space on the
// first line and the marker on the second. An index outside the list marks no line.
void AvgHistoryPageSprite::ReadChoices(IKCDBNode& record) {
    IKCDBDataStringArray* choices = record.GetOrCreateStringArray("sequence/param");
    const std::int32_t taken = record.GetLong("sequence/selected");
    const std::int32_t count = choices ? choices->GetCount() : 0;
    for (std::int32_t j = 0; j < count; ++j) {
        if (!m_text.empty()) {
            m_text += "\n";
            m_name += "\n";
        }
        const char* choice = choices->Get(j);
        m_text += std::string("「") + (choice ? choice : "") + "」";
        m_name += j == taken ? "　選択≫" : "　";
    }
}

KLibSize* AvgHistoryPageSprite::GetSizePtr() {
    return m_pageWindow ? m_pageWindow->GetSizePtr() : AvgListParts::GetSizePtr();
}

// Uses a throwaway text sprite as the renderer and keeps only its picture. The settings are made
// before FilterMessageText feeds in the text, and Layout runs before the size is read. After a
// failed render the returned picture is empty while the size is still filled in.
ref_ptr<IKBg> AvgHistoryPageSprite::RenderText(const std::string& text, const KLibRect& area, KLibSize& size) {
    ref_ptr<KLibTextSprite> renderer = ref_ptr<KLibTextSprite>::New();
    KLibTextFontDesc font;
    font.fixedPitch = 0;
    font.lineGap = kLineGap;
    font.fontSet = FontSet_History;
    font.rubyFontSet = FontSet_HistoryRuby;
    font.face = kTextFace;
    font.rubyFace = kTextFace;
    renderer->SetFont(font);
    renderer->SetFitMode(false, true);
    renderer->SetMargin(kTextMargin, kTextMargin, kTextMargin, kTextMargin);
    renderer->SetUserValue(kPlainTextUserValue);
    renderer->ResetAttrib();
    renderer->SetSize(Width(area), Height(area));
    FilterMessageText(renderer.Get(), text.c_str(), m_player);
    renderer->ShowAll();
    renderer->Layout();
    ref_ptr<IKBg> picture;
    IKBg* rendered = nullptr;
    if (SUCCEEDED(renderer->Realize(&rendered)) && rendered) {
        picture.ResetCom(rendered);
        rendered->Release();
    }
    const KLibSize* grown = renderer->GetSizePtr();
    size = grown ? *grown : KLibSize{Width(area), Height(area)};
    return picture;
}

void AvgHistoryPageSprite::Realize() {
    const ref_ptr<IKBg> page = LoadBg(kPagePicture, kPictureFlags);
    KLibBgInfo info(page.Get());
    const KLibRect textArea = LayerRect(info, "%text");
    const KLibRect nameArea = LayerRect(info, "%name");

    KLibSize textSize{};
    const ref_ptr<IKBg> textPicture = RenderText(m_text, textArea, textSize);
    m_textSprite->SetBg(textPicture.Get());
    m_textSprite->SetPositionXYZ(textArea.left, textArea.top, 0);
    KLibSize nameSize{};
    const ref_ptr<IKBg> namePicture = RenderText(m_name, nameArea, nameSize);
    m_nameSprite->SetBg(namePicture.Get());
    m_nameSprite->SetPositionXYZ(nameArea.left, nameArea.top, 0);

    // The cell's height with the text area's height replaced by the
    // rendered text's.
    KLibRect cell{};
    info.GetPatternRect(0, &cell);
    // Example: a cell 200 high with a text area from 40 to 120 and text rendered 110 high gives
    // 200 - 120 + 110 + 40 = 230.
    const std::int32_t height = Height(cell) - textArea.bottom + textSize.height + textArea.top;
    m_pageWindow->SetSize(Width(cell), height);
    std::int32_t pictureHeight = 0;
    std::int32_t pictureWidth = 0;
    if (page) page->GetSize(&pictureWidth, &pictureHeight);
    // With a picture 200 high and a height of 230, growth is 30 and half is 15. The thumbnail
    // moves down by half to keep its place relative to the middle, the buttons by all of growth to
    // keep their distance from the bottom edge.
    const std::int32_t growth = height - pictureHeight;
    const std::int32_t half = growth / 2;

    if (m_thumbnail) {
        const KLibRect thumb = LayerRect(info, "%thumb");
        m_thumbnail->CreatePicture();
        m_thumbnail->SetPositionXYZ(thumb.left, thumb.top + half, 0);
        if (m_thumbFrame) {
            KLibRect inFrame{};
            IKBg* framePicture = nullptr;
            if (SUCCEEDED(m_thumbFrame->GetBg(&framePicture, nullptr)) && framePicture) {
                // The frame picture has its own "%thumb" layer, and subtracting its offset lays
                // that area over the thumbnail: a thumbnail at x 30 and a layer at x 4 place the
                // frame at 26. Without a picture the offset stays zero.
                GetBgLayerRect(framePicture, "%thumb", 0, &inFrame);
                framePicture->Release();
            }
            m_thumbFrame->SetPositionXYZ(thumb.left - inFrame.left, thumb.top + half - inFrame.top, 0);
        }
    }
    if (m_hasVoice) {
        const KLibRect at = LayerRect(info, "%btn_voice");
        m_voiceButton = MakeButton(kVoiceButtonPicture);
        m_voiceButton->SetPositionXYZ(at.left, at.top + growth, 0);
        AddChild(m_voiceButton.Get(), kButtonKey);
    }
    if (m_canLoad) {
        const KLibRect at = LayerRect(info, "%btn_load");
        m_loadButton = MakeButton(kLoadButtonPicture);
        m_loadButton->SetPositionXYZ(at.left, at.top + growth, 0);
        AddChild(m_loadButton.Get(), kButtonKey);
    }
    if (m_thumbnail && m_thumbnail->IsCached()) {
        // Found in the cache: complete at once, without the worker.
        m_thumbnail->LoadFromStream();
        m_thumbnail->Compose();
        // Stops both later thumbnail steps; m_thumbFade is still in state 0, so the cached picture
        // shows at full opacity without a fade.
        m_thumbReady = true;
    }
    AvgListParts::Realize();
}

// Holds the background step back until the entry is realized, since CreatePicture and the cache
// check in Realize have to come before the worker's load.
bool AvgHistoryPageSprite::CanStartRealize() { return AvgListParts::CanStartRealize() && IsRealized(); }

void AvgHistoryPageSprite::RealizeInBackground() {
    if (!m_thumbReady && m_thumbnail) m_thumbnail->LoadFromStream();
}

void AvgHistoryPageSprite::OnRealizeFinished() {
    if (m_thumbReady || !m_thumbnail) return;
    m_thumbnail->Compose();
    // Hidden until the next StepThumbnailFade sets the first opacity; otherwise the finished
    // picture could show at full strength before fading in.
    m_thumbnail->SetVisible(false);
    m_thumbFade.Reset(0, 1);
}

void AvgHistoryPageSprite::Send(const char* name) { NotifyCommand(name, m_index); }

// Sets visibility and opacity itself on each call, so a thumbnail hidden elsewhere reappears at
// the next Exec. In state 1 the opacity follows the time: 150 ms of 300 gives 127.5, cut to 127.
void AvgHistoryPageSprite::StepThumbnailFade() {
    if (!m_thumbnail) return;
    if (m_thumbFade.GetState() != 1) {
        m_thumbnail->SetVisible(true);
        m_thumbnail->SetOpacity(255);
        return;
    }
    const std::uint32_t t = m_thumbFade.GetTime();
    std::uint8_t opacity = 255;
    if (t < kThumbFadeMs) opacity = static_cast<std::uint8_t>(255.0f * static_cast<float>(t) / kThumbFadeMs);
    m_thumbnail->SetVisible(true);
    m_thumbnail->SetOpacity(opacity);
    if (t > kThumbFadeMs)
        m_thumbFade.Reset(0, 0);
    else
        frame_activity::NoteBusy();  // the thumbnail fades in every frame
}

void AvgHistoryPageSprite::Exec() {
    // Load button and double-click both only raise this flag, so together they send one "load",
    // after the other commands of the frame.
    bool load = false;
    if (m_voiceButton && m_voiceButton->IsOn()) {
        Send("voice");
        // Switching the button off consumes the click; left on, it would send the command again at
        // the next Exec.
        m_voiceButton->SetOn(false);
    }
    if (m_loadButton && m_loadButton->IsOn()) {
        load = true;
        m_loadButton->SetOn(false);
    }
    if (m_pageWindow && !m_pageWindow->IsInputLocked()) {
        if (m_pageWindow->IsOn()) {
            Send("screenupdate");
            m_pageWindow->SetOn(false);
        }
        if (m_canLoad && m_pageWindow->PopEvent() == 1) load = true;
    }
    StepThumbnailFade();
    if (load) Send("load");
}
