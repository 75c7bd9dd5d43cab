// A display plane of the director: a sprite that shows one picture sprite
// (background, event picture, overlay or one standing character) as its
// child, placed by a PlaneInfo record. The plane draws nothing itself.
//
// A new picture replaces the old one at once, or over a change time: the new
// picture hangs above the old one and becomes opaque by about 53 % of the
// time, while the old one fades from 30 % and is gone at 80 %; the change
// completes in the first frame that reaches the time. At most one change
// runs: every new picture first completes the running one.
#pragma once

#include <cstdint>

#include "director/layer/plane_info.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "platform/system/wintypes.h"
#include "sprite/sprite.h"

class KLibScLayer : public KLibSprite {
public:
    KLibScLayer();
    ~KLibScLayer() override;

    // Joining an active tree: completes a running change and hangs the
    // current picture under the plane again.
    void OnActivate() override;
    // Per frame: the running change's opacities, or its completion.
    void Exec() override;
    // Leaving the active tree: completes a running change and takes the
    // current picture off the plane; the plane keeps it for its return.
    void KillThread() override;

    // Shows the picture (null: none) after completing a running change. The
    // same picture again changes nothing (nor the change time). Time 0
    // swaps at once; any other time starts a change (a negative one
    // completes in the next frame). 0.
    virtual HRESULT SetPicture(KLibSprite* picture, std::int32_t changeTimeMs);
    // Completes a running change: the old picture leaves, the new one stays
    // at the opacity it had when the change began. 0.
    virtual HRESULT FinishChange();
    // True while the change's elapsed time is below its (nonzero) time.
    virtual bool IsChanging();
    // Keeps the record and applies it to the current picture: position
    // (x, y + screen height - picture height, 0), opacity the low 8 bits of
    // alpha, and a scale of zoom / 4096 when either zoom differs from 4096.
    // During a change the picture fading in is placed the same way and the
    // alpha becomes the opacity it fades to. Null: nothing. 0.
    virtual HRESULT SetPlacement(const PlaneInfo* placement);

    KLibSprite* GetPicture() const { return m_picture.Get(); }
    // The picture fading in during a change; null otherwise.
    KLibSprite* GetNextPicture() const { return m_next.Get(); }
    std::int32_t GetChangeTime() const { return m_changeTime; }
    const PlaneInfo& GetPlacement() const { return m_placement; }

private:
    void FadeNextPicture(std::int32_t elapsed, std::int32_t mark);
    void FadeCurrentPicture(std::int32_t elapsed, std::int32_t start, std::int32_t length);
    void Place(KLibSprite* picture, bool withOpacity);
    void AttachPicture(KLibSprite* picture);
    void DetachPicture(KLibSprite* picture);
    void TakeOffChildrenNow();

    ref_ptr<KLibSprite> m_picture;
    ref_ptr<KLibSprite> m_next;
    std::uint8_t m_pictureOpacity = 0;
    std::uint8_t m_nextOpacity = 0;
    KLibTimeCounter m_timer;
    std::int32_t m_changeTime = 0;
    bool m_changing = false;
    PlaneInfo m_placement;
};
