/*
 * Loads the BSDL library for one reading, parses and checks the program-control file, and hands it
 * to a callback that copies out part names, file references, actions or procedures. The three
 * readers share withProgramFile for loading, messages and cleanup, and differ in the functions
 * they need and in their walk. A walk steps through the handle from a part to its actions and on
 * to an action's procedures. Results gather in local lists and reach the caller's lists once the
 * reading has succeeded.
 */
#include "zuvprogram.h"

#include <bevrik/bevrik.h>

#include <QCoreApplication>

#include <dlfcn.h>

#include <functional>

namespace QVBuild {

namespace {

// The library loaded for one reading, its functions resolved by name; unloaded when it goes.
class BevrikLibrary {
 public:
  // RTLD_NOW makes a library with unresolved functions fail here rather than in a later call, and
  // RTLD_LOCAL keeps its symbols from libraries loaded after it.
  BevrikLibrary() : m_handle(dlopen(ZuvProgramFile::libraryName(), RTLD_NOW | RTLD_LOCAL)) {}
  ~BevrikLibrary() {
    if (m_handle) dlclose(m_handle);
  }
  // A copy would close the same handle a second time.
  BevrikLibrary(const BevrikLibrary&) = delete;
  BevrikLibrary& operator=(const BevrikLibrary&) = delete;

  bool loaded() const { return m_handle != nullptr; }
  template <class F>
  bool resolve(F*& f, const char* name) {
    f = m_handle ? reinterpret_cast<F*>(dlsym(m_handle, name)) : nullptr;
    return f != nullptr;
  }

 private:
  void* m_handle;
};

// decltype takes the signatures from the library's header without linking to the functions.
// Pointers that were not asked for stay null.
struct Api {
  decltype(&readBsdl) read = nullptr;
  decltype(&freeBsdl) free = nullptr;
  decltype(&bsdl_check_yostrel) check = nullptr;
  decltype(&bsdlYostrelFirstProgPart) firstPart = nullptr;
  decltype(&bsdlYostrelNextProgPart) nextPart = nullptr;
  decltype(&bsdlIscFirstAction) firstAction = nullptr;
  decltype(&bsdlIscNextAction) nextAction = nullptr;
  decltype(&bsdlIscFirstProc) firstProc = nullptr;
  decltype(&bsdlIscNextProc) nextProc = nullptr;
};

enum class Need { Parts, Actions, Procedures };

// The context and the "%1 = File" comment are part of the lookup key, so changing either loses
// existing translations; without a translation the English text comes back.
QString tr(const char* text) { return QCoreApplication::translate("QVBuild::AppZUVPlayer", text, "%1 = File"); }

// Loads, resolves what is needed, reads and checks the file, then runs walk over the handle (freed
// afterwards). False with a message (when error is given) on every failure.
bool withProgramFile(const QString& path, void* context, Need need, QString* error,
                     const std::function<void(const Api&, BsdlHandle)>& walk) {
  BevrikLibrary library;
  const QString name = QString::fromLatin1(ZuvProgramFile::libraryName());
  if (!library.loaded()) {
    if (error) *error = tr("Unable to load '%1'").arg(name);
    return false;
  }
  Api api;
  bool ok = library.resolve(api.read, "readBsdl") && library.resolve(api.free, "freeBsdl") &&
            library.resolve(api.check, "bsdl_check_yostrel") &&
            library.resolve(api.firstPart, "bsdlYostrelFirstProgPart") &&
            library.resolve(api.nextPart, "bsdlYostrelNextProgPart");
  // A library without the action functions still serves readParts, which asks for the parts alone.
  if (need != Need::Parts) {
    ok = ok && library.resolve(api.firstAction, "bsdlIscFirstAction") &&
         library.resolve(api.nextAction, "bsdlIscNextAction");
  }
  if (need == Need::Procedures) {
    ok = ok && library.resolve(api.firstProc, "bsdlIscFirstProc") && library.resolve(api.nextProc, "bsdlIscNextProc");
  }
  if (!ok) {
    if (error) *error = tr("Unable to load '%1': Invalid or incorrect version").arg(name);
    return false;
  }
  BsdlHandle handle = api.read(path.toLocal8Bit().constData(), nullptr, 0, 0, context);
  if (!handle) {
    if (error) *error = tr("Unable to parse '%1'").arg(path) + QLatin1Char('\n');
    return false;
  }
  if (api.check(handle) >= 1) {
    api.free(handle);
    if (error) *error = tr("Errors in file '%1'").arg(path) + QLatin1Char('\n');
    return false;
  }
  // walk must copy what it keeps, since the handle is freed right after it. The handle has to go
  // before the library is unloaded at return, because free is code in that library.
  walk(api, handle);
  api.free(handle);
  return true;
}

}  // namespace

const char* ZuvProgramFile::libraryName() { return "libbevrik.so"; }

// A null name or qualifier counts as empty: PROGRAM with NOVERIFY gives program(noverify), PROGRAM
// with null gives program().
QString ZuvProgramFile::displayName(const char* name, const char* qualifier) {
  return QString::fromLocal8Bit(name ? name : "").toLower() + QLatin1Char('(') +
         QString::fromLocal8Bit(qualifier ? qualifier : "").toLower() + QLatin1Char(')');
}

bool ZuvProgramFile::readParts(QStringList& names, QStringList& inputs, QStringList& outputs) const {
  QStringList n, in, out;
  const bool ok = withProgramFile(m_path, m_context, Need::Parts, nullptr, [&](const Api& api, BsdlHandle h) {
    for (const BsdlYostrelProgPart* part = api.firstPart(h); part; part = api.nextPart(h)) {
      n.append(QString::fromLocal8Bit(part->name ? part->name : ""));
      // Empty references are left out, so two parts with one output file give two names and one
      // output.
      if (part->dataFile && *part->dataFile) in.append(QString::fromLocal8Bit(part->dataFile));
      if (part->outputFile && *part->outputFile) out.append(QString::fromLocal8Bit(part->outputFile));
    }
  });
  if (ok) {
    names = n;
    inputs = in;
    outputs = out;
  }
  return ok;
}

bool ZuvProgramFile::actionList(const QStringList& devices, QStringList& actions, QString& error) const {
  QStringList found;
  const bool ok = withProgramFile(m_path, m_context, Need::Actions, &error, [&](const Api& api, BsdlHandle h) {
    for (const BsdlYostrelProgPart* part = api.firstPart(h); part; part = api.nextPart(h)) {
      if (!devices.contains(QString::fromLocal8Bit(part->name ? part->name : ""))) continue;
      // The call takes the handle alone, so the part stepped to last decides whose actions come.
      for (const BsdlIscAction* action = api.firstAction(h); action; action = api.nextAction(h)) {
        const QString shown = displayName(action->name, action->option);
        if (!found.contains(shown)) found.append(shown);
      }
    }
  });
  if (ok) actions = found;
  return ok;
}

bool ZuvProgramFile::procedureList(const QString& action, QVPldProgramOptionList& options, QString& error) const {
  QVPldProgramOptionList found;
  const bool ok = withProgramFile(m_path, m_context, Need::Procedures, &error, [&](const Api& api, BsdlHandle h) {
    for (const BsdlYostrelProgPart* part = api.firstPart(h); part; part = api.nextPart(h)) {
      for (const BsdlIscAction* a = api.firstAction(h); a; a = api.nextAction(h)) {
        if (displayName(a->name, a->option) != action) continue;
        for (const BsdlIscProcedure* p = api.firstProc(h); p; p = api.nextProc(h)) {
          // With both bits set the 0x10 test comes first and gives 1; 0x20 alone gives 2, and
          // neither gives 4.
          const int type = (p->flags & 0x10) ? 1 : ((p->flags & 0x20) ? 2 : 4);
          const QString shown = displayName(p->name, p->dataName);
          auto it = std::find_if(found.begin(), found.end(), [&](const QVPldProgramOption& o) { return o.name == shown; });
          if (it == found.end()) {
            found.append(QVPldProgramOption{shown, QString(), type});
          } else {
            // 4 from one part and 1 from another leave 1, in either order; the entry keeps the
            // place of its first appearance.
            it->type = std::min(it->type, type);
          }
        }
        // Ends the action loop for this part; the next part is still searched.
        break;
      }
    }
  });
  if (ok) options = found;
  return ok;
}

}  // namespace QVBuild
