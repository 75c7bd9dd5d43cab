/*
 * Reads an XML document into a tree of elements with parameters, text and children. XML_Reader
 * supplies bytes with one byte of lookahead, and XML_Element descends recursively, with all
 * elements of a tree drawing on the root's reader. Parameter values and text are kept as the raw
 * bytes read. A fault at any depth returns false up to Read, which then empties the root.
 */
#include "data/xml_reader.h"

#include <cstring>
#include <utility>

#include "platform/text/cp932.h"

namespace {

// A 0xFF byte in the stream gives the same answer from PeekByte as the end does, so AtEnd goes by
// m_hasPeeked instead.
constexpr std::uint8_t kEnd = 0xFF;

bool IsBlank(std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

bool IsOneOf(std::uint8_t byte, const char* set) {
    // strchr also finds the terminating zero, so a zero byte has to be ruled out first.
    return set && byte != 0 && std::strchr(set, static_cast<char>(byte)) != nullptr;
}

}  // namespace

// XML_Reader

XML_Reader::XML_Reader(IKStream* stream) { SetStream(stream); }

XML_Reader::~XML_Reader() = default;

void XML_Reader::SetStream(IKStream* stream) {
    m_stream.ResetCom(stream);
    // A byte peeked from the old stream must not turn up as the first byte of the new one.
    m_hasPeeked = false;
}

bool XML_Reader::ReadByte(std::uint8_t& byte) {
    if (m_hasPeeked) {
        m_hasPeeked = false;
        byte = m_peeked;
        return true;
    }
    if (!m_stream) return false;
    return m_stream->Read(&byte, 1) == 1;
}

std::uint8_t XML_Reader::PeekByte() {
    if (!m_hasPeeked) {
        if (!m_stream || m_stream->Read(&m_peeked, 1) != 1) return kEnd;
        m_hasPeeked = true;
    }
    return m_peeked;
}

// When this returns false, the next byte lies in m_peeked, still unread; several callers then test
// m_peeked directly.
bool XML_Reader::AtEnd() {
    PeekByte();
    return !m_hasPeeked;
}

bool XML_Reader::Accept(std::uint8_t byte) {
    if (AtEnd() || m_peeked != byte) return false;
    m_hasPeeked = false;
    return true;
}

// Appends one whole character and returns its byte count, 1 or 2, or 0 at the end, so callers can
// loop while the result is above 0.
int XML_Reader::ReadChar(std::string& out) {
    std::uint8_t first = 0;
    if (!ReadByte(first)) return 0;
    out.push_back(static_cast<char>(first));
    if (!platform::IsLeadByte(first)) return 1;
    std::uint8_t second = 0;
    // A lead byte at the very end stands alone.
    if (!ReadByte(second)) return 1;
    out.push_back(static_cast<char>(second));
    return 2;
}

int XML_Reader::SkipBlanks(const char* more) {
    for (;;) {
        if (AtEnd()) return -1;
        if (!IsBlank(m_peeked) && !IsOneOf(m_peeked, more)) return 0;
        m_hasPeeked = false;
    }
}

// Stops before a blank or a stop byte and leaves it unread. Reaching the end gives -1 even when
// bytes were collected, so a name cut off by the end counts as an error.
int XML_Reader::ReadUntil(std::string& out, const char* stops) {
    for (;;) {
        if (AtEnd()) return -1;
        if (IsBlank(m_peeked) || IsOneOf(m_peeked, stops)) return 0;
        ReadChar(out);
    }
}

std::uint32_t XML_Reader::LogicalPosition() {
    if (!m_stream) return 0;
    // The stream is one byte ahead while a byte is peeked: Tell at 11 then means position 10.
    return m_stream->Tell() - (m_hasPeeked ? 1 : 0);
}

void XML_Reader::MoveTo(std::uint32_t position) {
    // Without this, the next read would return a byte from the old position.
    m_hasPeeked = false;
    if (m_stream) m_stream->Seek(position);
}

// Copies the next tag, or the text before the next tag, and moves back. The return point lies
// after the leading blanks, which stay consumed.
int XML_Reader::PeekTag(std::string& out) {
    out.clear();
    if (SkipBlanks() < 0) return -1;
    const std::uint32_t start = LogicalPosition();
    int result = 0;
    if (m_peeked == '<') {
        for (;;) {
            if (AtEnd()) {
                result = -1;
                break;
            }
            const bool last = m_peeked == '>';
            ReadChar(out);
            if (last) break;
        }
    } else {
        while (!AtEnd() && m_peeked != '<' && m_peeked != '>') ReadChar(out);
    }
    MoveTo(start);
    return result;
}

// XML_Element

XML_Element::XML_Element() : m_reader(new XML_Reader), m_ownsReader(true) {}

XML_Element::XML_Element(XML_Reader* reader) : m_reader(reader), m_ownsReader(false) {}

XML_Element::~XML_Element() {
    // Children borrow the reader: they go first.
    m_children.clear();
    if (m_ownsReader) delete m_reader;
}

const XML_Param* XML_Element::FindParam(std::string_view name) const {
    for (const auto& param : m_params) {
        // With duplicate names the first one wins. The pointer is borrowed: the element's next
        // Reset drops its own hold on the parameter.
        if (param->GetName() == name) return param.Get();
    }
    return nullptr;
}

XML_Element* XML_Element::FindChild(std::string_view name) const {
    for (const auto& child : m_children) {
        if (child->GetName() == name) return child.Get();
    }
    return nullptr;
}

void XML_Element::Reset() {
    m_name.clear();
    m_params.clear();
    m_children.clear();
    m_text.clear();
    m_emptyElement = false;
}

bool XML_Element::ReadDocument(IKStream* stream) {
    m_reader->SetStream(stream);
    // Needed although Read resets too: when the declaration is broken, Read is not reached and the
    // old tree would remain.
    Reset();
    if (!SkipDeclaration()) return false;
    return Read();
}

bool XML_Element::Read() {
    Reset();
    if (m_reader->SkipBlanks() < 0 || !m_reader->Accept('<') || !ReadElement(1)) {
        Reset();
        return false;
    }
    return true;
}

bool XML_Element::SkipDeclaration() {
    std::string tag;
    const bool complete = m_reader->PeekTag(tag) == 0;
    // An empty stream also passes here, and Read then fails on it.
    if (tag.rfind("<?xml", 0) != 0) return true;  // no declaration: the element reader judges the rest
    if (!complete) return false;
    std::string skipped;
    // PeekTag moved back to the "<", so the declaration is read again here, this time for good, up
    // to its ">".
    while (m_reader->ReadChar(skipped) > 0) {
        if (skipped.back() == '>') return true;
    }
    return false;
}

// Reads an element whose "<" has been consumed.
bool XML_Element::ReadElement(int depth) {
    // The limit bounds the recursion, and with it the stack that nested input can use.
    if (depth > kMaxDepth) return false;
    // For "<a/>" the name is "a" and the "/" is left for ReadParams. A blank straight after the
    // "<" gives an empty name, which is refused.
    if (m_reader->ReadUntil(m_name, "/>") < 0 || m_name.empty()) return false;
    if (!ReadParams()) return false;
    if (m_emptyElement) return true;
    return ReadContent(depth);
}

bool XML_Element::ReadParams() {
    for (;;) {
        if (m_reader->SkipBlanks() < 0) return false;
        if (m_reader->Accept('>')) return true;
        if (m_reader->Accept('/')) {
            // The ">" must follow the "/" directly. m_emptyElement then tells ReadElement that no
            // content or end tag follows.
            if (!m_reader->Accept('>')) return false;
            m_emptyElement = true;
            return true;
        }
        if (!ReadParam()) return false;
    }
}

bool XML_Element::ReadParam() {
    std::string name;
    if (m_reader->ReadUntil(name, "=>/") < 0 || name.empty()) return false;
    if (m_reader->SkipBlanks() < 0 || !m_reader->Accept('=')) return false;
    if (m_reader->SkipBlanks() < 0) return false;
    const std::uint8_t quote = m_reader->PeekByte();
    if ((quote != '"' && quote != '\'') || !m_reader->Accept(quote)) return false;
    std::string value;
    for (;;) {
        if (m_reader->AtEnd()) return false;
        // Only the quote that opened the value closes it, so "a>b" or the other kind of quote can
        // stand inside.
        if (m_reader->Accept(quote)) break;
        m_reader->ReadChar(value);
    }
    ref_ptr<XML_Param> param;
    param.Attach(new XML_Param(std::move(name), std::move(value)), true);
    m_params.push_back(std::move(param));
    return true;
}

// "<a>x<b/>y</a>" gives the child "b" and the text "xy": text runs are joined without a separator,
// and their place among the children is not kept.
bool XML_Element::ReadContent(int depth) {
    for (;;) {
        if (m_reader->SkipBlanks() < 0) return false;
        if (!m_reader->Accept('<')) {
            if (!ReadTextRun()) return false;
            continue;
        }
        if (m_reader->Accept('/')) return ReadEndTag();
        ref_ptr<XML_Element> child;
        child.Attach(new XML_Element(m_reader), true);
        // The "<" is already consumed, as ReadElement expects. The child joins the tree after it
        // has been read completely.
        if (!child->ReadElement(depth + 1)) return false;
        m_children.push_back(std::move(child));
    }
}

// Text up to the next "<"; the stream must not end inside it.
bool XML_Element::ReadTextRun() {
    std::string run;
    for (;;) {
        if (m_reader->AtEnd()) return false;
        if (m_reader->PeekByte() == '<') break;
        m_reader->ReadChar(run);
    }
    // Blanks are never trail bytes: trimming cannot split a character.
    std::size_t end = run.size();
    while (end > 0 && IsBlank(static_cast<std::uint8_t>(run[end - 1]))) --end;
    // ReadContent has already skipped the leading blanks, so the run is now trimmed on both sides,
    // while blanks inside it stay.
    m_text.append(run, 0, end);
    return true;
}

// Reads the rest of an end tag after its "</".
bool XML_Element::ReadEndTag() {
    std::string name;
    if (m_reader->ReadUntil(name, ">") < 0) return false;
    if (m_reader->SkipBlanks() < 0 || !m_reader->Accept('>')) return false;
    // Compared byte for byte, so "</A>" does not close "<a>". Blanks before the ">" are allowed,
    // blanks before the name are not.
    return name == m_name;
}
