// The interface manager: the process-wide registry through which objects are
// made by class identifier and long-lived services are found by interface
// identifier. It also loads modules that bring further factories, and keeps
// the resource tracker and the instance manager that ends every service
// singleton at shutdown.
//
// One manager serves the process. The program entry creates it first (through
// the scope object KLibInterfaceMng) and releases it last. The tables key an
// identifier by its 32-bit hash alone (KLibGUID).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/factory.h"
#include "kernel/guid.h"
#include "kernel/if_debug.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/module.h"

// LoadModule found the module loaded already; nothing was added.
inline constexpr HRESULT KLIB_S_MODULE_ALREADY_LOADED = 0x41200;
// The class's factory made nothing.
inline constexpr HRESULT KLIB_E_NOTHING_CREATED = static_cast<HRESULT>(0x80041202u);
// The module file cannot be loaded or lacks "KLibInterfaceInitProc".
inline constexpr HRESULT KLIB_E_MODULE_LOAD = static_cast<HRESULT>(0x80041210u);

struct IKInterfaceMng : IUnknown {
    // The first factory registered for a class stays; later ones are ignored
    // (not referenced). A null factory blocks the class for good. 0.
    virtual HRESULT RegisterFactory(const CLSID& clsid, IKFactory* factory) = 0;
    // Makes an object with the class's factory and writes it, with its first
    // reference, as an IUnknown* to *out (ref_ptr<T>::GetOutAddress gives such
    // an address). E_FAIL without a factory, KLIB_E_NOTHING_CREATED when the
    // factory makes nothing; *out is untouched on failure.
    virtual HRESULT CreateInstance(const CLSID& clsid, void** out) = 0;
    // Borrowed; null when none.
    virtual IKFactory* GetFactory(const CLSID& clsid) = 0;
    // Loads a module by absolute path inside the program's folder and lets it
    // register its factories: 0, KLIB_S_MODULE_ALREADY_LOADED, KLIB_E_MODULE_LOAD
    // or the module's own failure.
    virtual HRESULT LoadModule(const char* path) = 0;
    // Publishes object under iid (holding a reference), replacing and letting
    // go whatever was there; a null object withdraws the service. 0.
    virtual HRESULT RegisterInstance(const IID& iid, IUnknown* object) = 0;
    // Writes the published object with a new reference as an IUnknown* to
    // *out; E_FAIL when nothing is published under iid.
    virtual HRESULT QueryInstance(const IID& iid, void** out) = 0;
    // The program's heap, shared with loaded modules.
    virtual void* Alloc(std::size_t size) = 0;
    virtual void Free(void* memory) = 0;
    // Borrowed.
    virtual IKIfDebug* GetIfDebug() = 0;
};

class KLibInterfaceMngClass final : public KLibCounted<IKInterfaceMng> {
public:
    // One loaded module file.
    class KLibModule : public KLibObject {
    public:
        KLibModule() = default;
        ~KLibModule() override;  // unloads the file when this object loaded it
        KLibModule(const KLibModule&) = delete;
        KLibModule& operator=(const KLibModule&) = delete;

        virtual platform::ModuleHandle GetHandle() const { return m_handle; }

        // 0 when loaded (or when this object holds a file already),
        // KLIB_E_MODULE_LOAD when the file cannot be loaded.
        HRESULT Load(const std::string& path);
        const std::string& Path() const { return m_path; }

    private:
        std::string m_path;
        std::int32_t m_loadCount = 0;
        platform::ModuleHandle m_handle = nullptr;
    };

    KLibInterfaceMngClass();
    // Lets go, in this order: the factories, every service singleton (the
    // newest first), the published instances, the tracker, the modules (in
    // loading order), the instance manager.
    ~KLibInterfaceMngClass() override;

    // Registers the tracker's and the instance manager's factories and the
    // built-in classes, then publishes an instance manager and a tracker.
    // Run once, right after the manager became the process-wide one.
    HRESULT SetUp();

    HRESULT RegisterFactory(const CLSID& clsid, IKFactory* factory) override;
    HRESULT CreateInstance(const CLSID& clsid, void** out) override;
    IKFactory* GetFactory(const CLSID& clsid) override;
    HRESULT LoadModule(const char* path) override;
    HRESULT RegisterInstance(const IID& iid, IUnknown* object) override;
    HRESULT QueryInstance(const IID& iid, void** out) override;
    void* Alloc(std::size_t size) override;
    void Free(void* memory) override;
    IKIfDebug* GetIfDebug() override;

private:
    // Calls that another manager answers when one is set as the delegate.
    bool Delegates() const { return m_delegate != nullptr && m_delegate != this; }
    void ReleaseEverything();
    // The table, emptied under the lock; its objects go with the result.
    std::unordered_map<KLibGUID, ref_ptr<IKFactory>, KLibGUIDHasher> TakeFactories();
    std::unordered_map<KLibGUID, ref_ptr<IUnknown>, KLibGUIDHasher> TakeInstances();

    // Guards the two tables: list-item workers create objects (picture
    // loaders, pictures) while the main thread publishes and withdraws
    // services. Held only around a table's own change or look-up, never
    // while an object is created or let go, which may call back in.
    std::mutex m_tablesMutex;
    std::unordered_map<KLibGUID, ref_ptr<IKFactory>, KLibGUIDHasher> m_factories;
    std::vector<ref_ptr<KLibModule>> m_modules;  // in loading order
    std::unordered_map<KLibGUID, ref_ptr<IUnknown>, KLibGUIDHasher> m_instances;
    ref_ptr<IKIfDebug> m_tracker;
    IKInterfaceMng* m_delegate;
};

// Creates the process-wide manager and sets it up. E_FAIL when one exists.
HRESULT CreateInterfaceMng();
// Makes the given manager the process-wide one without taking a reference.
// E_FAIL when one exists.
HRESULT SetInterfaceMng(IKInterfaceMng* mng);
// Releases the process-wide manager; the pointer is cleared only afterwards,
// so the manager's teardown still finds it. 0.
HRESULT ReleaseInterfaceMng();
// The process-wide manager, borrowed; null outside its lifetime.
IKInterfaceMng* GetInterfaceMng();

// Loads every module matching a wildcard pattern ("*" and "?" in the file
// name) through the process-wide manager. 0 when at least one loaded, E_FAIL
// when nothing matched or nothing loaded.
HRESULT LoadModulesByPattern(const std::string& pattern);

// Creates the process-wide manager for its lifetime.
class KLibInterfaceMng : public KLibObject {
public:
    KLibInterfaceMng();
    // Releases the manager this object created; one that existed before it
    // stays.
    ~KLibInterfaceMng() override;
    KLibInterfaceMng(const KLibInterfaceMng&) = delete;
    KLibInterfaceMng& operator=(const KLibInterfaceMng&) = delete;

private:
    bool m_created;
};

// Exported by the program and by every module built on the engine; the
// manager's LoadModule calls a module's. Without a manager the process adopts
// the given one (no reference taken), registers the built-in classes into it
// and returns 0. With a manager it registers the built-in classes that are
// missing there and returns E_FAIL.
extern "C" __attribute__((visibility("default"))) HRESULT KLibInterfaceInitProc(IKInterfaceMng* mng);
using KLibInterfaceInitProcType = HRESULT (*)(IKInterfaceMng* mng);
