#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "image/codec_support.h"
#include "image/png_codec.h"
#include "image/png_library.h"
#include "image/picture_limits.h"

namespace {

// A stream that takes fewer bytes than written fails the save.
void WriteToStream(png_structp png, png_bytep data, png_size_t length) {
    auto* stream = static_cast<IKStream*>(png_get_io_ptr(png));
    if (length > UINT32_MAX || stream->Write(data, static_cast<std::uint32_t>(length)) != length)
        png_error(png, "short write");
}

void FlushStream(png_structp) {}

// The "kinf" chunks of the picture's entries, in its order: the name, its
// zero byte, the value. Entries without bytes to hand out are left out.
struct InfoChunkData {
    std::vector<std::vector<png_byte>> data;
    std::vector<png_unknown_chunk> chunks;
};

InfoChunkData InfoChunksOf(IKBg& picture) {
    InfoChunkData result;
    std::int32_t count = 0;
    picture.GetNumInfo(&count);
    for (std::int32_t i = 0; i < count; ++i) {
        ref_ptr<IKBuffer> name;
        ref_ptr<IKBuffer> value;
        if (!PictureInfoEntry(picture, i, name, value)) continue;
        const auto* nameBytes = static_cast<const png_byte*>(name->GetPointer());
        const auto* valueBytes = static_cast<const png_byte*>(value->GetPointer());
        std::vector<png_byte> bytes(nameBytes, nameBytes + name->GetSize());
        if (bytes.empty() || bytes.back() != 0) bytes.push_back(0);
        bytes.insert(bytes.end(), valueBytes, valueBytes + value->GetSize());
        result.data.push_back(std::move(bytes));
    }
    for (std::vector<png_byte>& bytes : result.data) {
        png_unknown_chunk chunk{};
        std::memcpy(chunk.name, kInfoChunkName, sizeof chunk.name);
        chunk.data = bytes.data();
        chunk.size = bytes.size();
        chunk.location = PNG_AFTER_IDAT;
        result.chunks.push_back(chunk);
    }
    return result;
}

struct PngImage {
    png_uint_32 width;
    png_uint_32 height;
    bool hasAlpha;
    png_bytepp rows;
    png_unknown_chunkp chunks;
    int chunkCount;
};

// The whole write; false when the library raised an error.
bool WritePng(PngWriteHandles& h, IKStream* stream, const PngImage* image) {
    if (setjmp(png_jmpbuf(h.png))) return false;
    png_set_write_fn(h.png, stream, WriteToStream, FlushStream);
    png_set_IHDR(h.png, h.info, image->width, image->height, 8,
                 image->hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(h.png, h.info);
    png_set_bgr(h.png);
    if (image->hasAlpha)
        png_set_filter(h.png, 0, PNG_ALL_FILTERS);
    else
        png_set_filler(h.png, 0, PNG_FILLER_AFTER);  // drops the fourth byte
    png_write_image(h.png, image->rows);
    if (image->chunkCount > 0) {
        png_set_keep_unknown_chunks(h.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(h.png, h.info, image->chunks, image->chunkCount);
    }
    png_write_end(h.png, h.info);
    return true;
}

}  // namespace

HRESULT KLibPNGSaver::SaveToBuffer(IKBuffer*, IKBg*, const char*) { return kBgSaved; }

HRESULT KLibPNGSaver::Save(IKStream* out, IKBg* picture, const char* options) {
    if (!out || !picture || !picture->GetLines()) return E_FAIL;
    try {
        // Whatever "depth" the options give, a picture holds 8-bit samples
        // and that is what is written.
        (void)options;
        // A file the loaders would refuse is not written.
        const KLibSize extent = *picture->GetExtent();
        if (!PictureSizeAllowed(extent.width, extent.height)) return E_FAIL;
        InfoChunkData info = InfoChunksOf(*picture);
        const PngImage image{static_cast<png_uint_32>(extent.width),
                             static_cast<png_uint_32>(extent.height),
                             picture->HasAlpha(),
                             reinterpret_cast<png_bytepp>(picture->GetLines()),
                             info.chunks.data(),
                             static_cast<int>(info.chunks.size())};
        PngWriteHandles h;
        if (!h.Valid() || !WritePng(h, out, &image)) return E_FAIL;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}
