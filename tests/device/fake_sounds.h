// Sounds and a device that only record what the managers ask of them, for
// the managers' tests: a sound plays from Play until the test ends it (or,
// for a streamed one, until StopEx), and the device keeps every sound it
// made so a test can look at sounds a manager has let go.
#pragma once

#include <string>
#include <vector>

#include "data/stream.h"
#include "device/sound/null_pcm.h"
#include "kernel/ref_ptr.h"
#include "tests/fixtures/null_devices.h"

namespace sound_test {

// What every fake sound records.
struct FakeState {
    std::string name;
    std::vector<std::string> calls;
    bool playing = false;
    std::int32_t volume = 0;
    std::int32_t pan = 0;
};

class FakeMem final : public KLibNullPcmMem {
public:
    HRESULT Open(const char* name, IKPcmDecoder*) override {
        state.name = name ? name : "";
        // A name that begins with "missing", such as "missing.ogg", fails to open; the name is
        // recorded even then.
        return state.name.starts_with("missing") ? E_FAIL : S_OK;
    }
    HRESULT Play(bool loop) override {
        state.calls.push_back(loop ? "Play(1)" : "Play(0)");
        state.playing = true;
        return S_OK;
    }
    // Ends the sound at once, unlike FakeStream::Stop, which leaves playing set.
    HRESULT Stop() override {
        state.calls.push_back("Stop");
        state.playing = false;
        return S_OK;
    }
    HRESULT SetVolume(std::int32_t volume) override {
        // Kept as a value only; FakeStream also logs its volume changes, so their place among
        // plays and fades shows in its calls.
        state.volume = volume;
        return S_OK;
    }
    std::int32_t GetVolume() override { return state.volume; }
    HRESULT SetPan(std::int32_t pan) override {
        state.pan = pan;
        return S_OK;
    }
    std::int32_t GetPan() override { return state.pan; }
    bool IsPlaying() override { return state.playing; }
    HRESULT Duplicate(IKPcmMem** out) override;

    FakeState state;
    // Points at the device's mems list without owning it, so the device must outlive any sound
    // that may still be duplicated. Null for a sound made without a device; its duplicates are
    // then not recorded.
    std::vector<ref_ptr<FakeMem>>* made = nullptr;
};

class FakeStream final : public KLibNullPcmStream {
public:
    HRESULT Open(const char* name, IKPcmDecoder*) override {
        state.name = name ? name : "";
        state.calls.push_back("Open");
        return state.name.starts_with("missing") ? E_FAIL : S_OK;
    }
    // A source of no bytes is no sound.
    HRESULT OpenStream(IKStream* source, IKPcmDecoder*) override {
        // Logged before the source is looked at, so a refused open appears in calls too.
        state.calls.push_back("OpenStream");
        return source && source->GetSize() > 0 ? S_OK : E_FAIL;
    }
    HRESULT Play(bool loop) override {
        state.calls.push_back(loop ? "Play(1)" : "Play(0)");
        state.playing = true;
        return S_OK;
    }
    HRESULT PlayEx(bool loop, std::int32_t loopStart) override {
        // to_string turns the bool into 1 or 0, so PlayEx(true, 500) is logged as "PlayEx(1,500)".
        state.calls.push_back("PlayEx(" + std::to_string(loop) + "," + std::to_string(loopStart) + ")");
        state.playing = true;
        return S_OK;
    }
    // Asks for the fade-out: the sound plays on until the test ends it.
    HRESULT Stop() override {
        state.calls.push_back("Stop");
        return S_OK;
    }
    HRESULT StopEx() override {
        state.calls.push_back("StopEx");
        state.playing = false;
        return S_OK;
    }
    HRESULT SetVolume(std::int32_t volume) override {
        state.volume = volume;
        state.calls.push_back("SetVolume(" + std::to_string(volume) + ")");
        return S_OK;
    }
    std::int32_t GetVolume() override { return state.volume; }
    HRESULT SetPan(std::int32_t pan) override {
        state.pan = pan;
        return S_OK;
    }
    std::int32_t GetPan() override { return state.pan; }
    bool IsPlaying() override { return state.playing; }
    HRESULT SetFadeIn(std::uint32_t ms) override {
        state.calls.push_back("SetFadeIn(" + std::to_string(ms) + ")");
        return S_OK;
    }
    HRESULT SetFadeOut(std::uint32_t ms) override {
        state.calls.push_back("SetFadeOut(" + std::to_string(ms) + ")");
        return S_OK;
    }
    HRESULT Seek(std::uint32_t position) override {
        state.calls.push_back("Seek(" + std::to_string(position) + ")");
        return S_OK;
    }
    HRESULT GetStatus(KLibPcmStatus* status) override {
        if (!status) return S_FALSE;
        // Each field set here gets a different value, so mixed-up fields show in a test; the other
        // fields keep what the caller put there.
        status->position = 1234;
        status->channels = 2;
        status->current[0] = 11;
        status->average50[1] = 22;
        status->peak100[7] = 33;
        return S_OK;
    }
    std::uint32_t GetLength() override { return 5555; }

    FakeState state;
};

class FakeSoundDevice final : public NullPcmDevice {
public:
    HRESULT CreatePcmMem(IKPcmMem** out) override {
        // Fails before a sound is made: the list does not grow and *out is left unwritten.
        if (failCreation) return E_FAIL;
        ref_ptr<FakeMem> sound = ref_ptr<FakeMem>::New();
        sound->made = &mems;
        mems.push_back(sound);
        IKPcmMem* handed = sound.Get();
        // The list holds one reference and this one belongs to the caller, who has to release it.
        // The sound therefore stays readable in mems after the caller lets go.
        handed->AddRef();
        *out = handed;
        return S_OK;
    }
    HRESULT CreatePcmStream(IKPcmStream** out) override {
        if (failCreation) return E_FAIL;
        ref_ptr<FakeStream> sound = ref_ptr<FakeStream>::New();
        streams.push_back(sound);
        IKPcmStream* handed = sound.Get();
        handed->AddRef();
        *out = handed;
        return S_OK;
    }

    // In order of creation, with duplicates appended too: one created sound duplicated once gives
    // mems[0] and mems[1].
    std::vector<ref_ptr<FakeMem>> mems;
    std::vector<ref_ptr<FakeStream>> streams;
    bool failCreation = false;
};

// Only the name carries over; the copy starts not playing, with volume and pan 0 and no calls. It
// takes on made as well, so duplicates of duplicates are recorded. The device's failCreation has
// no effect here.
inline HRESULT FakeMem::Duplicate(IKPcmMem** out) {
    ref_ptr<FakeMem> copy = ref_ptr<FakeMem>::New();
    copy->state.name = state.name;
    copy->made = made;
    if (made) made->push_back(copy);
    IKPcmMem* handed = copy.Get();
    handed->AddRef();
    *out = handed;
    return S_OK;
}

}  // namespace sound_test
