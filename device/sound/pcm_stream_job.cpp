/*
 * Passes the job tree's callbacks on to the stream and clears its pointer when killed, so later
 * callbacks do nothing.
 */
#include "device/sound/pcm_stream_job.h"

#include "device/sound/pcm_stream.h"

void KLibPcmStreamJob::OnActivate() {
    if (m_stream) m_stream->Begin();
}

void KLibPcmStreamJob::Exec() {
    if (m_stream && !m_stream->Step()) Detach();
}

void KLibPcmStreamJob::KillThread() {
    KLibJob::KillThread();
    if (!m_stream) return;
    m_stream->End();
    m_stream = nullptr;
}
