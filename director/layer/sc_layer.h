// A display plane of the director: a sprite that shows one picture sprite
// (background, event picture, overlay or one standing character) as its
// child, placed by a PlaneInfo record. The plane draws nothing itself.
//
// This is the plane's simple form: a new picture replaces the old one at
// once, whatever change time is asked for, so no change is ever running.
#pragma once

#include <cstdint>

#include "director/layer/plane_info.h"
#include "kernel/ref_ptr.h"
#include "platform/wintypes.h"
#include "sprite/sprite.h"

class KLibScLayer : public KLibSprite {
public:
    KLibScLayer();
    ~KLibScLayer() override;

    // Shows the picture (null: none). The same picture again changes
    // nothing; otherwise the old picture leaves the plane and the new one
    // hangs under it with key 0. The change time is accepted and not used. 0.
    virtual HRESULT SetPicture(KLibSprite* picture, std::int32_t changeTimeMs);
    // Completes a running change; there never is one here. 0.
    virtual HRESULT FinishChange();
    virtual bool IsChanging();
    // Keeps the record and applies it to the current picture: position
    // (x, y + screen height - picture height, 0), opacity the low 8 bits of
    // alpha, and a scale of zoom / 4096 when either zoom differs from 4096.
    // Null: nothing. 0.
    virtual HRESULT SetPlacement(const PlaneInfo* placement);

    KLibSprite* GetPicture() const { return m_picture.Get(); }
    const PlaneInfo& GetPlacement() const { return m_placement; }

private:
    void ApplyPlacement();

    ref_ptr<KLibSprite> m_picture;
    PlaneInfo m_placement;
};
