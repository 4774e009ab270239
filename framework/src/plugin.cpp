// Entry points, the class factory, the plug-in object's shared count and the host service lookup.
#include "qvframework/qvplugin.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>
#include <vector>

QViCreateProc __CreateProc__ = nullptr;
void* __ModuleMngr__ = nullptr;

namespace {

QVPlugInObject* g_object = nullptr;

// The factories handed out by getFactory(). The host never gives them back; they are freed when
// the library is unloaded.
struct FactoryStore {
    std::mutex mutex;
    std::vector<std::unique_ptr<QVClassFactory>> factories;
    // Objects that are their own factory; destroyed at unload while the application still runs
    // (they may own Qt objects), else left to the process end.
    std::vector<QViClassFactory*> ownFactories;
    ~FactoryStore()
    {
        if (QCoreApplication::instance() && qvDestroyOwnFactory)
            for (QViClassFactory* f : ownFactories)
                qvDestroyOwnFactory(f);
    }
};

FactoryStore& factoryStore()
{
    static FactoryStore store;
    return store;
}

// When the library is unloaded while the application still runs, the module-wide reference is
// given back so that the object is destroyed with its library. After the application object has
// gone, widgets the object may own could not be destroyed safely, so it is left to the process end.
struct ModuleReference {
    ~ModuleReference()
    {
        if (g_object && QCoreApplication::instance())
            g_object->refRelease();
    }
} g_moduleReference;

} // namespace

// Plug-ins that name no object class give none: createInstance answers 2.
__attribute__((weak)) QVPlugInObject* qvCreatePlugInObject()
{
    return nullptr;
}

void __QViInstallCreateHook__(void* moduleManager, QViCreateProc createProc)
{
    __ModuleMngr__ = moduleManager;
    __CreateProc__ = createProc;
}

QViClassFactory* getFactory()
{
    try {
        if (qvCreateOwnFactory) {
            QViClassFactory* own = qvCreateOwnFactory();
            if (own) {
                FactoryStore& store = factoryStore();
                std::lock_guard<std::mutex> lock(store.mutex);
                store.ownFactories.push_back(own);
            }
            return own;
        }
        auto factory = std::unique_ptr<QVClassFactory>(new (std::nothrow) QVClassFactory);
        if (!factory)
            return nullptr;
        FactoryStore& store = factoryStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        store.factories.push_back(std::move(factory));
        return store.factories.back().get();
    } catch (...) {
        return nullptr;
    }
}

QVPlugInObject::~QVPlugInObject()
{
    if (g_object == this)
        g_object = nullptr;
}

void QVPlugInObject::refRelease()
{
    if (--m_refCount == 0) {
        if (g_object == this)
            g_object = nullptr;
        delete this;
    }
}

QVPlugInObject* qvPlugInObject()
{
    return g_object;
}

QViResult createInstance(const QString& name, void** out)
{
    if (!out)
        return QVInterface::QViResultNotAvailable;
    *out = nullptr;
    if (!g_object) {
        g_object = qvCreatePlugInObject();
        if (!g_object)
            return QVInterface::QViResultCreateFailed;
    }
    QVPlugInObject* object = g_object;
    object->refAdd();
    const QViResult result = object->queryInterfaceByName(name, out);
    object->refRelease();
    return result;
}

QViResult qvCreateInterface(const QString& name, void** out, const QString& moduleName)
{
    if (!out)
        return QVInterface::QViResultNotAvailable;
    QViCreateProc proc = __CreateProc__;
    if (!proc)
        return QVInterface::QViResultNotAvailable;
    void* result = nullptr;
    const QViResult r = proc(__ModuleMngr__, name, &result, moduleName);
    if (r == QVInterface::QViResultOk)
        *out = result;
    return r;
}
