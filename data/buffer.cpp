/*
 * Owns a single block of bytes that can be replaced, resized or released, and creates such buffers
 * through the interface manager. The creation helpers report failure as a null reference.
 */
#include "data/buffer.h"

#include <cstring>
#include <new>

#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

KLibBuffer::~KLibBuffer() { Free(); }

HRESULT KLibBuffer::Alloc(std::uint32_t n) {
    // The old block goes first, so a failed allocation leaves the buffer empty.
    Free();
    m_data = new (std::nothrow) std::uint8_t[n];
    if (!m_data) return E_FAIL;
    m_size = n;
    return S_OK;
}

HRESULT KLibBuffer::Resize(std::uint32_t n) {
    // Growing copies the old bytes and leaves the added ones uninitialised; on failure the buffer
    // is unchanged. Shrinking keeps the block and lowers only the size.
    if (n > m_size) {
        auto* grown = new (std::nothrow) std::uint8_t[n];
        if (!grown) return E_FAIL;
        if (m_size > 0) std::memcpy(grown, m_data, m_size);
        delete[] m_data;
        m_data = grown;
    }
    m_size = n;
    return S_OK;
}

HRESULT KLibBuffer::Free() {
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    return S_OK;
}

ref_ptr<IKBuffer> CreateBuffer() {
    ref_ptr<IKBuffer> buffer;
    IKInterfaceMng* manager = GetInterfaceMng();
    if (!manager) return buffer;
    if (FAILED(manager->CreateInstance(CLSID_KLibBuffer, buffer.GetOutAddress()))) buffer.Reset();
    return buffer;
}

ref_ptr<IKBuffer> CreateBuffer(std::uint32_t n) {
    ref_ptr<IKBuffer> buffer = CreateBuffer();
    if (buffer && FAILED(buffer->Alloc(n))) buffer.Reset();
    return buffer;
}
