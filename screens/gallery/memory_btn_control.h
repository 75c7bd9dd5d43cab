// The gallery's music player: previous, play, stop and next buttons and the
// current track's title. It plays the scenario's "music" table in the order
// of the track numbers, one looping track at a time, wrapping at both ends,
// and starts track 1 as soon as it is made.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "sprite/sprite.h"

class AVGPtButton;
class KLibTextSprite;

inline constexpr const char kGalleryMusicButtonsPicture[] = "pic/parts/memory/btn_bgm.png";

struct MusicRecord {
    std::string filename;
    std::int32_t volume = 0;
    std::int32_t startPos = 0;
    std::string title;
};

class MemoryBtnControl : public KLibSprite {
public:
    static constexpr std::size_t kPrev = 0;
    static constexpr std::size_t kPlay = 1;
    static constexpr std::size_t kStop = 2;
    static constexpr std::size_t kNext = 3;

    MemoryBtnControl();
    ~MemoryBtnControl() override;

    // One button's action per frame, in the order previous, play, stop, next.
    void Exec() override;
    void Play();
    void Stop(std::uint32_t fadeMs);
    void Next();
    void Prev();

    std::int32_t GetCurrent() const { return m_current; }
    const std::map<std::int32_t, MusicRecord>& GetTracks() const { return m_tracks; }
    AVGPtButton* GetButton(std::size_t index) const { return m_buttons[index].Get(); }
    KLibTextSprite* GetTitle() const { return m_title.Get(); }
    // The title the line shows; empty before the first.
    const std::string& GetShownTitle() const { return m_shownTitle; }

private:
    void BuildButtons();
    void BuildTitle();
    void ReadTracks();
    // Moves to the neighbouring track (forward or back, wrapping) and plays
    // it; nothing when the current track has no record.
    void Step(bool forward);

    std::array<ref_ptr<AVGPtButton>, 4> m_buttons;
    ref_ptr<KLibTextSprite> m_title;
    KLibRect m_titleRect;
    std::map<std::int32_t, MusicRecord> m_tracks;
    std::int32_t m_current = 1;
    std::string m_shownTitle;
};
