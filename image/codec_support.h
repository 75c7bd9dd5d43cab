// What the picture codecs share: their option rules, the pictures and buffers
// they make through the interface manager, and the stream position they put
// back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/buffer.h"
#include "data/stream.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "kernel/tag_command.h"

// The last command of that exact name (names compare case-sensitively), or
// null when there is none.
const TagCommand* LastTagCommand(const std::vector<TagCommand>& commands, std::string_view name);

// A parameter's value; "" when the command lacks it.
std::string_view TagParameter(const TagCommand& command, const std::string& key);

// A new empty picture of the KLibBg class; empty when none can be made.
ref_ptr<IKBg> NewCodecPicture();

// A new buffer holding a copy of the bytes; empty when it cannot be made.
ref_ptr<IKBuffer> NewBufferWithBytes(const void* bytes, std::uint32_t size);

// The picture's index-th info entry: its name (with a closing zero byte) and
// bytes. False, both left empty, when the entry has no bytes to hand out.
bool PictureInfoEntry(IKBg& picture, std::int32_t index, ref_ptr<IKBuffer>& name, ref_ptr<IKBuffer>& data);

// Stores the picture in *out with a reference of the caller's own.
void HandOverPicture(const ref_ptr<IKBg>& picture, IKBg** out);

// Puts a stream back at the position it had when this was made, when this
// goes out of scope (unless told to keep the new position).
class StreamPositionKeeper {
public:
    explicit StreamPositionKeeper(IKStream* stream) : m_stream(stream), m_position(stream->Tell()) {}
    ~StreamPositionKeeper() {
        if (m_restore) m_stream->Seek(m_position);
    }
    StreamPositionKeeper(const StreamPositionKeeper&) = delete;
    StreamPositionKeeper& operator=(const StreamPositionKeeper&) = delete;

    std::uint32_t Position() const { return m_position; }
    void Restore() { m_stream->Seek(m_position); }
    // The stream stays where the work left it.
    void Keep() { m_restore = false; }

private:
    IKStream* m_stream;
    std::uint32_t m_position;
    bool m_restore = true;
};
