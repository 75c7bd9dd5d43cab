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
    // Destroys the manager when the test run ends, rather than during static destruction. The
    // pointer is empty if the manager came from elsewhere.
    void TearDown() override { scope.reset(); }
    std::unique_ptr<KLibInterfaceMng> scope;
};

// GoogleTest owns and deletes the environment, so this is a plain pointer. Registration happens
// during static initialisation, because it has to precede RUN_ALL_TESTS.
FontClassesEnvironment* const environment =
    static_cast<FontClassesEnvironment*>(::testing::AddGlobalTestEnvironment(new FontClassesEnvironment));

}  // namespace

template <std::size_t N>
void RegisterRowsWithout(IKInterfaceMng& mng, const std::array<BuiltinClassRow, N>& rows, const CLSID* missing) {
    // Rows are passed on one at a time, as spans of length one, so that a single class can be left
    // out. A null missing registers them all.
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
    // The manager must exist before the next call, which dereferences it. Rows are registered
    // again on each call, even when the manager was already there.
    if (!GetInterfaceMng()) environment->scope = std::make_unique<KLibInterfaceMng>();
    RegisterFontTestClasses(nullptr);
}

namespace {

// Forwards to the real manager but denies one class, both for instances and for its factory, so
// code under test meets a failed creation.
class ManagerWithoutClass final : public KLibCounted<IKInterfaceMng> {
public:
    ManagerWithoutClass(IKInterfaceMng* inner, const CLSID& missing) : m_inner(inner), m_missing(missing) {}
    HRESULT RegisterFactory(const CLSID& clsid, IKFactory* factory) override {
        return m_inner->RegisterFactory(clsid, factory);
    }
    HRESULT CreateInstance(const CLSID& clsid, void** out) override {
        return clsid == m_missing ? E_FAIL : m_inner->CreateInstance(clsid, out);
    }
    IKFactory* GetFactory(const CLSID& clsid) override { return clsid == m_missing ? nullptr : m_inner->GetFactory(clsid); }
    HRESULT LoadModule(const char* path) override { return m_inner->LoadModule(path); }
    HRESULT RegisterInstance(const IID& iid, IUnknown* object) override { return m_inner->RegisterInstance(iid, object); }
    HRESULT QueryInstance(const IID& iid, void** out) override { return m_inner->QueryInstance(iid, out); }
    void* Alloc(std::size_t size) override { return m_inner->Alloc(size); }
    void Free(void* memory) override { m_inner->Free(memory); }
    IKIfDebug* GetIfDebug() override { return m_inner->GetIfDebug(); }

private:
    IKInterfaceMng* m_inner;
    CLSID m_missing;
};

}  // namespace

WithoutClass::WithoutClass(const CLSID& missing) {
    EnsureFontTestClasses();
    // The process's reference to the manager becomes this object's while the
    // stand-in is the process-wide one.
    m_original = GetInterfaceMng();
    m_original->AddRef();
    ReleaseInterfaceMng();
    m_standIn = ref_ptr<ManagerWithoutClass>::New(m_original, missing);
    SetInterfaceMng(m_standIn.Get());
}

WithoutClass::~WithoutClass() {
    m_standIn->AddRef();  // the reference ReleaseInterfaceMng lets go
    ReleaseInterfaceMng();
    // Hands the reference taken in the constructor back to the process, so it is not released
    // here.
    SetInterfaceMng(m_original);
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
    // A failed call and a missing buffer both give an empty vector.
    if (FAILED(font->GetCharAlpha(code, &handed, info)) || !handed) return {};
    const ref_ptr<IKBuffer> buffer = TakeReference(handed);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer->GetPointer());
    // The bytes are copied because the buffer reference ends with this function.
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

// Compares the whole object byte by byte, so fields added later are covered without a change here.
bool operator==(const KLibGlyphInfo& a, const KLibGlyphInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::ostream& operator<<(std::ostream& out, const KLibGlyphInfo& info) {
    return out << "{" << info.advance << ", " << info.cellHeight << ", " << info.size << ", " << info.ascent << ", "
               << info.leftBearing << ", " << info.blackBoxWidth << ", " << info.internalLeading << "}";
}

HRESULT StoringFontMaker::SetFontSet(const GUID* set, IKFont* font, const FontStyle* style) {
    Set stored;
    stored.font.ResetCom(font);
    stored.style = *style;
    // Appends even when the key is already present, so the size of sets counts the calls made.
    sets.emplace_back(*set, std::move(stored));
    return S_OK;
}

HRESULT StoringFontMaker::GetFontSet(const GUID* set, IKFont** font, FontStyle* style) {
    // Searches from the newest entry, so a key stored twice yields its later font and style.
    // Either output may be null to skip it, and neither is written when the key is not found.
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
    // The cast holds only if the published maker came from this function; another implementation
    // must not be published before it.
    auto& maker = *static_cast<StoringFontMaker*>(published);
    // The maker outlives a single test, so sets from earlier ones are dropped here. Calling this
    // again within a test loses what it has stored.
    maker.sets.clear();
    return maker;
}

bool operator==(const FontStyle& a, const FontStyle& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::ostream& operator<<(std::ostream& out, const FontStyle& style) {
    // Prints the style as sixteen 32-bit words, which ties this to a size of 64 bytes. Signed
    // fields show as their bit pattern, so a shadowX of -1 reads ffffffff.
    const auto* words = reinterpret_cast<const std::uint32_t*>(&style);
    out << std::hex << "{";
    for (int i = 0; i < 16; ++i) out << (i ? ", " : "") << words[i];
    // Returns the stream to decimal, since the hex setting would otherwise stick for later output.
    return out << "}" << std::dec;
}
