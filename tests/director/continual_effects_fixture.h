// Continual effects on the engine director over the real scenario player's
// continual-effect list: the real root job with the director's scene sprite
// and planes, a frame clock the test moves 16 ms per frame, and a recording
// sound-effect manager and display published as the engine publishes them.
// Effects are registered and removed through the player's list operations,
// as the effect line does; a page ends as the player ends one (the list ages,
// the next page is prepared).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "director/effects/sc_effect.h"
#include "director/engine/sc_director.h"
#include "kernel/if_singleton.h"
#include "kernel/logical_screen.h"
#include "kernel/rect.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/null_devices.h"
#include "tests/scenario/scenario_test_support.h"

constexpr std::uint32_t kEffectFrameMs = 16;
constexpr std::int32_t kScreenWidth = 1920;
constexpr std::int32_t kScreenHeight = 1080;

// Plays the files it is told exist; every handle remembers its volumes.
class RecordingSeMng final : public NullSeMng {
public:
    struct Sound {
        std::string path;
        bool loop = false;
        bool playing = true;
        std::vector<std::int32_t> volumes;
    };

    HRESULT PlayFile(const char* name, bool loop, std::uint32_t* handle) override {
        if (handle) *handle = kNoHandle;
        const std::string path = name ? name : "";
        played.push_back(path);
        if (files.count(path) == 0) return E_FAIL;
        sounds.push_back(Sound{path, loop, true, {}});
        if (handle) *handle = static_cast<std::uint32_t>(sounds.size() - 1);
        return S_OK;
    }
    HRESULT Stop(std::uint32_t handle) override {
        stops.push_back(static_cast<std::int32_t>(handle));
        if (Sound* sound = Find(handle)) sound->playing = false;
        return S_OK;
    }
    bool IsPlaying(std::uint32_t handle) override {
        const Sound* sound = Find(handle);
        return sound && sound->playing;
    }
    HRESULT SetHandleVolume(std::uint32_t handle, std::int32_t attenuation) override {
        if (Sound* sound = Find(handle)) sound->volumes.push_back(attenuation);
        return S_OK;
    }
    std::int32_t GetHandleVolume(std::uint32_t handle) override {
        const Sound* sound = Find(handle);
        return sound && !sound->volumes.empty() ? sound->volumes.back() : 0;
    }

    Sound* Find(std::uint32_t handle) { return handle < sounds.size() ? &sounds[handle] : nullptr; }
    // The volumes set on a handle so far; empty for an unknown one.
    std::vector<std::int32_t> Volumes(std::int32_t handle) {
        const Sound* sound = Find(static_cast<std::uint32_t>(handle));
        return sound ? sound->volumes : std::vector<std::int32_t>{};
    }
    std::int32_t LastVolume(std::int32_t handle) { return GetHandleVolume(static_cast<std::uint32_t>(handle)); }

    std::set<std::string> files;
    std::vector<std::string> played;
    std::vector<Sound> sounds;
    std::vector<std::int32_t> stops;
};

// A 1920 x 1080 display that records the views it is given, with the
// scene fader a test gives it.
class RecordingDisplay final : public NullDisplay {
public:
    IKSceneFader* GetSceneFader() override { return fader.Get(); }
    HRESULT SetViewRect(const KLibRect* rect) override {
        views.push_back(rect ? *rect : KLibRect{});
        return S_OK;
    }
    HRESULT GetMode(std::int32_t* width, std::int32_t* height, std::int32_t*, bool*) override {
        if (width) *width = kScreenWidth;
        if (height) *height = kScreenHeight;
        return S_OK;
    }
    std::vector<KLibRect> views;
    ref_ptr<IKSceneFader> fader;
};

using EffectParams = std::vector<std::pair<std::string, std::string>>;

// A reference of the test's own to a counted object (null stays empty).
template <class T>
ref_ptr<T> Hold(T* object) {
    ref_ptr<T> held;
    if (object) held.ResetCom(object);
    return held;
}

template <class Director = KLibScDirector>
class ContinualEffectsFixture : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        SetLogicalScreenSizeForTesting(KLibSize{kScreenWidth, kScreenHeight});
        // Before the player and the director: their timers read the clock.
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
        KLibIfSingleton<IKSeMng>::Set(sounds.Get(), IID_IKSeMng);
        KLibIfSingleton<IKDisplay>::Set(display.Get(), IID_IKDisplay);
        player = InitializedPlayer();
        director = ref_ptr<Director>::New();
        director->Start();
        director->Attach(player.Get());
    }
    void TearDown() override {
        director->Stop();
        Frame();
        director->Detach();
        director.Reset();
        player.Reset();
        for (const IID* iid : {&IID_IKCounter, &IID_IKSeMng, &IID_IKDisplay}) mng->RegisterInstance(*iid, nullptr);
        SetLogicalScreenSizeForTesting(KLibSize{});
        ScenarioTest::TearDown();
    }

    IKCDBNode* Page() { return player->GetPageNode(); }
    IKCDBNode* Node(const std::string& id) { return Page()->FindNode(("effect/continual/" + id).c_str()); }

    // Registers the id as the effect line does: a copy of its command node
    // (the command, the parameters as texts, lifetime 0).
    void Register(const std::string& id, const std::string& command, const EffectParams& params = {}) {
        ref_ptr<IKCDBNode> line = klib_scenario::NewSettingsNode();
        line->SetString("command", command);
        for (const auto& [name, value] : params) line->SetString("param/" + name, value);
        line->SetLong("sys/lifetime", 0);
        ASSERT_EQ(player->AddContinualEffect(id.c_str(), line.Get()), S_OK);
    }
    void Unregister(const std::string& id) { ASSERT_EQ(player->RemoveContinualEffect(id.c_str()), S_OK); }

    // The director's update of the current page.
    void Update() { director->UpdateContinualEffects(Page()); }
    // The player leaves the page: the list ages and the next page begins.
    void NextPage() {
        player->TickContinualEffects();
        player->m_pageState.PrepareNextPage();
    }
    // Ends the page, then presents the next one's effects.
    void NextPageUpdate() {
        NextPage();
        Update();
    }

    // One frame, ms after the last one.
    void Frame(std::uint32_t ms = kEffectFrameMs) {
        clock->now += ms;
        rootJob->RunFrame();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    // Frames until the condition holds (at most 200); false when it never did.
    template <class Condition>
    bool FramesUntil(Condition condition) {
        for (int i = 0; i < 200; ++i) {
            if (condition()) return true;
            Frame();
        }
        return condition();
    }

    // The director goes and a new one takes the same player, as a load
    // does: the list stays, the table starts empty.
    void NewDirector() {
        director->Stop();
        Frame();
        director->Detach();
        director = ref_ptr<Director>::New();
        director->Start();
        director->Attach(player.Get());
    }

    // The running effect of an id; null when the table has none.
    KLibScEffect* Effect(const std::string& id) {
        const auto found = director->GetContinualEffects().find(id);
        return found == director->GetContinualEffects().end() ? nullptr : found->second.effect.Get();
    }
    template <class Class>
    Class* EffectAs(const std::string& id) {
        return dynamic_cast<Class*>(Effect(id));
    }
    std::vector<std::string> TableIds() {
        std::vector<std::string> ids;
        for (const auto& [id, entry] : director->GetContinualEffects()) ids.push_back(id);
        return ids;
    }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(1000);
    ref_ptr<RecordingSeMng> sounds = ref_ptr<RecordingSeMng>::New();
    ref_ptr<RecordingDisplay> display = ref_ptr<RecordingDisplay>::New();
    ref_ptr<TestPlayer> player;
    ref_ptr<Director> director;
};
