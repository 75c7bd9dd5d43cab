// The key-binding lists of the input page: 13 rows of a first and a second
// key, each list offering the keys of the player's keyboard by name and
// bound to one key code of the configuration. A choice another binding
// holds already is refused silently: the list shows the old key again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/cc_kinds.h"

struct KeyName {
    std::int32_t code;  // 0: no key
    std::string label;
};
using KeyNameList = std::vector<KeyName>;

// The list for a keyboard type (GetKeyboardType(0)) and function-key count
// (GetKeyboardType(2)).
KeyNameList BuildKeyNameList(int keyboardType, int functionKeys);

// Every list class keeps the list it built first; this makes them build
// again at their next use (tests that change the keyboard).
void ResetKeyNameListsForTesting();
std::uint32_t KeyNameListGeneration();

struct KeyConfigRow {
    std::int32_t id;
    const char* key;
    const char* tip;
};
// The row of a list id (1310 to 1322 first keys, 1330 to 1342 second keys);
// null for another id.
const KeyConfigRow* FindKeyConfigRow(std::int32_t id);

// The bodies every list class shares.
namespace key_config {
void FillKeyList(AVGCCComboBoxBody& list, const KeyNameList& names);
// Writes the code to the list's key unless another binding holds it; the
// code the key holds afterwards.
std::int32_t SetKeyIfFree(AVGCCComboBoxBody& list, std::int32_t code);
bool Store(AVGCCComboBoxBody& list);
}  // namespace key_config

template <std::int32_t Id>
class AVGCCKeyConfigCB final : public AVGCCComboBox<Id> {
public:
    // The class's key-name list, built at its first use.
    static const KeyNameList& GetKeyList() {
        static KeyNameList list;
        static std::uint32_t builtAt = 0;
        if (builtAt != KeyNameListGeneration()) {
            list = BuildKeyNameList(KeyboardType(), FunctionKeys());
            builtAt = KeyNameListGeneration();
        }
        return list;
    }

    void SetKey() override {
        if (const KeyConfigRow* row = FindKeyConfigRow(Id)) this->AssignKey(row->key);
    }
    void Init(void*) override {
        key_config::FillKeyList(*this, GetKeyList());
        this->Select(this->FindIndexByLong(this->ReadLong()));
        this->SetToolTip(GetTooltipText());
    }
    bool Store(void*) override { return key_config::Store(*this); }
    std::int32_t SetKeyIfFree(std::int32_t code) { return key_config::SetKeyIfFree(*this, code); }
    virtual const char* GetTooltipText() {
        const KeyConfigRow* row = FindKeyConfigRow(Id);
        return row ? row->tip : "";
    }

private:
    static int KeyboardType();
    static int FunctionKeys();
};

int ReadKeyboardType();
int ReadFunctionKeyCount();

template <std::int32_t Id>
int AVGCCKeyConfigCB<Id>::KeyboardType() {
    return ReadKeyboardType();
}

template <std::int32_t Id>
int AVGCCKeyConfigCB<Id>::FunctionKeys() {
    return ReadFunctionKeyCount();
}
