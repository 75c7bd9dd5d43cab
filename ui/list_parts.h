// The base of every item of a scrolling list: a picture button that knows
// its index in the list, reports through a widget event callback and is
// prepared in two ways. Realize runs on the main thread when the item is
// added or, later, in the list's budgeted pass. The background step
// (RealizeInBackground) runs on a thread of its own while holding the
// list-item mutex, so at most one such step runs at a time in the process;
// OnRealizeFinished then completes it on the main thread before the join.
//
// Worker state: 0 not started, 1 started (waiting for the mutex or working),
// 2 background step done, 3 finished on the main thread and joined.
//
// An item is never destroyed while its worker runs, and always on the main
// thread: a started item is held by the process-wide worker holds until its
// worker was joined; CollectWorkers (run by every list's preparation step)
// releases the holds of joined items, and joins and releases items whose
// only holder is the worker hold (their store dropped them meanwhile).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "ui/pt_button.h"
#include "ui/ui_callback_status.h"

class AvgListParts : public AVGPtButton {
public:
    static constexpr std::int32_t kWorkerIdle = 0;
    static constexpr std::int32_t kWorkerStarted = 1;
    static constexpr std::int32_t kWorkerDone = 2;
    static constexpr std::int32_t kWorkerJoined = 3;

    // A type 0 picture button fired on release, without picture.
    explicit AvgListParts(AvgUICallback callback);
    ~AvgListParts() override;

    // Main thread: sets the realized flag. A replacement that does not set it
    // is called again in every budgeted pass.
    // Main thread: the whole preparation at once, for an item whose data
    // changed after it was shown; nothing here.
    virtual void RealizeNow();
    virtual void Realize();
    // True when the worker was never started and the list-item mutex is free
    // at this moment (only try-locked, released at once).
    virtual bool CanStartRealize();
    // Main thread, once the background step is done; nothing here.
    virtual void OnRealizeFinished();
    // On the worker with the list-item mutex held; nothing here.
    virtual void RealizeInBackground();

    bool IsRealized() const { return m_realized; }
    // Starts the worker when CanStartRealize allows it; false otherwise.
    // When no thread can be made the failure is shown once and the
    // background step runs here on the main thread instead.
    bool t_RealizeStart();
    // Main thread: state 3, then the worker is joined.
    void JoinRealize();
    // Hands the record to the callback; a record without index gets the
    // item's index in a copy.
    void Notify(const AvgUICallbackStatus& record);
    // The one way an item sends a command: a fresh record with the item's
    // index (-1 while it is in no store), handed to Notify.
    void NotifyCommand(const char* name);
    void NotifyCommand(const char* name, std::int32_t value);
    void NotifyCommand(const char* name, std::int32_t value, const std::string& text);
    void NotifyCommand(const char* name, const std::string& text1, const std::string& text2);

    std::int32_t GetWorkerState() const { return m_workerState.load(); }
    std::int32_t GetIndex() const { return m_index; }
    void SetIndex(std::int32_t index) { m_index = index; }

    // Main thread: releases the holds of joined items; joins and releases
    // the items nothing else holds any more.
    static void CollectWorkers();
    // Main thread, at the end of the run: joins every started worker and
    // releases every hold.
    static void JoinAllWorkers();
    // The number of items held for their workers.
    static std::size_t HeldWorkerCount();

protected:
    void SetRealized(bool realized) { m_realized = realized; }

private:
    // The worker's body: the background step under the list-item mutex.
    void RealizeThreadProc();
    // RealizeInBackground, with a failure traced and swallowed so that the
    // item still ends its step.
    void RunBackgroundStep();
    void HoldForWorker();

    bool m_realized = false;
    std::atomic<std::int32_t> m_workerState{kWorkerIdle};
    std::thread m_worker;
    AvgUICallback m_callback;
    std::int32_t m_index = -1;
};
