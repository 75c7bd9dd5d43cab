/*
 * Holds the contents of typed values: the integer and the text keep their own copy, the arrays
 * grow on demand, and the byte block sits in a reference-counted buffer. Both array kinds send
 * their index through one helper, for reading as well as for writing, so a read past the end
 * lengthens the array too. The byte block either shares a buffer handed in or gets a new one
 * filled with copied bytes.
 */
#include "data/cdb_data.h"

#include <cstring>

namespace {

// Room the arrays keep from the start, since most hold a few elements.
constexpr std::size_t kReservedElements = 10;

// Grows the array so that index is inside; false for a negative index.
template <class Element>
bool Reach(std::vector<Element>& elements, std::int32_t index) {
    if (index < 0) return false;
    // Widened before 1 is added, so the largest std::int32_t index does not overflow.
    const auto needed = static_cast<std::size_t>(index) + 1;
    // The new elements are value-initialised: reaching index 4 in an array of 2 gives 5 elements,
    // of which 2, 3 and 4 are 0 or empty.
    if (elements.size() < needed) elements.resize(needed);
    return true;
}

}  // namespace

HRESULT KLibCDBDataLong::Set(std::int32_t value) {
    m_value = value;
    return S_OK;
}

HRESULT KLibCDBDataString::Set(const std::string& text) { return Set(text.c_str()); }

HRESULT KLibCDBDataString::Set(const char* text) {
    m_text = text ? text : "";
    return S_OK;
}

KLibCDBDataLongArray::KLibCDBDataLongArray() { m_elements.reserve(kReservedElements); }

HRESULT KLibCDBDataLongArray::Set(std::int32_t value, std::int32_t index) {
    if (Reach(m_elements, index)) m_elements[static_cast<std::size_t>(index)] = value;
    return S_OK;
}

std::int32_t KLibCDBDataLongArray::Get(std::int32_t index) {
    return Reach(m_elements, index) ? m_elements[static_cast<std::size_t>(index)] : 0;
}

KLibCDBDataStringArray::KLibCDBDataStringArray() { m_elements.reserve(kReservedElements); }

HRESULT KLibCDBDataStringArray::Set(const char* text, std::int32_t index) {
    if (Reach(m_elements, index)) m_elements[static_cast<std::size_t>(index)] = text ? text : "";
    return S_OK;
}

const char* KLibCDBDataStringArray::Get(std::int32_t index) {
    return Reach(m_elements, index) ? m_elements[static_cast<std::size_t>(index)].c_str() : "";
}

HRESULT KLibCDBDataBinary::SetBuffer(IKBuffer* buffer) {
    m_buffer.ResetCom(buffer);
    return S_OK;
}

HRESULT KLibCDBDataBinary::SetData(const void* data, std::uint32_t size) {
    ref_ptr<IKBuffer> buffer = CreateBuffer();
    // Without an interface manager (a tool, a test) the buffer is made here.
    if (!buffer) buffer.ResetCom(new KLibBuffer);
    if (FAILED(buffer->Alloc(size))) return E_FAIL;
    // With size 0 nothing is read, so data may be null then.
    if (size > 0) std::memcpy(buffer->GetPointer(), data, size);
    // The old buffer is let go only after the copy, so data may point into the bytes being
    // replaced.
    m_buffer = buffer;
    return S_OK;
}

HRESULT KLibCDBDataBinary::GetBuffer(IKBuffer** out) {
    if (!out) return E_FAIL;
    *out = nullptr;
    return m_buffer.CopyTo(out);
}

HRESULT KLibCDBDataBinary::GetData(void** data, std::uint32_t* size) {
    IKBuffer* buffer = m_buffer.Get();
    if (data) *data = buffer ? buffer->GetPointer() : nullptr;
    if (size) *size = buffer ? buffer->GetSize() : 0;
    return buffer ? S_OK : E_FAIL;
}

std::uint32_t KLibCDBDataBinary::GetSize() { return m_buffer ? m_buffer->GetSize() : 0; }

void* KLibCDBDataBinary::GetPointer() { return m_buffer ? m_buffer->GetPointer() : nullptr; }
