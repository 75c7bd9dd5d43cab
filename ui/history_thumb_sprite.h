// The thumbnail of a history (backlog) page: the page's capture is decoded
// once per process and kept, composed, in the history thumbnail cache under
// the page's place in the scenario ("label.line"); a page opened again shows
// the cached picture as it is.
#pragma once

#include <string>

#include "ui/thumb_sprite.h"

class AvgHistoryThumbSprite : public AvgThumbSprite {
public:
    AvgHistoryThumbSprite();
    ~AvgHistoryThumbSprite() override;

    void Setup(std::int32_t width, std::int32_t height, IKStream* stream, IKCDBNode* info) override;
    void CreatePicture() override;
    void LoadFromStream() override;
    void Compose() override;

    bool IsCached() const { return m_cached; }
    const std::string& GetCacheKey() const { return m_key; }

private:
    bool m_cached = false;
    std::string m_key;
};
