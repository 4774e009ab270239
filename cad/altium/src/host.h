// Calls on the host's late-bound objects and the text conversions between the host's UTF-16 texts and
// the support library's 8-bit texts.
#ifndef PENDRAK_HOST_H
#define PENDRAK_HOST_H

#include <dxp/dxp.h>
#include <xnf/xstring.h>

#include <cstdint>
#include <string>

namespace Pendrak {

// The property or call result of an object; nothing when the object is null.
Dxp::Value Ask(const Dxp::ObjectPtr &object, const char *name, const std::vector<Dxp::Value> &args = {});
Dxp::ObjectPtr AskObject(const Dxp::ObjectPtr &object, const char *name, const std::vector<Dxp::Value> &args = {});
// A host text converted to UTF-8 into the target text.
void ToText(const std::u16string &text, Xnf::CString &target);
std::string ToUtf8(const Dxp::Value &value);
// A property read as a number, a flag or a UTF-8 text.
inline int64_t Int(const Dxp::ObjectPtr &object, const char *name) { return Ask(object, name).ToInt(); }
inline double Num(const Dxp::ObjectPtr &object, const char *name) { return double(Ask(object, name).ToInt()); }
inline bool Flag(const Dxp::ObjectPtr &object, const char *name) { return Ask(object, name).ToBool(); }
inline std::string Str(const Dxp::ObjectPtr &object, const char *name) { return ToUtf8(Ask(object, name)); }

// The host's workspace, through GetWorkspace of the already loaded workspace manager library (looked
// up, never loaded); null when the library or its function is missing.
Dxp::ObjectPtr Workspace();

} // namespace Pendrak

#endif
