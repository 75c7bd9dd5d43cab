/*
 * Turns parsed option commands and a picture into the parts of an encode job. Settings start from
 * the caller's values and are overwritten option by option; size and rows come from the picture.
 */
#include "image/jpeg_settings.h"

#include <string_view>

#include "image/codec_support.h"
#include "kernel/string_util.h"

JpegEncodeSettings JpegSettingsFrom(const std::vector<TagCommand>& commands, JpegEncodeSettings settings,
                                    bool readSampling) {
    const TagCommand* jpeg = LastTagCommand(commands, "jpeg");
    if (jpeg) {
        const std::string_view quality = TagParameter(*jpeg, "quality");
        if (!quality.empty()) settings.quality = DecimalValue(quality);
        const std::string_view baseline = TagParameter(*jpeg, "baseline");
        if (!baseline.empty()) settings.baseline = baseline == "enable";
        const std::string_view method = TagParameter(*jpeg, "method");
        // A missing or unknown method keeps the incoming value.
        if (method == "slow")
            settings.method = JDCT_ISLOW;
        else if (method == "fast")
            settings.method = JDCT_IFAST;
    }
    if (readSampling) {
        const std::string_view sample = jpeg ? TagParameter(*jpeg, "sample") : std::string_view();
        // Both factors are overwritten even without a "jpeg" command: "422" gives 2 and 1, no
        // sample gives 2 and 2.
        settings.lumaHorizontal = sample == "444" ? 1 : 2;
        settings.lumaVertical = sample == "422" || sample == "444" ? 1 : 2;
    }
    return settings;
}

bool JpegRowsOf(IKBg* picture, JpegEncodeJob& job) {
    if (!picture || !picture->GetLines()) return false;
    const KLibSize extent = *picture->GetExtent();
    // Checked before the unsigned casts, where a width of -1 would become 4294967295.
    if (extent.width < 1 || extent.height < 1) return false;
    job.width = static_cast<std::uint32_t>(extent.width);
    job.height = static_cast<std::uint32_t>(extent.height);
    // The job borrows the picture's row table, so the picture must keep its storage until encoding
    // ends.
    job.rows = reinterpret_cast<std::uint8_t* const*>(picture->GetLines());
    return true;
}
