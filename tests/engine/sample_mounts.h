// The sample's archive mounted as the game's start-up mounts its archive
// list: the player's system tree names the archive for "scenario", "pic",
// "se", "voice" and "music", and its folder "parts/" for "parts", so a
// member "parts/font/x" is both "pic/parts/font/x" and "parts/font/x".
#pragma once

#include <string>

#include "data/cdb_node.h"

inline void MountSampleArchive(IKCDBNode& system, const std::string& archive) {
    for (const char* folder : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"})
        system.GetOrCreateStringArray(folder)->Set(archive.c_str(), 0);
    system.GetOrCreateStringArray("folder/parts")->Set((archive + "/parts/").c_str(), 0);
}
