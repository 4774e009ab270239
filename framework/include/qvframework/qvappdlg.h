// The execution-dialog base of every test and program plug-in: InstrDlg holds the instrument
// settings block (header and 64 per-TAP records) and the host's option pages; QVAppDlg adds where
// the settings live (the application record, or a caller's settings map: tester mode) and the
// operations through which QVApp fills, saves and launches the dialog. Each plug-in derives its
// dialog from its form and QVAppDlg and implements the widget side.
//
// The virtual operations keep their order: plug-ins of other builds call them by position.
#pragma once

#include "qviplugin.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

class QObject;
class QTabWidget;
class QViApplication;
class QViInstrument;
class QViInstrumentEx;
class QViOptionPage;
class QWidget;

// One TAP's record of the settings block: twelve words (see the execution dialogs for their use;
// word 1 holds the TAP flags 0x800 write I/O, 0x1000 read I/O, 0x2000 read through -uw).
struct InstrTapSettings {
    std::int32_t word[12] = {0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The settings block: a header of twelve words and one record per TAP (TAP n is tap[n - 1]).
struct InstrSettings {
    // Word 0 holds the flags (bit 28: I/O options and the two-number -L form); words 4 and 5 the
    // -L numbers (-1: none / half the first).
    std::int32_t header[12] = {0x10000000, 0, 0, 0, -1, -1, 0, 0, 1, 2, 0, 0};
    InstrTapSettings tap[64];
};

class InstrDlg {
public:
    InstrDlg();
    virtual void updateIOPinsPage() = 0;
    virtual void updateCommandLine() = 0;
    virtual void setValue(const QString& key, const QString& value) = 0;
    virtual QString value(const QString& key) = 0;

    // Page walks over the option pages in page order (0 to 3): init, reload (the instrument
    // changed), collect (widgets into the settings) and apply (after OK, before a launch).
    void initPages();
    void reloadPages();
    void collectPages();
    void applyPages();
    // Lets every page re-read the page flags (the page's refresh).
    void updatePages();

    // With instrumentEx set, asks the host for option pages 0 to 3 for owner, enters each page
    // made into the page map (the dialog owns it), hands it this dialog and lets it add itself to
    // tabWidget as "TCK/Gang", "VORA", "Pod" or "TAP". Pages made before are deleted first.
    void createPages(QWidget* owner, QTabWidget* tabWidget, int flags = 0);
    // Appends the option text of pages 0, 1, 2 and 3, in this order, each when it exists.
    void appendPageOptions(QString& commandLine);
    // Bit 28 of word 0 of the settings in force for the pod: the pod page's (page 2) own block
    // when that page exists (false when it keeps none), else this dialog's header.
    bool headerFlag28();
    // The titles of the option pages by index.
    static QString pageTitle(int index);

    InstrSettings settings;
    // Looked up when the dialog is made and held until it is destroyed; null without the service.
    QViInstrument* instrument = nullptr;
    // Set by the derived dialog before it makes its option pages.
    QViInstrumentEx* instrumentEx = nullptr;
    // The reserved word: the index of the chosen instrument (QViInstrument numbering, 0: none),
    // which the derived dialog sets and the host's option pages may read.
    std::int32_t instrumentIndex = 0;
    // The host's option pages by index 0 to 3 (entered by createPages); the dialog owns them.
    QMap<int, QViOptionPage*> optionPages;
    // Flags that the host's option pages read; the derived dialogs fill them.
    QMap<int, bool> pageFlags;
    QString instrumentApplicationId;

protected:
    virtual ~InstrDlg();
    InstrDlg(const InstrDlg&) = delete;
    InstrDlg& operator=(const InstrDlg&) = delete;
};

class QVAppDlg : public InstrDlg {
public:
    // settings: the caller's map (tester mode) or null; both pointers stay the caller's.
    QVAppDlg(QViApplication* record, QVSettingsMap* settings);

    void updateIOPinsPage() override {}
    void updateCommandLine() override {}
    void setValue(const QString& key, const QString& value) override { setExecParam(key, value); }
    QString value(const QString& key) override { return execParam(key); }
    ~QVAppDlg() override;

    // Stores a setting in the map (tester mode), else on the record. An "InstrumentName" that
    // begins with "Preferred" is stored as the bare "Preferred".
    virtual void setExecParam(const QString& key, const QString& value);
    // The map's value when the map holds the key, else the record's. An "InstrumentName" that is
    // empty or begins with "Preferred" is the host's preferred instrument (when it can be asked).
    virtual QString execParam(const QString& key);
    virtual void widgetsToSettings() {}
    virtual void settingsToWidgets() {}
    virtual QString projectPath() { return QString(); }
    virtual void setProjectPath(QString) {}
    virtual QString testConfigId() { return QString(); }
    virtual void setTestConfigId(QString) {}
    virtual QString applicationId() { return QString(); }
    virtual void setApplicationId(QString) {}
    virtual QString applicationName() { return QString(); }
    virtual void setApplicationName(QString) {}
    virtual QString genFile() { return QString(); }
    virtual void setGenFile(const QString&) {}
    virtual QString senthikFile() { return QString(); }
    virtual void setSenthikFile(const QString&) {}
    virtual QString commandText() { return QString(); }
    virtual QString workingDir() { return QString(); }
    virtual void load() {}
    virtual void save() {}
    virtual void setCaption(const QString&) {}
    virtual int exec() { return 0; }
    virtual bool testerMode() { return settingsMap != nullptr; }

    // Runs the derived settingsToWidgets once; a call made while it runs does nothing.
    void settingsToWidgetsGuarded();
    // Forwards to the derived widgetsToSettings once the derived dialog is ready.
    void widgetsToSettingsWhenReady();
    // A file name for the command line as some plug-ins ask for it by kind: the name unchanged,
    // whatever the kind.
    static QString fileNameForKind(const QString& name, int kind);

    // Sets the autoStore flag; with an object, gives the keyboard focus to its descendant button
    // named "btnOK" (widget build only).
    void setAutoStore(QObject* object = nullptr);
    // What a derived updateCommandLine runs first: widgetsToSettings (once ready) while autoStore
    // is set.
    void storeWhenAutoStore();
    // Clicks the first descendant button of parent whose object name is exactly name; nothing when
    // parent is null, none matches or there are no widgets. True when a button was clicked.
    static bool clickButtonByName(QObject* parent, const QString& name);
    // The first descendant button of parent named exactly name, or null (null without widgets).
    static QObject* buttonByName(QObject* parent, const QString& name);

    QVSettingsMap* settingsMap = nullptr;
    QViApplication* record = nullptr;
    bool ready = false;
    bool inSettingsToWidgets = false;
    QString dialogText;
    // While set, the derived updateCommandLine stores the widgets first (storeWhenAutoStore).
    bool autoStore = false;
};

// The instrument kinds that the execution dialogs pass to the instrument service and the I/O pins
// dialog.
inline const char* const kInstrumentKindTester = "Tester";
inline const char* const kInstrumentKindActiveTester = "ActiveTester";
inline const char* const kInstrumentKindFlashProgrammer = "FlashProgrammer";
inline const char* const kInstrumentKindPldProgrammer = "PldProgrammer";

// What every execution dialog applies to its controls, without widgets:
// Merges an instrument's default options into the OtherParams text: a default holding "-h" checks
// noLogo, else (when overrideVerboseLevel is given) one holding "-v" checks it (the level is not
// taken from it), else it is appended unless it is already one of the words of the text (exact
// comparison). The words are joined by one blank. With verboseLevel, a "-v" default followed by
// digits only ("-v2") also gives its level.
void mergeDefaultOptions(const QStringList& defaults, QString& otherParams, bool& noLogo, bool* overrideVerboseLevel,
                         int* verboseLevel = nullptr);
inline void mergeDefaultOptions(const QStringList& defaults, QString& otherParams, bool& noLogo,
                                bool& overrideVerboseLevel, int* verboseLevel = nullptr)
{
    mergeDefaultOptions(defaults, otherParams, noLogo, &overrideVerboseLevel, verboseLevel);
}
// The fifteen non-empty sets of TAPs 1 to 4 in the order of their bit masks 1 to 15: "1", "2",
// "12", "3", ... "1234" (the gang mode choices).
QStringList gangTapSets();
// The "I/O Pins" tab is usable only outside tester mode, with the pod settings block of the option
// pages, on an instrument that has parallel I/O (feature 8) and not the feature that excludes it (2048).
inline bool ioPinsTabEnabled(bool testerMode, bool headerFlag28, bool parallelIo, bool noParallelIo)
{
    return !testerMode && headerFlag28 && parallelIo && !noParallelIo;
}
