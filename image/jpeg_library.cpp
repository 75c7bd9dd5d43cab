#include "image/jpeg_library.h"

#include <cstring>

#include "data/buffer.h"
#include "data/stream.h"
#include "image/picture_limits.h"

#include <jerror.h>

namespace {

// Progressive files whose scans would take minutes are stopped here.
constexpr int kMaxScans = 500;

[[noreturn]] void JumpBack(j_common_ptr info) {
    auto* handler = reinterpret_cast<JpegErrorHandler*>(info->err);
    std::longjmp(handler->jump, 1);
}

void Silence(j_common_ptr) {}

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
    const std::uint32_t read = source.stream->Read(source.buffer, JpegStreamSource::kBufferSize);
    source.manager.next_input_byte = source.buffer;
    if (read > 0) {
        source.manager.bytes_in_buffer = read;
        return true;
    }
    source.buffer[0] = 0xFF;
    source.buffer[1] = JPEG_EOI;
    source.manager.bytes_in_buffer = 2;
    return false;
}

boolean FillInputBuffer(j_decompress_ptr info) {
    Refill(*reinterpret_cast<JpegStreamSource*>(info->src));
    return TRUE;
}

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
    dest.manager.next_output_byte = static_cast<JOCTET*>(dest.buffer->GetPointer()) + dest.used;
    dest.manager.free_in_buffer = dest.buffer->GetSize() - dest.used;
}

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
    dest->used = dest->buffer->GetSize();
    GrowBufferOrFail(info, *dest, std::uint64_t{dest->used} + JpegBufferDest::kStep);
    ResumeBufferDest(info, *dest);
    return TRUE;
}

void TermBufferDest(j_compress_ptr info) {
    auto* dest = reinterpret_cast<JpegBufferDest*>(info->dest);
    dest->used = dest->buffer->GetSize() - static_cast<std::uint32_t>(dest->manager.free_in_buffer);
    GrowBufferOrFail(info, *dest, dest->used);
}

// B, G, R, X rows from the decoder get their fourth byte cleared while they
// are still in cache.
void ClearFourthBytes(std::uint32_t* row, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x) row[x] &= 0x00FFFFFFu;
}

}  // namespace

JpegDecoder::JpegDecoder(IKStream* stream) {
    std::memset(&m_info, 0, sizeof m_info);
    std::memset(&m_source, 0, sizeof m_source);
    std::memset(&m_progress, 0, sizeof m_progress);
    InstallErrorHandler(m_error);
    m_source.stream = stream;
    m_created = Create();
}

JpegDecoder::~JpegDecoder() {
    if (m_created) jpeg_destroy_decompress(&m_info);
}

bool JpegDecoder::Create() {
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
    if (keepInfoBlocks) jpeg_save_markers(&m_info, JPEG_APP0 + 15, 0xFFFF);
    *hasImage = jpeg_read_header(&m_info, TRUE) == JPEG_HEADER_OK;
    return true;
}

bool JpegDecoder::Start() {
    if (setjmp(m_error.jump)) return false;
    m_info.out_color_space = JCS_EXT_BGRX;
    m_info.mem->max_memory_to_use = static_cast<long>(kPictureBytesMax);
    m_progress.progress_monitor = StopRunawayScans;
    m_info.progress = &m_progress;
    jpeg_start_decompress(&m_info);
    return m_info.output_components == 4 && m_info.output_width == m_info.image_width &&
           m_info.output_height == m_info.image_height;
}

bool JpegDecoder::ReadRows(std::uint32_t* const* rows) {
    if (setjmp(m_error.jump)) return false;
    while (m_info.output_scanline < m_info.output_height) {
        std::uint32_t* const* next = rows + m_info.output_scanline;
        const JDIMENSION read =
            jpeg_read_scanlines(&m_info, reinterpret_cast<JSAMPARRAY>(const_cast<std::uint32_t**>(next)),
                                m_info.output_height - m_info.output_scanline);
        if (read == 0) return false;
        for (JDIMENSION i = 0; i < read; ++i) ClearFourthBytes(next[i], m_info.output_width);
    }
    return true;
}

bool JpegDecoder::Finish() {
    if (setjmp(m_error.jump)) return false;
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
    jpeg_set_defaults(&m_info);
    jpeg_set_quality(&m_info, job->settings.quality, job->settings.baseline ? TRUE : FALSE);
    m_info.dct_method = job->settings.method;
    if (job->settings.lumaHorizontal > 0) {
        m_info.comp_info[0].h_samp_factor = job->settings.lumaHorizontal;
        m_info.comp_info[0].v_samp_factor = job->settings.lumaVertical;
        for (int c = 1; c < m_info.num_components; ++c) {
            m_info.comp_info[c].h_samp_factor = 1;
            m_info.comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&m_info, TRUE);
    for (std::size_t i = 0; i < job->markerCount; ++i)
        jpeg_write_marker(&m_info, job->markers[i].code, job->markers[i].data, job->markers[i].length);
    while (m_info.next_scanline < m_info.image_height) {
        JSAMPROW row = job->rows[m_info.next_scanline];
        if (jpeg_write_scanlines(&m_info, &row, 1) != 1) return false;
    }
    jpeg_finish_compress(&m_info);
    return true;
}
