// Script variables (integers at "flags/%s" of the local variables, the
// initial local variables and the global data) and defines ("define/%s").
#include <array>

#include "kernel/text_scanner.h"
#include "kernel/string_util.h"
#include "scenario/scenario.h"
#include "scenario/sc_text.h"

namespace {

// The name must not be null, as it is appended as a C string; the callers test it first.
std::string FlagPath(const char* name) { return std::string("flags/") + name; }

// Only looks and does not create. A value of another type counts as absent, which is what makes
// the cast below valid.
IKCDBDataLong* IntegerAt(IKCDBNode* node, const std::string& path) {
    if (!node) return nullptr;
    IKCDBData* value = node->GetData(path.c_str());
    if (!value || value->GetType() != CDB_TYPE_LONG) return nullptr;
    return static_cast<IKCDBDataLong*>(value);
}

// Null means that there is no text, which differs from an empty text: ReplaceDefines puts nothing
// for the latter but its error mark for the former.
const char* TextAt(IKCDBNode* node, const std::string& path) {
    if (!node) return nullptr;
    IKCDBData* value = node->GetData(path.c_str());
    if (!value || value->GetType() != CDB_TYPE_STRING) return nullptr;
    return static_cast<IKCDBDataString*>(value)->Get();
}

// Stores the value at the path unless an integer is there already and may
// not be overwritten. False when the path holds no place for a value.
bool DefineInteger(IKCDBNode* node, const std::string& path, std::int32_t value, bool overwrite) {
    if (IKCDBDataLong* existing = IntegerAt(node, path)) {
        if (overwrite) existing->Set(value);
        return true;
    }
    // The node must not be null here: IntegerAt accepts a null one, but this call does not.
    // CreateFlag tests its nodes beforehand.
    IKCDBDataLong* created = node->GetOrCreateLong(path.c_str());
    if (!created) return false;
    created->Set(value);
    return true;
}

const char kDefineError[] = "[置き換えエラー]";

// A test of the prefix alone: "arg", "arg1" and "argument" match, while "ar" and an empty name do
// not.
bool IsArgumentName(const std::string& name) { return name.compare(0, 3, "arg") == 0; }

}  // namespace

HRESULT KLibScenario::ResetLocalVariables() {
    if (!m_local || !m_initialLocal) return E_FAIL;
    return m_local->Copy(m_initialLocal.Get());
}

bool KLibScenario::CreateFlag(const char* name, bool local, std::int32_t value, bool overwrite) {
    IKCDBNode* node = local ? m_local.Get() : m_globalData.Get();
    if (!name || !node) return false;
    const std::string path = FlagPath(name);
    if (!DefineInteger(node, path, value, overwrite)) return false;
    // The initial value is replaced even where the current one was kept. For a local flag now at
    // 7, a call with value 3 and overwrite off leaves 7, but ResetLocalVariables later brings 3.
    if (local && m_initialLocal) DefineInteger(m_initialLocal.Get(), path, value, true);
    return true;
}

IKCDBDataLong* KLibScenario::FindFlag(const char* name) {
    if (!name) return nullptr;
    const std::string path = FlagPath(name);
    const bool globalFirst = name[0] == '$';
    // A leading "$" only turns the search order round. It remains part of the name, so "$x" is
    // looked up as "flags/$x" in the global data first and then in the local variables.
    const std::array<IKCDBNode*, 2> order = globalFirst ? std::array{m_globalData.Get(), m_local.Get()}
                                                        : std::array{m_local.Get(), m_globalData.Get()};
    for (IKCDBNode* node : order) {
        if (IKCDBDataLong* value = IntegerAt(node, path)) return value;
    }
    return nullptr;
}

bool KLibScenario::HasFlag(const char* name) { return FindFlag(name) != nullptr; }

std::int32_t KLibScenario::GetFlag(const char* name) {
    if (IKCDBDataLong* value = FindFlag(name)) return value->Get();
    ErrorF("定義されていない変数が参照されました(%s)", name ? name : "");
    return 0;
}

void KLibScenario::SetFlag(const char* name, std::int32_t value) {
    if (IKCDBDataLong* variable = FindFlag(name)) {
        variable->Set(value);
        return;
    }
    // An undefined name is reported and not created; variables come into being through CreateFlag.
    ErrorBoxF("定義されていない変数が参照されました(%s)", name ? name : "");
}

std::int32_t KLibScenario::GetFlagOrNumber(const char* text) {
    // A flag wins over a number here, so a flag named "10" hides the number 10. ValueOf decides
    // the other way round.
    if (HasFlag(text)) return GetFlag(text);
    return klib_scenario::DecimalValue(text);
}

std::int32_t KLibScenario::ValueOf(const char* text) {
    const char first = text ? text[0] : '\0';
    // The first character alone decides: "12" is the number 12 even if a flag has that name, while
    // "hp" goes to GetFlag, which reports an undefined name and gives 0.
    if (first == '-' || first == '+' || (first >= '0' && first <= '9')) return klib_scenario::DecimalValue(text);
    return GetFlag(text);
}

std::string KLibScenario::ReplaceDefines(const char* text) {
    const std::string trimmed = TrimString(text ? text : "");
    std::string output;
    KLibTextScanner scanner(trimmed.c_str());
    while (!scanner.IsEnd()) {
        if (!scanner.Match("<!")) {
            output += scanner.GetChar();
            scanner.Next();
            continue;
        }
        scanner.SkipBlanks();
        std::string name;
        if (FAILED(scanner.ReadUntil(">", name))) {
            // No ">" follows: the reference runs to the end of the text and
            // shows like an undefined one.
            if (!IsArgumentName(TrimString(scanner.GetPosition()))) output += kDefineError;
            break;
        }
        scanner.Next();  // past ">"
        name = TrimString(name);
        const std::string path = "define/" + name;
        // A local define hides the project's define of the same name. The text found is appended
        // without another scan, so a "<!" inside it stays as it is. With name defined as X, "a<!
        // name >b" becomes "aXb".
        const char* value = TextAt(m_local.Get(), path);
        if (!value) value = TextAt(m_project.Get(), path);
        if (value)
            output += value;
        else if (!IsArgumentName(name))
            output += kDefineError;
    }
    return output;
}
