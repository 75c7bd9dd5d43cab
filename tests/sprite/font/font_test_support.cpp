#include "tests/sprite/font/font_test_support.h"

#include <cstring>
#include <array>
#include <memory>
#include <span>
#include <ostream>

#include "image/blend_tables.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/font_class_rows.h"
#include "tests/fixtures/image_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

class FontClassesEnvironment : public ::testing::Environment {
public:
    void TearDown() override { scope.reset(); }
    std::unique_ptr<KLibInterfaceMng> scope;
};

FontClassesEnvironment* const environment =
    static_cast<FontClassesEnvironment*>(::testing::AddGlobalTestEnvironment(new FontClassesEnvironment));

}  // namespace

template <std::size_t N>
void RegisterRowsWithout(IKInterfaceMng& mng, const std::array<BuiltinClassRow, N>& rows, const CLSID* missing) {
    for (const BuiltinClassRow& row : rows)
        if (!missing || !(*row.clsid == *missing)) RegisterBuiltinClassRows(mng, std::span(&row, 1));
}

void RegisterFontTestClasses(const CLSID* missing) {
    IKInterfaceMng& mng = *GetInterfaceMng();
    RegisterRowsWithout(mng, kKernelClassRows, missing);
    RegisterRowsWithout(mng, kDataClassRows, missing);
    RegisterRowsWithout(mng, kImageClassRows, missing);
    RegisterRowsWithout(mng, kImageCodecClassRows, missing);
    RegisterRowsWithout(mng, kFontClassRows, missing);
    InitBlendTables();
}

void EnsureFontTestClasses() {
    if (!GetInterfaceMng()) environment->scope = std::make_unique<KLibInterfaceMng>();
    RegisterFontTestClasses(nullptr);
}

void ResetFontTestClasses() { environment->scope.reset(); }

void RestartFontTestClassesWithout(const CLSID& missing) {
    environment->scope.reset();
    ASSERT_EQ(GetInterfaceMng(), nullptr) << "the interface manager is not the font tests' own";
    environment->scope = std::make_unique<KLibInterfaceMng>();
    RegisterFontTestClasses(&missing);
}

ref_ptr<IKFont> MakeFont(std::int32_t size, const char* face, std::int32_t factor) {
    ref_ptr<IKFont> font = NewFont();
    if (font) font->Create(size, face, factor);
    return font;
}

ref_ptr<IKBg> GlyphPicture(IKFont* font, std::uint16_t code, KLibGlyphInfo* info) {
    IKBg* picture = nullptr;
    if (FAILED(font->GetChar(code, &picture, info))) return {};
    return TakeReference(picture);
}

std::vector<std::uint8_t> GlyphCoverage(IKFont* font, std::uint16_t code, KLibGlyphInfo* info) {
    IKBuffer* handed = nullptr;
    if (FAILED(font->GetCharAlpha(code, &handed, info)) || !handed) return {};
    const ref_ptr<IKBuffer> buffer = TakeReference(handed);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer->GetPointer());
    return std::vector<std::uint8_t>(bytes, bytes + buffer->GetSize());
}

std::vector<std::uint8_t> AlphaOf(IKBg* picture) {
    std::vector<std::uint8_t> alpha;
    std::int32_t width = 0;
    std::int32_t height = 0;
    picture->GetSize(&width, &height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) alpha.push_back(static_cast<std::uint8_t>(picture->GetLines()[y][x] >> 24));
    return alpha;
}

ref_ptr<IKBg> SolidPicture(std::int32_t width, std::int32_t height, std::uint32_t pixel) {
    EnsureFontTestClasses();
    ref_ptr<IKBg> picture;
    GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress());
    picture->Create(width, height, true, false);
    picture->Fill(pixel, nullptr);
    return picture;
}

bool operator==(const KLibGlyphInfo& a, const KLibGlyphInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::ostream& operator<<(std::ostream& out, const KLibGlyphInfo& info) {
    return out << "{" << info.advance << ", " << info.cellHeight << ", " << info.size << ", " << info.ascent << ", "
               << info.leftBearing << ", " << info.blackBoxWidth << ", " << info.internalLeading << "}";
}

HRESULT StoringFontMaker::SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) {
    Set stored;
    stored.font.ResetCom(font);
    stored.style = *style;
    sets.emplace_back(*set, std::move(stored));
    return S_OK;
}

HRESULT StoringFontMaker::GetFontSet(const GUID* set, IKFont** font, FontStyle* style) {
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
        if (!(it->first == *set)) continue;
        if (style) *style = it->second.style;
        if (font) it->second.font.CopyTo(font);
        return S_OK;
    }
    return E_FAIL;
}

StoringFontMaker& PublishedFontMaker() {
    EnsureFontTestClasses();
    IKFontMaker* published = KLibIfSingleton<IKFontMaker>::Get(IID_IKFontMaker);
    if (!published) {
        KLibIfSingleton<IKFontMaker>::Set(ref_ptr<StoringFontMaker>::New().Get(), IID_IKFontMaker);
        published = KLibIfSingleton<IKFontMaker>::Get(IID_IKFontMaker);
    }
    auto& maker = *static_cast<StoringFontMaker*>(published);
    maker.sets.clear();
    return maker;
}

bool operator==(const FontStyle& a, const FontStyle& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::ostream& operator<<(std::ostream& out, const FontStyle& style) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(&style);
    out << std::hex << "{";
    for (int i = 0; i < 16; ++i) out << (i ? ", " : "") << words[i];
    return out << "}" << std::dec;
}
