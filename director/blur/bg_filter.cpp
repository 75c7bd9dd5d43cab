/*
 * Keeps the source picture alive for derived filters' Apply to read.
 */
#include "director/blur/bg_filter.h"

BgFilter::BgFilter(IKBg* source) { m_source.ResetCom(source); }

BgFilter::~BgFilter() = default;

void BgFilter::Apply(IKBg*) {}
