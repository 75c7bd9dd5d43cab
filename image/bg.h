// The engine's 32-bit software picture. Every sprite picture, screen buffer,
// thumbnail and decoded image file is one: loaders write into it, savers and
// the display read it, and its blits draw one picture onto another.
//
// Pixels are 32-bit words 0xAARRGGBB (bytes blue, green, red, alpha in
// memory), straight alpha, rows top first with a pitch of exactly width x 4
// bytes. Byte 3 is alpha only when HasAlpha says so.
//
// Pointers returned by the getters are borrowed: they stay valid until the
// next Create, Resize, CopyFrom, Destroy or SetInfo of the picture.
#pragma once

#include <cstdint>

#include "kernel/rect.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKBuffer;
struct IKCDBNode;

namespace platform {
struct DrawContext;
}

// Failures of Create and Resize: a width or height below 1, and storage
// that cannot be had (too large, out of memory, no draw context).
inline constexpr HRESULT kBgBadSize = static_cast<HRESULT>(0x80041201u);
inline constexpr HRESULT kBgNoStorage = static_cast<HRESULT>(0x80041301u);

// Draw modes of the blits.
inline constexpr std::int32_t kBltNormal = 0;
inline constexpr std::int32_t kBltAdditive = 1;
inline constexpr std::int32_t kBltFiltered = 2;
inline constexpr std::int32_t kBltOverlay = 14;

struct IKBg : IUnknown {
    // Storage. Create discards the old pixels, then makes width x height
    // pixels of 0; with useDeviceContext the picture also carries a draw
    // context over them (GetDC).
    virtual HRESULT Create(std::int32_t width, std::int32_t height, bool hasAlpha, bool useDeviceContext) = 0;
    // Nothing when the size is the current one; else Create with both flags.
    virtual HRESULT Resize(std::int32_t width, std::int32_t height) = 0;
    // Switching alpha on makes byte 3 of every pixel 255, off makes it 0.
    virtual HRESULT SetAlpha(bool hasAlpha) = 0;
    virtual void SetTag(std::int32_t tag) = 0;
    virtual std::int32_t GetTag() = 0;
    // Writes the value into every pixel, or those of the rectangle (clipped
    // to the picture). E_FAIL without pixels.
    virtual HRESULT Fill(std::uint32_t value, const KLibRect* rect) = 0;
    // This picture becomes a copy of the source's pixels and alpha flag; a
    // source of another size makes it a heap picture of that size. When it
    // cannot be made at that size, it is left empty and Create's failure is
    // the answer (an empty source simply empties it).
    virtual HRESULT CopyFrom(IKBg* source) = 0;
    // Releases the storage; flags, tag and info entries stay.
    virtual void Destroy() = 0;
    virtual const KLibSize* GetExtent() = 0;
    // 0 x 0 for an empty picture; always S_OK.
    virtual HRESULT GetSize(std::int32_t* width, std::int32_t* height) = 0;
    virtual const KLibRect* GetRect() = 0;
    // The top row's first pixel, or null when the picture is empty.
    virtual std::uint32_t* GetPixels() = 0;
    virtual const std::uint32_t* GetPixels() const = 0;
    virtual bool HasAlpha() = 0;
    virtual std::int32_t GetPitch() = 0;
    // One pointer per row, top row first.
    virtual std::uint32_t** GetLines() = 0;
    virtual const std::uint32_t* const* GetLines() const = 0;

    // Info entries: named byte blocks that travel with the picture through
    // its files. The entry "info" is a settings-tree image, also kept as a
    // live node.
    virtual IKCDBNode* GetInfoNode() = 0;
    // Copies of the index-th entry's name (with a closing zero byte) and
    // bytes, in byte order of the names.
    virtual HRESULT GetInfoAt(std::int32_t index, IKBuffer** name, IKBuffer** data) = 0;
    // A copy of the named entry's bytes.
    virtual HRESULT GetInfo(const char* name, IKBuffer** data) = 0;
    // The entry shares the buffer (null: an entry without bytes).
    virtual HRESULT SetInfo(const char* name, IKBuffer* data) = 0;
    virtual HRESULT ClearInfo() = 0;
    virtual HRESULT GetNumInfo(std::int32_t* count) = 0;

    // The draw context, and the same object as an opaque handle; null for a
    // heap picture.
    virtual platform::DrawContext* GetDC() = 0;
    virtual void* GetBitmap() = 0;

    // Draws the source (or its rectangle) with its top-left at (x, y),
    // scaled to `size` when that is given and differs from the rectangle's,
    // inside the clip, in a draw mode (kBlt...). Opacity 0 draws nothing.
    virtual HRESULT Blt(IKBg* source, std::int32_t x, std::int32_t y, std::uint8_t opacity,
                        const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip,
                        std::int32_t mode) = 0;
    // The source quadrilateral (corners top-left, top-right, bottom-left,
    // bottom-right) mapped onto the destination quadrilateral.
    virtual HRESULT QuadBlt(IKBg* source, const KLibPoint* sourcePoints, const KLibPoint* destPoints,
                            std::uint8_t opacity, const KLibRect* clip, bool openEnd, std::int32_t mode) = 0;
    // The source rectangle onto the parallelogram whose top-left, top-right
    // and bottom-left corners are the three points.
    virtual HRESULT ParallelogramBlt(IKBg* source, const KLibRect* sourceRect, const KLibPoint* points,
                                     std::uint8_t opacity, const KLibRect* clip, std::int32_t mode) = 0;
    // A colour 0x00RRGGBB into a rectangle.
    virtual HRESULT ColorBlt(std::uint32_t colour, std::uint8_t opacity, const KLibRect* rect,
                             const KLibRect* clip, std::int32_t mode) = 0;
    // A colour into the quadrilateral of four points.
    virtual HRESULT ColorQuadBlt(const KLibPoint* points, std::uint32_t colour, std::uint8_t opacity,
                                 const KLibRect* clip, std::int32_t mode) = 0;
    // A colour 0x00RRGGBB drawn through the mask's alpha, placed as Blt
    // places a source.
    virtual HRESULT FillAlpha(IKBg* mask, std::int32_t x, std::int32_t y, std::uint32_t colour,
                              std::uint8_t opacity, const KLibRect* sourceRect, const KLibSize* size,
                              const KLibRect* clip) = 0;
    // Blurs the rectangle (null: the picture) in place with the window from
    // x - left to x + right and y - up to y + down.
    virtual HRESULT BoxBlur(std::int32_t left, std::int32_t up, std::int32_t right, std::int32_t down,
                            const KLibRect* rect) = 0;
};
