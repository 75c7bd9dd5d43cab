// A renderer backend for tests: it draws nothing and notes every call in a
// record the test keeps, and fails what the test tells it to (the renderer,
// textures of given sizes). Install it with UseRecordingRendererForTesting.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/present/renderer_backend.h"

namespace platform {

struct RendererRecord {
    struct Texture {
        int id = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool blended = false;
        std::vector<std::uint32_t> pixels;  // what the uploads wrote
        TextureScale scale = TextureScale::Linear;
    };
    struct DrawCall {
        int texture = 0;
        TexturedQuad quad;
        TextureScale scale = TextureScale::Linear;
    };
    struct Upload {
        int texture = 0;
        WindowRect rect;
    };

    // What the test sets.
    bool failCreate = false;  // no renderer can be made
    std::set<std::pair<std::int32_t, std::int32_t>> failingTextureSizes;
    bool failDrawing = false;  // clears and draws fail
    bool scalesOnCpu = false;  // stands for SDL's software renderer
    bool keepsDrawable = false;  // and for its drawable kept between presents

    // What the backends did.
    int renderersCreated = 0;
    int renderersDestroyed = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> textureRequests;  // every CreateTexture, failed ones too
    std::vector<Texture> textures;                                      // live ones
    std::vector<Upload> uploads;
    std::vector<DrawCall> draws;
    int clears = 0;
    std::vector<WindowRect> fills;
    std::vector<WindowRect> clips;  // every limit set; {} for none
    std::vector<WindowRect> drawClips;  // the limit at each draw, {0,0,0,0} when none (as draws)
    int presents = 0;
    // What each present put on screen: an area, or {} for all of it.
    std::vector<WindowRect> presentedAreas;
    // Resets the test asks the next TakeResets to report.
    RendererResets pendingResets;

    // How many draws there were when the last present came.
    std::size_t drawsAtLastPresent = 0;

    const Texture* FindTexture(int id) const;
};

class RecordingRendererBackend final : public RendererBackend {
public:
    explicit RecordingRendererBackend(std::shared_ptr<RendererRecord> record);
    ~RecordingRendererBackend() override;

    bool Create(HWND window) override;
    void Destroy() override;
    bool HasRenderer() const override { return m_hasRenderer; }
    bool ScalesOnCpu() const override { return m_hasRenderer && m_record->scalesOnCpu; }
    bool KeepsDrawable() const override { return m_hasRenderer && m_record->keepsDrawable; }
    int CreateTexture(std::int32_t width, std::int32_t height, bool blended) override;
    void DestroyTexture(int texture) override;
    bool UpdateTexture(int texture, const WindowRect& rect, const std::uint32_t* pixels, std::int32_t pitch) override;
    void SetScaleMode(int texture, TextureScale scale) override;
    bool Clear(std::uint32_t argb) override;
    bool FillRect(const WindowRect& rect, std::uint32_t argb) override;
    bool Draw(int texture, const TexturedQuad& quad) override;
    bool Clip(const WindowRect* rect) override;
    bool ReadPixels(const WindowRect& rect, std::uint32_t* pixels, std::int32_t pitch) override;
    void Present() override;
    void PresentArea(const WindowRect& area) override;
    RendererResets TakeResets() override;

private:
    RendererRecord::Texture* Find(int texture);

    std::shared_ptr<RendererRecord> m_record;
    bool m_hasRenderer = false;
    int m_nextId = 1;
    WindowRect m_clip{};
};

// Every renderer backend made from now on records into the returned record
// (with a usable driver); ResetRendererForTesting goes back to SDL's.
std::shared_ptr<RendererRecord> UseRecordingRendererForTesting();
void ResetRendererForTesting();

// Whether SDL has made a renderer for the window.
bool SdlRendererExistsForTesting(HWND window);

}  // namespace platform
