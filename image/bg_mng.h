// The picture load manager. The application only creates and publishes it.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"

struct IKBg;
struct IKStream;

struct IKBgMng : IUnknown {
    // A picture read from the stream, kept in the shared picture cache under
    // the caller's key with the caller's cache flag; a picture already cached
    // under the key is handed out instead.
    virtual HRESULT LoadStreamWithCash(IKStream* stream, IKBg** out, const char* key, std::int32_t cacheFlag) = 0;
    // A picture loaded by name through the cache.
    virtual HRESULT Load(const char* name, IKBg** out, std::int32_t cacheFlag) = 0;
    // A picture read from the stream without the cache.
    virtual HRESULT LoadStream(IKStream* stream, IKBg** out) = 0;
};
