/*
 * Gives the text sprite tests surroundings they control. SetUp starts the synthetic fonts,
 * registers a settable clock and a real font maker with the interface manager, and creates the
 * root job whose RunFrame drives the sprites hung under it. TearDown withdraws both registrations,
 * since they live in the manager and would outlast the fixture. The scripted font maker logs the
 * GetFont and RenderChar requests it gets and answers them with fixed metrics, so a test can check
 * what was asked for.
 */
#include "tests/sprite/text/text_sprite_support.h"

#include <algorithm>
#include <ostream>

#include "kernel/app.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"

FontStyle WhiteTextStyle() {
    FontStyle style;
    style.flags = kFontText;
    style.textColor = style.textColor2 = 0xFFFFFFFF;
    return style;
}

void TextSpriteTest::SetUp() {
    SyntheticFontTest::SetUp();
    platform::ClearRecordedMessageBoxes();
    clock = ref_ptr<KLibCounter>::New();
    GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
    GetInterfaceMng()->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress());
    // A failed ASSERT only leaves SetUp. gtest still runs TearDown, then with a null root, hence
    // the check there.
    ASSERT_TRUE(maker);
    const FontStyle style = WhiteTextStyle();
    maker->SetFontSet(&kDefaultFontSetLarge, MakeFont(kTextSize).Get(), &style);
    maker->SetFontSet(&kDefaultFontSetSmall, MakeFont(kRubySize).Get(), &style);
    PublishMaker(maker.Get());
    root = ref_ptr<KLibRootJob>::New();
}

void TextSpriteTest::TearDown() {
    // The tree is emptied while the maker and the clock are still registered, so sprites leaving
    // it meet the same services they ran with.
    if (root) root->Clear();
    root.Reset();
    PublishMaker(nullptr);
    GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    SyntheticFontTest::TearDown();
}

void TextSpriteTest::PublishMaker(IKFontMaker* published) {
    GetInterfaceMng()->RegisterInstance(IID_IKFontMakerForText, published);
}

ref_ptr<KLibTextSprite> TextSpriteTest::NewText(std::int32_t width, std::int32_t height, bool inTree) {
    auto text = ref_ptr<KLibTextSprite>::New();
    text->SetSize(width, height);
    if (inTree) root->AddChild(text.Get(), 0);
    return text;
}

void TextSpriteTest::RunFrames(int count) {
    for (int i = 0; i < count; ++i) root->RunFrame();
}

std::vector<KLibJob*> TextSpriteTest::ChildrenOf(KLibJob* job) {
    std::vector<KLibJob*> children;
    // The handle belongs to this one walk and must go back through EndEnumChildren once NextChild
    // has returned null.
    KLibJob::EnumHandle* handle = job->EnumChildren();
    while (KLibJob* child = job->NextChild(handle)) children.push_back(child);
    job->EndEnumChildren(handle);
    return children;
}

std::vector<std::uint32_t> TextSpriteTest::CodesOf(const KLibTextSprite& text) {
    std::vector<std::uint32_t> codes;
    for (const KLibTextChar& c : text.GetChars()) codes.push_back(c.IsBreak() ? 1 : c.code);
    return codes;
}

std::vector<std::uint32_t> TextSpriteTest::FlagsOf(const KLibTextSprite& text) {
    std::vector<std::uint32_t> flags;
    for (const KLibTextChar& c : text.GetChars()) flags.push_back(c.flags);
    return flags;
}

KLibGlyphInfo TextSpriteTest::GlyphOf(std::uint16_t code) {
    KLibGlyphInfo info;
    maker->GetFont(code, &kDefaultFontSetLarge, nullptr, nullptr, &info);
    return info;
}

HRESULT ScriptedFontMaker::SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) {
    Set entry;
    entry.font.ResetCom(font);
    entry.style = *style;
    // Appended without replacing: GetFontSet stops at the first entry with the id, so storing an
    // id twice leaves the earlier one in effect.
    sets.emplace_back(*set, entry);
    return S_OK;
}

HRESULT ScriptedFontMaker::GetFontSet(const GUID* set, IKFont** font, FontStyle* style) {
    for (auto& [id, entry] : sets) {
        if (!(id == *set)) continue;
        if (font) entry.font.CopyTo(font);
        if (style) *style = entry.style;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT ScriptedFontMaker::Answer(std::uint16_t code, IKBg** picture, KLibRect* rect, KLibGlyphInfo* info) {
    // Checked first, so a failing code leaves the caller's picture, rect and info untouched.
    if (std::find(failing.begin(), failing.end(), code) != failing.end()) return E_FAIL;
    if (picture) SolidPicture(10, 10, 0xFFFFFFFF).CopyTo(picture);
    // The 10 × 10 cell is set off by (1, 2), so a caller that drops the offset gets a different
    // position.
    if (rect) *rect = KLibRect{1, 2, 11, 12};
    if (info) {
        *info = KLibGlyphInfo{};
        info->advance = 10;
        info->cellHeight = 10;
        info->size = 10;
        info->ascent = 8;
    }
    return S_OK;
}

HRESULT ScriptedFontMaker::RenderChar(std::uint16_t code, IKFont* font, const FontStyle* style, IKBg** picture,
                                      KLibRect* rect, KLibGlyphInfo* info) {
    // Logged before Answer runs, so calls for failing codes are recorded too. A null style is
    // logged as a default FontStyle.
    Rendered call{code, {}, style ? *style : FontStyle{}};
    call.font.ResetCom(font);
    rendered.push_back(call);
    return Answer(code, picture, rect, info);
}

HRESULT ScriptedFontMaker::GetFont(std::uint16_t code, const GUID* set, IKBg** picture, KLibRect* rect,
                                   KLibGlyphInfo* info) {
    // Logged before the set is looked up: a request for an unregistered set returns E_FAIL but
    // still shows in the list.
    cached.push_back(Cached{code, *set});
    const bool known = std::any_of(sets.begin(), sets.end(), [&](const auto& entry) { return entry.first == *set; });
    if (!known) return E_FAIL;
    return Answer(code, picture, rect, info);
}

bool operator==(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// gtest prints both rects through this when an EXPECT_EQ on them fails.
std::ostream& operator<<(std::ostream& out, const KLibRect& rect) {
    return out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}
