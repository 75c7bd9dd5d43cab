// Commands written like markup tags, as picture codecs and font sets take their
// options: "<jpeg quality=90 baseline=enable method=slow sample=411>".
#pragma once

#include <map>
#include <string>
#include <vector>

struct TagCommand {
    std::string name;
    // Ordered by byte comparison; a key given twice keeps its last value; a key
    // written alone has the value "true".
    std::map<std::string, std::string> parameters;
};

// The commands of `text` in text order. Values are bare (ended by a space or
// ">"), or in double or single quotes; a backslash takes the next character
// literally. Text that breaks the grammar anywhere gives an empty list: the
// commands before the fault are dropped too.
std::vector<TagCommand> ParseTagCommands(const std::string& text);
// The same, replacing the contents of `out`.
void ParseTagCommands(std::vector<TagCommand>& out, const std::string& text);
