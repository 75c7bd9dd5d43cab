#include "kernel/interface_mng.h"

#include <cstdlib>
#include <utility>

#include "kernel/builtin_classes.h"
#include "kernel/if_singleton.h"
#include "kernel/instance_mng.h"
#include "kernel/service_ids.h"

namespace {

IKInterfaceMng* g_interfaceMng = nullptr;

// The classes the manager's own set-up needs, registered before the built-in ones.
const BuiltinClassRow kSetUpClasses[] = {
    {&CLSID_KLibIfDebug, &MakeBuiltinFactory<KLibIfDebug>},
    {&CLSID_KLibInstanceMng, &MakeBuiltinFactory<KLibInstanceMng>},
};

}  // namespace

// --- KLibModule ------------------------------------------------------------

KLibInterfaceMngClass::KLibModule::~KLibModule() {
    if (m_loadCount > 0) {
        m_loadCount = 0;
        platform::FreeModule(m_handle);
    }
}

HRESULT KLibInterfaceMngClass::KLibModule::Load(const std::string& path) {
    if (m_handle) return S_OK;
    m_handle = platform::LoadModule(path);
    if (!m_handle) return KLIB_E_MODULE_LOAD;
    m_path = path;
    ++m_loadCount;
    return S_OK;
}

// --- KLibInterfaceMngClass -------------------------------------------------

KLibInterfaceMngClass::KLibInterfaceMngClass() : m_delegate(this) {}

KLibInterfaceMngClass::~KLibInterfaceMngClass() {
    if (Delegates()) return;
    // Objects let go below may take and drop a reference to the manager on
    // their way out; that must not bring the count to 0 a second time.
    AddRef();
    ReleaseEverything();
}

// Each table is taken out before it is emptied: a dying object may still
// publish, withdraw or look up through the manager.
void KLibInterfaceMngClass::ReleaseEverything() {
    ref_ptr<IKInstanceMng> instanceMng;
    if (FAILED(QueryInstance(IID_IKInstanceMng, instanceMng.GetOutAddress()))) instanceMng.Reset();

    TakeFactories().clear();
    if (instanceMng.IsValid()) instanceMng->ReleaseAll();
    TakeInstances().clear();
    m_tracker.Reset();
    for (ref_ptr<KLibModule>& module : std::exchange(m_modules, {})) module.Reset();
    instanceMng.Reset();
}

std::unordered_map<KLibGUID, ref_ptr<IKFactory>, KLibGUIDHasher> KLibInterfaceMngClass::TakeFactories() {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    return std::exchange(m_factories, {});
}

std::unordered_map<KLibGUID, ref_ptr<IUnknown>, KLibGUIDHasher> KLibInterfaceMngClass::TakeInstances() {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    return std::exchange(m_instances, {});
}

HRESULT KLibInterfaceMngClass::SetUp() {
    m_delegate = this;
    RegisterBuiltinClassRows(*this, kSetUpClasses);
    RegisterBuiltinClasses();

    RegisterInstance(IID_IKInstanceMng, ref_ptr<KLibInstanceMng>::New().Get());

    if (FAILED(CreateInstance(CLSID_KLibIfDebug, m_tracker.GetOutAddress()))) m_tracker.Reset();
    if (m_tracker.IsValid()) RegisterInstance(IID_IKIfDebug, m_tracker.Get());
    KLibIfSingleton<IKIfDebug>::Get(IID_IKIfDebug);
    return S_OK;
}

HRESULT KLibInterfaceMngClass::RegisterFactory(const CLSID& clsid, IKFactory* factory) {
    if (Delegates()) return m_delegate->RegisterFactory(clsid, factory);
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    const auto [entry, added] = m_factories.try_emplace(KLibGUID(clsid));
    if (added) entry->second.ResetCom(factory);  // null stays an empty entry that blocks the class
    return S_OK;
}

HRESULT KLibInterfaceMngClass::CreateInstance(const CLSID& clsid, void** out) {
    if (Delegates()) return m_delegate->CreateInstance(clsid, out);
    // Held for the creation, so a factory withdrawn meanwhile outlives it;
    // with a holder of this thread's own (a copy would share the table's).
    ref_ptr<IKFactory> factory;
    {
        std::lock_guard<std::mutex> lock(m_tablesMutex);
        const auto found = m_factories.find(KLibGUID(clsid));
        if (found != m_factories.end()) factory.ResetCom(found->second.Get());
    }
    if (!factory) return E_FAIL;
    if (!out) return E_INVALIDARG;
    IUnknown* object = factory->Create();
    if (!object) return KLIB_E_NOTHING_CREATED;
    object->AddRef();
    *out = object;
    return S_OK;
}

IKFactory* KLibInterfaceMngClass::GetFactory(const CLSID& clsid) {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    const auto found = m_factories.find(KLibGUID(clsid));
    return found != m_factories.end() ? found->second.Get() : nullptr;
}

HRESULT KLibInterfaceMngClass::LoadModule(const char* path) {
    if (Delegates()) return m_delegate->LoadModule(path);
    if (!path) return KLIB_E_MODULE_LOAD;

    ref_ptr<KLibModule> module;
    module.Attach(new KLibModule, true);
    const HRESULT loaded = module->Load(path);
    if (FAILED(loaded)) return loaded;
    for (const ref_ptr<KLibModule>& known : m_modules) {
        // Dropping the new object undoes its own load; the module stays loaded once.
        if (known->GetHandle() == module->GetHandle()) return KLIB_S_MODULE_ALREADY_LOADED;
    }

    const auto initProc =
        reinterpret_cast<KLibInterfaceInitProcType>(platform::FindModuleSymbol(module->GetHandle(), "KLibInterfaceInitProc"));
    if (!initProc) return KLIB_E_MODULE_LOAD;
    const HRESULT result = initProc(this);
    // A module that failed may still have registered factories whose code it
    // holds, so it stays loaded until the manager goes, like any other.
    m_modules.push_back(std::move(module));
    return FAILED(result) ? result : S_OK;
}

HRESULT KLibInterfaceMngClass::RegisterInstance(const IID& iid, IUnknown* object) {
    if (Delegates()) return m_delegate->RegisterInstance(iid, object);
    ref_ptr<IUnknown> former;
    if (!object) {
        std::lock_guard<std::mutex> lock(m_tablesMutex);  // let go before `former`
        auto node = m_instances.extract(KLibGUID(iid));
        if (!node.empty()) former = std::move(node.mapped());
        return S_OK;  // the withdrawn object goes after the table is settled
    }
    ref_ptr<IUnknown> held;
    held.ResetCom(object);
    std::lock_guard<std::mutex> lock(m_tablesMutex);  // let go before `former`
    ref_ptr<IUnknown>& entry = m_instances[KLibGUID(iid)];
    former = std::move(entry);
    entry = std::move(held);
    return S_OK;
}

HRESULT KLibInterfaceMngClass::QueryInstance(const IID& iid, void** out) {
    if (Delegates()) return m_delegate->QueryInstance(iid, out);
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    const auto found = m_instances.find(KLibGUID(iid));
    if (found == m_instances.end()) return E_FAIL;
    IUnknown* object = found->second.Get();
    if (!object) return E_FAIL;
    if (!out) return E_INVALIDARG;
    object->AddRef();
    *out = object;
    return S_OK;
}

void* KLibInterfaceMngClass::Alloc(std::size_t size) { return std::malloc(size); }

void KLibInterfaceMngClass::Free(void* memory) { std::free(memory); }

IKIfDebug* KLibInterfaceMngClass::GetIfDebug() { return m_tracker.Get(); }

// --- Process-wide functions ------------------------------------------------

HRESULT CreateInterfaceMng() {
    if (g_interfaceMng) return E_FAIL;
    auto* mng = new KLibInterfaceMngClass;
    mng->AddRef();
    g_interfaceMng = mng;
    const HRESULT result = mng->SetUp();
    return FAILED(result) ? result : S_OK;
}

HRESULT SetInterfaceMng(IKInterfaceMng* mng) {
    if (g_interfaceMng) return E_FAIL;
    g_interfaceMng = mng;
    return S_OK;
}

HRESULT ReleaseInterfaceMng() {
    if (g_interfaceMng) {
        g_interfaceMng->Release();
        g_interfaceMng = nullptr;
    }
    return S_OK;
}

IKInterfaceMng* GetInterfaceMng() { return g_interfaceMng; }

HRESULT LoadModulesByPattern(const std::string& pattern) {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng) return E_FAIL;
    const std::vector<std::string> files = platform::FindFiles(pattern);
    bool anyLoaded = false;
    for (const std::string& file : files) {
        if (SUCCEEDED(mng->LoadModule(file.c_str()))) anyLoaded = true;
    }
    return anyLoaded ? S_OK : E_FAIL;
}

KLibInterfaceMng::KLibInterfaceMng() : m_created(SUCCEEDED(CreateInterfaceMng())) {}

KLibInterfaceMng::~KLibInterfaceMng() {
    if (m_created) ReleaseInterfaceMng();
}

extern "C" HRESULT KLibInterfaceInitProc(IKInterfaceMng* mng) {
    if (GetInterfaceMng()) {
        RegisterBuiltinClasses();  // the earlier registrations stay
        return E_FAIL;
    }
    if (!mng) return E_INVALIDARG;
    SetInterfaceMng(mng);
    RegisterBuiltinClasses();
    return S_OK;
}
