// Service singletons: the published service of interface I, looked up once and
// kept for the rest of the run.
//
//   IKCounter* clock = KLibIfSingleton<IKCounter>::Get(IID_IKCounter);
//
// The kept pointer belongs to the interface type, not to an identifier: once
// a container is seated, later calls get its service whatever identifier they
// pass. A lookup that found nothing is kept too (null) until the instance
// manager lets every container go at shutdown, or Set replaces it; a lookup
// made while there is no instance manager is not kept at all.
#pragma once

#include "kernel/instance_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"

template <class I>
class KLibIfSingleton {
public:
    // Keeps one reference to the service for the process.
    class SingletonContainer final : public KLibCounted<IKInstance> {
    public:
        // Looks the service up.
        explicit SingletonContainer(const IID& iid) { Lookup(iid); }

        // Looks the service up; when none is published, creates one of class
        // clsid and publishes it under iid.
        SingletonContainer(const IID& iid, const CLSID& clsid) {
            if (Lookup(iid)) return;
            IKInterfaceMng* mng = GetInterfaceMng();
            if (SUCCEEDED(mng->CreateInstance(clsid, m_service.GetOutAddress())) && m_service.IsValid())
                mng->RegisterInstance(iid, m_service.Get());
            else
                m_service.Reset();
        }

        // Publishes object under iid and keeps it.
        SingletonContainer(I* object, const IID& iid) {
            GetInterfaceMng()->RegisterInstance(iid, object);
            m_service.ResetCom(object);
        }

        I* Service() const { return m_service.Get(); }

        // Drops the service and empties the interface's seat when it holds this
        // container. The service stays published.
        HRESULT ReleaseInstance() override {
            m_service.Reset();
            if (s_container.Get() == this) s_container.Reset();
            return S_OK;
        }

    private:
        bool Lookup(const IID& iid) {
            if (FAILED(GetInterfaceMng()->QueryInstance(iid, m_service.GetOutAddress()))) m_service.Reset();
            return m_service.IsValid();
        }

        ref_ptr<I> m_service;
    };

    // The service published under iid, borrowed; null when none. Without an
    // interface manager nothing is kept.
    static I* Get(const IID& iid) {
        if (s_container.IsValid()) return s_container->Service();
        if (!GetInterfaceMng()) return nullptr;
        return Seat(ref_ptr<SingletonContainer>::New(iid));
    }

    // As Get, but a service not published yet is created as class clsid and
    // published under iid.
    static I* Get(const IID& iid, const CLSID& clsid) {
        if (s_container.IsValid()) return s_container->Service();
        if (!GetInterfaceMng()) return nullptr;
        return Seat(ref_ptr<SingletonContainer>::New(iid, clsid));
    }

    // Publishes object under iid and makes it the kept service, letting the
    // former one go.
    static void Set(I* object, const IID& iid) {
        if (!GetInterfaceMng()) return;
        ref_ptr<IKInstanceMng> instanceMng = FindInstanceMng();
        if (s_container.IsValid()) {
            if (instanceMng.IsValid()) instanceMng->RemoveInstance(s_container.Get());
            s_container.Reset();  // a container the instance manager never knew
        }
        s_container = ref_ptr<SingletonContainer>::New(object, iid);
        if (instanceMng.IsValid()) instanceMng->AddInstance(s_container.Get());
    }

private:
    // Without an instance manager (before start-up or while the manager shuts
    // down) nothing would ever let the container go, and a null found then
    // would stay for the rest of the process: the answer is given, not kept.
    static I* Seat(ref_ptr<SingletonContainer> container) {
        ref_ptr<IKInstanceMng> instanceMng = FindInstanceMng();
        if (!instanceMng.IsValid()) return container->Service();
        s_container = container;
        instanceMng->AddInstance(container.Get());
        return container->Service();
    }

    static ref_ptr<IKInstanceMng> FindInstanceMng() {
        ref_ptr<IKInstanceMng> instanceMng;
        if (FAILED(GetInterfaceMng()->QueryInstance(IID_IKInstanceMng, instanceMng.GetOutAddress())))
            instanceMng.Reset();
        return instanceMng;
    }

    static inline ref_ptr<SingletonContainer> s_container;
};
