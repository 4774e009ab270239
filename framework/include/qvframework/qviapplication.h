// The application record as the host and the plug-ins see it. The application database library
// (lisvard, class QVApplication) implements it; the project-build library (istorn) and plug-ins
// derive their record classes from that. Records are counted by reference (addRef/release); a
// record that nobody else owns is deleted through its virtual destructor.
#pragma once

#include "qviplugin.h"
#include "qviunknown.h"

#include <QList>
#include <QString>
#include <QStringList>

class QDomElement;
class QVNetIdList;
class QViBoard;
class QViTestConfiguration;

// One SENTHIK file of an application: its name, its file name relative to the application folder
// and the folder (with a trailing separator) against which full names are made. A runner's entry
// also carries its type (from the file's class text), its range text, its description lines and the
// application's cross-reference and error file names.
class QVApplicationFile {
public:
    QVApplicationFile() = default;
    QVApplicationFile(const QString& name, const QString& fileName, const QString& folder)
        : m_name(name), m_fileName(fileName), m_folder(folder)
    {
    }
    QVApplicationFile(const QString& folder, const QString& fileName, const QString& xrefFile,
                      const QString& errFile, int type, const QString& name, const QString& range,
                      const QStringList& description)
        : m_name(name), m_fileName(fileName), m_folder(folder), m_xrefFile(xrefFile), m_errFile(errFile),
          eType(type), m_range(range), m_description(description)
    {
    }
    QString getName() const { return m_name; }
    QString getFileName(bool full) const { return full ? m_folder + m_fileName : m_fileName; }
    // The file name with its extension replaced ("cnn", "bsx").
    QString getFileName(const QString& extension, bool full) const
    {
        QString base = m_fileName;
        const int dot = base.lastIndexOf(QLatin1Char('.'));
        const int slash = base.lastIndexOf(QLatin1Char('/'));
        if (dot > slash)
            base.truncate(dot);
        base += QLatin1Char('.') + extension;
        return full ? m_folder + base : base;
    }
    // The error file given at construction, else the file name with the extension "err".
    QString getErrFileName(bool full) const
    {
        if (m_errFile.isEmpty())
            return getFileName(QStringLiteral("err"), full);
        return full ? m_folder + m_errFile : m_errFile;
    }
    QString getXRefFileName(bool full) const
    {
        return m_xrefFile.isEmpty() || !full ? m_xrefFile : m_folder + m_xrefFile;
    }
    int getType() const { return eType; }
    QString getRange() const { return m_range; }
    const QStringList& getDescription() const { return m_description; }
    QString getFolder() const { return m_folder; }
    void setFolder(const QString& folder) { m_folder = folder; }
    bool operator==(const QVApplicationFile& o) const { return m_name == o.m_name && m_fileName == o.m_fileName; }

    // The type of a SENTHIK file by the class text of its operation description; 0 for a text that
    // names no known class. Served by the application database library.
    __attribute__((visibility("default"))) static int getApplicationType(const QString& classText);

private:
    QString m_name;
    QString m_fileName;
    QString m_folder;
    QString m_xrefFile;
    QString m_errFile;
    int eType = 0;
    QString m_range;
    QStringList m_description;
};
using QVApplicationFileList = QList<QVApplicationFile>;

class QV_INTERFACE QViApplication : public QViUnknown {
public:
    static const char* iid() { return "QViApplication"; }

    // Identity.
    virtual QString getApplicationId() const = 0;
    virtual QString getTestConfigId() const = 0;
    virtual void setApplicationId(const QString& id) = 0;
    virtual QString getProjectPath() const = 0;
    virtual bool isProjectApplication() const = 0;
    // The record class's name: the key of its application type.
    virtual QString getClassName() const = 0;
    // 0 and the record's test configuration (with one reference) when it belongs to one.
    virtual int getTestConfigJTi(QViTestConfiguration** out) = 0;

    // Kind.
    virtual bool isApplicationType(int typeBit) const = 0;
    virtual bool acceptsApplicationKind(int kind) const = 0;

    // Up-to-date state and generation (true on success).
    virtual bool isStatusUpToDate() const = 0;
    virtual bool isBaseUpToDate() const = 0;
    virtual bool isContentsUpToDate() const = 0;
    virtual bool isTapConUpToDate() const = 0;
    virtual bool updateApplication() = 0;
    virtual bool updateInfraStructureOnly() = 0;
    virtual bool updateTapCon() = 0;
    virtual bool generateApplication() = 0;
    virtual bool generateContents() = 0;
    virtual void setContentsUpToDate(bool upToDate) = 0;
    virtual void setGenerateInfraOnly(bool infraOnly) = 0;
    // Tells the host that the record changed.
    virtual void emitUpdateEvent(bool flag) = 0;
    virtual void emitError(const QString& text) = 0;
    virtual void emitWarning(const QString& text) = 0;

    // Execution parameters: string settings saved with the record; empty when unset.
    virtual QString execParamValue(const QString& key) const = 0;
    virtual void setExecParamValue(const QString& key, const QString& value) = 0;
    virtual QStringList execParamKeys() const = 0;

    // Files. full = true gives the path in the application folder, false the file name alone.
    virtual QString getFilePath() const = 0; // the application folder, ending with '/'
    virtual QString getApplicationFolder() const = 0;
    virtual QString getFileBase(bool full) const = 0;
    virtual QString getGenFileName(bool full) const = 0;
    virtual QString getSenthikFileName(bool full) const = 0;
    virtual QString getConFileName(bool full) const = 0;
    virtual QString getXRefFileName(bool full) const = 0;
    virtual QString getInfraXRefFileName(bool full) const = 0;
    virtual QString getIocFileName(bool full) const = 0;
    virtual QString getIoxFileName(bool full) const = 0;
    virtual QString getOptFileName(bool full) const = 0;
    virtual QString getDicFileName(bool full) const = 0;
    virtual QString getSdfFileName(bool full) const = 0;
    virtual QString getSlfFileName(bool full) const = 0;
    virtual QString getAdxFileName(bool full) const = 0;
    virtual QString getVdfFileName(bool full) const = 0;
    virtual QString getErrFileName(bool full) const = 0;
    virtual QString getExecErrFileName(bool full) const = 0;
    virtual QString getInfraErrFileName(bool full) const = 0;
    virtual const QVApplicationFileList& getSenthikFileList() const = 0;
    QVApplicationFileList::const_iterator getAplFileListConstBegin() const { return getSenthikFileList().cbegin(); }
    QVApplicationFileList::const_iterator getAplFileListConstEnd() const { return getSenthikFileList().cend(); }
    virtual void createSenthikFileList() = 0;
    // Creates the application folder; true when it exists afterwards.
    virtual bool createFileStructure() = 0;
    // The file name of path with its extension replaced by extension.
    virtual QString extractGenericFileNameFromFile(const QString& path, const QString& extension) const = 0;
    // File-name conversions used at load and archive time.
    virtual QString convertFileNameAtLoadToAbsolutePathOldStyle(const QString& name) const = 0;
    virtual QString convertFileNameRelativeProjectPathToRelativeApplicationPath(const QString& name) const = 0;
    virtual QString convertFileNameAtArchiveToRelativeApplicationPath(const QString& name) const = 0;

    // Options shown in dialogs.
    virtual bool enableBsd() const = 0;
    virtual bool enableInfraBsd() const = 0;
    virtual bool hasParallelIOTest() const = 0;
    // The application carries a parallel-I/O flying-probe test.
    virtual bool hasParallelIOFlyingProbeTest() const = 0;
    // The application's boards carry VORA mixed-signal devices.
    virtual bool hasVoraFunctionality() const = 0;
    virtual bool enableGeneration() const = 0;
    virtual bool enableInfraGeneration() const = 0;
    virtual bool enableExecution() const = 0;
    virtual bool enableInfraExecution() const = 0;
    virtual bool getStrictMode() const = 0;
    virtual bool getStrictModeDefault() const = 0;
    virtual void setStrictMode(bool on) = 0;

    // Persistence: true when the record read or wrote its content.
    virtual bool loadApplication(const QDomElement& element, const QVProjectVersion& version) = 0;
    virtual bool saveApplication(QDomElement& element, const QVProjectVersion& version) = 0;

    // Design queries.
    virtual void getBoardIdList(QStringList& list) const = 0;
    virtual int getBoardJTi(const QString& boardId, QViBoard** out) = 0;
    virtual int getBoardCount() const = 0;
    // The board at an index of getBoardIdList (0 and the board with one reference), else 1.
    virtual int getBoardJTi(int index, QViBoard** out) = 0;
    virtual void getNetAliasList(const QString& netId, QStringList& list) const = 0;
    // True when boundary scan reaches every net of the list.
    virtual bool netIsBScanUseConnections(const QVNetIdList& nets, bool flag, void* reserved) const = 0;

    virtual ~QViApplication() = default;
};
