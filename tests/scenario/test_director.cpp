/*
 * Plays the director's part for the player in tests, with nothing shown on a screen. It notes
 * calls by name, keeps copies of the pages and menus it is given, and answers with results that
 * the test queued beforehand. PresentPage() also acts: it runs the page's effect lines, then a
 * frame, then a pending request. A "macro" line starts a nested run of the player through
 * RunMacro(), which puts the page nodes back in order afterwards. Attach() must come first, as it
 * stores the player and registers the request handlers.
 */
#include "tests/scenario/test_director.h"

#include "kernel/app_manager.h"
#include "scenario/cell_parser.h"
#include "scenario/run_frame.h"
#include "scenario/sc_records.h"

namespace {

// The player goes on changing its nodes, so records need a copy. A null source gives an empty
// node, not a null reference.
ref_ptr<IKCDBNode> CopyOf(IKCDBNode* node) {
    ref_ptr<IKCDBNode> copy = klib_scenario::NewSettingsNode();
    if (copy && node) copy->Copy(node);
    return copy;
}

std::string TextAt(IKCDBNode* node, const char* path) {
    // The type is checked before the cast. A missing value, or one that isn't a string, reads as
    // an empty text.
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

// The parameters of an effect line's "param" node, by name.
std::map<std::string, std::string> EffectParams(IKCDBNode* line) {
    std::map<std::string, std::string> params;
    IKCDBNode* node = line ? line->FindNode("param") : nullptr;
    if (!node) return params;
    node->ForEachData([&params](IKCDBData* value) {
        // Values of other types are left out.
        if (value->GetType() == CDB_TYPE_STRING) params[value->GetName()] = static_cast<IKCDBDataString*>(value)->Get();
    });
    return params;
}

// Replaces the target's content with a copy of the source's.
void CopyInto(IKCDBNode* target, IKCDBNode* source) {
    if (target && source) target->Copy(source);
}

// Takes the next queued result out of the caller's queue, or gives 1 once the queue is empty.
KLIB_SC_SEQ_RESULT NextResult(std::deque<KLIB_SC_SEQ_RESULT>& script) {
    if (script.empty()) return 1;
    const KLIB_SC_SEQ_RESULT result = script.front();
    script.pop_front();
    return result;
}

}  // namespace

ref_ptr<KLibScRequestHandler> MakeRequestHandler(RequestFunction function) {
    ref_ptr<KLibScRequestHandler> handler;
    handler.ResetCom(new FunctionRequestHandler(std::move(function)));
    return handler;
}

void HeadlessTestApp::DoFrame() {
    ++frames;
    // The counter is raised first, so the first frame is reported as 1, and the hook runs before
    // the base class does its frame.
    if (onFrame) onFrame(frames);
    KLibAppBase::DoFrame();
}

ref_ptr<HeadlessTestApp> MakeHeadlessAppCurrent() {
    ref_ptr<HeadlessTestApp> app = ref_ptr<HeadlessTestApp>::New();
    RegisterAppWithManager(app.Get());
    return app;
}

std::string TestDirector::Page::Text() const { return TextAt(page.Get(), "text/text"); }

HRESULT TestDirector::Attach(IKScPlayer* attached) {
    calls.push_back("Attach");
    player = attached;
    // A null player is stored and noted, but there is nothing to register with.
    if (!attached) return S_OK;
    attached->RegisterRequest("quit", MakeCallback(this, &TestDirector::OnQuit).Get());
    // Handlers are handed over only here, so a test has to fill the map before the player
    // attaches.
    for (const auto& [name, function] : handlers)
        attached->RegisterRequest(name.c_str(), MakeRequestHandler(function).Get());
    return S_OK;
}

HRESULT TestDirector::Detach() {
    calls.push_back("Detach");
    return S_OK;
}

KLIB_SC_SEQ_RESULT TestDirector::PresentPage() {
    calls.push_back("PresentPage");
    pages.push_back({CopyOf(player ? player->GetPageNode() : nullptr),
                     CopyOf(player ? player->GetPrevPageNode() : nullptr)});
    // Kept as an index because the hook or a macro may cause more pages to be added, after which
    // the last entry is no longer this one.
    const std::size_t presented = pages.size() - 1;
    if (onPresent) onPresent(*this);
    // Read from the copy: a macro run below rebuilds the player's page.
    IKCDBNode* page = pages[presented].page.Get();
    // Lines are numbered from 0 and the first gap ends the loop: with 0, 1 and 3 present, only 0
    // and 1 run.
    for (std::int32_t k = 0; page; ++k) {
        IKCDBNode* line = page->FindNode(("effect/line/" + std::to_string(k)).c_str());
        if (!line) break;
        RunEffectLine({presented, TextAt(line, "command"), EffectParams(line)});
    }
    klib_scenario::RunFrame();
    // A quit request wins over the queued result, which stays in the queue.
    if (player && player->RunPendingRequest() == kScResultQuit) return kScResultQuit;
    return NextResult(presentResults);
}

void TestDirector::RunEffectLine(const EffectLine& line) {
    calls.push_back("EffectLine:" + line.command);
    effectLines.push_back(line);
    if (line.command != "macro") return;
    const auto label = line.params.find("label");
    // The line is already recorded here, so a macro line without a label shows up in the records
    // but runs nothing.
    if (label == line.params.end()) return;
    const auto param = line.params.find("param");
    RunMacro(label->second, param == line.params.end() ? std::string() : param->second);
}

void TestDirector::RunMacro(const std::string& label, const std::string& param) {
    if (!player || !player->GetLocalNode() || !player->GetPageNode()) return;
    IKCDBNode* local = player->GetLocalNode();
    // Saved before the next lines overwrite "macro_ref", so that a macro started inside another
    // one gives the outer one its references back.
    const ref_ptr<IKCDBNode> savedReferences = CopyOf(local->GetOrCreateNode("macro_ref"));
    CopyInto(local->GetOrCreateNode("macro_ref/page/prior"), player->GetPrevPageNode());
    CopyInto(local->GetOrCreateNode("macro_ref/page/next"), player->GetPageNode());
    // The page has to be copied first, since the next line replaces it with the previous page,
    // from which the macro starts.
    const ref_ptr<IKCDBNode> presentedPage = CopyOf(player->GetPageNode());
    CopyInto(player->GetPageNode(), player->GetPrevPageNode());

    player->CallMacro(nullptr, label.c_str(), SplitAtCommas(param.c_str()));

    // The nodes are asked for again: the nested run may have replaced them.
    CopyInto(player->GetPrevPageNode(), player->GetPageNode());
    // The page the macro left has just become the previous page, and only now may the presented
    // page return. With previous page P, presented page N and macro result M, the player ends with
    // M and N; the other order would lose M.
    CopyInto(player->GetPageNode(), presentedPage.Get());
    if (IKCDBNode* after = player->GetLocalNode()) CopyInto(after->GetOrCreateNode("macro_ref"), savedReferences.Get());
}

HRESULT TestDirector::SetChapter(const char* chapter) {
    const std::string name = chapter ? chapter : "";
    calls.push_back("SetChapter:" + name);
    chapters.push_back(name);
    return S_OK;
}

KLIB_SC_SEQ_RESULT TestDirector::RunMenu(IKCDBNode* menu) {
    calls.push_back("RunMenu");
    // Copied before the choice is written below, so the recorded menu shows what the player passed
    // in.
    menus.push_back(CopyOf(menu));
    klib_scenario::RunFrame();
    if (player && player->RunPendingRequest() == kScResultQuit) return kScResultQuit;
    std::int32_t choice = 0;
    if (!menuChoices.empty()) {
        choice = menuChoices.front();
        menuChoices.pop_front();
    }
    // Without a queued choice the result is 0. The value kNoMenuChoice leaves "result/id"
    // untouched.
    if (menu && choice != kNoMenuChoice) menu->SetLong("result/id", choice);
    return NextResult(menuResults);
}

HRESULT TestDirector::PageCheck(IKScPlayer*, IKCDBNode*, IKCDBNode*) {
    calls.push_back("PageCheck");
    return S_OK;
}

KLIB_SC_SEQ_RESULT TestDirector::ExecCommand(IKCDBNode* page, bool query) {
    Command command{TextAt(page, "sequence/command"), {}, query};
    IKCDBData* value = page ? page->GetData("sequence/param") : nullptr;
    if (value && value->GetType() == CDB_TYPE_STRING_ARRAY) {
        auto* params = static_cast<IKCDBDataStringArray*>(value);
        for (std::int32_t i = 0; i < params->GetCount(); ++i) command.params.emplace_back(params->Get(i));
    }
    // The word is read before the next line moves the command away.
    calls.push_back("ExecCommand:" + command.word);
    commands.push_back(std::move(command));
    return NextResult(commandResults);
}

HRESULT TestDirector::RefreshPageFlags() {
    calls.push_back("RefreshPageFlags");
    return S_OK;
}

KLIB_SC_SEQ_RESULT TestDirector::OnQuit(const char*, const char*, IKScPlayer*) { return kScResultQuit; }
