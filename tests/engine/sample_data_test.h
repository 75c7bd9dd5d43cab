// The scenario bench pointed at the built sample game: its archive beside the
// test program stands for the start-up's folders, as the start-up names it
// (absolutely here, so the process's working folder is left alone).
#pragma once

#include <string>

#include "data/cdb_node.h"
#include "platform/process.h"
#include "tests/scenario/scenario_test_support.h"

// The archive mounted as the game's start-up mounts its archive list: the
// system tree names it for "scenario", "pic", "se", "voice" and "music", and
// its folder "parts/" for "parts", so a member "parts/font/x" is both
// "pic/parts/font/x" and "parts/font/x".
inline void MountSampleArchive(IKCDBNode& system, const std::string& archive) {
    for (const char* folder : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"})
        system.GetOrCreateStringArray(folder)->Set(archive.c_str(), 0);
    system.GetOrCreateStringArray("folder/parts")->Set((archive + "/parts/").c_str(), 0);
}

class SampleDataTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        MountSampleArchive(*systemRoot, platform::ExecutableFolder() + "/data.kac");
        systemRoot->SetString("app/name", "sample");
        systemRoot->SetLong("global_savedata/init", 1);
    }
};
