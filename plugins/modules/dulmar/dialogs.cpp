// The import dialog, the log view and the parameter pages of the schematic import.
#include "dulmar.h"

#include "ui_filetype0widget.h"
#include "ui_filetype1widget.h"
#include "ui_filetype2widget.h"
#include "ui_filetype3widget.h"
#include "ui_layscopeextractordlg.h"
#include "ui_logviewdlg.h"
#include "ui_optiontype0widget.h"
#include "ui_optiontype1widget.h"
#include "ui_optiontype2widget.h"

#include <qvframework/qvihost.h>
#include <qvprompter/prompter.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

// ---- file pages -------------------------------------------------------------------------------

LayscopeExtractorFilePage::LayscopeExtractorFilePage(QWidget* parent, bool idRow) : QWidget(parent), m_idRow(idRow) {}

// Only rows 3 and 4 carry a check box as caption, so the other rows give null. The static_cast
// relies on Option3 and Option4 of both forms being check boxes. Dulmar calls this with 3 or 4 and
// uses the result unchecked; chooseFile passes any row and has to test it.
QCheckBox* LayscopeExtractorFilePage::tick(int row) const
{
    return row == 3 || row == 4 ? static_cast<QCheckBox*>(caption[row - 1]) : nullptr;
}

// Rows count from 1 while the arrays count from 0, so row 3 is caption[2]. The caption may be a
// label or a check box, and the cast that succeeds decides which text is set.
void LayscopeExtractorFilePage::setCaption(int row, const QString& text)
{
    if (row < 1 || row > 4)
        return;
    if (auto* label = qobject_cast<QLabel*>(caption[row - 1]))
        label->setText(text);
    else if (auto* box = qobject_cast<QCheckBox*>(caption[row - 1]))
        box->setText(text);
}

// Asks for the caption's own hidden flag, not for visibility on screen, so the answer holds while
// the page lies under another one in the stack. A row outside 1 to 4 counts as hidden.
bool LayscopeExtractorFilePage::isRowHidden(int row) const
{
    return row < 1 || row > 4 || caption[row - 1]->isHidden();
}

// Needs the button array filled, so the constructors call it after takeRows.
void LayscopeExtractorFilePage::connectRows()
{
    connect(button[0], &QToolButton::released, this, &LayscopeExtractorFilePage::Button1_pressed);
    connect(button[1], &QToolButton::released, this, &LayscopeExtractorFilePage::Button2_pressed);
    connect(button[2], &QToolButton::released, this, &LayscopeExtractorFilePage::Button3_pressed);
    connect(button[3], &QToolButton::released, this, &LayscopeExtractorFilePage::Button4_pressed);
}

// Hides or shows the four widgets of one row together. The row is not range checked here and must
// be 1 to 4.
void LayscopeExtractorFilePage::hideRow(int row, bool hide)
{
    const int i = row - 1;
    for (QWidget* w : {caption[i], static_cast<QWidget*>(frame[i]), static_cast<QWidget*>(edit[i]),
                       static_cast<QWidget*>(button[i])})
        w->setHidden(hide);
    // A spacer is no widget and cannot be hidden, so its height goes from 6 to 0 to close the gap.
    // The layout keeps its old sizes until it is invalidated.
    if (spacer[i]) {
        spacer[i]->changeSize(16, hide ? 0 : 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
        if (layout())
            layout()->invalidate();
    }
}

void LayscopeExtractorFilePage::Button1_pressed()
{
    QVService<QViMainProcessAdv> process;
    if (!process)
        return;
    QString result;
    if (process->chooseDirectory(this, edit[0]->text(), result, QCoreApplication::translate("", "Choose a directory")))
        edit[0]->setText(QDir::toNativeSeparators(result));
}

// Serves rows 2 to 4. Row 1 takes a folder and has no filter, so the filters are shifted by two:
// row 2 uses filter[0], row 4 uses filter[2]. A cancelled choice leaves the row as it was.
void LayscopeExtractorFilePage::chooseFile(int row)
{
    const QString file = QVPrompter::getOpenFileName(this, QCoreApplication::translate("", "Select Input File"),
                                                     QString(), filter[row - 2]);
    if (file.isEmpty())
        return;
    // On a page with an id row, row 2 takes the file's name without folder and last extension:
    // "/work/top.v2.sch" becomes "top.v2".
    if (row == 2 && m_idRow) {
        const QString name = QFileInfo(file).fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        edit[1]->setText(dot < 0 ? name : name.left(dot));
        return;
    }
    edit[row - 1]->setText(QDir::toNativeSeparators(file));
    // Choosing a file also ticks the row, because getFileParam leaves out rows 3 and 4 while they
    // are unticked.
    if (QCheckBox* box = tick(row))
        box->setChecked(true);
}

void LayscopeExtractorFilePage::Button2_pressed()
{
    chooseFile(2);
}

void LayscopeExtractorFilePage::Button3_pressed()
{
    chooseFile(3);
}

void LayscopeExtractorFilePage::Button4_pressed()
{
    chooseFile(4);
}

// The two generated form classes share member names but no base class, so a template copies their
// widgets into the page's arrays. After this the rest of the code can work by row number. The page
// does not own what the arrays point to.
template <class Form, class Page>
static void takeRows(Form* ui, Page* page)
{
    page->caption[0] = ui->Option1;
    page->caption[1] = ui->Option2;
    page->caption[2] = ui->Option3;
    page->caption[3] = ui->Option4;
    page->frame[0] = ui->Frame1;
    page->frame[1] = ui->Frame2;
    page->frame[2] = ui->Frame3;
    page->frame[3] = ui->Frame4;
    page->edit[0] = ui->Edit1;
    page->edit[1] = ui->Edit2;
    page->edit[2] = ui->Edit3;
    page->edit[3] = ui->Edit4;
    page->button[0] = ui->Button1;
    page->button[1] = ui->Button2;
    page->button[2] = ui->Button3;
    page->button[3] = ui->Button4;
    page->spacer[0] = ui->Spacer1;
    page->spacer[1] = ui->Spacer2;
    page->spacer[2] = ui->Spacer3;
    page->spacer[3] = ui->Spacer4;
}

LayscopeExtractorFileType1Widget::LayscopeExtractorFileType1Widget(QWidget* parent)
    : LayscopeExtractorFilePage(parent, false), m_ui(new Ui::LayscopeExtractorFileType1Widget)
{
    m_ui->setupUi(this);
    takeRows(m_ui, this);
    // The order is fixed: setupUi creates the widgets, takeRows stores them, connectRows uses the
    // stored buttons.
    connectRows();
}

LayscopeExtractorFileType1Widget::~LayscopeExtractorFileType1Widget()
{
    delete m_ui;
}

void LayscopeExtractorFileType1Widget::languageChange()
{
    m_ui->retranslateUi(this);
}

// Same rows as the type 1 page, but the true passed to the base makes row 2 an id taken from the
// file name instead of a path.
LayscopeExtractorFileType2Widget::LayscopeExtractorFileType2Widget(QWidget* parent)
    : LayscopeExtractorFilePage(parent, true), m_ui(new Ui::LayscopeExtractorFileType2Widget)
{
    m_ui->setupUi(this);
    takeRows(m_ui, this);
    connectRows();
}

LayscopeExtractorFileType2Widget::~LayscopeExtractorFileType2Widget()
{
    delete m_ui;
}

void LayscopeExtractorFileType2Widget::languageChange()
{
    m_ui->retranslateUi(this);
}

// ---- the other pages --------------------------------------------------------------------------

#define QV_SIMPLE_PAGE(Class)                                                                      \
    Class::Class(QWidget* parent) : QWidget(parent), m_ui(new Ui::Class) { m_ui->setupUi(this); }  \
    Class::~Class() { delete m_ui; }                                                               \
    void Class::languageChange() { m_ui->retranslateUi(this); }

// These two pages have no fields that Dulmar reads or fills; they are only registered under id 0
// in their stacks.
QV_SIMPLE_PAGE(LayscopeExtractorFileType0Widget)
QV_SIMPLE_PAGE(LayscopeExtractorOptionType0Widget)

LayscopeExtractorFileType3Widget::LayscopeExtractorFileType3Widget(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::LayscopeExtractorFileType3Widget)
{
    m_ui->setupUi(this);
    // Dulmar writes the converter's first two file labels into these two widgets, so they are made
    // reachable without the form class.
    note = m_ui->Note;
    text = m_ui->Text;
}

LayscopeExtractorFileType3Widget::~LayscopeExtractorFileType3Widget()
{
    delete m_ui;
}

void LayscopeExtractorFileType3Widget::languageChange()
{
    m_ui->retranslateUi(this);
}

LayscopeExtractorOptionType1Widget::LayscopeExtractorOptionType1Widget(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::LayscopeExtractorOptionType1Widget)
{
    m_ui->setupUi(this);
    // Puts the named boxes into an array so that option row n can be reached as option[n - 1].
    QCheckBox* boxes[] = {m_ui->Option1, m_ui->Option2, m_ui->Option3, m_ui->Option4, m_ui->Option5};
    for (int i = 0; i < 5; ++i)
        option[i] = boxes[i];
}

LayscopeExtractorOptionType1Widget::~LayscopeExtractorOptionType1Widget()
{
    delete m_ui;
}

void LayscopeExtractorOptionType1Widget::languageChange()
{
    m_ui->retranslateUi(this);
}

LayscopeExtractorOptionType2Widget::LayscopeExtractorOptionType2Widget(QWidget* parent)
    : QWidget(parent), m_ui(new Ui::LayscopeExtractorOptionType2Widget)
{
    m_ui->setupUi(this);
    QCheckBox* boxes[] = {m_ui->Option1, m_ui->Option2, m_ui->Option3, m_ui->Option4, m_ui->Option5};
    QLineEdit* edits[] = {m_ui->OptionEdit1, m_ui->OptionEdit2, m_ui->OptionEdit3, m_ui->OptionEdit4, m_ui->OptionEdit5};
    // Box and edit field with the same index form one option row. Dulmar shows, stores and reads
    // them as a pair, so both lists must keep the same order.
    for (int i = 0; i < 5; ++i) {
        option[i] = boxes[i];
        optionEdit[i] = edits[i];
    }
}

LayscopeExtractorOptionType2Widget::~LayscopeExtractorOptionType2Widget()
{
    delete m_ui;
}

void LayscopeExtractorOptionType2Widget::languageChange()
{
    m_ui->retranslateUi(this);
}

// ---- the log view -----------------------------------------------------------------------------

LogViewDlg::LogViewDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_ui(new Ui::LogViewDlg)
{
    m_ui->setupUi(this);
    setSizeGripEnabled(true);
    resize(QSize(692, 494).expandedTo(minimumSizeHint()));
}

LogViewDlg::~LogViewDlg()
{
    delete m_ui;
}

void LogViewDlg::languageChange()
{
    m_ui->retranslateUi(this);
}

// Updates are switched off on the dialog and the text field while a long text is loaded, then one
// repaint shows the result. The text is set as plain text, so markup in a log appears as written,
// and the cursor goes to the start so that the view opens at the first line.
void LogViewDlg::showText(const QString& text)
{
    const bool cursor = QGuiApplication::instance() != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    m_ui->textEdit->setUpdatesEnabled(false);
    m_ui->textEdit->setPlainText(text);
    m_ui->textEdit->moveCursor(QTextCursor::Start);
    m_ui->textEdit->setUpdatesEnabled(true);
    setUpdatesEnabled(true);
    m_ui->textEdit->repaint();
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
}

// A file that cannot be opened leaves the view as it was, without a message. The content is read
// as UTF-8.
void LogViewDlg::showFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    showText(QString::fromUtf8(file.readAll()));
}

QString LogViewDlg::shownText() const
{
    return m_ui->textEdit->toPlainText();
}

// ---- the import dialog ------------------------------------------------------------------------

LayscopeExtractorDlg::LayscopeExtractorDlg(QWidget* parent) : QDialog(parent), m_ui(new Ui::LayscopeExtractorDlg)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("LayscopeExtractorDlg"));
    setModal(true);
    importType = m_ui->ImportType;
    importFormat = m_ui->ImportFormat;
    logViewButton = m_ui->LogViewButton;
    importButton = m_ui->ImportButton;
    cancelButton = m_ui->CancelButton;
    m_fileStack = m_ui->FileStack;
    m_optionStack = m_ui->OptionStack;
    // The forms' own pages hold id 0 until a page is added under the same id, which then replaces
    // the map entry.
    m_filePages.insert(0, m_ui->WStackPage);
    m_optionPages.insert(0, m_ui->WStackPage_2);
    resize(QSize(472, 541).expandedTo(minimumSizeHint()));
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::close);
    connect(importButton, &QPushButton::clicked, this, &LayscopeExtractorDlg::execute);
    connect(logViewButton, &QPushButton::clicked, this, &LayscopeExtractorDlg::viewlog);
}

LayscopeExtractorDlg::~LayscopeExtractorDlg()
{
    delete m_ui;
}

// Takes the added pages out of both stacks and leaves them without a parent, so that deleting the
// dialog does not delete them too. It runs from the last index down because each removal shifts
// the later ones. The pages that belong to the form stay. Removing a widget from a stack does not
// clear its parent, hence the second call.
void LayscopeExtractorDlg::releasePages()
{
    for (QStackedWidget* stack : {m_fileStack, m_optionStack})
        for (int i = stack->count() - 1; i >= 0; --i) {
            QWidget* w = stack->widget(i);
            if (w != m_ui->WStackPage && w != m_ui->WStackPage_2) {
                stack->removeWidget(w);
                w->setParent(nullptr);
            }
        }
}

// The stack becomes the parent of the page. An id already in the map is pointed at the new page,
// while the former widget stays in the stack.
void LayscopeExtractorDlg::addPage(QMap<int, QWidget*>& pages, QStackedWidget* stack, QWidget* page, int id)
{
    stack->addWidget(page);
    pages.insert(id, page);
}

// An id without a page leaves the current page on top.
void LayscopeExtractorDlg::raisePage(const QMap<int, QWidget*>& pages, QStackedWidget* stack, int id)
{
    if (QWidget* page = pages.value(id))
        stack->setCurrentWidget(page);
}

// Reverse lookup of raisePage: gives the id of the page on top, or -1 when that page is not in the
// map.
int LayscopeExtractorDlg::visibleId(const QMap<int, QWidget*>& pages, const QStackedWidget* stack)
{
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        if (it.value() == stack->currentWidget())
            return it.key();
    return -1;
}

void LayscopeExtractorDlg::execute()
{
    if (m_plugin)
        m_plugin->runImport();
}

// Ends the exec() that chooseDesign waits in with the result Accepted. Dulmar calls it once
// m_outputPath holds the design to hand back.
void LayscopeExtractorDlg::finished()
{
    accept();
}

void LayscopeExtractorDlg::languageChange()
{
    m_ui->retranslateUi(this);
}

// Shows the log file of the latest run when there is one, otherwise the collected standard output.
// The view is modal and is destroyed on return, before its parent dialog could delete it.
void LayscopeExtractorDlg::viewlog()
{
    if (!m_plugin)
        return;
    auto log = std::make_unique<LogViewDlg>(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    const QString path = m_plugin->logPath();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        log->setWindowTitle(tr("Log View - %1", "%1 = Log file").arg(path));
        log->showFile(path);
    } else {
        log->setWindowTitle(tr("Log View - Console output"));
        log->showText(m_plugin->consoleText());
    }
    log->exec();
}
