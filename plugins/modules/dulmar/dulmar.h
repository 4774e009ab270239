// The schematic and layout import plug-in: the converter table "LayscopeExtractorCfg.xml" (in the
// "plugins" folder below the host's start-up folder) lists converter programs; the import dialog
// lets the user pick one by type and format and fill in its files and options; the converter runs
// as a host job and the path of the SNF (schematic) or BNF (layout) file it wrote goes back to the
// caller of QViLayscopeExtractor::chooseDesign.
#pragma once

#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QDialog>
#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QToolButton;
class QVmJob;
class Dulmar;

namespace Ui {
class LayscopeExtractorDlg;
class LogViewDlg;
class LayscopeExtractorFileType0Widget;
class LayscopeExtractorFileType1Widget;
class LayscopeExtractorFileType2Widget;
class LayscopeExtractorFileType3Widget;
class LayscopeExtractorOptionType0Widget;
class LayscopeExtractorOptionType1Widget;
class LayscopeExtractorOptionType2Widget;
} // namespace Ui

// The plug-in's named interface.
class QV_INTERFACE QViLayscopeExtractor : public QViUnknown {
public:
    static const char* iid() { return "QViLayscopeExtractor"; }
    // Kind 0 schematic, 1 layout: shows the import dialog; the written file's path, or null.
    // Kind 2 forgets the remembered parameter values and answers null.
    virtual QString chooseDesign(int kind, const QString& designName) = 0;

protected:
    ~QViLayscopeExtractor() = default;
};

// The records of the converter table (every field as its text).
struct ImportMap {
    QString name, format, filetype, optiontype, exe, args, ext1, ext2, ext3;
};
struct ImportMapFileParm {
    QString name, format, arg, id1, id2, id3, id4, check;
};
struct ImportMapOptionParm {
    QString name, format, arg, id1, id2, id3, id4, id5, check;
};
// One parameter that takes part in a run: the argument item (from 1) it controls.
struct ArgSelection {
    int arg = 0;
    bool selected = false;
    QString value;
};

// The number that a text starts with (its leading decimal digits); 0 without any.
int leadingNumber(const QString& text);

// ---- pages ----

class LayscopeExtractorFileType0Widget : public QWidget {
    Q_OBJECT
public:
    explicit LayscopeExtractorFileType0Widget(QWidget* parent = nullptr);
    ~LayscopeExtractorFileType0Widget() override;
public slots:
    void languageChange();

private:
    Ui::LayscopeExtractorFileType0Widget* m_ui;
};

// File pages 1 and 2: four rows (directory, file or ID, two tickable files).
class LayscopeExtractorFilePage : public QWidget {
    Q_OBJECT
public:
    QWidget* caption[4] = {};    // Option1, Option2 (labels), Option3, Option4 (tick boxes)
    QFrame* frame[4] = {};
    QLineEdit* edit[4] = {};
    QToolButton* button[4] = {};
    QSpacerItem* spacer[4] = {};
    QCheckBox* tick(int row) const; // rows 3 and 4
    QString filter[3];
    void setCaption(int row, const QString& text);
    bool isRowHidden(int row) const;

public slots:
    void Button1_pressed();
    void Button2_pressed();
    void Button3_pressed();
    void Button4_pressed();
    void hideRow1(bool hide) { hideRow(1, hide); }
    void hideRow2(bool hide) { hideRow(2, hide); }
    void hideRow3(bool hide) { hideRow(3, hide); }
    void hideRow4(bool hide) { hideRow(4, hide); }

protected:
    explicit LayscopeExtractorFilePage(QWidget* parent, bool idRow);
    void connectRows();
    void hideRow(int row, bool hide);
    void chooseFile(int row);

private:
    bool m_idRow;
};

class LayscopeExtractorFileType1Widget : public LayscopeExtractorFilePage {
    Q_OBJECT
public:
    explicit LayscopeExtractorFileType1Widget(QWidget* parent = nullptr);
    ~LayscopeExtractorFileType1Widget() override;
public slots:
    void languageChange();

private:
    Ui::LayscopeExtractorFileType1Widget* m_ui;
};

class LayscopeExtractorFileType2Widget : public LayscopeExtractorFilePage {
    Q_OBJECT
public:
    explicit LayscopeExtractorFileType2Widget(QWidget* parent = nullptr);
    ~LayscopeExtractorFileType2Widget() override;
public slots:
    void languageChange();

private:
    Ui::LayscopeExtractorFileType2Widget* m_ui;
};

class LayscopeExtractorFileType3Widget : public QWidget {
    Q_OBJECT
public:
    explicit LayscopeExtractorFileType3Widget(QWidget* parent = nullptr);
    ~LayscopeExtractorFileType3Widget() override;
    QGroupBox* note;
    QLabel* text;
public slots:
    void languageChange();

private:
    Ui::LayscopeExtractorFileType3Widget* m_ui;
};

class LayscopeExtractorOptionType0Widget : public QWidget {
    Q_OBJECT
public:
    explicit LayscopeExtractorOptionType0Widget(QWidget* parent = nullptr);
    ~LayscopeExtractorOptionType0Widget() override;
public slots:
    void languageChange();

private:
    Ui::LayscopeExtractorOptionType0Widget* m_ui;
};

class LayscopeExtractorOptionType1Widget : public QWidget {
    Q_OBJECT
public:
    explicit LayscopeExtractorOptionType1Widget(QWidget* parent = nullptr);
    ~LayscopeExtractorOptionType1Widget() override;
    QCheckBox* option[5] = {};
public slots:
    void languageChange();

private:
    Ui::LayscopeExtractorOptionType1Widget* m_ui;
};

class LayscopeExtractorOptionType2Widget : public QWidget {
    Q_OBJECT
public:
    explicit LayscopeExtractorOptionType2Widget(QWidget* parent = nullptr);
    ~LayscopeExtractorOptionType2Widget() override;
    QCheckBox* option[5] = {};
    QLineEdit* optionEdit[5] = {};
public slots:
    void languageChange();

private:
    Ui::LayscopeExtractorOptionType2Widget* m_ui;
};

// ---- dialogs ----

class LogViewDlg : public QDialog {
    Q_OBJECT
public:
    explicit LogViewDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~LogViewDlg() override;
    void showFile(const QString& path);
    void showText(const QString& text);
    QString shownText() const;
public slots:
    void languageChange();

private:
    Ui::LogViewDlg* m_ui;
};

class LayscopeExtractorDlg : public QDialog {
    Q_OBJECT
public:
    explicit LayscopeExtractorDlg(QWidget* parent = nullptr);
    ~LayscopeExtractorDlg() override;

    QComboBox* importType;
    QComboBox* importFormat;
    QPushButton* logViewButton;
    QPushButton* importButton;
    QPushButton* cancelButton;

    // The stacks of pages, by id (the form's own empty page has id 0 until a page takes it).
    void addFilePage(QWidget* page, int id) { addPage(m_filePages, m_fileStack, page, id); }
    void addOptionPage(QWidget* page, int id) { addPage(m_optionPages, m_optionStack, page, id); }
    void raiseFilePage(int id) { raisePage(m_filePages, m_fileStack, id); }
    void raiseOptionPage(int id) { raisePage(m_optionPages, m_optionStack, id); }
    int visibleFilePage() const { return visibleId(m_filePages, m_fileStack); }
    int visibleOptionPage() const { return visibleId(m_optionPages, m_optionStack); }
    // Takes the pages out again, so that their owner deletes them.
    void releasePages();

public slots:
    void Init(Dulmar* plugin) { m_plugin = plugin; }
    void execute();
    void finished();
    void viewlog();
    void languageChange();

private:
    static void addPage(QMap<int, QWidget*>& pages, QStackedWidget* stack, QWidget* page, int id);
    static void raisePage(const QMap<int, QWidget*>& pages, QStackedWidget* stack, int id);
    static int visibleId(const QMap<int, QWidget*>& pages, const QStackedWidget* stack);

    Ui::LayscopeExtractorDlg* m_ui;
    QStackedWidget* m_fileStack;
    QStackedWidget* m_optionStack;
    QMap<int, QWidget*> m_filePages;
    QMap<int, QWidget*> m_optionPages;
    Dulmar* m_plugin = nullptr;
};

// ---- the plug-in object ----

class Dulmar : public QObject,
               public QViStartup,
               public QViActions,
               public QViDatabasePersist,
               public QViLayscopeExtractor,
               public QVPlugInObject {
    Q_OBJECT
public:
    Dulmar();
    ~Dulmar() override;

    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override;

    // Loads the converter table of the current import kind.
    void registerTypes() override { loadConverterTable(); }
    // Both actions are on while a project (the database service) is there.
    void selectionChanged() override;
    void startupIdle() override {}
    QAction* action(const QString& id) override;
    QWidget* createWidget(const QString&) override { return nullptr; }
    bool save(QDomElement& parent) override;
    bool load(QDomElement& parent) override;
    void persistOperation6(const QString&) override {}
    QString chooseDesign(int kind, const QString& designName) override;

    // The converter table (17.112).
    bool loadConverterTable();
    static QString startupPath();
    // The converter folder (VOV32, cleaned); empty when the variable is not set.
    static QString converterFolder();
    // "snf-file", "bnf-file", an "ext:" entry, or a program file in the converter folder.
    static bool isAvailable(const ImportMap& map);
    // The first converter whose name and format are the lists' current texts, or null.
    const ImportMap* currentConverter() const;

    // The pages' values (17.114).
    bool getFileParam(int kind, int row, QString& value) const;
    bool getOptionParam(int kind, int row, QString& value) const;
    void setFileParam(int kind, int row, const QString& text, bool tick);
    void setOptionParam(int kind, int row, const QString& text, bool tick);
    void storeParameterValues();
    void restoreParameterValues();

    // The run (17.115).
    void runImport();
    void writeLog(int kind, const QString& text, bool noTime);
    static void appendJobOutput(int jobId, const QString& text);
    bool isConverting() const { return m_converting; }

    // State that the dialog and the tests read.
    LayscopeExtractorDlg* dialog() const { return m_dialog; }
    LayscopeExtractorFilePage* filePage(int kind) const;
    LayscopeExtractorFileType3Widget* notePage() const { return m_file3; }
    LayscopeExtractorOptionType1Widget* optionPage1() const { return m_option1; }
    LayscopeExtractorOptionType2Widget* optionPage2() const { return m_option2; }
    const QList<ImportMap>& converters() const { return m_maps; }
    const QList<ArgSelection>& argumentChoices() const { return m_args; }
    const QDomDocument& valuesDocument() const { return m_values; }
    QString outputPath() const { return m_outputPath; }
    QString logPath() const { return m_logPath; }
    QString consoleText() const { return m_console; }
    int importKind() const { return m_kind; }
    QStringList currentChoice() const;

public slots:
    void slotImportSchematic();
    void slotImportLayout();
    void slotImportTypeChanged(int);
    void slotImportFormatChanged(int);
    void OnExecStdout(QVmJob* job, const QString& text);
    void OnExecStderr(QVmJob* job, const QString& text);
    void OnFinished(QVmJob* job, const QString& message, int exitCode);

private:
    QString* choice(); // program, type, format of the current kind
    // Moves the converted design over the output; the reason when there is none to move or the move
    // failed (the staged file is then removed), empty on success.
    QString takeConvertedDesign();
    void collectLabels(const ImportMap* map, QString fileLabels[4], bool fileTicks[4], QString optionLabels[5],
                       bool optionTicks[5]) const;

    // The dialog's parent is the host's main window, which may go first (taking the dialog and its
    // pages with it): guarded pointers.
    QPointer<LayscopeExtractorDlg> m_dialog;
    QPointer<LayscopeExtractorFileType0Widget> m_file0;
    QPointer<LayscopeExtractorFileType1Widget> m_file1;
    QPointer<LayscopeExtractorFileType2Widget> m_file2;
    QPointer<LayscopeExtractorFileType3Widget> m_file3;
    QPointer<LayscopeExtractorOptionType0Widget> m_option0;
    QPointer<LayscopeExtractorOptionType1Widget> m_option1;
    QPointer<LayscopeExtractorOptionType2Widget> m_option2;
    QString m_startupPath;
    QString m_designName;
    QString m_schematic[3]; // program, type name, format
    QString m_layout[3];
    QList<ImportMap> m_maps;
    QList<ImportMapFileParm> m_fileParms;
    QList<ImportMapOptionParm> m_optionParms;
    QList<ArgSelection> m_args;
    QString m_projectPath;
    int m_kind = 0;
    int m_jobId = 0;
    QDomDocument m_values;
    QString m_outputPath;
    // The converter writes the design under this name beside the output; it replaces the earlier
    // design only when the run succeeded and the file holds something.
    QString m_stagingPath;
    QString m_logPath;
    QString m_console;
    bool m_converting = false;
    QAction* m_importSchematic = nullptr;
    QAction* m_importLayout = nullptr;
};
