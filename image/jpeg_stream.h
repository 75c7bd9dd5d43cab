// JPEGStream: a read-only stream over the joined payloads of one APP marker's
// segments in a JPEG file, those before the first start of scan, in file
// order. JGX files carry their full picture, a PGX file, this way in APP3.
//
// The constructor scans the underlying stream's marker lengths once and puts
// it back; afterwards reads fetch payload bytes straight from it and put its
// position back too, so the JPEGStream never moves the caller's stream.
// Segments that reach past the underlying stream's end are ignored, and so
// are those that would take the total past 2^32 - 1 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "data/stream.h"
#include "kernel/ref_ptr.h"

class JPEGStream final : public KLibCounted<IKStream> {
public:
    // An empty stream: no segments, size 0.
    JPEGStream() = default;
    // The segments of the APP marker whose low byte is markerCode's.
    JPEGStream(IKStream* stream, std::uint16_t markerCode);

    void Open(IKStream* stream, std::uint16_t markerCode);

    std::uint32_t Read(void* destination, std::uint32_t n) override;
    // Writes nothing.
    std::uint32_t Write(const void* source, std::uint32_t n) override;
    // Moves to the position, or to the end when it lies beyond; the position.
    std::uint32_t Seek(std::uint32_t position) override;
    std::uint32_t GetSize() override { return m_total; }
    std::uint32_t Tell() override { return m_position; }

private:
    struct Segment {
        std::uint32_t offset;  // of the payload in the underlying stream
        std::uint32_t length;
    };

    void ScanSegments();

    ref_ptr<IKStream> m_stream;
    std::uint16_t m_markerCode = 0;
    std::uint32_t m_position = 0;
    std::vector<Segment> m_segments;
    std::uint32_t m_total = 0;
};
