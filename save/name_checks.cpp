/*
 * Checks the protagonist's names and shows a message box for the first fault found. CheckNameChars
 * walks the name one character at a time and compares it as a whole only after that. The refused
 * symbols and names come from the start-up tables, so a check is only as strict as what these hold
 * at the time.
 */
#include "save/name_checks.h"

#include <algorithm>

#include "kernel/startup_tables.h"
#include "kernel/text_scanner.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/window_messages.h"

namespace {

void Warn(void* owner, const std::string& text, const char* caption) {
    platform::MessageBoxA(owner, text.c_str(), caption, platform::MB_ICONEXCLAMATION | platform::MB_OK);
}

std::string SymbolList() {
    std::string list;
    for (const std::string& symbol : GetStartupTables().nameSymbols) list += symbol;
    return list;
}

// The refused symbol standing at the scanner's position, matched exactly.
bool AtRefusedSymbol(KLibTextScanner& scanner) {
    for (const std::string& symbol : GetStartupTables().nameSymbols) {
        // Matches on a copy, so the caller's scanner stays on the character that Next has to step
        // over.
        KLibTextScanner probe = scanner;
        if (probe.Match(symbol, true)) return true;
    }
    return false;
}

}  // namespace

bool CheckNameChars(void* owner, const std::string& name, const std::vector<std::string>& refused) {
    KLibTextScanner scanner(name.c_str());
    while (!scanner.IsEnd()) {
        // The byte length decides: "A" takes one byte and is refused, a character of several bytes
        // goes on to the symbol test.
        if (scanner.GetChar().size() == 1) {
            Warn(owner, "名前は全角文字で入力してください", "半角文字が含まれています");
            return false;
        }
        if (AtRefusedSymbol(scanner)) {
            Warn(owner, "次の記号は名前に使用できません\n  " + SymbolList(), "使用できない記号です");
            return false;
        }
        scanner.Next();
    }
    if (std::find(refused.begin(), refused.end(), name) != refused.end()) {
        Warn(owner, "この名前は使用できません", "使用できない名前です");
        return false;
    }
    return true;
}

bool CheckProtagonistNames(void* window, const std::string& given, const std::string& family) {
    const StartupTables& tables = GetStartupTables();
    if (!CheckNameChars(window, given, tables.givenNames)) return false;
    return CheckNameChars(window, family, tables.familyNames);
}
