// The picture readers and writers. Pictures never read or write files
// themselves: a loader (IKBgLoader) fills a new picture from a stream, a saver
// (IKBgSaver) writes one. Both are made through the interface manager by
// class identifier (the CLSID_KLib...Loader and ...Saver constants).
//
// Every loader reads from the stream's current position. CanLoad and GetInfo
// put the stream back where they found it, whatever the outcome; where Load
// leaves it differs by format. Load makes a new picture, hands it over in
// *picture with one reference, and on failure leaves *picture untouched.
//
// Every saver writes one complete file at the stream's position and leaves
// the stream after the last byte written. A null option text means the
// saver's default options. Callers test results only for a negative value.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKBg;
struct IKBuffer;
struct IKStream;

// What GetInfo reports about a picture file.
struct BgImageInfo {
    std::int32_t width;
    std::int32_t height;
    std::uint8_t hasAlpha;  // 1 or 0
};

// A saver's answer after a completed write.
inline constexpr HRESULT kBgSaved = 1;

struct IKBgLoader : IUnknown {
    // S_OK when this loader can read the stream, else E_FAIL.
    virtual HRESULT CanLoad(IKStream* stream) = 0;
    // S_OK with *info filled, or E_FAIL with *info untouched.
    virtual HRESULT GetInfo(IKStream* stream, BgImageInfo* info) = 0;
    // useGdi: the picture also carries a draw context (KLibBg::Create's "use
    // device context"); the load manager passes false.
    virtual HRESULT Load(IKStream* stream, IKBg** picture, bool useGdi) = 0;
    // Options (tag commands) that the next calls read; 0.
    virtual HRESULT SetOption(std::string options) = 0;
};

struct IKBgSaver : IUnknown {
    // Writes the file into the buffer, resized to exactly its bytes. Savers
    // without a memory form answer kBgSaved and write nothing.
    virtual HRESULT SaveToBuffer(IKBuffer* out, IKBg* picture, const char* options) = 0;
    virtual HRESULT Save(IKStream* out, IKBg* picture, const char* options) = 0;
};
