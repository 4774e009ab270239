// Model files of the design database: the factory that reads a model file's information, and the
// path items (named model folders) that set a factory up for a project.
//
// A model file is an XML document of our own form:
//   <Model name="SN74BCT8244"><ChangeLog>text of the change log</ChangeLog></Model>
// The change log is the text of the first <ChangeLog> element (empty when there is none).
#pragma once

#include "part.h"

#include <QList>
#include <QString>

// A named folder of the host's path administration.
struct MORVASK_EXPORT QvPathItem {
    QString name;
    QString path;
    bool operator==(const QvPathItem&) const = default;
};
using QvPathItemList = QList<QvPathItem>;

// What the factory read of one model file.
class MORVASK_EXPORT QVFileInfo {
public:
    QString getFileName() const { return m_fileName; }
    QString getModelName() const { return m_modelName; }
    QString getChangeLog() const { return m_changeLog; }
    void setFileName(const QString& name) { m_fileName = name; }
    void setModelName(const QString& name) { m_modelName = name; }
    void setChangeLog(const QString& text) { m_changeLog = text; }

private:
    QString m_fileName;
    QString m_modelName;
    QString m_changeLog;
};

class MORVASK_EXPORT QVModelFactory {
public:
    QVModelFactory() = default;

    // The folders of the project the factory works for (set up by the host, or from host values).
    QString projectName;
    QString projectPath;
    QString projectsPath;
    QString bsdlLibPath;
    QString modelLibPath;
    QString projectsPathLV;
    QString bsdlLibPathLV;
    QvPathItemList pathItems;

    // Fills info from the model file at path; false (info unchanged) when info is null, the file
    // cannot be read or is not a model file.
    bool getFileInfo(const QString& path, QVFileInfo* info) const;
};
