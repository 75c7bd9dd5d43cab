/*
 * Hands out heap objects as handles and keeps a mutex-guarded set of the live ones; deletion looks
 * the pointer up there before touching it, so null or an unknown pointer is never dereferenced.
 */
#include "platform/present/gdi_object.h"

#include <mutex>
#include <set>
#include <utility>

namespace platform {

struct GdiObject {
    std::function<void()> release;
};

namespace {

struct Objects {
    std::mutex mutex;
    std::set<GdiObject*> live;
};

Objects& TheObjects() {
    static Objects objects;
    return objects;
}

}  // namespace

HGDIOBJ CreateGdiObject(std::function<void()> release) {
    auto* object = new GdiObject{std::move(release)};
    Objects& objects = TheObjects();
    std::lock_guard lock(objects.mutex);
    objects.live.insert(object);
    return object;
}

bool DeleteObject(HGDIOBJ object) {
    {
        Objects& objects = TheObjects();
        std::lock_guard lock(objects.mutex);
        if (objects.live.erase(object) == 0) return false;
    }
    // Runs after the lock is gone: a release that itself creates or deletes objects would
    // otherwise deadlock on the mutex.
    if (object->release) object->release();
    delete object;
    return true;
}

}  // namespace platform
