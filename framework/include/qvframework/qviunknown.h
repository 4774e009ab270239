// The component contract between the host and its plug-ins: the interface base with its result
// codes, the class factory and the create procedure through which services are handed out by name.
//
// Interfaces keep default visibility: their objects cross library boundaries and their run-time
// type must be the same on both sides.
#pragma once

#include <QString>

#define QV_INTERFACE __attribute__((visibility("default")))

namespace QVInterface {

// Result of every interface query and of the create procedure.
enum QViResult {
    QViResultOk = 0,           // the interface pointer was stored (with one reference for the caller)
    QViResultNotAvailable = 1, // unknown name, no create procedure, or the object refuses
    QViResultCreateFailed = 2, // the object behind the interface cannot be created
};

// Base of every interface on both sides. The three operations keep this order.
class QV_INTERFACE QViUnknown {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual QViResult queryInterface(const QString& name, void** out) = 0;

protected:
    QViUnknown() = default;
    QViUnknown(const QViUnknown&) = default;
    QViUnknown& operator=(const QViUnknown&) { return *this; }
    ~QViUnknown() = default;
};

// The class factory that getFactory() hands out: addRef and release do nothing, queryInterface
// answers 1, createInstance hands out the interfaces of the plug-in object.
class QV_INTERFACE QViClassFactory : public QViUnknown {
public:
    virtual QViResult createInstance(const QString& name, void** out) = 0;

protected:
    ~QViClassFactory() = default;
};

} // namespace QVInterface

using QVInterface::QViClassFactory;
using QVInterface::QViResult;
using QVInterface::QViUnknown;

// The host's create procedure: (module manager, service or interface name, out pointer, module
// name). An empty or null module name asks the host itself; a module name asks that plug-in.
using QViCreateProc = QVInterface::QViResult (*)(void* moduleManager, const QString& name, void** out,
                                                 const QString& moduleName);
