// What the JPEG codecs need from libjpeg(-turbo): a decompressor reading an
// engine stream and a compressor writing to a stream or a buffer, each owned
// by the codec's frame, whose fatal errors come back by longjmp without a word
// on stderr.
//
// Each library step is a member function with its own setjmp and no locals
// that need destroying; every C++ object of a codec stays in the caller's
// frame. A step answers false when the library raised an error; the object
// then only needs destroying.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

struct IKBuffer;
struct IKStream;

// The standard error manager whose fatal errors jump back to the step that
// called the library and whose messages go nowhere (warnings, such as the
// end of data a truncated file meets, do not stop decoding).
struct JpegErrorHandler {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Reads the stream in blocks of 4096 bytes while the header is read, of
// 64 KiB once the pixels are decoded (the library's fast entropy decoding
// needs a few hundred bytes at hand, so small blocks send it down its slow
// path at every block's end); at the stream's end it supplies an
// end-of-image marker, so the decoder never waits for more data.
struct JpegStreamSource {
    static constexpr std::size_t kBufferSize = 4096;
    static constexpr std::size_t kDecodeBlockSize = 65536;
    jpeg_source_mgr manager;
    IKStream* stream;
    JOCTET* block;  // where the next refill goes: buffer, or the decoder's larger block
    std::size_t blockSize;
    JOCTET buffer[kBufferSize];
};

class JpegDecoder {
public:
    explicit JpegDecoder(IKStream* stream);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    bool Valid() const { return m_created; }
    const jpeg_decompress_struct& Info() const { return m_info; }

    // Reads the header; *hasImage tells whether it describes an image. With
    // keepInfoBlocks every APP15 segment is kept for SavedMarkers.
    bool ReadHeader(bool keepInfoBlocks, bool* hasImage);
    // Starts decoding to B, G, R, X rows of the image's own size, within the
    // memory limit and the scan limit of a progressive file.
    bool Start();
    // Decodes every row into rows[0 .. height - 1], width x 4 bytes each,
    // with the fourth byte 0.
    bool ReadRows(std::uint32_t* const* rows);
    bool Finish();

    // The kept segments, in file order (valid until destruction).
    jpeg_saved_marker_ptr SavedMarkers() const { return m_info.marker_list; }

private:
    bool Create();

    jpeg_decompress_struct m_info;
    JpegErrorHandler m_error;
    JpegStreamSource m_source;
    jpeg_progress_mgr m_progress;
    std::vector<JOCTET> m_decodeBlock;
    bool m_created = false;
};

struct JpegEncodeSettings {
    int quality = 100;
    bool baseline = true;
    J_DCT_METHOD method = JDCT_FLOAT;
    // Luminance sampling factors; 0 keeps the library's defaults.
    int lumaHorizontal = 0;
    int lumaVertical = 0;
};

// A segment written right after the library's start of file (comment, Exif
// APP1, JGX APP3).
struct JpegMarker {
    int code;
    const JOCTET* data;
    unsigned int length;
};

// What one compression writes: rows of width x 4 bytes B, G, R, fourth byte
// (never written), and the segments after the start of file.
struct JpegEncodeJob {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t* const* rows;
    JpegEncodeSettings settings;
    const JpegMarker* markers;
    std::size_t markerCount;
};

// Hands the stream 1024 bytes at a time; a short write is a library error.
struct JpegStreamDest {
    static constexpr std::size_t kBufferSize = 1024;
    jpeg_destination_mgr manager;
    IKStream* stream;
    JOCTET buffer[kBufferSize];
};

// Grows the buffer in steps of 512000 bytes and trims it to the file at the
// end; a buffer that cannot grow is a library error.
struct JpegBufferDest {
    static constexpr std::uint32_t kStep = 512000;
    jpeg_destination_mgr manager;
    IKBuffer* buffer;
    std::uint32_t used;
};

class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    bool Valid() const { return m_created; }

    // The whole compression to the stream or into the buffer.
    bool EncodeTo(IKStream* stream, const JpegEncodeJob* job);
    bool EncodeTo(IKBuffer* buffer, const JpegEncodeJob* job);

private:
    bool Create();
    bool Run(const JpegEncodeJob* job);

    jpeg_compress_struct m_info;
    JpegErrorHandler m_error;
    JpegStreamDest m_streamDest;
    JpegBufferDest m_bufferDest;
    bool m_created = false;
};
