// A picture that forwards every call to a real picture and records the
// blits it is asked for, so a test sees which blit a sprite chose and with
// which arguments, and how often a picture's info tree was asked for.
#pragma once

#include <string>
#include <vector>

#include "image/bg.h"
#include "kernel/ref_ptr.h"

// Records what a sprite asks of its drawing surface while a wrapped picture still does the
// drawing. Blt, QuadBlt, ParallelogramBlt and ColorBlt each copy their arguments into a
// RecordedBlit, append it to one list in call order and then forward, so a test can check both the
// arguments and the resulting pixels of the same draw. The other overrides forward without a
// record, apart from the count kept by GetInfoNode. The list grows until the test clears it, so a
// test that wants one draw alone must empty it first.
struct RecordedBlit {
    std::string kind;  // "Blt", "ParallelogramBlt", "QuadBlt", "ColorBlt"
    // The pointer as the caller passed it, before a recorder is unwrapped. It holds no reference,
    // so the picture must outlive any use of it through the record.
    IKBg* source = nullptr;
    KLibPoint at;  // Blt's position
    std::uint8_t opacity = 0;
    // The optional arguments are copied by value because their pointers may lead to the caller's
    // locals. A false flag means null was passed and the value beside it is only its default.
    bool hasSourceRect = false;
    KLibRect sourceRect;
    bool hasSize = false;
    KLibSize size;
    bool hasClip = false;
    KLibRect clip;
    std::int32_t mode = -1;
    // QuadBlt fills all four; ParallelogramBlt fills three and leaves the last at its default.
    KLibPoint points[4];
    KLibPoint sourcePoints[4];
    std::uint32_t colour = 0;
};

class RecordingPicture final : public KLibCounted<IKBg> {
public:
    // The inner picture must not be null, since the forwarding methods dereference it.
    explicit RecordingPicture(ref_ptr<IKBg> inner) : m_inner(std::move(inner)) {}

    HRESULT Create(std::int32_t w, std::int32_t h, bool a, bool dc) override { return m_inner->Create(w, h, a, dc); }
    HRESULT Resize(std::int32_t w, std::int32_t h) override { return m_inner->Resize(w, h); }
    HRESULT SetAlpha(bool a) override { return m_inner->SetAlpha(a); }
    void SetTag(std::int32_t tag) override { m_inner->SetTag(tag); }
    std::int32_t GetTag() override { return m_inner->GetTag(); }
    HRESULT Fill(std::uint32_t v, const KLibRect* r) override { return m_inner->Fill(v, r); }
    HRESULT CopyFrom(IKBg* s) override { return m_inner->CopyFrom(s); }
    void Destroy() override { m_inner->Destroy(); }
    const KLibSize* GetExtent() override { return m_inner->GetExtent(); }
    HRESULT GetSize(std::int32_t* w, std::int32_t* h) override { return m_inner->GetSize(w, h); }
    const KLibRect* GetRect() override { return m_inner->GetRect(); }
    std::uint32_t* GetPixels() override { return m_inner->GetPixels(); }
    // The cast picks the const overload of the wrapped picture instead of the one that returns
    // writable pixels.
    const std::uint32_t* GetPixels() const override { return static_cast<const IKBg&>(*m_inner).GetPixels(); }
    bool HasAlpha() override { return m_inner->HasAlpha(); }
    std::int32_t GetPitch() override { return m_inner->GetPitch(); }
    std::uint32_t** GetLines() override { return m_inner->GetLines(); }
    const std::uint32_t* const* GetLines() const override { return static_cast<const IKBg&>(*m_inner).GetLines(); }
    IKCDBNode* GetInfoNode() override {
        // Counted before forwarding, so a request answered with null counts as well.
        ++infoNodeRequests;
        return m_inner->GetInfoNode();
    }
    HRESULT GetInfoAt(std::int32_t i, IKBuffer** n, IKBuffer** d) override { return m_inner->GetInfoAt(i, n, d); }
    HRESULT GetInfo(const char* n, IKBuffer** d) override { return m_inner->GetInfo(n, d); }
    HRESULT SetInfo(const char* n, IKBuffer* d) override { return m_inner->SetInfo(n, d); }
    HRESULT ClearInfo() override { return m_inner->ClearInfo(); }
    HRESULT GetNumInfo(std::int32_t* c) override { return m_inner->GetNumInfo(c); }
    platform::DrawContext* GetDC() override { return m_inner->GetDC(); }
    void* GetBitmap() override { return m_inner->GetBitmap(); }

    HRESULT Blt(IKBg* source, std::int32_t x, std::int32_t y, std::uint8_t opacity, const KLibRect* sourceRect,
                const KLibSize* size, const KLibRect* clip, std::int32_t mode) override {
        RecordedBlit b;
        b.kind = "Blt";
        b.source = source;
        b.at = {x, y};
        b.opacity = opacity;
        // The assignment inside the condition sets the flag and guards the copy, so a null
        // argument is not dereferenced.
        if ((b.hasSourceRect = sourceRect != nullptr)) b.sourceRect = *sourceRect;
        if ((b.hasSize = size != nullptr)) b.size = *size;
        if ((b.hasClip = clip != nullptr)) b.clip = *clip;
        b.mode = mode;
        // Stored before the real blit runs, so a call that fails is recorded too; the caller still
        // gets the real result.
        blits.push_back(b);
        return m_inner->Blt(Inner(source), x, y, opacity, sourceRect, size, clip, mode);
    }
    HRESULT QuadBlt(IKBg* source, const KLibPoint* sourcePoints, const KLibPoint* destPoints, std::uint8_t opacity,
                    const KLibRect* clip, bool openEnd, std::int32_t mode) override {
        // openEnd is forwarded but has no field in the record. Both point arrays must hold four
        // points, as they are read without a null test.
        RecordedBlit b;
        b.kind = "QuadBlt";
        b.source = source;
        b.opacity = opacity;
        for (int i = 0; i < 4; ++i) {
            b.sourcePoints[i] = sourcePoints[i];
            b.points[i] = destPoints[i];
        }
        if ((b.hasClip = clip != nullptr)) b.clip = *clip;
        b.mode = mode;
        blits.push_back(b);
        return m_inner->QuadBlt(Inner(source), sourcePoints, destPoints, opacity, clip, openEnd, mode);
    }
    HRESULT ParallelogramBlt(IKBg* source, const KLibRect* sourceRect, const KLibPoint* points, std::uint8_t opacity,
                             const KLibRect* clip, std::int32_t mode) override {
        RecordedBlit b;
        b.kind = "ParallelogramBlt";
        b.source = source;
        b.opacity = opacity;
        if ((b.hasSourceRect = sourceRect != nullptr)) b.sourceRect = *sourceRect;
        for (int i = 0; i < 3; ++i) b.points[i] = points[i];
        if ((b.hasClip = clip != nullptr)) b.clip = *clip;
        b.mode = mode;
        blits.push_back(b);
        return m_inner->ParallelogramBlt(Inner(source), sourceRect, points, opacity, clip, mode);
    }
    HRESULT ColorBlt(std::uint32_t colour, std::uint8_t opacity, const KLibRect* rect, const KLibRect* clip,
                     std::int32_t mode) override {
        RecordedBlit b;
        b.kind = "ColorBlt";
        b.colour = colour;
        b.opacity = opacity;
        // There is no source picture here, so sourceRect carries ColorBlt's own rect argument.
        if ((b.hasSourceRect = rect != nullptr)) b.sourceRect = *rect;
        if ((b.hasClip = clip != nullptr)) b.clip = *clip;
        b.mode = mode;
        blits.push_back(b);
        return m_inner->ColorBlt(colour, opacity, rect, clip, mode);
    }
    HRESULT ColorQuadBlt(const KLibPoint* points, std::uint32_t colour, std::uint8_t opacity, const KLibRect* clip,
                         std::int32_t mode) override {
        // Leaves no record, so an empty blits list does not rule out this call.
        return m_inner->ColorQuadBlt(points, colour, opacity, clip, mode);
    }
    HRESULT FillAlpha(IKBg* mask, std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint8_t opacity,
                      const KLibRect* sourceRect, const KLibSize* size, const KLibRect* clip) override {
        return m_inner->FillAlpha(Inner(mask), x, y, colour, opacity, sourceRect, size, clip);
    }
    HRESULT BoxBlur(std::int32_t l, std::int32_t u, std::int32_t r, std::int32_t d, const KLibRect* rect) override {
        return m_inner->BoxBlur(l, u, r, d, rect);
    }

    IKBg& Inner() { return *m_inner; }

    std::vector<RecordedBlit> blits;
    int infoNodeRequests = 0;

private:
    // A recording source is drawn from as the picture it wraps.
    static IKBg* Inner(IKBg* picture) {
        // dynamic_cast gives null for a plain picture and for a null pointer, and both are then
        // returned unchanged. Only one wrapper is taken off. The result is borrowed from the
        // recorder, which keeps the reference.
        if (auto* recording = dynamic_cast<RecordingPicture*>(picture)) return recording->m_inner.Get();
        return picture;
    }

    ref_ptr<IKBg> m_inner;
};
