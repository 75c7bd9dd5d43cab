/*
 * Connects libjpeg's callbacks to engine streams and buffers and turns its fatal errors into false
 * results. A decoder goes through header, start, rows and finish in that order, each step relying
 * on the state the last one left in m_info, while the source callbacks pull bytes from the stream.
 * An encoder's EncodeTo attaches the stream or buffer callbacks and leaves the compression to Run.
 * Errors from the library or a callback end in JumpBack, which returns to the setjmp armed by the
 * step in progress.
 */
#include "image/jpeg_library.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "data/buffer.h"
#include "data/stream.h"
#include "image/picture_limits.h"

#include <jerror.h>

namespace {

// Progressive files whose scans would take minutes are stopped here.
constexpr int kMaxScans = 500;

// The cast works because manager is the first member of JpegErrorHandler; the source and
// destination casts below rest on the same layout. The jump runs no destructors, so no frame
// between here and the step's setjmp may hold an object that needs one.
[[noreturn]] void JumpBack(j_common_ptr info) {
    auto* handler = reinterpret_cast<JpegErrorHandler*>(info->err);
    std::longjmp(handler->jump, 1);
}

void Silence(j_common_ptr) {}

// jpeg_std_error fills in every callback, so the two replacements have to come after it.
void InstallErrorHandler(JpegErrorHandler& handler) {
    jpeg_std_error(&handler.manager);
    handler.manager.error_exit = JumpBack;
    handler.manager.output_message = Silence;
}

// Decompression source.

void InitSource(j_decompress_ptr info) {
    auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = 0;
}

// Refills the buffer; at the end of the stream it holds an end-of-image
// marker instead. False when that marker was supplied.
bool Refill(JpegStreamSource& source) {
    const std::uint32_t read = source.stream->Read(source.block, static_cast<std::uint32_t>(source.blockSize));
    source.manager.next_input_byte = source.block;
    if (read > 0) {
        source.manager.bytes_in_buffer = read;
        return true;
    }
    source.block[0] = 0xFF;
    source.block[1] = JPEG_EOI;
    source.manager.bytes_in_buffer = 2;
    return false;
}

// The answer is TRUE even at the stream's end, since the end marker is then in the block; FALSE
// would tell the library to suspend.
boolean FillInputBuffer(j_decompress_ptr info) {
    Refill(*reinterpret_cast<JpegStreamSource*>(info->src));
    return TRUE;
}

// Skipping 5000 with 1000 bytes at hand leaves 4000; a refill of 4096 then covers it and 96
// remain. After the loop n is at most bytes_in_buffer, so the subtraction cannot wrap.
void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    auto* source = reinterpret_cast<JpegStreamSource*>(info->src);
    auto n = static_cast<std::size_t>(count);
    while (n > source->manager.bytes_in_buffer) {
        n -= source->manager.bytes_in_buffer;
        // The stream ended inside what is skipped: the end marker stays.
        if (!Refill(*source)) return;
    }
    source->manager.next_input_byte += n;
    source->manager.bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

// The type is checked first because a compressor has no input_scan_number. Scan 500 still passes;
// scan 501 jumps out.
void StopRunawayScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        JumpBack(info);
}

// Compression destinations.

void InitStreamDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegStreamDest*>(info->dest);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = JpegStreamDest::kBufferSize;
}

void WriteOut(j_compress_ptr info, JpegStreamDest& dest, std::size_t count) {
    if (count > 0 && dest.stream->Write(dest.buffer, static_cast<std::uint32_t>(count)) != count) {
        info->err->msg_code = JERR_FILE_WRITE;
        JumpBack(reinterpret_cast<j_common_ptr>(info));
    }
}

boolean EmptyStreamDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegStreamDest*>(info->dest);
    // The whole buffer is written without looking at free_in_buffer, which the library need not
    // have brought up to date when it calls this.
    WriteOut(info, *dest, JpegStreamDest::kBufferSize);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = JpegStreamDest::kBufferSize;
    return TRUE;
}

void TermStreamDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegStreamDest*>(info->dest);
    WriteOut(info, *dest, JpegStreamDest::kBufferSize - dest->manager.free_in_buffer);
}

// Points the library at the buffer's bytes after the first `used`.
void ResumeBufferDest(j_compress_ptr info, JpegBufferDest& dest) {
    if (!dest.buffer->GetPointer()) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        JumpBack(reinterpret_cast<j_common_ptr>(info));
    }
    // The pointer is fetched anew each time because resizing may have moved the bytes.
    dest.manager.next_output_byte = static_cast<JOCTET*>(dest.buffer->GetPointer()) + dest.used;
    dest.manager.free_in_buffer = dest.buffer->GetSize() - dest.used;
}

// The size comes in 64 bits so that it is checked before being cut to 32: with more than
// 4294455295 bytes used, adding kStep would otherwise wrap to a small size. TermBufferDest also
// uses this to shrink.
void GrowBufferOrFail(j_compress_ptr info, JpegBufferDest& dest, std::uint64_t size) {
    if (size > UINT32_MAX || dest.buffer->Resize(static_cast<std::uint32_t>(size)) != S_OK) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        JumpBack(reinterpret_cast<j_common_ptr>(info));
    }
}

void InitBufferDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegBufferDest*>(info->dest);
    dest->used = 0;
    if (dest->buffer->Alloc(JpegBufferDest::kStep) != S_OK) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        JumpBack(reinterpret_cast<j_common_ptr>(info));
    }
    ResumeBufferDest(info, *dest);
}

boolean EmptyBufferDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegBufferDest*>(info->dest);
    // The buffer is full here, so all of it counts as used. On the first call 512000 bytes are
    // used, the size grows to 1024000 and writing resumes at byte 512000; Resize has to keep the
    // earlier bytes.
    dest->used = dest->buffer->GetSize();
    GrowBufferOrFail(info, *dest, std::uint64_t{dest->used} + JpegBufferDest::kStep);
    ResumeBufferDest(info, *dest);
    return TRUE;
}

void TermBufferDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegBufferDest*>(info->dest);
    // A buffer of 1024000 bytes with 100000 free is cut to 924000, so its size becomes the file's
    // length.
    dest->used = dest->buffer->GetSize() - static_cast<std::uint32_t>(dest->manager.free_in_buffer);
    GrowBufferOrFail(info, *dest, dest->used);
}

// B, G, R, X rows from the decoder's strip go to the picture with their
// fourth byte cleared. The picture is written with stores that pass the
// cache by (the whole picture does not fit in it), so its lines are not
// fetched only to be overwritten; the caller fences after the last row.
void CopyClearingFourthBytes(std::uint32_t* to, const std::uint32_t* from, std::uint32_t width) {
    std::uint32_t x = 0;
#if defined(__x86_64__)
    // _mm_stream_si128 needs a 16-byte aligned target, so up to three pixels go singly first. A
    // row whose address ends in hex 8 takes two; with a width of 11, two groups of four follow and
    // the last loop takes one.
    for (; x < width && reinterpret_cast<std::uintptr_t>(to + x) % 16 != 0; ++x) to[x] = from[x] & 0x00FFFFFFu;
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + x), _mm_and_si128(pixels, colour));
    }
#endif
    for (; x < width; ++x) to[x] = from[x] & 0x00FFFFFFu;
}

// The decoder writes a strip of rows that stays in cache, then each row is
// copied to the picture once. A strip row starts 4 bytes past a 32-byte
// boundary: the library's colour conversion writes an aligned row with
// stores that go around the cache, which the copy would have to fetch back.
constexpr std::size_t kStripRowAlignment = 32;
constexpr std::size_t kStripRowOffset = 4;

// This is the number of rows the library decodes as one group, for example 2 x 8 = 16 when chroma
// is halved vertically. The lower bound of 1 keeps the strip from being empty.
std::size_t StripRows(const jpeg_decompress_struct& info) {
    const int rows = info.max_v_samp_factor * info.min_DCT_scaled_size;
    return rows < 1 ? 1 : rows > 64 ? 64 : static_cast<std::size_t>(rows);
}

}  // namespace

JpegDecoder::JpegDecoder(IKStream* stream) {
    std::memset(&m_info, 0, sizeof m_info);
    std::memset(&m_source, 0, sizeof m_source);
    std::memset(&m_progress, 0, sizeof m_progress);
    InstallErrorHandler(m_error);
    m_source.stream = stream;
    m_source.block = m_source.buffer;
    m_source.blockSize = JpegStreamSource::kBufferSize;
    m_created = Create();
}

JpegDecoder::~JpegDecoder() {
    if (m_created) jpeg_destroy_decompress(&m_info);
}

bool JpegDecoder::Create() {
    // The error manager and jump point must be in place first, because creation itself can fail.
    // It also clears the rest of m_info, so the source is attached afterwards.
    m_info.err = &m_error.manager;
    if (setjmp(m_error.jump)) return false;
    jpeg_create_decompress(&m_info);
    m_source.manager.init_source = InitSource;
    m_source.manager.fill_input_buffer = FillInputBuffer;
    m_source.manager.skip_input_data = SkipInputData;
    m_source.manager.resync_to_restart = jpeg_resync_to_restart;
    m_source.manager.term_source = TermSource;
    m_info.src = &m_source.manager;
    return true;
}

bool JpegDecoder::ReadHeader(bool keepInfoBlocks, bool* hasImage) {
    if (setjmp(m_error.jump)) return false;
    // Has to precede jpeg_read_header, which meets the segments as it goes; 0xFFFF is enough for
    // the longest one. If that call raises an error, *hasImage keeps the caller's value.
    if (keepInfoBlocks) jpeg_save_markers(&m_info, JPEG_APP0 + 15, 0xFFFF);
    *hasImage = jpeg_read_header(&m_info, TRUE) == JPEG_HEADER_OK;
    return true;
}

bool JpegDecoder::Start() {
    // Bytes already in the small buffer are used up first; refills from here
    // on take the larger block.
    m_decodeBlock.resize(JpegStreamSource::kDecodeBlockSize);
    m_source.block = m_decodeBlock.data();
    m_source.blockSize = m_decodeBlock.size();
    if (setjmp(m_error.jump)) return false;
    // These settings belong after the header, which sets the library's defaults, and before
    // jpeg_start_decompress, which allocates memory and reads all the scans of a progressive file.
    m_info.out_color_space = JCS_EXT_BGRX;
    m_info.mem->max_memory_to_use = static_cast<long>(kPictureBytesMax);
    m_progress.progress_monitor = StopRunawayScans;
    m_info.progress = &m_progress;
    jpeg_start_decompress(&m_info);
    // ReadRows copies output_width pixels of four bytes into output_height rows, while the loader
    // sizes its picture from the image's dimensions; a mismatch would write past it.
    return m_info.output_components == 4 && m_info.output_width == m_info.image_width &&
           m_info.output_height == m_info.image_height;
}

bool JpegDecoder::ReadRows(std::uint32_t* const* rows) {
    // Made before the jump point: a failed decode jumps back here and the
    // strip is released as the function returns.
    const std::size_t stripRows = StripRows(m_info);
    // Rounds the row up to whole 32-byte units so that each row keeps the first one's alignment: a
    // width of 10 is 40 bytes, rounded to 64, or 16 words.
    const std::size_t rowWords =
        (std::size_t(m_info.output_width) * 4 + kStripRowAlignment - 1) / kStripRowAlignment * kStripRowAlignment / 4;
    // The nine extra words leave room for lead, which is at most 8: 28 bytes to the boundary plus
    // the offset of 4.
    std::vector<std::uint32_t> strip(stripRows * rowWords + (kStripRowAlignment + kStripRowOffset) / 4);
    std::vector<JSAMPROW> stripRowPointers(stripRows);
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(strip.data());
    const std::size_t lead =
        ((kStripRowAlignment - base % kStripRowAlignment) % kStripRowAlignment + kStripRowOffset) / 4;
    for (std::size_t i = 0; i < stripRows; ++i)
        stripRowPointers[i] = reinterpret_cast<JSAMPROW>(strip.data() + lead + i * rowWords);

    if (setjmp(m_error.jump)) return false;
    while (m_info.output_scanline < m_info.output_height) {
        // Remembered before the call because the library advances output_scanline. It may deliver
        // fewer rows than wanted; those are copied and the next pass asks for the rest.
        const JDIMENSION first = m_info.output_scanline;
        const JDIMENSION want = std::min<JDIMENSION>(static_cast<JDIMENSION>(stripRows), m_info.output_height - first);
        const JDIMENSION read = jpeg_read_scanlines(&m_info, stripRowPointers.data(), want);
        if (read == 0) return false;
        for (JDIMENSION i = 0; i < read; ++i)
            CopyClearingFourthBytes(rows[first + i], reinterpret_cast<const std::uint32_t*>(stripRowPointers[i]),
                                    m_info.output_width);
    }
#if defined(__x86_64__)
    // Streamed stores are weakly ordered; the fence completes them before any later store, such as
    // one that passes the picture to another thread.
    _mm_sfence();
#endif
    return true;
}

bool JpegDecoder::Finish() {
    if (setjmp(m_error.jump)) return false;
    // The library raises an error here if rows are still unread, so this step comes after
    // ReadRows.
    jpeg_finish_decompress(&m_info);
    return true;
}

JpegEncoder::JpegEncoder() {
    std::memset(&m_info, 0, sizeof m_info);
    std::memset(&m_streamDest, 0, sizeof m_streamDest);
    std::memset(&m_bufferDest, 0, sizeof m_bufferDest);
    InstallErrorHandler(m_error);
    m_created = Create();
}

JpegEncoder::~JpegEncoder() {
    if (m_created) jpeg_destroy_compress(&m_info);
}

bool JpegEncoder::Create() {
    m_info.err = &m_error.manager;
    if (setjmp(m_error.jump)) return false;
    jpeg_create_compress(&m_info);
    return true;
}

bool JpegEncoder::EncodeTo(IKStream* stream, const JpegEncodeJob* job) {
    m_streamDest.stream = stream;
    m_streamDest.manager.init_destination = InitStreamDest;
    m_streamDest.manager.empty_output_buffer = EmptyStreamDest;
    m_streamDest.manager.term_destination = TermStreamDest;
    m_info.dest = &m_streamDest.manager;
    return Run(job);
}

bool JpegEncoder::EncodeTo(IKBuffer* buffer, const JpegEncodeJob* job) {
    // TermBufferDest is not reached when compression fails earlier, so after a false result the
    // buffer's size is not the length of a file.
    m_bufferDest.buffer = buffer;
    m_bufferDest.manager.init_destination = InitBufferDest;
    m_bufferDest.manager.empty_output_buffer = EmptyBufferDest;
    m_bufferDest.manager.term_destination = TermBufferDest;
    m_info.dest = &m_bufferDest.manager;
    return Run(job);
}

bool JpegEncoder::Run(const JpegEncodeJob* job) {
    if (setjmp(m_error.jump)) return false;
    m_info.image_width = job->width;
    m_info.image_height = job->height;
    m_info.input_components = 4;
    m_info.in_color_space = JCS_EXT_BGRX;
    // Chooses the file's colour space from in_color_space, so that must be set already. It also
    // resets quality, DCT method and sampling, so the job's settings have to follow it.
    jpeg_set_defaults(&m_info);
    jpeg_set_quality(&m_info, job->settings.quality, job->settings.baseline ? TRUE : FALSE);
    m_info.dct_method = job->settings.method;
    // The horizontal factor alone decides whether both are applied. With chroma fixed at 1 x 1,
    // luma 1 x 1 keeps full colour resolution and 2 x 1 halves it horizontally.
    if (job->settings.lumaHorizontal > 0) {
        m_info.comp_info[0].h_samp_factor = job->settings.lumaHorizontal;
        m_info.comp_info[0].v_samp_factor = job->settings.lumaVertical;
        for (int c = 1; c < m_info.num_components; ++c) {
            m_info.comp_info[c].h_samp_factor = 1;
            m_info.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&m_info, TRUE);
    // Segments can only be written between jpeg_start_compress and the first row; the library
    // raises an error for later ones.
    for (std::size_t i = 0; i < job->markerCount; ++i)
        jpeg_write_marker(&m_info, job->markers[i].code, job->markers[i].data, job->markers[i].length);
    while (m_info.next_scanline < m_info.image_height) {
        JSAMPROW row = job->rows[m_info.next_scanline];
        if (jpeg_write_scanlines(&m_info, &row, 1) != 1) return false;
    }
    // Flushes the remaining data and calls the destination's closing callback, so a failed last
    // write still makes Run answer false.
    jpeg_finish_compress(&m_info);
    return true;
}
