// The window's procedures and the walk over its hooks.
#include <utility>

#include "device/window/main_window.h"

// Counts the dispatches under way; the outermost one unlinks the entries
// emptied meanwhile when it ends.
class KLibWindow::DispatchScope {
public:
    explicit DispatchScope(KLibWindow& window) : m_window(window) { ++m_window.m_dispatchDepth; }
    ~DispatchScope() {
        if (--m_window.m_dispatchDepth == 0) m_window.UnlinkEmptyHooks();
    }
    // A copy would lower the depth a second time and unlink entries under a running walk.
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    KLibWindow& m_window;
};

// Removing first keeps a hook in the list at most once, so adding it again moves it to the front.
// A running walk is already past the front and does not meet the new entry.
HRESULT KLibWindow::AddHook(IKWindowHook* hook) {
    if (!hook) return S_OK;
    RemoveHook(hook);
    ref_ptr<IKWindowHook> entry;
    entry.ResetCom(hook);
    m_hooks.push_front(std::move(entry));
    return S_OK;
}

HRESULT KLibWindow::RemoveHook(IKWindowHook* hook) {
    if (!hook) return S_OK;
    for (auto it = m_hooks.begin(); it != m_hooks.end();) {
        if (it->Get() != hook) {
            ++it;
        } else if (m_dispatchDepth > 0) {
            // A walk may stand on this entry: empty it, the walk unlinks it.
            it->Reset();
            ++it;
        } else {
            it = m_hooks.erase(it);
        }
    }
    return S_OK;
}

// With no walk under way the list is emptied before the hooks are released. During a dispatch the
// entries stay as empty places, and the outermost DispatchScope unlinks them.
void KLibWindow::ForgetHooks() {
    if (m_dispatchDepth == 0) {
        // Taken out first: a hook's destructor may reach the window.
        std::list<ref_ptr<IKWindowHook>> hooks = std::move(m_hooks);
        m_hooks.clear();
        return;
    }
    for (ref_ptr<IKWindowHook>& entry : m_hooks) entry.Reset();
}

void KLibWindow::UnlinkEmptyHooks() {
    m_hooks.remove_if([](const ref_ptr<IKWindowHook>& entry) { return !entry.IsValid(); });
}

// The inner block closes the scope before the default procedure runs, so messages sent from there
// are not counted as nested in this walk.
platform::LRESULT KLibWindow::WindowProc(UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    {
        DispatchScope scope(*this);
        for (auto it = m_hooks.begin(); it != m_hooks.end();) {
            if (!it->IsValid()) {
                // At depth 1 no outer walk can stand on this entry, so it may go at once; a nested
                // walk only steps over it.
                it = m_dispatchDepth == 1 ? m_hooks.erase(it) : std::next(it);
                continue;
            }
            // The walk's own reference: a hook that removes itself lives
            // until its call has returned.
            const ref_ptr<IKWindowHook> hook = *it;
            KLibWindowCallbackInfo info;
            info.window = this;
            const std::intptr_t result = hook->Invoke(m_handle, message, wParam, lParam, info);
            if (info.handled) return result;
            // Still valid after the call, because removal during a dispatch empties entries and
            // does not erase them.
            ++it;
        }
    }
    if (m_adopted) return platform::CallWindowProc(m_previousProcedure, m_handle, message, wParam, lParam);
    return platform::DefWindowProc(m_handle, message, wParam, lParam);
}

platform::LRESULT KLibWindow::ClassProcedure(platform::HWND window, UINT message, platform::WPARAM wParam,
                                             platform::LPARAM lParam) {
    if (message == platform::WM_CREATE && s_creating) {
        platform::SetWindowLongPtr(window, kClassObjectSlot, reinterpret_cast<platform::LONG_PTR>(s_creating));
        s_creating->m_handle = window;
    }
    auto* object = reinterpret_cast<KLibWindow*>(platform::GetWindowLongPtr(window, kClassObjectSlot));
    if (!object) return platform::DefWindowProc(window, message, wParam, lParam);
    const platform::LRESULT result = object->WindowProc(message, wParam, lParam);
    // Done after the hooks have seen the message, and only for the current window: the object may
    // already hold a newer one.
    if (message == platform::WM_DESTROY && object->m_handle == window) object->m_handle = nullptr;
    return result;
}

// On WM_DESTROY the hooks and the window's own procedure run first. Destroy then restores that
// procedure, so later messages such as WM_NCDESTROY go straight to it.
platform::LRESULT KLibWindow::AdoptionProcedure(platform::HWND window, UINT message, platform::WPARAM wParam,
                                                platform::LPARAM lParam) {
    auto* object = reinterpret_cast<KLibWindow*>(platform::GetWindowLongPtr(window, platform::GWL_USERDATA));
    if (!object) return platform::DefWindowProc(window, message, wParam, lParam);
    const platform::LRESULT result = object->WindowProc(message, wParam, lParam);
    if (message == platform::WM_DESTROY) object->Destroy();
    return result;
}
