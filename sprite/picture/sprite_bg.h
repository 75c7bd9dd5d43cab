// The picture sprite: shows a picture, or a rectangle of it: the whole
// picture, one cell of a pattern picture, one named layer of a layered
// picture, or any rectangle the owner gives. The most used drawing kind:
// button faces, window frames, background planes, standing-picture layers
// and glyphs all go through it.
//
// The owner sets a requested picture, rectangle and blit mode at any time;
// each frame's draw-state update copies them to the drawn ones and reports a
// change when they differ from the frame before, so the area is redrawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "sprite/sprite.h"

class KLibSpriteBg;
struct IKCDBNode;

// An outside source that may change a picture sprite's requested picture or
// rectangle; asked once per draw-state update, after the requested state was
// copied, so what it changes shows a frame later.
struct IKImage : IUnknown {
    virtual void Update(KLibSpriteBg* sprite) = 0;
};

class KLibSpriteBg : public KLibSprite {
public:
    KLibSpriteBg();
    ~KLibSpriteBg() override;

    // A page of text makes and drops one or two glyph sprites per character,
    // each too large for the allocator's fast lists: the memory of freed ones
    // is kept per thread (up to a limit) for the next. Every one is still
    // constructed afresh in it.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static constexpr std::size_t kMostKeptBlocks = 4096;
    // How many freed blocks this thread keeps now; for tests.
    static std::size_t KeptBlocksForTesting();

    void OnActivate() override;
    void Exec() override;
    void KillThread() override;
    void ThreadMain() override;
    bool HitTest(const KLibPoint& point) override;
    void PreDraw() override;
    void PostDraw() override;
    // Draws the drawn picture's rectangle at the world position scaled to
    // the world size (a scaled blit), or onto the transformed quad (a
    // parallelogram or a general quad blit), inside the dirty rectangle and
    // the world clip. A rectangle reaching outside the picture draws the part
    // inside where it would have landed.
    HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect) override;
    // An opaque picture copied 1:1 at full opacity in the normal mode onto a
    // picture of the image library, covering the rectangle.
    bool PaintsOver(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect& rect) override;
    bool UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target) override;

    // The setters with a picture first set it (a null picture empties the
    // picture and the image and returns 0 at once; the same picture again
    // keeps its info-tree cache), then select a rectangle and size the sprite
    // to it.
    virtual HRESULT SetBgLayer(IKBg* picture, const char* layer, std::int32_t index);
    virtual HRESULT SetBgPattern(IKBg* picture, std::int32_t cell);
    // The whole picture, or the first cell of a pattern picture.
    virtual HRESULT SetBg(IKBg* picture);
    // The requested picture with a reference for the caller, and its source
    // rectangle when asked; E_FAIL without a picture.
    virtual HRESULT GetBg(IKBg** picture, KLibRect* source);
    // The rectangle of "LayerInfo/<name>/<index>"; (0, 0, 0, 0) when the
    // picture does not describe it.
    virtual HRESULT SetLayer(const char* name, std::int32_t index);
    // Null: the whole picture. E_FAIL without a picture.
    virtual HRESULT SetSourceRect(const KLibRect* rect);
    // A pattern cell, clamped at the upper end; the whole picture when the
    // picture has fewer than two cells.
    virtual HRESULT SetPattern(std::int32_t cell);
    virtual HRESULT GetSourceRect(KLibRect* out);
    virtual HRESULT SetImage(IKImage* image);
    virtual IKImage* GetImage();
    // The mode of the blits (kBlt...); 0 by default.
    virtual HRESULT SetBltMode(std::int32_t mode);
    virtual std::int32_t GetBltMode();
    // Kept for owners; it changes nothing here.
    virtual HRESULT SetHitFlag(bool flag);
    virtual bool GetHitFlag();

    // SetBg, then SetSourceRect.
    HRESULT SetBgRect(IKBg* picture, const KLibRect* rect);

private:
    // The common first step of the setters: false for a null picture.
    bool TakePicture(IKBg* picture);
    IKCDBNode* InfoNode();
    void DrawQuad(IKBg& surface, IKBg& picture, const KLibSpriteDrawState& state, const KLibRect& clip);

    ref_ptr<IKImage> m_image;
    ref_ptr<IKBg> m_drawnPicture;
    KLibRect m_drawnRect;
    std::int32_t m_drawnMode = 0;
    ref_ptr<IKBg> m_picture;
    KLibRect m_rect;
    std::int32_t m_mode = 0;
    bool m_hitFlag = false;
    ref_ptr<IKCDBNode> m_info;
};

// A new picture sprite made through the interface manager by its class.
HRESULT CreateSpriteBg(ref_ptr<KLibSpriteBg>& out);
