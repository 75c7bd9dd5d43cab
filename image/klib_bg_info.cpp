// The picture's info entries: named byte blocks shared with the caller, handed
// out as copies, and the settings-tree node kept for the entry "info".
#include <cstring>
#include <iterator>
#include <string_view>

#include "image/klib_bg.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

namespace {

constexpr std::string_view kInfoTreeEntry = "info";

// A new buffer holding a copy of the bytes; empty when none can be made.
ref_ptr<IKBuffer> BufferWithBytes(const void* bytes, std::uint32_t size) {
    ref_ptr<IKBuffer> buffer = CreateBuffer(size);
    if (buffer && size > 0) std::memcpy(buffer->GetPointer(), bytes, size);
    return buffer;
}

ref_ptr<IKBuffer> CopyOfBuffer(IKBuffer* source) { return BufferWithBytes(source->GetPointer(), source->GetSize()); }

ref_ptr<IKCDBNode> NewInfoNode() {
    ref_ptr<IKCDBNode> node;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibCDBNode, node.GetOutAddress())) || !node.IsValid())
        node.Reset();
    return node;
}

}  // namespace

HRESULT KLibBg::GetInfoAt(std::int32_t index, IKBuffer** name, IKBuffer** data) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_info.size() || !name || !data) return E_FAIL;
    auto entry = m_info.begin();
    std::advance(entry, index);
    if (!entry->second) return E_FAIL;
    // The name travels with its closing zero byte.
    ref_ptr<IKBuffer> nameCopy =
        BufferWithBytes(entry->first.c_str(), static_cast<std::uint32_t>(entry->first.size() + 1));
    ref_ptr<IKBuffer> dataCopy = CopyOfBuffer(entry->second.Get());
    if (!nameCopy || !dataCopy) return E_FAIL;
    nameCopy.CopyTo(name);
    dataCopy.CopyTo(data);
    return S_OK;
}

HRESULT KLibBg::GetInfo(const char* name, IKBuffer** data) {
    if (!name || !data) return E_FAIL;
    const auto entry = m_info.find(name);
    if (entry == m_info.end() || !entry->second) return E_FAIL;
    ref_ptr<IKBuffer> copy = CopyOfBuffer(entry->second.Get());
    if (!copy) return E_FAIL;
    return copy.CopyTo(data);
}

HRESULT KLibBg::SetInfo(const char* name, IKBuffer* data) {
    if (!name) return E_FAIL;
    if (name == kInfoTreeEntry) {
        // A fresh node each time; an image it cannot read leaves it as the
        // tree's reader leaves it, and the entry is stored all the same.
        m_infoNode = NewInfoNode();
        if (m_infoNode && data) m_infoNode->LoadFromBuffer(data);
    }
    ref_ptr<IKBuffer>& entry = m_info[name];
    entry.Reset();
    if (data) entry.ResetCom(data);
    return S_OK;
}

HRESULT KLibBg::ClearInfo() {
    m_info.clear();
    return S_OK;
}

HRESULT KLibBg::GetNumInfo(std::int32_t* count) {
    if (count) *count = static_cast<std::int32_t>(m_info.size());
    return S_OK;
}
