// KLibBMPLoader: uncompressed Windows bitmaps of 16 (5-5-5), 24 and 32 bits
// per pixel, bottom-up or top-down.
//
// Load checks the header as CanLoad does, so it is safe called alone. It
// leaves the stream after the last byte it read; rows the file cannot supply
// stay 0, and the picture is made without alpha even from 32 bits (the fourth
// bytes are copied all the same).
#pragma once

#include "image/bg_loader_base.h"

class KLibBMPLoader final : public KLibBgLoaderBase {
public:
    HRESULT CanLoad(IKStream* stream) override;
    HRESULT GetInfo(IKStream* stream, BgImageInfo* info) override;
    HRESULT Load(IKStream* stream, IKBg** picture, bool useGdi) override;
};
