// The font description every text of the game starts from: the message
// boxes, popup notices, the message window, list items and the key test take
// it and then put their own font sets in place.
#pragma once

struct KLibTextFontDesc;

// Proportional, line gap 14, the engine's two default font sets (main and
// ruby), both faces "ＭＳ Ｐ明朝".
void InitDefaultFontDesc(KLibTextFontDesc& desc);
