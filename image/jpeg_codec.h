// The JPEG codec on libjpeg(-turbo).
//
// The loader decodes baseline and progressive files, colour or greyscale,
// into pictures without alpha (fourth byte 0); CMYK and YCCK files, and
// sizes beyond the picture limits, are refused by CanLoad, GetInfo and Load
// alike. The info entries come from the file's last APP15 segment, a
// BgInfoBlock (image/bg_info_block.h). Every call first asks the JGX loader
// whether the file carries a full picture in its APP3 segments and, if so,
// answers for that picture; the option "<jgx force=jpeg>" skips that step.
// Every call puts the stream back where it found it.
//
// The saver writes baseline or progressive-free JPEG from the picture's
// colour bytes (alpha never reaches the file). Options, last "jpeg" command:
// "quality" (default 100), "baseline" (on unless given other than "enable"),
// "method" ("slow", "fast", else floating point), and for Save "sample"
// ("422" 2 x 1, "444" 1 x 1, else 2 x 2 luminance). Every "exif" command adds
// a comment and an Exif APP1 segment (Save only). Results: kBgSaved, or
// E_FAIL for options without any command, a picture without pixels, a
// library error (such as a segment above 65533 bytes) or a stream or buffer
// that cannot take the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/bg_loader_base.h"
#include "kernel/tag_command.h"

class KLibJPEGLoader : public KLibBgLoaderBase {
public:
    HRESULT CanLoad(IKStream* stream) override;
    HRESULT GetInfo(IKStream* stream, BgImageInfo* info) override;
    HRESULT Load(IKStream* stream, IKBg** picture, bool useGdi) override;

private:
    // False when the options force the plain JPEG path.
    bool TriesJgxFirst() const;
};

class KLibJPEGSaver : public KLibCounted<IKBgSaver> {
public:
    // The options a null option text stands for.
    static constexpr const char* s_DefaultOption = "<jpeg quality=90 baseline=enable method=slow sample=411>";

    // A plain JPEG (no comment, no Exif, the library's sampling) into the
    // buffer, resized to exactly its bytes.
    HRESULT SaveToBuffer(IKBuffer* out, IKBg* picture, const char* options) override;
    HRESULT Save(IKStream* out, IKBg* picture, const char* options) override;

    // One segment of the file after its start: marker code and payload.
    struct Segment {
        int marker;
        std::vector<std::uint8_t> payload;
    };
    // The comment and Exif APP1 segments of every "exif" command, in order.
    static std::vector<Segment> ExifSegments(const std::vector<TagCommand>& commands);
    // The APP1 payload of one "exif" command: "Exif", a little-endian TIFF
    // header, the first directory and the Exif directory.
    static std::vector<std::uint8_t> ExifPayload(const TagCommand& exif);

    // Exif directory entries.
    class _tagdata;
    class _tagdata_ascii;
    class _tagdata_short;
    class _tagdata_long;
    class _tagdata_rational;
    class _tagdata_undefined_u;
};
