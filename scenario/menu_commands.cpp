// Choice menus and jump tables. "$menu_begin" reads its whole block (the
// continuation rows up to "$menu_end") into a menu tree, has the director run
// the choice and jumps to the chosen item's label; "$jump_begin" reads its
// block the same way and jumps by "%jump%" without showing anything.
#include <string>
#include <vector>

#include "kernel/string_util.h"
#include "scenario/cell_parser.h"
#include "scenario/run_frame.h"
#include "scenario/sc_text.h"
#include "scenario/sequence_commands.h"

namespace {

const char kMenuContinuation[] = "↓";
const char kMemoryFlag[] = "%memory%";

std::string MenuLowerAsciiText(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A block row: its line cell and its parsed command (an empty word for a cell
// that is no command line).
struct BlockRowText {
    std::string line;
    std::string word;  // lowered
    std::string written;
    std::vector<std::string> args;
};

BlockRowText ReadBlockRow(KLibScenario& player, const ScExecPtr& frame, std::int32_t row) {
    BlockRowText text;
    if (!frame.file) return text;
    text.line = frame.file->CellText(klib_scenario::kColumnLine, row);
    const std::string seq = frame.file->CellText(klib_scenario::kColumnSeq, row);
    NamedArgs command;
    // A format error was reported; the row is judged by what was delivered.
    if (player.ParseCommandLine(seq.c_str(), command) != E_FAIL) {
        text.written = command.name;
        text.word = MenuLowerAsciiText(command.name);
        text.args = command.args;
    }
    return text;
}

std::string MenuItemPath(std::int32_t id, const char* leaf) {
    return FormatString("menu_item/%d/%s", static_cast<int>(id), leaf);
}

// The decimal value of a script text.
std::int32_t DecimalOf(const std::string& text) { return klib_scenario::DecimalValue(text.c_str()); }

// The offered items of a collected menu, in menu order: the ids whose "show"
// is not 0.
std::vector<std::int32_t> OfferedItems(IKCDBNode* menu, const std::vector<std::int32_t>& order) {
    std::vector<std::int32_t> offered;
    for (std::int32_t id : order)
        if (menu->GetLong(MenuItemPath(id, "show")) != 0) offered.push_back(id);
    return offered;
}

}  // namespace


KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::BlockRow(KLibScenario&, const CommandCall&) { return 1; }

// The jump reports a label that cannot be reached and moves nothing.
KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::BlockItem(KLibScenario& player, const CommandCall& call) {
    if (call.checkOnly) player.Go(call.Param(2).c_str(), true);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::MenuBegin(KLibScenario& player, const CommandCall& call) {
    if (!call.lineTop) player.ErrorF("%s:このコマンドはライントップである必要があります", call.word.c_str());
    if (call.checkOnly) return CheckBlock(player, true);

    const std::string mode = MenuLowerAsciiText(call.Param(1));
    const std::int32_t memory = player.GetFlag(kMemoryFlag);
    bool show = true;
    if ((mode == "mem_only" || mode == "mem_only2") && memory == 0) show = false;
    if (mode == "mem_no" && memory != 0) show = false;

    // The save point and the automatic save come before the menu, shown or
    // not.
    klib_scenario::RunFrame();
    player.UpdateSnapshot("autosave");
    if (mode != "nosave") player.AutoSavePoint();

    ref_ptr<IKCDBNode> menu = klib_scenario::NewSettingsNode();
    if (call.HasParam(0)) menu->SetString("menu_info/title", call.Param(0));
    if (call.HasParam(1)) menu->SetString("menu_info/param", call.Param(1));
    std::vector<std::int32_t> order;
    if (!CollectMenu(player, menu.Get(), order)) {
        player.ErrorF("$menu_begin:同一の行番号である必要があります");
        return 0;
    }

    if (!show) {
        if (mode != "mem_no" || memory == 0) return 1;
        IKCDBNode* local = player.GetLocalNode();
        const std::int32_t id = local ? local->GetLong("system/menu/memory/pre_select") : 0;
        const std::string target = menu->GetString(MenuItemPath(id, "jump"));
        if (target.empty()) {
            player.ErrorF("$menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=%d)", static_cast<int>(id));
            return 0;
        }
        player.Go(target.c_str(), false);
        return 1;
    }

    // A menu with no selectable item could never be answered.
    std::vector<std::int32_t> offered = OfferedItems(menu.Get(), order);
    bool selectable = false;
    for (std::int32_t id : offered) selectable = selectable || menu->GetLong(MenuItemPath(id, "show")) == 1;
    if (!selectable) {
        player.Exit(nullptr, false);
        return 1;
    }
    player.PresentSceneOnly();
    IKScDirector* director = player.GetDirector();
    // Without a director nothing can be chosen: the rows after the block run.
    if (!director) return 1;
    const KLIB_SC_SEQ_RESULT shown = director->RunMenu(menu.Get());
    if (shown != 1) return shown;

    IKCDBData* result = menu->GetData("result/id");
    if (!result || result->GetType() != CDB_TYPE_LONG) {
        player.ErrorF("$menu_end:メニューからの戻り値が異常です(1)");
        return 0;
    }
    const std::int32_t chosen = static_cast<IKCDBDataLong*>(result)->Get();
    if (mode == "mem_only" && memory != 0) {
        if (IKCDBNode* local = player.GetLocalNode()) local->SetLong("system/menu/memory/pre_select", chosen);
        return 1;
    }
    const std::string target = menu->GetString(MenuItemPath(chosen, "jump"));
    if (target.empty()) {
        player.ErrorF("$menu_end:メニューからの戻り値が異常です(0)");
        return 0;
    }
    player.Go(target.c_str(), false);

    // The history records the offered items in menu order.
    std::vector<std::string> texts;
    std::int32_t index = -1;
    for (std::int32_t id : offered) {
        if (id == chosen && index < 0) index = static_cast<std::int32_t>(texts.size());
        texts.emplace_back(menu->GetString(MenuItemPath(id, "text")));
    }
    player.RecordMenu(texts, index);
    return 1;
}

bool KLibScenario::SequenceCommands::CollectMenu(KLibScenario& player, IKCDBNode* menu,
                                                 std::vector<std::int32_t>& order) {
    const std::int32_t memory = player.GetFlag(kMemoryFlag);
    for (;;) {
        if (!StepWithinLevel(player)) return false;
        const ScExecPtr& frame = *player.CurrentFrame();
        const BlockRowText row = ReadBlockRow(player, frame, frame.row);
        if (row.line != kMenuContinuation) return false;
        if (row.word == "$menu_end") return true;
        if (row.word == "$menu_disable") {
            if (row.args.size() == 1) menu->SetLong(MenuItemPath(DecimalOf(row.args[0]), "show"), 2);
            continue;
        }
        // The item that holds the keyboard focus when the choice opens, so
        // Return alone takes it.
        if (row.word == "$menu_default") {
            if (row.args.size() == 1) menu->SetLong(MenuItemPath(DecimalOf(row.args[0]), "default"), 1);
            continue;
        }
        if (row.word != "$menu_item") continue;
        if (row.args.size() != 3 && row.args.size() != 4) {
            player.ErrorF("$menu_item:パラメータが異常です");
            continue;
        }
        const std::int32_t id = DecimalOf(row.args[0]);
        bool visited = false;
        if (const ExecPos* label = player.FindJumpLabel(row.args[2], false)) {
            IKCDBNode* global = player.GetGlobalNode();
            IKCDBData* mark = global ? global->GetData(FormatString("labels/%s", label->labelKey.c_str()).c_str())
                                     : nullptr;
            visited = mark && mark->GetType() == CDB_TYPE_LONG;
        }
        if (memory == 2 && !visited) continue;
        menu->SetString(MenuItemPath(id, "text"), row.args[1]);
        menu->SetString(MenuItemPath(id, "jump"), row.args[2]);
        menu->SetLong(MenuItemPath(id, "jumpflag"), visited ? 1 : 0);
        std::int32_t show = 1;
        if (row.args.size() == 4) show = player.ValueOf(row.args[3].c_str()) != 0 ? 1 : 0;
        menu->SetLong(MenuItemPath(id, "show"), show);
        menu->SetLongAt("menu_info/order", id, static_cast<std::int32_t>(order.size()));
        order.push_back(id);
    }
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::JumpBegin(KLibScenario& player, const CommandCall& call) {
    if (!call.lineTop) player.ErrorF("%s:このコマンドはライントップである必要があります", call.word.c_str());
    if (call.checkOnly) return CheckBlock(player, false);

    klib_scenario::RunFrame();
    player.UpdateSnapshot("");
    ref_ptr<IKCDBNode> table = klib_scenario::NewSettingsNode();
    for (;;) {
        if (!StepWithinLevel(player)) {
            player.ErrorF("$jump_begin:同一の行番号である必要があります");
            return 0;
        }
        const ScExecPtr& frame = *player.CurrentFrame();
        const BlockRowText row = ReadBlockRow(player, frame, frame.row);
        if (row.line != kMenuContinuation) {
            player.ErrorF("$jump_begin:同一の行番号である必要があります");
            return 0;
        }
        if (row.word == "$jump_end") break;
        if (row.word != "$jump_item") continue;
        if (row.args.size() != 3) {
            player.ErrorF("$jump_item:パラメータが異常です");
            continue;
        }
        table->SetString(MenuItemPath(DecimalOf(row.args[0]), "jump"), row.args[2]);
    }

    if (player.HasFlag("%debug%") && player.GetFlag("%debug%") == 1) return 1;
    const std::string target = table->GetString(MenuItemPath(player.GetFlag("%jump%"), "jump"));
    if (target.empty()) {
        // The row after "$jump_end" runs next.
        player.ReadRowMarks();
        return 1;
    }
    player.Go(target.c_str(), false);
    return 1;
}

KLIB_SC_SEQ_RESULT KLibScenario::SequenceCommands::CheckBlock(KLibScenario& player, bool menu) {
    const ScExecPtr* current = player.CurrentFrame();
    if (!current || !current->file) return 1;
    const ScExecPtr frame = *current;
    const char* begin = menu ? "$menu_begin" : "$jump_begin";
    const char* itemWord = menu ? "$menu_item" : "$jump_item";
    const char* endWord = menu ? "$menu_end" : "$jump_end";
    const std::int32_t rows = frame.file->RowCount();
    for (std::int32_t r = frame.row + 1;; ++r) {
        // Past the table every cell reads empty; the jump-table scan ends
        // there, the menu scan by its own rule below.
        if (!menu && r >= rows) break;
        const BlockRowText row = ReadBlockRow(player, frame, r);
        const bool sameLine = row.line == kMenuContinuation;
        if (!sameLine) player.ErrorF("%s:同一の行番号である必要があります", begin);
        if (row.word == itemWord) {
            if (row.args.size() < 3 || FAILED(player.Go(row.args[2].c_str(), true)))
                player.ErrorF("%s:飛び先ラベルに問題あり", itemWord);
            continue;
        }
        if (row.word == endWord) break;
        if (menu && (row.word == "$menu_disable" || row.word == "$menu_default")) continue;
        player.ErrorF("%s...%s 使用できないコマンドが存在します(%s)", begin, endWord, row.written.c_str());
        if (menu && !sameLine && (row.word.empty() || row.word[0] != '$')) {
            player.ErrorF("$menu_endの設定忘れの可能性があります");
            break;
        }
        // A menu scan that ran past the table has nothing more to find.
        if (menu && r >= rows) break;
    }
    return 1;
}
