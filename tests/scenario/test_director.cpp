#include "tests/scenario/test_director.h"

#include "kernel/app_manager.h"
#include "scenario/run_frame.h"
#include "scenario/sc_records.h"

namespace {

ref_ptr<IKCDBNode> CopyOf(IKCDBNode* node) {
    ref_ptr<IKCDBNode> copy = klib_scenario::NewSettingsNode();
    if (copy && node) copy->Copy(node);
    return copy;
}

std::string TextAt(IKCDBNode* node, const char* path) {
    IKCDBData* value = node ? node->GetData(path) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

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
    if (!attached) return S_OK;
    attached->RegisterRequest("quit", MakeCallback(this, &TestDirector::OnQuit).Get());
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
    if (onPresent) onPresent(*this);
    klib_scenario::RunFrame();
    if (player && player->RunPendingRequest() == kScResultQuit) return kScResultQuit;
    return NextResult(presentResults);
}

HRESULT TestDirector::SetChapter(const char* chapter) {
    const std::string name = chapter ? chapter : "";
    calls.push_back("SetChapter:" + name);
    chapters.push_back(name);
    return S_OK;
}

KLIB_SC_SEQ_RESULT TestDirector::RunMenu(IKCDBNode* menu) {
    calls.push_back("RunMenu");
    menus.push_back(CopyOf(menu));
    klib_scenario::RunFrame();
    if (player && player->RunPendingRequest() == kScResultQuit) return kScResultQuit;
    std::int32_t choice = 0;
    if (!menuChoices.empty()) {
        choice = menuChoices.front();
        menuChoices.pop_front();
    }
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
    calls.push_back("ExecCommand:" + command.word);
    commands.push_back(std::move(command));
    return NextResult(commandResults);
}

KLIB_SC_SEQ_RESULT TestDirector::OnQuit(const char*, const char*, IKScPlayer*) { return kScResultQuit; }
