// Interfaces that an application plug-in object serves to the host, by name through its
// queryInterface. The operations of each interface keep their order (they follow the three
// operations of QViUnknown); the host and the plug-ins call them by name.
#pragma once

#include "qviunknown.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QAction;
class QDomElement;
class QPixmap;
class QObject;
class QWidget;
class QVAppDlg;
class QVmJob;
class QViApplication;

using QVSettingsMap = QMap<QString, QString>;

// A dotted project version text as the host hands it over ("2.0.0.0.0").
class QVProjectVersion {
public:
    QVProjectVersion() = default;
    explicit QVProjectVersion(const QString& text) : m_text(text) {}
    const QString& text() const { return m_text; }
    QString toString() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool operator==(const QVProjectVersion& other) const { return m_text == other.m_text; }

private:
    QString m_text;
};

// One file of an application for the host's project archive.
struct QvArchiveItem {
    QvArchiveItem() = default;
    QvArchiveItem(const QString& applicationId, const QString& filePath, int code, int kind)
        : applicationId(applicationId), filePath(filePath), code(code), kind(kind)
    {
    }
    bool operator==(const QvArchiveItem& o) const
    {
        return applicationId == o.applicationId && filePath == o.filePath && code == o.code && kind == o.kind;
    }

    QString applicationId;
    QString filePath;
    int code = 1; // location code
    int kind = 0;
};
using QvArchiveItemList = QList<QvArchiveItem>;

class QV_INTERFACE QViStartup : public QViUnknown {
public:
    static const char* iid() { return "QViStartup"; }
    virtual void registerTypes() = 0;
    virtual void selectionChanged() = 0;
    virtual void startupIdle() = 0; // no arguments; does nothing in every plug-in of the suite

protected:
    ~QViStartup() = default;
};

class QV_INTERFACE QViActions : public QViUnknown {
public:
    static const char* iid() { return "QViActions"; }
    virtual QAction* action(const QString& id) = 0;
    virtual QWidget* createWidget(const QString& id) = 0;

protected:
    ~QViActions() = default;
};

class QV_INTERFACE QViArchive : public QViUnknown {
public:
    static const char* iid() { return "QViArchive"; }
    virtual QvArchiveItemList archiveFiles(bool flag) = 0;
    virtual bool archiveOperation5(bool flag) = 0; // answered false by the plug-ins of the suite
    virtual bool archiveOperation6() = 0;          // answered true by the plug-ins of the suite

protected:
    ~QViArchive() = default;
};

class QV_INTERFACE QViDatabasePersist : public QViUnknown {
public:
    static const char* iid() { return "QViDatabasePersist"; }
    virtual bool save(QDomElement& parent) = 0;
    virtual bool load(QDomElement& parent) = 0;
    virtual void persistOperation6(const QString& text) = 0; // does nothing in the plug-ins of the suite

protected:
    ~QViDatabasePersist() = default;
};

class QV_INTERFACE QViProject : public QViUnknown {
public:
    static const char* iid() { return "QViProject"; }
    // The kind of item is a text ("Application", "Board").
    virtual bool addProjectItems(const QString& itemType, const QString& itemId) = 0;
    virtual bool removeProjectItem(const QString& itemType, const QString& itemId) = 0;

protected:
    ~QViProject() = default;
};

// A page of the host's preferences dialog. It has no QViUnknown operations: the plug-in keeps it.
class QV_INTERFACE QViSettingsPage {
public:
    virtual void apply() = 0;
    virtual void cancel() = 0;
    virtual QWidget* widget() = 0;
    virtual QPixmap icon() = 0;
    virtual QString title() = 0;

protected:
    ~QViSettingsPage() = default;
};

class QV_INTERFACE QViSettings : public QViUnknown {
public:
    static const char* iid() { return "QViSettings"; }
    // The plug-in's preferences page, or null.
    virtual QViSettingsPage* settingsPage() = 0;
    virtual bool saveSettings(QDomElement& element) = 0;
    virtual bool loadSettings(QDomElement& element) = 0;

protected:
    ~QViSettings() = default;
};

// One model file pair a module uses: the file in the library, the copy the project uses, and the
// module's own number for the kind of file.
struct QvFileItem {
    QString sourcePath;
    QString appliedPath;
    int fileType = 0;
    bool operator==(const QvFileItem&) const = default;
};
using QvFileItemList = QList<QvFileItem>;

// Served by modules that copy model files into the project: the file updater asks for the pairs
// and tells the module which ones it copied.
class QV_INTERFACE QViFiles : public QViUnknown {
public:
    static const char* iid() { return "QViFiles"; }
    virtual void files(QvFileItemList& list) = 0;
    virtual void filesUpdated(const QvFileItemList& list) = 0;

protected:
    ~QViFiles() = default;
};

// Exported by every application plug-in (default constructor, copy constructor and assignment set
// only the dispatch table; every entry is pure).
class QV_INTERFACE QViAppGen : public QViUnknown {
public:
    static const char* iid() { return "QViAppGen"; }
    virtual bool loadApplication(const QDomElement& element, const QVProjectVersion& version) = 0;
    virtual bool saveApplication(const QString& applicationId, QDomElement& element,
                                 const QVProjectVersion& version) = 0;
    virtual bool generateApplication(const QString& applicationId) = 0;
    virtual bool generateInfrastructure(const QString& applicationId) = 0;

protected:
    ~QViAppGen() = default;
};

class QV_INTERFACE QViAppExec : public QViUnknown {
public:
    static const char* iid() { return "QViAppExec"; }
    // Every framework caller passes true as the flag.
    virtual bool execute(const QString& applicationId, const QString& testConfigId, bool flag,
                         bool infrastructure) = 0;
    // The second operation; every plug-in of the suite answers 0.
    virtual int executeOperation5(const QString& applicationId, const QString& testConfigId, bool flag) = 0;

protected:
    ~QViAppExec() = default;
};

// The ten sequence operations of QVApp, at the positions 4 to 13.
class QV_INTERFACE QViAppSequence : public QViUnknown {
public:
    static const char* iid() { return "QViAppSequence"; }
    virtual bool executeItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                             QVSettingsMap* settings) = 0;
    virtual int editItem(const QString& applicationId, const QString& ignored, bool infrastructure,
                         QVSettingsMap* settings) = 0;
    virtual int instrumentOptions(const QString& applicationId, const QString& ignored, bool infrastructure,
                                  QVSettingsMap* settings) = 0;
    virtual int sequenceOperation7(const QString& applicationId, const QString& ignored, bool infrastructure,
                                   QVSettingsMap* settings) = 0;
    virtual void setExitReceiver(QObject* receiver, const char* slot) = 0;
    virtual void setStdoutReceiver(QObject* receiver, const char* slot) = 0;
    virtual void setStderrReceiver(QObject* receiver, const char* slot) = 0;
    virtual int settingValueCount(const QString& key) = 0;
    virtual QString settingValueText(const QString& key, int index) = 0;
    virtual bool hasSettingValues(const QString& key) = 0;

protected:
    ~QViAppSequence() = default;
};

class QV_INTERFACE QViAppInfo : public QViUnknown {
public:
    static const char* iid() { return "QViAppInfo"; }
    virtual void applicationInfo() = 0; // no plug-in of the suite implements it

protected:
    ~QViAppInfo() = default;
};

// Creates applications of the plug-in's type from key and value settings and reads or sets single
// values of an existing one.
class QV_INTERFACE QViAppCreate : public QViUnknown {
public:
    static const char* iid() { return "QViAppCreate"; }
    virtual bool createApplication(const QString& name, const QString& templateName,
                                   const QVSettingsMap& keys, QString* createdName) = 0;
    virtual bool setApplicationValue(const QString& applicationId, const QString& ignored, const QString& key,
                                     const QString& value) = 0;
    virtual QString applicationValue(const QString& applicationId, const QString& ignored,
                                     const QString& key) = 0;

protected:
    ~QViAppCreate() = default;
};
