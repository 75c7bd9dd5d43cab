// The PGX codec (format in image/pgx_format.h). Neither class has a class
// identifier: the JGX codec makes them for the PGX its files carry.
//
// The loader refuses a header whose size is beyond the picture limits or
// whose packed size is below 4, putting the stream back. A packed size
// larger than what the stream still holds loads as the blank picture of the
// declared size; packed data that ends early leaves the rest of the picture
// 0; a damaged info block leaves the picture without entries. Load leaves the
// stream after the bytes it read.
#pragma once

#include "image/bg.h"
#include "image/bg_loader_base.h"

class KLibPGXLoader final : public KLibBgLoaderBase {
public:
    HRESULT CanLoad(IKStream* stream) override;
    HRESULT GetInfo(IKStream* stream, BgImageInfo* info) override;
    HRESULT Load(IKStream* stream, IKBg** picture, bool useGdi) override;

    // One BgInfoBlock into the picture (image/bg_info_block.h).
    static HRESULT ReadInfoBlock(IKBg* picture, IKStream* stream);
};

class KLibPGXSaver final : public KLibCounted<IKBgSaver> {
public:
    // No memory form: kBgSaved, nothing written.
    HRESULT SaveToBuffer(IKBuffer* out, IKBg* picture, const char* options) override;
    // kBgSaved, or E_FAIL for a picture without pixels or beyond the limits
    // (nothing written) and for a write that falls short. Options are ignored.
    HRESULT Save(IKStream* out, IKBg* picture, const char* options) override;

    // The picture's info entries as one BgInfoBlock; true when written in full.
    static bool WriteInfoBlock(IKStream* stream, IKBg* picture);
};
