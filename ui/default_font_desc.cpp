/*
 * Assigns six fields in place and leaves whatever else the description holds as the caller had it.
 */
#include "ui/default_font_desc.h"

#include "sprite/text/text_attrib.h"
#include "ui/font_sets.h"

void InitDefaultFontDesc(KLibTextFontDesc& desc) {
    desc.fixedPitch = 0;
    desc.lineGap = 14;
    desc.fontSet = FontSet_Default;
    desc.rubyFontSet = FontSet_DefaultRuby;
    desc.face = "ＭＳ Ｐ明朝";
    desc.rubyFace = "ＭＳ Ｐ明朝";
}
