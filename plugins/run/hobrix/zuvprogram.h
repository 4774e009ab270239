#pragma once
// The program parts, actions and procedures of a ZOLVANE program-control file, read through the
// BSDL access library bevrik (loaded by the platform loader for each reading and unloaded after it).
#include <istorn/qvconnection.h>

#include <QString>
#include <QStringList>

namespace QVBuild {

class ZuvProgramFile {
 public:
  // The library as it is loaded and named in messages.
  static const char* libraryName();

  // context: the run context handed to the reader (may be null).
  ZuvProgramFile(const QString& zuvPath, void* context) : m_path(zuvPath), m_context(context) {}

  // Part names in file order and the non-empty input and output references (not index-aligned).
  // False, the lists untouched and no message, when the file cannot be read.
  bool readParts(QStringList& names, QStringList& inputs, QStringList& outputs) const;
  // The display names of the actions of the named parts ("name(option)" or "name()", lower case),
  // each once. False with the message in error, the list untouched.
  bool actionList(const QStringList& devices, QStringList& actions, QString& error) const;
  // The procedures of the first action of each part whose display name is action; a procedure named
  // by several parts keeps the smallest type (1 optional, 2 recommended, 4 other).
  bool procedureList(const QString& action, QVPldProgramOptionList& options, QString& error) const;

  static QString displayName(const char* name, const char* qualifier);

 private:
  QString m_path;
  void* m_context;
};

}  // namespace QVBuild
