#include "data/cdb_key.h"

#include "kernel/error_reporter.h"
#include "platform/text/cp932.h"

bool keyName::IsValid(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (platform::IsLeadByte(byte)) {
            ++i;  // the next byte belongs to the character, even "\"
        } else if (byte == '/' || byte == '\\') {
            return false;
        }
    }
    return true;
}

bool CheckKeyName(std::string_view name) {
    if (keyName::IsValid(name)) return true;
    // The name goes in as an argument: it is never read as a format.
    const std::string text(name);
    g_errorReporter.Show("キー名として異常です %s", text.c_str());
    return false;
}

HRESULT keyName::Set(std::string_view name) {
    if (!CheckKeyName(name)) return E_FAIL;
    m_key = hash_string(name);
    return S_OK;
}
