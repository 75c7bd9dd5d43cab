// A list item showing a history thumbnail, built in the three places the
// owning items of the screens build theirs: Setup and CreatePicture in
// Realize, LoadFromStream on the worker, Compose once the worker is done.
#pragma once

#include <cstdint>
#include <thread>

#include "kernel/ref_ptr.h"
#include "ui/history_thumb_sprite.h"
#include "ui/list_parts.h"

class ThumbListItem final : public AvgListParts {
public:
    ThumbListItem(std::int32_t width, std::int32_t height, IKStream* capture, IKCDBNode* info)
        : AvgListParts(nullptr), m_width(width), m_height(height), m_capture(capture), m_info(info) {
        SetSize(width, height);
        AddChild(thumb.Get(), 0);
    }
    void Realize() override {
        if (IsRealized()) return;
        thumb->Setup(m_width, m_height, m_capture, m_info);
        thumb->CreatePicture();
        AvgListParts::Realize();
    }
    void RealizeInBackground() override {
        workerThread = std::this_thread::get_id();
        thumb->LoadFromStream();
    }
    void OnRealizeFinished() override { thumb->Compose(); }

    ref_ptr<AvgHistoryThumbSprite> thumb = ref_ptr<AvgHistoryThumbSprite>::New();
    std::thread::id workerThread;

private:
    std::int32_t m_width;
    std::int32_t m_height;
    IKStream* m_capture;
    IKCDBNode* m_info;
};
