// Fixed-font files ("GFNT"): the pre-rasterised glyphs of one font at one
// size. All numbers little-endian.
//
//   header, 28 bytes: "GFNT", the font class id (16 bytes, GUID byte order),
//     u32 record count N, u32 data size D;
//   N records of 24 bytes (KLibFontFileIndex), in ascending code order;
//   D bytes of glyph data: each glyph's advance × cell height coverage bytes,
//     raw or LZSS-packed.
//
// Fixed-font files are outside data: the reader checks every count, size and
// offset before it uses it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "sprite/font/font.h"

struct IKBuffer;
struct IKStream;

struct KLibFontFileIndex {
    std::uint16_t code = 0;  // 0: no glyph
    KLibGlyphInfo info;
    std::uint32_t offset = 0;  // into the data
    std::uint16_t storedSize = 0;
    std::uint16_t flags = 0;
};

inline constexpr std::uint16_t kFontFilePacked = 0x1;
inline constexpr std::uint32_t kFontFileHeaderSize = 28;
inline constexpr std::uint32_t kFontFileRecordSize = 24;
// The largest coverage map a record may describe.
inline constexpr std::uint32_t kLargestFileGlyph = 1u << 24;

// A loaded file: its data and one record per code.
class FixFontGlyphs {
public:
    bool IsLoaded() const { return m_loaded; }
    void Clear();

    // Reads a whole file from the stream's position. On failure the glyphs
    // stay cleared.
    bool Read(IKStream* stream);

    // The coverage bytes of a code and its record's metrics; empty when the
    // code has no glyph or its record does not hold together.
    ref_ptr<IKBuffer> Coverage(std::uint16_t code, KLibGlyphInfo& info) const;

private:
    // The record of the code; null when the file has none.
    const KLibFontFileIndex* RecordOf(std::uint16_t code) const;

    std::vector<std::uint8_t> m_data;
    // The file's records by ascending code, one per code (a later record of
    // a code replaces an earlier one): a file holds a few thousand glyphs of
    // the 65,536 codes.
    std::vector<KLibFontFileIndex> m_index;
    bool m_loaded = false;
};

// Collects glyphs and writes them as a file.
class FixFontWriter {
public:
    FixFontWriter();

    // Stores the glyph packed when that saves more than a fifth of its size,
    // else raw; a glyph whose stored form would not fit 16 bits is packed
    // if that fits, else left out. False when it was left out.
    bool Add(std::uint16_t code, const KLibGlyphInfo& info, const std::uint8_t* coverage, std::uint32_t size);
    std::uint32_t GlyphCount() const { return m_count; }
    std::uint32_t DataSize() const;

    // Writes the file to the stream.
    bool WriteTo(IKStream* stream);
    // Writes the file beside the path and renames it over the path once it
    // is whole; the old file stays as it was on any failure.
    bool Save(const std::string& path);

private:
    ref_ptr<IKStream> m_index;
    ref_ptr<IKStream> m_data;
    std::uint32_t m_count = 0;
};

// The codes a writer's selection names, ascending: selection 0 is every
// printable single byte (0x20 … 0x7E, 0x80 … 0xFF) and every code of a CP932
// lead byte and trail byte; any other selection names none.
std::vector<std::uint16_t> FixFontSelection(std::int32_t selection);
