// Alpha maps: one byte per pixel, rows top-down with a pitch equal to the
// width. The rule-picture transitions read them: loaded from "AMAP" files, or
// built from a rule picture's colours.
#pragma once

#include <cstdint>
#include <memory>

#include "data/stream.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

struct IKBg;

struct IKAlphaMap : IUnknown {
    // Replaces the map by width x height zero bytes. E_FAIL (the map empty)
    // for a negative size or one whose byte count passes 32 bits, or when
    // the memory cannot be had.
    virtual HRESULT Create(std::int32_t width, std::int32_t height) = 0;
    // Sized like the picture, one grey value per pixel: the colour weighted
    // 306 : 600 : 117 (red, green, blue), times alpha when the picture has
    // it. White gives 254, or 253 at alpha 255. E_FAIL without a picture.
    virtual HRESULT CreateFromBg(IKBg* picture) = 0;
    // Frees the bytes; the map is then 0 x 0.
    virtual HRESULT Destroy() = 0;
    // Every byte 0.
    virtual HRESULT Clear() = 0;
    virtual const KLibSize* GetExtent() = 0;
    // Row 0's first byte; null for an empty map.
    virtual std::uint8_t* GetPixels() = 0;
    virtual std::int32_t GetPitch() = 0;
    // An "AMAP" file at the stream's position (20-byte header, the bytes
    // LZSS-packed). E_FAIL, with nothing written, for a map a file cannot
    // hold (empty, or a side beyond the picture limits) or a short write.
    virtual HRESULT Save(IKStream* stream) = 0;
    // Reads an "AMAP" file from the stream's position. Every size and count
    // is checked before it is used; on any failure E_FAIL and the map is as
    // it was.
    virtual HRESULT Load(IKStream* stream) = 0;
    // True when the stream holds an "AMAP" header at its position, which it
    // keeps.
    virtual bool CanLoad(IKStream* stream) = 0;
};

class KLibAlphaMap final : public KLibCounted<IKAlphaMap> {
public:
    KLibAlphaMap() = default;

    HRESULT Create(std::int32_t width, std::int32_t height) override;
    HRESULT CreateFromBg(IKBg* picture) override;
    HRESULT Destroy() override;
    HRESULT Clear() override;
    const KLibSize* GetExtent() override { return &m_extent; }
    std::uint8_t* GetPixels() override { return m_pixels.get(); }
    std::int32_t GetPitch() override { return m_pitch; }
    HRESULT Save(IKStream* stream) override;
    HRESULT Load(IKStream* stream) override;
    bool CanLoad(IKStream* stream) override;

private:
    // Takes the bytes of a width x height map (pitch = width).
    void Adopt(std::unique_ptr<std::uint8_t[]> pixels, std::int32_t width, std::int32_t height);

    std::unique_ptr<std::uint8_t[]> m_pixels;
    KLibSize m_extent;
    std::int32_t m_pitch = 0;
};
