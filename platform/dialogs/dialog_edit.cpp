/*
 * Caret and anchor are kept on character boundaries by walking the text from its start, since a
 * CP932 byte alone does not tell whether it begins a character. Edits run through RemoveSelection
 * and Collapse: the selected bytes go first, then caret and anchor meet where the change ended.
 * TypeByte feeds Insert, holding a lead byte back so that a pair enters in one piece. Read-only
 * blocks typing and deleting, but not SetText or selection changes.
 */
#include "platform/dialogs/dialog_edit.h"

#include <algorithm>

#include "platform/text/cp932.h"

namespace platform::detail {

// With a single-byte character followed by a double-byte one, offset 2 falls inside the pair and
// gives 1. An offset past the end counts as the end.
std::size_t EditText::CharacterStart(std::size_t offset) const {
    offset = std::min(offset, m_text.size());
    std::size_t pos = 0;
    while (pos < offset) {
        const std::size_t length = CharacterLength(m_text, pos);
        if (pos + length > offset) break;
        pos += length;
    }
    return pos;
}

void EditText::Collapse(std::size_t offset) { m_caret = m_anchor = CharacterStart(offset); }

void EditText::SetText(std::string_view text) {
    m_text.assign(text);
    // A lead byte typed into the old text must not pair with the first byte typed into the new
    // one.
    m_lead = -1;
    Collapse(0);
}

void EditText::SetLimit(std::size_t bytes) { m_limit = bytes == 0 ? 0x7FFFFFFE : bytes; }

void EditText::SetSelection(long start, long end) {
    if (start < 0) {
        m_anchor = m_caret;
        return;
    }
    const std::size_t size = m_text.size();
    const std::size_t from = std::min(static_cast<std::size_t>(start), size);
    const std::size_t to = end < 0 ? size : std::min(static_cast<std::size_t>(end), size);
    m_anchor = CharacterStart(from);
    m_caret = CharacterStart(to);
}

void EditText::SelectAll() { SetSelection(0, -1); }

bool EditText::RemoveSelection() {
    if (!HasSelection()) return false;
    const std::size_t start = SelectionStart();
    m_text.erase(start, SelectionEnd() - start);
    Collapse(start);
    return true;
}

bool EditText::Insert(std::string_view cp932) {
    if (m_readOnly) return false;
    // Room is counted as if the selection were gone already.
    const std::size_t kept = m_text.size() - (SelectionEnd() - SelectionStart());
    // With a limit of 5, 4 bytes of text and 2 of them selected, kept is 2: one double-byte
    // character makes 4, a second would make 6, so fits ends at 2.
    std::size_t fits = 0;
    while (fits < cp932.size()) {
        const std::size_t length = CharacterLength(cp932, fits);
        if (kept + fits + length > m_limit) break;
        fits += length;
    }
    // Returning before RemoveSelection keeps the selected text when not even one character fits.
    if (fits == 0) return false;
    RemoveSelection();
    m_text.insert(m_caret, cp932.substr(0, fits));
    Collapse(m_caret + fits);
    return true;
}

bool EditText::TypeByte(unsigned char byte) {
    if (m_lead >= 0) {
        const auto lead = static_cast<char>(m_lead);
        // Cleared before the test: a byte that is no trail drops the lead and is then handled as a
        // fresh byte.
        m_lead = -1;
        if (IsTrailByte(byte)) {
            const char pair[2] = {lead, static_cast<char>(byte)};
            return Insert(std::string_view(pair, 2));
        }
    }
    if (byte == 0x08) return Backspace();
    if (byte < 0x20 || byte == 0x7F) return false;
    if (IsLeadByte(byte)) {
        m_lead = byte;
        return false;
    }
    const char single = static_cast<char>(byte);
    return Insert(std::string_view(&single, 1));
}

bool EditText::Backspace() {
    if (m_readOnly) return false;
    if (RemoveSelection()) return true;
    if (m_caret == 0) return false;
    // One byte back may be a trail byte; CharacterStart then goes on to its lead, so the pair is
    // erased whole.
    const std::size_t start = CharacterStart(m_caret - 1);
    m_text.erase(start, m_caret - start);
    Collapse(start);
    return true;
}

bool EditText::Delete() {
    if (m_readOnly) return false;
    if (RemoveSelection()) return true;
    if (m_caret >= m_text.size()) return false;
    m_text.erase(m_caret, CharacterLength(m_text, m_caret));
    Collapse(m_caret);
    return true;
}

std::string EditText::Selected() const {
    return m_text.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

bool EditText::Cut() { return !m_readOnly && RemoveSelection(); }

void EditText::MoveTo(std::size_t offset, bool extend) {
    m_caret = CharacterStart(offset);
    if (!extend) m_anchor = m_caret;
}

void EditText::Left(bool extend) {
    // Without Shift a selection only collapses to its near edge; the caret takes no further step.
    if (!extend && HasSelection()) {
        Collapse(SelectionStart());
        return;
    }
    MoveTo(m_caret == 0 ? 0 : CharacterStart(m_caret - 1), extend);
}

void EditText::Right(bool extend) {
    if (!extend && HasSelection()) {
        Collapse(SelectionEnd());
        return;
    }
    const std::size_t next = m_caret < m_text.size() ? m_caret + CharacterLength(m_text, m_caret) : m_caret;
    MoveTo(next, extend);
}

void EditText::Home(bool extend) { MoveTo(0, extend); }

void EditText::End(bool extend) { MoveTo(m_text.size(), extend); }

}  // namespace platform::detail
