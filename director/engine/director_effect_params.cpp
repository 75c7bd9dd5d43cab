// Reading an effect-line command's parameters: the table from the node, the
// required, defaulted, numeric and list rules, and the two small parsers for
// comma lists and "&"-joined pairs. Every problem goes to the script report
// with the command word or parameter name as an argument, never as the
// format.
#include <string_view>

#include "data/cdb_node.h"
#include "director/engine/effect_line_call.h"
#include "director/engine/sc_director.h"
#include "kernel/string_util.h"
#include "platform/text/cp932.h"

namespace {

// Tests single bytes only, so a full-width space counts as part of an item.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The position of the next single-byte `wanted` at or after pos, walking
// whole characters; npos when there is none.
std::size_t FindCharacter(std::string_view text, std::size_t pos, char wanted) {
    // A match needs a character one byte long, so the second byte of a double-byte character is
    // never taken for the wanted one. A start at or past the end gives npos.
    while (pos < text.size()) {
        const std::size_t length = platform::CharacterLength(text, pos);
        if (length == 1 && text[pos] == wanted) return pos;
        pos += length;
    }
    return std::string_view::npos;
}

// Where an unquoted list item ends: the next comma or the end.
std::size_t ItemEnd(std::string_view text, std::size_t pos) {
    // Turning npos into the text's size lets the caller subtract positions without a special case
    // for the last item.
    const std::size_t comma = FindCharacter(text, pos, ',');
    return comma == std::string_view::npos ? text.size() : comma;
}

// Param returns a reference, so the text for an absent parameter has to outlive the call.
const std::string kEmpty;

}  // namespace

// --- The parsers ---

HRESULT KLibScDirector::SplitParamList(const std::string& text, std::vector<std::string>& items) {
    // Yields at least one item on success: an empty text gives a single empty one. For example,
    // 10, "a,b", gives three items: 10, then a,b with its comma kept by the quotes, then an empty
    // one after the last comma.
    items.clear();
    const std::string_view view(text);
    std::size_t pos = 0;
    for (;;) {
        while (pos < view.size() && IsBlank(view[pos])) ++pos;
        std::string item;
        if (pos < view.size() && view[pos] == '"') {
            const std::size_t close = FindCharacter(view, pos + 1, '"');
            // Items read before the unclosed quote stay in the output, so callers have to look at
            // the result first.
            if (close == std::string_view::npos) {
                Report("%s", "書式エラー");
                return E_FAIL;
            }
            item.assign(view.substr(pos + 1, close - pos - 1));
            pos = close + 1;
        } else {
            const std::size_t end = ItemEnd(view, pos);
            // Only leading blanks are skipped. Blanks before the comma remain part of an unquoted
            // item.
            item.assign(view.substr(pos, end - pos));
            pos = end;
        }
        items.push_back(std::move(item));
        // The end is tested before the comma is stepped over, which is why a trailing comma still
        // adds an empty item.
        if (pos >= view.size()) return S_OK;
        if (view[pos] == ',') ++pos;
    }
}

HRESULT KLibScDirector::ParseParamPairs(const std::string& text, std::map<std::string, std::string>& pairs) {
    // Adds to the map without clearing it, and a repeated name takes the last value. "a=1&b=2"
    // gives a as 1 and b as 2, and an empty text succeeds without adding anything.
    const std::string_view view(text);
    std::size_t pos = 0;
    while (pos < view.size()) {
        const std::size_t equals = FindCharacter(view, pos, '=');
        // Pairs before the faulty one are already stored: "a=1&b" leaves a in the map and fails.
        if (equals == std::string_view::npos) {
            Report("%s", "パラメータ解析エラー");
            return E_FAIL;
        }
        const std::string name(view.substr(pos, equals - pos));
        // The search starts after the first equals sign and stops only at "&", so "a=b=c" gives a
        // the value "b=c".
        const std::size_t amp = FindCharacter(view, equals + 1, '&');
        const std::size_t valueEnd = amp == std::string_view::npos ? view.size() : amp;
        pairs[name] = std::string(view.substr(equals + 1, valueEnd - equals - 1));
        pos = amp == std::string_view::npos ? view.size() : amp + 1;
    }
    return S_OK;
}

// --- The parameter table ---

EffectLineCall::ParamTable EffectLineCall::ReadParamTable(IKCDBNode* line) {
    ParamTable table;
    IKCDBNode* params = line ? line->FindNode("param") : nullptr;
    if (!params) return table;
    params->ForEachData([&table](IKCDBData* value) {
        // Values of other kinds are left out, so a parameter stored as a long counts as missing
        // when the rules are read.
        if (value->GetType() != CDB_TYPE_STRING) return;
        table[value->GetName()] = static_cast<IKCDBDataString*>(value)->Get();
    });
    return table;
}

bool EffectLineCall::IsNumericText(const std::string& value) {
    // Looks at the first character only: "-5" and "12px" pass, while an empty text or one starting
    // with a blank does not.
    if (value.empty()) return false;
    const char first = value[0];
    return first == '-' || first == '+' || (first >= '0' && first <= '9');
}

double EffectLineCall::SpeedFactor(const std::string& screenEffect) {
    // "none" still gives a small factor and not zero. Any other text, the empty one included,
    // gives 1.0.
    if (screenEffect == "none") return 0.1;
    if (screenEffect == "high") return 0.2;
    return 1.0;
}

std::int32_t EffectLineCall::WaitLevel(const std::string& skip, const std::string& level) {
    // Anything but exactly "true" gives 5, whatever the level says. Otherwise "text" gives 1, and
    // every other level, such as the default "pause", gives 2.
    if (skip != "true") return 5;
    return level == "text" ? 1 : 2;
}

bool EffectLineCall::ReadParams(const std::vector<EffectParamRule>& rules) {
    // Stops at the first missing required parameter, so the defaults of later rules are then not
    // filled in.
    for (const EffectParamRule& rule : rules)
        if (!ReadParam(rule)) return false;
    return true;
}

bool EffectLineCall::ReadParam(const EffectParamRule& rule) {
    auto found = m_params.find(rule.name);
    if (found == m_params.end()) {
        switch (rule.presence) {
        case EffectParamRule::Presence::kRequired:
            m_director.Report("パラメータ%sが指定されていません", rule.name);
            return false;
        case EffectParamRule::Presence::kDefaulted:
            // Stored in the table, so the commands read given and defaulted values alike. An "se"
            // line without vol gets "0" here.
            found = m_params.emplace(rule.name, rule.defaultText).first;
            break;
        case EffectParamRule::Presence::kOptional:
            // Returns at once because there is no entry for the checks below to look at.
            return true;
        }
    }
    // Reported only. The text stays as it is and the command goes on.
    if (rule.numeric && !IsNumericText(found->second))
        m_director.Report("パラメータは、数値である必要があります(%s=%s)", m_word.c_str(), found->second.c_str());
    if (rule.list) CheckList(rule.name);
    return true;
}

void EffectLineCall::CheckList(const char* name) {
    const std::string& value = Param(name);
    std::vector<std::string> items;
    // An unclosed quote gives two reports, one from the parser and this one with the command word.
    // The items serve only for the count: "1,2,3" passes, "1,2,3,4" is reported, and the empty
    // default passes as one empty item.
    if (m_director.SplitParamList(value, items) != S_OK)
        m_director.Report("パラメータの書式が異常です(%s=%s)", m_word.c_str(), value.c_str());
    else if (items.size() > 3)
        m_director.Report("パラメータの書式が異常です。要素が多すぎます(%s=%s)", m_word.c_str(), value.c_str());
}

const std::string& EffectLineCall::Param(const char* name) const {
    // The reference points into m_params or to the shared empty text, so callers can hold it while
    // this call object exists and the table is not changed.
    const auto found = m_params.find(name);
    return found == m_params.end() ? kEmpty : found->second;
}

// Converts on each call from the stored text, which may be one that was reported as not numeric.
std::int32_t EffectLineCall::Number(const char* name) const { return DecimalValue(Param(name)); }
