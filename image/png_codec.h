// The PNG codec on libpng. The loader delivers every colour type and bit
// depth, interlaced or not, as 32-bit pixels B, G, R, A; the saver writes
// 8-bit RGB, or RGBA for a picture with alpha.
//
// Info entries travel as private "kinf" chunks after the image data, one per
// entry: the name, a zero byte, the value bytes. The loader reads only those
// after the image data and ignores one without a zero byte.
//
// Options: the loader reads "alpha" of its last "png" command ("enable" or
// "disable" override what the file says); the saver reads "depth" of every
// "png" command but always writes 8-bit samples, the only depth a picture
// holds.
#pragma once

#include "image/bg_loader_base.h"

class KLibPNGLoader final : public KLibBgLoaderBase {
public:
    HRESULT CanLoad(IKStream* stream) override;
    HRESULT GetInfo(IKStream* stream, BgImageInfo* info) override;
    // Puts the stream back where it found it, on success and on failure.
    HRESULT Load(IKStream* stream, IKBg** picture, bool useGdi) override;

    // Reads 8 bytes; true when they are the PNG signature. The stream stays
    // after them.
    static bool CheckSignature(IKStream* stream);
};

class KLibPNGSaver final : public KLibCounted<IKBgSaver> {
public:
    // The options a null option text stands for.
    static constexpr const char* s_DefaultOption = "<png depth=8>";

    // No memory form: kBgSaved, nothing written.
    HRESULT SaveToBuffer(IKBuffer* out, IKBg* picture, const char* options) override;
    // S_OK after a complete write; E_FAIL for a picture without pixels or
    // beyond the picture limits (nothing written), when the library fails or
    // the stream takes fewer bytes than written.
    HRESULT Save(IKStream* out, IKBg* picture, const char* options) override;
};
