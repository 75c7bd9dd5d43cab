// Turns a scenario text (Shift-JIS, as the scenario tables hold it) into runs
// of plain characters for a text sprite: emotion marks and the long dash
// become the private glyph codes the font sets draw as pictures, the
// protagonist's names are filled in, and the scenario's ruby ("＜…＞",
// "＜base＝ruby＞") and emphasis ("≪…≫") markup becomes ruby runs.
//
// The text sprite's own tag markup is never interpreted: every run goes in
// through KLibTextSprite::AddText.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/wintypes.h"

class KLibTextScanner;
class KLibTextSprite;
struct IKScPlayer;

// Private glyph codes: the seven emotion marks "（驚）" … "（俯）" in that order
// from the first, and the long dash "――".
inline constexpr int kEmotionGlyphFirst = 0x9880;
inline constexpr int kLongDashGlyph = 0x9887;

// One run for KLibTextSprite::AddText: its characters, and the ruby over
// them when there is one.
struct MessageTextRun {
    std::string text;
    std::optional<std::string> ruby;

    bool operator==(const MessageTextRun&) const = default;
};

// The runs of a text in order. withRuby false drops every ruby (the
// backlog's texts show neither readings nor emphasis dots). S_OK, or E_FAIL
// when a "＜", "≪" or "\" is left open: the runs before it stay, the pending
// characters and the rest of the text are lost.
HRESULT FilterMessageTextRuns(const char* text, IKScPlayer* player, bool withRuby, std::vector<MessageTextRun>& runs);

// Adds the runs of the text to the sprite (which is not emptied first); a
// sprite whose user value is 3 or more gets no ruby. A null sprite or text
// adds nothing. The result is FilterMessageTextRuns's.
HRESULT FilterMessageText(KLibTextSprite* sprite, const char* text, IKScPlayer* player);

// "（" with one of the seven marks and "）" becomes the mark's glyph code,
// "――" the dash's; every other character stays.
void ConvertEmotionMarks(std::string& text);

// Reads from the scanner's position up to the first `delimiter` that is not
// inside a nested "＜…＞" pair. On success the scanner stays on the delimiter
// and `out` holds the characters before it; otherwise E_FAIL and the scanner
// is back where it started.
HRESULT ReadNestedUntil(KLibTextScanner& scanner, std::string_view delimiter, std::string& out);
