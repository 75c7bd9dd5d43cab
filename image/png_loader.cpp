#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "image/codec_support.h"
#include "image/picture_limits.h"
#include "image/png_codec.h"
#include "image/png_library.h"

namespace {

constexpr std::uint32_t kSignatureSize = 8;

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool transparency = false;  // a "tRNS" chunk with at least one entry

    bool FileHasAlpha() const { return (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency; }
    bool Grey() const { return (colourType & PNG_COLOR_MASK_COLOR) == 0; }
};

// The info entries found in "kinf" chunks after the image data, in file order.
class InfoChunks {
public:
    // Keeps a chunk's entry; one without a zero byte after its name carries
    // none. Called from inside the library: it never throws.
    void Add(const png_byte* data, png_size_t size) noexcept {
        const void* zero = size ? std::memchr(data, 0, size) : nullptr;
        if (!zero) return;
        const auto nameLength = static_cast<std::size_t>(static_cast<const png_byte*>(zero) - data);
        try {
            m_entries.emplace_back(std::string(reinterpret_cast<const char*>(data), nameLength),
                                   std::vector<std::uint8_t>(data + nameLength + 1, data + size));
        } catch (...) {
            m_failed = true;
        }
    }

    bool Failed() const { return m_failed; }

    // Replaces the picture's entries by these; false when a buffer cannot be made.
    bool StoreIn(IKBg& picture) const {
        picture.ClearInfo();
        for (const auto& [name, value] : m_entries) {
            ref_ptr<IKBuffer> buffer = NewBufferWithBytes(value.data(), static_cast<std::uint32_t>(value.size()));
            if (!buffer) return false;
            picture.SetInfo(name.c_str(), buffer.Get());
        }
        return true;
    }

private:
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> m_entries;
    bool m_failed = false;
};

// A stream that cannot supply what the library asks for is a truncated file.
void ReadFromStream(png_structp png, png_bytep data, png_size_t length) {
    auto* stream = static_cast<IKStream*>(png_get_io_ptr(png));
    if (length > UINT32_MAX || stream->Read(data, static_cast<std::uint32_t>(length)) != length)
        png_error(png, "truncated");
}

int ReadChunk(png_structp png, png_unknown_chunkp chunk) {
    if (std::memcmp(chunk->name, kInfoChunkName, 4) == 0)
        static_cast<InfoChunks*>(png_get_user_chunk_ptr(png))->Add(chunk->data, chunk->size);
    return 1;  // handled: the library keeps none of them
}

// The library steps. Each returns false when the library raised an error.

bool ReadHeader(PngReadHandles& h, IKStream* stream, PngHeader* header) {
    if (setjmp(png_jmpbuf(h.png))) return false;
    png_set_read_fn(h.png, stream, ReadFromStream);
    png_read_info(h.png, h.info);
    png_get_IHDR(h.png, h.info, &header->width, &header->height, &header->bitDepth, &header->colourType, nullptr,
                 nullptr, nullptr);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p colour = nullptr;
    header->transparency = png_get_tRNS(h.png, h.info, &alphas, &alphaCount, &colour) != 0 &&
                           (header->colourType != PNG_COLOR_TYPE_PALETTE || alphaCount > 0);
    return true;
}

// Sets the transforms that turn every colour type into B, G, R, A bytes and
// checks that a row then holds exactly rowBytes.
bool PrepareRows(PngReadHandles& h, const PngHeader* header, bool hasAlpha, png_size_t rowBytes) {
    if (setjmp(png_jmpbuf(h.png))) return false;
    png_set_bgr(h.png);
    if (header->colourType == PNG_COLOR_TYPE_PALETTE || (header->Grey() && header->bitDepth < 8)) png_set_expand(h.png);
    if (png_get_valid(h.png, h.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(h.png);
    if (header->bitDepth == 16) png_set_strip_16(h.png);
    if (header->Grey()) png_set_gray_to_rgb(h.png);
    if (!header->FileHasAlpha()) {
        // Grey of a picture with alpha is opaque; colour files give 0.
        const png_uint_32 filler = header->Grey() && hasAlpha ? 0xFF : 0;
        png_set_filler(h.png, filler, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
    return png_get_rowbytes(h.png, h.info) == rowBytes && png_get_bit_depth(h.png, h.info) == 8 &&
           png_get_channels(h.png, h.info) == 4;
}

bool ReadRows(PngReadHandles& h, png_bytepp rows) {
    if (setjmp(png_jmpbuf(h.png))) return false;
    png_read_image(h.png, rows);
    return true;
}

// Reads what follows the image data; "kinf" chunks there go to chunks.
bool ReadEnd(PngReadHandles& h, InfoChunks* chunks) {
    if (setjmp(png_jmpbuf(h.png))) return false;
    png_set_keep_unknown_chunks(h.png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_read_user_chunk_fn(h.png, chunks, ReadChunk);
    png_read_end(h.png, h.info);
    return true;
}

// "enable" or "disable" of the last "png" command's "alpha" decide whether
// the picture has alpha; anything else leaves what the file says.
bool AlphaByOption(const std::string& options, bool fileHasAlpha) {
    const std::vector<TagCommand> commands = ParseTagCommands(options);
    const TagCommand* png = LastTagCommand(commands, "png");
    if (!png) return fileHasAlpha;
    const std::string_view alpha = TagParameter(*png, "alpha");
    if (alpha == "enable") return true;
    if (alpha == "disable") return false;
    return fileHasAlpha;
}

bool ReadHeaderAt(PngReadHandles& h, IKStream* stream, PngHeader& header) {
    return h.Valid() && ReadHeader(h, stream, &header);
}

HRESULT LoadPicture(IKStream* stream, IKBg** out, bool useGdi, const std::string& options) {
    PngReadHandles h;
    PngHeader header;
    if (!ReadHeaderAt(h, stream, header) || !PictureSizeAllowed(header.width, header.height)) return E_FAIL;
    const bool hasAlpha = AlphaByOption(options, header.FileHasAlpha());

    ref_ptr<IKBg> picture = NewCodecPicture();
    const auto width = static_cast<std::int32_t>(header.width);
    const auto height = static_cast<std::int32_t>(header.height);
    if (!picture || picture->Create(width, height, hasAlpha, useGdi) != S_OK) return E_FAIL;
    if (!PrepareRows(h, &header, hasAlpha, png_size_t(width) * 4)) return E_FAIL;
    if (!ReadRows(h, reinterpret_cast<png_bytepp>(picture->GetLines()))) return E_FAIL;
    InfoChunks chunks;
    if (!ReadEnd(h, &chunks) || chunks.Failed() || !chunks.StoreIn(*picture)) return E_FAIL;
    HandOverPicture(picture, out);
    return S_OK;
}

}  // namespace

bool KLibPNGLoader::CheckSignature(IKStream* stream) {
    png_byte signature[kSignatureSize];
    return stream->Read(signature, kSignatureSize) == kSignatureSize && png_sig_cmp(signature, 0, kSignatureSize) == 0;
}

HRESULT KLibPNGLoader::CanLoad(IKStream* stream) {
    if (!stream) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        if (!CheckSignature(stream)) return E_FAIL;
        start.Restore();
        PngReadHandles h;
        PngHeader header;
        return ReadHeaderAt(h, stream, header) ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT KLibPNGLoader::GetInfo(IKStream* stream, BgImageInfo* info) {
    if (!stream || !info) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        PngReadHandles h;
        PngHeader header;
        if (!ReadHeaderAt(h, stream, header) || !PictureSizeAllowed(header.width, header.height)) return E_FAIL;
        info->width = static_cast<std::int32_t>(header.width);
        info->height = static_cast<std::int32_t>(header.height);
        info->hasAlpha = header.FileHasAlpha() ? 1 : 0;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT KLibPNGLoader::Load(IKStream* stream, IKBg** out, bool useGdi) {
    if (!stream || !out) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        return LoadPicture(stream, out, useGdi, Option());
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}
