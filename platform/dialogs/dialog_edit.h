// The text of a single-line edit control: CP932 bytes with a caret and a
// selection on character boundaries, a byte limit, a read-only state and the
// input method's composition shown at the caret. Typed characters arrive as
// single bytes (a double-byte character as its lead byte, then its trail
// byte). Between the dialog's files; not for engine code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::detail {

class EditText {
public:
    static constexpr std::size_t kDefaultLimit = 30000;

    const std::string& Text() const { return m_text; }
    std::size_t Caret() const { return m_caret; }
    std::size_t Anchor() const { return m_anchor; }
    std::size_t SelectionStart() const { return m_caret < m_anchor ? m_caret : m_anchor; }
    std::size_t SelectionEnd() const { return m_caret < m_anchor ? m_anchor : m_caret; }
    bool HasSelection() const { return m_caret != m_anchor; }
    std::size_t Limit() const { return m_limit; }
    bool IsReadOnly() const { return m_readOnly; }
    const std::string& Composition() const { return m_composition; }

    // Replaces the text (not limited, as WM_SETTEXT is not); the caret goes to
    // the start. Bytes that do not form CP932 characters stay as they are.
    void SetText(std::string_view text);
    // 0 means the largest limit. A text already longer stays.
    void SetLimit(std::size_t bytes);
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // start -1: no selection (the caret stays); end -1: the end of the text.
    void SetSelection(long start, long end);
    void SelectAll();

    // Typing: the selection is replaced by whole characters while they fit in
    // the limit; false when nothing changed (read-only, or no room).
    bool Insert(std::string_view cp932);
    // One typed byte; a lead byte waits for its trail. Control bytes other
    // than Backspace (0x08) are not typed.
    bool TypeByte(unsigned char byte);
    bool Backspace();
    bool Delete();
    // The selected text; removing it (false when nothing was selected).
    std::string Selected() const;
    bool Cut();

    // Caret moves by a character, to an end, or to an offset; extend keeps
    // the anchor (Shift held).
    void Left(bool extend);
    void Right(bool extend);
    void Home(bool extend);
    void End(bool extend);
    void MoveTo(std::size_t offset, bool extend);

    // The input method's text being composed (CP932), drawn at the caret.
    void SetComposition(std::string composition) { m_composition = std::move(composition); }

private:
    // The offset at or before the given one that starts a character.
    std::size_t CharacterStart(std::size_t offset) const;
    void Collapse(std::size_t offset);
    bool RemoveSelection();

    std::string m_text;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    std::size_t m_limit = kDefaultLimit;
    bool m_readOnly = false;
    int m_lead = -1;  // a lead byte waiting for its trail byte
    std::string m_composition;
};

}  // namespace platform::detail
