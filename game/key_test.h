// The key test: a hidden screen of the title menu that names every key,
// mouse button and wheel direction the game knows and colours each name live
// with the state the keyboard service reports for it. Holding K, E and Y at
// the title opens it; holding E, X, I and T together ends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/guid.h"
#include "kernel/ref_ptr.h"
#include "sprite/sprite.h"

class KLibSpriteBox;
class KLibTextSprite;

// The screen's own font set.
inline constexpr GUID FontSet_KeyTest = ParseGuid("{1BBAA425-C4B2-450B-AAC9-EC2D388A6C64}");

struct KeyTestEntry {
    std::int32_t code;  // an action of the keyboard service; 0 breaks the line
    std::string name;
};

// The names in their order, with the line breaks: the exit hint (a code that
// is no action) first, then the rows of keys, the mouse buttons and wheel.
const std::vector<KeyTestEntry>& KeyTestEntries();

// The state box's colour (0xAARRGGBB) for an action's state bits: yellow for
// a new press or repeat, blue in the release poll, white while held, none.
std::uint32_t KeyTestStateColor(std::uint32_t state);

// Where each entry goes, from (40, 40), lines wrapped before 1200 pixels:
// the position of every entry that is no line break, in order, given the
// sizes of those entries.
struct KeyTestPlace {
    std::int32_t x;
    std::int32_t y;
};
std::vector<KeyTestPlace> PlaceKeyTestEntries(const std::vector<std::int32_t>& codes,
                                              const std::vector<std::pair<std::int32_t, std::int32_t>>& sizes);

class KeyTestSprite : public KLibSprite {
public:
    // The name on a dark plate, with the state box between them; the sprite
    // is as large as the name's text.
    explicit KeyTestSprite(const KeyTestEntry& entry);
    ~KeyTestSprite() override;

    // Colours the state box from the code's state this frame.
    void Exec() override;

    std::int32_t GetCode() const { return m_code; }
    KLibSpriteBox* GetStateBox() const;

private:
    std::int32_t m_code;
    ref_ptr<KLibSpriteBox> m_plate;
    ref_ptr<KLibSpriteBox> m_stateBox;
    ref_ptr<KLibTextSprite> m_text;
};

// Runs the screen over whatever is shown until E, X, I and T are held
// together; the font set stays registered afterwards.
void KeyTest();
