// The headless scene on the game's screen: the logical screen at the frame's
// size, and the system tree's display width that the game's start-up writes
// (the stand row is laid out on it); and the lines of a script log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "kernel/logical_screen.h"
#include "tests/engine/headless_ui_scene.h"

class GameScreenScene : public HeadlessUiScene {
protected:
    void SetUp() override {
        HeadlessUiScene::SetUp();
        if (HasFatalFailure()) return;
        SetLogicalScreenSizeForTesting(KLibSize{kFrameWidth, kFrameHeight});
        systemRoot->SetLong("app/displaysetting/width", kFrameWidth);
    }
    void TearDown() override {
        SetLogicalScreenSizeForTesting(KLibSize{});
        HeadlessUiScene::TearDown();
    }

    // The log's lines, each ended by CR LF (an unended last line is left out).
    static std::vector<std::string> LinesOf(KLibMemStream& log) {
        std::string bytes(log.GetSize(), '\0');
        log.Seek(0);
        log.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos) break;
            lines.push_back(bytes.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
};
