#include "director/transitions/sf_wipe.h"

SfWipe::SfWipe(std::int32_t width, const char* direction, std::int32_t blinds, std::int32_t alternation)
    : m_direction(DirectionOf(direction)), m_width(width), m_blinds(blinds), m_alternation(alternation) {}

SfWipe::~SfWipe() = default;

std::int32_t SfWipe::DirectionOf(const char*) { return kOther; }

void SfWipe::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

void SfWipe::Restart(std::uint32_t, IKBg*, IKBg*) {}

void SfWipe::Step(std::uint32_t, std::uint32_t, IKBg*) {}

void SfWipe::End() { m_oldPicture.Reset(); }

void SfWipe::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) { DrawStrips(target, rect, surface); }

void SfWipe::AddStrips(std::int32_t, std::int32_t, std::int32_t, bool, bool, std::uint32_t) {}

void SfWipe::LayOutStrips(const KLibSize&, std::uint32_t) {}

void SfWipe::StepStrips(std::uint32_t) {}

void SfWipe::DrawStrips(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (target && surface) target->Blt(surface, 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
}
