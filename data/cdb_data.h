// The typed values a settings-tree node holds by name: an integer, an integer
// array, a text, a text array and a block of bytes. Values are made only by
// their node; a value read through an operation of another kind is replaced
// by the node, never converted here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/cdb_key.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

// Type codes, as GetType returns them and tree images store them.
enum CDBType : std::uint32_t {
    CDB_TYPE_NONE = 0,
    CDB_TYPE_LONG = 0x1,
    CDB_TYPE_LONG_ARRAY = 0x2,
    CDB_TYPE_STRING = 0x10,
    CDB_TYPE_STRING_ARRAY = 0x20,
    CDB_TYPE_BINARY = 0x100,
};

struct IKCDBData : IUnknown {
    virtual const char* GetName() = 0;
    // S_OK; E_FAIL with the key-name error box for a name holding "/" or "\"
    // outside a double-byte character, and the name stays as it was.
    virtual HRESULT SetName(const char* name) = 0;
    virtual std::uint32_t GetType() = 0;
};

struct IKCDBDataLong : IKCDBData {
    virtual HRESULT Set(std::int32_t value) = 0;
    virtual std::int32_t Get() = 0;
};

struct IKCDBDataString : IKCDBData {
    // Stores the string's text: it ends at the string's first zero byte.
    virtual HRESULT Set(const std::string& text) = 0;
    virtual HRESULT Set(const char* text) = 0;
    // Valid until the value changes or goes.
    virtual const char* Get() = 0;
};

// Arrays grow to index + 1 elements (0 or the empty text) when Set or Get
// reaches at or past the end, and never shrink. A negative index lies outside:
// Set changes nothing, Get gives 0 or the empty text.
struct IKCDBDataLongArray : IKCDBData {
    virtual HRESULT Set(std::int32_t value, std::int32_t index) = 0;
    virtual std::int32_t Get(std::int32_t index) = 0;
    virtual std::int32_t GetCount() = 0;
};

struct IKCDBDataStringArray : IKCDBData {
    virtual HRESULT Set(const char* text, std::int32_t index) = 0;
    // Valid until the array changes or goes.
    virtual const char* Get(std::int32_t index) = 0;
    virtual std::int32_t GetCount() = 0;
};

// The bytes are shared with the buffer: writing through GetPointer changes the
// value.
struct IKCDBDataBinary : IKCDBData {
    // Holds the given buffer (with a reference) or none.
    virtual HRESULT SetBuffer(IKBuffer* buffer) = 0;
    // Holds a new buffer with a copy of the bytes; E_FAIL (value unchanged)
    // when the memory cannot be had.
    virtual HRESULT SetData(const void* data, std::uint32_t size) = 0;
    // The buffer with a reference for the caller, or null and E_FAIL.
    virtual HRESULT GetBuffer(IKBuffer** out) = 0;
    // Pointer and size, or null, 0 and E_FAIL without a buffer.
    virtual HRESULT GetData(void** data, std::uint32_t* size) = 0;
    virtual std::uint32_t GetSize() = 0;
    virtual void* GetPointer() = 0;
};

// The name and type that every kind shares.
template <class Interface, std::uint32_t TypeCode>
class KLibCDBDataBase : public KLibCounted<Interface> {
public:
    static constexpr std::uint32_t kType = TypeCode;
    using InterfaceType = Interface;

    const char* GetName() override { return m_name.Name().c_str(); }
    HRESULT SetName(const char* name) override { return m_name.Set(name ? name : ""); }
    std::uint32_t GetType() override { return TypeCode; }

    // The node names the values it places; their names are valid already.
    void AssignName(const hash_string& key) { m_name.Assign(key); }

private:
    keyName m_name;
};

class KLibCDBDataLong final : public KLibCDBDataBase<IKCDBDataLong, CDB_TYPE_LONG> {
public:
    HRESULT Set(std::int32_t value) override;
    std::int32_t Get() override { return m_value; }

private:
    std::int32_t m_value = 0;
};

class KLibCDBDataString final : public KLibCDBDataBase<IKCDBDataString, CDB_TYPE_STRING> {
public:
    HRESULT Set(const std::string& text) override;
    HRESULT Set(const char* text) override;
    const char* Get() override { return m_text.c_str(); }

private:
    std::string m_text;
};

class KLibCDBDataLongArray final : public KLibCDBDataBase<IKCDBDataLongArray, CDB_TYPE_LONG_ARRAY> {
public:
    KLibCDBDataLongArray();
    HRESULT Set(std::int32_t value, std::int32_t index) override;
    std::int32_t Get(std::int32_t index) override;
    std::int32_t GetCount() override { return static_cast<std::int32_t>(m_elements.size()); }

private:
    std::vector<std::int32_t> m_elements;
};

class KLibCDBDataStringArray final : public KLibCDBDataBase<IKCDBDataStringArray, CDB_TYPE_STRING_ARRAY> {
public:
    KLibCDBDataStringArray();
    HRESULT Set(const char* text, std::int32_t index) override;
    const char* Get(std::int32_t index) override;
    std::int32_t GetCount() override { return static_cast<std::int32_t>(m_elements.size()); }

private:
    std::vector<std::string> m_elements;
};

class KLibCDBDataBinary final : public KLibCDBDataBase<IKCDBDataBinary, CDB_TYPE_BINARY> {
public:
    HRESULT SetBuffer(IKBuffer* buffer) override;
    HRESULT SetData(const void* data, std::uint32_t size) override;
    HRESULT GetBuffer(IKBuffer** out) override;
    HRESULT GetData(void** data, std::uint32_t* size) override;
    std::uint32_t GetSize() override;
    void* GetPointer() override;

private:
    ref_ptr<IKBuffer> m_buffer;
};
