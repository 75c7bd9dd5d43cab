#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "image/codec_support.h"
#include "image/jpeg_codec.h"
#include "image/jpeg_library.h"
#include "image/jpeg_settings.h"

namespace {

std::vector<JpegMarker> MarkersOf(const std::vector<KLibJPEGSaver::Segment>& segments) {
    std::vector<JpegMarker> markers;
    for (const KLibJPEGSaver::Segment& segment : segments)
        markers.push_back({segment.marker, segment.payload.data(), static_cast<unsigned int>(segment.payload.size())});
    return markers;
}

}  // namespace

HRESULT KLibJPEGSaver::SaveToBuffer(IKBuffer* out, IKBg* picture, const char* options) {
    if (!out) return E_FAIL;
    try {
        const std::vector<TagCommand> commands = ParseTagCommands(options ? options : s_DefaultOption);
        if (commands.empty()) return E_FAIL;
        JpegEncodeJob job{};
        if (!JpegRowsOf(picture, job)) return E_FAIL;
        job.settings = JpegSettingsFrom(commands, JpegEncodeSettings{}, false);
        JpegEncoder encoder;
        return encoder.Valid() && encoder.EncodeTo(out, &job) ? kBgSaved : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT KLibJPEGSaver::Save(IKStream* out, IKBg* picture, const char* options) {
    if (!out) return E_FAIL;
    try {
        const std::vector<TagCommand> commands = ParseTagCommands(options ? options : s_DefaultOption);
        if (commands.empty()) return E_FAIL;
        JpegEncodeJob job{};
        if (!JpegRowsOf(picture, job)) return E_FAIL;
        job.settings = JpegSettingsFrom(commands, JpegEncodeSettings{}, true);
        const std::vector<Segment> segments = ExifSegments(commands);
        const std::vector<JpegMarker> markers = MarkersOf(segments);
        job.markers = markers.data();
        job.markerCount = markers.size();
        JpegEncoder encoder;
        return encoder.Valid() && encoder.EncodeTo(out, &job) ? kBgSaved : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}
