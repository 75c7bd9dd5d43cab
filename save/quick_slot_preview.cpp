/*
 * Keeps one ready-made thumbnail per slot and cross-fades between them. Show starts the fades by
 * setting states, and each thumbnail's Exec turns the time spent in its state into visibility and
 * opacity, so a fade progresses only while Exec keeps being called.
 */
#include "save/quick_slot_preview.h"

#include <algorithm>

#include "ui/thumb_sprite.h"

namespace {

std::uint8_t Opacity(double fraction) {
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // The fraction of a level is dropped: a quarter of the fade-in, 50 of 200 ms, gives 63.
    return static_cast<std::uint8_t>(255.0 * clamped);
}

}  // namespace

QSaveThumbSprite::_thumbsprite::_thumbsprite(IKStream* thumbnail, IKCDBNode* page)
    : m_thumb(ref_ptr<AvgThumbSprite>::New()) {
    m_thumb->SetVisible(false);
    m_thumb->Setup(kWidth, kHeight, thumbnail, page);
    m_thumb->CreatePicture();
    m_thumb->LoadFromStream();
    m_thumb->Compose();
    AddChild(m_thumb.Get(), 0);
    m_timer.Reset(0, kHidden);
}

QSaveThumbSprite::_thumbsprite::~_thumbsprite() = default;

AvgThumbSprite* QSaveThumbSprite::_thumbsprite::GetThumb() const { return m_thumb.Get(); }

void QSaveThumbSprite::_thumbsprite::Enter(std::int32_t state) { m_timer.Reset(0, state); }

void QSaveThumbSprite::_thumbsprite::Exec() {
    const std::uint32_t t = m_timer.GetTime();
    switch (m_timer.GetState()) {
        case kFadingIn:
            m_thumb->SetVisible(true);
            m_thumb->SetOpacity(Opacity(static_cast<double>(std::min(t, kFadeInMs)) / kFadeInMs));
            // The state changes after the opacity is set, so the last frame of the fade already
            // has 255.
            if (t >= kFadeInMs) Enter(kShown);
            break;
        case kShown:
            m_thumb->SetVisible(true);
            m_thumb->SetOpacity(255);
            break;
        case kFadingOut:
            m_thumb->SetVisible(true);
            m_thumb->SetOpacity(Opacity(1.0 - static_cast<double>(std::min(t, kFadeOutMs)) / kFadeOutMs));
            if (t >= kFadeOutMs) Enter(kHidden);
            break;
        default:
            m_thumb->SetVisible(false);
            break;
    }
}

QSaveThumbSprite::QSaveThumbSprite() = default;

QSaveThumbSprite::~QSaveThumbSprite() { m_entries.clear(); }

void QSaveThumbSprite::AddEntry(std::int32_t index, IKStream* thumbnail, IKCDBNode* page) {
    auto entry = ref_ptr<_thumbsprite>::New(thumbnail, page);
    // A replaced preview is detached before the map drops its reference to it.
    if (const auto old = m_entries.find(index); old != m_entries.end()) old->second->Detach();
    m_entries[index] = entry;
    AddChild(entry.Get(), 0);
}

QSaveThumbSprite::_thumbsprite* QSaveThumbSprite::GetEntry(std::int32_t index) const {
    const auto found = m_entries.find(index);
    return found == m_entries.end() ? nullptr : found->second.Get();
}

void QSaveThumbSprite::Show(std::int32_t index) {
    if (index != m_current) {
        // With -1 nothing is found, as the menu numbers its slots from 0, so the first call has
        // nothing to fade out.
        _thumbsprite* old = GetEntry(m_current);
        if (old && (old->GetFadeState() == _thumbsprite::kFadingIn || old->GetFadeState() == _thumbsprite::kShown))
            old->Enter(_thumbsprite::kFadingOut);
    }
    _thumbsprite* next = index >= 0 ? GetEntry(index) : nullptr;
    if (!next) {
        m_current = -1;
        return;
    }
    // A preview already fading in or shown is left alone, so the menu can call this every frame
    // without restarting the fade.
    if (next->GetFadeState() == _thumbsprite::kHidden || next->GetFadeState() == _thumbsprite::kFadingOut)
        next->Enter(_thumbsprite::kFadingIn);
    m_current = index;
}
