/*
 * Wraps calls on the host's objects so that a null object gives an empty value, which lets readers
 * chain look-ups without testing each step. Workspace keeps the library handle and the function
 * between calls, but asks for the workspace anew each time.
 */
#include "host.h"

#include <dlfcn.h>

namespace Pendrak {

Dxp::Value Ask(const Dxp::ObjectPtr &object, const char *name, const std::vector<Dxp::Value> &args)
{
    return object ? object->Call(name, args) : Dxp::Value();
}

Dxp::ObjectPtr AskObject(const Dxp::ObjectPtr &object, const char *name, const std::vector<Dxp::Value> &args)
{
    return Ask(object, name, args).obj;
}

void ToText(const std::u16string &text, Xnf::CString &target)
{
    target = Dxp::Utf8(text).c_str();
}

std::string ToUtf8(const Dxp::Value &value)
{
    // The host hands some texts (designators, pin numbers) over as numbers.
    if (value.kind == Dxp::Value::Int)
        return std::to_string(value.i);
    return Dxp::Utf8(value.text);
}

Dxp::ObjectPtr Workspace()
{
    using GetWorkspaceFunction = void *(*)();
    static void *module = nullptr;
    static GetWorkspaceFunction function = nullptr;
    // RTLD_NOLOAD gives null while the library is not loaded, so a failed look-up is tried again
    // on the next call.
    if (!module)
        module = dlopen("libWorkspaceManager.so", RTLD_LAZY | RTLD_NOLOAD);
    if (module && !function)
        function = reinterpret_cast<GetWorkspaceFunction>(dlsym(module, "GetWorkspace"));
    if (!function)
        return nullptr;
    auto *workspace = static_cast<Dxp::Object *>(function());
    return workspace ? workspace->shared_from_this() : nullptr;
}

} // namespace Pendrak
