// Writes the seed corpora of the picture codecs' fuzz targets: small files of
// every form the loaders take, made by the engine's own savers and the
// tests' fixture code, with truncated forms beside them.
//   write_picture_seeds <folder of tests/fuzz/corpus>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/mem_stream.h"
#include "engine/builtin_class_table.h"
#include "image/bg.h"
#include "image/jgx_codec.h"
#include "image/pgx_codec.h"
#include "image/png_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tests/fixtures/bmp_files.h"
#include "tests/fixtures/info_block.h"
#include "tests/fixtures/jpeg_files.h"
#include "tests/fixtures/png_files.h"
#include "tests/fixtures/stream_contents.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Empty contents count as a failure even though the file has been written by then, so a saver that
// produced nothing shows in the exit code.
bool WriteFile(const std::string& path, const Bytes& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size()) && !bytes.empty();
}

// The caller must keep no more bytes than there are: nothing limits the end iterator here.
Bytes Cut(const Bytes& bytes, std::size_t keep) { return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)); }

// Makes a small picture whose pixels all follow from their position, so each run saves the same
// input. Pixel (1, 1) is 0x300D1016: the two steps add up to 0x0D1016, and 37 + 11 = 48 goes into
// the top byte. That byte is written without hasAlpha too. The interface manager must exist before
// the first call.
ref_ptr<IKBg> Picture(std::int32_t width, std::int32_t height, bool hasAlpha, bool withEntries) {
    ref_ptr<IKBg> picture;
    GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress());
    picture->Create(width, height, hasAlpha, false);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            picture->GetLines()[y][x] = static_cast<std::uint32_t>(x * 0x0A0705 + y * 0x030911) |
                                        static_cast<std::uint32_t>((x * 37 + y * 11) & 255) << 24;
    if (withEntries) {
        // The explicit length keeps the zero byte inside the second value; built from the literal
        // alone, the string would end after two bytes. The buffers get the bare bytes, without a
        // terminator.
        const std::string values[2] = {"layer", std::string("\x01\x02\x00\x03", 4)};
        const char* names[2] = {"LayerInfo/body/0", "PgxInfo/num"};
        for (int i = 0; i < 2; ++i) {
            ref_ptr<IKBuffer> buffer = CreateBuffer(static_cast<std::uint32_t>(values[i].size()));
            std::memcpy(buffer->GetPointer(), values[i].data(), values[i].size());
            picture->SetInfo(names[i], buffer.Get());
        }
    }
    return picture;
}

// Saves into memory instead of a file, so that one result can be written whole, cut short or put
// into two corpora.
Bytes Saved(IKBgSaver& saver, IKBg& picture, const char* options = nullptr) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    saver.Save(stream.Get(), &picture, options);
    return StreamBytes(stream.Get());
}

// Only the lowest byte is masked. The others stay within their eight bits while x is at most 28
// and y at most 19, which holds for the layouts below: the largest, 24 by 16, ends at (23, 15)
// with 0xCFC378.
std::uint32_t Colour(std::uint32_t x, std::uint32_t y) { return (x * 9) << 16 | (y * 13) << 8 | ((x ^ y) * 5 & 255); }

bool WriteBmpSeeds(const std::string& folder) {
    const auto colour = [](int x, int row) { return static_cast<std::uint32_t>(x * 0x0B0705 + row * 0x10203); };
    // The &= does not short-circuit, so the remaining files are still written after one has
    // failed.
    bool ok = true;
    ok &= WriteFile(folder + "rgb24.bmp", BmpFile({.width = 5, .height = 4}, colour));
    // A negative height is how a BMP states that its rows run from the top down.
    ok &= WriteFile(folder + "top_down32.bmp", BmpFile({.width = 3, .height = -3, .bitCount = 32}, colour));
    // Seven pixels of two bytes make 14, so each row needs two bytes of padding to reach the
    // multiple of four that BMP asks for.
    ok &= WriteFile(folder + "rgb555.bmp", BmpFile({.width = 7, .height = 2, .bitCount = 16}, colour));
    ok &= WriteFile(folder + "offset100.bmp", BmpFile({.width = 2, .height = 2, .dataOffset = 100}, colour));
    ok &= WriteFile(folder + "truncated.bmp", Cut(BmpFile({.width = 9, .height = 9}, colour), 90));
    return ok;
}

bool WritePngSeeds(const std::string& folder) {
    using png_files::Layout;
    // The first sample is 0 or 1, which fits both a bit depth of 1 and an index into the two-entry
    // palette below.
    const png_files::SampleFunction samples = [](std::uint32_t x, std::uint32_t y) {
        return std::vector<std::uint32_t>{(x + y) & 1, (x * 3 + y) & 255, (x * y) & 255, (x ^ y) & 255};
    };
    struct Seed {
        const char* name;
        Layout layout;
    };
    // The list takes in all five PNG colour types, with interlacing on a low bit depth and on
    // RGBA. Fields not named keep the defaults of Layout.
    const std::vector<Seed> seeds = {
        {"grey1.png", {.width = 9, .height = 3, .bitDepth = 1, .colourType = 0}},
        {"grey2.png", {.width = 5, .height = 3, .bitDepth = 2, .colourType = 0}},
        {"grey4_interlaced.png", {.width = 11, .height = 9, .bitDepth = 4, .colourType = 0, .interlaced = true}},
        {"grey16_trns.png",
         {.width = 4,
          .height = 4,
          .bitDepth = 16,
          .colourType = 0,
          .transparentColour = true,
          .transparent = {0, 0, 0, 0, 1}}},
        {"grey_alpha.png", {.width = 4, .height = 3, .bitDepth = 8, .colourType = 4}},
        {"rgb16.png", {.width = 3, .height = 5, .bitDepth = 16, .colourType = 2}},
        {"rgb_trns.png",
         {.width = 4, .height = 4, .colourType = 2, .transparentColour = true, .transparent = {0, 1, 3, 1, 0}}},
        {"palette_trns.png",
         {.width = 6, .height = 2, .colourType = 3, .palette = {{1, 2, 3}, {200, 100, 50}}, .paletteAlpha = {0, 128}}},
        {"rgba_interlaced.png", {.width = 13, .height = 7, .colourType = 6, .interlaced = true}},
    };
    bool ok = true;
    for (const Seed& seed : seeds) ok &= WriteFile(folder + seed.name, png_files::Encode(seed.layout, samples));
    ref_ptr<KLibPNGSaver> saver = ref_ptr<KLibPNGSaver>::New();
    // Kept because it is used twice: truncated.png is the first half of saved_kinf.png.
    const Bytes withEntries = Saved(*saver, *Picture(6, 5, true, true));
    ok &= WriteFile(folder + "saved_kinf.png", withEntries);
    ok &= WriteFile(folder + "saved_rgb.png", Saved(*saver, *Picture(7, 3, false, false)));
    ok &= WriteFile(folder + "truncated.png", Cut(withEntries, withEntries.size() / 2));
    return ok;
}

bool WritePgxSeeds(const std::string& folder) {
    ref_ptr<KLibPGXSaver> saver = ref_ptr<KLibPGXSaver>::New();
    const Bytes withEntries = Saved(*saver, *Picture(9, 7, true, true));
    bool ok = true;
    ok &= WriteFile(folder + "alpha_entries.pgx", withEntries);
    ok &= WriteFile(folder + "plain.pgx", Saved(*saver, *Picture(16, 3, false, false)));
    // The only pixel is (0, 0), where both the colour and the top byte come out as zero.
    ok &= WriteFile(folder + "zeros.pgx", Saved(*saver, *Picture(1, 1, false, false)));
    // Losing just the last nine bytes leaves the start of the file intact, so the damage is met
    // late in the reading.
    ok &= WriteFile(folder + "truncated.pgx", Cut(withEntries, withEntries.size() - 9));
    return ok;
}

// The JGX bytes come from main, since the same file also goes into the JGX corpus.
bool WriteJpegSeeds(const std::string& folder, const Bytes& jgx) {
    using jpeg_files::Layout;
    const Layout colour{.width = 24, .height = 16};
    const Layout progressive{.width = 24, .height = 16, .progressive = true};
    // One component and the greyscale input space belong together; changing one means changing the
    // other.
    const Layout grey{.width = 16, .height = 8, .components = 1, .inputSpace = JCS_GRAYSCALE};
    Layout infoBlocks{.width = 8, .height = 8};
    // Both blocks use the APP15 marker, with "info" second, so a search for it by name has to pass
    // another block first.
    infoBlocks.markers = {{JPEG_APP0 + 15, InfoBlock("first", "1")}, {JPEG_APP0 + 15, InfoBlock("info", "KSDB")}};
    const Bytes baseline = jpeg_files::Encode(colour, jpeg_files::SampleRows(colour, Colour));
    bool ok = true;
    ok &= WriteFile(folder + "baseline.jpg", baseline);
    ok &= WriteFile(folder + "progressive.jpg",
                    jpeg_files::Encode(progressive, jpeg_files::SampleRows(progressive, Colour)));
    ok &= WriteFile(folder + "grey.jpg", jpeg_files::Encode(grey, jpeg_files::SampleRows(grey, Colour)));
    ok &= WriteFile(folder + "app15.jpg", jpeg_files::Encode(infoBlocks, jpeg_files::SampleRows(infoBlocks, Colour)));
    // Counting from the start of the scan, not of the file, leaves the headers before it whole
    // however long they are.
    ok &= WriteFile(folder + "cut_in_scan.jpg", Cut(baseline, jpeg_files::StartOfScan(baseline) + 30));
    ok &= WriteFile(folder + "picture.jgx.jpg", jgx);
    return ok;
}

bool WriteJgxSeeds(const std::string& folder, const Bytes& jgx) {
    ref_ptr<KLibJGXSaver> saver = ref_ptr<KLibJGXSaver>::New();
    // An ordinary JPEG from the test encoder, not from the JGX saver, with an APP3 segment of five
    // bytes that begins with "PGX".
    const jpeg_files::Layout foreign{.width = 8, .height = 8, .markers = {{JPEG_APP0 + 3, Bytes{'P', 'G', 'X', 0, 1}}}};
    bool ok = true;
    ok &= WriteFile(folder + "entries.jpg", jgx);
    // The one seed saved with an option string; the other saves pass null.
    ok &= WriteFile(folder + "plain.jpg", Saved(*saver, *Picture(10, 6, false, false), "<jgx quality=10>"));
    ok &= WriteFile(folder + "foreign_app3.jpg", jpeg_files::Encode(foreign, jpeg_files::SampleRows(foreign, Colour)));
    ok &= WriteFile(folder + "truncated.jpg", Cut(jgx, jgx.size() / 3));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_picture_seeds <corpus folder>\n");
        return 2;
    }
    // Both calls come before the first Picture, which asks the interface manager for its instance.
    InstallEngineBuiltinClasses();
    CreateInterfaceMng();
    // The writers append file names directly, so every folder passed on must end in a slash.
    const std::string corpus = std::string(argv[1]) + "/";
    const Bytes jgx = Saved(*ref_ptr<KLibJGXSaver>::New(), *Picture(12, 10, true, true));
    bool ok = WriteBmpSeeds(corpus + "bmp_loader/");
    ok &= WritePngSeeds(corpus + "png_codec/");
    ok &= WritePgxSeeds(corpus + "pgx_codec/");
    ok &= WriteJpegSeeds(corpus + "jpeg_loader/", jgx);
    ok &= WriteJgxSeeds(corpus + "jgx_loader/", jgx);
    // The pictures and savers were local to the calls above and are gone by now; jgx holds plain
    // bytes and may outlive the manager.
    ReleaseInterfaceMng();
    return ok ? 0 : 1;
}
