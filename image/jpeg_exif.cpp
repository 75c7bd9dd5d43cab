// The comment and Exif segments the JPEG saver writes for every "exif"
// command: who made the picture, with what, and when.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/codec_support.h"
#include "image/jpeg_codec.h"
#include "kernel/string_util.h"
#include "platform/text/cp932.h"
#include "platform/system/local_time.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kCommentMarker = 0xFE;
constexpr int kApp1Marker = 0xE1;

// The numbers go into the file as they stand, through GetType and AppendDirectory, so they must
// stay the codes TIFF gives these types.
enum TiffType : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// Writes the low byte first whatever the machine's own order, matching the "II" that ExifPayload
// puts in the TIFF header. Bits above the sixteenth are dropped: 0x8769 becomes 69 87.
void Put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

// "time" as seconds since 1970 in local calendar time, "YYYY:MM:DD hh:mm:ss".
std::string ExifTime(std::string_view seconds) {
    platform::CalendarTime time{};
    if (!platform::LocalCalendarTime(DecimalValue(seconds), time)) return "0000:00:00 00:00:00";
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

}  // namespace

// One directory entry: its tag, TIFF type and count, and either a four-byte
// inline value or bytes stored after the directory.
class KLibJPEGSaver::_tagdata {
public:
    explicit _tagdata(std::uint32_t tag) : m_tag(tag) {}
    // Entries are held and destroyed through pointers to this base, so the destructor has to be
    // virtual for the derived classes to free their strings and vectors.
    virtual ~_tagdata() = default;

    std::uint32_t GetTag() const { return m_tag; }
    virtual std::uint16_t GetType() const = 0;
    virtual std::uint32_t GetCount() const = 0;
    // Bytes per value, for entries with stored bytes.
    virtual std::uint32_t GetUnitSize() const { return 1; }
    virtual std::uint32_t GetValue() const { return 0; }
    // Null for inline entries.
    virtual const std::uint8_t* GetData() const { return nullptr; }

private:
    std::uint32_t m_tag;
};

// A text and its closing zero byte, stored out of line however short.
class KLibJPEGSaver::_tagdata_ascii final : public _tagdata {
public:
    // The text is copied because a string_view need not end in a zero byte, while c_str()
    // guarantees the one GetCount includes. An empty text therefore still counts 1 and stores a
    // single zero byte.
    _tagdata_ascii(std::uint32_t tag, std::string_view text) : _tagdata(tag), m_text(text) {}
    std::uint16_t GetType() const override { return kAscii; }
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_text.size() + 1); }
    const std::uint8_t* GetData() const override { return reinterpret_cast<const std::uint8_t*>(m_text.c_str()); }

private:
    std::string m_text;
};

// GetData stays null, so AppendDirectory writes the value itself. Widened to four bytes low byte
// first, 2 becomes 02 00 00 00, which leaves the short in the first two bytes of the field, where
// TIFF expects it.
class KLibJPEGSaver::_tagdata_short final : public _tagdata {
public:
    _tagdata_short(std::uint32_t tag, std::uint16_t value) : _tagdata(tag), m_value(value) {}
    std::uint16_t GetType() const override { return kShort; }
    std::uint32_t GetCount() const override { return 1; }
    std::uint32_t GetValue() const override { return m_value; }

private:
    std::uint16_t m_value;
};

class KLibJPEGSaver::_tagdata_long final : public _tagdata {
public:
    _tagdata_long(std::uint32_t tag, std::uint32_t value) : _tagdata(tag), m_value(value) {}
    std::uint16_t GetType() const override { return kLong; }
    std::uint32_t GetCount() const override { return 1; }
    std::uint32_t GetValue() const override { return m_value; }

private:
    std::uint32_t m_value;
};

// Eight bytes do not fit the four-byte field, so the pair is stored after the directory. The count
// is one value, not eight bytes, which is why GetUnitSize returns 8; 72/1 is stored as 48 00 00 00
// 01 00 00 00.
class KLibJPEGSaver::_tagdata_rational final : public _tagdata {
public:
    _tagdata_rational(std::uint32_t tag, std::uint32_t numerator, std::uint32_t denominator) : _tagdata(tag) {
        Put32(m_bytes, numerator);
        Put32(m_bytes, denominator);
    }
    std::uint16_t GetType() const override { return kRational; }
    std::uint32_t GetCount() const override { return 1; }
    std::uint32_t GetUnitSize() const override { return 8; }
    const std::uint8_t* GetData() const override { return m_bytes.data(); }

private:
    Bytes m_bytes;
};

// A text as "UNICODE", a zero byte and its UTF-16 units, low byte first.
class KLibJPEGSaver::_tagdata_undefined_u final : public _tagdata {
public:
    _tagdata_undefined_u(std::uint32_t tag, std::string_view text) : _tagdata(tag) {
        static constexpr char kCode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', '\0'};
        m_bytes.assign(kCode, kCode + 8);
        const std::string units = platform::Cp932ToUtf16Le(text);
        m_bytes.insert(m_bytes.end(), units.begin(), units.end());
    }
    std::uint16_t GetType() const override { return kUndefined; }
    // Counted in bytes, prefix included and with no closing zero: two ASCII letters give 8 + 4 =
    // 12.
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(m_bytes.size()); }
    const std::uint8_t* GetData() const override { return m_bytes.data(); }

private:
    Bytes m_bytes;
};

namespace {

using Entries = std::vector<std::unique_ptr<KLibJPEGSaver::_tagdata>>;

constexpr std::uint32_t kExifPointerTag = 0x8769;  // points at the Exif directory

// Appends a directory of the entries at `offset` (counted from the TIFF
// header), then their stored bytes back to back; the Exif pointer entry gets
// the offset right after those bytes. That offset is returned.
std::uint32_t AppendDirectory(Bytes& out, const Entries& entries, std::uint32_t offset) {
    const auto count = static_cast<std::uint32_t>(entries.size());
    // Stored bytes start after the two-byte count, twelve bytes per entry and the four-byte link
    // to the next directory. For nine entries at offset 8 that is 8 + 2 + 108 + 4 = 122.
    std::uint32_t dataOffset = offset + 2 + 12 * count + 4;
    Put16(out, count);
    for (const auto& entry : entries) {
        Put16(out, entry->GetTag());
        Put16(out, entry->GetType());
        Put32(out, entry->GetCount());
        if (entry->GetData()) {
            Put32(out, dataOffset);
            dataOffset += entry->GetCount() * entry->GetUnitSize();
        } else {
            // The pointer takes the running offset, which is the end of the stored bytes only once
            // every entry that stores bytes has been passed. The pointer entry must therefore come
            // after all of those in its list.
            Put32(out, entry->GetTag() == kExifPointerTag ? dataOffset : entry->GetValue());
        }
    }
    Put32(out, 0);  // no next directory
    // This loop has to use the same order and sizes as the one above, or the offsets already
    // written would point at the wrong bytes.
    for (const auto& entry : entries) {
        if (const std::uint8_t* data = entry->GetData())
            out.insert(out.end(), data, data + entry->GetCount() * entry->GetUnitSize());
    }
    return dataOffset;
}

}  // namespace

std::vector<std::uint8_t> KLibJPEGSaver::ExifPayload(const TagCommand& exif) {
    const std::string time = ExifTime(TagParameter(exif, "time"));
    Entries first;
    first.push_back(std::make_unique<_tagdata_ascii>(0x010E, TagParameter(exif, "description")));
    first.push_back(std::make_unique<_tagdata_ascii>(0x010F, TagParameter(exif, "maker")));
    first.push_back(std::make_unique<_tagdata_ascii>(0x0131, TagParameter(exif, "software")));
    first.push_back(std::make_unique<_tagdata_ascii>(0x0132, time));
    first.push_back(std::make_unique<_tagdata_ascii>(0x8298, TagParameter(exif, "copyright")));
    first.push_back(std::make_unique<_tagdata_rational>(0x011A, 72, 1));
    first.push_back(std::make_unique<_tagdata_rational>(0x011B, 72, 1));
    first.push_back(std::make_unique<_tagdata_short>(0x0128, 2));
    first.push_back(std::make_unique<_tagdata_long>(kExifPointerTag, 0));
    Entries exifDirectory;
    exifDirectory.push_back(std::make_unique<_tagdata_ascii>(0x9003, time));
    exifDirectory.push_back(std::make_unique<_tagdata_ascii>(0x9004, time));
    exifDirectory.push_back(std::make_unique<_tagdata_ascii>(0x013B, TagParameter(exif, "artist")));
    exifDirectory.push_back(std::make_unique<_tagdata_undefined_u>(0x9286, TagParameter(exif, "usercomment")));

    // Offsets count from the "II", six bytes into the payload, so the directory at offset 8 begins
    // at payload byte 14. That is why the offset is passed along and not taken from the vector's
    // size.
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0x00};
    Put32(payload, 8);  // the first directory follows the TIFF header
    // With all texts empty and a 19-character time, the first directory stores 1 + 1 + 1 + 20 + 1
    // + 8 + 8 = 40 bytes, so exifOffset is 122 + 40 = 162, the same number its pointer entry
    // holds.
    const std::uint32_t exifOffset = AppendDirectory(payload, first, 8);
    AppendDirectory(payload, exifDirectory, exifOffset);
    return payload;
}

std::vector<KLibJPEGSaver::Segment> KLibJPEGSaver::ExifSegments(const std::vector<TagCommand>& commands) {
    std::vector<Segment> segments;
    for (const TagCommand& command : commands) {
        if (command.name != "exif") continue;
        // The texts go in as they are, without the UTF-16 conversion the Exif entry applies to
        // "usercomment". Both line breaks are written even when the texts are empty, so this
        // segment has at least two bytes.
        std::string comment(TagParameter(command, "usercomment"));
        comment += '\n';
        comment += TagParameter(command, "artist");
        comment += '\n';
        comment += TagParameter(command, "copyright");
        segments.push_back({kCommentMarker, Bytes(comment.begin(), comment.end())});
        segments.push_back({kApp1Marker, ExifPayload(command)});
    }
    return segments;
}
