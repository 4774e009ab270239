// Stand-in for the CAD host's SDK: late-bound host objects (named properties and calls), the
// server module with its command launcher, the process-wide client, and a project loaded from an
// XML description. Plug-ins and the host program share this one library.
#ifndef DXP_DXP_H
#define DXP_DXP_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define DXP_API __attribute__((visibility("default")))

namespace Dxp {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// A value of a late-bound call: integer, double, yes/no, UTF-16 text or object (or nothing).
struct DXP_API Value {
    enum Kind { Null, Int, Double, Bool, Text, Obj };
    Kind kind = Null;
    int64_t i = 0;
    double d = 0.0;
    bool b = false;
    std::u16string text;
    ObjectPtr obj;

    Value() = default;
    Value(int v) : kind(Int), i(v) {}
    Value(int64_t v) : kind(Int), i(v) {}
    Value(double v) : kind(Double), d(v) {}
    Value(bool v) : kind(Bool), b(v) {}
    Value(std::u16string v) : kind(Text), text(std::move(v)) {}
    Value(ObjectPtr v) : kind(v ? Obj : Null), obj(std::move(v)) {}

    bool IsNull() const { return kind == Null; }
    int64_t ToInt() const { return kind == Int ? i : kind == Double ? int64_t(d) : kind == Bool ? b : 0; }
    double ToDouble() const { return kind == Double ? d : kind == Int ? double(i) : 0.0; }
    bool ToBool() const { return kind == Bool ? b : kind == Int ? i != 0 : false; }
};

DXP_API std::u16string Utf16(const std::string &utf8);
DXP_API std::string Utf8(const std::u16string &utf16);

// A host object reached by name: properties read with Get, operations run with Call. Every call
// made on an object is recorded, so a test can see what a plug-in asked of the host.
class DXP_API Object : public std::enable_shared_from_this<Object> {
public:
    using Method = std::function<Value(Object &self, const std::vector<Value> &args)>;

    explicit Object(std::string kind = {}) : m_kind(std::move(kind)) {}
    virtual ~Object() = default;

    const std::string &Kind() const { return m_kind; }
    Value Get(const std::string &name) const;
    Value Call(const std::string &name, const std::vector<Value> &args = {});

    void Set(const std::string &name, Value value) { m_properties[name] = std::move(value); }
    void Define(const std::string &name, Method method) { m_methods[name] = std::move(method); }
    bool Has(const std::string &name) const { return m_properties.count(name) != 0; }

    // Children in document order (objects of a sheet, parts of a component ...).
    std::vector<ObjectPtr> children;

    struct CallRecord {
        std::string name;
        std::vector<Value> args;
    };
    const std::vector<CallRecord> &Calls() const { return m_calls; }

private:
    std::string m_kind;
    std::map<std::string, Value> m_properties;
    std::map<std::string, Method> m_methods;
    std::vector<CallRecord> m_calls;
};

// The messages panel: records every add-message call (parameter and detail text) and the framing
// calls around it.
struct PanelEntry {
    std::string parameter;
    std::string detail;
};
DXP_API ObjectPtr MakeMessageManager();
DXP_API std::vector<PanelEntry> PanelEntries(const Object &manager);

// A workspace built from an XML description (see the folder's README). The workspace object answers
// "MessageManager", "FocusedProject" and the call "Prepare"; the client (set process-wide) opens
// documents and gives the "SCH" server. Answers an error text when the file cannot be read.
DXP_API ObjectPtr LoadWorkspace(const std::string &xmlPath, std::string &error);

// The workspace that GetWorkspace of the workspace manager library hands out, and the SDK's client.
DXP_API void SetCurrentWorkspace(ObjectPtr workspace);
DXP_API ObjectPtr CurrentWorkspace();
DXP_API ObjectPtr Client();

// Command launcher of a server module: command names bound to handlers.
class DXP_API CCommandLauncher {
public:
    using Handler = void (*)(const char16_t *arguments);
    void RegisterCommand(const std::u16string &name, Handler handler, Handler second);
    bool Launch(const std::u16string &name, const char16_t *arguments) const;
    std::vector<std::u16string> Commands() const;

private:
    std::map<std::u16string, Handler> m_handlers;
};

// Base of a plug-in's server module; Initialise calls the registration hooks.
class DXP_API CServerModule {
public:
    explicit CServerModule(std::u16string name) : m_name(std::move(name)) {}
    virtual ~CServerModule() = default;
    void Initialise();
    const std::u16string &ModuleName() const { return m_name; }
    CCommandLauncher &CommandLauncher() { return m_launcher; }
    // The module's automation interface, handed to the host by the plug-in's factory.
    void *AutomationInterface() { return this; }

protected:
    virtual void RegisterCommands() {}
    virtual void *NewDocumentInstance(const char16_t *kind, const char16_t *fileName) = 0;

private:
    std::u16string m_name;
    CCommandLauncher m_launcher;
};

} // namespace Dxp

// The plug-in entry the host looks up: creates the server module and answers its automation
// interface.
typedef int (*DxpPluginFactory)(void *client, void **module);

#endif
