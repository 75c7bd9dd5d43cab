/*
 * Encodes a picture as JPEG into a buffer or a stream. Both entry points parse the option text,
 * fill a job with settings and rows, and run an encoder over it. Saving to a stream also reads the
 * sampling option and attaches the EXIF segments. Running out of memory is reported as E_FAIL.
 */
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "image/codec_support.h"
#include "image/jpeg_codec.h"
#include "image/jpeg_library.h"
#include "image/jpeg_settings.h"

namespace {

// The markers point into the segments' payloads, so `segments` must stay alive and unchanged while
// they are used.
std::vector<JpegMarker> MarkersOf(const std::vector<KLibJPEGSaver::Segment>& segments) {
    std::vector<JpegMarker> markers;
    for (const KLibJPEGSaver::Segment& segment : segments)
        markers.push_back({segment.marker, segment.payload.data(), static_cast<unsigned int>(segment.payload.size())});
    return markers;
}

// The job of the picture's rows under the options' settings; false when the
// options did not parse or the picture has no rows.
bool PictureJob(IKBg* picture, const std::vector<TagCommand>& commands, bool readSampling, JpegEncodeJob& job) {
    if (commands.empty() || !JpegRowsOf(picture, job)) return false;
    job.settings = JpegSettingsFrom(commands, JpegEncodeSettings{}, readSampling);
    return true;
}

}  // namespace

HRESULT KLibJPEGSaver::SaveToBuffer(IKBuffer* out, IKBg* picture, const char* options) {
    if (!out) return E_FAIL;
    try {
        const std::vector<TagCommand> commands = ParseTagCommands(options ? options : s_DefaultOption);
        JpegEncodeJob job{};
        // Sampling is not read here, so a "sample" option has no effect and the JpegEncodeSettings
        // defaults stand.
        if (!PictureJob(picture, commands, false, job)) return E_FAIL;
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
        JpegEncodeJob job{};
        if (!PictureJob(picture, commands, true, job)) return E_FAIL;
        // The job points at `markers`, which point into `segments`; both stay named locals so they
        // last until EncodeTo returns.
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
