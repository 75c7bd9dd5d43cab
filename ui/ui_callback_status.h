// The record by which list items and a list's scroll parts report to their
// list, which queues it for the screen above: a command name, text and
// integer arguments in the sender's order, and the list index of the item it
// concerns (-1 for none). A plain value, copied whenever it is handed on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AvgUICallbackStatus {
    std::string name;
    std::vector<std::string> strings;
    std::vector<std::int32_t> values;
    std::int32_t index = -1;
};

// How an item or a scroll part hands a record to its list.
using AvgUICallback = std::function<void(const AvgUICallbackStatus&)>;
