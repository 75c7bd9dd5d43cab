#include "ui/protagonist_names.h"

#include "data/cdb_node.h"
#include "kernel/text_scanner.h"
#include "scenario/sc_player.h"
#include "ui/message_text_filter.h"

namespace {

ProtagonistNames BuiltInNames() {
    ProtagonistNames names;
    names.defaultGiven = names.currentGiven = kDefaultGivenName;
    names.defaultFamily = names.currentFamily = kDefaultFamilyName;
    return names;
}

std::string StringAt(IKCDBNode* node, const char* path) {
    const char* text = node->GetString(path);
    return text ? std::string(text) : std::string();
}

// The rest of the scanner's text with each "姓" and "名" written as the
// current family and given name.
std::string FillInNames(KLibTextScanner& scanner, const ProtagonistNames& names) {
    std::string out;
    while (!scanner.IsEnd()) {
        if (scanner.Match("姓")) {
            out += names.currentFamily;
        } else if (scanner.Match("名")) {
            out += names.currentGiven;
        } else {
            out += scanner.GetChar();
            scanner.Next();
        }
    }
    return out;
}

// What a placeholder "＜tag＞" stands for; a tag that names no name stays as
// it is, for the ruby markup.
std::string PlaceholderValue(const std::string& tag, const ProtagonistNames& names) {
    KLibTextScanner scanner(tag.c_str());
    // Only the first character counts: "＜姓＠X＞" is the family name.
    if (scanner.Match("姓")) return names.currentFamily;
    if (scanner.Match("名")) return names.currentGiven;
    std::string plain;
    if (SUCCEEDED(ReadNestedUntil(scanner, "＠", plain))) {
        if (!names.substitute) return plain;
        scanner.Match("＠");
        return FillInNames(scanner, names);
    }
    return "＜" + tag + "＞";
}

}  // namespace

ProtagonistNames ReadProtagonistNames(IKScPlayer* player) {
    IKCDBNode* local = player ? player->GetLocalNode() : nullptr;
    if (!local || local->GetLong("namemod/enable") == 0) return BuiltInNames();
    ProtagonistNames names;
    names.defaultGiven = StringAt(local, "namemod/default/first");
    names.defaultFamily = StringAt(local, "namemod/default/last");
    names.currentGiven = StringAt(local, "namemod/current/first");
    names.currentFamily = StringAt(local, "namemod/current/last");
    names.substitute = names.defaultGiven != names.currentGiven || names.defaultFamily != names.currentFamily;
    return names;
}

std::string SubstituteNamePlaceholders(const std::string& text, IKScPlayer* player) {
    if (!player) return text;
    const ProtagonistNames names = ReadProtagonistNames(player);
    std::string out;
    KLibTextScanner scanner(text.c_str());
    while (!scanner.IsEnd()) {
        if (scanner.Match("\\")) {
            // An escaped character is the filter's to read as plain text.
            out += "\\";
            out += scanner.GetChar();
            scanner.Next();
        } else if (scanner.Match("＜")) {
            std::string tag;
            // Without its "＞" the "＜" is dropped and the scan goes on after it.
            if (FAILED(ReadNestedUntil(scanner, "＞", tag))) continue;
            scanner.Match("＞");
            out += PlaceholderValue(tag, names);
        } else {
            out += scanner.GetChar();
            scanner.Next();
        }
    }
    return out;
}

std::string ReplaceFamilyName(const std::string& text, std::string_view defaultName, std::string_view currentName) {
    if (defaultName.empty()) return text;
    std::string out;
    KLibTextScanner scanner(text.c_str());
    while (!scanner.IsEnd()) {
        if (scanner.Match(defaultName)) {
            out += currentName;
        } else {
            out += scanner.GetChar();
            scanner.Next();
        }
    }
    return out;
}
