// The status display of the player's authoring aids (script check, debug
// link) on a text sprite under the root job.
#pragma once

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "scenario/sc_status_text.h"

class KLibTextSprite;

class KLibScStatusText : public KLibCounted<IKScStatusText> {
public:
    KLibScStatusText();
    ~KLibScStatusText() override;

    HRESULT Show(std::int32_t key, std::int32_t width, std::int32_t height, bool fit) override;
    HRESULT Append(const char* text) override;
    HRESULT Hide() override;

    // The sprite, for tests; null before Show.
    KLibTextSprite* GetSprite() const;

private:
    ref_ptr<KLibTextSprite> m_sprite;
};
