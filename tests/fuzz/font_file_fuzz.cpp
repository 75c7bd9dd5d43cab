// Fixed-font files ("GFNT") from arbitrary bytes: loaded into a font, then
// every code the file's records name is asked for as coverage and as a
// picture, but for glyphs whose record declares more than kFuzzGlyphPixelsMax
// pixels: a record of a few bytes may declare a 16-megapixel glyph (the
// reader's own limit, which its unit tests cover), and unpacking and
// picturing one costs a run hundreds of times what the rest does.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "data/buffer.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "sprite/font/klib_font.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kRecordSize = 24;
constexpr std::int64_t kFuzzGlyphPixelsMax = 128 * 128;

std::uint16_t Little16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

// The pixels each code's glyph declares, as the reader takes them: from the
// last of the file's records that names the code.
std::unordered_map<std::uint16_t, std::int64_t> DeclaredGlyphPixels(const std::uint8_t* data, std::size_t size) {
    std::unordered_map<std::uint16_t, std::int64_t> pixels;
    if (size < kHeaderSize) return pixels;
    const std::size_t count = data[20] | data[21] << 8 | data[22] << 16 | std::size_t{data[23]} << 24;
    for (std::size_t i = 0; i < count && kHeaderSize + (i + 1) * kRecordSize <= size; ++i) {
        const std::uint8_t* record = data + kHeaderSize + i * kRecordSize;
        const auto advance = static_cast<std::int16_t>(Little16(record + 2));
        const auto cellHeight = static_cast<std::int16_t>(Little16(record + 4));
        pixels[Little16(record)] = std::int64_t{advance} * cellHeight;
    }
    return pixels;
}

void AskFor(KLibFont& font, std::uint16_t code) {
    KLibGlyphInfo info;
    IKBuffer* coverage = nullptr;
    if (font.GetCharAlpha(code, &coverage, &info) == S_OK && coverage) coverage->Release();
    IKBg* picture = nullptr;
    if (font.GetChar(code, &picture, &info) == S_OK && picture) picture->Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream source(data, size);
    auto font = ref_ptr<KLibFont>::New();
    if (font->LoadStream(source.Get()) != S_OK) return 0;
    const std::unordered_map<std::uint16_t, std::int64_t> declared = DeclaredGlyphPixels(data, size);
    for (std::size_t at = kHeaderSize; at + kRecordSize <= size; at += kRecordSize) {
        const std::uint16_t code = Little16(data + at);
        const auto glyph = declared.find(code);
        if (glyph != declared.end() && glyph->second > kFuzzGlyphPixelsMax) continue;
        AskFor(*font, code);
    }
    return 0;
}
