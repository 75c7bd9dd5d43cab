#include "kernel/app_base.h"

#include "kernel/app_exception.h"
#include "kernel/app_manager.h"

HRESULT KLibAppBase::Run() {
    m_running = 1;
    RegisterAppWithManager(this);
    // The quit request ends the run wherever it is thrown, unwound from
    // however deep a wait: from Initialize it skips Main, and from Terminate
    // it ends the teardown step it interrupted. Terminate runs once.
    try {
        Initialize();
        Main();
    } catch (const KLibAppQuitException&) {
    }
    try {
        Terminate();
    } catch (const KLibAppQuitException&) {
    }
    IKApp* current = GetApp();
    if (current && current->IsRunning()) current->Quit(0);
    ClearCurrentApp();
    m_running = 0;
    return S_OK;
}

namespace {

int g_quitHolds = 0;

}  // namespace

KLibQuitHold::KLibQuitHold() { ++g_quitHolds; }

KLibQuitHold::~KLibQuitHold() { --g_quitHolds; }

bool KLibQuitHold::IsHeld() { return g_quitHolds > 0; }

void KLibAppBase::DoFrame() {
    // A frame run inside the question itself does not ask again; one run
    // under a hold leaves the quit to the first frame after it.
    if (!m_quitRequested || m_confirmingQuit || KLibQuitHold::IsHeld()) return;
    // Frames run while the run unwinds (the teardown's own) throw at once.
    if (!m_quitConfirmed) {
        m_confirmingQuit = true;
        bool quit = true;
        try {
            quit = ConfirmQuit();
        } catch (...) {
            m_confirmingQuit = false;
            throw;
        }
        m_confirmingQuit = false;
        if (!quit && !m_sessionEnding) {
            m_quitRequested = 0;
            return;
        }
        m_quitConfirmed = true;
    }
    throw KLibAppQuitException();
}

void KLibAppBase::Quit(std::uint32_t) { m_quitRequested = 1; }

void KLibAppBase::EndSession() {
    m_sessionEnding = true;
    m_quitRequested = 1;
}

std::uint8_t KLibAppBase::SetUserFlag(std::uint8_t flag) {
    m_userFlag = flag;
    return flag;
}

void KLibAppBase::SetCommandLine(const char* commandLine) { m_commandLine = commandLine ? commandLine : ""; }
