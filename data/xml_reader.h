// A reader of small XML documents in Shift-JIS: a declaration, elements with
// attributes (name="value"), empty elements, text and nested children.
// Entities, comments, CDATA and processing instructions other than the
// leading declaration are not understood.
//
// Malformed input (a missing or mismatched end tag, an unterminated value, a
// tag cut by the end of the stream, nesting beyond kMaxDepth) makes the read
// fail; the element read is then left empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_block.h"
#include "data/stream.h"
#include "kernel/ref_ptr.h"

// Reads characters from a stream. A character is one byte, or two when the
// first is a Shift-JIS lead byte, so a trail byte is never taken for markup.
class XML_Reader {
public:
    explicit XML_Reader(IKStream* stream = nullptr);
    virtual ~XML_Reader();
    XML_Reader(const XML_Reader&) = delete;
    XML_Reader& operator=(const XML_Reader&) = delete;

    // Appends the next character to `out`; the bytes read, 0 at the end.
    virtual int ReadChar(std::string& out);
    // Skips blanks (space, tab, CR, LF) and any byte of `more`; 0 with the
    // stream at the next other character, -1 at the end.
    virtual int SkipBlanks(const char* more = nullptr);
    // Appends characters to `out` until a blank or a byte of `stops`; 0 with
    // the stream at that byte, -1 at the end.
    virtual int ReadUntil(std::string& out, const char* stops);
    // Skips blanks, then puts the next tag ("<" through ">") or text run (up
    // to the next "<" or ">") into `out` without consuming it; -1 when the
    // stream ends before that.
    virtual int PeekTag(std::string& out);
    // The next byte without consuming it; 0xFF at the end.
    virtual std::uint8_t PeekByte();

    void SetStream(IKStream* stream);
    IKStream* GetStream() const { return m_stream.Get(); }
    bool AtEnd();
    // Consumes the next byte when it is `byte`.
    bool Accept(std::uint8_t byte);

private:
    bool ReadByte(std::uint8_t& byte);
    std::uint32_t LogicalPosition();
    void MoveTo(std::uint32_t position);

    ref_ptr<IKStream> m_stream;
    // One byte looked at and not yet consumed.
    bool m_hasPeeked = false;
    std::uint8_t m_peeked = 0;
};

// One attribute: name and value, as written (no entity is decoded).
class XML_Param : public KLibData {
public:
    XML_Param(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value)) {}

    const std::string& GetName() const { return m_name; }
    const std::string& GetValue() const { return m_value; }

private:
    std::string m_name;
    std::string m_value;
};

class XML_Element : public KLibData {
public:
    // Deeper nesting fails instead of exhausting the stack.
    static constexpr int kMaxDepth = 256;

    // An element with a reader of its own.
    XML_Element();
    // An element reading through a reader it borrows.
    explicit XML_Element(XML_Reader* reader);
    ~XML_Element() override;
    XML_Element(const XML_Element&) = delete;
    XML_Element& operator=(const XML_Element&) = delete;

    // Reads the attributes of a start tag after its name, through its ">" or
    // "/>".
    virtual bool ReadParams();
    // Skips a leading "<?xml ... >" declaration, when there is one.
    virtual bool SkipDeclaration();

    // Reads a document from the stream: an optional declaration, then one
    // element into this one.
    bool ReadDocument(IKStream* stream);
    // Reads one element from the reader's place.
    bool Read();

    const std::string& GetName() const { return m_name; }
    // The element's text runs, blanks around each run left out.
    const std::string& GetText() const { return m_text; }
    // True when the element was written "<name ... />".
    bool IsEmptyElement() const { return m_emptyElement; }
    const std::vector<ref_ptr<XML_Param>>& GetParams() const { return m_params; }
    const std::vector<ref_ptr<XML_Element>>& GetChildren() const { return m_children; }
    // The first attribute or child of that name, or null.
    const XML_Param* FindParam(std::string_view name) const;
    XML_Element* FindChild(std::string_view name) const;
    XML_Reader* GetReader() const { return m_reader; }

private:
    bool ReadElement(int depth);
    bool ReadContent(int depth);
    bool ReadTextRun();
    bool ReadEndTag();
    bool ReadParam();
    void Reset();

    std::string m_name;
    std::vector<ref_ptr<XML_Param>> m_params;
    std::vector<ref_ptr<XML_Element>> m_children;
    std::string m_text;
    XML_Reader* m_reader;
    bool m_ownsReader;
    bool m_emptyElement = false;
};
