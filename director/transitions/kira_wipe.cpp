#include "director/transitions/kira_wipe.h"

KiraWipe::KiraWipe(const char* direction, const char*, const char*, std::int32_t, const char*, double, double,
                   std::int32_t, std::int32_t, const char*, std::int32_t width, bool)
    : SfWipe(width, direction, 0, 0) {}

KiraWipe::~KiraWipe() = default;

void KiraWipe::Restart(std::uint32_t total, IKBg* oldPicture, IKBg* surface) {
    SfWipe::Restart(total, oldPicture, surface);
}

void KiraWipe::Step(std::uint32_t total, std::uint32_t elapsed, IKBg* surface) {
    SfWipe::Step(total, elapsed, surface);
}

void KiraWipe::End() { SfWipe::End(); }

void KiraWipe::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) { SfWipe::Draw(target, rect, surface); }

double KiraWipe::RandomFactor() { return 1.0; }

std::int32_t KiraWipe::BandTimeOf(std::uint32_t total) const { return static_cast<std::int32_t>(total); }
