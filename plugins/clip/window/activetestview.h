// The test window of one application: the label tree on the left, the test view (vector table or
// waves) on the right, the button bar below. It owns the store and the expected data, fills the
// store from the application record when it opens and writes it back before a run, when the
// project is saved and when it closes.
#pragma once

#include "ui_activetestform.h"

#include "window/datacontainer.h"

#include <qvframework/qviapplication.h>
#include <qvframework/qvplugin.h>

#include <QDialog>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>

#include <memory>

class AppActiveTest;
class AppActiveTestPI;
class ConfigButtonWidget;
class QMenu;
class QTimer;
class QViDatabase;

class ActiveTestForm : public QDialog, public Ui::ActiveTestForm {
    Q_OBJECT
public:
    ActiveTestForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                   Qt::WindowFlags flags = {});

public slots:
    virtual void languageChange();
};

class ActiveTestView : public ActiveTestForm, public DataContainerOwner {
    Q_OBJECT
public:
    ActiveTestView(QWidget* parent, AppActiveTestPI* plugin, const char* name, bool modal);
    ~ActiveTestView() override;

    QString applicationId() const { return m_applicationId; }
    void setApplicationId(const QString& id);
    // Caption and store from the application record; true.
    bool initFromRecord();
    void storeToRecord();
    // Stores the data, leaves the plug-in's list of windows and ends the dialog.
    void stopAndClose();
    void renameBoards(QViDatabase* database, const QStringList& oldNames, const QStringList& newNames);
    void removeBoards(QViDatabase* database, const QStringList& oldNames, const QStringList& newNames);
    void markStale(bool valid);
    void compareToggled(bool on);
    // "New Label " and one more than the largest number in use.
    QString newLabelName() const;
    // The label tree's menu for item (null: the empty area); the caller deletes it.
    QMenu* buildLabelMenu(QTreeWidgetItem* item);

    // ---- DataContainerOwner ----
    void markExpectedDataStale() override { markStale(false); }
    void logMessage(const QString& html) override;
    void enableRunActions(bool on) override;
    void stopRunTimer() override;
    QList<int> selectedRows() const override;
    void waitForStep() override;

    LabelView* labelView() const { return m_labelView; }
    TestView* testView() const { return m_testView; }
    ConfigButtonWidget* configButtons() const { return configButtonWidget; }
    DataContainer* dataContainer() const { return m_store.get(); }
    CopyDataContainer* expectedData() const { return m_expected.get(); }
    bool expectedDataValid() const { return m_expectedValid; }
    AppActiveTestPI* plugin() const { return m_plugin; }

    bool autoLoop = false;

    // ---- run engine (runengine.cpp) ----
    // A debug run is open in this process (opened by any window).
    static bool runInProgress();
    // This window opened the debug run that is open.
    bool ownsRun() const;
    // The result of the last scan-access call of the current step.
    int lastResult() const { return m_lastResult; }
    QTimer* runTimer() const { return m_runTimer; }

public slots:
    void slotCreateNewLabel();
    void slotDeleteLabel();
    void slotSelectLabel();
    void slotSelectAllLabel();
    void slotAddVector();
    void slotDeleteVector();
    void slotToggleDisplayMode();
    void slotExpandOrCollapseTree(bool open);
    void labelContextMenu(const QPoint& position);
    void saveDataContainer();
    void reloadExpectedData();
    // The vector commands of the plug-in's actions, on the table's clicked row and selection.
    void slotCopyVector();
    void slotCutVector();
    void slotPasteVector();
    // The run engine: one vector per step on the board, continuously on the run timer.
    void slotSingleStep();
    void slotRun();
    void slotStop();
    void slotStep();
    void slotBreakPoint();
    void processOneVector();
    void slotRestart();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's record, held by the caller; null when there is none or it is not ours.
    AppActiveTest* record(QVHeld<QViApplication>& held) const;
    void showLabel(Label* label);
    void loadFromRecord(AppActiveTest& record);
    void applyBoardRenames(const QStringList& from, const QStringList& to);

    // What a run needs from the application record and its instrument.
    struct RunSettings {
        QString path;
        QString controller;
        int frequency = 0;
        bool fineVoltages = false;
        QList<int> taps;
        QList<int> levels;
        QList<int> thresholds;
    };
    RunSettings gatherRunSettings() const;
    int setVoltages(const RunSettings& settings);
    // Opens a debug run under the start lock; false (logged, flags cleared) when the core refuses.
    bool openRun(const RunSettings& settings, bool continuous);
    void beginRun();
    void endRun();
    void abortRun();
    // Logs a non-zero result in red with the core's text; true for 0.
    bool scanOk(int result);
    // Whether a label reads in a row of the vector table (an input, or a bidirectional label whose
    // cell reads), and the row of a failed step marked as not read ("X" in every net it reads).
    bool readsInRow(const Label* label, int row) const;
    void markRowNotRead(int row);
    // The item status and executing flag of a step or run ("%1 (Single)" / "%1 (Continuous)").
    void showExecuting(bool continuous);
    // The item shows the window idle again; after an aborted run its status says the test failed.
    void showIdle(bool failed = false);
    // Logs and fixes a current vector past the end; false when there are no vectors.
    bool checkCurrentVector();
    // Set when a step ended the run through an error.
    bool m_aborted = false;

    QString m_applicationId;
    AppActiveTestPI* m_plugin = nullptr;
    std::unique_ptr<DataContainer> m_store;
    std::unique_ptr<CopyDataContainer> m_expected;
    QTimer* m_runTimer = nullptr;
    bool m_expectedValid = false;
    QList<Label*> m_scratch;
    QRecursiveMutex m_windowLock;
    bool m_closing = false;
    int m_lastResult = 0;
    // Bidirectional labels that drove in a vector of the run and have not let go of their nets since:
    // released before the next vector that reads them, whichever vector that is.
    QSet<QString> m_leftDriving;
};
