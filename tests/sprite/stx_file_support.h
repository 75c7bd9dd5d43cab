// Standing-picture files for the tests, built with the engine's archive
// writer: an "info" tree image and layer pictures. Until a picture manager
// with real codecs is published, a small manager of the tests' own reads a
// raw picture form ("RAWP", width, height, alpha flag, pixels) and keeps a
// cache by key, so compositions can be checked pixel for pixel.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/archive_creator.h"
#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "image/bg_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tests/data/temp_folder.h"
#include "tests/fixtures/stream_contents.h"
#include "tests/fixtures/stub_bg_mng.h"
#include "tests/sprite/layered_picture_support.h"

using StxBytes = std::vector<std::uint8_t>;

// A picture in the tests' raw form.
inline StxBytes RawPicture(std::int32_t width, std::int32_t height, bool hasAlpha,
                           const std::function<std::uint32_t(std::int32_t, std::int32_t)>& colour) {
    // The form has a 13-byte header: the mark at 0, width at 4, height at 8 and the alpha flag at
    // 12, with the pixels from 13. A 2 by 2 picture takes 13 + 16 = 29 bytes.
    // RawPictureMng::Decode relies on these offsets, so both must change together.
    StxBytes bytes{'R', 'A', 'W', 'P'};
    auto put32 = [&](std::uint32_t v) {
        // Lowest byte first whatever the machine: 20 is written as 14 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height));
    bytes.push_back(hasAlpha ? 1 : 0);
    // Rows from the top, each from the left; Decode computes its offsets from this order.
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) put32(colour(x, y));
    return bytes;
}

inline StxBytes RawPictureOf(std::int32_t width, std::int32_t height, bool hasAlpha, std::uint32_t pixel) {
    return RawPicture(width, height, hasAlpha, [pixel](std::int32_t, std::int32_t) { return pixel; });
}

// Takes the place of the picture manager while a test runs. It offers a cached and an uncached way
// to load, and its public counters let a test tell which way was used and whether a picture was
// really decoded.
class RawPictureMng final : public StubBgMng {
public:
    HRESULT LoadStreamWithCash(IKStream* stream, IKBg** out, const char* key, std::int32_t cacheFlag) override {
        // Recorded before the lookup, so hits and failures count as requests too. The key becomes
        // a string here and must not be null.
        keys.push_back(key);
        flags.push_back(cacheFlag);
        auto cached = m_cache.find(key);
        // A hit returns the very same picture without reading the stream, so decodes does not rise
        // and callers can compare pointers.
        if (cached != m_cache.end()) return cached->second.CopyTo(out);
        ref_ptr<IKBg> picture = Decode(stream);
        if (!picture) return E_FAIL;
        // Only a decoded picture is stored; after a failure the next request with that key tries
        // again.
        m_cache[key] = picture;
        return picture.CopyTo(out);
    }
    HRESULT LoadStream(IKStream* stream, IKBg** out) override {
        // Counts attempts, including those whose bytes turn out not to be a picture.
        ++uncachedLoads;
        ref_ptr<IKBg> picture = Decode(stream);
        if (!picture) return E_FAIL;
        return picture.CopyTo(out);
    }

    std::vector<std::string> keys;
    std::vector<std::int32_t> flags;
    int uncachedLoads = 0;
    int decodes = 0;

private:
    ref_ptr<IKBg> Decode(IKStream* stream) {
        const StxBytes bytes = StreamBytes(stream);
        // Fewer than 13 bytes cannot hold the header, and get32 checks no bounds itself, so this
        // test has to come before the first read.
        if (bytes.size() < 13 || std::memcmp(bytes.data(), "RAWP", 4) != 0) return ref_ptr<IKBg>();
        auto get32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
            return v;
        };
        const std::int32_t width = static_cast<std::int32_t>(get32(4));
        const std::int32_t height = static_cast<std::int32_t>(get32(8));
        // The length must match exactly: 20 by 15 needs 13 + 1200 = 1213 bytes. Zero and negative
        // sizes are refused first, because a negative one would become huge when converted to
        // size_t. Passing this test keeps the pixel reads below inside the buffer.
        if (width < 1 || height < 1 || bytes.size() != 13 + std::size_t(width) * std::size_t(height) * 4)
            return ref_ptr<IKBg>();
        ref_ptr<IKBg> picture = NewPicture(width, height, bytes[12] != 0);
        // Pixel 3,2 of a picture 20 wide is read at 13 + (2 * 20 + 3) * 4 = 185.
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                PixelAt(*picture, x, y) = get32(13 + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4);
        ++decodes;
        return picture;
    }

    // Holds a reference to each cached picture for as long as the manager lives.
    std::map<std::string, ref_ptr<IKBg>> m_cache;
};

// Publishes a raw-picture manager for the life of the scope.
class ScopedRawPictureMng {
public:
    ScopedRawPictureMng() : mng(ref_ptr<RawPictureMng>::New()) {
        // The scope also keeps its own reference in mng, through which tests read the counters.
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, mng.Get());
    }
    // Withdraws whatever manager is registered at that moment, so two such scopes must not
    // overlap. It runs before mng lets go of the manager.
    ~ScopedRawPictureMng() { GetInterfaceMng()->RegisterInstance(IID_IKBgMng, nullptr); }
    // A copy would withdraw the manager when it is destroyed, while the first scope still needs
    // it.
    ScopedRawPictureMng(const ScopedRawPictureMng&) = delete;
    ScopedRawPictureMng& operator=(const ScopedRawPictureMng&) = delete;

    ref_ptr<RawPictureMng> mng;
};

// The description tree and the members of one standing-picture file.
class StxFileBuilder {
public:
    StxFileBuilder() : m_tree(ref_ptr<KLibCDBNode>::New()) {}

    // Direct access to the tree, for descriptions the methods below would not produce, such as a
    // short rectangle or a value of the wrong type.
    IKCDBNode& Tree() { return *m_tree; }

    StxFileBuilder& Rect(const std::string& node, const KLibRect& rect) {
        IKCDBDataLongArray* array = m_tree->GetOrCreateLongArray((node + "/rect").c_str());
        // Set takes the value first and the index second. The order left, top, right, bottom is
        // the one the tests expect the file to read.
        array->Set(rect.left, 0);
        array->Set(rect.top, 1);
        array->Set(rect.right, 2);
        array->Set(rect.bottom, 3);
        return *this;
    }
    StxFileBuilder& FigureRect(const KLibRect& rect) { return Rect("StxInfo", rect); }
    // Layer <name>/0 in the member <name>.raw.
    StxFileBuilder& Layer(const std::string& name, const KLibRect& rect, const StxBytes& picture,
                          const std::string& option = "") {
        const std::string node = "LayerInfo/" + name + "/0";
        const std::string member = MemberName(name);
        // The tree names the member and m_members holds its bytes. The two are tied only by this
        // name, which is how DropMember and Member can break one side and leave the other.
        m_tree->SetString(node + "/filename", member);
        // Without an option the node is left out altogether, not written as an empty string.
        if (!option.empty()) m_tree->SetString(node + "/option", option);
        Rect(node, rect);
        m_members[member] = picture;
        return *this;
    }
    StxFileBuilder& Face(std::int32_t face, std::int32_t base) {
        // Links a face number to a base number; the frames of that face are then looked up under
        // that base, so Frames needs the same pair.
        m_tree->SetLong("StxInfo/face/" + std::to_string(face), base);
        return *this;
    }
    StxFileBuilder& Cloth(std::int32_t base, const std::string& cloth, const std::string& layer) {
        m_tree->SetStringAt("StxInfo/base/" + std::to_string(base) + "/cloth/" + cloth, layer, 0);
        return *this;
    }
    StxFileBuilder& Frames(std::int32_t base, std::int32_t face, const std::vector<std::string>& layers) {
        const std::string path = "StxInfo/base/" + std::to_string(base) + "/face/" + std::to_string(face);
        // The array is created before the loop, so a face with an empty list still has its node.
        m_tree->GetOrCreateStringArray(path.c_str());
        for (std::size_t i = 0; i < layers.size(); ++i)
            m_tree->SetStringAt(path, layers[i], static_cast<std::int32_t>(i));
        return *this;
    }
    StxFileBuilder& Member(const std::string& name, const StxBytes& bytes) {
        // Adds or replaces bytes without touching the tree, which lets a test put damaged data
        // behind a layer that is described correctly.
        m_members[name] = bytes;
        return *this;
    }
    StxFileBuilder& DropMember(const std::string& name) {
        // The tree goes on naming the member, so the layer is described but cannot be loaded.
        m_members.erase(name);
        return *this;
    }
    // Layer "arm$" becomes "layer_armS.raw" and "arm#" becomes "layer_armH.raw". A layer really
    // called "armS" would share the first name and overwrite its picture.
    static std::string MemberName(const std::string& layer) { return "layer_" + Escape(layer) + ".raw"; }

    // Changes nothing in the builder, so it can be called again after further edits and gives a
    // complete archive each time.
    StxBytes Build() const {
        auto output = ref_ptr<KLibMemStream>::New();
        ref_ptr<IKArchiveCreator> creator = NewArchiveCreator(kArchiveVersion110);
        creator->Begin(output.Get(), nullptr, 0);
        IKBuffer* image = nullptr;
        m_tree->SaveToBuffer(&image);
        if (image) {
            creator->AddMemory("info", image->GetPointer(), image->GetSize(), kArchiveModeByExtension);
            // SaveToBuffer hands over a reference, released only after AddMemory has read the
            // bytes.
            image->Release();
        }
        for (const auto& [name, bytes] : m_members)
            creator->AddMemory(name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                               kArchiveModeByExtension);
        // The archive is complete only after this call, so the output is read afterwards.
        creator->Finish(nullptr);
        return StreamBytes(output.Get());
    }

    ref_ptr<IKStream> BuildStream() const {
        const StxBytes bytes = Build();
        auto stream = ref_ptr<KLibMemStream>::New();
        stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // Writing leaves the position at the end; a reader has to start from the beginning.
        stream->Seek(0);
        return stream;
    }

private:
    // Member names the archive's path rules leave alone.
    static std::string Escape(const std::string& layer) {
        std::string out;
        for (char c : layer) out += (c == '$' ? 'S' : c == '#' ? 'H' : c);
        return out;
    }

    ref_ptr<KLibCDBNode> m_tree;
    std::map<std::string, StxBytes> m_members;
};

// Standing-picture files in a temporary folder mounted as a virtual folder,
// so they open by path (and their layers go through the picture cache).
class ScopedStxFolder {
public:
    explicit ScopedStxFolder(const char* mount) : m_mount(mount) {
        m_streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        // The slash is added so that the file's name can follow the folder's path directly.
        if (m_streams) m_streams->Mount(m_mount.c_str(), (m_folder.Path().string() + "/").c_str());
    }
    // The destructor's body runs before the members are destroyed, so the mount is changed while
    // the temporary folder still exists.
    ~ScopedStxFolder() {
        if (m_streams) m_streams->Mount(m_mount.c_str(), "");
    }
    ScopedStxFolder(const ScopedStxFolder&) = delete;
    ScopedStxFolder& operator=(const ScopedStxFolder&) = delete;

    // Writes the file and gives its virtual path.
    std::string Write(const std::string& name, const StxFileBuilder& builder) {
        // The archive is written to the real folder, while the path returned goes through the
        // mount, such as "stxtest/chara.stx" for the mount "stxtest".
        TempFolder::WriteAll(m_folder.File(name), builder.Build());
        return m_mount + "/" + name;
    }

private:
    TempFolder m_folder;
    std::string m_mount;
    IKStreamMng* m_streams = nullptr;
};
