/*
 * Runs 16-bit samples through libvorbis and libogg and collects the finished file in a byte
 * vector. Samples go in by pieces; DrainBlocks turns the blocks they complete into packets, and
 * the packets into pages that AppendPage copies out. The three header packets must come first and
 * a zero-length write last.
 */
#include "tools/sample_assets/ogg_vorbis_writer.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace sample_assets {
namespace {

// A page only points into libogg's buffers, so it is copied before the stream is used again.
void AppendPage(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Hands the encoder its analysed blocks and writes the pages that fill.
void DrainBlocks(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream,
                 std::vector<std::uint8_t>& out) {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        // No packet is requested here because the bitrate manager hands them out below.
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
            // Partly filled pages stay in the stream until later packets or the final flush.
            ogg_stream_packetin(&stream, &packet);
            ogg_page page;
            while (ogg_stream_pageout(&stream, &page) != 0) AppendPage(out, page);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeOggVorbis(const std::vector<std::int16_t>& interleaved, int channels, long rate,
                                          float quality) {
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Also keeps the division by `channels` below from dividing by zero.
    if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A fixed serial number: the same samples make the same file.
    ogg_stream_init(&stream, 1);

    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing, not waiting for a full page, makes the audio start on a page of its own, as Vorbis
    // in Ogg requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

    // An incomplete last frame is dropped: 11 stereo samples make 5 frames.
    const long frames = static_cast<long>(interleaved.size() / static_cast<std::size_t>(channels));
    constexpr long kPiece = 4096;
    for (long done = 0; done < frames; done += kPiece) {
        const long count = std::min(frames - done, kPiece);
        // Requested anew for each piece, since the encoder may move its buffer.
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        // Splits the frames by channel and scales to -1.0 up to just below 1.0.
        for (long f = 0; f < count; ++f)
            for (int c = 0; c < channels; ++c)
                buffer[c][f] = interleaved[static_cast<std::size_t>((done + f) * channels + c)] / 32768.0f;
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        DrainBlocks(dsp, block, stream, out);
    }
    // No more input: the encoder closes the stream.
    vorbis_analysis_wrote(&dsp, 0);
    DrainBlocks(dsp, block, stream, out);
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

    // Released in reverse order of setup, as the later states refer to the earlier ones.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace sample_assets
