/*
 * Builds the key-name list from the keyboard type and function-key count, holds the table that
 * ties each list id to its key and tip, and lets a list take a key code only when none of the
 * other 25 bindings has it. The list classes fill themselves from the names at Init; a later
 * choice goes through Store to SetKeyIfFree, which searches the configuration node, and the list
 * then shows the code the key ended up with. The generation counter tells a list class when its
 * cached names are out of date.
 */
#include "config/cc_key_config.h"

#include <array>
#include <atomic>
#include <string>

#include "data/cdb_node.h"
#include "platform/window/virtual_keys.h"

namespace {

// Starts at 1 because a list class begins with 0 as the generation it was built at, so its first
// use finds a difference and builds.
std::atomic<std::uint32_t> g_generation{1};

const KeyName kNamedKeys[] = {
    {8, "BackSpace"}, {27, "ESC"},   {9, "TAB"},     {13, "Enter"},  {32, "スペース"},      {17, "Ctrl"},
    {36, "Home"},     {35, "End"},   {45, "Insert"}, {46, "Delete"}, {44, "PrintScreen"}, {19, "Pause"},
};

// Keyboard types 1 to 4.
const KeyName kStandardPunctuation[] = {
    {192, "`"}, {189, "-"}, {187, "="}, {219, "["}, {221, "]"}, {220, "\\"},
    {186, ";"}, {222, "'"}, {188, ","}, {190, "."}, {191, "/"},
};

// Keyboard type 7.
const KeyName kJapanesePunctuation[] = {
    {189, "-"}, {222, "^"}, {220, "\\"}, {192, "@"}, {219, "["}, {187, ";"},
    {186, ":"}, {221, "]"}, {188, ","},  {190, "."}, {191, "/"}, {223, "_"},
};

const KeyName kKeypadSigns[] = {
    {111, "num /"}, {106, "num *"}, {109, "num -"}, {107, "num +"}, {110, "num ."}, {108, "num ,"}, {146, "num ="},
};

constexpr int kF11 = 11;

// The 26 bindings, first keys then second keys, in the row order.
constexpr std::array<const char*, 13> kActions{"push", "menu",     "hide",  "ctrlskip", "tabskip", "auto",   "back",
                                               "voice", "snapshot", "qsave", "qload",    "savenow", "boss"};

struct ActionRow {
    const char* firstKey;
    const char* secondKey;
    const char* tip;
};

// The rows in order; the first key's list is 1310 + row, the second's 1330 + row.
constexpr ActionRow kActionRows[] = {
    {"control/keyconf_push", "control/second/keyconf_push",
     "テキストを読み進めるキーです。マウス左クリックと同じ働きをします。"},
    {"control/keyconf_menu", "control/second/keyconf_menu", "システムメニューを表示します。"},
    {"control/keyconf_hide", "control/second/keyconf_hide", "一時的にテキストウィンドウを消去します。"},
    {"control/keyconf_ctrlskip", "control/second/keyconf_ctrlskip",
     "押してる間のみスキップするキーです。キーを離すとスキップも停止します。"},
    {"control/keyconf_tabskip", "control/second/keyconf_tabskip", "押すとスキップモードに入りスキップし続けます。"},
    {"control/keyconf_auto", "control/second/keyconf_auto", "押すとオートプレイモードに入り自動でシナリオを進めます。"},
    {"control/keyconf_back", "control/second/keyconf_back",
     "選択肢でオートセーブされたもののうち最新のものをロードします。\r\nつまり直前の選択肢まで戻って選択し直せます。"},
    {"control/keyconf_voice", "control/second/keyconf_voice",
     "現在ページの音声をもう一度再生します。音声付きセリフのあるページでのみ有効です。"},
    {"control/keyconf_snapshot", "control/second/keyconf_snapshot",
     "現在の画面をJPEGファイルで保存します。保存先フォルダーは「システム」タブの中で参照できます。"},
    {"control/keyconf_qsave", "control/second/keyconf_qsave", "クイックセーブの選択メニューを開きます。"},
    {"control/keyconf_qload", "control/second/keyconf_qload", "クイックロードの選択メニューを開きます。"},
    {"control/keyconf_savenow", "control/second/keyconf_savenow",
     "押すと新規セーブデータにセーブを行います。押すたびにセーブデータが増えます。"},
    {"control/keyconf_boss", "control/second/keyconf_boss", "緊急時に押すとウィンドウを最小化してサウンドを消音します。"},
};

constexpr std::int32_t kFirstKeyIds = 1310;
constexpr std::int32_t kSecondKeyIds = 1330;
constexpr std::int32_t kRowCount = 13;

// The first 13 entries are the first keys and the next 13 the second keys, each pair sharing one
// tip: action 3 gives entry 3 with id 1313 and entry 16 with id 1333.
std::array<KeyConfigRow, 26> MakeRows() {
    std::array<KeyConfigRow, 26> rows{};
    for (std::int32_t i = 0; i < kRowCount; ++i) {
        const ActionRow& action = kActionRows[i];
        rows[static_cast<std::size_t>(i)] = {kFirstKeyIds + i, action.firstKey, action.tip};
        rows[static_cast<std::size_t>(kRowCount + i)] = {kSecondKeyIds + i, action.secondKey, action.tip};
    }
    return rows;
}

const std::array<KeyConfigRow, 26>& Rows() {
    static const std::array<KeyConfigRow, 26> rows = MakeRows();
    return rows;
}

}  // namespace

// The order built here is the order the player sees. The blank entry with code 0 leads, so an
// unbound key has something to show. Type 4 with 12 function keys gives 88 entries: 1 blank, 12
// named keys, 11 function keys, 10 digits, 26 letters, 11 punctuation marks and 17 keypad keys. A
// type other than 1 to 4 or 7 gets no punctuation.
KeyNameList BuildKeyNameList(int keyboardType, int functionKeys) {
    KeyNameList list{{0, ""}};
    for (const KeyName& key : kNamedKeys) list.push_back(key);
    // Virtual-key codes of the function keys start at 112, so F1 is 111 + 1 and F12 is 123. F11 is
    // left out whatever count the keyboard reports.
    for (int n = 1; n <= 24; ++n)
        if (n != kF11 && n <= functionKeys) list.push_back({111 + n, "F" + std::to_string(n)});
    for (int digit = 1; digit <= 9; ++digit) list.push_back({'0' + digit, std::string(1, static_cast<char>('0' + digit))});
    list.push_back({'0', "0"});
    for (char letter = 'A'; letter <= 'Z'; ++letter) list.push_back({letter, std::string(1, letter)});
    if (keyboardType >= 1 && keyboardType <= 4)
        for (const KeyName& key : kStandardPunctuation) list.push_back(key);
    else if (keyboardType == 7)
        for (const KeyName& key : kJapanesePunctuation) list.push_back(key);
    for (int digit = 0; digit <= 9; ++digit) list.push_back({96 + digit, "num " + std::to_string(digit)});
    for (const KeyName& key : kKeypadSigns) list.push_back(key);
    return list;
}

void ResetKeyNameListsForTesting() { ++g_generation; }

std::uint32_t KeyNameListGeneration() { return g_generation; }

int ReadKeyboardType() { return platform::GetKeyboardType(0); }

int ReadFunctionKeyCount() { return platform::GetKeyboardType(2); }

const KeyConfigRow* FindKeyConfigRow(std::int32_t id) {
    for (const KeyConfigRow& row : Rows())
        if (row.id == id) return &row;
    return nullptr;
}

namespace key_config {

void FillKeyList(AVGCCComboBoxBody& list, const KeyNameList& names) {
    if (!list.GetItem()) return;
    for (const KeyName& name : names) list.AddNumberItem(name.label.c_str(), name.code, -1);
}

std::int32_t SetKeyIfFree(AVGCCComboBoxBody& list, std::int32_t code) {
    const std::int32_t own = list.ReadLong();
    // No key is the one code that several bindings may share, so it skips the search.
    if (code == 0) {
        list.WriteLong(0);
        return 0;
    }
    IKCDBNode* config = ConfigDialogNode();
    if (config) {
        for (const char* prefix : {"control/keyconf_", "control/second/keyconf_"})
            for (const char* action : kActions) {
                const std::string path = std::string(prefix) + action;
                // The list's own entry is passed over, or choosing the key it already has would
                // count as a conflict. This needs prefix and action to spell the same path as
                // kActionRows does.
                if (path == list.GetKey()) continue;
                IKCDBDataLong* value = config->GetOrCreateLong(path.c_str());
                // A list holding 13 that is given 17 while control/keyconf_ctrlskip holds 17 ends
                // here: 13 is written back and returned.
                if (value && value->Get() == code) {
                    list.WriteLong(own);
                    return own;
                }
            }
    }
    list.WriteLong(code);
    return code;
}

bool Store(AVGCCComboBoxBody& list) {
    const std::int32_t index = list.GetSelection();
    // Nothing chosen (a reset to a key this keyboard lacks): the key keeps
    // what it holds.
    if (index < 0) return false;
    const std::int32_t held = SetKeyIfFree(list, list.GetItemNumber(index));
    // After a refusal this puts the old entry back. A held code that the list does not offer gives
    // index -1, which clears the selection.
    list.Select(list.FindIndexByLong(held));
    return false;
}

}  // namespace key_config
