// Picture filters: a filter holds its source picture and writes the
// filtered picture into a destination it (re)creates. The focus-out filter
// imitates a lens out of focus: every pixel becomes the average of the
// pixels in a disc around it, taken on channel values passed through a tone
// curve that sinks the shadows and amplifies the highlights, so that bright
// spots bloom into soft discs.
#pragma once

#include <cstdint>

#include "image/bg.h"
#include "kernel/ref_ptr.h"

class BgFilter {
public:
    // Keeps a reference to the picture (none for null).
    explicit BgFilter(IKBg* source);
    virtual ~BgFilter();
    BgFilter(const BgFilter&) = delete;
    BgFilter& operator=(const BgFilter&) = delete;

    // Writes the filtered source into the destination; the base filter
    // writes nothing.
    virtual void Apply(IKBg* destination);

protected:
    ref_ptr<IKBg> m_source;
};

class BgFocusOutFilter final : public BgFilter {
public:
    // level: the disc's radius in pixels, the offsets (dx, dy) with
    // dx² + dy² < level²; 0 copies the picture unchanged.
    BgFocusOutFilter(IKBg* source, std::int32_t level);

    // Creates the destination at the source's size without alpha, then
    // writes the blurred pixels (alpha bytes 0). Nothing without a
    // destination or with an empty source.
    void Apply(IKBg* destination) override;

    // The tone curve: 0 up to 27, then rising strictly to 366 at 255.
    static std::uint16_t Tone(std::uint8_t value);

private:
    std::int32_t m_level;
};
