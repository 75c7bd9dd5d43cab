/*
 * Turns a font description's text into a font and the tag texts that say how its characters look.
 * The bytes are cut into lines, each line adds its values to a map under its key, and the rest of
 * the code picks values from that map by position. The loaders read the size first, then create
 * the font, register the gaiji pictures on it and store the main set. The extended loader goes on
 * to the blurred set, which shares the same font.
 */
#include "sprite/font/font_desc.h"

#include <algorithm>
#include <vector>

#include "data/stream.h"
#include "data/stream_mng.h"
#include "image/bg.h"
#include "image/bg_helpers.h"
#include "kernel/error_reporter.h"
#include "platform/text/cp932.h"
#include "sprite/font/font.h"
#include "sprite/font/font_set.h"
#include "sprite/font/klib_font.h"
#include "sprite/font/style_numbers.h"

namespace {

constexpr char kDefaultFace[] = "ＭＳ ゴシック";
constexpr char kPictureFolder[] = "parts/font/";
// The cache flags font descriptions load their pictures with.
constexpr std::int32_t kFontPictureCacheFlags = 5;
constexpr std::uint16_t kDashCode = 0x9887;
constexpr std::int32_t kFactor = 4;

// A whole line (without its end): the key is the whole text since the start
// or the last colon, commas included; the values are the comma-separated
// text after the last colon. Spaces and tabs are dropped, double-byte
// characters never split.
void ParseLine(std::string_view line, FontDesc& out) {
    // sinceColon keeps the commas while token is cut at them, because text turns out to be a key
    // only when its colon arrives. In "a:b,c:d" the second colon makes "b,c" the key and drops b
    // and c as values, leaving d.
    std::string key;
    std::string sinceColon;
    std::vector<std::string> values;
    std::string token;
    for (std::size_t position = 0; position < line.size();) {
        const std::size_t length = platform::CharacterLength(line, position);
        const char c = line[position];
        if (length == 2) {
            token.append(line.substr(position, 2));
            sinceColon.append(line.substr(position, 2));
        } else if (c == ':') {
            key = std::move(sinceColon);
            sinceColon.clear();
            token.clear();
            values.clear();
        } else if (c == ',') {
            // An empty item before a comma is kept, as values are found by position: "a,,b" gives
            // three. An empty item at the end is not, so "a,b," gives two.
            values.push_back(std::move(token));
            token.clear();
            sinceColon += c;
        } else if (c != ' ' && c != '\t') {
            token += c;
            sinceColon += c;
        }
        position += length;
    }
    if (!token.empty()) values.push_back(std::move(token));
    // The key is entered even when the line has no values, so "shadow:" alone already satisfies
    // Has. Values of a repeated key are appended, so their positions run on from the earlier line.
    std::vector<std::string>& kept = out[key];
    kept.insert(kept.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

std::string ReadAll(IKStream* stream) {
    std::string bytes;
    const std::uint32_t size = stream->GetSize();
    const std::uint32_t position = stream->Tell();
    bytes.resize(position < size ? size - position : 0);
    bytes.resize(stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

// The value at a position of a key, empty past the end.
const std::string& Value(const FontDesc& description, const char* key, std::size_t index) {
    static const std::string kEmpty;
    const auto found = description.find(key);
    if (found == description.end() || index >= found->second.size()) return kEmpty;
    return found->second[index];
}

bool Has(const FontDesc& description, const char* key) { return description.count(key) != 0; }

// " color=" + colour, and " color2=" + colour 2 when it differs (as text).
std::string ColorParameters(const FontDesc& description, const char* key) {
    const std::string& first = Value(description, key, 0);
    const std::string& second = Value(description, key, 1);
    std::string text = " color=" + first;
    if (second != first) text += " color2=" + second;
    return text;
}

// The code of a value's first character: lead × 256 + trail, or the byte.
std::uint16_t CharacterCode(const std::string& value) {
    // The unsigned casts matter because bytes from 0x80 up may be negative as char: 0x88 0x9F must
    // give 0x889F. The value must not be empty.
    if (platform::CharacterLength(value, 0) == 2)
        return static_cast<std::uint16_t>(static_cast<unsigned char>(value[0]) << 8 | static_cast<unsigned char>(value[1]));
    return static_cast<unsigned char>(value[0]);
}

void RegisterPicture(IKFont* font, std::uint16_t code, const std::string& file) {
    const ref_ptr<IKBg> picture = LoadBg((kPictureFolder + file).c_str(), kFontPictureCacheFlags);
    font->SetGlyph(code, picture.Get(), nullptr);
}

void RegisterGaiji(const FontDesc& description, IKFont* font) {
    const auto gaiji = description.find("gaiji");
    if (gaiji != description.end()) {
        const std::vector<std::string>& values = gaiji->second;
        // Takes character and picture in pairs and leaves out a last character without a picture.
        // The test for an empty character also protects CharacterCode, which reads the first byte.
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
            if (!values[i].empty()) RegisterPicture(font, CharacterCode(values[i]), values[i + 1]);
    }
    const auto dash = description.find("gaiji_dash");
    if (dash != description.end() && !dash->second.empty()) RegisterPicture(font, kDashCode, dash->second[0]);
}

// Steps shared by both loaders: the parse, the "font" line and its size.
// False when the file cannot be opened or has no "font" line.
bool ReadDescription(const char* path, FontDesc& description, std::int32_t& size) {
    if (!ParseFontDescFile(path, &description)) return false;
    if (!Has(description, "font")) {
        g_errorReporter.Show("フォント記述が無効です。font行が存在しません");
        return false;
    }
    size = ReadDecimal(Value(description, "font", 2));
    if (size == 0) g_errorReporter.Show("フォント記述が無効です。フォントサイズの指定が不正");
    return true;
}

}  // namespace

void ParseFontDescText(std::string_view bytes, FontDesc& out) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        // The line runs to the next CR or LF outside a double-byte character.
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            end += platform::CharacterLength(bytes, end);
        const std::string_view line = bytes.substr(start, end - start);
        // Only a '#' in the first column makes a comment; after a space the line is parsed as
        // usual. The empty line between CR and LF is skipped here.
        if (!line.empty() && line[0] != '#') ParseLine(line, out);
        start = end + 1;
    }
}

bool ParseFontDescFile(const char* path, FontDesc* out) {
    if (!path || !out) return false;
    const ref_ptr<IKStream> stream = OpenStreamByPath(path);
    if (!stream) return false;
    ParseFontDescText(ReadAll(stream.Get()), *out);
    return true;
}

std::string TextStyleTags(const FontDesc& description) {
    // The size is not in the font tag, as the font itself is created at that size. Below, a shadow
    // line of 000000, 000000, 2, 3 yields color=000000 dx=2 dy=3, with color2 left out because it
    // is equal.
    std::string text = "<font" + ColorParameters(description, "font") + ">";
    if (Has(description, "shadow"))
        text += "<shadow" + ColorParameters(description, "shadow") + " dx=" + Value(description, "shadow", 2) +
                " dy=" + Value(description, "shadow", 3) + ">";
    if (Has(description, "edge"))
        text += "<edge" + ColorParameters(description, "edge") + " size=" + Value(description, "edge", 2) + ">";
    return text;
}

std::string BlurStyleTags(const FontDesc& description) {
    return "<edge" + ColorParameters(description, "blur") + " size=" + Value(description, "blur", 2) + "><blur x=" +
           Value(description, "blur", 3) + " y=" + Value(description, "blur", 4) + ">";
}

bool BuildTextStyleTags(const FontDesc& description, const GUID* set, IKFont* font) {
    if (!font || !Has(description, "font")) return false;
    const std::string text = TextStyleTags(description);
    RegisterGaiji(description, font);
    RegisterFontSet(set, font, text.c_str());
    return true;
}

bool BuildBlurStyleTags(const FontDesc& description, const GUID* blurSet, IKFont* font) {
    // The font is not tested for null here; the loader arrives after BuildTextStyleTags has
    // accepted the same font and registered its pictures.
    if (!Has(description, "blur")) return false;
    RegisterFontSet(blurSet, font, BlurStyleTags(description).c_str());
    return true;
}

void LoadFontDescFile(const char* path, const GUID* set, const char* face) {
    FontDesc description;
    std::int32_t size = 0;
    if (!ReadDescription(path, description, size)) return;
    const ref_ptr<IKFont> font = NewFont();
    if (!font) return;
    font->Create(size, face && *face ? face : kDefaultFace, kFactor);
    BuildTextStyleTags(description, set, font.Get());
}

void LoadFontDescFileEx(const char* path, const GUID* set, const GUID* blurSet, const char* face,
                        std::int32_t sizeOffset, bool* hasBlur) {
    FontDesc description;
    std::int32_t size = 0;
    if (!ReadDescription(path, description, size)) return;
    const ref_ptr<IKFont> font = NewFont();
    if (!font) return;
    // Added in 64 bits and clamped so that extreme values cannot overflow: 24 with an offset of -4
    // gives 20, and INT32_MAX with 1 stays INT32_MAX.
    const std::int64_t moved = std::clamp<std::int64_t>(static_cast<std::int64_t>(size) + sizeOffset, INT32_MIN, INT32_MAX);
    // A null face is passed as an empty string, because Create takes null as its default face.
    font->Create(static_cast<std::int32_t>(moved), face ? face : "", kFactor);
    if (!BuildTextStyleTags(description, set, font.Get())) return;
    const bool blurred = BuildBlurStyleTags(description, blurSet, font.Get());
    // The early returns above leave *hasBlur unwritten, so the caller must give it a value
    // beforehand.
    if (hasBlur) *hasBlur = blurred;
}
