// A keyboard service that keeps an action table the way the real one does
// (a removed action goes with its keys and flag; a flag or a non-zero key
// makes a missing action; keys are appended without a check for repeats) and
// records every call that changes it, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/null_devices.h"

struct ActionEntry {
    std::vector<std::uint32_t> keys;
    std::uint32_t repeat = 0;
    bool operator==(const ActionEntry&) const = default;
};

inline void PrintTo(const ActionEntry& entry, std::ostream* os) {
    *os << "{keys";
    for (std::uint32_t key : entry.keys) *os << " " << key;
    *os << "; repeat " << entry.repeat << "}";
}

using ActionTable = std::map<std::uint32_t, ActionEntry>;

class TableKeyboard final : public NullInput {
public:
    HRESULT RemoveAction(std::uint32_t action) override {
        calls.push_back("remove " + Hex(action));
        actions.erase(action);
        return S_OK;
    }
    HRESULT SetActionFlag(std::uint32_t action, std::uint32_t flag) override {
        calls.push_back("flag " + Hex(action) + " " + std::to_string(flag));
        actions[action].repeat = flag;
        return S_OK;
    }
    HRESULT AddActionKey(std::uint32_t action, std::uint32_t key) override {
        calls.push_back("key " + Hex(action) + " " + std::to_string(key));
        if (key != 0) actions[action].keys.push_back(key);
        return S_OK;
    }

    // The actions with identifiers from first to last.
    ActionTable Range(std::uint32_t first, std::uint32_t last) const {
        ActionTable range;
        for (const auto& [action, entry] : actions)
            if (action >= first && action <= last) range.emplace(action, entry);
        return range;
    }

    static std::string Hex(std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
        return text;
    }

    ActionTable actions;
    std::vector<std::string> calls;
};
