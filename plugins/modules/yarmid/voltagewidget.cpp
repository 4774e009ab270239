/*
 * Puts a page of voltage settings for each device into a tab widget and keeps a page's selectors
 * in step with its tables. The tab widget creates a page, fills its rows and then calls init,
 * which applies the selected directions to those rows and connects the selectors. From then on a
 * user's choice runs through a slot to an apply method, which changes the tables, and the slot
 * then marks the window as modified. Once the pages exist, setApplication measures the layouts
 * again and enlarges the window where needed.
 */
#include "voltagewidget.h"

#include "ui_voltageform.h"
#include "voltagetables.h"
#include "yarmidwindow.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QSplitter>
#include <QTabBar>

// ---- VoltageForm --------------------------------------------------------------------------------

VoltageForm::VoltageForm(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(new Ui::VoltageForm)
{
    m_ui->setupUi(this);
    setObjectName(QLatin1String(name ? name : "VoltageForm"));
    digitalVoltageTable = m_ui->digitalVoltageTable;
    analogVoltageTable = m_ui->analogVoltageTable;
    voltageUsageTable = m_ui->voltageUsageTable;
    voltageRangeTypeComboBox = m_ui->voltageRangeTypeComboBox;
    directionChannel5760ComboBox = m_ui->directionChannel5760ComboBox;
    directionChannel6164ComboBox = m_ui->directionChannel6164ComboBox;
    splitter2 = m_ui->splitter2;
    splitter4 = m_ui->splitter4;
    // The texts must be in place before the captions are measured below.
    languageChange();
    // The selectors' captions keep their whole text: the group and the window make room for them.
    for (QLabel* caption : {m_ui->textLabel1, m_ui->textLabel2, m_ui->textLabel3})
        caption->setMinimumWidth(caption->sizeHint().width());
    resize(QSize(599, 480).expandedTo(minimumSizeHint()));
}

VoltageForm::~VoltageForm()
{
    delete m_ui;
}

void VoltageForm::languageChange()
{
    m_ui->retranslateUi(this);
}

void VoltageForm::slotVoltageRangeTypeActivated(const QString&)
{
    qWarning("VoltageForm::slotVoltageRangeTypeActivated(const QString&): Not implemented yet");
}

void VoltageForm::slotVoltageRangeTypeTextChanged(const QString&)
{
    qWarning("VoltageForm::slotVoltageRangeTypeTextChanged(const QString&): Not implemented yet");
}

void VoltageForm::slotDirectionChannel5760Activated(const QString&)
{
    qWarning("VoltageForm::slotDirectionChannel5760Activated(const QString&): Not implemented yet");
}

void VoltageForm::slotDirectionChannel5760TextChanged(const QString&)
{
    qWarning("VoltageForm::slotDirectionChannel5760TextChanged(const QString&): Not implemented yet");
}

void VoltageForm::slotDirectionChannel6164TextChanged(const QString&)
{
    qWarning("VoltageForm::slotDirectionChannel6164TextChanged(const QString&): Not implemented yet");
}

void VoltageForm::slotDirectionChannel6164Activated(const QString&)
{
    qWarning("VoltageForm::slotDirectionChannel6164Activated(const QString&): Not implemented yet");
}

// ---- VoltageWidget ------------------------------------------------------------------------------

VoltageWidget::VoltageWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : VoltageForm(parent, name, flags)
{
    // Filled before init connects the selectors, so adding entries sets off no slot and marks
    // nothing as modified.
    directionChannel5760ComboBox->addItems({QStringLiteral("IN"), QStringLiteral("OUT")});
    directionChannel6164ComboBox->addItems({QStringLiteral("IN"), QStringLiteral("OUT")});
    voltageRangeTypeComboBox->addItems({QStringLiteral("Unipolar"), QStringLiteral("Bipolar")});
    splitter2->setSizes({500, 500});
    splitter4->setSizes({1000, 500});
    // The editor window: tab widget, frame, central widget, window.
    QWidget* w = parent;
    // With the tab widget as parent, three steps lead to the window. The walk belongs here: addTab
    // later moves the page into the tab widget's inner stack, which makes the way one step longer.
    // If it ends at another type of widget, m_window is null and changes are not reported.
    for (int i = 0; i < 3 && w; ++i)
        w = w->parentWidget();
    m_window = qobject_cast<YarmidWindow*>(w);
}

// Call it once, after the rows exist: applyDirection works on the rows present, and a second call
// would double the connections. The directions are applied without markModified, so setting up a
// page does not count as a change.
void VoltageWidget::init()
{
    voltageUsageTable->setWindow(m_window);
    analogVoltageTable->setWindow(m_window);
    digitalVoltageTable->setWindow(m_window);
    applyDirection5760(directionChannel5760ComboBox->currentText());
    applyDirection6164(directionChannel6164ComboBox->currentText());
    // Text changes come from editable selectors only (as typed text); choosing an entry is activated.
    connect(voltageRangeTypeComboBox, &QComboBox::textActivated, this, &VoltageWidget::slotVoltageRangeTypeActivated);
    connect(voltageRangeTypeComboBox, &QComboBox::editTextChanged, this,
            &VoltageWidget::slotVoltageRangeTypeTextChanged);
    connect(directionChannel5760ComboBox, &QComboBox::textActivated, this,
            &VoltageWidget::slotDirectionChannel5760Activated);
    connect(directionChannel5760ComboBox, &QComboBox::editTextChanged, this,
            &VoltageWidget::slotDirectionChannel5760TextChanged);
    connect(directionChannel6164ComboBox, &QComboBox::textActivated, this,
            &VoltageWidget::slotDirectionChannel6164Activated);
    connect(directionChannel6164ComboBox, &QComboBox::editTextChanged, this,
            &VoltageWidget::slotDirectionChannel6164TextChanged);
}

void VoltageWidget::markModified()
{
    if (m_window)
        m_window->setModified(true);
}

void VoltageWidget::slotVoltageRangeTypeActivated(const QString& text)
{
    applyRangeType(text);
    markModified();
}

// Typed text takes the same path as a choice; a half-typed word such as "Uni" matches no range and
// leaves the table as it is.
void VoltageWidget::slotVoltageRangeTypeTextChanged(const QString& text)
{
    slotVoltageRangeTypeActivated(text);
}

void VoltageWidget::slotDirectionChannel5760Activated(const QString& text)
{
    applyDirection5760(text);
    markModified();
}

void VoltageWidget::slotDirectionChannel5760TextChanged(const QString& text)
{
    slotDirectionChannel5760Activated(text);
}

void VoltageWidget::slotDirectionChannel6164TextChanged(const QString& text)
{
    slotDirectionChannel6164Activated(text);
}

void VoltageWidget::slotDirectionChannel6164Activated(const QString& text)
{
    applyDirection6164(text);
    markModified();
}

// Sets the type that checks and newly opened editors read, then marks the rows again. Values stay:
// a cell with 20 V turns red for Bipolar and loses the red for Unipolar.
void VoltageWidget::applyRangeType(const QString& text)
{
    if (text == QLatin1String("Unipolar"))
        analogVoltageTable->rangeType = 1;
    else if (text == QLatin1String("Bipolar"))
        analogVoltageTable->rangeType = 2;
    else
        return;
    analogVoltageTable->recheckAll(analogVoltageTable->rangeType);
}

void VoltageWidget::applyDirection5760(const QString& text)
{
    applyDirection(0, text);
}

void VoltageWidget::applyDirection6164(const QString& text)
{
    applyDirection(4, text);
}

// firstRow is 0 for channels 57 to 60 and 4 for 61 to 64. IN forces the rows to Analog and locks
// their type; OUT unlocks them and derives the direction from the type shown. Other text returns
// before anything changes.
void VoltageWidget::applyDirection(int firstRow, const QString& text)
{
    VoltageUsageTable* table = voltageUsageTable;
    QString& groupDirection = firstRow == 0 ? table->direction5760 : table->direction6164;
    const bool in = text == QLatin1String("IN");
    if (!in && text != QLatin1String("OUT"))
        return;
    // Kept for slotTypeChanged, which shows it when a row's type goes back to Analog.
    groupDirection = text;
    for (int row = firstRow; row < firstRow + 4 && row < table->rowCount(); ++row) {
        VoltageUsageTypeComboBoxTableItem* type = table->typeCell(row);
        VoltageCell* direction = table->cell(row, 2);
        if (!type || !direction)
            continue;
        if (in) {
            // Both calls are needed: setTypeText changes the cell and an open editor, which could
            // otherwise bring Digital back when accepted, and setType changes the type the next
            // editor starts with.
            type->setTypeText(QStringLiteral("Analog"));
            type->setType(QStringLiteral("Analog"));
            direction->setCellText(QStringLiteral("IN"));
            type->setFixed(true);
        } else {
            if (type->text() == QLatin1String("Analog"))
                direction->setCellText(QStringLiteral("OUT"));
            else if (type->text() == QLatin1String("Digital"))
                direction->setCellText(QStringLiteral("I/O"));
            type->setFixed(false);
        }
    }
}

// ---- VoltageTabWidget ---------------------------------------------------------------------------

VoltageTabWidget::VoltageTabWidget(QWidget* parent, const char* name) : QTabWidget(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    tabBar()->installEventFilter(this);
    setTabPosition(QTabWidget::South);
    // Boards carry many devices and long names: the tabs scroll rather than widen the editor past
    // its screen, each keeps its whole label (none elided), and its tip shows the label too, for a
    // label longer than the bar.
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
}

// A right click also selects the tab under it, if there is one and it is enabled. The event is
// then passed on to the usual handling.
bool VoltageTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched == tabBar()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const int index = tabBar()->tabAt(mouse->position().toPoint());
            if (index >= 0 && isTabEnabled(index))
                setCurrentIndex(index);
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void VoltageTabWidget::setApplication(const QString& applicationId, const DeviceMap& devices)
{
    m_applicationId = applicationId;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it)
        addDevicePage(QStringLiteral("%1 - %2").arg(it.value().first, it.value().second), it.value().first,
                      it.value().second);
    // The editor window took its size before it had pages: it grows to what its pages need (their
    // tables, headers and selector captions whole). The tables took their widths with their rows,
    // and the window is not shown yet, so the layouts and splitters measure again first, the
    // innermost first, up to the window's own.
    QWidget* editor = window();
    // The list names parents before their children, so walking it backwards measures inner widgets
    // first; this widget, put at the front, comes last.
    QList<QWidget*> inner = findChildren<QWidget*>();
    inner.prepend(this);
    for (auto it = inner.crbegin(); it != inner.crend(); ++it) {
        if (QLayout* layout = (*it)->layout()) {
            // activate does nothing on a layout that counts as up to date, hence invalidate first.
            // A splitter has no layout and announces its new size hint through updateGeometry.
            layout->invalidate();
            layout->activate();
        } else if (qobject_cast<QSplitter*>(*it)) {
            (*it)->updateGeometry();
        }
    }
    updateGeometry();
    if (editor && editor != this) {
        for (QWidget* outer = parentWidget(); outer; outer = outer->isWindow() ? nullptr : outer->parentWidget()) {
            if (QLayout* layout = outer->layout()) {
                layout->invalidate();
                layout->activate();
            }
        }
        // expandedTo takes the larger value for width and height separately, so the window grows
        // or stays.
        editor->resize(editor->size().expandedTo(editor->minimumSizeHint()));
    }
}

VoltageWidget* VoltageTabWidget::addDevicePage(const QString& label, const QString& boardId, const QString& device)
{
    auto* page = new VoltageWidget(this);
    page->setBoardId(boardId);
    page->setDevice(device);
    fillDefaultRows(page);
    page->init();
    const int index = addTab(page, QIcon(QPixmap(QStringLiteral(":/yarmid/images/IOCdevice.png"))), label);
    setTabToolTip(index, label);
    return page;
}

// Channel c lands in row c - 57, which applyDirection and slotTypeChanged count on: 57 to 60 are
// rows 0 to 3. Fields not set here keep the defaults of VoltageRowInfo, so analog rows start at 0
// V and the types at Analog.
void VoltageTabWidget::fillDefaultRows(VoltageWidget* page)
{
    for (int c = 57; c <= 64; ++c) {
        VoltageRowInfo info;
        info.channel = QString::number(c);
        page->analogVoltageTable->addRow(info);
    }
    for (int c = 57; c <= 64; ++c) {
        VoltageRowInfo info;
        info.channel = QString::number(c);
        info.direction = c <= 60 ? page->directionChannel5760ComboBox->currentText()
                                 : page->directionChannel6164ComboBox->currentText();
        page->voltageUsageTable->addRow(info);
    }
    for (const char* group : {"01-27", "28-50", "51-64"}) {
        VoltageRowInfo info;
        info.channel = QLatin1String(group);
        // Lies within the 1.05 to 3.60 V of the digital editor and is shown as "3.30 V".
        info.value = 3.3;
        page->digitalVoltageTable->addRow(info);
    }
    page->voltageUsageTable->scrollToItem(page->voltageUsageTable->item(0, 0));
}

// Takes the types still open in editors into their cells on all pages; edits in the two voltage
// tables stay open.
void VoltageTabWidget::endUsageEdits()
{
    for (int i = 0; i < count(); ++i)
        if (VoltageWidget* p = page(i))
            p->voltageUsageTable->endAllEdits();
}

// Null for an index out of range or a tab that holds another kind of widget, hence the test in
// endUsageEdits.
VoltageWidget* VoltageTabWidget::page(int index) const
{
    return qobject_cast<VoltageWidget*>(widget(index));
}
