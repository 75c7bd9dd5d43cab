// The small helpers that make and load pictures for the engine's callers:
// an empty picture, a picture of a size (both through the interface manager
// by the picture class, as every picture the engine makes is), and a picture
// loaded by name through the published picture manager.
#pragma once

#include <cstdint>

#include "image/bg.h"
#include "kernel/ref_ptr.h"

// A new empty picture in `out`; E_FAIL (out empty) when none can be made.
HRESULT NewBg(ref_ptr<IKBg>& out);

// A new picture of width x height, all 0, in `out`: the result of
// IKBg::Create. On failure `out` is left empty.
HRESULT CreateBg(ref_ptr<IKBg>& out, std::int32_t width, std::int32_t height, bool hasAlpha, bool useDeviceContext);

// The picture the published picture manager loads for the name (its file
// type chosen by the extension, through its cache, `cacheFlags` stored with
// the cache entry); empty when it cannot be loaded or no manager is
// published.
ref_ptr<IKBg> LoadBg(const char* name, std::int32_t cacheFlags);

// Has the published picture manager start decoding the named picture on a
// worker (KLibBgMng::LoadAhead), so that a later LoadBg of the name waits only
// for what is left; nothing when another kind of manager is published.
void LoadBgAhead(const char* name);
