// What the engine list shows and asks: the item parts (a parts sprite with a
// picture), the default parts that show the picture with the opacity of the
// item's state, and the owner's filter that hides and orders items.
#pragma once

#include <cstdint>

#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_parts.h"

// Owners derive from it (through KLibCounted) and hand it to the list.
struct KLibBasicListFilter : IUnknown {
    // True when the item is to be hidden.
    virtual bool IsFiltered(std::uint32_t id) = 0;
    // The strict order of the shown items.
    virtual bool Less(std::uint32_t a, std::uint32_t b) = 0;
};

class KLibBasicListItem : public KLibSpriteParts {
public:
    virtual HRESULT SetPicture(IKBg* picture) = 0;
    virtual IKBg* GetPicture() = 0;
};

class BasicListDefaultParts : public KLibBasicListItem {
public:
    BasicListDefaultParts();
    ~BasicListDefaultParts() override;

    HRESULT SetPicture(IKBg* picture) override;
    IKBg* GetPicture() override { return m_picture.Get(); }
    // Centres the picture and sets its opacity by the names shown.
    void Exec() override;

    KLibSpriteBg* PictureSprite() { return m_sprite.Get(); }

private:
    ref_ptr<IKBg> m_picture;
    ref_ptr<KLibSpriteBg> m_sprite;
};
