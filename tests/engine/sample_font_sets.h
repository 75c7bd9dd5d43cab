// The game's font sets from the sample's descriptions, as the director
// registers them with the default configuration (no face of the player's, so
// "ＭＳ ゴシック", and no size adjustment): the heart on the default font, the
// message and name sets with their blurred variants, then the menu and
// history sets in each description's own face. "font/text/blur" of the
// system tree tells whether the text description has a blur line.
#pragma once

#include "data/cdb_node.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "sprite/font/font.h"
#include "sprite/font/font_desc.h"
#include "sprite/font/font_maker.h"
#include "ui/font_sets.h"

inline void RegisterSampleFontSets(IKFontMaker& maker, IKCDBNode& system, IKBg* heart) {
    IKFont* handed = nullptr;
    if (SUCCEEDED(maker.GetFontSet(&FontSet_Default, &handed, nullptr)) && handed) {
        ref_ptr<IKFont> defaultFont;
        defaultFont.ResetCom(handed);
        handed->Release();
        if (heart) defaultFont->SetGlyph(0x81A5, heart, nullptr);
    }
    bool blur = false;
    LoadFontDescFileEx("pic/parts/font/font_text.txt", &FontSet_Text, &FontSet_TextBlur, "ＭＳ ゴシック", 0, &blur);
    LoadFontDescFileEx("pic/parts/font/font_ruby.txt", &FontSet_Ruby, &FontSet_RubyBlur, "ＭＳ ゴシック", 0, nullptr);
    LoadFontDescFileEx("pic/parts/font/font_text.txt", &FontSet_Name, &FontSet_TextBlur, "ＭＳ ゴシック", 0, &blur);
    system.SetLong("font/text/blur", blur ? 1 : 0);
    LoadFontDescFile("pic/parts/font/font_menu.txt", &FontSet_Menu, "");
    LoadFontDescFile("pic/parts/font/font_menu2.txt", &FontSet_Menu2, "");
    LoadFontDescFile("pic/parts/font/font_history.txt", &FontSet_History, "");
    LoadFontDescFile("pic/parts/font/font_historyruby.txt", &FontSet_HistoryRuby, "");
}
