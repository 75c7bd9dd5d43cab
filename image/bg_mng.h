// The picture load manager: the one place where the game turns a picture name
// or a stream into a picture. It picks the loader by the name's extension
// (".png", ".jpg", ".bmp"; none means ".png") or by probing the stream, falls
// back to the same name with another extension when a file is missing, builds
// composite pictures from names written "a+b" (b drawn over a) and "a*b" (a's
// colours with b's alpha), and keeps what it loaded in the shared picture
// cache (IKIfCash1, published under IID_IKIfCash1) that every manager shares.
//
// Every operation answers S_OK or E_FAIL; an out picture receives one
// reference on success and is left untouched on failure. Loads by name and
// stream loads that find a loader report their failures in the error box.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"

struct IKBg;
struct IKStream;

struct IKBgMng : IUnknown {
    // A cached load from a stream under a key the caller makes up: the cached
    // picture when the key is there, else the stream probed (PNG, BMP, JPEG),
    // loaded and entered under the key with the cache flag. The cache is
    // trimmed first. No loader for the stream: E_FAIL without a message.
    virtual HRESULT LoadStreamWithCash(IKStream* stream, IKBg** out, const char* key, std::int32_t cacheFlag) = 0;
    // A cached load by name, read through the virtual file system behind the
    // base path, with composites and fallback extensions.
    virtual HRESULT Load(const char* name, IKBg** out, std::int32_t cacheFlag) = 0;
    // An uncached load from a stream by probing. No loader: E_FAIL, no message.
    virtual HRESULT LoadStream(IKStream* stream, IKBg** out) = 0;
    // An uncached load of base path + name; E_FAIL when it does not open.
    virtual HRESULT LoadFile(const char* name, IKBg** out) = 0;
    // Drops every entry and sets the byte limit to 0 until SetCashSize.
    virtual HRESULT ClearCash() = 0;
    virtual HRESULT SetCashSize(std::uint32_t bytes) = 0;
    // Null gives the empty base path.
    virtual HRESULT SetBasePath(const char* path) = 0;
    virtual HRESULT TrimCash() = 0;
    // Enters a picture under the name (no base path), costed at width x
    // height x 4 bytes.
    virtual HRESULT AddCash(const char* name, IKBg* picture, std::int32_t cacheFlag) = 0;
    // The picture cached under the name (no base path), which becomes the
    // most recent entry.
    virtual HRESULT FindCash(const char* name, IKBg** out) = 0;
};
