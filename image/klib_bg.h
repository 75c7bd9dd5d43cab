// KLibBg: the picture object behind IKBg. Its pixels are one heap block,
// 16-byte aligned, pitch exactly width x 4, row 0 first; a picture made with
// "use device context" also carries a draw context over that block.
//
// The first picture constructed in the process runs the pixel library's
// one-time set-up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/cdb_node.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"

class KLibBg final : public KLibCounted<IKBg> {
public:
    KLibBg();
    ~KLibBg() override;

    HRESULT Create(std::int32_t width, std::int32_t height, bool hasAlpha, bool useDeviceContext) override;
    // Create with the pixels left as the allocator gives them: for a loader
    // that writes every pixel before it hands the picture out.
    HRESULT CreateUncleared(std::int32_t width, std::int32_t height, bool hasAlpha, bool useDeviceContext);
    HRESULT Resize(std::int32_t width, std::int32_t height) override;
    HRESULT SetAlpha(bool hasAlpha) override;
    void SetTag(std::int32_t tag) override { m_tag = tag; }
    std::int32_t GetTag() override { return m_tag; }
    HRESULT Fill(std::uint32_t value, const KLibRect* rect) override;
    HRESULT CopyFrom(IKBg* source) override;
    void Destroy() override;
    const KLibSize* GetExtent() override { return &m_extent; }
    HRESULT GetSize(std::int32_t* width, std::int32_t* height) override;
    const KLibRect* GetRect() override { return &m_rect; }
    std::uint32_t* GetPixels() override { return m_pixels; }
    const std::uint32_t* GetPixels() const override { return m_pixels; }
    bool HasAlpha() override { return m_hasAlpha; }
    std::int32_t GetPitch() override { return m_pitch; }
    std::uint32_t** GetLines() override { return m_lines.empty() ? nullptr : m_lines.data(); }
    const std::uint32_t* const* GetLines() const override { return m_lines.empty() ? nullptr : m_lines.data(); }

    IKCDBNode* GetInfoNode() override { return m_infoNode.Get(); }
    HRESULT GetInfoAt(std::int32_t index, IKBuffer** name, IKBuffer** data) override;
    HRESULT GetInfo(const char* name, IKBuffer** data) override;
    HRESULT SetInfo(const char* name, IKBuffer* data) override;
    HRESULT ClearInfo() override;
    HRESULT GetNumInfo(std::int32_t* count) override;

    platform::DrawContext* GetDC() override { return m_drawContext; }
    void* GetBitmap() override { return m_drawContext; }

    HRESULT Blt(IKBg* source, std::int32_t x, std::int32_t y, std::uint8_t opacity, const KLibRect* sourceRect,
                const KLibSize* size, const KLibRect* clip, std::int32_t mode) override;
    HRESULT QuadBlt(IKBg* source, const KLibPoint* sourcePoints, const KLibPoint* destPoints, std::uint8_t opacity,
                    const KLibRect* clip, bool openEnd, std::int32_t mode) override;
    HRESULT ParallelogramBlt(IKBg* source, const KLibRect* sourceRect, const KLibPoint* points,
                             std::uint8_t opacity, const KLibRect* clip, std::int32_t mode) override;
    HRESULT ColorBlt(std::uint32_t colour, std::uint8_t opacity, const KLibRect* rect, const KLibRect* clip,
                     std::int32_t mode) override;
    HRESULT ColorQuadBlt(const KLibPoint* points, std::uint32_t colour, std::uint8_t opacity,
                         const KLibRect* clip, std::int32_t mode) override;
    HRESULT FillAlpha(IKBg* mask, std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint8_t opacity,
                      const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip) override;
    HRESULT BoxBlur(std::int32_t left, std::int32_t up, std::int32_t right, std::int32_t down,
                    const KLibRect* rect) override;

    // Keeps only `keep` (which lies inside the picture): its rows move to the
    // block's start at the new pitch and the rest of the block goes back to
    // the allocator, so a large picture's tail leaves memory at once. A
    // picture with a draw context, or a rectangle not inside, is refused.
    HRESULT CropInPlace(const KLibRect& keep);

    // A picture that nothing draws or reads for a while (the picture cache
    // holds it for a later use) may keep its pixels as runs of equal pixels
    // instead, when they take at most a sixteenth of the block: the block
    // goes back and the size, the alpha flag and the info stay. Only for a
    // picture no one else can reach meanwhile (the caller sees to that); a
    // picture with a draw context, one below kStowableBytes, or one whose
    // pixels do not repeat enough keeps its block (false). Until it is
    // unstowed, GetPixels and GetLines give null.
    static constexpr std::size_t kStowableBytes = std::size_t{256} << 10;
    bool StowPixels();
    // The pixels back in a block, as they were, for a picture about to be
    // handed out; nothing for one not stowed. False when no block could be
    // made (the picture is then empty, as a failed Create leaves it).
    // Stowing and unstowing may run on several threads at once.
    bool UnstowPixels();
    bool PixelsStowed() const;
    // Heap bytes the stowed runs take (0 when not stowed), for tests.
    std::size_t StowedBytesForTesting() const;

private:
    // True when the fill would write zeros over a large area whose pages are
    // still unbacked (so already zero).
    bool FillsZeroOverUntouchedPages(const KLibRect& area, std::uint32_t colour, std::uint8_t opacity,
                                     std::int32_t mode);
    // Builds a pixel block, zeroed unless told otherwise (and the draw
    // context), after Destroy.
    HRESULT CreateStorage(std::int32_t width, std::int32_t height, bool zeroed = true);
    // Replaces the draw context by a fresh one over the same block (or drops
    // it without "use device context"); a context that cannot be made
    // empties the picture.
    HRESULT ResetDrawContext();
    void FreeStorage();
    // The pixel block and its row table go back (mapped pages or heap).
    void ReleaseBlock();
    std::size_t PixelCount() const;

    bool m_useDeviceContext = false;
    bool m_hasAlpha = false;
    platform::DrawContext* m_drawContext = nullptr;
    std::uint32_t* m_pixels = nullptr;  // the heap block's start: it is aligned already
    // The length of the pages m_pixels lies on when they are its own
    // (platform::MapZeroedPages); 0 for a heap block.
    std::size_t m_mappedBytes = 0;
    // The mapped pages may still be unbacked: true from the mapping until a
    // look at the page map finds a backed one, so a picture drawn on asks the
    // system once, not at every clear.
    bool m_pagesMayBeUnbacked = false;
    KLibRect m_rect;
    KLibSize m_extent;
    std::int32_t m_pitch = 0;
    std::vector<std::uint32_t*> m_lines;
    std::int32_t m_tag = -1;
    // The stowed pixels: pairs of (run length, pixel) in row order; empty
    // when the block holds them. m_stowedState tells the two apart without
    // the stow lock.
    std::vector<std::uint32_t> m_stowedRuns;
    std::atomic<bool> m_stowedState{false};
    // Set when the pixels were found not to repeat enough; cleared when the
    // picture is handed out again, since its holder may draw on it.
    std::atomic<bool> m_stowRefused{false};
    // Ordered byte-wise by name (std::string compares as unsigned bytes).
    std::map<std::string, ref_ptr<IKBuffer>> m_info;
    ref_ptr<IKCDBNode> m_infoNode;
};
