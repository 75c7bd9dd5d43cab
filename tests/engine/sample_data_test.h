// The scenario bench pointed at the built sample game: its archive beside the
// test program stands for the start-up's folders, as the start-up names it
// (absolutely here, so the process's working folder is left alone).
#pragma once

#include <string>

#include "platform/process.h"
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
