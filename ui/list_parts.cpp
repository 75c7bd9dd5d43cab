#include "ui/list_parts.h"

#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "kernel/error_reporter.h"
#include "kernel/ref_ptr.h"
#include "kernel/startup_tables.h"
#include "platform/system/debug_output.h"
#include "platform/system/thread_start.h"

namespace {

std::mutex& ListItemMutex() { return GetStartupTables().listItemMutex; }

void JoinWorkersAtTeardown() { AvgListParts::JoinAllWorkers(); }

// Items whose worker was started and not yet released; main thread only.
// Never destroyed: the start-up set's teardown, which joins and releases
// what is left, runs after the statics made later than the set are gone.
std::vector<ref_ptr<AvgListParts>>& WorkerHolds() {
    static std::vector<ref_ptr<AvgListParts>>* const holds = [] {
        RegisterStartupTeardown(&JoinWorkersAtTeardown);
        return new std::vector<ref_ptr<AvgListParts>>();
    }();
    return *holds;
}

// The references to a held item besides its worker hold.
ULONG HoldersBesidesWorkerHold(AvgListParts& item) {
    const ULONG withProbe = item.AddRef();
    item.Release();
    return withProbe - 2;
}

}  // namespace

AvgListParts::AvgListParts(AvgUICallback callback)
    : AVGPtButton(kTypeLatch, true), m_callback(std::move(callback)) {}

AvgListParts::~AvgListParts() {
    // The worker holds keep a started item alive until it was joined, so
    // this join finds the worker ended; it stays for items never collected.
    if (m_worker.joinable()) m_worker.join();
}

void AvgListParts::RealizeNow() {}

void AvgListParts::Realize() { m_realized = true; }

bool AvgListParts::CanStartRealize() {
    if (m_workerState.load() != kWorkerIdle) return false;
    std::unique_lock<std::mutex> probe(ListItemMutex(), std::try_to_lock);
    return probe.owns_lock();
}

void AvgListParts::OnRealizeFinished() {}

void AvgListParts::RealizeInBackground() {}

bool AvgListParts::t_RealizeStart() {
    if (!CanStartRealize()) return false;
    m_workerState.store(kWorkerStarted);
    try {
        m_worker = platform::StartThread([this] { RealizeThreadProc(); });
    } catch (const std::system_error& error) {
        g_errorReporter.Show("例外発生：AvgListParts::t_RealizeStart\n%s\n%s", error.what(),
                             error.code().message().c_str());
        // Without a thread the step runs here, under the mutex like a worker,
        // so the item is not retried (and the box not shown again) for ever.
        RealizeThreadProc();
        return true;
    }
    HoldForWorker();
    return true;
}

void AvgListParts::HoldForWorker() {
    ref_ptr<AvgListParts> hold;
    hold.ResetCom(this);
    WorkerHolds().push_back(std::move(hold));
}

void AvgListParts::RealizeThreadProc() {
    m_workerState.store(kWorkerStarted);
    {
        std::lock_guard<std::mutex> lock(ListItemMutex());
        RunBackgroundStep();
    }
    // Done only once the mutex is free: a frame that sees this item done may
    // start the next one at once (set under the lock, a descheduled worker
    // made that start fail, and a waiter for the next step waited for ever).
    m_workerState.store(kWorkerDone);
}

void AvgListParts::RunBackgroundStep() {
    try {
        RealizeInBackground();
    } catch (const std::exception& error) {
        platform::WriteDebugOutput(std::string("AvgListParts::RealizeInBackground: ") + error.what());
    } catch (...) {
        platform::WriteDebugOutput("AvgListParts::RealizeInBackground: unknown failure");
    }
}

void AvgListParts::JoinRealize() {
    m_workerState.store(kWorkerJoined);
    if (m_worker.joinable()) m_worker.join();
}

void AvgListParts::Notify(const AvgUICallbackStatus& record) {
    if (!m_callback) return;
    if (record.index == -1 && m_index != -1) {
        AvgUICallbackStatus copy = record;
        copy.index = m_index;
        m_callback(copy);
        return;
    }
    m_callback(record);
}

void AvgListParts::NotifyCommand(const char* name) {
    AvgUICallbackStatus record;
    record.name = name;
    record.index = m_index;
    Notify(record);
}

void AvgListParts::NotifyCommand(const char* name, std::int32_t value) {
    AvgUICallbackStatus record;
    record.name = name;
    record.values = {value};
    record.index = m_index;
    Notify(record);
}

void AvgListParts::NotifyCommand(const char* name, std::int32_t value, const std::string& text) {
    AvgUICallbackStatus record;
    record.name = name;
    record.values = {value};
    record.strings = {text};
    record.index = m_index;
    Notify(record);
}

void AvgListParts::NotifyCommand(const char* name, const std::string& text1, const std::string& text2) {
    AvgUICallbackStatus record;
    record.name = name;
    record.strings = {text1, text2};
    record.index = m_index;
    Notify(record);
}

void AvgListParts::CollectWorkers() {
    std::vector<ref_ptr<AvgListParts>>& holds = WorkerHolds();
    // Released after the walk: an item's destructor must not see the vector
    // being changed under it.
    std::vector<ref_ptr<AvgListParts>> released;
    for (auto it = holds.begin(); it != holds.end();) {
        AvgListParts& item = **it;
        const std::int32_t state = item.GetWorkerState();
        const bool dropped = state == kWorkerDone && HoldersBesidesWorkerHold(item) == 0;
        if (state == kWorkerJoined || dropped) {
            if (dropped) item.JoinRealize();
            released.push_back(std::move(*it));
            it = holds.erase(it);
        } else {
            ++it;
        }
    }
}

void AvgListParts::JoinAllWorkers() {
    std::vector<ref_ptr<AvgListParts>> released = std::move(WorkerHolds());
    WorkerHolds().clear();
    for (ref_ptr<AvgListParts>& item : released) item->JoinRealize();
}

std::size_t AvgListParts::HeldWorkerCount() { return WorkerHolds().size(); }
