// The plug-in side of the host contract, compiled into every application plug-in:
//  - the exported entry points __QViInstallCreateHook__ and getFactory and the exported data
//    __CreateProc__ and __ModuleMngr__;
//  - the plug-in object base with the one reference count that all interfaces of the object share;
//  - createInstance, which builds the library's one plug-in object on first use;
//  - the host service lookup, and QVService, which releases the service when the operation ends.
//
// A plug-in names its object class once with QV_PLUGIN_OBJECT(Class) in one of its sources.
#pragma once

#include "qviunknown.h"

#include <QString>

#include <new>

#define QV_EXPORT_C extern "C" __attribute__((visibility("default")))

QV_EXPORT_C void __QViInstallCreateHook__(void* moduleManager, QViCreateProc createProc);
QV_EXPORT_C QViClassFactory* getFactory();
QV_EXPORT_C QViCreateProc __CreateProc__;
QV_EXPORT_C void* __ModuleMngr__;

// Base of a plug-in object. Every interface of the object forwards addRef, release and
// queryInterface here (QV_PLUGIN_UNKNOWN), so that they share one count, which starts at 1: the
// reference of the module-wide pointer, which the object keeps for the life of the library.
class QVPlugInObject {
public:
    QVPlugInObject() = default;
    virtual ~QVPlugInObject();
    QVPlugInObject(const QVPlugInObject&) = delete;
    QVPlugInObject& operator=(const QVPlugInObject&) = delete;

    void refAdd() { ++m_refCount; }
    // At zero the object deletes itself and the module-wide pointer is cleared.
    void refRelease();
    int refCount() const { return m_refCount; }

    // Compares name with the names the object serves; on a match stores the interface with one
    // reference added and returns 0, otherwise returns 1 and leaves *out untouched.
    virtual QViResult queryInterfaceByName(const QString& name, void** out) = 0;

protected:
    // Stores iface into *out with one reference added; result 0.
    static QViResult handOut(QViUnknown* iface, void** out)
    {
        iface->addRef();
        *out = iface;
        return QVInterface::QViResultOk;
    }

private:
    int m_refCount = 1;
};

// The three QViUnknown operations of a plug-in object, forwarding to its shared count.
#define QV_PLUGIN_UNKNOWN                                                                    \
    void addRef() override { refAdd(); }                                                     \
    void release() override { refRelease(); }                                                \
    QVInterface::QViResult queryInterface(const QString& name, void** out) override          \
    {                                                                                        \
        return queryInterfaceByName(name, out);                                              \
    }

// Builds the library's plug-in object; defined by QV_PLUGIN_OBJECT. Null when it cannot be built.
QVPlugInObject* qvCreatePlugInObject();

#define QV_PLUGIN_OBJECT(Class)                                                              \
    QVPlugInObject* qvCreatePlugInObject()                                                   \
    {                                                                                        \
        try {                                                                                \
            return new (std::nothrow) Class;                                                 \
        } catch (...) {                                                                      \
            return nullptr;                                                                  \
        }                                                                                    \
    }

// A plug-in whose object is its own class factory names its class with QV_PLUGIN_OWN_FACTORY(Class)
// instead of QV_PLUGIN_OBJECT: getFactory() then makes a new object on every call and hands out its
// QViClassFactory part (null when it cannot be made). The objects are destroyed with the library.
QViClassFactory* qvCreateOwnFactory() __attribute__((weak));
void qvDestroyOwnFactory(QViClassFactory* factory) __attribute__((weak));

#define QV_PLUGIN_OWN_FACTORY(Class)                                                         \
    QViClassFactory* qvCreateOwnFactory()                                                    \
    {                                                                                        \
        try {                                                                                \
            Class* object = new (std::nothrow) Class;                                        \
            return object ? static_cast<QViClassFactory*>(object) : nullptr;                 \
        } catch (...) {                                                                      \
            return nullptr;                                                                  \
        }                                                                                    \
    }                                                                                        \
    void qvDestroyOwnFactory(QViClassFactory* factory)                                       \
    {                                                                                        \
        delete static_cast<Class*>(factory);                                                 \
    }

// The library's plug-in object, null until first needed.
QVPlugInObject* qvPlugInObject();

// Sets *out to null, builds the plug-in object when there is none (2 when that fails), then asks it
// for the interface by name.
QViResult createInstance(const QString& name, void** out);

// The class factory handed out by getFactory(). Plug-ins may derive their named factories from it.
class QVClassFactory : public QViClassFactory {
public:
    QVClassFactory() = default;
    virtual ~QVClassFactory() = default;
    void addRef() override {}
    void release() override {}
    QViResult queryInterface(const QString&, void**) override { return QVInterface::QViResultNotAvailable; }
    QViResult createInstance(const QString& name, void** out) override { return ::createInstance(name, out); }
};

// Looks a host service (empty module name) or a module's interface up through __CreateProc__.
// 1 without calling anything when no create procedure is installed; the lookup succeeded only
// when the result is 0, and then *out holds one reference.
QViResult qvCreateInterface(const QString& name, void** out, const QString& moduleName = QString());

// A host service held for one operation: looked up on construction, released on destruction.
//   QVService<QViMain> main;
//   if (main) main->value("Locale");
template <class T>
class QVService {
public:
    QVService() : QVService(QString::fromLatin1(T::iid())) {}
    explicit QVService(const QString& name, const QString& moduleName = QString())
    {
        void* p = nullptr;
        m_result = qvCreateInterface(name, &p, moduleName);
        if (m_result == QVInterface::QViResultOk)
            m_service = static_cast<T*>(p);
    }
    ~QVService() { reset(); }
    QVService(const QVService&) = delete;
    QVService& operator=(const QVService&) = delete;

    explicit operator bool() const { return m_service != nullptr; }
    T* operator->() const { return m_service; }
    T* get() const { return m_service; }
    QViResult result() const { return m_result; }
    // Releases the service now.
    void reset()
    {
        if (m_service) {
            T* s = m_service;
            m_service = nullptr;
            s->release();
        }
    }

private:
    T* m_service = nullptr;
    QViResult m_result = QVInterface::QViResultNotAvailable;
};

// Holds one reference of a counted object (a record, a test configuration, a board) obtained
// through an out pointer, and releases it at the end of the scope.
template <class T>
class QVHeld {
public:
    QVHeld() = default;
    explicit QVHeld(T* p) : m_p(p) {}
    ~QVHeld() { reset(); }
    QVHeld(const QVHeld&) = delete;
    QVHeld& operator=(const QVHeld&) = delete;
    T** out()
    {
        reset();
        return &m_p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Gives the reference up to the caller.
    T* take()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void reset()
    {
        if (m_p) {
            T* p = m_p;
            m_p = nullptr;
            p->release();
        }
    }

private:
    T* m_p = nullptr;
};
