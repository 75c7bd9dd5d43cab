// The picture reader's interface as the player uses it to rebuild a save's
// thumbnail. It belongs to the picture library, which is not built yet; until
// it is, the interface is declared here with the picture library's slots, and
// this header then gives way to that library's own.
#pragma once

#include <cstdint>
#include <string>

#include "data/stream.h"
#include "kernel/unknown.h"
#include "platform/wintypes.h"

struct IKBg;

// What the information query fills.
struct BgImageInfo {
    std::int32_t width;
    std::int32_t height;
    std::uint8_t hasAlpha;
};

struct IKBgLoader : IUnknown {
    // S_OK when this loader can read the stream, else E_FAIL.
    virtual HRESULT CanLoad(IKStream* stream) = 0;
    virtual HRESULT GetInfo(IKStream* stream, BgImageInfo* info) = 0;
    // Fills the picture from the stream.
    virtual HRESULT Load(IKStream* stream, IKBg** picture, bool useGdi) = 0;
    virtual HRESULT SetOption(std::string options) = 0;
};
