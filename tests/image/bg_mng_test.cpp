// KLibBgMng: pictures loaded by name through the virtual file system from a
// folder of fixture files written by the codecs' savers, composites, the
// shared picture cache, stream loads and the error box.
#include "image/klib_bg_mng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "image/bg_codec.h"
#include "image/klib_bg.h"
#include "kernel/if_singleton.h"
#include "platform/text/cp932.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/jpeg_files.h"
#include "tests/image/picture_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both have an alpha byte of 0, which is how the pixels of a picture without alpha read back in
// these tests.
const std::uint32_t kRed = 0x00FF0000u, kBlue = 0x000000FFu;

// The folder the tests' pictures lie in, mounted as "pic".
class PictureFolder {
public:
    // create_directory returns false for a folder that already exists, so the loop runs until it
    // has made a new one that no other test run shares. Each test builds its own folder and mounts
    // it under "pic" again, so "pic" has to lead to the newest one.
    PictureFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        do {
            m_path = base / ("engine-bgmng-test-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(m_path));
        std::filesystem::create_directory(m_path / "bg");
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        EXPECT_NE(streams, nullptr);
        if (streams) streams->Mount("pic", (m_path.string() + "/").c_str());
    }
    ~PictureFolder() {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Two copies would own one folder, and the first to go would delete it under the other.
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    // name: CP932, as the engine spells it; the file gets its UTF-8 name.
    void Write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Remove(const std::string& name) const { std::filesystem::remove(PathOf(name)); }

private:
    std::filesystem::path PathOf(const std::string& name) const {
        const std::string utf8 = platform::Cp932ToUtf8(name);
        // A path built from a u8string is taken as UTF-8 whatever the locale, so names with
        // Japanese characters reach the file system unchanged.
        return m_path / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    }
    std::filesystem::path m_path;
};

// Pictures are encoded in memory first, so a test can cut the bytes or write them under an
// extension that does not match.
Bytes SavedBytes(const CLSID& saverClass, IKBg& picture) {
    ref_ptr<IKBgSaver> saver;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(saverClass, saver.GetOutAddress()), S_OK);
    auto stream = ref_ptr<KLibMemStream>::New();
    // Every HRESULT that is not negative means success, so the check is not tied to S_OK.
    EXPECT_GE(saver->Save(stream.Get(), &picture, nullptr), 0);
    Bytes bytes(stream->GetSize());
    stream->Seek(0);
    stream->Read(bytes.data(), stream->GetSize());
    return bytes;
}

Bytes Png(IKBg& picture) { return SavedBytes(CLSID_KLibPNGSaver, picture); }
Bytes Jpeg(IKBg& picture) { return SavedBytes(CLSID_KLibJPEGSaver, picture); }

// A 24-bit bottom-up Windows bitmap of one colour.
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint32_t colour) {
    // Rows of a bitmap are padded to a multiple of four bytes: a width of 3 gives 9 bytes of
    // colour and a stride of 12, a width of 2 gives 6 and 8.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t size = 54 + stride * static_cast<std::uint32_t>(height);
    Bytes b(size, 0);
    // Writes the low byte first, the order the bitmap format uses for its numbers and also for a
    // pixel's blue, green and red.
    auto put = [&b](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    // The pixels begin at byte 54, behind the file header of 14 bytes and the info header of 40,
    // whose size follows at byte 14.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    // A positive height means that the rows are stored from the bottom up. With one colour the
    // order does not show in the result.
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) put(54 + y * stride + x * 3, colour, 3);
    return b;
}

// The texts in the order in which the boxes were asked for, so a test can check their number as
// well as their wording.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) texts.push_back(call.text);
    return texts;
}

class BgMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = ref_ptr<KLibBgMng>::New();
        // The cache is the process's: every test starts from an empty one.
        manager->ClearCash();
        // Has to follow ClearCash, which leaves the limit at 0; with that limit, idle pictures
        // would be dropped at the next trim.
        manager->SetCashSize(KLibBgMng::kCashLimit);
        platform::ClearRecordedMessageBoxes();
    }
    // Undoes the limits and entries a test has set, since the cache lives on after this manager.
    void TearDown() override {
        manager->ClearCash();
        manager->SetCashSize(KLibBgMng::kCashLimit);
    }

    // Turns the raw output into a reference that releases itself. ResetCom takes its own reference
    // and the Release gives back the one Load handed out, so the picture ends up held once by the
    // caller.
    ref_ptr<IKBg> Load(const char* name) {
        IKBg* raw = nullptr;
        if (manager->Load(name, &raw, KLibBgMng::kCacheFlag) != S_OK) return {};
        ref_ptr<IKBg> picture;
        picture.ResetCom(raw);
        raw->Release();
        return picture;
    }
    // FindCash hands out a reference, which is given back at once so that the question does not
    // keep the picture in use. A stowed picture gets its pixels back through FindCash, so asking
    // here can change that state.
    bool Cached(const char* name) {
        IKBg* raw = nullptr;
        if (manager->FindCash(name, &raw) != S_OK) return false;
        raw->Release();
        return true;
    }

    // Declared before the manager and therefore destroyed after it, so the files are still there
    // while the manager and its decodes go away.
    PictureFolder folder;
    ref_ptr<KLibBgMng> manager;
};

TEST_F(BgMngTest, ANameLoadedTwiceIsTheSamePictureWithoutOpeningAgain) {
    folder.Write("one.png", Png(*PictureOf(3, 2, false, kRed)));
    ref_ptr<IKBg> first = Load("pic/one.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(PixelAt(*first, 2, 1), kRed);
    // With the file gone, a second load can succeed only from the cache.
    folder.Remove("one.png");
    ref_ptr<IKBg> second = Load("pic/one.png");
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(BgMngTest, ANameWithoutExtensionIsEnteredAndFoundWithPng) {
    folder.Write("x.png", Png(*PictureOf(2, 2, true, 0x80112233u)));
    ref_ptr<IKBg> first = Load("pic/x");
    ASSERT_TRUE(first);
    EXPECT_TRUE(Cached("pic/x.png"));
    folder.Remove("x.png");
    // The key is the name with ".png" added, so the short and the full spelling lead to one entry
    // and one picture.
    EXPECT_EQ(Load("pic/x").Get(), first.Get());
    EXPECT_EQ(Load("pic/x.png").Get(), first.Get());
}

TEST_F(BgMngTest, AMissingFileIsLookedForUnderTheOtherExtensionsInTableOrder) {
    folder.Write("a.png", Png(*PictureOf(2, 2, false, kRed)));
    ref_ptr<IKBg> viaJpg = Load("pic/a.jpg");
    ASSERT_TRUE(viaJpg);
    EXPECT_EQ(PixelAt(*viaJpg, 0, 0), kRed);
    // The entry carries the name that was asked for and not that of the file that was found. A
    // later load of "pic/a.png" would therefore not find it.
    EXPECT_TRUE(Cached("pic/a.jpg"));
    EXPECT_FALSE(Cached("pic/a.png"));

    folder.Write("b.jpg", Jpeg(*PictureOf(8, 8, false, kBlue)));
    folder.Write("b.png", Png(*PictureOf(2, 2, false, kRed)));
    ref_ptr<IKBg> viaBmp = Load("pic/b.bmp");
    ASSERT_TRUE(viaBmp);
    // Both replacements for the missing bitmap exist; the width of 2 says that the PNG was taken,
    // as the JPEG is 8 wide. PNG thus comes before JPEG in the search.
    EXPECT_EQ(viaBmp->GetExtent()->width, 2);

    folder.Write("c.bmp", Bmp(3, 2, kBlue));
    ref_ptr<IKBg> bitmap = Load("pic/c");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(PixelAt(*bitmap, 2, 1), kBlue);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(BgMngTest, AnExtensionOutsideTheTableFailsQuietlyToTheDebugTrace) {
    // The file does exist under exactly this name. The load still fails, because extensions are
    // compared by case and "PNG" is not in the table.
    folder.Write("a.PNG", Png(*PictureOf(2, 2, false, kRed)));
    // The trace has to be switched on before the load and is switched off again below, so that
    // other tests in the process stay quiet.
    setenv("ENGINE_DEBUG_TRACE", "1", 1);
    for (const char* name : {"pic/a.PNG", "pic/a.jpeg"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Load(name)) << name;
        const std::string trace = testing::internal::GetCapturedStderr();
        // The trace comes out as UTF-8, so the expected text is converted before it is searched
        // for.
        EXPECT_NE(trace.find(platform::Cp932ToUtf8(std::string("取り扱えないファイルタイプです (") + name + ")")),
                  std::string::npos)
            << trace;
    }
    unsetenv("ENGINE_DEBUG_TRACE");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(BgMngTest, FailuresShowTheirBoxAndLeaveOutAndCacheAlone) {
    Bytes cut = Png(*PictureOf(64, 64, true, 0x80FF8040u));
    // Half a file keeps its beginning, so CanLoad accepts it and the failure comes from Load,
    // which has a box of its own.
    cut.resize(cut.size() / 2);
    folder.Write("cut.png", cut);
    // The extension chooses the loader, so JPEG data under a PNG name goes to the PNG loader and
    // is refused by CanLoad.
    folder.Write("jpeg.png", Jpeg(*PictureOf(8, 8, false, kBlue)));
    const jpeg_files::Layout cmyk{.components = 4, .inputSpace = JCS_CMYK, .fileSpace = JCS_CMYK};
    folder.Write("cmyk.jpg", jpeg_files::Encode(cmyk, jpeg_files::SampleRows(cmyk, [](std::uint32_t x, std::uint32_t) {
                                                    return x * 0x01020304u;
                                                })));
    struct Case {
        const char* name;
        const char* box;
    };
    // A file that cannot be opened is named without its extension, since several were tried. The
    // name with percent signs must appear letter for letter, so it may not serve as a format
    // string on the way to the box. The number 80004005 is E_FAIL in hexadecimal.
    const Case cases[] = {
        {"pic/nothere.png", "ファイルがオープンできません (pic/nothere)"},
        {"pic/jpeg.png", "ファイルが異常です CanLoad (80004005)"},
        {"pic/cmyk.jpg", "ファイルが異常です CanLoad (80004005)"},  // a JPEG the loader cannot decode
        {"pic/cut.png", "ロード失敗 Load (80004005)"},
        {"pic/100%s%n.png", "ファイルがオープンできません (pic/100%s%n)"},
        {"../x.png", "ファイルがオープンできません (../x)"},
        {"/etc/x.png", "ファイルがオープンできません (/etc/x)"},
    };
    // Started ahead on a worker or not, the load reports the same failure,
    // once, and the worker shows nothing of its own.
    for (const bool ahead : {false, true}) {
        for (const Case& c : cases) {
            platform::ClearRecordedMessageBoxes();
            if (ahead) manager->LoadAhead(c.name);
            // An address that is compared and not followed; a failed load must leave the caller's
            // pointer as it was.
            IKBg* untouched = reinterpret_cast<IKBg*>(0x1);
            EXPECT_EQ(manager->Load(c.name, &untouched, KLibBgMng::kCacheFlag), E_FAIL) << c.name << ahead;
            EXPECT_EQ(untouched, reinterpret_cast<IKBg*>(0x1)) << c.name << ahead;
            // The whole list is compared, so a second box from the worker or from a repeated
            // attempt would fail the case.
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box}) << c.name << ahead;
            EXPECT_FALSE(Cached(c.name)) << c.name << ahead;
        }
    }
}

// A picture decoded ahead on a worker is the one a load in place gives:
// pixels, size, alpha and info entries, entered under the same key. The
// file is removed before the load, so the load can only have taken the
// worker's picture.
TEST_F(BgMngTest, APictureDecodedAheadIsThePictureDecodedInPlace) {
    // The two factors are odd-looking on purpose for the check only: they make neighbours differ
    // in all channels, so swapped rows, columns or channels would show when the pixels are
    // compared.
    const auto painted = [](std::int32_t width, std::int32_t height, bool hasAlpha) {
        ref_ptr<IKBg> picture = NewPicture(width, height, hasAlpha);
        Paint(*picture, [](std::int32_t x, std::int32_t y) {
            return static_cast<std::uint32_t>(x) * 0x01070B13u + static_cast<std::uint32_t>(y) * 0x0D110305u;
        });
        return picture;
    };
    ref_ptr<IKBg> withInfo = painted(37, 21, true);
    ref_ptr<IKBuffer> info = CreateBuffer(3);
    std::memcpy(info->GetPointer(), "abc", 3);
    // The entry travels inside the PNG, so the comparison below also covers what the saver writes
    // beside the pixels.
    withInfo->SetInfo("note", info.Get());
    struct Case {
        const char* file;
        Bytes bytes;
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"alpha.png", Png(*withInfo), "pic/alpha.png", "pic/alpha.png"},
        {"plain.png", Png(*PictureOf(64, 3, false, kBlue)), "pic/plain", "pic/plain.png"},
        {"photo.jpg", Jpeg(*painted(40, 24, false)), "pic/photo.jpg", "pic/photo.jpg"},
    };
    for (const Case& c : cases) {
        folder.Write(c.file, c.bytes);
        const ref_ptr<IKBg> inPlace = Load(c.name);
        ASSERT_TRUE(inPlace) << c.name;
        // Empties the cache so that the next load has to get a new picture; the limit is then
        // restored, because ClearCash sets it to 0.
        manager->ClearCash();
        manager->SetCashSize(KLibBgMng::kCashLimit);

        manager->LoadAhead(c.name);
        // The file goes as soon as LoadAhead returns, so by then the manager must already have
        // hold of what the worker is going to read.
        folder.Remove(c.file);
        const ref_ptr<IKBg> ahead = Load(c.name);
        ASSERT_TRUE(ahead) << c.name;
        // The first picture is still held, so its address cannot have been used again, and a
        // different pointer really means a second decode.
        EXPECT_NE(ahead.Get(), inPlace.Get()) << c.name;
        EXPECT_EQ(ahead->GetExtent()->width, inPlace->GetExtent()->width) << c.name;
        EXPECT_EQ(ahead->GetExtent()->height, inPlace->GetExtent()->height) << c.name;
        EXPECT_EQ(ahead->HasAlpha(), inPlace->HasAlpha()) << c.name;
        EXPECT_EQ(PixelsOf(*ahead), PixelsOf(*inPlace)) << c.name;
        EXPECT_TRUE(Cached(c.key)) << c.name;
        // Taking the worker's picture must also enter it in the cache; with the file gone, this
        // load has no other source.
        EXPECT_EQ(Load(c.name).Get(), ahead.Get()) << c.name;
        IKBuffer* note = nullptr;
        // Runs for the pictures that carry the entry and is passed over for those without it.
        if (inPlace->GetInfo("note", &note) == S_OK) {
            const std::string expected(static_cast<const char*>(note->GetPointer()), note->GetSize());
            note->Release();
            ASSERT_EQ(ahead->GetInfo("note", &note), S_OK) << c.name;
            EXPECT_EQ(std::string(static_cast<const char*>(note->GetPointer()), note->GetSize()), expected);
            note->Release();
        }
    }
    EXPECT_TRUE(BoxTexts().empty());

    // A decode no load takes goes with the manager.
    folder.Write("unused.png", Png(*PictureOf(8, 8, false, kRed)));
    // Nothing waits for this decode, so it may still be running when the test ends and the manager
    // is destroyed.
    manager->LoadAhead("pic/unused.png");
}

// In CP932 both ソ (0x83 0x5C) and 表 (0x95 0x5C) end in the byte of a backslash. A search for the
// last separator that goes byte by byte would cut the name in the middle of the character, so the
// manager has to step over double-byte characters. The two files differ in size to show which one
// was found.
TEST_F(BgMngTest, ADoubleByteCharacterEndingInBackslashIsNotAFolder) {
    folder.Write("ソ.png", Png(*PictureOf(2, 1, false, kBlue)));
    folder.Write("bg/ソ表.png", Png(*PictureOf(1, 2, false, kRed)));
    ref_ptr<IKBg> plain = Load("pic/ソ");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetExtent()->width, 2);
    ref_ptr<IKBg> inFolder = Load("pic/bg/ソ表");
    ASSERT_TRUE(inFolder);
    EXPECT_EQ(inFolder->GetExtent()->height, 2);
}

// b: opaque blue on its left column, transparent elsewhere.
ref_ptr<IKBg> HalfCovered(std::int32_t width, std::int32_t height) {
    ref_ptr<IKBg> picture = NewPicture(width, height, true);
    Paint(*picture, [](std::int32_t x, std::int32_t) { return x == 0 ? 0xFF0000FFu : 0x00000000u; });
    return picture;
}

// b drawn over a copy of a, as the picture blit draws.
ref_ptr<IKBg> Over(IKBg& a, IKBg& b) {
    ref_ptr<IKBg> copy = NewPicture();
    copy->CopyFrom(&a);
    copy->Blt(&b, 0, 0, 255, nullptr, nullptr, nullptr, kBltNormal);
    return copy;
}

// Covers how names with "+" are taken apart, which parts go to the cache and which folder the
// later parts are looked for in.
TEST_F(BgMngTest, APlusDrawsTheSecondPartOverACopyOfTheFirst) {
    folder.Write("a.png", Png(*PictureOf(3, 2, false, kRed)));
    folder.Write("b.png", Png(*HalfCovered(3, 2)));
    folder.Write("c.png", Png(*PictureOf(1, 1, false, 0x0000FF00u)));
    folder.Write("bg/a.png", Png(*PictureOf(3, 2, false, kRed)));
    folder.Write("bg/b.png", Png(*HalfCovered(3, 2)));
    ref_ptr<IKBg> a = Load("pic/a.png");
    ref_ptr<IKBg> b = Load("pic/b.png");
    ref_ptr<IKBg> c = Load("pic/c.png");
    ASSERT_TRUE(a && b && c);

    ref_ptr<IKBg> over = Load("pic/a+b.png");
    ASSERT_TRUE(over);
    EXPECT_EQ(FirstDifference(*over, PixelsOf(*Over(*a, *b))), "");
    // The left column is covered by opaque blue, while the pixel at (2, 1) lies under a
    // transparent one and stays red.
    EXPECT_NE(PixelAt(*over, 0, 1), kRed);
    EXPECT_EQ(PixelAt(*over, 2, 1), kRed);
    // The parts are entered in the cache, the finished composite is not. Each load of the
    // composite name therefore draws a new picture, and a caller may change it without touching
    // another's.
    EXPECT_FALSE(Cached("pic/a+b.png"));
    EXPECT_TRUE(Cached("pic/a.png"));
    EXPECT_TRUE(Cached("pic/b.png"));
    EXPECT_NE(Load("pic/a+b.png").Get(), over.Get());

    // a with the composite b+c over it.
    ref_ptr<IKBg> three = Load("pic/a+b+c");
    ASSERT_TRUE(three);
    // The name is split at its first "+", and the rest is a composite again. The expected picture
    // is built the same way, from the inside out.
    EXPECT_EQ(FirstDifference(*three, PixelsOf(*Over(*a, *Over(*b, *c)))), "");

    // The folder is written once, before the first part, and holds for the second part too; both
    // entries carry the full path.
    ref_ptr<IKBg> inFolder = Load("pic/bg/a+b");
    ASSERT_TRUE(inFolder);
    EXPECT_TRUE(Cached("pic/bg/a.png"));
    EXPECT_TRUE(Cached("pic/bg/b.png"));

    // The "+" splits first: the mask composite a*b, then c over it.
    ref_ptr<IKBg> mixed = Load("pic/a*b+c");
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->HasAlpha());
    // c is 1 x 1 and opaque, so it covers just the corner with green. Below it, at (0, 1), is a's
    // red with the alpha 255 of b, and at (2, 1) the same red with b's alpha 0.
    EXPECT_EQ(PixelAt(*mixed, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(*mixed, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(*mixed, 2, 1), 0x00FF0000u);

    // A part that does not load fails the whole name.
    platform::ClearRecordedMessageBoxes();
    EXPECT_FALSE(Load("pic/a+none"));
    // The box names the missing part and not the composite, and it comes once.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ファイルがオープンできません (pic/none)"});
}

TEST_F(BgMngTest, AStarTakesTheSecondPartsAlpha) {
    ref_ptr<IKBg> a = NewPicture(4, 3, false);
    // Every pixel has its own colour, for example 0x00400002 at (3, 2), so a mask that shifted or
    // changed the colours would be noticed.
    Paint(*a, [](std::int32_t x, std::int32_t y) { return 0x00100000u * std::uint32_t(x + 1) | std::uint32_t(y); });
    folder.Write("a.png", Png(*a));
    ref_ptr<IKBg> small = NewPicture(2, 2, true);
    // The alphas are 40, 140, 50 and 150, all different. The colour 0x123456 is there to show that
    // nothing but the alpha is taken from the mask.
    Paint(*small, [](std::int32_t x, std::int32_t y) { return std::uint32_t(40 + 100 * x + 10 * y) << 24 | 0x123456u; });
    folder.Write("small.png", Png(*small));
    folder.Write("plain.png", Png(*PictureOf(4, 3, false, kBlue)));

    ref_ptr<IKBg> masked = Load("pic/a*small");
    ASSERT_TRUE(masked);
    EXPECT_TRUE(masked->HasAlpha());
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            // The mask covers 2 x 2 of the 4 x 3 pixels. Outside it the result is transparent, but
            // the colours of a stay in place.
            const std::uint32_t alpha = x < 2 && y < 2 ? std::uint32_t(40 + 100 * x + 10 * y) : 0u;
            EXPECT_EQ(PixelAt(*masked, x, y), (PixelAt(*a, x, y) & 0xFFFFFFu) | alpha << 24) << x << ", " << y;
        }
    }
    // A mask without alpha: its alpha bytes, 0, make the result transparent.
    ref_ptr<IKBg> clear = Load("pic/a*plain");
    ASSERT_TRUE(clear);
    for (std::uint32_t pixel : PixelsOf(*clear)) EXPECT_EQ(pixel >> 24, 0u);
    EXPECT_FALSE(Cached("pic/a*small"));
}

TEST_F(BgMngTest, AStarWhosePartIsMissingIsTriedAsAPlainName) {
    folder.Write("a.png", Png(*PictureOf(2, 2, false, kRed)));
    EXPECT_FALSE(Load("pic/a*gone"));
    // Two boxes in order: first the part that is missing, then the whole name, which is tried as a
    // file because a star may be part of a file's name.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ファイルがオープンできません (pic/gone)",
                                                    "ファイルがオープンできません (pic/a*gone)"}));
    // With a file of the whole name, that file is the picture.
    folder.Write("a*gone.png", Png(*PictureOf(5, 1, false, kBlue)));
    ref_ptr<IKBg> plain = Load("pic/a*gone");
    ASSERT_TRUE(plain);
    // A width of 5 belongs to the file with the star in its name; a.png is 2 wide.
    EXPECT_EQ(plain->GetExtent()->width, 5);
}

TEST_F(BgMngTest, ADeeplyNestedCompositeFailsWithoutRunningTheStackOut) {
    folder.Write("a.png", Png(*PictureOf(1, 1, false, kRed)));
    std::string name = "pic/a";
    // Every "+" adds one level of nesting, so the name asks for 5000 levels. The depth has to be
    // limited, or the calls would use up the stack.
    for (int i = 0; i < 5000; ++i) name += "+a";
    EXPECT_FALSE(Load(name.c_str()));
    // Nested within the limit, the same parts make a picture.
    name = "pic/a";
    // 20 levels lie within the limit, so the failure above is due to the depth and not to repeated
    // parts.
    for (int i = 0; i < 20; ++i) name += "+a";
    EXPECT_TRUE(Load(name.c_str()));
}

// A stream has no name and no extension, so the loader must be found by asking each one whether it
// knows the data.
TEST_F(BgMngTest, StreamLoadsProbeTheLoaders) {
    ref_ptr<IKBg> source = PictureOf(3, 3, true, 0x80FFFFFFu);
    for (const Bytes& file : {Png(*source), Jpeg(*source), Bmp(3, 3, kBlue)}) {
        auto stream = ref_ptr<KLibMemStream>::New();
        stream->Write(file.data(), static_cast<std::uint32_t>(file.size()));
        stream->Seek(0);
        IKBg* raw = nullptr;
        ASSERT_EQ(manager->LoadStream(stream.Get(), &raw), S_OK);
        EXPECT_EQ(raw->GetExtent()->width, 3);
        raw->Release();
    }
    const Bytes garbage(100, 0x42);
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write(garbage.data(), 100);
    stream->Seek(0);
    IKBg* untouched = reinterpret_cast<IKBg*>(0x1);
    EXPECT_EQ(manager->LoadStream(stream.Get(), &untouched), E_FAIL);
    EXPECT_EQ(manager->LoadStreamWithCash(stream.Get(), &untouched, "[k:garbage]", 5), E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<IKBg*>(0x1));
    // Failures of stream loads are told by the result alone; loads by name show a box as well.
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(Cached("[k:garbage]"));
}

TEST_F(BgMngTest, AStreamLoadedUnderAKeyComesFromTheCacheTheSecondTime) {
    const Bytes file = Png(*PictureOf(4, 4, false, kRed));
    auto stream = ref_ptr<KLibMemStream>::New();
    stream->Write(file.data(), static_cast<std::uint32_t>(file.size()));
    stream->Seek(0);
    IKBg* first = nullptr;
    ASSERT_EQ(manager->LoadStreamWithCash(stream.Get(), &first, "[stand:face]", 5), S_OK);
    // No loader could make a picture from an empty stream, so the second success proves that the
    // key is looked up before the stream is read.
    auto empty = ref_ptr<KLibMemStream>::New();
    IKBg* second = nullptr;
    ASSERT_EQ(manager->LoadStreamWithCash(empty.Get(), &second, "[stand:face]", 5), S_OK);
    EXPECT_EQ(second, first);
    // Both calls gave out a reference to the same picture, so it has to be released twice.
    first->Release();
    second->Release();
}

// After ClearCash the limit is 0: a picture its user has let go is dropped
// at the next trim and decoded again on the next request.
TEST_F(BgMngTest, ClearCashDropsThePicturesUntilALimitIsGivenAgain) {
    folder.Write("a.png", Png(*PictureOf(2, 2, false, kRed)));
    ref_ptr<IKBg> held = Load("pic/a.png");
    ASSERT_TRUE(held);
    manager->ClearCash();
    EXPECT_FALSE(Cached("pic/a.png"));
    ASSERT_TRUE(Load("pic/a.png"));
    held.Reset();
    // The entry is still there although nobody else holds the picture: FindCash looks it up
    // without trimming first.
    EXPECT_TRUE(Cached("pic/a.png"));
    folder.Remove("a.png");
    // Load trims before it searches, so the idle picture goes at the limit of 0 and the missing
    // file makes the load fail.
    EXPECT_FALSE(Load("pic/a.png"));

    folder.Write("a.png", Png(*PictureOf(2, 2, false, kRed)));
    // The picture takes 2 * 2 * 4 = 16 bytes, so it fits within 100 and survives the trim of the
    // next load.
    manager->SetCashSize(100);
    ASSERT_TRUE(Load("pic/a.png"));
    folder.Remove("a.png");
    EXPECT_TRUE(Load("pic/a.png"));
}

TEST_F(BgMngTest, CacheKeysTakeTheBasePathOnlyForLoadsByName) {
    folder.Write("bg/a.png", Png(*PictureOf(5, 3, false, kRed)));
    manager->SetBasePath("pic/bg/");
    ref_ptr<IKBg> loaded = Load("a.png");
    ASSERT_TRUE(loaded);
    // The base path becomes part of the key, so pictures of the same name from different base
    // paths do not replace one another.
    EXPECT_TRUE(Cached("pic/bg/a.png"));
    EXPECT_FALSE(Cached("a.png"));

    ref_ptr<IKBg> derived = PictureOf(10, 7, false, 0);
    // AddCash and FindCash use the key exactly as given, so derived pictures can be found whatever
    // base path is set.
    EXPECT_EQ(manager->AddCash("boke_bg:1:2", derived.Get(), 5), S_OK);
    IKBg* found = nullptr;
    ASSERT_EQ(manager->FindCash("boke_bg:1:2", &found), S_OK);
    EXPECT_EQ(found, derived.Get());
    found->Release();
    EXPECT_EQ(manager->FindCash("pic/bg/boke_bg:1:2", &found), E_FAIL);

    // Sizes are width x height x 4: 60 + 280 bytes.
    ref_ptr<IKIfCash1> cache;
    ASSERT_EQ(GetInterfaceMng()->QueryInstance(IID_IKIfCash1, cache.GetOutAddress()), S_OK);
    manager->SetCashSize(1);  // past the limit: the trim walks
    manager->TrimCash();
    IfCashStats stats{};
    cache->GetStats(&stats);
    // 5 * 3 * 4 = 60 for the loaded picture and 10 * 7 * 4 = 280 for the derived one. The sum is
    // gathered while the trim walks the entries, which is why the limit was lowered to 1 first.
    EXPECT_EQ(stats.sizeSeen, 340u);
    // Null takes the base path away again, and the bare name then leads to no file.
    manager->SetBasePath(nullptr);
    EXPECT_FALSE(Load("a.png"));
}

// LoadFile shares the base path with Load but goes past the cache, so it enters nothing and each
// call reads the file.
TEST_F(BgMngTest, LoadFileReadsBehindTheBasePathWithoutTheCache) {
    folder.Write("f.bmp", Bmp(2, 2, kRed));
    manager->SetBasePath("pic/");
    IKBg* raw = nullptr;
    ASSERT_EQ(manager->LoadFile("f.bmp", &raw), S_OK);
    EXPECT_EQ(PixelAt(*raw, 1, 1), kRed);
    raw->Release();
    EXPECT_FALSE(Cached("pic/f.bmp"));
    EXPECT_EQ(manager->LoadFile("none.bmp", &raw), E_FAIL);
}

TEST_F(BgMngTest, ManagersShareOneCacheAndEachSetsItsLimit) {
    manager->SetCashSize(7);
    // Making a manager sets the shared limit to its default, so the 7 given through the first one
    // is lost. Code that wants its own limit has to set it after the last manager is made.
    auto second = ref_ptr<KLibBgMng>::New();
    ref_ptr<IKIfCash1> cache;
    ASSERT_EQ(GetInterfaceMng()->QueryInstance(IID_IKIfCash1, cache.GetOutAddress()), S_OK);
    EXPECT_EQ(cache->GetLimit(), KLibBgMng::kCashLimit);
    ref_ptr<IKBg> picture = PictureOf(1, 1, false, 0);
    manager->AddCash("shared", picture.Get(), 5);
    IKBg* found = nullptr;
    ASSERT_EQ(second->FindCash("shared", &found), S_OK);
    EXPECT_EQ(found, picture.Get());
    found->Release();
}

// Pictures only the cache holds are stowed (before a decode, or when asked),
// and a load of the name gives the same picture back with every pixel; a
// picture still held elsewhere, or whose pixels do not repeat, keeps its
// block.
TEST_F(BgMngTest, PicturesOnlyTheCacheHoldsAreStowedAndComeBackWhole) {
    // Two flat areas whose pixels repeat, so the picture can be packed into less room.
    const auto panel = [](std::int32_t x, std::int32_t y) { return x < 200 && y > 300 ? 0xC0102030u : 0xFF808080u; };
    ref_ptr<IKBg> idleSource = NewPicture(640, 480, true);
    Paint(*idleSource, panel);
    folder.Write("idle.png", Png(*idleSource));
    folder.Write("held.png", Png(*PictureOf(640, 480, true, 0xFF204060u)));
    ref_ptr<IKBg> noise = NewPicture(400, 400, true);
    // The products wrap round in 32 bits and scatter the values, so neighbouring pixels do not
    // repeat and there is nothing to gain from packing.
    Paint(*noise, [](std::int32_t x, std::int32_t y) { return 0xFF000000u | (x * 2654435761u ^ y * 40503u); });
    folder.Write("noise.png", Png(*noise));
    folder.Write("next.png", Png(*PictureOf(8, 8, false, kRed)));

    ref_ptr<IKBg> idle = Load("pic/idle.png");
    ref_ptr<IKBg> held = Load("pic/held.png");
    ref_ptr<IKBg> noisy = Load("pic/noise.png");
    ASSERT_TRUE(idle && held && noisy);
    // Copied while the pixels are still in place, to compare with what comes back after the
    // stowing.
    const std::vector<std::uint32_t> idlePixels = PixelsOf(*idle);
    // Still alive through the cache's reference once these go.
    auto* idleObject = static_cast<KLibBg*>(idle.Get());
    // Plain pointers on purpose: another reference would count as a user, and the picture would
    // then not be idle.
    auto* noisyObject = static_cast<KLibBg*>(noisy.Get());
    idle.Reset();
    noisy.Reset();

    // A decode of another name stows first.
    ASSERT_TRUE(Load("pic/next.png"));
    EXPECT_TRUE(idleObject->PixelsStowed());
    EXPECT_FALSE(noisyObject->PixelsStowed());
    EXPECT_FALSE(static_cast<KLibBg*>(held.Get())->PixelsStowed());
    // What remains is in use or does not repeat. The small next.png, idle by now as well, adds
    // nothing to the sum either.
    EXPECT_EQ(KLibBgMng::StowIdlePictures(), 0u) << "nothing left to stow";

    ref_ptr<IKBg> again = Load("pic/idle.png");
    // The caller gets the object that was stowed, with its pixels put back, and not a new decode
    // of the file.
    ASSERT_EQ(again.Get(), idleObject);
    EXPECT_FALSE(idleObject->PixelsStowed());
    EXPECT_TRUE(PixelsOf(*again) == idlePixels);
    again.Reset();
    // The result counts the pixel bytes at full size: 640 * 480 * 4 = 1228800.
    EXPECT_EQ(KLibBgMng::StowIdlePictures(), std::size_t{640} * 480 * 4);
    IKBg* found = nullptr;
    ASSERT_EQ(manager->FindCash("pic/idle.png", &found), S_OK);
    EXPECT_FALSE(idleObject->PixelsStowed());
    // (0, 479) lies in the left lower area of the panel, so its colour shows that FindCash
    // restores the pixels as well as Load does.
    EXPECT_EQ(PixelAt(*found, 0, 479), 0xC0102030u);
    found->Release();
}

TEST_F(BgMngTest, TwoThreadsLoadingOneNameBothSucceedWithOneEntry) {
    folder.Write("a.png", Png(*PictureOf(64, 48, false, kRed)));
    folder.Write("b.png", Png(*HalfCovered(64, 48)));
    for (const char* name : {"pic/a.png", "pic/a+b"}) {
        // An empty cache before each name makes both threads start without an entry, so they can
        // meet in the decode and when entering the picture.
        manager->ClearCash();
        manager->SetCashSize(KLibBgMng::kCashLimit);
        HRESULT results[2] = {E_FAIL, E_FAIL};
        IKBg* pictures[2] = {nullptr, nullptr};
        std::thread other([&] { results[1] = manager->Load(name, &pictures[1], 5); });
        results[0] = manager->Load(name, &pictures[0], 5);
        // The other thread writes its result and its picture without a lock, so both may be read
        // only after the join.
        other.join();
        EXPECT_EQ(results[0], S_OK) << name;
        EXPECT_EQ(results[1], S_OK) << name;
        for (IKBg* picture : pictures) {
            if (!picture) continue;
            // The corner (63, 47) lies outside the blue column of b, so it is red for the plain
            // name and for the composite alike.
            EXPECT_EQ(PixelAt(*picture, 63, 47), kRed) << name;
            picture->Release();
        }
        // One key serves both rounds, because a.png is also the first part of the composite, whose
        // own name is not entered.
        EXPECT_TRUE(Cached("pic/a.png")) << name;
    }
}

}  // namespace
