// The game's font sets: the heart glyph on the default font, the message,
// ruby and name sets in the player's face and size, and the menu and history
// sets in each description's own face.
#include <string>

#include "director/game/avg_director.h"
#include "image/bg_helpers.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "sprite/font/font.h"
#include "sprite/font/font_desc.h"
#include "sprite/font/font_maker.h"
#include "ui/font_sets.h"

namespace {

constexpr const char* kDefaultTextFace = "ＭＳ ゴシック";
constexpr const char* kHeartPicture = "parts/font/heart32.png";
constexpr std::uint16_t kHeartCode = 0x81A5;
constexpr std::int32_t kPictureFlags = 5;
// A full-width blank: every face has it, so its metrics give the size.
constexpr std::uint16_t kSizeProbeCode = 0x8140;

ref_ptr<IKFont> FontOfSet(IKFontMaker* maker, const GUID& set) {
    ref_ptr<IKFont> font;
    IKFont* handed = nullptr;
    if (!maker || FAILED(maker->GetFontSet(&set, &handed, nullptr)) || !handed) return font;
    font.ResetCom(handed);
    handed->Release();
    return font;
}

void SetHeartGlyph(IKFontMaker* maker) {
    const ref_ptr<IKFont> font = FontOfSet(maker, FontSet_Default);
    if (!font) return;
    const ref_ptr<IKBg> heart = LoadBg(kHeartPicture, kPictureFlags);
    if (heart) font->SetGlyph(kHeartCode, heart.Get(), nullptr);
}

// The pixel size the set's font was made at; 0 when the set is not
// registered.
std::int32_t FontSetSize(IKFontMaker* maker, const GUID& set) {
    const ref_ptr<IKFont> font = FontOfSet(maker, set);
    if (!font) return 0;
    KLibGlyphInfo info;
    if (FAILED(font->GetChar(kSizeProbeCode, nullptr, &info))) return 0;
    return info.size;
}

}  // namespace

HRESULT AvgDirector::SetupFonts() {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    const char* configuredFace = config ? config->GetString("view/textfont") : nullptr;
    const std::string face = configuredFace && *configuredFace ? configuredFace : kDefaultTextFace;
    const std::int32_t adjust = config ? config->GetLong("view/textsize_adj") : 0;

    IKFontMaker* maker = KLibIfSingleton<IKFontMaker>::Get(IID_IKFontMaker);
    SetHeartGlyph(maker);

    bool blur = false;
    LoadFontDescFileEx("pic/parts/font/font_text.txt", &FontSet_Text, &FontSet_TextBlur, face.c_str(), adjust, &blur);
    LoadFontDescFileEx("pic/parts/font/font_ruby.txt", &FontSet_Ruby, &FontSet_RubyBlur, face.c_str(), 0, nullptr);
    LoadFontDescFileEx("pic/parts/font/font_text.txt", &FontSet_Name, &FontSet_TextBlur, face.c_str(), adjust, &blur);
    if (IKCDBNode* system = player ? player->GetSystemRoot() : nullptr) {
        system->SetLong("font/text/blur", blur ? 1 : 0);
        system->SetLong("font/text/size", FontSetSize(maker, FontSet_Text));
    }

    LoadFontDescFile("pic/parts/font/font_menu.txt", &FontSet_Menu, "");
    LoadFontDescFile("pic/parts/font/font_menu2.txt", &FontSet_Menu2, "");
    LoadFontDescFile("pic/parts/font/font_history.txt", &FontSet_History, "");
    LoadFontDescFile("pic/parts/font/font_historyruby.txt", &FontSet_HistoryRuby, "");
    return S_OK;
}
