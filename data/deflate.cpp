/*
 * Compresses and expands memory blocks with zlib, through one shared loop. The loop feeds the
 * whole source to a stream, collects output in a fixed working chunk and passes each piece to a
 * callback, which copies it into a caller's buffer, merely counts it, or appends it to a vector. A
 * callback can stop the loop by refusing a piece. The stream and the chunk belong to the call and
 * are released on every way out.
 */
#include "data/deflate.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "kernel/error_reporter.h"

namespace {

// Output goes through one working chunk of this size.
constexpr std::uint32_t kChunkSize = 102400;

enum class Direction { Inflate, Deflate };

// The zlib stream of one call; ended whatever way the call leaves.
class ZStream {
public:
    explicit ZStream(Direction direction) : m_direction(direction) {}
    ~ZStream() {
        // A stream whose initialisation failed has nothing to end.
        if (!m_started) return;
        if (m_direction == Direction::Inflate) {
            inflateEnd(&m_stream);
        } else {
            deflateEnd(&m_stream);
        }
    }
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;

    bool Start() {
        // Null hooks select zlib's own allocator. They must be set before the init call, which
        // reads them.
        m_stream.zalloc = Z_NULL;
        m_stream.zfree = Z_NULL;
        m_stream.opaque = Z_NULL;
        const int result = m_direction == Direction::Inflate ? inflateInit(&m_stream)
                                                             : deflateInit(&m_stream, Z_DEFAULT_COMPRESSION);
        m_started = result == Z_OK;
        return m_started;
    }

    int Step() {
        // Z_FINISH fits because the whole input is supplied up front; output may still take
        // several calls.
        return m_direction == Direction::Inflate ? inflate(&m_stream, Z_FINISH) : deflate(&m_stream, Z_FINISH);
    }

    z_stream& Raw() { return m_stream; }

private:
    Direction m_direction;
    z_stream m_stream{};
    bool m_started = false;
};

void ReportNoRoom() { g_errorReporter.Show("データ出力先メモリが不足しています。"); }

// Runs the whole source through one stream, handing every piece of output
// to take(piece, length, total so far), which stops the call (a failure) by
// returning false. The bytes produced; 0 on any failure.
template <typename Take>
std::uint32_t Transform(Direction direction, const void* source, std::uint32_t sourceLength, Take&& take) {
    if (!source && sourceLength > 0) return 0;

    std::unique_ptr<Bytef[]> chunk(new (std::nothrow) Bytef[kChunkSize]);
    if (!chunk) return 0;
    ZStream zs(direction);
    if (!zs.Start()) return 0;
    z_stream& stream = zs.Raw();
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    // Input is set once; zlib advances next_in and avail_in itself, so later rounds only renew the
    // output side.
    stream.avail_in = sourceLength;

    std::uint64_t total = 0;
    for (;;) {
        stream.next_out = chunk.get();
        stream.avail_out = kChunkSize;
        int result = Z_OK;
        // Keep going while zlib makes progress and the chunk has room.
        do {
            result = zs.Step();
        } while (result == Z_OK && stream.avail_out > 0);
        const bool finished = result == Z_STREAM_END;
        const bool chunkFull = stream.avail_out == 0;
        // A full chunk is the one acceptable reason to stop early, and zlib may report it as Z_OK
        // or Z_BUF_ERROR. Z_BUF_ERROR with room left means the input ran out, as with a truncated
        // stream, and fails.
        if (!finished && !(chunkFull && (result == Z_OK || result == Z_BUF_ERROR))) return 0;

        // An output of 250000 bytes arrives as pieces of 102400, 102400 and 45200.
        const std::uint32_t part = kChunkSize - stream.avail_out;
        total += part;
        if (total > UINT32_MAX) return 0;
        if (!take(chunk.get(), part, total)) return 0;
        // The result is also 0 for a stream that inflates to nothing.
        if (finished) return static_cast<std::uint32_t>(total);
    }
}

std::uint32_t TransformIntoBuffer(Direction direction, const void* source, std::uint32_t sourceLength,
                                  void* destination, std::uint32_t capacity) {
    // A destination without a capacity could be written past its end.
    if (destination && capacity == 0) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    return Transform(direction, source, sourceLength,
                     [&out, capacity](const Bytef* piece, std::uint32_t part, std::uint64_t total) {
                         // The total already includes this piece, so the check comes before the
                         // copy and nothing is written past the capacity. Earlier pieces stay in
                         // the destination after a failure. The limit applies to a measuring call
                         // too if it passes a capacity.
                         if (capacity > 0 && total > capacity) {
                             ReportNoRoom();
                             return false;
                         }
                         if (out) {
                             std::memcpy(out, piece, part);
                             out += part;
                         }
                         return true;
                     });
}

}  // namespace

std::uint32_t InflateBuffer(const void* source, std::uint32_t sourceLength, void* destination,
                            std::uint32_t capacity) {
    return TransformIntoBuffer(Direction::Inflate, source, sourceLength, destination, capacity);
}

std::uint32_t DeflateBuffer(const void* source, std::uint32_t sourceLength, void* destination,
                            std::uint32_t capacity) {
    return TransformIntoBuffer(Direction::Deflate, source, sourceLength, destination, capacity);
}

bool DeflateToVector(const void* source, std::uint32_t sourceLength, std::vector<std::uint8_t>& packed) {
    std::vector<std::uint8_t> made;
    const auto append = [&made](const Bytef* piece, std::uint32_t part, std::uint64_t) {
        made.insert(made.end(), piece, piece + part);
        return true;
    };
    const std::uint32_t size = Transform(Direction::Deflate, source, sourceLength, append);
    // Zero can only mean failure here, since even an empty source deflates to a few bytes of zlib
    // framing.
    if (size == 0) return false;
    // Replaced only now, so a failure leaves the caller's vector as it was.
    packed = std::move(made);
    return true;
}
