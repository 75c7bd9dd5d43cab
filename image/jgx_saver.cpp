/*
 * Writes a JGX file by encoding a small preview as JPEG with the whole picture attached as marker
 * segments. Save parses the options, builds the preview, has the PGX saver write the picture to
 * memory, cuts those bytes into segments and passes it all to the encoder in one job. Nothing goes
 * to the output stream before the encoder runs.
 */
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "data/mem_stream.h"
#include "image/codec_support.h"
#include "image/jgx_codec.h"
#include "image/jpeg_library.h"
#include "image/jpeg_settings.h"
#include "image/pgx_codec.h"
#include "kernel/string_util.h"

namespace {

// Must stay the marker code the JGX loader collects, 0xE3.
constexpr int kPgxMarker = JPEG_APP0 + 3;
// A JPEG segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 for the payload.
constexpr std::uint32_t kSegmentPayload = 65533;  // the most a segment carries

// The preview's quality: 30, or the last "jgx" command's "quality".
JpegEncodeSettings JgxSettings(const std::vector<TagCommand>& commands) {
    JpegEncodeSettings settings;
    settings.quality = 30;
    if (const TagCommand* jgx = LastTagCommand(commands, "jgx"))
        settings.quality = DecimalValue(TagParameter(*jgx, "quality"));
    // The settings so far go in as defaults, so a quality in the "jpeg" command wins over the one
    // set here.
    return JpegSettingsFrom(commands, settings, false);
}

// The picture at half its width and height, without alpha; empty when that
// leaves nothing.
ref_ptr<IKBg> PreviewOf(IKBg& picture) {
    const KLibSize extent = *picture.GetExtent();
    // Integer division drops an odd last column or row: 101 x 75 gives 50 x 37, and a side of 1
    // gives 0.
    const KLibSize half{extent.width / 2, extent.height / 2};
    ref_ptr<IKBg> preview = NewCodecPicture();
    if (!preview || preview->Create(half.width, half.height, false, false) != S_OK) return {};
    const KLibRect whole{0, 0, extent.width, extent.height};
    preview->Blt(&picture, 0, 0, 255, &whole, &half, nullptr, kBltFiltered);
    return preview;
}

// The full picture as a PGX file; empty when it cannot be made.
std::vector<std::uint8_t> PgxBytesOf(IKBg& picture) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (ref_ptr<KLibPGXSaver>::New()->Save(stream.Get(), &picture, nullptr) != kBgSaved) return {};
    std::vector<std::uint8_t> bytes(stream->GetSize());
    // Saving leaves the position behind the written bytes, so reading needs a return to the start.
    stream->Seek(0);
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

// The PGX cut into APP3 segments of at most 65533 bytes, in order.
std::vector<JpegMarker> SegmentsOf(const std::vector<std::uint8_t>& pgx) {
    std::vector<JpegMarker> markers;
    for (std::size_t at = 0; at < pgx.size(); at += kSegmentPayload) {
        // A PGX of 140000 bytes gives segments of 65533, 65533 and 8934 bytes.
        const auto length = static_cast<unsigned int>(std::min<std::size_t>(kSegmentPayload, pgx.size() - at));
        // The marker points into the PGX bytes without copying them, so the vector must stay alive
        // and unchanged until encoding ends.
        markers.push_back({kPgxMarker, pgx.data() + at, length});
    }
    return markers;
}

}  // namespace

HRESULT KLibJGXSaver::Save(IKStream* out, IKBg* picture, const char* options) {
    if (!out || !picture || !picture->GetPixels()) return E_FAIL;
    try {
        const std::vector<TagCommand> commands = ParseTagCommands(options ? options : s_DefaultOption);
        if (commands.empty()) return E_FAIL;
        ref_ptr<IKBg> preview = PreviewOf(*picture);
        if (!preview) return E_FAIL;
        const std::vector<std::uint8_t> pgx = PgxBytesOf(*picture);
        if (pgx.empty()) return E_FAIL;
        const std::vector<JpegMarker> markers = SegmentsOf(pgx);

        JpegEncodeJob job{};
        if (!JpegRowsOf(preview.Get(), job)) return E_FAIL;
        job.settings = JgxSettings(commands);
        // The job borrows this array, so markers, like pgx and preview, is a local that lasts past
        // EncodeTo.
        job.markers = markers.data();
        job.markerCount = markers.size();
        JpegEncoder encoder;
        return encoder.Valid() && encoder.EncodeTo(out, &job) ? kBgSaved : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}
