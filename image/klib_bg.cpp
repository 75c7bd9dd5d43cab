#include "image/klib_bg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "pixel/pixel_library.h"
#include "platform/present/draw_context.h"
#include "platform/system/memory_pages.h"

namespace {

// The block is aligned for the widest row kernels; rows of odd width
// alternate their 8-byte phase, which every kernel handles.
constexpr std::size_t kPixelAlignment = 16;

// Sizes whose block, with the 7 bytes the alignment once needed, would not
// fit in 32 bits are refused: the engine's offsets into a picture are 32-bit.
constexpr std::uint64_t kLargestBlock = 0xFFFFFFFFull;

bool BlockFits(std::int32_t width, std::int32_t height) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
    return bytes + 7u <= kLargestBlock;
}

// Whether a zeroed block of `bytes` comes from the system's pages of its
// own: a frame-sized picture and larger, once the program keeps such blocks
// apart. The pages come zero, so nothing clears them by hand, and a page
// nothing draws on is never made at all; they are aligned to the large
// pages and asked to be backed by them, so turned and scaled reads across
// the rows do not wait on an address translation for every row.
bool TakesPagesOfItsOwn(std::size_t bytes) {
    return bytes >= 2 * platform::kLargePageBytes && platform::LargeBlocksKeptApart();
}

// A zeroed block of `bytes`, aligned, to be released with std::free. calloc
// hands a large block straight from the kernel's zero pages without writing
// it; a block that came back less aligned (an allocator that only promises
// 8 bytes) is made again aligned and cleared by hand.
std::uint32_t* AllocateZeroed(std::size_t bytes) {
    // A frame-sized picture and larger from the shared heap: aligned and
    // advised as pages of its own would be, and cleared by hand, since the
    // heap may hand back a block used before.
    if (bytes >= 2 * platform::kLargePageBytes) {
        const std::size_t rounded = (bytes + platform::kLargePageBytes - 1) / platform::kLargePageBytes *
                                    platform::kLargePageBytes;
        if (void* large = std::aligned_alloc(platform::kLargePageBytes, rounded)) {
            platform::AdviseLargePages(large, rounded);
            std::memset(large, 0, rounded);
            return static_cast<std::uint32_t*>(large);
        }
    }
    void* block = std::calloc(bytes, 1);
    if (block && reinterpret_cast<std::uintptr_t>(block) % kPixelAlignment != 0) {
        std::free(block);
        const std::size_t rounded = (bytes + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
        block = std::aligned_alloc(kPixelAlignment, rounded);
        if (block) std::memset(block, 0, rounded);
    }
    return static_cast<std::uint32_t*>(block);
}

// A block whose bytes are left as they come.
std::uint32_t* AllocateUncleared(std::size_t bytes) {
    const std::size_t rounded = (bytes + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
    return static_cast<std::uint32_t*>(std::aligned_alloc(kPixelAlignment, rounded));
}

// Zero, the common clear, is one memset of the block.
void FillPixels(std::uint32_t* first, std::size_t count, std::uint32_t value) {
    if (value == 0)
        std::memset(first, 0, count * sizeof(std::uint32_t));
    else
        std::fill_n(first, count, value);
}

// Stowing and unstowing of every picture go under one lock: both are rare
// (a picture left to the cache, a picture taken back out of it).
std::mutex g_stowMutex;

// The runs of equal pixels in `pixels`, as pairs (length, pixel), into
// `runs`; false once they would take more than `limit` entries. A run's
// length fits 32 bits, since a picture's byte count does.
bool CollectRuns(const std::uint32_t* pixels, std::size_t count, std::size_t limit,
                 std::vector<std::uint32_t>& runs) {
    constexpr std::size_t kBlock = 16;
    std::size_t at = 0;
    while (at < count) {
        const std::uint32_t value = pixels[at];
        std::size_t end = at + 1;
        // Whole blocks compared at once while every pixel matches: the long
        // runs, where the time goes, cost a few instructions per block.
        while (end + kBlock <= count) {
            std::uint32_t differ = 0;
            for (std::size_t k = 0; k < kBlock; ++k) differ |= pixels[end + k] ^ value;
            if (differ != 0) break;
            end += kBlock;
        }
        while (end < count && pixels[end] == value) ++end;
        if (runs.size() + 2 > limit) return false;
        runs.push_back(static_cast<std::uint32_t>(end - at));
        runs.push_back(value);
        at = end;
    }
    return true;
}

// Byte 3 of each pixel becomes `alpha`; the colour bytes stay.
void SetAlphaBytes(std::uint32_t* pixels, std::size_t count, std::uint32_t alpha) {
    for (std::size_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | alpha << 24;
}

}  // namespace

KLibBg::KLibBg() { InitPixelLibrary(); }

KLibBg::~KLibBg() {
    FreeStorage();
    m_infoNode.Reset();
    m_info.clear();
}

HRESULT KLibBg::Create(std::int32_t width, std::int32_t height, bool hasAlpha, bool useDeviceContext) {
    m_hasAlpha = hasAlpha;
    m_useDeviceContext = useDeviceContext;
    // A picture made again at its size keeps its block (no free, no fresh
    // pages to fault in) and is only cleared; a new block comes zeroed.
    if (m_pixels && width == m_rect.right && height == m_rect.bottom) {
        const HRESULT reset = ResetDrawContext();
        if (FAILED(reset)) return reset;
        return Fill(0, nullptr);
    }
    return CreateStorage(width, height);
}

HRESULT KLibBg::CreateUncleared(std::int32_t width, std::int32_t height, bool hasAlpha, bool useDeviceContext) {
    m_hasAlpha = hasAlpha;
    m_useDeviceContext = useDeviceContext;
    if (m_pixels && width == m_rect.right && height == m_rect.bottom) return ResetDrawContext();
    return CreateStorage(width, height, false);
}

HRESULT KLibBg::ResetDrawContext() {
    // A fresh context, as a new picture would have: nothing of the old one's
    // state carries over.
    platform::DeleteDrawContext(m_drawContext);
    m_drawContext = nullptr;
    if (!m_useDeviceContext) return S_OK;
    m_drawContext = platform::CreateDrawContext(m_pixels, m_pitch, m_rect.right, m_rect.bottom);
    if (m_drawContext) return S_OK;
    FreeStorage();
    return kBgNoStorage;
}

HRESULT KLibBg::CreateStorage(std::int32_t width, std::int32_t height, bool zeroed) {
    Destroy();
    if (width < 1 || height < 1) return kBgBadSize;
    if (!BlockFits(width, height)) return kBgNoStorage;

    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (zeroed && TakesPagesOfItsOwn(count * 4)) {
        m_pixels = static_cast<std::uint32_t*>(platform::MapZeroedPages(count * 4));
        if (m_pixels) {
            m_mappedBytes = count * 4;
            m_pagesMayBeUnbacked = true;
        }
    }
    if (!m_pixels) m_pixels = zeroed ? AllocateZeroed(count * 4) : AllocateUncleared(count * 4);
    if (!m_pixels) return kBgNoStorage;
    try {
        m_lines.resize(static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        FreeStorage();
        return kBgNoStorage;
    }
    m_pitch = width * 4;
    if (m_useDeviceContext) {
        m_drawContext = platform::CreateDrawContext(m_pixels, m_pitch, width, height);
        if (!m_drawContext) {
            FreeStorage();
            return kBgNoStorage;
        }
    }
    m_rect = {0, 0, width, height};
    m_extent = {width, height};
    for (std::int32_t y = 0; y < height; ++y) m_lines[static_cast<std::size_t>(y)] = m_pixels + std::size_t(y) * width;
    return S_OK;
}

void KLibBg::ReleaseBlock() {
    if (m_mappedBytes)
        platform::ReleasePages(m_pixels, m_mappedBytes);
    else
        std::free(m_pixels);
    m_pixels = nullptr;
    m_mappedBytes = 0;
    m_pagesMayBeUnbacked = false;
    m_lines.clear();
    m_lines.shrink_to_fit();
}

void KLibBg::FreeStorage() {
    m_stowedRuns.clear();
    m_stowedRuns.shrink_to_fit();
    m_stowedState.store(false, std::memory_order_relaxed);
    platform::DeleteDrawContext(m_drawContext);
    m_drawContext = nullptr;
    ReleaseBlock();
    m_rect = {};
    m_extent = {};
    m_pitch = 0;
}

void KLibBg::Destroy() { FreeStorage(); }

bool KLibBg::StowPixels() {
    std::lock_guard lock(g_stowMutex);
    if (m_stowedState.load(std::memory_order_relaxed)) return true;
    if (!m_pixels || m_drawContext || m_stowRefused.load(std::memory_order_relaxed)) return false;
    const std::size_t count = PixelCount();
    if (count * 4 < kStowableBytes) return false;
    std::vector<std::uint32_t> runs;
    try {
        // The rows lie one after another (the pitch is the width), so runs
        // may go on across rows.
        if (!CollectRuns(m_pixels, count, count / 16, runs)) {
            m_stowRefused.store(true, std::memory_order_relaxed);
            return false;
        }
        runs.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_stowedRuns = std::move(runs);
    ReleaseBlock();
    m_stowedState.store(true, std::memory_order_release);
    return true;
}

bool KLibBg::UnstowPixels() {
    if (!m_stowedState.load(std::memory_order_acquire)) {
        // Its holder may draw on it now: worth trying again once it is idle.
        if (m_stowRefused.load(std::memory_order_relaxed)) m_stowRefused.store(false, std::memory_order_relaxed);
        return true;
    }
    std::lock_guard lock(g_stowMutex);
    if (!m_stowedState.load(std::memory_order_relaxed)) return true;
    const auto width = static_cast<std::size_t>(m_rect.right);
    const auto height = static_cast<std::size_t>(m_rect.bottom);
    const std::size_t bytes = width * height * 4;
    std::uint32_t* block = nullptr;
    std::size_t mapped = 0;
    // Fresh pages come zero: runs of zero (transparent black) are there
    // already, and their pages are never made at all.
    if (TakesPagesOfItsOwn(bytes)) {
        block = static_cast<std::uint32_t*>(platform::MapZeroedPages(bytes));
        if (block) mapped = bytes;
    }
    if (!block) block = AllocateUncleared(bytes);
    bool lines = block != nullptr;
    if (lines) {
        try {
            m_lines.resize(height);
        } catch (const std::bad_alloc&) {
            lines = false;
        }
    }
    if (!lines) {
        if (mapped)
            platform::ReleasePages(block, mapped);
        else
            std::free(block);
        FreeStorage();
        return false;
    }
    std::uint32_t* at = block;
    for (std::size_t i = 0; i + 1 < m_stowedRuns.size(); i += 2) {
        const std::uint32_t length = m_stowedRuns[i];
        const std::uint32_t value = m_stowedRuns[i + 1];
        if (value != 0 || !mapped) FillPixels(at, length, value);
        at += length;
    }
    m_pixels = block;
    m_mappedBytes = mapped;
    m_pagesMayBeUnbacked = mapped != 0;
    for (std::size_t y = 0; y < height; ++y) m_lines[y] = m_pixels + y * width;
    m_stowedRuns.clear();
    m_stowedRuns.shrink_to_fit();
    m_stowedState.store(false, std::memory_order_release);
    return true;
}

bool KLibBg::PixelsStowed() const { return m_stowedState.load(std::memory_order_acquire); }

std::size_t KLibBg::StowedBytesForTesting() const {
    std::lock_guard lock(g_stowMutex);
    return m_stowedRuns.capacity() * sizeof(std::uint32_t);
}

std::size_t KLibBg::PixelCount() const {
    if (!m_pixels) return 0;
    return static_cast<std::size_t>(m_rect.right) * static_cast<std::size_t>(m_rect.bottom);
}

HRESULT KLibBg::Resize(std::int32_t width, std::int32_t height) {
    if (m_pixels && width == m_rect.right && height == m_rect.bottom) return S_OK;
    return Create(width, height, m_hasAlpha, m_useDeviceContext);
}

HRESULT KLibBg::CropInPlace(const KLibRect& keep) {
    if (!m_pixels || m_drawContext) return E_FAIL;
    if (keep.left < 0 || keep.top < 0 || keep.right > m_rect.right || keep.bottom > m_rect.bottom ||
        keep.left >= keep.right || keep.top >= keep.bottom)
        return E_INVALIDARG;
    const auto width = static_cast<std::size_t>(keep.right - keep.left);
    const auto height = static_cast<std::size_t>(keep.bottom - keep.top);
    // Row y lands at y x width, never after where it is read from, and never
    // on a row still to be read.
    for (std::size_t y = 0; y < height; ++y)
        std::memmove(m_pixels + y * width, m_lines[static_cast<std::size_t>(keep.top) + y] + keep.left,
                     width * sizeof(std::uint32_t));
    const std::size_t bytes = (width * height * 4 + kPixelAlignment - 1) / kPixelAlignment * kPixelAlignment;
    // Shrinking keeps the block where it is (a block of its own gives its
    // tail pages back); one that moved anyway and lost the alignment the
    // row kernels need is left as it was.
    if (m_mappedBytes) {
        platform::ShrinkPages(m_pixels, m_mappedBytes, bytes);
        m_mappedBytes = bytes;
    } else if (void* shrunk = std::realloc(m_pixels, bytes)) {
        if (reinterpret_cast<std::uintptr_t>(shrunk) % kPixelAlignment == 0) {
            m_pixels = static_cast<std::uint32_t*>(shrunk);
        } else {
            auto* aligned = static_cast<std::uint32_t*>(std::aligned_alloc(kPixelAlignment, bytes));
            if (!aligned) {
                std::free(shrunk);
                m_pixels = nullptr;
                FreeStorage();
                return kBgNoStorage;
            }
            std::memcpy(aligned, shrunk, bytes);
            std::free(shrunk);
            m_pixels = aligned;
        }
    }
    m_lines.resize(height);
    m_lines.shrink_to_fit();
    for (std::size_t y = 0; y < height; ++y) m_lines[y] = m_pixels + y * width;
    m_rect = {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    m_extent = {m_rect.right, m_rect.bottom};
    m_pitch = static_cast<std::int32_t>(width * 4);
    return S_OK;
}

HRESULT KLibBg::SetAlpha(bool hasAlpha) {
    if (hasAlpha != m_hasAlpha) SetAlphaBytes(m_pixels, PixelCount(), hasAlpha ? 255u : 0u);
    m_hasAlpha = hasAlpha;
    return S_OK;
}

HRESULT KLibBg::Fill(std::uint32_t value, const KLibRect* rect) {
    if (!m_pixels) return E_FAIL;
    if (!rect) {
        FillPixels(m_pixels, PixelCount(), value);
        return S_OK;
    }
    // A rectangle reaching outside the picture fills only what lies inside.
    KLibRect area;
    if (!RectIntersect(area, *rect, m_rect)) return S_OK;
    const std::size_t width = static_cast<std::size_t>(area.right - area.left);
    // Whole rows lie one after another in the block: one fill for them all.
    if (area.left == 0 && area.right == m_rect.right) {
        FillPixels(m_lines[std::size_t(area.top)], width * static_cast<std::size_t>(area.bottom - area.top), value);
        return S_OK;
    }
    for (std::int32_t y = area.top; y < area.bottom; ++y) FillPixels(m_lines[std::size_t(y)] + area.left, width, value);
    return S_OK;
}

HRESULT KLibBg::CopyFrom(IKBg* source) {
    if (!source) return E_FAIL;
    // Copying a picture onto itself would be a block copy onto itself.
    if (source == this) return S_OK;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    source->GetSize(&sourceWidth, &sourceHeight);
    GetSize(&width, &height);
    if (sourceWidth != width || sourceHeight != height) {
        const HRESULT made = Create(sourceWidth, sourceHeight, false, false);
        // An empty source makes an empty copy; a picture that cannot be
        // made again (no memory, a size beyond the block) is a failed copy.
        const bool sourceEmpty = sourceWidth < 1 || sourceHeight < 1;
        if (FAILED(made) && !sourceEmpty) return made;
    }
    const std::uint32_t* from = source->GetPixels();
    if (m_pixels && from && m_rect.right == sourceWidth && m_rect.bottom == sourceHeight)
        std::memcpy(m_pixels, from, PixelCount() * 4);
    m_hasAlpha = source->HasAlpha();
    return S_OK;
}

HRESULT KLibBg::GetSize(std::int32_t* width, std::int32_t* height) {
    const bool hasPixels = m_pixels != nullptr || m_stowedState.load(std::memory_order_acquire);
    if (width) *width = hasPixels ? m_rect.right : 0;
    if (height) *height = hasPixels ? m_rect.bottom : 0;
    return S_OK;
}
