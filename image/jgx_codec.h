// JGX pictures: JPEG files whose APP3 segments, joined in file order before
// the first start of scan, carry a PGX file of the full picture (alpha and
// info entries included); the JPEG image itself is a half-size preview.
//
// The JPEG loader asks KLibJGXLoader first for every file, so a JGX file
// loads in full through the JPEG loader whatever its name. KLibJGXSaver
// writes the preview (quality 30 unless the options say otherwise, read from
// the last "jgx" command's "quality" and then the last "jpeg" command), with
// the PGX in segments of 65533 bytes after the start of file.
#pragma once

#include "image/jpeg_codec.h"

class KLibJGXLoader final : public KLibJPEGLoader {
public:
    // The PGX loader's answers for the PGX the stream's APP3 segments carry;
    // the stream stays where it was.
    HRESULT CanLoad(IKStream* stream) override;
    HRESULT GetInfo(IKStream* stream, BgImageInfo* info) override;
    HRESULT Load(IKStream* stream, IKBg** picture, bool useGdi) override;
};

class KLibJGXSaver final : public KLibJPEGSaver {
public:
    // E_FAIL also for a picture below 2 x 2 pixels (an empty preview) and
    // when the PGX cannot be made.
    HRESULT Save(IKStream* out, IKBg* picture, const char* options) override;
};
