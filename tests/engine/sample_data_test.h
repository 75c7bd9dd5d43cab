// The scenario bench pointed at the built sample game: its archive beside the
// test program stands for the scenario and picture folders, as the start-up
// names it (absolutely here, so the process's working folder is left alone).
#pragma once

#include <string>

#include "platform/process.h"
#include "tests/scenario/scenario_test_support.h"

class SampleDataTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        const std::string archive = platform::ExecutableFolder() + "/data.kac";
        for (const char* folder : {"folder/scenario", "folder/pic"})
            systemRoot->GetOrCreateStringArray(folder)->Set(archive.c_str(), 0);
        systemRoot->SetString("app/name", "sample");
        systemRoot->SetLong("global_savedata/init", 1);
    }
};
