/*
 * Searches parsed commands and makes or passes on reference-counted pictures and buffers. Failure
 * shows as a null pointer, an empty view, an empty reference or false, so results need a test
 * before use.
 */
#include "image/codec_support.h"

#include <cstring>

#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

const TagCommand* LastTagCommand(const std::vector<TagCommand>& commands, std::string_view name) {
    // The scan does not stop at a match, so a later duplicate replaces an earlier one.
    const TagCommand* found = nullptr;
    for (const TagCommand& command : commands)
        if (command.name == name) found = &command;
    return found;
}

std::string_view TagParameter(const TagCommand& command, const std::string& key) {
    const auto entry = command.parameters.find(key);
    // The view points into the command's own string, so it must not outlive that entry.
    return entry == command.parameters.end() ? std::string_view() : std::string_view(entry->second);
}

ref_ptr<IKBg> NewCodecPicture() {
    ref_ptr<IKBg> picture;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibBg, picture.GetOutAddress())) || !picture.IsValid())
        picture.Reset();
    return picture;
}

ref_ptr<IKBuffer> NewBufferWithBytes(const void* bytes, std::uint32_t size) {
    ref_ptr<IKBuffer> buffer = CreateBuffer(size);
    if (buffer && size > 0) std::memcpy(buffer->GetPointer(), bytes, size);
    return buffer;
}

bool PictureInfoEntry(IKBg& picture, std::int32_t index, ref_ptr<IKBuffer>& name, ref_ptr<IKBuffer>& data) {
    IKBuffer* nameCopy = nullptr;
    IKBuffer* dataCopy = nullptr;
    if (picture.GetInfoAt(index, &nameCopy, &dataCopy) != S_OK) return false;
    name.ResetCom(nameCopy);
    data.ResetCom(dataCopy);
    // The pointers hold their own references now.
    if (nameCopy) nameCopy->Release();
    if (dataCopy) dataCopy->Release();
    // A name without data, or data without a name, counts as failure, and both outputs are
    // emptied.
    if (name && data) return true;
    name.Reset();
    data.Reset();
    return false;
}

void HandOverPicture(const ref_ptr<IKBg>& picture, IKBg** out) { picture.CopyTo(out); }
