#include "ui/sc_window.h"

KLibScWindow::KLibScWindow() { SetKind(kKindScriptWindow); }

KLibScWindow::~KLibScWindow() = default;

HRESULT KLibScWindow::SetState(const char* name) {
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

void KLibScWindow::Exec() {}

void KLibScWindow::EndState() {
    m_finish = false;
    m_state.clear();
    m_timer.Reset(0, 0);
}
