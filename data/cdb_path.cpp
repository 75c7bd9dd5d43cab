/*
 * Splits a path into names, one for each call, and keeps the position just after the last
 * separator so that the next call resumes there.
 */
#include "data/cdb_path.h"

#include "platform/text/cp932.h"

bool CDBPathReader::Next(CDBPathPiece& piece) {
    if (m_position >= m_path.size()) return false;
    const std::size_t start = m_position;
    std::size_t i = start;
    while (i < m_path.size()) {
        const auto byte = static_cast<unsigned char>(m_path[i]);
        if (platform::IsLeadByte(byte)) {
            if (i + 1 == m_path.size()) {
                m_endsInsideCharacter = true;
                i = m_path.size();
                break;
            }
            i += 2;
        } else if (byte == '/' || byte == '\\') {
            // For "a/b" the calls give "a" separated, then "b" not; "a/" gives only "a", since
            // m_position then equals the size.
            piece = {m_path.substr(start, i - start), true};
            m_position = i + 1;
            return true;
        } else {
            ++i;
        }
    }
    piece = {m_path.substr(start, i - start), false};
    m_position = i;
    return true;
}
