/*
 * Builds the info tree that travels with a picture and encodes pictures as PNG. Callers fill a
 * PictureInfo through SetPattern and AddLayer, then call StoreIn before EncodePng, which takes the
 * picture alone.
 */
#include "tools/sample_assets/sample_png.h"

#include "data/buffer.h"
#include "data/mem_stream.h"
#include "image/bg_codec.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

namespace sample_assets {

PictureInfo::PictureInfo() : m_tree(ref_ptr<KLibCDBNode>::New()) {}

void PictureInfo::SetPattern(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t cells) {
    m_tree->SetLong("PgxInfo/width", cellWidth);
    m_tree->SetLong("PgxInfo/height", cellHeight);
    m_tree->SetLong("PgxInfo/num", cells);
}

void PictureInfo::AddLayer(const std::string& name, const KLibRect& rect, const std::string& option) {
    // A repeated name takes the first free index, so the third "%btn" is stored under
    // "LayerInfo/%btn/2" and entries keep the order of the calls.
    std::int32_t index = 0;
    while (m_tree->FindNode(("LayerInfo/" + name + "/" + std::to_string(index)).c_str())) ++index;
    const std::string entry = "LayerInfo/" + name + "/" + std::to_string(index);
    IKCDBDataLongArray* values = m_tree->GetOrCreateLongArray((entry + "/rect").c_str());
    values->Set(rect.left, 0);
    values->Set(rect.top, 1);
    values->Set(rect.right, 2);
    values->Set(rect.bottom, 3);
    m_tree->SetString(entry + "/option", option);
}

bool PictureInfo::StoreIn(IKBg& picture) {
    IKBuffer* image = nullptr;
    if (m_tree->SaveToBuffer(&image) == 0 || !image) return false;
    ref_ptr<IKBuffer> held;
    held.ResetCom(image);
    // The raw reference is given up only after held has the buffer, which must stay alive for
    // SetInfo.
    image->Release();
    // Success also needs a readable info node, so a SetInfo that returns S_OK but leaves no node
    // counts as a failure.
    return picture.SetInfo("info", held.Get()) == S_OK && picture.GetInfoNode();
}

std::vector<std::uint8_t> EncodePng(IKBg& picture) {
    ref_ptr<IKBgSaver> saver;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibPNGSaver, saver.GetOutAddress())) || !saver.IsValid()) return {};
    ref_ptr<KLibMemStream> stream = ref_ptr<KLibMemStream>::New();
    if (FAILED(saver->Save(stream.Get(), &picture, nullptr))) return {};
    std::vector<std::uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    // A read that falls short of the stream's size returns nothing, so callers don't get a partial
    // file.
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

}  // namespace sample_assets
