// One entry of the history page list: a page read earlier as a framed block
// with the speaker's name, the text, a thumbnail of the screen on that page,
// a voice button (when the page had a voice) and a load button (when the
// game can resume there). A choice page shows its choices one per line with
// the one taken marked, and no thumbnail. The frame is a page window whose
// height follows the text.
//
// The list prepares it in three steps: Realize renders text and name and
// sizes the frame (main thread), the worker decodes the thumbnail, and
// OnRealizeFinished composes it and starts its fade-in (main thread).
//
// Events, each with the entry's index as its only number: "voice" (voice
// button), "screenupdate" (a click on the frame), "load" (load button, or a
// double-click on the frame of an entry that can load; once a frame).
//
// Children by key: frame 0, text, name, thumbnail and its frame 1, buttons 2.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/history_thumb_sprite.h"
#include "ui/list_parts.h"
#include "ui/zoom_button.h"

struct IKCDBNode;
struct IKScPlayer;
struct IKStream;

class AvgHistoryPageSprite : public AvgListParts {
public:
    static constexpr const char* kPagePicture = "pic/parts/history/page.png";
    static constexpr const char* kThumbFramePicture = "pic/parts/history/thumb_frame.png";
    static constexpr const char* kVoiceButtonPicture = "pic/parts/history/btn_voice.png";
    static constexpr const char* kLoadButtonPicture = "pic/parts/history/btn_load_p.png";
    static constexpr std::uint32_t kThumbFadeMs = 300;

    // The record is read here and kept by the thumbnail; the stream (may be
    // null) is read on the worker. The player is borrowed.
    AvgHistoryPageSprite(std::int32_t index, IKScPlayer* player, IKCDBNode* record, IKStream* thumbnail,
                         AvgUICallback callback, bool canLoad);
    ~AvgHistoryPageSprite() override;

    void Exec() override;
    // The frame's size once there is a frame: the list lays the entry out
    // at it.
    KLibSize* GetSizePtr() override;
    void Realize() override;
    bool CanStartRealize() override;
    void OnRealizeFinished() override;
    void RealizeInBackground() override;

    const std::string& GetText() const { return m_text; }
    const std::string& GetName() const { return m_name; }
    bool HasVoice() const { return m_hasVoice; }
    bool CanLoad() const { return m_canLoad; }
    AVGZoomButton* GetPageWindow() const { return m_pageWindow.Get(); }
    KLibSpriteBg* GetTextSprite() const { return m_textSprite.Get(); }
    KLibSpriteBg* GetNameSprite() const { return m_nameSprite.Get(); }
    AvgHistoryThumbSprite* GetThumbnail() const { return m_thumbnail.Get(); }
    KLibSpriteBg* GetThumbFrame() const { return m_thumbFrame.Get(); }
    AVGPtButton* GetVoiceButton() const { return m_voiceButton.Get(); }
    AVGPtButton* GetLoadButton() const { return m_loadButton.Get(); }

private:
    void Send(const char* name);
    void ReadChoices(IKCDBNode& record);
    // The text rendered through the message-text filter into a new picture
    // of at least the area's size; the picture's size in `size`.
    ref_ptr<IKBg> RenderText(const std::string& text, const KLibRect& area, KLibSize& size);
    void StepThumbnailFade();

    IKScPlayer* m_player;
    std::int32_t m_index;
    std::string m_text;
    std::string m_name;
    bool m_hasVoice = false;
    bool m_canLoad = false;
    ref_ptr<AVGZoomButton> m_pageWindow;
    ref_ptr<KLibSpriteBg> m_textSprite;
    ref_ptr<KLibSpriteBg> m_nameSprite;
    ref_ptr<KLibSpriteBg> m_thumbFrame;
    ref_ptr<AvgHistoryThumbSprite> m_thumbnail;
    bool m_thumbReady = false;
    KLibTimeCounter m_thumbFade;
    ref_ptr<AVGPtButton> m_voiceButton;
    ref_ptr<AVGPtButton> m_loadButton;
};
