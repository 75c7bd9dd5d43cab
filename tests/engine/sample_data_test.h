// The scenario bench pointed at the built sample game: its archive beside the
// test program stands for the start-up's folders, as the start-up names it
// (absolutely here, so the process's working folder is left alone).
#pragma once

#include <string>

#include "image/bg_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/ref_ptr.h"
#include "platform/desktop/process.h"
#include "tests/engine/sample_mounts.h"
#include "tests/scenario/scenario_test_support.h"

class SampleDataTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        MountSampleArchive(*systemRoot, platform::ExecutableFolder() + "/data.kac");
        systemRoot->SetString("app/name", "sample");
        systemRoot->SetLong("global_savedata/init", 1);
    }
};

// The sample bench with its player initialised (which mounts the folders its
// system tree names) and the picture manager made, for tests that load the
// sample's pictures by path.
class SamplePicturesTest : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        player = InitializedPlayer();
        KLibIfSingleton<IKBgMng>::Get(IID_IKBgMng, CLSID_KLibBgMng);
    }
    void TearDown() override {
        player.Reset();
        SampleDataTest::TearDown();
    }

    ref_ptr<TestPlayer> player;
};
