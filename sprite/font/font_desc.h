// Font description files: small Shift-JIS text files that say how a family
// of texts looks. Each line "key: value, value, …"; spaces and tabs vanish
// wherever they stand; '#' starts a comment line.
//
//   font: colour, colour 2, size          (required)
//   shadow: colour, colour 2, dx, dy
//   edge: colour, colour 2, size
//   blur: colour, colour 2, edge size, x, y   (a second, blurred set)
//   gaiji: character, picture, character, picture, …
//   gaiji_dash: picture                    (the doubled dash, code 0x9887)
//
// Loading one makes a font, registers its pictures ("parts/font/" + name)
// and stores a font set built from the lines. Description files are outside
// data: any bytes parse, without reading past them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/wintypes.h"

struct IKFont;

// Each key with its values, in file order; a key met on several lines
// collects the values of all of them. Values of a line without a colon go
// under the empty key.
using FontDesc = std::map<std::string, std::vector<std::string>>;

// Parses the bytes of a description file into `out` (added to what it holds).
void ParseFontDescText(std::string_view bytes, FontDesc& out);

// Parses the file at the game path; false only when it cannot be opened.
bool ParseFontDescFile(const char* path, FontDesc* out);

// Makes a font of the face (empty or null: "ＭＳ ゴシック") at the file's size
// and stores the file's font set under `set`. An unopenable file does
// nothing; a file without a "font" line, or of size 0, shows an error box
// (and a size 0 still makes a font, without a face).
void LoadFontDescFile(const char* path, const GUID* set, const char* face);

// The same with the size moved by sizeOffset and the face passed on as it
// is; when the main set is stored, *hasBlur (if given) tells whether a
// "blur" line stored the blurred set too.
void LoadFontDescFileEx(const char* path, const GUID* set, const GUID* blurSet, const char* face,
                        std::int32_t sizeOffset, bool* hasBlur);

// The main set's tag text from the description, with the gaiji pictures
// registered on the font; false without a font or a "font" key.
bool BuildTextStyleTags(const FontDesc& description, const GUID* set, IKFont* font);

// The blurred set (edge and blur) sharing the font; false without "blur".
bool BuildBlurStyleTags(const FontDesc& description, const GUID* blurSet, IKFont* font);

// The tag texts themselves, as the two functions above store them.
std::string TextStyleTags(const FontDesc& description);
std::string BlurStyleTags(const FontDesc& description);
