// Fakes for running the scenario player in tests, here and in the issues that
// build on it:
// - HeadlessTestApp: the engine's application base made current, whose frame
//   step throws KLibAppQuitException once Quit was called; it counts frames.
// - TestDirector: a director that records every call in order and answers
//   from a script the test sets (the slots it does not record answer with
//   nothing); of a presented page's effect lines it
//   performs "macro" as the engine director does and only records the others.
// - FunctionRequestHandler: a named-request handler over a function.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "kernel/app_base.h"
#include "kernel/ref_ptr.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "tests/scenario/null_director.h"

using RequestFunction = std::function<KLIB_SC_SEQ_RESULT(const char* name, const char* param, IKScPlayer* player)>;

class FunctionRequestHandler final : public KLibCounted<KLibScRequestHandler> {
public:
    explicit FunctionRequestHandler(RequestFunction function) : m_function(std::move(function)) {}
    KLIB_SC_SEQ_RESULT Invoke(const char* name, const char* param, IKScPlayer* player) override {
        return m_function(name, param, player);
    }

private:
    RequestFunction m_function;
};

// A new handler holding the function.
ref_ptr<KLibScRequestHandler> MakeRequestHandler(RequestFunction function);

class HeadlessTestApp final : public KLibAppBase {
public:
    void DoFrame() override;

    int frames = 0;
    // Runs at the start of every frame with the frame's number (1, 2, …),
    // before the quit request is looked at.
    std::function<void(int frame)> onFrame;
};

// Makes a new headless application the current one and returns it. The
// application manager also takes over the current user-folder source, which a
// test sets again afterwards when it needs its own.
ref_ptr<HeadlessTestApp> MakeHeadlessAppCurrent();

class TestDirector final : public NullDirector {
public:
    // A presented page: copies of the player's page and previous page.
    struct Page {
        ref_ptr<IKCDBNode> page;
        ref_ptr<IKCDBNode> previous;
        std::string Text() const;
    };
    // A command handed to ExecCommand.
    struct Command {
        std::string word;
        std::vector<std::string> params;
        bool query;
    };
    // An effect line of a presented page: the index of that page in `pages`,
    // the command word and its parameters by name.
    struct EffectLine {
        std::size_t page;
        std::string command;
        std::map<std::string, std::string> params;
    };

    // The player is the one PresentPage reads when none was attached.
    explicit TestDirector(IKScPlayer* player = nullptr) : player(player) {}

    // Registers "quit" (its handler returns 2, as the engine director's) and
    // every handler of `handlers`.
    HRESULT Attach(IKScPlayer* attached) override;
    // Recorded only: the request table stays.
    HRESULT Detach() override;
    // Copies the pages, runs the hook, then the page's effect lines in order
    // (see RunEffectLine), one frame, then the pending request once (2 from it
    // ends the page with 2); otherwise the next scripted result, 1 when the
    // script is used up.
    KLIB_SC_SEQ_RESULT PresentPage() override;
    HRESULT SetChapter(const char* chapter) override;
    // Records a copy of the menu, runs one frame and the pending request once
    // (2 from it ends the menu with 2), writes "result/id" = the next scripted
    // id (none when it is kNoMenuChoice) and returns the next scripted result,
    // 1 when the script is used up.
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) override;
    HRESULT PageCheck(IKScPlayer* checked, IKCDBNode* page, IKCDBNode* report) override;
    // Records "sequence/command", "sequence/param" and the flag; the next
    // scripted result, 1 when the script is used up.
    KLIB_SC_SEQ_RESULT ExecCommand(IKCDBNode* page, bool query) override;
    HRESULT RefreshPageFlags() override;

    // The script.
    std::deque<KLIB_SC_SEQ_RESULT> presentResults;
    std::deque<KLIB_SC_SEQ_RESULT> commandResults;
    std::map<std::string, RequestFunction> handlers;
    static constexpr std::int32_t kNoMenuChoice = -0x7FFFFFFF;
    std::deque<std::int32_t> menuChoices;  // ids; 0 when used up
    std::deque<KLIB_SC_SEQ_RESULT> menuResults;
    // Runs in every PresentPage after the pages were copied, before the frame.
    std::function<void(TestDirector& director)> onPresent;

    // The record.
    IKScPlayer* player;  // borrowed: the one attached last, or given
    // "Attach", "Detach", "PresentPage", "EffectLine:w", "SetChapter:x", "ExecCommand:$w",
    // "RefreshPageFlags"
    std::vector<std::string> calls;
    std::vector<Page> pages;
    std::vector<EffectLine> effectLines;
    std::vector<std::string> chapters;
    std::vector<Command> commands;
    std::vector<ref_ptr<IKCDBNode>> menus;  // copies of the menus run

private:
    // Records the line; a "macro" line with a "label" also runs the macro.
    void RunEffectLine(const EffectLine& line);
    // Runs the macro at the label with the arguments "param" gives (split at
    // every comma), on the page shown before the presented one, and then puts
    // the presented page and the local "macro_ref" back. The macro sees both
    // pages under "macro_ref/page/prior" and "macro_ref/page/next"; its changed
    // page becomes the previous page.
    void RunMacro(const std::string& label, const std::string& param);
    KLIB_SC_SEQ_RESULT OnQuit(const char* name, const char* param, IKScPlayer* requester);
};
