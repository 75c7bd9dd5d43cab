// The jump list committed on a worker: the start-up's first commit writes the
// entry and the icons, each synced to disk on a first run, which would
// otherwise hold the first frame back.
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/exit_hold.h"
#include "platform/jump_list.h"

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

    bool CommitList(const std::vector<JumpListGroup>& groups) override {
        try {
            // Each commit waits for the one before it: the files end as the
            // last list has them.
            m_committed = std::async(std::launch::async,
                                     HoldExitDuring([inner = m_inner.get(), before = std::move(m_committed),
                                                     groups]() mutable {
                                         if (before.valid()) before.wait();
                                         inner->CommitList(groups);
                                     }));
            return true;
        } catch (const std::system_error&) {
            // No thread to be had: written here.
            WaitForCommits();
            return m_inner->CommitList(groups);
        }
    }

private:
    void WaitForCommits() {
        if (!m_committed.valid()) return;
        try {
            m_committed.get();
        } catch (...) {
            // A list that could not be written is not reported (see above).
        }
    }

    std::unique_ptr<JumpListBackend> m_inner;
    // The last list handed over; it waits for the ones before it.
    std::future<void> m_committed;
};

}  // namespace

std::unique_ptr<JumpListBackend> CommitOnAWorker(std::unique_ptr<JumpListBackend> inner) {
    if (!inner) return inner;
    return std::make_unique<WorkerJumpList>(std::move(inner));
}

}  // namespace platform
