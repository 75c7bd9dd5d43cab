// The jump list committed on a worker: the start-up's first commit writes the
// entry and the icons, each synced to disk on a first run, which would
// otherwise hold the first frame back.
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/system/exit_hold.h"
#include "platform/desktop/jump_list.h"

namespace platform {
namespace {

class WorkerJumpList final : public JumpListBackend {
public:
    explicit WorkerJumpList(std::unique_ptr<JumpListBackend> inner) : m_inner(std::move(inner)) {}

    // Every list handed over is written before the inner backend goes.
    ~WorkerJumpList() override { WaitForCommits(); }

    void Prepare(const JumpListLauncher& launcher) override {
        WaitForCommits();
        m_inner->Prepare(launcher);
    }

    bool BeginList(std::vector<std::u16string>& removed) override {
        WaitForCommits();
        return m_inner->BeginList(removed);
    }

    // This list is handed over; what is answered is whether the lists
    // handed over before it were stored, as far as known by now.
    bool CommitList(const std::vector<JumpListGroup>& groups) override {
        const bool earlierStored = !m_failed->exchange(false);
        try {
            // Each commit waits for the one before it: the files end as the
            // last list has them.
            m_committed = std::async(std::launch::async,
                                     HoldExitDuring([inner = m_inner.get(), failed = m_failed,
                                                     before = std::move(m_committed), groups]() mutable {
                                         if (before.valid()) before.wait();
                                         if (!inner->CommitList(groups)) failed->store(true);
                                     }));
            return earlierStored;
        } catch (const std::system_error&) {
            // No thread to be had: written here.
            const bool stored = FinishCommits() && earlierStored;
            return m_inner->CommitList(groups) && stored;
        }
    }

    bool FinishCommits() override {
        WaitForCommits();
        return !m_failed->exchange(false);
    }

private:
    void WaitForCommits() {
        if (!m_committed.valid()) return;
        try {
            m_committed.get();
        } catch (...) {
            // The list's own write threw: it was not stored.
            m_failed->store(true);
        }
    }

    std::unique_ptr<JumpListBackend> m_inner;
    // The last list handed over; it waits for the ones before it.
    std::future<void> m_committed;
    // A list handed over failed to be written and no answer has said so yet;
    // shared with the workers, which may outlive a moved-from future.
    std::shared_ptr<std::atomic<bool>> m_failed = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::unique_ptr<JumpListBackend> CommitOnAWorker(std::unique_ptr<JumpListBackend> inner) {
    if (!inner) return inner;
    return std::make_unique<WorkerJumpList>(std::move(inner));
}

}  // namespace platform
