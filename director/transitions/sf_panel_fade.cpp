#include "director/transitions/sf_panel_fade.h"

SfPanelFade::SfPanelFade(std::int32_t pattern) : m_pattern(pattern) {}

SfPanelFade::~SfPanelFade() = default;

void SfPanelFade::Begin(std::uint32_t, IKBg*) {}

void SfPanelFade::Step(std::uint32_t, std::uint32_t, IKBg*) {}

void SfPanelFade::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (target && surface) target->Blt(surface, 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
}

std::int32_t SfPanelFade::OrderOf(std::int32_t, std::int32_t row, std::int32_t column) {
    return row * kColumns + column + 1;
}
