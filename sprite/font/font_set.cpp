/*
 * Turns a font set's tag text into a FontStyle and stores it with its font in the font maker.
 * Parsing starts from a zero style and applies the commands in text order; a handler writes its
 * own layer's fields and flag bits, so a layer the text does not name stays off. Colours keep the
 * text's order, red in the top byte, until a handler stores them in the style's form. Registration
 * looks for the maker only after the text has parsed.
 */
#include "sprite/font/font_set.h"

#include <vector>

#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "kernel/tag_command.h"
#include "sprite/font/style_numbers.h"

namespace {

// Black at alpha 127, the default of every layer but the text.
constexpr std::uint32_t kDefaultLayerColor = 0x0000007F;
constexpr std::uint32_t kDefaultTextColor = 0xFFFFFFFF;

const std::string* Parameter(const TagCommand& command, const char* name) {
    const auto found = command.parameters.find(name);
    return found == command.parameters.end() ? nullptr : &found->second;
}

std::int32_t DecimalParameter(const TagCommand& command, const char* name) {
    const std::string* value = Parameter(command, name);
    return value ? ReadDecimal(*value) : 0;
}

// A layer's two colours: "color" (else the default) and "color2" (else the
// first); whether they differ picks the gradient bit.
struct LayerColors {
    std::uint32_t first;
    std::uint32_t second;
    bool Graded() const { return first != second; }
};

// "color" sets both colours and so must be read before "color2", which replaces the second alone.
// A value ReadHex cannot read counts as missing.
LayerColors ReadColors(const TagCommand& command, std::uint32_t fallback) {
    LayerColors colors{fallback, fallback};
    if (const std::string* value = Parameter(command, "color")) {
        if (const auto read = ReadHex(*value)) colors.first = colors.second = *read;
    }
    if (const std::string* value = Parameter(command, "color2")) {
        if (const auto read = ReadHex(*value)) colors.second = *read;
    }
    return colors;
}

// Sets the layer's bit and its gradient bit, clearing the two bits above them
// (and the gradient bit for one colour).
void SetLayerFlags(FontStyle& style, std::uint32_t layerBit, bool graded) {
    // For kFontShadow (0x10) the group is 0xF0: 0xE0 is cleared, 0x10 set, and 0x20 added for two
    // colours. The clearing lets a repeated command with one colour drop an earlier gradient.
    const std::uint32_t group = layerBit * 0xF;
    style.flags &= ~(group & ~layerBit);
    style.flags |= layerBit;
    if (graded) style.flags |= layerBit * 2;
}

void ApplyFont(const TagCommand& command, FontStyle& style) {
    const LayerColors colors = ReadColors(command, kDefaultTextColor);
    style.textColor = FontStyleColor(colors.first);
    style.textColor2 = FontStyleColor(colors.second);
    SetLayerFlags(style, kFontText, colors.Graded());
}

// The references must be one shadow's fields in the same style, and layerBit that shadow's bit.
// Missing offsets become 0; missing colours become 0x0000007F, stored as 0x7F000000.
void ApplyShadow(const TagCommand& command, std::int32_t& dx, std::int32_t& dy, std::uint32_t& color,
                 std::uint32_t& color2, std::uint32_t layerBit, FontStyle& style) {
    const LayerColors colors = ReadColors(command, kDefaultLayerColor);
    dx = DecimalParameter(command, "dx");
    dy = DecimalParameter(command, "dy");
    color = FontStyleColor(colors.first);
    color2 = FontStyleColor(colors.second);
    SetLayerFlags(style, layerBit, colors.Graded());
}

void ApplyEdge(const TagCommand& command, FontStyle& style) {
    const LayerColors colors = ReadColors(command, kDefaultLayerColor);
    style.edgeSize = DecimalParameter(command, "size");
    style.edgeColor = FontStyleColor(colors.first);
    style.edgeColor2 = FontStyleColor(colors.second);
    SetLayerFlags(style, kFontEdge, colors.Graded());
}

void ApplyBlur(const TagCommand& command, FontStyle& style) {
    style.blurX = DecimalParameter(command, "x");
    style.blurY = DecimalParameter(command, "y");
    SetLayerFlags(style, kFontBlur, false);
}

}  // namespace

bool ParseFontSetText(const std::string& text, FontStyle& style) {
    // Resetting before parsing means a false return also leaves a zero style, not the caller's old
    // values.
    style = FontStyle{};
    const std::vector<TagCommand> commands = ParseTagCommands(text);
    if (commands.empty()) return false;
    for (const TagCommand& command : commands) {
        if (command.name == "font")
            ApplyFont(command, style);
        else if (command.name == "shadow")
            ApplyShadow(command, style.shadowX, style.shadowY, style.shadowColor, style.shadowColor2, kFontShadow,
                        style);
        else if (command.name == "shadow2")
            ApplyShadow(command, style.shadow2X, style.shadow2Y, style.shadow2Color, style.shadow2Color2,
                        kFontShadow2, style);
        else if (command.name == "edge")
            ApplyEdge(command, style);
        else if (command.name == "blur")
            ApplyBlur(command, style);
    }
    // Unknown commands alone also end here, with flags still 0.
    return true;
}

HRESULT RegisterFontSet(const GUID* set, IKFont* font, const char* text) {
    FontStyle style;
    if (!ParseFontSetText(text ? text : "", style)) return E_FAIL;
    IKFontMaker* maker = KLibIfSingleton<IKFontMaker>::Get(IID_IKFontMaker);
    if (!maker) return E_FAIL;
    // The maker keeps a copy of the style, so passing the address of a local is enough.
    maker->SetFontSet(set, font, &style);
    return S_OK;
}
