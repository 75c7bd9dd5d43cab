// Named requests: a name and a parameter posted by menus, keys, buttons and
// the "$request" command, run later through the handler registered under the
// name, only where a wait calls RunPendingRequest in the outermost loop.
//
// Three slots: pending (waiting to run; a new post replaces it), running (its
// handler runs now; the guard against running another one inside it) and
// queued (posted with QueueRequest while a handler ran; it becomes pending at
// a later call).
#include "kernel/string_util.h"
#include "platform/system/debug_output.h"
#include "scenario/scenario.h"

namespace {

std::string TextOrEmpty(const char* text) { return text ? text : ""; }

// Empties the running slot however the handler leaves.
class RunningSlot {
public:
    RunningSlot(KLibScenario::RequestSlot& slot, KLibScenario::RequestSlot request) : m_slot(slot) {
        m_slot = std::move(request);
    }
    ~RunningSlot() { m_slot = {}; }
    RunningSlot(const RunningSlot&) = delete;
    RunningSlot& operator=(const RunningSlot&) = delete;

private:
    KLibScenario::RequestSlot& m_slot;
};

}  // namespace

HRESULT KLibScenario::PostRequest(const char* name, const char* param) {
    if (!name || !*name || !m_requestsEnabled || IsRequestDisabled(name)) return S_OK;
    m_pendingRequest = {name, TextOrEmpty(param)};
    return S_OK;
}

HRESULT KLibScenario::SetRequestsEnabled(bool enabled) {
    m_requestsEnabled = enabled;
    return S_OK;
}

HRESULT KLibScenario::SetRequestDisabled(const char* name, bool disabled) {
    const auto entry = m_requests.find(TextOrEmpty(name));
    if (entry == m_requests.end()) return E_FAIL;
    entry->second.disabled = disabled;
    return S_OK;
}

bool KLibScenario::IsRequestDisabled(const char* name) {
    const auto entry = m_requests.find(TextOrEmpty(name));
    return entry != m_requests.end() && entry->second.disabled;
}

bool KLibScenario::AreRequestsEnabled() { return m_requestsEnabled; }

const char* KLibScenario::GetPendingRequest() {
    if (m_pendingRequest.name.empty() || IsRequestRunning()) return nullptr;
    return m_pendingRequest.name.c_str();
}

HRESULT KLibScenario::ClearPendingRequest() {
    m_pendingRequest = {};
    return S_OK;
}

// Only the outermost loop runs requests: never inside a macro call or a
// memory replay, never between runs.
bool KLibScenario::IsRequestSafePoint() const { return m_execCount == 1; }

bool KLibScenario::HasRunnableRequest() { return IsRequestSafePoint() && GetPendingRequest() != nullptr; }

KLIB_SC_SEQ_RESULT KLibScenario::RunPendingRequest() {
    if (!IsRequestSafePoint()) return 1;
    if (GetPendingRequest()) {
        RequestSlot request = std::move(m_pendingRequest);
        m_pendingRequest = {};
        // The handler is held for the call: it may unregister itself, or a new
        // attach may replace it, while it runs.
        ref_ptr<KLibScRequestHandler> handler;
        if (const auto entry = m_requests.find(request.name); entry != m_requests.end())
            handler = entry->second.handler;
        const std::string name = request.name;
        const std::string param = request.param;
        RunningSlot running(m_runningRequest, std::move(request));
        if (handler) return handler->Invoke(name.c_str(), param.c_str(), this);
        // An unknown name is no error for the caller: dropped with the result 0.
        platform::WriteDebugOutput(
            FormatString("未定義のリクエストがコールされました（%s :%s）", name.c_str(), param.c_str()));
        return 0;
    }
    // A request queued while a handler ran moves up; it runs at a later call.
    if (GetQueuedRequest()) {
        m_pendingRequest = m_queuedRequest;
        ClearQueuedRequest();
    }
    return 1;
}

bool KLibScenario::IsRequestWaiting() { return !m_pendingRequest.name.empty() || !m_queuedRequest.name.empty(); }

bool KLibScenario::IsRequestRunning() { return !m_runningRequest.name.empty(); }

HRESULT KLibScenario::RegisterRequest(const char* name, KLibScRequestHandler* handler) {
    const std::string key = TextOrEmpty(name);
    if (!handler) {
        m_requests.erase(key);
        return S_OK;
    }
    RequestEntry entry;
    entry.handler.ResetCom(handler);
    m_requests[key] = std::move(entry);
    return S_OK;
}

HRESULT KLibScenario::QueueRequest(const char* name, const char* param) {
    if (!IsRequestRunning()) return PostRequest(name, param);
    if (!name || !*name || !m_requestsEnabled || IsRequestDisabled(name)) return S_OK;
    m_queuedRequest = {name, TextOrEmpty(param)};
    return S_OK;
}

const char* KLibScenario::GetQueuedRequest() {
    return m_queuedRequest.name.empty() ? nullptr : m_queuedRequest.name.c_str();
}

HRESULT KLibScenario::ClearQueuedRequest() {
    m_queuedRequest = {};
    return S_OK;
}
