// The job that feeds a streamed sound, under the sound device's private job
// tree: joining the tree begins the stream, each frame services it until it
// has ended (the job then leaves the tree), and leaving the tree ends it.
// The stream holds the job, not the other way round: the job only points at
// its stream until the stream lets it go.
#pragma once

#include "kernel/job.h"

class KLibPcmStream;

class KLibPcmStreamJob final : public KLibJob {
public:
    explicit KLibPcmStreamJob(KLibPcmStream* stream) : m_stream(stream) {}

    void OnActivate() override;
    void Exec() override;
    void KillThread() override;

    // After this the job touches its stream no more.
    void ForgetStream() { m_stream = nullptr; }
    KLibPcmStream* GetStream() const { return m_stream; }

private:
    KLibPcmStream* m_stream;
};
