// Fixed-font files ("GFNT") from arbitrary bytes: loaded into a font, then
// every code the file's records name is asked for as coverage and as a
// picture.
#include <cstddef>
#include <cstdint>

#include "data/buffer.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "sprite/font/klib_font.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kRecordSize = 24;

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
    for (std::size_t at = kHeaderSize; at + kRecordSize <= size; at += kRecordSize)
        AskFor(*font, static_cast<std::uint16_t>(data[at] | data[at + 1] << 8));
    return 0;
}
