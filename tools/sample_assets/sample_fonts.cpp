/*
 * Composes the text of the font description files in memory and returns it paired with the file
 * names; writing them out is left to the caller. Small helpers each produce complete lines ending
 * in CR LF, so MakeFontDescriptions can simply join them with +. Sizes come from the layout
 * constants, and the size in a "font" line is also the one that selects the gaiji picture names.
 */
#include "tools/sample_assets/sample_fonts.h"

#include <cstdint>

#include "tools/sample_assets/sample_ui_layout.h"

namespace sample_assets {

namespace {

// One line of a description, "key: value, value, …" and CR LF.
std::string Line(const std::string& key, const std::vector<std::string>& values) {
    // Line("edge", {"203048ff", "203048ff", "2"}) gives "edge: 203048ff, 203048ff, 2". Values are
    // joined as they are, without quoting, so one that contains a comma would read as two. An
    // empty list leaves only the key and its colon.
    std::string line = key + ":";
    for (std::size_t i = 0; i < values.size(); ++i) line += (i == 0 ? " " : ", ") + values[i];
    return line + "\r\n";
}

// The text must stay on one line, because only its start gets the "#".
std::string Comment(const std::string& text) { return "# " + text + "\r\n"; }

// A double-byte character as its two bytes.
std::string CharacterOf(std::uint16_t code) {
    // High byte first, the order in which the character stands in Shift-JIS text: 0x82A0 becomes
    // 0x82, 0xA0. The code must be a double-byte one, as a value below 0x100 would put a zero byte
    // in front. The braces matter too: with parentheses, string would take the two values as a
    // count and a fill character.
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// "font: colour, colour 2, size".
std::string FontLine(const char* colour, const char* colour2, std::int32_t size) {
    return Line("font", {colour, colour2, std::to_string(size)});
}

// One "gaiji" line per emotion mark and the "gaiji_dash" line, naming the
// pictures of the size.
std::string GaijiLines(std::int32_t size) {
    // A "gaiji" line pairs the character's raw bytes with a picture name, while the dash line
    // carries a name alone. Only names are produced here, so pictures for the given size have to
    // exist under what GaijiFile returns.
    std::string lines;
    for (const GaijiGlyph& glyph : kEmotionGlyphs)
        lines += Line("gaiji", {CharacterOf(glyph.code), GaijiFile(size, glyph)});
    return lines + Line("gaiji_dash", {GaijiFile(size, kDashGlyph)});
}

}  // namespace

// Only the page text and the history include gaiji lines, and both pass the size of their own
// "font" line; changing one without the other would pair the text with marks of a different size.
// The save and load lists share one size and differ in edge colour. Colours and widths are plain
// strings that nothing here checks, so a typing error goes straight into the file.
std::vector<FontDescriptionFile> MakeFontDescriptions() {
    return {
        {kFontTextFile, Comment("page text and speaker's name") + FontLine("FFFFFFff", "FFFFFFff", kTextFontSize) +
                            Line("edge", {"203048ff", "203048ff", "2"}) +
                            Line("shadow", {"00000060", "00000060", "2", "2"}) +
                            Line("blur", {"000000a0", "000000a0", "3", "4", "4"}) + GaijiLines(kTextFontSize)},
        {kFontRubyFile, Comment("ruby over the page text") + FontLine("FFFFFFff", "FFFFFFff", kRubyFontSize) +
                            Line("edge", {"203048ff", "203048ff", "1"}) +
                            Line("blur", {"000000a0", "000000a0", "2", "2", "2"})},
        {kFontMenuFile, Comment("choices") + FontLine("FFFFFFff", "FFFFFFff", kMenuFontSize) +
                            Line("edge", {"182838ff", "182838ff", "2"})},
        {kFontMenu2File, Comment("choices, second style") + FontLine("FFFFFFff", "B0C8F0ff", kMenu2FontSize) +
                             Line("edge", {"182838ff", "182838ff", "2"})},
        {kFontHistoryFile, Comment("history") + FontLine("E8ECF4ff", "E8ECF4ff", kHistoryFontSize) +
                               Line("shadow", {"000000a0", "000000a0", "2", "2"}) + GaijiLines(kHistoryFontSize)},
        {kFontHistoryRubyFile, Comment("ruby in the history") + FontLine("E8ECF4ff", "E8ECF4ff", kHistoryRubyFontSize) +
                                   Line("shadow", {"000000a0", "000000a0", "1", "1"})},
        {kFontCommonFile, Comment("menus, message boxes and notices") +
                              FontLine("FFFFFFff", "FFFFFFff", kCommonFontSize) +
                              Line("edge", {"101820ff", "101820ff", "2"})},
        {kFontPlainFile, Comment("the gallery's buttons") + FontLine("FFFFFFff", "FFFFFFff", kPlainFontSize)},
        {kFontSave22File, Comment("the save screen's disk usage") +
                              FontLine("E8ECF4ff", "E8ECF4ff", kSave22FontSize) +
                              Line("shadow", {"000000a0", "000000a0", "1", "1"})},
        {kFontSaveSaveFile, Comment("the save screen's list") + FontLine("FFFFFFff", "FFFFFFff", kSaveListFontSize) +
                                Line("edge", {"402018ff", "402018ff", "2"})},
        {kFontSaveLoadFile, Comment("the load screen's list") + FontLine("FFFFFFff", "FFFFFFff", kSaveListFontSize) +
                                Line("edge", {"182840ff", "182840ff", "2"})},
    };
}

}  // namespace sample_assets
