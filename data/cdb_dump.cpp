// The indented text form of a subtree, for inspection and state dumps:
//   +/node            (six blanks per level below the first)
//         - name=value
// Values and children are listed sorted by name, byte by byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/cdb_node.h"

namespace {

constexpr std::size_t kIndentWidth = 6;

// Levels of 0 or less add nothing; without the test a negative level would become a huge count in
// the cast.
void AppendIndent(std::string& text, std::int64_t levels) {
    if (levels > 0) text.append(kIndentWidth * static_cast<std::size_t>(levels), ' ');
}

void AppendQuoted(std::string& text, const char* value) {
    text += '"';
    text += value;
    text += '"';
}

// False for a kind that has no line.
bool AppendRendering(std::string& text, IKCDBData* value) {
    switch (value->GetType()) {
        case CDB_TYPE_NONE:
            text += "NULL";
            return true;
        case CDB_TYPE_LONG:
            text += std::to_string(static_cast<IKCDBDataLong*>(value)->Get());
            return true;
        case CDB_TYPE_STRING:
            AppendQuoted(text, static_cast<IKCDBDataString*>(value)->Get());
            return true;
        case CDB_TYPE_BINARY: {
            static constexpr char kDigits[] = "0123456789abcdef";
            auto* binary = static_cast<IKCDBDataBinary*>(value);
            const auto* bytes = static_cast<const std::uint8_t*>(binary->GetPointer());
            // A null pointer counts as size 0, so a value without a buffer gives an empty
            // rendering and not a read through null.
            const std::uint32_t size = bytes ? binary->GetSize() : 0;
            for (std::uint32_t i = 0; i < size; ++i) {
                // High digit first, and a blank after each byte, the last one included: the bytes
                // 0x3f 0x07 give "3f 07 ".
                text += kDigits[bytes[i] >> 4];
                text += kDigits[bytes[i] & 0xF];
                text += ' ';
            }
            return true;
        }
        case CDB_TYPE_LONG_ARRAY: {
            auto* array = static_cast<IKCDBDataLongArray*>(value);
            // The index stays below the count, because Get at or past the end would lengthen the
            // array that is being dumped.
            for (std::int32_t i = 0, count = array->GetCount(); i < count; ++i) {
                if (i > 0) text += ',';
                text += std::to_string(array->Get(i));
            }
            return true;
        }
        case CDB_TYPE_STRING_ARRAY: {
            auto* array = static_cast<IKCDBDataStringArray*>(value);
            for (std::int32_t i = 0, count = array->GetCount(); i < count; ++i) {
                if (i > 0) text += ',';
                AppendQuoted(text, array->Get(i));
            }
            return true;
        }
        default:
            return false;
    }
}

// std::string_view compares bytes as unsigned values, as the dump sorts.
bool NameBefore(const char* a, const char* b) { return std::string_view(a) < std::string_view(b); }

// The node's own line and its value lines.
std::string NodeText(KLibCDBNode& node, std::int64_t level) {
    std::string text;
    // At level 1 the node line starts at column 0 and its value lines after 6 blanks; at level 2
    // these become 6 and 12.
    AppendIndent(text, level - 1);
    text += "+/";
    text += node.GetName();
    text += '\n';

    // Pointers are gathered so that the sorting leaves the node's own table in its order. They
    // carry no reference, so the values must stay in the node until the text is built.
    std::vector<IKCDBData*> values;
    node.Values().ForEach([&](const hash_string&, IKCDBData* value) { values.push_back(value); });
    std::stable_sort(values.begin(), values.end(),
                     [](IKCDBData* a, IKCDBData* b) { return NameBefore(a->GetName(), b->GetName()); });
    for (IKCDBData* value : values) {
        // Each line is put together apart from the text, so a kind without a rendering leaves no
        // stray indent or name behind.
        std::string line;
        AppendIndent(line, level);
        line += "- ";
        line += value->GetName();
        line += '=';
        if (!AppendRendering(line, value)) continue;
        line += '\n';
        text += line;
    }
    return text;
}

}  // namespace

// A depth below 1 counts as 1. A short write does not end the walk: the remaining nodes are still
// written, and the result is E_FAIL at the end.
HRESULT KLibCDBNode::DebugDump(IKStream* stream, std::int32_t depth) {
    if (!stream) return E_FAIL;
    bool complete = true;
    // Depth first without recursion, so no tree is too deep to dump.
    std::vector<std::pair<KLibCDBNode*, std::int64_t>> pending{{this, depth < 1 ? 1 : depth}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        const std::string text = NodeText(*node, level);
        const auto size = static_cast<std::uint32_t>(text.size());
        if (stream->Write(text.data(), size) != size) complete = false;

        std::vector<KLibCDBNode*> children;
        node->Children().ForEach([&](const hash_string&, KLibCDBNode* child) { children.push_back(child); });
        std::stable_sort(children.begin(), children.end(),
                         [](KLibCDBNode* a, KLibCDBNode* b) { return NameBefore(a->GetName(), b->GetName()); });
        // Pushed from last to first, because the stack hands back the newest entry: children a, b,
        // c go in as c, b, a, so a and its whole subtree are written before b.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, level + 1);
    }
    return complete ? S_OK : E_FAIL;
}
