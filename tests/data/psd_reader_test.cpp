// The PSD reader: a two-layer RGB document (raw and packed channels, named
// resources of odd sizes, alpha channel names), packed rows, masks, layer
// pictures, the merged picture's record, documents it does not read or cannot
// picture, a file written by another program, and damaged files (every cut,
// lengths past the end, overrunning rows), which fail without harm and leave
// the document empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "data/psd_reader.h"
#include "tests/fixtures/imagemagick_layers_psd.h"
#include "tests/fixtures/psd_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A document over a copy of the bytes, read once.
class ReadPsd {
public:
    // Takes over the bytes first, then lays a stream over them and reads the document at once. The
    // stream views m_bytes without a copy of its own, so the vector must not be resized
    // afterwards, and an object of this class should not be copied: the copy's stream would still
    // lead to the first object's bytes.
    explicit ReadPsd(Bytes bytes) : m_bytes(std::move(bytes)) {
        m_stream.ResetCom(new KLibMemStream(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size())));
        ok = document.Read(m_stream.Get());
    }
    // Walks the linked list index steps from the first layer. The index is not checked, so a test
    // has to be sure that the layer exists before it asks.
    CLayer& Layer(std::size_t index) {
        CLayer* layer = document.GetLayers().First();
        for (std::size_t i = 0; i < index; ++i) layer = static_cast<CLayer*>(layer->GetNext());
        return *layer;
    }

    CPsdDocument document;
    // The result of the read. Tests check it before they go to a layer, because a failed read
    // leaves no layers.
    bool ok = false;

private:
    // Must stay alive as long as the document is used: channel and resource data are loaded on
    // request, after the read is over.
    Bytes m_bytes;
    ref_ptr<IKStream> m_stream;
};

// Gives start, start + step and so on, each cut to eight bits, so long runs wrap past 255.
// Sequence(6, 200, 10) stays below that: 200, 210, up to 250. The index is made an int so that a
// negative step works too.
Bytes Sequence(std::size_t n, int start, int step) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(start + step * static_cast<int>(i));
    return bytes;
}

// The id tells what a channel holds: 0, 1 and 2 are red, green and blue, -1 is the transparency
// and -2 the user mask. With packed set, the writer stores the pixels as packed rows.
PsdChannelSpec Channel(std::int16_t id, Bytes pixels, bool packed = false) {
    PsdChannelSpec channel;
    channel.id = id;
    channel.pixels = std::move(pixels);
    channel.packed = packed;
    return channel;
}

// Pascal strings one after the other, as the alpha-names resource holds them.
Bytes PascalNames(const std::vector<std::string>& names) {
    Bytes out;
    for (const auto& name : names) {
        // The length takes one byte and counts bytes, not characters, so a name can have at most
        // 255 bytes.
        out.push_back(static_cast<std::uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
    }
    return out;
}

// Two layers: a 3x2 one with raw channels and transparency, a 4x3 one with
// packed colour channels; an odd-sized resource with a name, and the
// alpha-names resource.
PsdDocumentPlan TwoLayerDocument() {
    PsdDocumentPlan plan;
    plan.channels = 4;
    plan.width = 5;
    plan.height = 4;
    plan.colorModeData = {9, 8, 7};
    // Both parts need padding to an even length: the name takes 1 + 2 bytes and the data 3. A
    // reader that forgets either pad byte starts the next resource one byte off.
    plan.resources.push_back({1005, "ab", {1, 2, 3}});
    plan.resources.push_back({1006, "", PascalNames({"Alpha 1", "マスク"})});

    PsdLayerSpec raw;
    raw.top = 1;
    raw.left = 2;
    raw.bottom = 3;
    raw.right = 5;
    // The transparency stands first, so colours have to be found by their ids and not by their
    // place. Each channel has (5 - 2) * (3 - 1) = 6 pixels.
    raw.channels = {Channel(-1, Sequence(6, 200, 10)), Channel(0, Sequence(6, 10, 1)), Channel(1, Sequence(6, 20, 1)),
                    Channel(2, Sequence(6, 30, 1))};
    raw.blendKey = "mul ";
    raw.opacity = 128;
    raw.clipping = 1;
    raw.flags = 8;
    raw.name = "raw";

    PsdLayerSpec packed;
    packed.top = 0;
    packed.left = 0;
    packed.bottom = 3;
    packed.right = 4;
    // There is no channel -1 here, so the picture of this layer has to come out opaque. The rows
    // range from all equal bytes to all different ones.
    packed.channels = {Channel(0, Bytes(12, 0x11), true), Channel(1, Sequence(12, 0, 3), true),
                       Channel(2, {5, 5, 5, 5, 1, 2, 3, 4, 9, 9, 9, 8}, true)};
    packed.name = "packed layer";
    plan.layers = {raw, packed};
    return plan;
}

TEST(PsdReader, ReadsHeaderResourcesLayersAndChannelNames) {
    PsdWriter writer;
    ReadPsd psd(writer.Write(TwoLayerDocument()));
    ASSERT_TRUE(psd.ok);
    const CPsdDocument& document = psd.document;
    EXPECT_EQ(document.GetChannelCount(), 4);
    EXPECT_EQ(document.GetWidth(), 5u);
    EXPECT_EQ(document.GetHeight(), 4u);
    EXPECT_EQ(document.GetDepth(), 8);
    EXPECT_EQ(document.GetColorMode(), 3);
    EXPECT_EQ(document.GetColorModeData(), (Bytes{9, 8, 7}));

    ASSERT_EQ(document.GetResources().Count(), 2u);
    CPictRsc& named = *document.GetResources().First();
    EXPECT_EQ(named.GetId(), 1005);
    EXPECT_EQ(named.GetName(), "ab");
    EXPECT_EQ(named.GetDataSize(), 3u);
    // The size is known from the read alone, but the data must be loaded before GetData can be
    // compared.
    ASSERT_TRUE(named.Load());
    EXPECT_EQ(named.GetData(), (Bytes{1, 2, 3})) << "the data lies after the padded name";
    // The three colour names come first and the names from the resource follow. Five names for
    // four channels show that the list is not cut to the channel count.
    EXPECT_EQ(document.GetChannelNames(), (std::vector<std::string>{"red", "green", "blue", "Alpha 1", "マスク"}));

    ASSERT_EQ(document.GetLayers().Count(), 2u);
    const CLayer& raw = psd.Layer(0);
    EXPECT_EQ(raw.GetTop(), 1);
    EXPECT_EQ(raw.GetLeft(), 2);
    EXPECT_EQ(raw.GetBottom(), 3);
    EXPECT_EQ(raw.GetRight(), 5);
    EXPECT_STREQ(raw.GetBlendKey(), "mul ");
    EXPECT_EQ(raw.GetOpacity(), 128);
    EXPECT_EQ(raw.GetClipping(), 1);
    EXPECT_EQ(raw.GetFlags(), 8);
    EXPECT_EQ(raw.GetName(), "raw");
    EXPECT_EQ(raw.GetChannels().Count(), 4u);
    const CLayer& packed = psd.Layer(1);
    EXPECT_EQ(packed.GetName(), "packed layer");
    // The plan sets no blend key for this layer, so this is the default that the writer puts in.
    EXPECT_STREQ(packed.GetBlendKey(), "norm");
    EXPECT_EQ(packed.GetWidth(), 4u);
    EXPECT_EQ(packed.GetHeight(), 3u);
    EXPECT_TRUE(document.GetMergedImage().present);
    // 5 * 4 pixels in 4 channels of one byte each, plus 2 bytes for the compression code: 82.
    EXPECT_EQ(document.GetMergedImage().size, 5u * 4u * 4u + 2u);
    EXPECT_TRUE(document.GetMergedImage().complete);
}

// 5 x 2 pixels in 3 channels: 6 rows, each rounded up to whole bytes.
TEST(PsdReader, TheMergedPictureIsSizedByItsDepthAndCoding) {
    struct Case {
        const char* name;
        std::uint16_t depth;
        bool packed;
        int compression;
        std::uint64_t size;
        bool complete;
    };
    // A raw row takes (5 * depth + 7) / 8 bytes, which gives 1, 5, 10 and 20, and the size adds 2
    // bytes for the compression code. The packed case expects 2 bytes for each of the 6 rows with
    // nothing added. For the zip codes the document still reads, but the picture has size 0 and
    // does not count as complete.
    const Case cases[] = {
        {"1 bit", 1, false, -1, 6 * 1 + 2, true},
        {"8 bits", 8, false, -1, 6 * 5 + 2, true},
        {"16 bits", 16, false, -1, 6 * 10 + 2, true},
        {"32 bits", 32, false, -1, 6 * 20 + 2, true},
        {"packed: 2 bytes a row", 8, true, -1, 6 * 2, true},
        {"zip: no size of its own", 8, false, 2, 0, false},
        {"zip with prediction", 8, false, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsdDocumentPlan plan;
        plan.width = 5;
        plan.height = 2;
        plan.channels = 3;
        plan.depth = c.depth;
        plan.packedMerged = c.packed;
        plan.mergedCompression = c.compression;
        PsdWriter writer;
        ReadPsd psd(writer.Write(plan));
        ASSERT_TRUE(psd.ok);
        const CPsdMergedImage& merged = psd.document.GetMergedImage();
        EXPECT_TRUE(merged.present);
        EXPECT_EQ(merged.offset, writer.MergedOffset());
        // A value of -1 leaves the code to the packed flag, 1 for packed and 0 for raw; a value
        // from 0 up is stored as given.
        EXPECT_EQ(merged.compression, c.compression >= 0 ? c.compression : c.packed ? 1 : 0);
        EXPECT_EQ(merged.size, c.size);
        EXPECT_EQ(merged.complete, c.complete);
    }
}

TEST(PsdReader, LayerPicturesAreBlueGreenRedWithTheirAlpha) {
    PsdWriter writer;
    ReadPsd psd(writer.Write(TwoLayerDocument()));
    ASSERT_TRUE(psd.ok);
    auto raw = psd.document.MakeRGBLayer(psd.Layer(0));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->width, 3u);
    EXPECT_EQ(raw->height, 2u);
    // 3 * 2 pixels of 3 bytes. Rows follow each other directly, without the padding to 4 bytes
    // that a Windows bitmap would have.
    ASSERT_EQ(raw->ColorSize(), 18u);
    // Channel 2 starts at 30, channel 1 at 20 and channel 0 at 10, so the first pixel reads 30,
    // 20, 10.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(raw->color[i * 3], 30 + i);
        EXPECT_EQ(raw->color[i * 3 + 1], 20 + i);
        EXPECT_EQ(raw->color[i * 3 + 2], 10 + i);
    }
    EXPECT_EQ(raw->alpha, Sequence(6, 200, 10));
    for (const CPsdChannel& channel : psd.Layer(0).GetChannels()) {
        EXPECT_FALSE(channel.loaded) << "channel data is freed once used";
    }

    auto packed = psd.document.MakeRGBLayer(psd.Layer(1));
    ASSERT_TRUE(packed);
    const Bytes blue{5, 5, 5, 5, 1, 2, 3, 4, 9, 9, 9, 8};
    const Bytes green = Sequence(12, 0, 3);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(packed->color[i * 3], blue[i]);
        EXPECT_EQ(packed->color[i * 3 + 1], green[i]);
        EXPECT_EQ(packed->color[i * 3 + 2], 0x11);
    }
    EXPECT_EQ(packed->alpha, Bytes(12, 0xFF)) << "no transparency channel: opaque";
}

// One packed row and the pixels it must give. The name becomes part of the test's name, so it can
// hold only letters, digits and underscores.
struct PackedRowCase {
    const char* name;
    Bytes row;
    Bytes expected;  // empty: the row is refused
};

class PackedRows : public ::testing::TestWithParam<PackedRowCase> {};

TEST_P(PackedRows, UnpackOrAreRefused) {
    const PackedRowCase& c = GetParam();
    // A refused row has no expected pixels to take the width from, so it is tried against 4
    // pixels. The overrunning and short rows in the table are measured by that width.
    const auto width = static_cast<std::int32_t>(c.expected.empty() ? 4 : c.expected.size());
    PsdDocumentPlan plan;
    PsdLayerSpec layer;
    layer.right = width;
    layer.bottom = 1;
    PsdChannelSpec red;
    red.id = 0;
    // The row goes into the file byte for byte instead of being packed from pixels, which is the
    // only way to store a malformed one. Green and blue are plain zeros, so the outcome depends on
    // red alone.
    red.packedRows = {c.row};
    layer.channels = {red, Channel(1, Bytes(width, 0)), Channel(2, Bytes(width, 0))};
    plan.layers = {layer};
    PsdWriter writer;
    ReadPsd psd(writer.Write(plan));
    // Even a malformed row passes the read, because rows are unpacked only when the layer is
    // pictured.
    ASSERT_TRUE(psd.ok);
    auto image = psd.document.MakeRGBLayer(psd.Layer(0));
    if (c.expected.empty()) {
        EXPECT_FALSE(image);
        return;
    }
    ASSERT_TRUE(image);
    Bytes redBytes;
    // Red is the third byte of each pixel.
    for (std::size_t i = 0; i < c.expected.size(); ++i) redBytes.push_back(image->color[i * 3 + 2]);
    EXPECT_EQ(redBytes, c.expected);
}

// A control byte n from 0 to 127 copies the n + 1 bytes behind it, so 127 starts the longest copy
// there is: 128 bytes, in a row of 129.
Bytes Literal128() {
    Bytes row{127};
    const Bytes data = Sequence(128, 1, 1);
    row.insert(row.end(), data.begin(), data.end());
    return row;
}

// The rows follow PackBits: 0 to 127 copies the next n + 1 bytes, 129 to 255 repeats the next byte
// 257 - n times, and 128 does nothing. So 0xFF repeats twice, 0x81 128 times, and 0xFC five times,
// one more than the 4 pixels allow. Mixed copies 1 and 2, repeats 3 three times and skips the
// final 0x80. A row must fill its width exactly, so RowLeftShort fails with two pixels of four.
INSTANTIATE_TEST_SUITE_P(
    ControlBytes, PackedRows,
    ::testing::Values(PackedRowCase{"CopyOne", {0, 7}, {7}},
                      PackedRowCase{"Copy128", Literal128(), Sequence(128, 1, 1)},
                      PackedRowCase{"RepeatTwo", {0xFF, 9}, {9, 9}},
                      PackedRowCase{"Repeat128", {0x81, 4}, Bytes(128, 4)},
                      PackedRowCase{"Mixed", {1, 1, 2, 0xFE, 3, 0x80}, {1, 2, 3, 3, 3}},
                      PackedRowCase{"MinusOneTwentyEightIsNothing", {0x80, 0x80, 0, 6}, {6}},
                      PackedRowCase{"RepeatOverrunsTheRow", {0xFC, 1}, {}},
                      PackedRowCase{"CopyOverrunsTheRow", {4, 1, 2, 3, 4, 5}, {}},
                      PackedRowCase{"CopyPastTheRowBytes", {3, 1, 2}, {}},
                      PackedRowCase{"RepeatWithoutItsByte", {0x80, 0xFD}, {}},
                      PackedRowCase{"RowLeftShort", {1, 1, 2}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PsdReader, UserMaskScalesTheTransparency) {
    PsdDocumentPlan plan;
    PsdLayerSpec layer;
    layer.right = 4;
    layer.bottom = 1;
    const Bytes alpha{255, 128, 0, 200};
    const Bytes mask{255, 128, 255, 0};
    // Transparency is raw and the mask is packed, so the coding has to be taken from each channel
    // and not from the layer.
    layer.channels = {Channel(0, Bytes(4, 1)), Channel(1, Bytes(4, 2)), Channel(2, Bytes(4, 3)),
                      Channel(-1, alpha), Channel(-2, mask, true)};
    plan.layers = {layer};
    PsdWriter writer;
    ReadPsd psd(writer.Write(plan));
    ASSERT_TRUE(psd.ok);
    auto image = psd.document.MakeRGBLayer(psd.Layer(0));
    ASSERT_TRUE(image);
    Bytes expected;
    // With 128 in both, (129 * 128) >> 8 gives 64. Adding 1 lets a fully opaque pixel take the
    // mask's value unchanged, since (256 * m) >> 8 is m, while a mask of 0 still gives 0.
    for (std::size_t i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(((alpha[i] + 1) * mask[i]) >> 8));
    EXPECT_EQ(image->alpha, expected);
}

TEST(PsdReader, AMaskWithARectangleOfItsOwnIsPlacedByIt) {
    PsdDocumentPlan plan;
    PsdLayerSpec layer;
    layer.left = 10;
    layer.right = 14;
    layer.bottom = 1;
    // The mask covers x 11 to 12 only; elsewhere its default value 0 holds.
    layer.maskData = {0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 1, 0, 0, 0, 13, 0, 0, 0, 0};
    // The mask channel has 2 bytes, the size of its own rectangle, while the layer has 4 pixels.
    // The numbers in maskData are big-endian: top 0, left 11, bottom 1, right 13, then the default
    // value.
    layer.channels = {Channel(0, Bytes(4, 1)), Channel(1, Bytes(4, 2)), Channel(2, Bytes(4, 3)),
                      Channel(-2, {255, 127})};
    plan.layers = {layer};
    PsdWriter writer;
    ReadPsd psd(writer.Write(plan));
    ASSERT_TRUE(psd.ok);
    ASSERT_TRUE(psd.Layer(0).GetMask().present);
    auto image = psd.document.MakeRGBLayer(psd.Layer(0));
    ASSERT_TRUE(image);
    // The layer begins at x 10, so the mask bytes fall on its second and third pixel. Without a
    // transparency channel the layer starts opaque and the mask values come through unchanged.
    EXPECT_EQ(image->alpha, (Bytes{0, 255, 127, 0}));
}

TEST(PsdReader, NegativeLayerCountMeansItsAbsoluteValue) {
    PsdDocumentPlan plan = TwoLayerDocument();
    // In this format the sign only says that the first alpha channel holds the merged picture's
    // transparency. A reader that took the number as it stands would find no layers.
    plan.negativeLayerCount = true;
    PsdWriter writer;
    ReadPsd psd(writer.Write(plan));
    ASSERT_TRUE(psd.ok);
    EXPECT_EQ(psd.document.GetLayers().Count(), 2u);
}

TEST(PsdReader, NamesOfEveryLengthKeepTheirPadding) {
    PsdDocumentPlan plan;
    // A name is stored with one length byte and padded to a multiple of 4 in a layer and of 2 in a
    // resource. Lengths 0 to 5 go through every remainder of both. A wrong pad would shift
    // whatever follows, and the pixel and resource data checked below would show it.
    for (std::size_t length = 0; length < 6; ++length) {
        PsdLayerSpec layer;
        layer.right = 1;
        layer.bottom = 1;
        layer.name = std::string(length, static_cast<char>('a' + length));
        layer.channels = {Channel(0, {static_cast<std::uint8_t>(length)})};
        plan.layers.push_back(layer);
        // The data grows along with the name, so empty, odd and even resource data occur as well.
        plan.resources.push_back({static_cast<std::uint16_t>(2000 + length), layer.name, Sequence(length, 1, 1)});
    }
    PsdWriter writer;
    ReadPsd psd(writer.Write(plan));
    ASSERT_TRUE(psd.ok);
    // The counter is also the expected length, so the loops check that both lists keep the order
    // of the file.
    std::size_t length = 0;
    for (const CLayer& layer : psd.document.GetLayers()) {
        EXPECT_EQ(layer.GetName(), std::string(length, static_cast<char>('a' + length)));
        ASSERT_TRUE(layer.GetChannels().First()->Load());
        EXPECT_EQ(layer.GetChannels().First()->pixels, (Bytes{static_cast<std::uint8_t>(length)}));
        ++length;
    }
    length = 0;
    for (CPictRsc& resource : psd.document.GetResources()) {
        EXPECT_EQ(resource.GetId(), 2000 + length);
        EXPECT_EQ(resource.GetName().size(), length);
        ASSERT_TRUE(resource.Load());
        EXPECT_EQ(resource.GetData(), Sequence(length, 1, 1));
        ++length;
    }
}

TEST(PsdReader, DocumentsItDoesNotReadOrCannotPicture) {
    struct Case {
        const char* name;
        std::uint16_t version;
        std::uint16_t mode;
        std::uint16_t depth;
        bool reads;
        std::int32_t storedMode;
    };
    // A colour mode of -1 has two causes: version 2 is refused and leaves an empty document, while
    // mode 12 is read but not stored. Grayscale and 16-bit documents keep their mode and their
    // layers, and only the picture is refused.
    const Case cases[] = {
        {"version 2", 2, 3, 8, false, -1},
        {"mode 12", 1, 12, 8, true, -1},
        {"grayscale", 1, 1, 8, true, 1},
        {"16 bits", 1, 3, 16, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsdDocumentPlan plan = TwoLayerDocument();
        plan.version = c.version;
        plan.mode = c.mode;
        plan.depth = c.depth;
        PsdWriter writer;
        ReadPsd psd(writer.Write(plan));
        EXPECT_EQ(psd.ok, c.reads);
        EXPECT_EQ(psd.document.GetColorMode(), c.storedMode);
        if (!c.reads) {
            EXPECT_TRUE(psd.document.GetLayers().Empty());
            continue;
        }
        EXPECT_FALSE(psd.document.MakeRGBLayer(psd.Layer(0))) << "no 24-bit picture for this document";
    }
}

TEST(PsdReader, ReadsAFileWrittenByAnotherProgram) {
    // PsdWriter and the reader could share a wrong idea of the format and still agree with each
    // other; bytes from an outside program cannot hide that.
    ReadPsd psd(Bytes(std::begin(kImageMagickLayeredPsd), std::end(kImageMagickLayeredPsd)));
    ASSERT_TRUE(psd.ok);
    EXPECT_EQ(psd.document.GetWidth(), 6u);
    EXPECT_EQ(psd.document.GetHeight(), 4u);
    EXPECT_EQ(psd.document.GetChannelCount(), 4);
    ASSERT_EQ(psd.document.GetResources().Count(), 1u);
    EXPECT_EQ(psd.document.GetResources().First()->GetId(), 1005);
    ASSERT_EQ(psd.document.GetLayers().Count(), 2u);
    EXPECT_EQ(psd.Layer(0).GetName(), "first");
    EXPECT_EQ(psd.Layer(1).GetName(), "second");
    EXPECT_EQ(psd.Layer(1).GetLeft(), 4);

    auto first = psd.document.MakeRGBLayer(psd.Layer(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 3u);
    EXPECT_EQ(first->height, 2u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(first->color[i * 3], 50);
        EXPECT_EQ(first->color[i * 3 + 1], 100);
        EXPECT_EQ(first->color[i * 3 + 2], 200);
    }
    EXPECT_EQ(first->alpha, Bytes(6, 128));

    auto second = psd.document.MakeRGBLayer(psd.Layer(1));
    ASSERT_TRUE(second);
    // A gradient from red at the top to blue at the bottom.
    const Bytes expectedColor{0, 0, 255, 0, 0, 255, 127, 0, 127, 127, 0, 127, 255, 0, 0, 255, 0, 0};
    // Six pixels in blue, green, red order: 0, 0, 255 is red, 127, 0, 127 the middle of the
    // gradient and 255, 0, 0 blue, two pixels each.
    EXPECT_EQ(second->color, expectedColor);
    EXPECT_EQ(second->alpha, Bytes(6, 255));
}

// Reads the document and pictures every layer: the whole path a damaged file
// can take.
bool ReadAndPictureAll(const Bytes& bytes) {
    ReadPsd psd(bytes);
    bool pictured = psd.ok;
    // The picture is made before the && looks at the earlier result, so the layers after a failed
    // one are still tried. Turned round, the first failure would skip the rest. After a failed
    // read the list is empty and the result stays false.
    for (CLayer& layer : psd.document.GetLayers()) pictured = psd.document.MakeRGBLayer(layer) != nullptr && pictured;
    return pictured;
}

// What a failed read leaves: nothing.
void ExpectEmpty(const CPsdDocument& document) {
    EXPECT_EQ(document.GetChannelCount(), 0);
    EXPECT_EQ(document.GetWidth(), 0u);
    EXPECT_EQ(document.GetHeight(), 0u);
    EXPECT_EQ(document.GetDepth(), 0);
    // No mode is -1 and not 0, because 0 is a real colour mode in this format.
    EXPECT_EQ(document.GetColorMode(), -1);
    EXPECT_TRUE(document.GetColorModeData().empty());
    EXPECT_TRUE(document.GetResources().Empty());
    EXPECT_TRUE(document.GetLayers().Empty());
    EXPECT_TRUE(document.GetChannelNames().empty());
    EXPECT_FALSE(document.GetMergedImage().present);
}

// A cut before the merged picture breaks the document: the read fails and
// leaves nothing. A cut inside it loses only the merged picture: the layers
// still picture, and its record tells what is left of it.
TEST(PsdReader, ACutFailsTheReadOnlyBeforeTheMergedPicture) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "raw");
        PsdDocumentPlan plan = TwoLayerDocument();
        plan.packedMerged = packed;
        PsdWriter writer;
        const Bytes whole = writer.Write(plan);
        const std::size_t merged = writer.MergedOffset();
        // The merged picture starts with a 2-byte code. Packed rows add a table with a 2-byte
        // length for each row: 4 channels of 4 rows make 32 bytes.
        const std::size_t rowTableEnd = merged + 2 + (packed ? 4 * 4 * 2 : 0);
        const std::uint64_t size = packed ? 4 * 4 * 2 : 5 * 4 * 4 + 2;
        // The whole file has to work first, or the failures below would say nothing about the
        // cuts.
        ASSERT_TRUE(ReadAndPictureAll(whole));
        // Stops one byte before the full length, so each cut loses something and the merged
        // picture can never be complete.
        for (std::size_t length = 0; length < whole.size(); ++length) {
            SCOPED_TRACE(length);
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            ReadPsd psd(cut);
            if (length < merged) {
                EXPECT_FALSE(psd.ok);
                ExpectEmpty(psd.document);
                continue;
            }
            ASSERT_TRUE(psd.ok);
            EXPECT_EQ(psd.document.GetChannelNames().size(), 5u);
            EXPECT_TRUE(ReadAndPictureAll(cut));
            const CPsdMergedImage& image = psd.document.GetMergedImage();
            // The record needs its 2-byte code. Cuts at merged and one byte later still give a
            // good document, but one without a merged picture.
            EXPECT_EQ(image.present, length >= merged + 2);
            // The size can be told only once the row table is there in full; until then it is 0.
            // For raw data the table is empty and the code alone is enough.
            EXPECT_EQ(image.size, length >= rowTableEnd ? size : 0u);
            EXPECT_FALSE(image.complete);
        }
    }
}

TEST(PsdReader, LengthsPastTheEndFail) {
    PsdWriter writer;
    const Bytes whole = writer.Write(TwoLayerDocument());
    // The offsets belong to the file just written, so Write has to run before they are asked for.
    for (const auto& [name, offset] : writer.LengthFields()) {
        // The first value is -1 if taken as signed, the second is the largest signed number. The
        // third is the file's own length, which passes the end from any field, since a field never
        // lies before the start.
        for (const std::uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<std::uint32_t>(whole.size())}) {
            SCOPED_TRACE(name + " at " + std::to_string(offset) + " = " + std::to_string(value));
            Bytes damaged = whole;
            // Numbers in the file are big-endian, so the highest byte goes first, with shifts of
            // 24, 16, 8 and 0.
            for (int i = 0; i < 4; ++i) damaged[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
            EXPECT_FALSE(ReadAndPictureAll(damaged));
            ReadPsd psd(damaged);
            // A wrong length may pass the read and be found only when a layer is pictured. The
            // document has to be empty only when the read itself failed.
            if (!psd.ok) ExpectEmpty(psd.document);
        }
    }
}

TEST(PsdReader, BoundsAndSizesTheDataCannotHoldAreRefused) {
    struct Case {
        const char* name;
        std::int32_t top, left, bottom, right;
        bool reads;
    };
    // A height or width of -1 fails the read. In the last case each side is 0x40000000 +
    // 0x40000000 = 0x80000000, one more than a signed 32-bit number can hold. It still reads,
    // because the sides are held against the 4 bytes of each channel only when the picture is
    // made.
    const Case cases[] = {
        {"bottom above top", 5, 0, 4, 1, false},
        {"right left of left", 0, 5, 1, 4, false},
        {"huge, raw data too small", -0x40000000, -0x40000000, 0x40000000, 0x40000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsdDocumentPlan plan;
        PsdLayerSpec layer;
        layer.top = c.top;
        layer.left = c.left;
        layer.bottom = c.bottom;
        layer.right = c.right;
        layer.channels = {Channel(0, Bytes(4, 1)), Channel(1, Bytes(4, 2)), Channel(2, Bytes(4, 3), false)};
        plan.layers = {layer};
        PsdWriter writer;
        ReadPsd psd(writer.Write(plan));
        EXPECT_EQ(psd.ok, c.reads);
        if (psd.ok) {
            EXPECT_FALSE(psd.document.MakeRGBLayer(psd.Layer(0)));
        }
    }
}

TEST(PsdReader, HugePackedLayerWithFewRowBytesIsRefusedBeforeAllocating) {
    PsdDocumentPlan plan;
    PsdLayerSpec layer;
    // Two rows of this width in three colours would need nearly 13 GB, so the layer has to be
    // judged by its row bytes before memory is reserved.
    layer.right = 0x7FFFFFFF;
    layer.bottom = 2;
    PsdChannelSpec red;
    red.id = 0;
    // Each row has 2 bytes and unpacks to 128 pixels, far fewer than the width asks for.
    red.packedRows = {{0x81, 1}, {0x81, 1}};
    layer.channels = {red, red, red};
    layer.channels[1].id = 1;
    layer.channels[2].id = 2;
    plan.layers = {layer};
    PsdWriter writer;
    ReadPsd psd(writer.Write(plan));
    ASSERT_TRUE(psd.ok);
    EXPECT_FALSE(psd.document.MakeRGBLayer(psd.Layer(0)));
}

// A layer a line thin has no pixel: its picture comes at once, whatever length
// the other side declares (the mask pass once walked every empty row).
TEST(PsdReader, AMaskedLayerWithoutWidthOrHeightIsPicturedAtOnce) {
    struct Case {
        std::int32_t right, bottom;
    };
    // Both directions are needed: a loop over rows is the long one when the width is 0, a loop
    // over columns when the height is 0.
    for (const Case& size : {Case{0, 0x7FFFFFFF}, Case{0x7FFFFFFF, 0}}) {
        SCOPED_TRACE(testing::Message() << size.right << " x " << size.bottom);
        PsdDocumentPlan plan;
        PsdLayerSpec layer;
        layer.right = size.right;
        layer.bottom = size.bottom;
        layer.channels = {Channel(0, {}), Channel(1, {}), Channel(2, {}), Channel(-2, {})};
        plan.layers = {layer};
        PsdWriter writer;
        ReadPsd psd(writer.Write(plan));
        ASSERT_TRUE(psd.ok);
        auto image = psd.document.MakeRGBLayer(psd.Layer(0));
        // Having no pixels is not an error: the picture is made, and its colour and alpha are
        // empty.
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->alpha.empty());
        EXPECT_TRUE(image->color.empty());
    }
}

}  // namespace
