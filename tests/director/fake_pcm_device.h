// A sound device that records what happens to every stream it hands out:
// the paths tried and opened, volumes, starts, stops and fade-outs.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "device/sound.h"
#include "kernel/ref_ptr.h"
#include "tests/fixtures/null_devices.h"

// What happened to every stream the device handed out.
struct SoundLog {
    // Starts empty, so every Open fails until a test inserts a path.
    std::set<std::string> existing;  // the paths that open
    std::vector<std::string> opens;  // every path tried, in order
};

// Nothing here runs with time: a stream plays until Stop is called or a test clears playing
// itself.
class FakeStream final : public KLibCounted<IKPcmStream> {
public:
    explicit FakeStream(SoundLog& log) : m_log(log) {}
    HRESULT Play(bool loop) override {
        playing = true;
        looped = loop;
        return S_OK;
    }
    // Counts each call, also one on a stream that is not playing.
    HRESULT Stop() override {
        playing = false;
        ++stops;
        return S_OK;
    }
    HRESULT SetVolume(std::int32_t value) override {
        volume = value;
        return S_OK;
    }
    HRESULT SetFrequency(std::uint32_t) override { return S_OK; }
    HRESULT SetPan(std::int32_t) override { return S_OK; }
    std::int32_t GetVolume() override { return volume; }
    bool IsPlaying() override { return playing; }
    std::uint32_t GetFrequency() override { return 44100; }
    std::int32_t GetPan() override { return 0; }
    // Leaves the status untouched and returns 1, which is neither S_OK nor a failure code.
    HRESULT GetStatus(KLibPcmStatus*) override { return 1; }
    HRESULT OpenStream(IKStream*, IKPcmDecoder*) override { return E_FAIL; }
    HRESULT Open(const char* name, IKPcmDecoder*) override {
        // Logged before the check, so failed tries are in the list as well; path is set only by an
        // Open that succeeds.
        m_log.opens.push_back(name);
        if (!m_log.existing.count(name)) return E_FAIL;
        path = name;
        return S_OK;
    }
    HRESULT Seek(std::uint32_t) override { return S_OK; }
    HRESULT PlayEx(bool loop, std::int32_t) override { return Play(loop); }
    HRESULT StopEx() override { return Stop(); }
    // Only the fade-out half is kept; the fade-in time is dropped.
    HRESULT SetFadeTimes(std::uint32_t, std::uint32_t out) override { return SetFadeOut(out); }
    HRESULT SetFadeIn(std::uint32_t) override { return S_OK; }
    HRESULT SetFadeOut(std::uint32_t ms) override {
        fadeOut = ms;
        return S_OK;
    }
    std::uint32_t GetLength() override { return length; }

    std::string path;
    std::int32_t volume = 0;
    bool playing = false;
    bool looped = false;
    int stops = 0;
    // Not zero, so a recorded 0 can only come from a call that set it.
    std::uint32_t fadeOut = 12345;
    std::uint32_t length = 0;

private:
    SoundLog& m_log;
};

class FakeDevice final : public NullPcmDevice {
public:
    HRESULT CreatePcmStream(IKPcmStream** out) override {
        auto stream = ref_ptr<FakeStream>::New(log);
        streams.push_back(stream);
        // The caller gets a reference of its own beside the one in streams, so its Release does
        // not take the stream away from the test.
        stream->AddRef();
        *out = stream.Get();
        return S_OK;
    }

    // The stream that opened on path; null when none did.
    FakeStream* Opened(const std::string& path) {
        // In order of creation: of several streams on one path the first is returned, as a
        // borrowed pointer.
        for (auto& stream : streams)
            if (stream->path == path) return stream.Get();
        return nullptr;
    }

    // Declared before streams and therefore destroyed after them, since every stream holds a
    // reference to it.
    SoundLog log;
    std::vector<ref_ptr<FakeStream>> streams;
};
