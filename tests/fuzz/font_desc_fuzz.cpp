// Font description files from arbitrary bytes: the line reader, and the tag
// texts built from what it read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sprite/font/font_desc.h"
#include "sprite/font/font_set.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceMessageBoxes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FontDesc description;
    ParseFontDescText(std::string_view(reinterpret_cast<const char*>(data), size), description);
    FontStyle style;
    ParseFontSetText(TextStyleTags(description), style);
    ParseFontSetText(BlurStyleTags(description), style);
    return 0;
}
