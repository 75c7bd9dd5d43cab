#include "ui/sc_window.h"

#include "kernel/error_reporter.h"

KLibScWindow::KLibScWindow() { SetKind(kKindScriptWindow); }

KLibScWindow::~KLibScWindow() = default;

HRESULT KLibScWindow::SetState(const char* name) {
    // Owners wait for the running state to end before they set another; the
    // new one still takes over (and continues the running one's time).
    if (IsBusy()) g_errorReporter.Show("エフェクトの終了を待つ必要があります");
    m_state = name ? name : "";
    m_finish = false;
    return S_OK;
}

const std::string& KLibScWindow::GetState() { return m_state; }

bool KLibScWindow::IsBusy() { return !m_state.empty(); }

HRESULT KLibScWindow::FinishState(std::int32_t) {
    m_finish = true;
    return S_OK;
}

void KLibScWindow::OnState(std::uint32_t) { EndState(); }

void KLibScWindow::Exec() {
    KLibUISprite::Exec();
    if (!IsBusy()) {
        m_timer.Reset(0, 0);
    } else if (m_timer.GetState() == 0) {
        m_timer.Reset(0, 1);
    }
    OnState(m_timer.GetTime());
}

void KLibScWindow::EndState() {
    m_finish = false;
    m_state.clear();
    m_timer.Reset(0, 0);
}
