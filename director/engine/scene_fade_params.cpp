/*
 * Reads named transition parameters from a data node as text, numbers, characters or flags. Every
 * getter goes through Find, whose null result means the parameter is absent and selects the
 * caller's fallback. A null node behaves like one without entries.
 */
#include "director/engine/scene_fade_params.h"

#include <cctype>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "data/csv_read_number.h"
#include "kernel/string_util.h"

const char* SceneFadeParams::Find(const char* name) const {
    IKCDBData* data = m_node ? m_node->GetData(name) : nullptr;
    // The type check makes the cast below valid; an entry of another type counts as absent.
    if (!data || data->GetType() != CDB_TYPE_STRING) return nullptr;
    const char* text = static_cast<IKCDBDataString*>(data)->Get();
    // Null text in an existing entry becomes empty, so it still overrides the fallback.
    return text ? text : "";
}

std::string SceneFadeParams::Text(const char* name, const char* fallback) const {
    const char* text = Find(name);
    return text ? text : fallback;
}

std::int32_t SceneFadeParams::Integer(const char* name, std::int32_t fallback) const {
    const char* text = Find(name);
    return text ? DecimalValue(text) : fallback;
}

double SceneFadeParams::Real(const char* name, double fallback) const {
    const char* text = Find(name);
    return text ? TableRealValue(text) : fallback;
}

char SceneFadeParams::FirstChar(const char* name, const char* fallback) const {
    const char* text = Find(name);
    // Empty text yields the terminating zero, not the fallback.
    return text ? text[0] : fallback[0];
}

bool SceneFadeParams::IsTrue(const char* name, const char* fallback) const { return Text(name, fallback) == "true"; }

bool SceneFadeParams::IsTrueIgnoringCase(const char* name, const char* fallback) const {
    const std::string text = Text(name, fallback);
    static constexpr char kTrue[] = "true";
    // sizeof counts the terminator, so 5 - 1 = 4 characters are required, which also keeps the
    // loop inside kTrue.
    if (text.size() != sizeof kTrue - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kTrue[i]) return false;
    return true;
}
