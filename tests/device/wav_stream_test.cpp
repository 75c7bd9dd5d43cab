// The RIFF WAVE reader: the chunk walk (padding, order, repeats, a list that
// breaks off), the format, fact, cue and label chunks, the data as a stream,
// and hostile sizes and offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/sound/wav_stream.h"
#include "platform/message_boxes/message_box.h"
#include "tests/device/sound_test_support.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace sound_test;
using namespace wav_fixture;

// Builds RIFF files in memory, chunk by chunk, loads them and checks what the reader kept. Load
// makes a new stream and a new reader on every call and leaves both in the fixture, so a test can
// look at the format, labels and data even after a load that failed. Plain tests cover well-formed
// files and single rules; the parameterized ones run a table of false sizes and counts through the
// same steps. DataBytes goes through the reader's own Read and needs a Load before it.
class WavStreamTest : public ::testing::Test {
protected:
    // The recorded boxes outlive a test; left in place, they would be counted by the next one.
    void SetUp() override { platform::ClearRecordedMessageBoxes(); }

    // Loads the file; the reader stays for inspection.
    bool Load(const Bytes& file) {
        source = StreamOver(file);
        wav = ref_ptr<KLibWavStream>::New();
        return wav->Load(source.Get());
    }
    Bytes DataBytes() {
        // Asks for 16 bytes more than the reader claims to have, so data running on into the next
        // chunk would show up in the result. Reading starts at the current position, which is 0
        // after a load.
        Bytes out(wav->GetSize() + 16);
        out.resize(wav->Read(out.data(), static_cast<std::uint32_t>(out.size())));
        return out;
    }

    ref_ptr<IKStream> source;
    ref_ptr<KLibWavStream> wav;
};

TEST_F(WavStreamTest, AShortFormatChunkIsHeldAsAFullHeader) {
    Format format = PcmFormat(2, 16);
    format.shortHeader = true;
    ASSERT_TRUE(Load(Riff({Fmt(format), Data({1, 2, 3, 4})})));
    const platform::WaveFormatBlock block = wav->GetFormatBlock();
    // The file holds 16 header bytes; the block adds the 2 bytes of cbSize, set to 0.
    EXPECT_EQ(block.size, 18u);
    EXPECT_EQ(block.Header().cbSize, 0);
    EXPECT_EQ(block.Header().nChannels, 2);
    EXPECT_EQ(DataBytes(), (Bytes{1, 2, 3, 4}));
}

TEST_F(WavStreamTest, ChunksAreFoundInAnyOrderPastOddSizes) {
    // The junk and data chunks hold 3 bytes and are followed by a pad byte. A walk that did not
    // skip it would read the next header one byte too early.
    ASSERT_TRUE(Load(Riff({Fact(99), {"junk", {9, 9, 9}, std::nullopt}, Fmt(PcmFormat(1, 8)), Data({5, 6, 7}),
                           Cue({{1, 10}, {2, 20}, {3, 30}}), Labels({{1, "loop"}, {2, "other"}, {3, "loop"}}),
                           {"tail", {1}, std::nullopt}})));
    // A fact chunk before the format is not taken.
    EXPECT_FALSE(wav->HasFact());
    EXPECT_EQ(DataBytes(), (Bytes{5, 6, 7}));
    // Cues after the data; the later of two "loop" cues wins; labels match
    // exactly.
    EXPECT_EQ(wav->FindLabel("loop"), 30u);
    EXPECT_EQ(wav->FindLabel("other"), 20u);
    EXPECT_EQ(wav->FindLabel("LOOP"), KLibWavStream::kNoLabel);
    EXPECT_EQ(wav->FindLabel("missing"), KLibWavStream::kNoLabel);
}

TEST_F(WavStreamTest, LabelsAndCuesMeetOnlyThroughTheirIdentifiers) {
    ASSERT_TRUE(Load(Riff({Fmt(PcmFormat(1, 8)), Fact(3), Data({1, 2, 3}), Cue({{1, 10}, {2, 20}}),
                           Labels({{2, "first"}, {2, "second"}, {3, "orphan"}, {1, ""}})})));
    EXPECT_TRUE(wav->HasFact());
    EXPECT_EQ(wav->GetFactSampleCount(), 3u);
    // A later label of an identifier replaces the earlier one; a label
    // without a cue and a cue with an empty label are dropped.
    EXPECT_EQ(wav->FindLabel("second"), 20u);
    EXPECT_EQ(wav->FindLabel("first"), KLibWavStream::kNoLabel);
    EXPECT_EQ(wav->FindLabel("orphan"), KLibWavStream::kNoLabel);
    EXPECT_EQ(wav->FindLabel(""), KLibWavStream::kNoLabel);
}

TEST_F(WavStreamTest, TheDataReadsAsAStreamOfItsOwn) {
    // Five bytes and a pad, with another chunk behind them: neither may be read as data.
    ASSERT_TRUE(Load(Riff({Fmt(PcmFormat(1, 8)), Data({10, 11, 12, 13, 14}), {"next", {1, 2}, std::nullopt}})));
    EXPECT_EQ(wav->GetSize(), 5u);
    std::uint8_t bytes[8] = {};
    EXPECT_EQ(wav->Read(bytes, 3), 3u);
    EXPECT_EQ(wav->Tell(), 3u);
    // Past the end: the rest, then nothing.
    EXPECT_EQ(wav->Read(bytes, 8), 2u);
    // The second read began at offset 3, so it gave 13 and 14.
    EXPECT_EQ(bytes[1], 14);
    EXPECT_EQ(wav->Read(bytes, 8), 0u);
    // A seek beyond the data lands at its end.
    wav->Seek(100);
    EXPECT_EQ(wav->Tell(), 5u);
    EXPECT_EQ(wav->Read(bytes, 8), 0u);
    wav->Seek(1);
    EXPECT_EQ(wav->Read(bytes, 1), 1u);
    EXPECT_EQ(bytes[0], 11);
    EXPECT_EQ(wav->Write(bytes, 1), 0u);
}

TEST_F(WavStreamTest, ImaAdpcmWithoutAFactChunkIsReportedAndStillLoads) {
    ASSERT_TRUE(Load(Riff({Fmt(ImaFormat(1, 512)), Data(Bytes(512, 0))})));
    EXPECT_EQ(wav->GetFactSampleCount(), 0u);
    const auto boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "異常なIMA ADPCMです");
    // With its fact chunk it is quiet.
    platform::ClearRecordedMessageBoxes();
    // The count fits one mono block of 512 bytes: its 4 header bytes carry the first sample and
    // the other 508 hold two each, 1 + 1016 = 1017.
    ASSERT_TRUE(Load(Riff({Fmt(ImaFormat(1, 512)), Fact(1017), Data(Bytes(512, 0))})));
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(WavStreamTest, AListThatBreaksOffFailsButKeepsTheFormatAndTheData) {
    Bytes file = Riff({Fmt(PcmFormat(1, 8)), Data({1, 2, 3, 4}), {"more", Bytes(20, 0), std::nullopt}});
    // Cut inside the next chunk's header.
    file.resize(file.size() - 20 - 4);
    EXPECT_FALSE(Load(file));
    EXPECT_TRUE(wav->HasFormat());
    EXPECT_EQ(DataBytes(), (Bytes{1, 2, 3, 4}));
}

TEST_F(WavStreamTest, AFileWithoutFormatLoadsWithoutOne) {
    ASSERT_TRUE(Load(Riff({Data({1, 2})})));
    EXPECT_FALSE(wav->HasFormat());
    EXPECT_EQ(wav->GetFormatBlock().data, nullptr);
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// The data size is what GetSize reports, which can be more than the file holds. Whether the load
// succeeds and whether a format was kept are separate: a file can fail after its format was read.
struct HostileCase {
    const char* name = "";
    Bytes file;
    bool loads;
    bool hasFormat;
    std::uint32_t dataSize;
};

Bytes WithRiffSize(std::uint32_t size) { return Riff({Fmt(PcmFormat(1, 8)), Data({1, 2})}, size); }

// The RIFF size of the format and data chunks, and more.
Bytes WithRiffSizePastTheFile(std::uint32_t more) {
    // The RIFF size does not count the 8 bytes of its own identifier and size field.
    const std::uint32_t size = static_cast<std::uint32_t>(Riff({Fmt(PcmFormat(1, 8)), Data({1, 2})}).size()) - 8;
    return WithRiffSize(size + more);
}

Bytes HugeFormat() {
    Chunk format = Fmt(PcmFormat(1, 8));
    // The body keeps its real length; just the size field is false. The reader has to refuse it
    // instead of making room for nearly 4 GB.
    format.claimedSize = 0xFFFFFFF0;
    return Riff({format});
}

Bytes FormatOf(std::uint32_t size) {
    Chunk format = Fmt(PcmFormat(1, 8));
    // Cuts the header or fills it up with zeros. The bytes after an 18-byte header are counted in
    // a 16-bit field, so 18 + 65535 is the longest format that can be held.
    format.body.resize(size);
    return Riff({format, Data({1})});
}

Bytes ChunkThatWraps() {
    // The size is odd, and with its pad byte it comes to 2^32, which is 0 in 32 bits. A walk that
    // wrapped would take the chunk's own body for the next header. The expected end is a load
    // without data.
    Chunk wrapping{"junk", {1, 2}, 0xFFFFFFFF};
    return Riff({Fmt(PcmFormat(1, 8)), wrapping, Data({1, 2, 3})});
}

Bytes ManyCues() {
    Chunk cue = Cue({{1, 5}});
    // The first four bytes are the cue count, low byte first: 0x7FFFFFFF cues are claimed and one
    // is there.
    cue.body[0] = 0xFF;
    cue.body[1] = 0xFF;
    cue.body[2] = 0xFF;
    cue.body[3] = 0x7F;
    return Riff({Fmt(PcmFormat(1, 8)), cue, Data({1})});
}

Bytes DataLargerThanFile() {
    Chunk data = Data({1, 2, 3});
    data.claimedSize = 1000000;
    return Riff({Fmt(PcmFormat(1, 8)), data});
}

Bytes NotWave() {
    Bytes file = Riff({Fmt(PcmFormat(1, 8))});
    // Offset 8, after the RIFF identifier and size, is the first letter of the "WAVE" form type.
    file[8] = 'A';
    return file;
}

class HostileFileTest : public WavStreamTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFileTest, IsRefusedOrCutWithoutReadingBeyondIt) {
    const HostileCase& c = GetParam();
    EXPECT_EQ(Load(c.file), c.loads);
    EXPECT_EQ(wav->HasFormat(), c.hasFormat);
    EXPECT_EQ(wav->GetSize(), c.dataSize);
    // The bytes are not compared; the read has to finish without leaving the buffer or the file.
    DataBytes();
}

// A RIFF size of 2 has no room for a chunk, so the file loads empty. Sizes from 0xFFFFFFF8 up
// count as unknown and the walk stops quietly at the end of the file; 0xFFFFFFF7 is still taken as
// a real size, and the load fails once the file runs out.
INSTANTIATE_TEST_SUITE_P(
    Files, HostileFileTest,
    ::testing::Values(HostileCase{"RiffSizeBelowItsHeader", WithRiffSize(2), true, false, 0},
                      HostileCase{"RiffSizeEndsAfterTheFormat", WithRiffSize(4 + 8 + 18), true, true, 0},
                      HostileCase{"RiffSizeOneBytePastTheFile", WithRiffSizePastTheFile(1), false, true, 2},
                      HostileCase{"RiffSizeFarPastTheFile", WithRiffSizePastTheFile(0x7FFFFFF0), false, true, 2},
                      HostileCase{"RiffSizeJustBelowTheUnknownMark", WithRiffSize(0xFFFFFFF7), false, true, 2},
                      HostileCase{"RiffSizeUnknownLowestMark", WithRiffSize(0xFFFFFFF8), true, true, 2},
                      HostileCase{"RiffSizeUnknown", WithRiffSize(0xFFFFFFFF), true, true, 2},
                      HostileCase{"FormatOfFourGigabytes", HugeFormat(), false, false, 0},
                      HostileCase{"FormatTooShort", FormatOf(13), false, false, 0},
                      HostileCase{"FormatLongest", FormatOf(18 + 65535), true, true, 1},
                      HostileCase{"FormatTooLong", FormatOf(18 + 65536), false, false, 0},
                      HostileCase{"ChunkSizeThatWraps", ChunkThatWraps(), true, true, 0},
                      HostileCase{"CueCountBeyondItsChunk", ManyCues(), true, true, 1},
                      HostileCase{"DataLargerThanTheFile", DataLargerThanFile(), true, true, 1000000},
                      HostileCase{"NotWave", NotWave(), false, false, 0},
                      HostileCase{"Empty", {}, false, false, 0}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST_F(WavStreamTest, ADataChunkLargerThanTheFileReadsShort) {
    ASSERT_TRUE(Load(DataLargerThanFile()));
    // Up to the file's end, its pad byte included.
    EXPECT_EQ(DataBytes(), (Bytes{1, 2, 3, 0}));
}

TEST_F(WavStreamTest, AnUnknownRiffSizeReadsTheChunksToTheEndOfTheFile) {
    ASSERT_TRUE(Load(Riff({Fmt(PcmFormat(1, 8)), Data({1, 2, 3}), Cue({{1, 7}}), Labels({{1, "loop"}})}, 0xFFFFFFFF)));
    EXPECT_EQ(DataBytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(wav->FindLabel("loop"), 7u);
    // A chunk header cut short at the end of the file is still damage.
    Bytes cut = Riff({Fmt(PcmFormat(1, 8)), Data({1, 2})}, 0xFFFFFFFF);
    cut.insert(cut.end(), {'j', 'u', 'n'});
    EXPECT_FALSE(Load(cut));
    // The data found before the damage stays readable, as with a known RIFF size.
    EXPECT_EQ(wav->GetSize(), 2u);
}

TEST_F(WavStreamTest, LabelsAreCutAtTheirSubChunkAndTheirCap) {
    const std::string longText(2000, 'a');
    ASSERT_TRUE(Load(Riff({Fmt(PcmFormat(1, 8)), Data({1}), Cue({{1, 11}, {2, 22}}),
                           Labels({{1, "loo", false}, {2, longText}})})));
    // Odd-sized without a zero: the pad byte is not part of it.
    EXPECT_EQ(wav->FindLabel("loo"), 11u);
    // The text of 2000 letters is stored up to the cap, so it is found under the shortened name.
    EXPECT_EQ(wav->FindLabel(std::string(KLibWavStream::kMaxLabelBytes, 'a')), 22u);
}

TEST_F(WavStreamTest, ALabelThatDoesNotFitItsListEndsTheList) {
    Chunk labels = Labels({{1, "loop"}, {2, "late"}});
    // The first label claims more than the list holds.
    labels.body[8] = 0xFF;
    ASSERT_TRUE(Load(Riff({Fmt(PcmFormat(1, 8)), Cue({{1, 5}, {2, 6}}), labels, Data({1})})));
    EXPECT_EQ(wav->FindLabel("loop"), KLibWavStream::kNoLabel);
    // With a false size in front there is no telling where the second label starts, so it is
    // dropped too. The chunks after the list are still read.
    EXPECT_EQ(wav->FindLabel("late"), KLibWavStream::kNoLabel);
    EXPECT_EQ(wav->GetSize(), 1u);
}

TEST_F(WavStreamTest, CloseDropsTheSourceAndTheFormat) {
    ASSERT_TRUE(Load(Riff({Fmt(PcmFormat(1, 8)), Data({1, 2})})));
    // The fixture still holds the source stream, so the empty read below shows that the reader has
    // let go of it, not that the stream is gone.
    wav->Close();
    EXPECT_FALSE(wav->HasFormat());
    std::uint8_t byte = 0;
    EXPECT_EQ(wav->Read(&byte, 1), 0u);
}

}  // namespace
