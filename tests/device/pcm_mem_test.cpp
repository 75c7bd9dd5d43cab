// The in-memory sound: decoded whole at opening into one buffer that plays
// at once, as often as wanted, with duplicates that own their samples and
// stay on the device's list.
#include <gtest/gtest.h>

#include <vector>

#include "device/sound/pcm_decoder.h"
#include "device/sound/pcm_mem.h"
#include "tests/device/sound_fixture.h"
#include "tests/device/wide_format_files.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace sound_test;

class PcmMemTest : public SoundFixture {
protected:
    // A 16-bit stereo ramp of frames frames as "se/ramp.wav", opened.
    ref_ptr<IKPcmMem> OpenRamp(std::uint32_t frames) {
        // Samples are interleaved left and right, so the vector holds frames * 2 entries; the
        // tests compare it directly with what Mix returns.
        ramp = wav_fixture::Ramp(frames, 2);
        WriteFile("se/ramp.wav", wav_fixture::PcmFile(ramp, 2));
        ref_ptr<IKPcmMem> sound = NewMem();
        // The check is EXPECT because a fatal ASSERT needs a function returning void. After a
        // failed opening the caller therefore still gets a sound, but an unopened one.
        EXPECT_EQ(sound->Open("se/ramp", nullptr), S_OK);
        return sound;
    }

    // Holds the samples of the latest OpenRamp; a second call replaces them.
    std::vector<std::int16_t> ramp;
};

TEST_F(PcmMemTest, OpensByNameDecodingWhateverTheDataIs) {
    const std::vector<std::int16_t> sine = wav_fixture::Sine(4410, 2, 100.0);
    const Bytes ogg = ogg_fixture::EncodeVorbis(sine, 2, 44100);
    // Ogg data under a WAV name is still Ogg.
    WriteFile("se/tune.wav", ogg);
    ref_ptr<IKPcmMem> sound = NewMem();
    ASSERT_EQ(sound->Open("se/tune", nullptr), S_OK);
    // 4410 frames of two 16-bit channels make 4410 * 4 = 17640 bytes: the size counts decoded
    // samples, not the compressed data.
    EXPECT_EQ(sound->GetSize(), 4410u * 4);
    ASSERT_EQ(device->buffers.size(), 1u);
    EXPECT_EQ(device->buffers[0]->flags, platform::DSBCAPS_LOCSOFTWARE | platform::DSBCAPS_CTRLVOLUME |
                                             platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_GLOBALFOCUS);
    // Frequency control stays off.
    EXPECT_EQ(sound->SetFrequency(22050), platform::DSERR_CONTROLUNAVAIL);
    // The buffer was made without DSBCAPS_CTRLFREQUENCY, so the getter reports 0 and not the 44100
    // Hz of the data.
    EXPECT_EQ(sound->GetFrequency(), 0u);

    EXPECT_EQ(NewMem()->Open("se/none", nullptr), E_FAIL);
    // Unlike the missing file above, this one exists, but its bytes form no sound that can be
    // decoded; both cases give the same E_FAIL.
    WriteFile("se/noise.wav", Bytes(100, 0x55));
    EXPECT_EQ(NewMem()->Open("se/noise.wav", nullptr), E_FAIL);
    // A sound of no samples: the output refuses an empty buffer.
    WriteFile("se/empty.wav", wav_fixture::PcmFile({}, 2));
    EXPECT_EQ(NewMem()->Open("se/empty.wav", nullptr), E_FAIL);
}

// Formats the output cannot take are converted at decoding: each sounds for
// exactly its own length, then is silent.
TEST_F(PcmMemTest, WideSamplesFloatAndManyChannelsPlayAudiblyForTheirLength) {
    constexpr std::uint32_t kFrames = 3000;
    for (const WideFormatFile& file : WideFormatFiles(kFrames)) {
        SCOPED_TRACE(file.name);
        WriteFile("se/wide.wav", file.bytes);
        ref_ptr<IKPcmMem> sound = NewMem();
        ASSERT_EQ(sound->Open("se/wide", nullptr), S_OK);
        // The size follows the converted output, two bytes per sample, whatever the width in the
        // file: with two output channels, 3000 * 2 * 2 = 12000 bytes.
        EXPECT_EQ(sound->GetSize(), kFrames * file.outputChannels * 2u);
        ASSERT_EQ(sound->Play(false), S_OK);
        const std::vector<std::int16_t> mixed = Mix(kFrames + 1000);
        // The threshold is 2700 of the 3000 frames: the test asks for audible output of the right
        // length, not for exact samples. The 1000 extra frames mixed above expose a tail that
        // should not be there.
        EXPECT_GT(SoundingFrames(mixed, 0, kFrames), kFrames * 9 / 10);
        EXPECT_EQ(SoundingFrames(mixed, kFrames, kFrames + 1000), 0u);
        EXPECT_FALSE(sound->IsPlaying());
    }
}

TEST_F(PcmMemTest, AnEmptySoundIsHarmless) {
    ref_ptr<IKPcmMem> sound = NewMem();
    EXPECT_EQ(sound->Play(false), E_FAIL);
    EXPECT_EQ(sound->Stop(), S_OK);
    EXPECT_FALSE(sound->IsPlaying());
    // The volume is kept in the sound itself, so it can be set and read back without a buffer.
    EXPECT_EQ(sound->SetVolume(-300), S_OK);
    EXPECT_EQ(sound->GetVolume(), -300);
    // Without a buffer the call succeeds, whereas an opened sound answers DSERR_CONTROLUNAVAIL;
    // the value is not kept, as the 0 below shows.
    EXPECT_EQ(sound->SetFrequency(22050), S_OK);
    EXPECT_EQ(sound->GetFrequency(), 0u);
    EXPECT_EQ(sound->GetSize(), 0u);
    // A marker that is compared and not dereferenced: a failed Duplicate must leave the caller's
    // pointer as it was.
    IKPcmMem* copy = reinterpret_cast<IKPcmMem*>(0x1);
    EXPECT_EQ(sound->Duplicate(&copy), E_FAIL);
    EXPECT_EQ(copy, reinterpret_cast<IKPcmMem*>(0x1));
    KLibPcmStatus status{};
    status.flags = 0x1F;
    // Another marker: GetStatus reports success here and yet leaves the position alone, so S_OK
    // does not mean the field was written.
    status.position = 7;
    EXPECT_EQ(sound->GetStatus(&status), S_OK);
    EXPECT_EQ(status.position, 7);
}

TEST_F(PcmMemTest, PlaysOnceFromTheStartOrLoopsWithoutAGap) {
    ref_ptr<IKPcmMem> sound = OpenRamp(3000);
    ASSERT_EQ(sound->GetSize(), 3000u * 4);
    ASSERT_EQ(sound->Play(true), S_OK);
    EXPECT_TRUE(sound->IsPlaying());
    std::vector<std::int16_t> expected;
    // Three passes put the loop seams at frames 3000 and 6000, inside the compared range. The 9000
    // frames end exactly on a seam, so the Play(false) that follows, made while the sound still
    // loops, finds the cursor at the start.
    for (int pass = 0; pass < 3; ++pass) expected.insert(expected.end(), ramp.begin(), ramp.end());
    EXPECT_EQ(Mix(9000), expected);

    // Once: it ends by itself, then starts again from the beginning.
    ASSERT_EQ(sound->Play(false), S_OK);
    // The 1000 frames beyond the data carry the cursor past the end, which is what lets IsPlaying
    // turn false below.
    EXPECT_EQ(Frames(Mix(4000), 0, 3000), ramp);
    EXPECT_FALSE(sound->IsPlaying());
    ASSERT_EQ(sound->Play(false), S_OK);
    EXPECT_EQ(Mix(1000), Frames(ramp, 0, 1000));
    // Stop rewinds.
    EXPECT_EQ(sound->Stop(), S_OK);
    EXPECT_FALSE(sound->IsPlaying());
    // The last Mix stopped at frame 1000; without the rewind this would continue from there and
    // not match the ramp's beginning.
    ASSERT_EQ(sound->Play(false), S_OK);
    EXPECT_EQ(Mix(1000), Frames(ramp, 0, 1000));
}

TEST_F(PcmMemTest, VolumeAndPanReachTheBufferUnderTheMaster) {
    ref_ptr<IKPcmMem> sound = OpenRamp(100);
    // A borrowed pointer: Close below removes the buffer from the device, so it must not be used
    // after that.
    ProbeBuffer* buffer = NewestBuffer();
    device->SetMasterVolume(-5000);
    EXPECT_EQ(sound->SetVolume(-5000), S_OK);
    // Volumes combine as shares of the range above -10000, not as a sum: 5000 * 5000 / 10000 =
    // 2500, which is -7500. The sound's own value stays -5000.
    EXPECT_EQ(buffer->LastVolume(), -7500);
    EXPECT_EQ(sound->GetVolume(), -5000);
    EXPECT_EQ(sound->SetPan(2500), S_OK);
    EXPECT_EQ(buffer->Pan(), 2500);

    // Play re-applies both, with the master of the moment.
    device->SetMasterVolume(0);
    // Emptying the record leaves just what Play writes; with the master at 0 the sound's -5000
    // passes unchanged.
    buffer->volumes.clear();
    sound->Play(false);
    EXPECT_EQ(buffer->volumes, std::vector<LONG>{-5000});

    EXPECT_EQ(sound->Close(), S_OK);
    // Close resets the volume but keeps the pan, so a reopened sound must have its volume set
    // again.
    EXPECT_EQ(sound->GetVolume(), 0);
    EXPECT_EQ(sound->GetPan(), 2500);
    EXPECT_EQ(sound->GetSize(), 0u);
    EXPECT_TRUE(device->buffers.empty());
    EXPECT_EQ(sound->Play(false), E_FAIL);
}

TEST_F(PcmMemTest, ADuplicateOwnsItsSamplesAndStaysListed) {
    ref_ptr<IKPcmMem> sound = OpenRamp(3000);
    sound->SetVolume(-3000);
    sound->SetPan(2000);
    IKPcmMem* made = nullptr;
    ASSERT_EQ(sound->Duplicate(&made), S_OK);
    ref_ptr<IKPcmMem> copy = Adopt(made);
    ASSERT_EQ(device->buffers.size(), 2u);
    ProbeBuffer* copyBuffer = device->buffers[1];
    // Volume and pan are not copied: the original's -3000 and 2000 stay with it, and the duplicate
    // starts at 0 for both.
    EXPECT_EQ(copy->GetVolume(), 0);
    EXPECT_EQ(copy->GetPan(), 0);
    EXPECT_EQ(copy->GetSize(), sound->GetSize());
    EXPECT_EQ(copyBuffer->flags, device->buffers[0]->flags);

    // Listed like every sound of the device: the master reaches it...
    device->SetMasterVolume(-5000);
    EXPECT_EQ(copyBuffer->LastVolume(), -5000);
    device->SetMasterVolume(0);

    // ...releasing either leaves the other playing...
    copy->Play(true);
    sound->Play(true);
    // Both were playing; with the original gone the mix must be the plain ramp, not the sum of
    // two. Mixing one full pass of 3000 frames also shows that the copy's samples outlive their
    // source.
    sound.Reset();
    EXPECT_TRUE(copy->IsPlaying());
    EXPECT_EQ(Mix(3000), ramp);
    IKPcmMem* second = nullptr;
    ASSERT_EQ(copy->Duplicate(&second), S_OK);
    ref_ptr<IKPcmMem> copyOfCopy = Adopt(second);
    copy.Reset();
    copyOfCopy->Play(false);
    EXPECT_EQ(Mix(3000), ramp);

    // ...and the device's shutdown stops it.
    copyOfCopy->Play(true);
    device->Shutdown();
    EXPECT_FALSE(copyOfCopy->IsPlaying());
}

TEST_F(PcmMemTest, ACopyThatCannotBeFilledStaysSilentButIsMade) {
    ref_ptr<IKPcmMem> sound = OpenRamp(100);
    // Set after the original was opened and filled, so the failure hits the duplicate's buffer
    // alone.
    device->failLock = true;
    IKPcmMem* made = nullptr;
    ASSERT_EQ(sound->Duplicate(&made), S_OK);
    ref_ptr<IKPcmMem> copy = Adopt(made);
    EXPECT_EQ(copy->GetSize(), 0u);
    EXPECT_EQ(copy->Play(false), E_FAIL);
    // The remaining buffer is the original's; the one made for the copy was released.
    EXPECT_EQ(device->buffers.size(), 1u);
}

TEST_F(PcmMemTest, ABufferThatCannotBeWrittenIsLetGo) {
    ref_ptr<IKPcmMem> sound = OpenRamp(100);
    device->failLock = true;
    // Opening again gives up the earlier samples before the new ones are in place: after the
    // failure the size is 0, not the former 400 bytes.
    EXPECT_EQ(sound->Open("se/ramp", nullptr), E_FAIL);
    EXPECT_EQ(sound->GetSize(), 0u);
    // A failed lock is reported by the return value alone, while the failed unlock below also
    // shows a message box.
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());

    device->failLock = false;
    device->failUnlock = true;
    EXPECT_EQ(sound->Open("se/ramp", nullptr), E_FAIL);
    EXPECT_EQ(sound->GetSize(), 0u);
    EXPECT_TRUE(device->buffers.empty());
    EXPECT_EQ(sound->Play(false), E_FAIL);
    const std::vector<platform::MessageBoxCall> boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unlock");
    EXPECT_EQ(boxes[0].caption, "エラー");
}

TEST_F(PcmMemTest, DecodingStopsAtTheCapAndKeepsWhatWasThere) {
    ref_ptr<IKPcmMem> sound = OpenRamp(100);
    // A decoder handed in set to loop would never end: the cap ends it.
    ref_ptr<IKPcmDecoder> looping = ref_ptr<KLibPcmDecorder>::New();
    // One pass is 44100 * 4 = 176400 bytes, and looping makes the supply endless, so the decoder
    // never reports an end of its own.
    ref_ptr<IKStream> source = StreamOver(wav_fixture::PcmFile(wav_fixture::Ramp(44100, 2), 2));
    looping->SetLoop(true);
    EXPECT_EQ(sound->OpenStream(source.Get(), looping.Get()), E_FAIL);
    // The 100 frames opened first are still there, 100 * 4 = 400 bytes: a failure while decoding
    // leaves the old buffer untouched, unlike a failure to write the new one.
    EXPECT_EQ(sound->GetSize(), 400u);
    ASSERT_EQ(sound->Play(false), S_OK);
    EXPECT_EQ(Mix(100), ramp);
}

}  // namespace
