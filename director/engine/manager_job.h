// The director's system-key job: hangs under the scene sprite while the
// director is started. This simple form does nothing in its frame.
#pragma once

#include "director/engine/sc_director.h"
#include "kernel/job.h"

class KLibScDirector::ManagerJob : public KLibJob {
public:
    // The director is borrowed: it owns the job.
    explicit ManagerJob(KLibScDirector* director) : m_director(director) {}

    KLibScDirector* GetDirector() const { return m_director; }

private:
    KLibScDirector* m_director;
};
