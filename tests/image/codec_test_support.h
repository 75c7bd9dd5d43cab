// Helpers of the codec tests: files as streams, loads that check the out
// argument's contract, and pictures made from pixel functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/mem_stream.h"
#include "image/bg_codec.h"
#include "tests/fixtures/stream_contents.h"
#include "tests/image/picture_test_support.h"

using Bytes = std::vector<std::uint8_t>;

// A growable stream holding the bytes, at position 0.
inline ref_ptr<KLibMemStream> StreamOf(const Bytes& bytes, std::uint32_t position = 0) {
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream->Seek(position);
    return stream;
}

// A sentinel the loaders must leave in the out argument when they fail.
inline IKBg* UntouchedPicture() { return reinterpret_cast<IKBg*>(std::uintptr_t{0x1234}); }

struct Loaded {
    HRESULT result = E_FAIL;
    ref_ptr<IKBg> picture;  // empty when the load failed
};

// Load with the out argument checked: a picture with one reference for the
// caller on success, untouched on failure.
inline Loaded LoadWith(IKBgLoader& loader, IKStream* stream) {
    IKBg* out = UntouchedPicture();
    Loaded loaded;
    loaded.result = loader.Load(stream, &out, false);
    if (loaded.result == S_OK) {
        EXPECT_NE(out, UntouchedPicture());
        if (out == UntouchedPicture()) return loaded;
        loaded.picture.ResetCom(out);
        out->Release();
    } else {
        EXPECT_EQ(out, UntouchedPicture());
    }
    return loaded;
}

// Load of the file under the options, which must leave the stream where it
// found it (at the start).
inline Loaded LoadBytesWith(IKBgLoader& loader, const Bytes& file, const std::string& options) {
    loader.SetOption(options);
    ref_ptr<KLibMemStream> stream = StreamOf(file);
    Loaded loaded = LoadWith(loader, stream.Get());
    EXPECT_EQ(stream->Tell(), 0u);
    return loaded;
}

// An info entry's bytes as text; "<none>" when the picture lacks it.
inline std::string InfoBytes(IKBg& picture, const char* name) {
    IKBuffer* copy = nullptr;
    if (picture.GetInfo(name, &copy) != S_OK) return "<none>";
    std::string text(static_cast<const char*>(copy->GetPointer()), copy->GetSize());
    copy->Release();
    return text;
}

inline std::int32_t InfoCount(IKBg& picture) {
    std::int32_t count = -1;
    picture.GetNumInfo(&count);
    return count;
}

inline ref_ptr<IKBuffer> BufferHolding(const std::string& bytes) {
    ref_ptr<IKBuffer> buffer = CreateBuffer(static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(buffer->GetPointer(), bytes.data(), bytes.size());
    return buffer;
}
