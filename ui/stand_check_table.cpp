/*
 * Keeps one nested map, from stand to cloth to state; through Peek, an absent pair and one only
 * just added read the same.
 */
#include "ui/stand_check_table.h"

AvgStandCheckTable& AvgStandCheckTable::Instance() {
    static AvgStandCheckTable table;
    return table;
}

std::int32_t& AvgStandCheckTable::Entry(const std::string& stand, const std::string& cloth) {
    // The reference stays valid until Clear, because map nodes do not move.
    return m_states[stand].try_emplace(cloth, kUntried).first->second;
}

std::int32_t AvgStandCheckTable::Peek(const std::string& stand, const std::string& cloth) const {
    const auto clothes = m_states.find(stand);
    if (clothes == m_states.end()) return kUntried;
    const auto state = clothes->second.find(cloth);
    return state == clothes->second.end() ? kUntried : state->second;
}

void AvgStandCheckTable::Clear() { m_states.clear(); }
