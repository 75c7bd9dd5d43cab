#include "platform/text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Bytes to skip, and replace by one "?", when iconv refuses the sequence at
// the head of `rest`.
using BadSequenceLength = std::size_t (*)(std::string_view rest);

std::size_t BadCp932Length(std::string_view rest) {
    return CharacterLength(rest, 0);
}

// A well-formed but unmappable UTF-8 character is skipped whole; a malformed
// byte alone, so the text after it still converts.
std::size_t BadUtf8Length(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length > rest.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(rest[i]);
        if (byte < 0x80 || byte > 0xBF) return 1;
    }
    return length;
}

// One iconv descriptor per direction and thread: a descriptor carries state
// and must not be shared between threads.
class Converter {
public:
    // `replacement` stands for each refused sequence, in the target encoding.
    Converter(const char* to, const char* from, BadSequenceLength badLength, std::string_view replacement = "?")
        : descriptor_(iconv_open(to, from)), badLength_(badLength), replacement_(replacement) {}
    ~Converter() {
        if (Usable()) iconv_close(descriptor_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Convert(std::string_view input) const {
        std::string output;
        output.reserve(input.size() + input.size() / 2);
        if (Usable()) iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        std::size_t pos = 0;
        while (pos < input.size()) {
            const Step step = ConvertSome(input.substr(pos), output);
            pos += step.used;
            if (pos == input.size() || (step.error == E2BIG && step.used > 0)) continue;
            // Refused here: an unmappable or malformed sequence (EILSEQ), or
            // one cut off by the end of the text (EINVAL).
            output += replacement_;
            pos += step.error == EINVAL ? input.size() - pos : badLength_(input.substr(pos));
        }
        return output;
    }

private:
    bool Usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

    struct Step {
        std::size_t used;  // input bytes converted
        int error;         // why it stopped before the end
    };

    // Appends what converts from the head of `input`. Without a descriptor
    // (no gconv modules installed) only ASCII passes.
    Step ConvertSome(std::string_view input, std::string& output) const {
        if (!Usable()) {
            auto end = std::find_if(input.begin(), input.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            // An ASCII character in the target encoding: its byte, then as
            // many zero bytes as the replacement's units carry after their own.
            for (auto c = input.begin(); c != end; ++c) {
                output += *c;
                output.append(replacement_.size() - 1, '\0');
            }
            return {static_cast<std::size_t>(end - input.begin()), EILSEQ};
        }
        char buffer[1024];
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const bool done = iconv(descriptor_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
        const int error = done ? 0 : errno;
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        return {input.size() - inLeft, error};
    }

    iconv_t descriptor_;
    BadSequenceLength badLength_;
    std::string_view replacement_;
};

}  // namespace

namespace {

// One conversion of the whole text through a fresh descriptor; none when
// iconv refuses any of it.
std::optional<std::string> ConvertExactly(const char* to, std::string_view input) {
    const iconv_t descriptor = iconv_open(to, "CP932");
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string output(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    const bool done = iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(descriptor);
    if (!done) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8Exact(std::string_view cp932) { return ConvertExactly("UTF-8", cp932); }

std::optional<std::u16string> Cp932ToUtf16Exact(std::string_view cp932, std::size_t maxUnits) {
    const std::optional<std::string> bytes = ConvertExactly("UTF-16LE", cp932);
    if (!bytes || bytes->size() / 2 > maxUnits) return std::nullopt;
    std::u16string units(bytes->size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>((*bytes)[2 * i]) |
                                         (static_cast<unsigned char>((*bytes)[2 * i + 1]) << 8));
    return units;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view utf16) {
    std::string output;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return std::nullopt;
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::nullopt;
        }
        if (code < 0x80) {
            output += static_cast<char>(code);
        } else if (code < 0x800) {
            output += static_cast<char>(0xC0 | (code >> 6));
            output += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            output += static_cast<char>(0xE0 | (code >> 12));
            output += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            output += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            output += static_cast<char>(0xF0 | (code >> 18));
            output += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            output += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            output += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return output;
}

namespace {

// The conversion modules stay loaded for the whole run. Without this, the
// last thread-local descriptor of a kind closed by an ending worker thread
// unloads its module, and the next one loads it again: a module unloaded
// while the leak checker's tracer walks the loaded modules at exit crashes
// the tracer, and the program then ends with a failure.
class HeldModules {
public:
    HeldModules() {
        for (const auto& [to, from] : kPairs) held_.push_back(iconv_open(to, from));
    }
    ~HeldModules() {
        for (iconv_t descriptor : held_)
            if (descriptor != reinterpret_cast<iconv_t>(-1)) iconv_close(descriptor);
    }
    HeldModules(const HeldModules&) = delete;
    HeldModules& operator=(const HeldModules&) = delete;

private:
    static constexpr std::pair<const char*, const char*> kPairs[] = {
        {"UTF-8", "CP932"}, {"UTF-16LE", "CP932"}, {"CP932", "UTF-8"}};
    std::vector<iconv_t> held_;
};

const HeldModules g_heldModules;

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    thread_local const Converter converter("UTF-8", "CP932", BadCp932Length);
    return converter.Convert(cp932);
}

std::string Cp932ToUtf16Le(std::string_view cp932) {
    using namespace std::string_view_literals;
    thread_local const Converter converter("UTF-16LE", "CP932", BadCp932Length, "?\0"sv);
    return converter.Convert(cp932);
}

std::string Utf8ToCp932(std::string_view utf8) {
    thread_local const Converter converter("CP932", "UTF-8", BadUtf8Length);
    return converter.Convert(utf8);
}

std::string Utf8ToCp932Dropping(std::string_view utf8) {
    std::string converted;
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        length = std::min(length, utf8.size() - pos);
        const std::string_view character = utf8.substr(pos, length);
        pos += length;
        const std::string cp932 = Utf8ToCp932(character);
        if (cp932 == "?" && character != "?") continue;
        converted += cp932;
    }
    return converted;
}

namespace {

// The one code point of a UTF-8 text; 0 when it holds none or several.
char32_t SingleCodePoint(std::string_view utf8) {
    if (utf8.empty()) return 0;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xC0) {
        length = 2;
        value = lead & 0x1F;
    }
    if (utf8.size() != length) return 0;
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return value;
}

}  // namespace

char32_t Cp932CodeToUnicode(std::uint16_t code) {
    if (code == 0) return 0;
    std::string bytes;
    if (code > 0xFF) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    const std::string utf8 = Cp932ToUtf8(bytes);
    // A refused code comes back as "?", which only "?" itself may give.
    if (utf8 == "?" && bytes != "?") return 0;
    return SingleCodePoint(utf8);
}

}  // namespace platform
