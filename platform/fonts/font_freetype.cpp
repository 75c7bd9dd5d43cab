// The system's fonts: faces found through fontconfig, glyphs drawn 1-bit by
// FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/fonts/font_backends.h"
#include "platform/fonts/font_service.h"
#include "platform/files/regular_read.h"

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_LEAK_CHECKED 1
#endif
#endif

#ifdef ENGINE_LEAK_CHECKED
// fontconfig's configuration parser loses a few bytes once per process, and
// so does D-Bus, which SDL's X11 video opens (not ours to free); the leak
// checker is told so, and nothing else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
// The checker's record of each thread's dynamic TLS blocks (those of libraries
// loaded at run time, such as the GL driver under X) guesses a block's extent
// from the bytes before it; for a block that malloc placed 16 bytes into a
// page it read the allocator's own header as the extent and crashed the final
// scan. Without the record those blocks are still scanned, as heap blocks
// reached from the thread's TLS through glibc's table of them.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace platform::font_detail {
namespace {

std::atomic<bool> g_drawThroughSlots{false};

// Whether glyphs are drawn by loading them again and rendering the slot, as
// tests compare; otherwise from the outline kept at the load.
bool DrawsThroughSlots() { return g_drawThroughSlots.load(std::memory_order_relaxed); }

const FcChar8* const kJapanese = reinterpret_cast<const FcChar8*>("ja");

// The FreeType library, with the lock that opening and closing faces and
// sizes, the shared face handles and the stores of drawn glyphs take.
// Shared by the registry and every open face, so whichever goes last ends it.
struct Library {
    Library() {
        if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
    }
    ~Library() {
        if (handle) FT_Done_FreeType(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_Library handle = nullptr;
    std::mutex mutex;
};

// A font file mapped read-only once, for every face handle made from it.
// FreeType's own streams map the file anew for each handle opened by path,
// and each mapping faults in the tables and glyphs it reads on its own pages:
// a face drawn on by a worker besides the main thread kept its file resident
// twice.
class FontFile {
public:
    // The whole file mapped; null when it cannot be read or is empty.
    static std::shared_ptr<const FontFile> Map(const std::string& path) {
        const int fd = OpenRegularOsFileForReading(path);
        if (fd < 0) return nullptr;
        struct stat status {};
        void* data = MAP_FAILED;
        std::size_t size = 0;
        if (::fstat(fd, &status) == 0 && status.st_size > 0 &&
            static_cast<std::uintmax_t>(status.st_size) <= static_cast<std::uintmax_t>(LONG_MAX)) {
            size = static_cast<std::size_t>(status.st_size);
            data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        ::close(fd);
        if (data == MAP_FAILED) return nullptr;
        return std::shared_ptr<const FontFile>(new FontFile(data, size));
    }
    ~FontFile() { ::munmap(m_data, m_size); }
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // Drops the pages read so far from this process's memory. The mapping
    // is private and never written, so a later read finds the file's bytes
    // again; faces go on reading it meanwhile.
    void ReleasePages() const { ::madvise(m_data, m_size, MADV_DONTNEED); }

    // A new FreeType face of the file; false when FreeType refuses it.
    bool NewFace(FT_Library library, int index, FT_Face* face) const {
        return FT_New_Memory_Face(library, static_cast<const FT_Byte*>(m_data), static_cast<FT_Long>(m_size), index,
                                  face) == 0;
    }

private:
    FontFile(void* data, std::size_t size) : m_data(data), m_size(size) {}
    void* m_data;
    std::size_t m_size;
};

// A glyph of a face at one size: whether the face has one and where its
// outline lies, known from loading it (FreeType presets the box its mono
// rendering fills); its rows, drawn when first wanted, so that a page's text
// is measured without drawing and drawn on the workers that style it; and
// its rows reduced to coverage, for the last reduction asked (the fonts of
// one face and size, such as a text set and its glow, ask the same one).
struct DrawnGlyph {
    DrawnGlyph() = default;
    DrawnGlyph(const DrawnGlyph&) = delete;
    DrawnGlyph& operator=(const DrawnGlyph&) = delete;
    ~DrawnGlyph() {
        if (outlineLibrary) FT_Outline_Done(outlineLibrary->handle, &outline);
    }

    bool failed = true;
    GlyphOutlineMetrics metrics;
    // The loaded outline, kept to be drawn from until the rows are drawn
    // (owned while outlineLibrary is set).
    mutable FT_Outline outline{};
    mutable std::shared_ptr<Library> outlineLibrary;

    using Coverage = std::shared_ptr<const std::vector<std::uint8_t>>;
    // Draws the rows: into `bits`, true when the drawing has the box the
    // load gave. `outline` is the kept outline (null when none was kept);
    // the drawer may move it while it draws.
    using Drawer = bool (*)(const void* font, std::uint16_t code, const GlyphOutlineMetrics& metrics,
                            FT_Outline* outline, std::vector<std::uint8_t>& bits);

    // The bytes the rows take.
    std::uint32_t Bytes() const { return GlyphBitmapPitch(metrics.blackBoxX) * metrics.blackBoxY; }

    // The rows, drawn on first need; null when the drawing failed.
    const std::vector<std::uint8_t>* Rows(const void* font, std::uint16_t code, Drawer draw) const {
        std::lock_guard lock(mutex);
        return RowsLocked(font, code, draw);
    }

    Coverage Reduced(const void* font, std::uint16_t code, Drawer draw, std::int32_t ascent, std::int32_t factor,
                     std::int32_t width, std::int32_t height) const {
        const std::array<std::int32_t, 4> wanted{ascent, factor, width, height};
        std::lock_guard lock(mutex);
        if (reduced && reducedFor == wanted) return reduced;
        const std::vector<std::uint8_t>* rows = RowsLocked(font, code, draw);
        if (!rows) return nullptr;
        auto coverage = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) *
                                                                    static_cast<std::size_t>(height));
        const GlyphBitmap bitmap{rows->data(),      rows->size(),      GlyphBitmapPitch(metrics.blackBoxX),
                                 metrics.blackBoxX, metrics.blackBoxY, metrics.originX,
                                 metrics.originY};
        ReduceGlyphBitmap(bitmap, ascent, factor, coverage->data(), width, height);
        reducedFor = wanted;
        reduced = std::move(coverage);
        return reduced;
    }

private:
    const std::vector<std::uint8_t>* RowsLocked(const void* font, std::uint16_t code, Drawer draw) const {
        if (!drawn) {
            drawn = true;
            drawFailed = Bytes() > 0 && !draw(font, code, metrics, outlineLibrary ? &outline : nullptr, bits);
            // The rows are kept from here on; the outline is not needed again.
            if (outlineLibrary) {
                FT_Outline_Done(outlineLibrary->handle, &outline);
                outline = FT_Outline{};
                outlineLibrary.reset();
            }
        }
        return drawFailed ? nullptr : &bits;
    }

    mutable std::mutex mutex;  // guards what follows
    mutable bool drawn = false;
    mutable bool drawFailed = false;
    mutable std::vector<std::uint8_t> bits;
    mutable std::array<std::int32_t, 4> reducedFor{};
    mutable Coverage reduced;
};

// The glyphs a face has drawn, by pixel size and code, the least recently
// used dropped past a byte budget. The engine's fonts of one face and size
// (a text set and its sub set, a size's metrics and its drawing) share one
// drawing, and a page that shows a character again does not draw it again.
// Used under the library's lock.
class DrawnGlyphs {
public:
    static constexpr std::size_t kBudget = 8u << 20;

    // Shared: a font keeps the glyph it fetched last even after the store
    // drops it.
    using Glyph = std::shared_ptr<const DrawnGlyph>;

    Glyph Find(std::int32_t ppem, std::uint16_t code) {
        const auto known = m_index.find(KeyOf(ppem, code));
        if (known == m_index.end()) return nullptr;
        m_order.splice(m_order.begin(), m_order, known->second);
        return known->second->glyph;
    }

    void Keep(std::int32_t ppem, std::uint16_t code, Glyph glyph) {
        const std::uint64_t key = KeyOf(ppem, code);
        Forget(key);
        const std::size_t cost = CostOf(*glyph);
        m_order.push_front(Entry{key, std::move(glyph), cost});
        m_index.emplace(key, m_order.begin());
        m_bytes += cost;
        // The newest entry stays, whatever its size.
        while (m_bytes > kBudget && m_order.size() > 1) Forget(m_order.back().key);
    }

    void Clear() {
        m_index.clear();
        m_order.clear();
        m_bytes = 0;
    }

private:
    struct Entry {
        std::uint64_t key;
        Glyph glyph;
        std::size_t cost;  // as counted when kept: the outline goes once the rows are drawn
    };

    static std::uint64_t KeyOf(std::int32_t ppem, std::uint16_t code) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(ppem)) << 16 | code;
    }
    // The rows once drawn, the coverage a reduction by 4 keeps beside them
    // (an eighth of their bits, a byte each: half their bytes), the outline
    // kept until the rows are drawn, and about what an entry's records take
    // besides.
    static std::size_t CostOf(const DrawnGlyph& glyph) {
        const std::size_t outline = static_cast<std::size_t>(std::max<int>(glyph.outline.n_points, 0)) *
                                        (sizeof(FT_Vector) + 1) +
                                    static_cast<std::size_t>(std::max<int>(glyph.outline.n_contours, 0)) * 2;
        return std::size_t{glyph.Bytes()} * 3 / 2 + outline + 160;
    }

    void Forget(std::uint64_t key) {
        const auto known = m_index.find(key);
        if (known == m_index.end()) return;
        m_bytes -= known->second->cost;
        m_order.erase(known->second);
        m_index.erase(known);
    }

    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> m_index;
    std::size_t m_bytes = 0;
};

// Another handle on a face's file, for one thread at a time to draw on,
// with a size object for each pixel size drawn at.
struct DrawingHandle {
    FT_Face face = nullptr;
    std::map<std::int32_t, FT_Size> sizes;  // freed with the face

    // The size object for the em, made on first use; null when FreeType
    // refuses it.
    FT_Size SizeFor(std::int32_t ppem) {
        const auto known = sizes.find(ppem);
        if (known != sizes.end()) return known->second;
        FT_Size size = nullptr;
        if (FT_New_Size(face, &size) != 0) return nullptr;
        if (FT_Activate_Size(size) != 0 ||
            FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(ppem), static_cast<FT_UInt>(ppem)) != 0) {
            FT_Done_Size(size);
            return nullptr;
        }
        sizes.emplace(ppem, size);
        return size;
    }
};

// One face of one font file, opened once for every font of any size, its
// handles all made from the file's one mapping (which goes with the last of
// them). Fonts of the face draw side by side on handles of their own:
// FreeType lets separate faces of one library be used on separate threads
// at once, and needs the library's lock only to open and close them.
struct OpenFace {
    OpenFace(std::shared_ptr<Library> owner, FT_Face handle, std::shared_ptr<const FontFile> mapped, int faceIndex)
        : library(std::move(owner)), face(handle), file(std::move(mapped)), index(faceIndex) {}
    ~OpenFace() {
        std::lock_guard lock(library->mutex);
        for (const std::unique_ptr<DrawingHandle>& handle : idle) FT_Done_Face(handle->face);
        FT_Done_Face(face);
    }
    OpenFace(const OpenFace&) = delete;
    OpenFace& operator=(const OpenFace&) = delete;

    // A handle no other thread draws on: an idle one, or the file opened
    // again; null when it cannot be.
    std::unique_ptr<DrawingHandle> Borrow() {
        {
            std::lock_guard lock(handlesMutex);
            if (!idle.empty()) {
                std::unique_ptr<DrawingHandle> handle = std::move(idle.back());
                idle.pop_back();
                return handle;
            }
        }
        FT_Face opened = nullptr;
        {
            std::lock_guard lock(library->mutex);
            if (!file->NewFace(library->handle, index, &opened)) return nullptr;
        }
        auto handle = std::make_unique<DrawingHandle>();
        handle->face = opened;
        return handle;
    }

    void GiveBack(std::unique_ptr<DrawingHandle> handle) {
        std::lock_guard lock(handlesMutex);
        idle.push_back(std::move(handle));
    }

    std::shared_ptr<Library> library;
    FT_Face face;  // used under the library's lock
    std::shared_ptr<const FontFile> file;  // outlives every handle above
    int index;
    FaceUnits units;
    DrawnGlyphs drawn;  // under the library's lock
    std::mutex handlesMutex;
    std::vector<std::unique_ptr<DrawingHandle>> idle;  // under handlesMutex
};

FaceUnits UnitsOf(FT_Face face) {
    FaceUnits units;
    units.unitsPerEm = face->units_per_EM;
    units.maxAdvance = face->max_advance_width;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
        units.ascent = os2->usWinAscent;
        units.descent = os2->usWinDescent;
        units.averageWidth = os2->xAvgCharWidth;
    } else {
        units.ascent = face->ascender;
        units.descent = -face->descender;
        units.averageWidth = face->max_advance_width / 2;
    }
    return units;
}

// What fontconfig matched for a family name.
struct MatchedFace {
    std::string file;
    int index = 0;
    std::uint8_t charSet = kAnsiCharSet;
};

bool SupportsJapanese(FcPattern* pattern) {
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(pattern, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, kJapanese) == FcLangEqual;
}

std::optional<MatchedFace> MatchFamily(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (FcLangSet* languages = FcLangSetCreate()) {
        FcLangSetAdd(languages, kJapanese);
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        FcLangSetDestroy(languages);
    }
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<MatchedFace> found;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        found.emplace();
        found->file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found->index);
        found->charSet = SupportsJapanese(match) ? kShiftJisCharSet : kAnsiCharSet;
    }
    FcPatternDestroy(match);
    return found;
}

// The faces opened so far, by file and index, and the matches made so far, by
// the family asked for.
class Registry {
public:
    static Registry& Get() {
        static Registry registry;
        return registry;
    }

    std::optional<MatchedFace> Match(const std::string& family) {
        std::lock_guard lock(m_mutex);
        auto known = m_matches.find(family);
        if (known != m_matches.end()) return known->second;
        std::optional<MatchedFace> found = m_fontconfigReady ? MatchFamily(family) : std::nullopt;
        m_matches.emplace(family, found);
        return found;
    }

    std::shared_ptr<OpenFace> Open(const std::string& named, int index) {
        std::lock_guard lock(m_mutex);
        const std::string& file = FileBehind(named);
        const auto key = std::make_pair(file, index);
        auto known = m_faces.find(key);
        if (known != m_faces.end()) return known->second;
        std::shared_ptr<OpenFace> face = OpenNew(file, index);
        m_faces.emplace(key, face);
        return face;
    }

    bool FontconfigReady() const { return m_fontconfigReady; }

    void ReleaseFilePages() {
        std::lock_guard lock(m_mutex);
        for (const auto& [path, file] : m_files)
            if (const std::shared_ptr<const FontFile> mapped = file.lock()) mapped->ReleasePages();
    }

    void ForgetDrawnGlyphs() {
        std::lock_guard lock(m_mutex);
        std::lock_guard libraryLock(m_library->mutex);
        for (auto& [key, face] : m_faces)
            if (face) face->drawn.Clear();
    }

private:
    Registry() : m_library(std::make_shared<Library>()), m_fontconfigReady(FcInit() == FcTrue) {}

    std::shared_ptr<OpenFace> OpenNew(const std::string& file, int index) {
        if (!m_library->handle) return nullptr;
        std::shared_ptr<const FontFile> mapped = MapFile(file);
        if (!mapped) return nullptr;
        FT_Face handle = nullptr;
        {
            std::lock_guard libraryLock(m_library->mutex);
            if (!mapped->NewFace(m_library->handle, index, &handle)) return nullptr;
        }
        auto face = std::make_shared<OpenFace>(m_library, handle, std::move(mapped), index);
        if (!FT_IS_SCALABLE(handle) || handle->units_per_EM == 0) return nullptr;
        face->units = UnitsOf(handle);
        return face;
    }

    // The file a path names, links followed: the system's match may name a
    // face by a link (an alternatives link to the Gothic face) where its
    // listing names the file itself, and one file must be one face and one
    // mapping. Resolved once per path.
    const std::string& FileBehind(const std::string& named) {
        auto known = m_resolved.find(named);
        if (known != m_resolved.end()) return known->second;
        std::string file = named;
        if (char* resolved = realpath(named.c_str(), nullptr)) {
            file = resolved;
            std::free(resolved);
        }
        return m_resolved.emplace(named, std::move(file)).first->second;
    }

    // The file's mapping: the one its other faces (a collection's other
    // indices) already hold, or a new one.
    std::shared_ptr<const FontFile> MapFile(const std::string& file) {
        std::weak_ptr<const FontFile>& known = m_files[file];
        std::shared_ptr<const FontFile> mapped = known.lock();
        if (!mapped) {
            mapped = FontFile::Map(file);
            known = mapped;
        }
        return mapped;
    }

    std::mutex m_mutex;
    std::shared_ptr<Library> m_library;
    bool m_fontconfigReady;
    std::map<std::string, std::weak_ptr<const FontFile>> m_files;  // under m_mutex
    std::map<std::string, std::string> m_resolved;                 // path -> file, under m_mutex
    std::map<std::string, std::optional<MatchedFace>> m_matches;
    std::map<std::pair<std::string, int>, std::shared_ptr<OpenFace>> m_faces;
};

// One face at one size: a FreeType size object of its own on the shared face
// (drawn on under the lock when no handle of its own can be had). Glyphs are
// drawn through the face's store of drawn glyphs; the last one
// fetched is kept here as well, so that a size query followed by the fetch
// of the same code looks it up once.
class SystemFont final : public RasterFont {
public:
    SystemFont(std::shared_ptr<OpenFace> face, FT_Size size, std::int32_t ppem, std::uint8_t charSet)
        : m_face(std::move(face)), m_size(size), m_ppem(ppem),
          m_metrics(ScaleFaceMetrics(m_face->units, ppem, charSet)) {}
    ~SystemFont() override {
        std::lock_guard lock(m_face->library->mutex);
        FT_Done_Size(m_size);
    }
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    const FontMetrics& Metrics() const override { return m_metrics; }

    std::uint32_t GetGlyphOutline(std::uint16_t code, GlyphOutlineMetrics* metrics, void* buffer,
                                  std::uint32_t bufferSize) override {
        if (!m_last || m_lastCode != code) {
            m_lastCode = code;
            m_last = Lookup(code);
        }
        const DrawnGlyph& last = *m_last;
        if (last.failed) return kGlyphError;
        if (metrics) *metrics = last.metrics;
        const std::uint32_t needed = last.Bytes();
        if (needed > 0 && buffer && bufferSize >= needed) {
            const std::vector<std::uint8_t>* rows = last.Rows(this, code, DrawRows);
            if (!rows) return kGlyphError;
            std::memcpy(buffer, rows->data(), needed);
        }
        return needed;
    }

    std::optional<std::uint32_t> SharedGlyphOutline(std::uint16_t code, GlyphOutlineMetrics* metrics) override {
        const DrawnGlyphs::Glyph glyph = Lookup(code);
        if (glyph->failed) return kGlyphError;
        if (metrics) *metrics = glyph->metrics;
        return glyph->Bytes();
    }

    std::shared_ptr<const std::vector<std::uint8_t>> SharedCoverage(std::uint16_t code, std::int32_t ascent,
                                                                     std::int32_t factor, std::int32_t width,
                                                                     std::int32_t height) override {
        if (width <= 0 || height <= 0) return nullptr;
        const DrawnGlyphs::Glyph glyph = Lookup(code);
        if (glyph->failed) return nullptr;
        return glyph->Reduced(this, code, DrawRows, ascent, factor, width, height);
    }

private:
    // The code's glyph: from the face's store, or loaded (not drawn) and kept
    // there. Touches nothing of this font's own but its size, so any thread
    // may ask.
    DrawnGlyphs::Glyph Lookup(std::uint16_t code) {
        {
            std::lock_guard lock(m_face->library->mutex);
            if (DrawnGlyphs::Glyph known = m_face->drawn.Find(m_ppem, code)) return known;
        }
        auto glyph = std::make_shared<DrawnGlyph>();
        const std::shared_ptr<Library>& library = m_face->library;
        const bool loaded = OnHandle([&](FT_Face face, FT_Size size) { Load(library, face, size, code, *glyph); });
        std::lock_guard lock(m_face->library->mutex);
        if (!loaded) Load(library, m_face->face, m_size, code, *glyph);
        m_face->drawn.Keep(m_ppem, code, glyph);
        return glyph;
    }

    // Runs work(face, size) on a handle of this thread's own, outside the
    // library's lock (the same face file at the same em loads and draws the
    // same on any handle); false when no handle can be had.
    template <class Work>
    bool OnHandle(Work work) {
        std::unique_ptr<DrawingHandle> handle = m_face->Borrow();
        if (!handle) return false;
        bool done = false;
        if (FT_Size size = handle->SizeFor(m_ppem)) {
            work(handle->face, size);
            done = true;
        }
        m_face->GiveBack(std::move(handle));
        return done;
    }

    // The glyph's slot loaded for mono drawing; false when the face has no
    // outline glyph for the code.
    static bool LoadSlot(FT_Face face, FT_Size size, std::uint16_t code) {
        const char32_t character = Cp932CodeToUnicode(code);
        if (character == 0) return false;
        if (FT_Activate_Size(size) != 0) return false;
        const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
        if (glyphIndex == 0) return false;
        if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO) != 0)
            return false;
        return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }

    // The advance and the box the mono drawing will fill, which loading
    // presets, into a glyph as constructed; on a face no other thread uses
    // meanwhile.
    // The outline is kept, so that drawing it later does not load it again.
    static void Load(const std::shared_ptr<Library>& library, FT_Face face, FT_Size size, std::uint16_t code,
                     DrawnGlyph& glyph) {
        if (!LoadSlot(face, size, code)) return;
        const FT_GlyphSlot slot = face->glyph;
        glyph.metrics.cellIncX = static_cast<std::int16_t>((slot->advance.x + 32) >> 6);
        glyph.metrics.cellIncY = static_cast<std::int16_t>((slot->advance.y + 32) >> 6);
        glyph.failed = false;
        const FT_Bitmap& preset = slot->bitmap;
        if (preset.width == 0 || preset.rows == 0) return;
        glyph.metrics.blackBoxX = preset.width;
        glyph.metrics.blackBoxY = preset.rows;
        glyph.metrics.originX = slot->bitmap_left;
        glyph.metrics.originY = slot->bitmap_top;
        if (DrawsThroughSlots()) return;
        const FT_Outline& loaded = slot->outline;
        if (FT_Outline_New(library->handle, static_cast<FT_UInt>(loaded.n_points), loaded.n_contours,
                           &glyph.outline) != 0)
            return;
        glyph.outlineLibrary = library;
        if (FT_Outline_Copy(&loaded, &glyph.outline) != 0) {
            FT_Outline_Done(library->handle, &glyph.outline);
            glyph.outline = FT_Outline{};
            glyph.outlineLibrary.reset();
        }
    }

    // DrawnGlyph::Drawer: the rows of the glyph, drawn on a handle of the
    // calling thread's own (under the library's lock on the shared face when
    // none can be had); false when the drawing fails or fills another box
    // than the load gave.
    static bool DrawRows(const void* font, std::uint16_t code, const GlyphOutlineMetrics& metrics,
                         FT_Outline* outline, std::vector<std::uint8_t>& bits) {
        auto* self = const_cast<SystemFont*>(static_cast<const SystemFont*>(font));
        if (outline) return DrawOutline(self->m_face->library->handle, *outline, metrics, bits);
        bool drawn = false;
        auto draw = [&](FT_Face face, FT_Size size) { drawn = Draw(face, size, code, metrics, bits); };
        if (!self->OnHandle(draw)) {
            std::lock_guard lock(self->m_face->library->mutex);
            draw(self->m_face->face, self->m_size);
        }
        return drawn;
    }

    // The kept outline drawn as FreeType's mono renderer draws a loaded
    // glyph's: moved so that the box's bottom-left corner is the origin,
    // drawn by the outline renderers (the anti-aliasing one declines a
    // bitmap of one bit per pixel, so the mono one draws it) into rows of the
    // box's size, and moved back. The rows go straight into ours.
    static bool DrawOutline(FT_Library library, FT_Outline& outline, const GlyphOutlineMetrics& metrics,
                            std::vector<std::uint8_t>& bits) {
        const std::uint32_t pitch = GlyphBitmapPitch(metrics.blackBoxX);
        bits.assign(static_cast<std::size_t>(pitch) * metrics.blackBoxY, 0);
        FT_Bitmap target;
        FT_Bitmap_Init(&target);
        target.rows = metrics.blackBoxY;
        target.width = metrics.blackBoxX;
        target.pitch = static_cast<int>(pitch);
        target.buffer = bits.data();
        target.num_grays = 2;
        target.pixel_mode = FT_PIXEL_MODE_MONO;
        const FT_Pos shiftX = -static_cast<FT_Pos>(metrics.originX) * 64;
        const FT_Pos shiftY = (static_cast<FT_Pos>(metrics.blackBoxY) - metrics.originY) * 64;
        FT_Raster_Params params{};
        params.target = &target;
        params.source = &outline;
        params.flags = FT_RASTER_FLAG_DEFAULT;
        if (shiftX != 0 || shiftY != 0) FT_Outline_Translate(&outline, shiftX, shiftY);
        const FT_Error error = FT_Outline_Render(library, &outline, &params);
        if (shiftX != 0 || shiftY != 0) FT_Outline_Translate(&outline, -shiftX, -shiftY);
        return error == 0;
    }

    static bool Draw(FT_Face face, FT_Size size, std::uint16_t code, const GlyphOutlineMetrics& metrics,
                     std::vector<std::uint8_t>& bits) {
        if (!LoadSlot(face, size, code)) return false;
        FT_GlyphSlot slot = face->glyph;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer)
            return false;
        if (bitmap.width != metrics.blackBoxX || bitmap.rows != metrics.blackBoxY ||
            slot->bitmap_left != metrics.originX || slot->bitmap_top != metrics.originY)
            return false;
        bits = CopyRows(bitmap);
        return true;
    }

    // FreeType's rows are byte-aligned, possibly bottom-up; ours 32-bit
    // aligned, top-down.
    static std::vector<std::uint8_t> CopyRows(const FT_Bitmap& bitmap) {
        const std::uint32_t pitch = GlyphBitmapPitch(bitmap.width);
        const std::uint32_t rowBytes = (bitmap.width + 7) / 8;
        const std::size_t sourcePitch = static_cast<std::size_t>(std::abs(bitmap.pitch));
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(pitch) * bitmap.rows, 0);
        for (std::uint32_t row = 0; row < bitmap.rows; ++row) {
            const std::uint32_t sourceRow = bitmap.pitch >= 0 ? row : bitmap.rows - 1 - row;
            std::memcpy(bits.data() + static_cast<std::size_t>(row) * pitch, bitmap.buffer + sourceRow * sourcePitch,
                        rowBytes);
        }
        return bits;
    }

    std::shared_ptr<OpenFace> m_face;
    FT_Size m_size;
    std::int32_t m_ppem;
    FontMetrics m_metrics;

    std::uint16_t m_lastCode = 0;
    DrawnGlyphs::Glyph m_last;  // null before the first fetch
};

std::unique_ptr<RasterFont> OpenFaceAt(const std::shared_ptr<OpenFace>& face, std::int32_t height,
                                       std::uint8_t charSet) {
    const std::int32_t ppem = PixelsPerEm(face->units, height);
    if (ppem < 1 || ppem > kLargestEm) return nullptr;
    std::lock_guard lock(face->library->mutex);
    FT_Size size = nullptr;
    if (FT_New_Size(face->face, &size) != 0) return nullptr;
    if (FT_Activate_Size(size) != 0 ||
        FT_Set_Pixel_Sizes(face->face, static_cast<FT_UInt>(ppem), static_cast<FT_UInt>(ppem)) != 0) {
        FT_Done_Size(size);
        return nullptr;
    }
    return std::make_unique<SystemFont>(face, size, ppem, charSet);
}

// The family name to show: the Japanese one where the face has one.
std::string FamilyNameOf(FcPattern* pattern) {
    FcChar8* first = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &first) != FcResultMatch || !first) return {};
    for (int i = 0;; ++i) {
        FcChar8* language = nullptr;
        if (FcPatternGetString(pattern, FC_FAMILYLANG, i, &language) != FcResultMatch) break;
        FcChar8* name = nullptr;
        if (language && std::strcmp(reinterpret_cast<const char*>(language), "ja") == 0 &&
            FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch && name)
            return reinterpret_cast<const char*>(name);
    }
    return reinterpret_cast<const char*>(first);
}

// How far a face is from the family's regular upright face.
int DistanceFromRegular(FcPattern* pattern) {
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    return std::abs(weight - FC_WEIGHT_REGULAR) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
}

struct FamilyCandidate {
    FcPattern* regular = nullptr;
    int distance = 0;
};

FontFamily DescribeFamily(const std::string& cp932Name, FcPattern* face) {
    FontFamily family;
    family.name = cp932Name;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(face, FC_SPACING, 0, &spacing);
    family.fixedPitch = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetInteger(face, FC_INDEX, 0, &index);
    if (FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch && file) {
        if (std::shared_ptr<OpenFace> open = Registry::Get().Open(reinterpret_cast<const char*>(file), index))
            family.metrics = ScaleFaceMetrics(open->units, 16, kShiftJisCharSet);
    }
    return family;
}

}  // namespace

std::unique_ptr<RasterFont> OpenSystemFont(std::string_view utf8Face, std::int32_t height) {
    Registry& registry = Registry::Get();
    const std::optional<MatchedFace> match = registry.Match(std::string(utf8Face));
    if (!match) return nullptr;
    const std::shared_ptr<OpenFace> face = registry.Open(match->file, match->index);
    if (!face) return nullptr;
    return OpenFaceAt(face, height, match->charSet);
}

void ForgetSystemGlyphs() { Registry::Get().ForgetDrawnGlyphs(); }
void ReleaseSystemFontPages() { Registry::Get().ReleaseFilePages(); }

void PrepareSystemFonts() { Registry::Get(); }

void PrepareSystemFace(std::string_view utf8Face) {
    Registry& registry = Registry::Get();
    if (const std::optional<MatchedFace> match = registry.Match(std::string(utf8Face)))
        registry.Open(match->file, match->index);
}
void DrawSystemGlyphsThroughSlotsForTesting(bool throughSlots) { g_drawThroughSlots = throughSlots; }

std::vector<FontFamily> ListSystemFamilies() {
    std::vector<FontFamily> families;
    if (!Registry::Get().FontconfigReady()) return families;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FILE, FC_INDEX, FC_WEIGHT,
                                            FC_SLANT, nullptr);
    if (FcLangSet* languages = FcLangSetCreate()) {
        FcLangSetAdd(languages, kJapanese);
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        FcLangSetDestroy(languages);
    }
    FcFontSet* faces = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    if (!faces) return families;

    // Family name (UTF-8) → its face nearest to regular, in the order met;
    // every name of a family (in any language) → the name it is listed by.
    std::vector<std::pair<std::string, FamilyCandidate>> candidates;
    std::map<std::string, std::string> listedAs;
    for (int i = 0; i < faces->nfont; ++i) {
        FcPattern* face = faces->fonts[i];
        const std::string name = FamilyNameOf(face);
        if (name.empty()) continue;
        FcChar8* other = nullptr;
        for (int n = 0; FcPatternGetString(face, FC_FAMILY, n, &other) == FcResultMatch; ++n)
            if (other) listedAs.emplace(reinterpret_cast<const char*>(other), name);
        const int distance = DistanceFromRegular(face);
        auto known = std::find_if(candidates.begin(), candidates.end(),
                                  [&](const auto& candidate) { return candidate.first == name; });
        if (known == candidates.end())
            candidates.push_back({name, FamilyCandidate{face, distance}});
        else if (distance < known->second.distance)
            known->second = FamilyCandidate{face, distance};
    }
    const auto candidateNamed = [&candidates](const std::string& name) {
        return std::find_if(candidates.begin(), candidates.end(),
                            [&name](const auto& candidate) { return candidate.first == name; });
    };
    for (const auto& [name, candidate] : candidates) {
        const std::string cp932 = Utf8ToCp932(name);
        if (Cp932ToUtf8(cp932) != name) continue;  // not writable in CP932
        families.push_back(DescribeFamily(cp932, candidate.regular));
    }
    // The names the game asks for draw with the family standing in for them,
    // so they are offered where that family is installed, as fonts of their
    // own: a setting that holds one finds it in the list.
    for (const FaceAlias& alias : FaceAliases()) {
        const std::string asked(reinterpret_cast<const char*>(alias.asked.data()), alias.asked.size());
        const auto standIn = listedAs.find(std::string(reinterpret_cast<const char*>(alias.family.data()),
                                                       alias.family.size()));
        if (standIn == listedAs.end() || candidateNamed(asked) != candidates.end()) continue;
        const auto candidate = candidateNamed(standIn->second);
        if (candidate == candidates.end()) continue;
        families.push_back(DescribeFamily(Utf8ToCp932(asked), candidate->second.regular));
    }
    FcFontSetDestroy(faces);
    return families;
}

}  // namespace platform::font_detail
