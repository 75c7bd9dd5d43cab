// A music manager that records the two volumes the music can be given: the
// player's overall volume and the director's track volume (its fades and the
// lowering under voices).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fixtures/null_devices.h"

class VolumeRecordingMusic final : public NullMusicMng {
public:
    HRESULT SetVolume(std::int32_t volume) override {
        volumes.push_back(volume);
        return S_OK;
    }
    HRESULT SetTrackVolume(std::int32_t volume) override {
        trackVolumes.push_back(volume);
        return S_OK;
    }

    std::vector<std::int32_t> volumes;
    std::vector<std::int32_t> trackVolumes;
};
