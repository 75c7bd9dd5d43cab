#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "data/mem_stream.h"
#include "image/bg_info_block.h"
#include "image/codec_support.h"
#include "image/jgx_codec.h"
#include "image/jpeg_codec.h"
#include "image/jpeg_library.h"
#include "image/klib_bg.h"
#include "image/picture_limits.h"

namespace {

// Sizes within the picture limits, in a colour space that converts to RGB.
bool Decodable(const jpeg_decompress_struct& info) {
    return PictureSizeAllowed(info.image_width, info.image_height) && info.jpeg_color_space != JCS_CMYK &&
           info.jpeg_color_space != JCS_YCCK;
}

bool HeaderHasImage(JpegDecoder& decoder, bool keepInfoBlocks) {
    bool hasImage = false;
    return decoder.Valid() && decoder.ReadHeader(keepInfoBlocks, &hasImage) && hasImage;
}

// Each APP15 segment replaces the entries of those before it; one that
// cannot be read leaves none.
void StoreInfoBlocks(jpeg_saved_marker_ptr marker, IKBg& picture) {
    for (; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 15) continue;
        picture.ClearInfo();
        ref_ptr<KLibMemStream> block = ref_ptr<KLibMemStream>::New(marker->data, marker->data_length);
        ReadBgInfoBlock(&picture, block.Get());
    }
}

HRESULT LoadJpeg(IKStream* stream, IKBg** out, bool useGdi) {
    JpegDecoder decoder(stream);
    if (!HeaderHasImage(decoder, true) || !Decodable(decoder.Info()) || !decoder.Start()) return E_FAIL;
    const jpeg_decompress_struct& info = decoder.Info();
    ref_ptr<IKBg> picture = NewCodecPicture();
    if (!picture) return E_FAIL;
    const auto width = static_cast<std::int32_t>(info.image_width);
    const auto height = static_cast<std::int32_t>(info.image_height);
    // Every pixel is decoded before the picture is handed out, so our own
    // pictures skip the clearing.
    auto* own = dynamic_cast<KLibBg*>(picture.Get());
    if ((own ? own->CreateUncleared(width, height, false, useGdi) : picture->Create(width, height, false, useGdi)) !=
        S_OK)
        return E_FAIL;
    StoreInfoBlocks(decoder.SavedMarkers(), *picture);
    if (!decoder.ReadRows(picture->GetLines()) || !decoder.Finish()) return E_FAIL;
    HandOverPicture(picture, out);
    return S_OK;
}

}  // namespace

bool KLibJPEGLoader::TriesJgxFirst() const {
    const std::vector<TagCommand> commands = ParseTagCommands(Option());
    const TagCommand* jgx = LastTagCommand(commands, "jgx");
    return !jgx || TagParameter(*jgx, "force") != "jpeg";
}

HRESULT KLibJPEGLoader::CanLoad(IKStream* stream) {
    if (!stream) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        if (TriesJgxFirst() && ref_ptr<KLibJGXLoader>::New()->CanLoad(stream) == S_OK) return S_OK;
        start.Restore();
        // What Load refuses is no file of this loader's, so the load manager
        // reports it unloadable and the stream probe passes it by.
        JpegDecoder decoder(stream);
        return HeaderHasImage(decoder, false) && Decodable(decoder.Info()) ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT KLibJPEGLoader::GetInfo(IKStream* stream, BgImageInfo* info) {
    if (!stream || !info) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        if (TriesJgxFirst()) {
            ref_ptr<KLibJGXLoader> jgx = ref_ptr<KLibJGXLoader>::New();
            if (jgx->CanLoad(stream) == S_OK) return jgx->GetInfo(stream, info);
            start.Restore();
        }
        JpegDecoder decoder(stream);
        if (!HeaderHasImage(decoder, false) || !Decodable(decoder.Info())) return E_FAIL;
        info->width = static_cast<std::int32_t>(decoder.Info().image_width);
        info->height = static_cast<std::int32_t>(decoder.Info().image_height);
        info->hasAlpha = 0;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT KLibJPEGLoader::Load(IKStream* stream, IKBg** out, bool useGdi) {
    if (!stream || !out) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        if (TriesJgxFirst()) {
            // A JGX file whose full picture fails to load is not decoded as
            // its preview.
            ref_ptr<KLibJGXLoader> jgx = ref_ptr<KLibJGXLoader>::New();
            if (jgx->CanLoad(stream) == S_OK) return jgx->Load(stream, out, useGdi);
            start.Restore();
        }
        return LoadJpeg(stream, out, useGdi);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}
