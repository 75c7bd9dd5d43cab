#include "director/transitions/sf_shading_off_fade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "director/transitions/box_blur_rows.h"
#include "director/transitions/sf_cross_fade.h"
#include "image/klib_bg.h"
#include "image/klib_bg_mng.h"
#include "kernel/cpu.h"
#include "kernel/time_counter.h"
#include "platform/fonts/font_service.h"
#include "platform/system/memory_pages.h"
#include "platform/system/parallel.h"

namespace {

constexpr double kPi = 3.141592;
constexpr std::size_t kListSize = 3;
constexpr const char* kBuildLabel = "バッファ作成";

// The content's extent of a work picture.
KLibSize ContentOf(IKBg* picture) {
    const KLibSize extent = *picture->GetExtent();
    return {extent.width - SfShadingOffFade::kExtra, extent.height - SfShadingOffFade::kExtra};
}

void DrawAt(IKBg* target, IKBg* picture, std::int32_t at, std::uint8_t opacity) {
    if (picture) target->Blt(picture, at, at, opacity, nullptr, nullptr, nullptr, kBltNormal);
}

// A finished copy holds the content alone (its margin went once it was
// built): it lies on the screen at the origin.
void DrawBlurred(IKBg* target, IKBg* picture, std::uint8_t opacity) { DrawAt(target, picture, 0, opacity); }

// Drops a finished work picture's margin: nothing reads it any more (the
// next work picture takes the content alone and extends its edges afresh
// before blurring) and it never reaches the screen, so the copies a fade
// holds are each the screen's size, and a build holds two of them and one
// work picture at most. The work pictures are made here, as KLibBg.
void DropMargin(IKBg* picture) {
    const KLibSize content = ContentOf(picture);
    const KLibRect keep{SfShadingOffFade::kMargin, SfShadingOffFade::kMargin, SfShadingOffFade::kMargin + content.width,
                        SfShadingOffFade::kMargin + content.height};
    static_cast<KLibBg*>(picture)->CropInPlace(keep);
}

}  // namespace

SfShadingOffFade::SfShadingOffFade(std::int32_t mode, bool flush) : m_flush(flush), m_mode(mode) {}

SfShadingOffFade::~SfShadingOffFade() = default;

ref_ptr<IKBg> SfShadingOffFade::CreateWorkPicture(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return {};
    ref_ptr<IKBg> picture = ref_ptr<KLibBg>::New();
    if (FAILED(picture->Create(width + kExtra, height + kExtra, false, false)) || !picture->GetPixels()) return {};
    return picture;
}

void SfShadingOffFade::ExtendEdges(IKBg* picture) {
    const KLibSize content = ContentOf(picture);
    if (content.width <= 0 || content.height <= 0) return;
    const KLibSize extent = *picture->GetExtent();
    std::uint32_t* const* lines = picture->GetLines();
    const std::int32_t first = kMargin;
    const std::int32_t lastX = kMargin + content.width - 1;
    const std::int32_t lastY = kMargin + content.height - 1;
    // Each margin pixel takes the nearest content pixel: the corners from the
    // corner pixels, the sides from the border rows and columns.
    for (std::int32_t y = 0; y < extent.height; ++y) {
        const std::int32_t fromY = std::clamp(y, first, lastY);
        const bool marginRow = y != fromY;
        for (std::int32_t x = 0; x < extent.width; ++x) {
            if (!marginRow && x >= first && x <= lastX) {
                x = lastX;  // the content row itself stays
                continue;
            }
            lines[y][x] = lines[fromY][std::clamp(x, first, lastX)];
        }
    }
}

void SfShadingOffFade::BoxBlur11(IKBg* destination, IKBg* source) {
    const KLibSize extent = *source->GetExtent();
    const KLibSize target = *destination->GetExtent();
    if (extent.width != target.width || extent.height != target.height) return;
    const KLibSize content = ContentOf(source);
    if (content.width <= 0 || content.height <= 0) return;
    const bool inPlace = destination->GetPixels() == source->GetPixels();
    const auto width = static_cast<std::size_t>(extent.width);
    // Each band starts its own running sums, so the bands run side by side.
    // A band's start costs rows of sums (and in place, copies) of its own, so
    // tall bands: one per worker at least, several on a tall picture.
    const std::uint32_t workers = GetCPU().GetThreadNum();
    const std::uint32_t bandCount =
        std::max(workers, SfCrossFade::BandCount(workers, content.height, kLeastBlurBandRows));
    const auto bands = SfCrossFade::SplitBands(kMargin, kMargin + content.height, bandCount);
    // In place, the rows a band reads beyond its own are copied before any
    // band writes: kMargin rows above it and below it (fewer at the margins,
    // which no band writes).
    const std::int32_t firstContent = kMargin;
    const std::int32_t endContent = kMargin + content.height;
    std::vector<std::vector<const std::uint32_t*>> sources;
    std::vector<std::uint32_t> copies;
    if (inPlace) {
        std::vector<std::pair<std::int32_t, std::int32_t>> borrowed;  // rows [from, to) per band and side
        std::size_t copied = 0;
        for (const auto& [first, height] : bands) {
            const std::int32_t last = first + height;
            const std::pair<std::int32_t, std::int32_t> above{std::max(first - kMargin, firstContent), first};
            const std::pair<std::int32_t, std::int32_t> below{last, std::min(last + kMargin, endContent)};
            borrowed.push_back(above);
            borrowed.push_back(below);
            copied += static_cast<std::size_t>((above.second - above.first) + (below.second - below.first));
        }
        copies.resize(copied * width);
        std::uint32_t* const* lines = source->GetLines();
        std::uint32_t* next = copies.data();
        for (std::size_t index = 0; index < bands.size(); ++index) {
            std::vector<const std::uint32_t*> rows(lines, lines + extent.height);
            for (const auto& [from, to] : {borrowed[2 * index], borrowed[2 * index + 1]})
                for (std::int32_t y = from; y < to; ++y, next += width) {
                    std::memcpy(next, lines[y], width * sizeof(std::uint32_t));
                    rows[static_cast<std::size_t>(y)] = next;
                }
            sources.push_back(std::move(rows));
        }
    }
    auto blurBand = [&](std::size_t index) {
        std::vector<std::uint32_t> keep(inPlace ? box_blur11::kKeptRows * width : 0);
        const box_blur11::Band band{inPlace ? sources[index].data() : source->GetLines(), destination->GetLines(),
                                    extent.width, bands[index].first, bands[index].first + bands[index].second,
                                    inPlace ? keep.data() : nullptr};
        box_blur11::BlurBand(band);
    };
    if (bands.size() < 2) {
        blurBand(0);
        return;
    }
    platform::ParallelFor(bands.size(), blurBand);
}

void SfShadingOffFade::BlurPasses(IKBg* picture, std::int32_t passes) {
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        ExtendEdges(picture);
        BoxBlur11(picture, picture);
    }
}

ref_ptr<IKBg> SfShadingOffFade::WorkPictureOf(IKBg* copy) {
    const KLibSize size = *copy->GetExtent();
    ref_ptr<IKBg> work = CreateWorkPicture(size.width, size.height);
    if (work.IsValid()) work->Blt(copy, kMargin, kMargin, 255, nullptr, nullptr, nullptr, kBltNormal);
    return work;
}

void SfShadingOffFade::BuildBlurList(IKBg* picture) {
    KLibPCount timer(kBuildLabel);
    if (!picture) return;
    const KLibSize size = *picture->GetExtent();
    // Three, eleven and nineteen passes: each copy goes on from the one before
    // it, so three pictures are all the build holds.
    ref_ptr<IKBg> work = CreateWorkPicture(size.width, size.height);
    if (!work.IsValid()) return;
    work->Blt(picture, kMargin, kMargin, 255, nullptr, nullptr, nullptr, kBltNormal);
    for (const std::int32_t passes : {3, 8, 8}) {
        if (!m_blurList.empty()) work = WorkPictureOf(m_blurList.back().Get());
        if (!work.IsValid()) {
            m_blurList.clear();
            return;
        }
        BlurPasses(work.Get(), passes);
        DropMargin(work.Get());
        m_blurList.push_back(work);
    }
}

void SfShadingOffFade::BuildCrossBlur(IKBg* surface, IKBg* oldPicture) {
    KLibPCount timer(kBuildLabel);
    BuildBlurList(surface);
    std::vector<ref_ptr<IKBg>> focused = std::move(m_blurList);
    m_blurList.clear();
    if (focused.size() != kListSize || !oldPicture) return;
    const KLibSize size = *oldPicture->GetExtent();
    ref_ptr<IKBg> work = CreateWorkPicture(size.width, size.height);
    if (!work.IsValid()) return;
    work->Blt(oldPicture, kMargin, kMargin, 255, nullptr, nullptr, nullptr, kBltNormal);
    // The old picture blurred by 1, 3 and 7 passes, each mixed with the new
    // one's copy of 19, 11 and 3 passes; a focused copy goes once it is mixed.
    const std::int32_t passes[] = {1, 2, 4};
    for (std::int32_t round = 0; round < 3; ++round) {
        if (round > 0) work = WorkPictureOf(m_blurList.back().Get());
        if (!work.IsValid()) {
            m_blurList.clear();
            return;
        }
        BlurPasses(work.Get(), passes[round]);
        const auto opacity = static_cast<std::uint8_t>((round + 1) * 255 / 4);
        // The focused copy holds the content alone: it is mixed into the
        // content (the margin is extended afresh before it is read again).
        ref_ptr<IKBg>& mixed = focused[kListSize - 1 - static_cast<std::size_t>(round)];
        work->Blt(mixed.Get(), kMargin, kMargin, opacity, nullptr, nullptr, nullptr, kBltNormal);
        mixed.Reset();
        DropMargin(work.Get());
        m_blurList.push_back(work);
    }
}

void SfShadingOffFade::Restart(std::uint32_t, IKBg* oldPicture, IKBg* surface) {
    if (!IsKnownMode()) return;
    m_oldPicture.ResetCom(oldPicture);
    m_blurList.clear();
    // Up to six frame-sized copies live through the fade beside the screens:
    // pictures the cache keeps for a later use, free heap pages left from
    // earlier scenes and the font files' pages read for earlier pages need
    // not stay resident beside them.
    KLibBgMng::StowIdlePictures();
    platform::GiveBackFreeHeapPages();
    platform::ReleaseFontFilePages();
    if (m_mode == 0)
        BuildBlurList(oldPicture);
    else if (m_mode == 1)
        BuildBlurList(surface);
    else
        BuildCrossBlur(surface, oldPicture);
}

void SfShadingOffFade::End() {
    m_oldPicture.Reset();
    m_blurList.clear();
}

void SfShadingOffFade::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    if (!IsKnownMode()) return;
    const auto whole = static_cast<std::int64_t>(total);
    const auto e = static_cast<std::int64_t>(static_cast<std::int32_t>(elapsed));
    const std::int64_t q = m_mode == 2 ? whole / 4 : whole / 3;
    if (q == 0) {
        // Too short to divide: the end state, the new picture alone.
        m_stage = m_mode == 2 ? 4 : 3;
        m_fraction = 0;
        m_alpha = 255;
        return;
    }
    const double t = static_cast<double>(std::min(e, whole)) / static_cast<double>(whole);
    std::int64_t p = 0;
    if (e >= whole)
        p = whole;
    else if (e >= 0) {
        double eased = 0;
        if (m_mode == 0)
            eased = 1.0 - std::cos(t * kPi / 2.0);
        else if (m_mode == 1)
            eased = 1.0 - (1.0 - t) * (1.0 - t);
        else
            eased = (1.0 - std::cos(t * kPi)) / 2.0;
        p = std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(whole) * eased), 0, whole);
    }
    m_stage = static_cast<std::uint32_t>(p / q);
    m_fraction = static_cast<std::uint8_t>((p % q) * 255 / q);
    if (e >= whole)
        m_alpha = 255;
    else if (e < 0)
        m_alpha = 0;
    else if (m_mode == 0)
        m_alpha = static_cast<std::uint8_t>(std::clamp(255.0 * (1.0 - std::cos(t * kPi)) / 2.0, 0.0, 255.0));
    else if (m_mode == 1)
        m_alpha = static_cast<std::uint8_t>(std::clamp(255.0 * (1.0 - (1.0 - t) * (1.0 - t)), 0.0, 255.0));
}

void SfShadingOffFade::Draw(IKBg* target, const KLibRect*, IKBg* surface) {
    if (!target || !IsKnownMode()) return;
    if (m_blurList.size() != kListSize) {
        DrawAt(target, surface, 0, 255);  // nothing prepared: the new scene as it is
        return;
    }
    if (m_mode == 0)
        DrawMode0(target, surface);
    else if (m_mode == 1)
        DrawMode1(target, surface);
    else
        DrawMode2(target, surface);
}

void SfShadingOffFade::DrawMode0(IKBg* target, IKBg* surface) {
    if (m_stage == 0) {
        DrawAt(target, m_oldPicture.Get(), 0, 255);
        DrawBlurred(target, m_blurList[0].Get(), m_fraction);
    } else if (m_stage < 3) {
        DrawBlurred(target, m_blurList[m_stage - 1].Get(), 255);
        DrawBlurred(target, m_blurList[m_stage].Get(), m_fraction);
    }
    DrawAt(target, surface, 0, m_alpha);
}

void SfShadingOffFade::DrawMode1(IKBg* target, IKBg* surface) {
    const std::uint32_t n = kListSize;
    if (m_stage + 2 <= n) {
        DrawBlurred(target, m_blurList[n - 1 - m_stage].Get(), 255);
        DrawBlurred(target, m_blurList[n - 2 - m_stage].Get(), m_fraction);
    } else if (m_stage == n - 1) {
        DrawBlurred(target, m_blurList[0].Get(), 255);
        DrawAt(target, surface, 0, m_fraction);
    } else {
        DrawAt(target, surface, 0, 255);
    }
    DrawAt(target, m_oldPicture.Get(), 0, static_cast<std::uint8_t>(255 - m_alpha));
}

void SfShadingOffFade::DrawMode2(IKBg* target, IKBg* surface) {
    const std::uint32_t n = kListSize;
    if (m_stage == 0) {
        DrawAt(target, m_oldPicture.Get(), 0, 255);
        DrawBlurred(target, m_blurList[0].Get(), m_fraction);
    } else if (m_stage < n) {
        DrawBlurred(target, m_blurList[m_stage - 1].Get(), 255);
        DrawBlurred(target, m_blurList[m_stage].Get(), m_fraction);
    } else if (m_stage == n) {
        DrawBlurred(target, m_blurList[n - 1].Get(), 255);
        DrawAt(target, surface, 0, m_fraction);
    } else {
        DrawAt(target, surface, 0, 255);
    }
}
