// A reader of layered pictures in the Photoshop document format ("8BPS",
// version 1): the header, the image resources, the layer records and their
// channels (raw or run-length packed), and for a layer of an 8-bit RGB
// document a 24-bit colour image with an 8-bit alpha image.
//
// Numbers in the file are big-endian. Every length in the file is checked
// against the bytes that remain before it is used: a damaged file makes the
// read fail, never reads or allocates beyond what the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/stream.h"
#include "kernel/ref_ptr.h"

class PsdInput;
class CPsdDocument;

// Base of the items of the reader's lists: a link to the next item.
class CListMember {
public:
    virtual ~CListMember() = default;
    CListMember* GetNext() const { return m_next; }

private:
    template <class T>
    friend class CMemberList;
    CListMember* m_next = nullptr;
};

// A list that owns its members, in the order they were appended.
template <class T>
class CMemberList {
public:
    class Iterator {
    public:
        explicit Iterator(T* member) : m_member(member) {}
        T& operator*() const { return *m_member; }
        T* operator->() const { return m_member; }
        Iterator& operator++() {
            m_member = static_cast<T*>(m_member->GetNext());
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_member != other.m_member; }

    private:
        T* m_member;
    };

    CMemberList() = default;
    ~CMemberList() { Clear(); }
    CMemberList(const CMemberList&) = delete;
    CMemberList& operator=(const CMemberList&) = delete;

    void Append(std::unique_ptr<T> member) {
        T* added = member.release();
        if (m_last) {
            m_last->m_next = added;
        } else {
            m_first = added;
        }
        m_last = added;
        ++m_count;
    }
    T* First() const { return m_first; }
    std::size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    Iterator begin() const { return Iterator(m_first); }
    Iterator end() const { return Iterator(nullptr); }
    // Frees the members one after the other (no recursion, however long).
    void Clear() {
        CListMember* member = m_first;
        while (member) {
            CListMember* next = member->m_next;
            delete member;
            member = next;
        }
        m_first = m_last = nullptr;
        m_count = 0;
    }

private:
    T* m_first = nullptr;
    T* m_last = nullptr;
    std::size_t m_count = 0;
};

// One image resource; its data is read when asked for.
class CPictRsc : public CListMember {
public:
    CPictRsc(IKStream* stream, std::uint32_t dataOffset, std::uint16_t id, std::string name,
             std::uint32_t dataSize);

    // Reads the data from the file, then puts the stream's position back.
    virtual bool Load();
    virtual std::uint32_t GetDataSize() const { return m_dataSize; }
    virtual void CopyFrom(const CPictRsc& other);

    std::uint16_t GetId() const { return m_id; }
    // Empty when the resource has no name.
    const std::string& GetName() const { return m_name; }
    std::uint32_t GetDataOffset() const { return m_dataOffset; }
    bool IsLoaded() const { return m_loaded; }
    const std::vector<std::uint8_t>& GetData() const { return m_data; }

private:
    ref_ptr<IKStream> m_stream;
    std::uint32_t m_dataOffset;
    std::uint16_t m_id;
    std::string m_name;
    std::uint32_t m_dataSize;
    std::vector<std::uint8_t> m_data;
    bool m_loaded = false;
};

// One channel of a layer: where its data lies, and its pixels once loaded.
class CPsdChannel : public CListMember {
public:
    static constexpr std::int16_t kRed = 0;
    static constexpr std::int16_t kGreen = 1;
    static constexpr std::int16_t kBlue = 2;
    static constexpr std::int16_t kTransparency = -1;
    static constexpr std::int16_t kUserMask = -2;

    std::int16_t id = 0;
    // Bytes of the channel's data, its compression field included.
    std::uint32_t dataLength = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ref_ptr<IKStream> stream;
    std::uint32_t dataOffset = 0;
    // width x height bytes once loaded, rows top to bottom.
    std::vector<std::uint8_t> pixels;
    bool loaded = false;

    // Reads and unpacks the pixel data. False on damaged data, with nothing
    // loaded.
    bool Load();
    void Free();

private:
    bool LoadRaw(PsdInput& input, std::uint64_t end, std::uint64_t count);
    bool LoadPacked(PsdInput& input, std::uint64_t end, std::uint64_t count);
};

// The rectangle and default value of a layer's user mask.
struct CLayerMask {
    bool present = false;
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t defaultValue = 0;
};

// One layer record.
class CLayer : public CListMember {
public:
    explicit CLayer(CPsdDocument* owner) : m_owner(owner) {}
    ~CLayer() override;

    // Reads the record at the input's position; `end` is the end of the
    // layer information.
    virtual bool Read(PsdInput& input, std::uint64_t end);
    virtual void FreeChannelData();

    std::int32_t GetTop() const { return m_top; }
    std::int32_t GetLeft() const { return m_left; }
    std::int32_t GetBottom() const { return m_bottom; }
    std::int32_t GetRight() const { return m_right; }
    // Up to 2^32 - 1: computed in 64 bits.
    std::uint32_t GetWidth() const { return static_cast<std::uint32_t>(std::int64_t{m_right} - m_left); }
    std::uint32_t GetHeight() const { return static_cast<std::uint32_t>(std::int64_t{m_bottom} - m_top); }
    const CMemberList<CPsdChannel>& GetChannels() const { return m_channels; }
    CPsdChannel* FindChannel(std::int16_t id) const;
    // Four characters and a terminator.
    const char* GetBlendKey() const { return m_blendKey; }
    std::uint8_t GetOpacity() const { return m_opacity; }
    std::uint8_t GetClipping() const { return m_clipping; }
    std::uint8_t GetFlags() const { return m_flags; }
    const std::string& GetName() const { return m_name; }
    const CLayerMask& GetMask() const { return m_mask; }
    CPsdDocument* GetOwner() const { return m_owner; }

private:
    bool ReadChannelRecords(PsdInput& input, std::uint64_t end);
    bool ReadExtraData(PsdInput& input, std::uint64_t end);
    bool ReadMaskData(PsdInput& input, std::uint64_t end);

    std::int32_t m_top = 0, m_left = 0, m_bottom = 0, m_right = 0;
    CMemberList<CPsdChannel> m_channels;
    char m_blendKey[5] = {};
    std::uint8_t m_opacity = 0;
    std::uint8_t m_clipping = 0;
    std::uint8_t m_flags = 0;
    std::string m_name;
    CLayerMask m_mask;
    CPsdDocument* m_owner;
};

// A layer's pictures: colour as blue, green, red bytes per pixel, and alpha.
class CRGBLayer {
public:
    virtual ~CRGBLayer() = default;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> color;  // width x height x 3
    std::vector<std::uint8_t> alpha;  // width x height
    std::size_t ColorSize() const { return color.size(); }
    std::size_t AlphaSize() const { return alpha.size(); }
};

// Where the document's merged picture lies. It closes the file, so a file
// cut short loses it first: the record says what the file holds of it.
struct CPsdMergedImage {
    // Its compression field is in the file.
    bool present = false;
    std::uint32_t offset = 0;  // of its compression field
    std::uint16_t compression = 0;
    // Raw (0): its rows, one per channel and line, each of width x depth bits
    // in whole bytes, and the compression field. Packed (1): the sum of its
    // rows' packed lengths, from the row table. 0 when it cannot be known: an
    // unknown compression, a packed row table that the file cuts short, or a
    // raw size beyond 64 bits.
    std::uint64_t size = 0;
    // The file holds all of it (the packed row table included); never for an
    // unknown compression.
    bool complete = false;
};

class CPsdDocument {
public:
    static constexpr std::int16_t kModeRgb = 3;
    static constexpr std::uint16_t kAlphaNamesResource = 1006;

    // Reads the document from the stream's position. False when the file is
    // not an "8BPS" version-1 document or is damaged before its merged
    // picture; the document is then empty. A merged picture that is cut
    // short or coded in a way the reader does not know fails nothing: its
    // record says so.
    bool Read(IKStream* stream);

    // The colour and alpha pictures of a layer of an RGB document with 8 bits
    // per channel that has channels 0, 1 and 2. Null otherwise or when its
    // channel data is damaged. Channel data is freed once used.
    std::unique_ptr<CRGBLayer> MakeRGBLayer(CLayer& layer) const;

    std::uint16_t GetChannelCount() const { return m_channels; }
    std::uint32_t GetHeight() const { return m_height; }
    std::uint32_t GetWidth() const { return m_width; }
    std::uint16_t GetDepth() const { return m_depth; }
    // 0 to 9; -1 for any other mode.
    std::int32_t GetColorMode() const { return m_colorMode; }
    const std::vector<std::uint8_t>& GetColorModeData() const { return m_colorModeData; }
    const CMemberList<CPictRsc>& GetResources() const { return m_resources; }
    const CMemberList<CLayer>& GetLayers() const { return m_layers; }
    const std::vector<std::string>& GetChannelNames() const { return m_channelNames; }
    const CPsdMergedImage& GetMergedImage() const { return m_merged; }

private:
    void Clear();
    bool ReadHeader(PsdInput& input);
    bool ReadColorModeData(PsdInput& input);
    bool ReadResources(PsdInput& input);
    bool ReadResourceBlock(PsdInput& input, std::uint64_t end, bool* more);
    bool ReadLayerSection(PsdInput& input);
    bool ReadLayers(PsdInput& input, std::uint64_t end);
    void ReadMergedImage(PsdInput& input);
    bool ReadChannelNames();

    ref_ptr<IKStream> m_stream;
    std::uint16_t m_channels = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_width = 0;
    std::uint16_t m_depth = 0;
    std::int32_t m_colorMode = -1;
    std::vector<std::uint8_t> m_colorModeData;
    CMemberList<CPictRsc> m_resources;
    CMemberList<CLayer> m_layers;
    std::vector<std::string> m_channelNames;
    CPsdMergedImage m_merged;
};
