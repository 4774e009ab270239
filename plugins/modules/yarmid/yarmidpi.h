// The I/O configuration editor plug-in object: an "I/O Configuration" item under every application
// with VORA functionality, whose commands open the editor window of the application's IOC file or
// delete that file; keeps the open windows in step with the host's renames; and offers QViYarmid,
// which renames or removes board and device names inside an IOC file.
#pragma once

#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QList>
#include <QObject>
#include <QStringList>

class QAction;
class QWidget;
class SignalMultiplexer;
class YarmidWindow;

class QV_INTERFACE QViYarmid : public QViUnknown {
public:
    static const char* iid() { return "QViYarmid"; }
    // Each answers true when the file was read and a record matched; *written (may be null) becomes
    // true when the changed records were written back, and is never set to false.
    virtual bool renameInNameLists(const QString& path, const QStringList& oldBoards, const QStringList& newBoards,
                                   bool* written) = 0;
    virtual bool removeFromNameLists(const QString& path, const QStringList& boards, bool* written) = 0;
    virtual bool renameQualifiedInNameLists(const QString& path, const QStringList& boards,
                                            const QStringList& oldDevices, const QStringList& newDevices,
                                            bool* written) = 0;
    virtual bool removeQualifiedFromNameLists(const QString& path, const QStringList& boards,
                                              const QStringList& devices, bool* written) = 0;

protected:
    ~QViYarmid() = default;
};

// The class factory is the framework's: it builds the library's one YarmidPI on first use.
using YarmidPIFactory = QVClassFactory;

using YarmidWindowList = QList<YarmidWindow*>;

class YarmidPI : public QObject,
                 public QViActions,
                 public QViStartup,
                 public QViDatabasePersist,
                 public QViProject,
                 public QViYarmid,
                 public QVPlugInObject {
    Q_OBJECT
public:
    YarmidPI();
    ~YarmidPI() override;

    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString&) override { return nullptr; }

    void registerTypes() override {}
    void selectionChanged() override;
    void startupIdle() override {}

    bool save(QDomElement&) override { return saveWindows(); }
    bool load(QDomElement&) override { return true; }
    void persistOperation6(const QString&) override {}

    bool addProjectItems(const QString& itemType, const QString& itemId) override;
    bool removeProjectItem(const QString& itemType, const QString& itemId) override
    {
        return projectItemRemoved(itemType, itemId);
    }

    bool renameInNameLists(const QString& path, const QStringList& oldBoards, const QStringList& newBoards,
                           bool* written) override;
    bool removeFromNameLists(const QString& path, const QStringList& boards, bool* written) override;
    bool renameQualifiedInNameLists(const QString& path, const QStringList& boards, const QStringList& oldDevices,
                                    const QStringList& newDevices, bool* written) override;
    bool removeQualifiedFromNameLists(const QString& path, const QStringList& boards, const QStringList& devices,
                                      bool* written) override;

    bool saveWindows();
    bool projectItemRemoved(const QString& itemType, const QString& itemId);
    // A closing window: it leaves the list and the current window is none.
    void removeWindow(YarmidWindow* window);
    // A window being destroyed without closing (the host deletes its views).
    void forgetWindow(YarmidWindow* window);
    const YarmidWindowList& windows() const { return m_windows; }
    YarmidWindow* currentWindow() const { return m_currentWindow; }
    YarmidWindow* findWindow(const QString& applicationId) const;

    // "%1: Application '%2': %3" (time, id, text) to the page "Output", red for an error.
    static void logApplicationMessage(const QString& applicationId, const QString& text, bool isError);

public slots:
    void message(const QString& text);
    void activated(QWidget* window);
    void slotOpenYarmid();
    void slotDeleteIOC();

protected:
    void customEvent(QEvent* event) override;

private:
    void subscribeEvents(bool on);
    bool confirmDelete(const QString& applicationId);
    void closeWithoutSaving(YarmidWindow* window);

    SignalMultiplexer* m_multiplexer = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_deleteAction = nullptr;
    YarmidWindow* m_newWindow = nullptr;
    YarmidWindow* m_currentWindow = nullptr;
    YarmidWindowList m_windows;
};
