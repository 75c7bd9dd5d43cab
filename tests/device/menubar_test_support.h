// Shared by the menu bar's tests: a bar that shows itself as the engine's
// does and labels shortcuts from a table, callbacks that record their
// calls, and reading an item's values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/cdb_node.h"
#include "device/menubar.h"
#include "device/window/menubar_tree.h"
#include "kernel/ref_ptr.h"

namespace menubar_test {

class TestMenubar : public KLibMenubar {
public:
    void Attach(IKWindow* window) override {
        ++attachCalls;
        KLibMenubar::Attach(window);
    }
    bool Show(bool show, void* window) override {
        ++showCalls;
        return KLibMenubar::Show(show, window);
    }
    void Update() override { ++updateCalls; }
    void FormatShortcut(std::string& label, const char* shortcut) override {
        const auto found = labels.find(shortcut ? shortcut : "");
        label = found == labels.end() ? std::string() : found->second;
    }

    std::map<std::string, std::string> labels;
    int attachCalls = 0;
    int showCalls = 0;
    int updateCalls = 0;
};

// Records (parameter, item) of every call.
class RecordingCallback final : public KLibCounted<KLibMenuCallback> {
public:
    void Invoke(unsigned long parameter, IKCDBNode* item) override { calls.emplace_back(parameter, item); }
    std::vector<std::pair<unsigned long, IKCDBNode*>> calls;
};

inline ref_ptr<RecordingCallback> NewCallback() { return ref_ptr<RecordingCallback>::New(); }

inline std::int32_t Long(IKCDBNode* item, const char* key) { return menubar_tree::ReadLong(item, key); }
inline std::string Text(IKCDBNode* item, const char* key) { return menubar_tree::ReadString(item, key); }

}  // namespace menubar_test
