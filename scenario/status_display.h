// The authoring aids' status display on the provided status text: shown
// while the object lives, quietly absent when no provider is registered.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "scenario/sc_status_text.h"

namespace klib_scenario {

class StatusDisplay {
public:
    StatusDisplay(std::int32_t key, std::int32_t width, std::int32_t height, bool fit);
    ~StatusDisplay();
    StatusDisplay(const StatusDisplay&) = delete;
    StatusDisplay& operator=(const StatusDisplay&) = delete;

    // The text reaches the display as it is, never as a format.
    void Append(const char* text);
    void AppendF(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    ref_ptr<IKScStatusText> m_text;
};

}  // namespace klib_scenario
