/*
 * Connects the widgets of the button bar to slots that act on the surrounding test window. The
 * form's constructor makes every connection, to virtual slots, so a signal ends in the override of
 * the derived bar, while the form's own versions only log a warning. Overrides that need the
 * window search for it among the parents on each call and do nothing without one. Zoom runs both
 * ways: typed text becomes pixels per vector for the waves, and a pixel count becomes text, which
 * in turn runs the text slot.
 */
#include "window/configbuttonwidget.h"

#include "window/activetestview.h"
#include "window/label.h"
#include "window/labelview.h"
#include "window/testview.h"
#include "window/waveview.h"

#include <qvprompter/prompter.h>

#include <QHeaderView>

// The signature must be a string literal, since it is joined to its neighbours at compile time;
// the result is a format string, so a percent sign in it would be read as a conversion.
#define QV_NOT_IMPLEMENTED(signature) qWarning("ConfigButtonForm::" signature ": Not implemented yet")

// ---- form -----------------------------------------------------------------------------------------

ConfigButtonForm::ConfigButtonForm(QWidget* parent, const char* name, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setupUi(this);
    // A null name falls back to this text, also for a derived bar created without a name.
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("ConfigButtonForm"));
    savePushButton->setIcon(QIcon(cachedImage(QStringLiteral("ATsaveData.png"), QStringLiteral("ATsaveData.png"))));
    reloadPushButton->setIcon(
        QIcon(cachedImage(QStringLiteral("ATrestoreData.png"), QStringLiteral("ATrestoreData.png"))));
    ReStartpushButton->setIcon(QIcon(cachedImage(QStringLiteral("ATReStart.png"), QStringLiteral("ATReStart.png"))));
    labelViewShowHidePushButton->setIcon(
        QIcon(cachedImage(QStringLiteral("ATlabelView.png"), QStringLiteral("ATlabelView.png"))));
    // Connecting after setupUi keeps the initial values set there from running the slots.
    connect(labelViewShowHidePushButton, &QPushButton::toggled, this, &ConfigButtonForm::slotToggleLabelView);
    connect(zoomFactorComboBox, &QComboBox::currentTextChanged, this, &ConfigButtonForm::slotZoomFactorTextChanged);
    connect(autoRestartCheckBox, &QCheckBox::toggled, this, &ConfigButtonForm::slotToggleAutoReStart);
    connect(ReStartpushButton, &QPushButton::clicked, this, &ConfigButtonForm::slotRestart);
    connect(savePushButton, &QPushButton::clicked, this, &ConfigButtonForm::slotSaveData);
    connect(reloadPushButton, &QPushButton::clicked, this, &ConfigButtonForm::slotReloadData);
    connect(compareCheckBox, &QCheckBox::toggled, this, &ConfigButtonForm::slotToggleCompare);
}

void ConfigButtonForm::slotToggleLabelView(bool)
{
    QV_NOT_IMPLEMENTED("slotToggleLabelView(bool)");
}

void ConfigButtonForm::slotZoomFactorTextChanged(const QString&)
{
    QV_NOT_IMPLEMENTED("slotZoomFactorTextChanged(const QString&)");
}

void ConfigButtonForm::slotSetZoomFactor(int)
{
    QV_NOT_IMPLEMENTED("slotSetZoomFactor(int)");
}

void ConfigButtonForm::slotToggleAutoReStart(bool)
{
    QV_NOT_IMPLEMENTED("slotToggleAutoReStart(bool)");
}

void ConfigButtonForm::slotToggleCompare(bool)
{
    QV_NOT_IMPLEMENTED("slotToggleCompare(bool)");
}

void ConfigButtonForm::slotRestart()
{
    QV_NOT_IMPLEMENTED("slotRestart()");
}

void ConfigButtonForm::slotSaveData()
{
    QV_NOT_IMPLEMENTED("slotSaveData()");
}

void ConfigButtonForm::slotReloadData()
{
    QV_NOT_IMPLEMENTED("slotReloadData()");
}

// ---- button bar -----------------------------------------------------------------------------------

ConfigButtonWidget::ConfigButtonWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : ConfigButtonForm(parent, name, flags)
{
}

ActiveTestView* ConfigButtonWidget::testWindow() const
{
    // Climbs through any number of frames in between, so the bar may be nested deeper without a
    // change here.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* window = qobject_cast<ActiveTestView*>(w))
            return window;
    return nullptr;
}

int ConfigButtonWidget::pixelsOfPercent(double percent)
{
    // A negative percentage would give the waves a negative width per vector: it counts as 0.
    if (percent <= 0)
        return 0;
    // The cast drops the fraction: 150 gives 60 pixels, 101 gives 40.4 and so 40, and 2 gives 0.
    return static_cast<int>(percent * 0.01 * 40);
}

void ConfigButtonWidget::slotToggleLabelView(bool on)
{
    ActiveTestView* window = testWindow();
    if (!window)
        return;
    if (on) {
        window->labelView()->show();
    } else {
        // The button takes the focus first; otherwise, if the tree had it, Qt would pass it to the
        // next widget in the tab order on hiding.
        labelViewShowHidePushButton->setFocus();
        window->labelView()->hide();
    }
}

void ConfigButtonWidget::slotZoomFactorTextChanged(const QString& text)
{
    ActiveTestView* window = testWindow();
    WaveView* waves = window ? window->testView()->waveView() : nullptr;
    if (!waves)
        return;
    double percent = 0;
    // Empty text stays at 0 percent without a warning, so the field can be cleared before a new
    // number is typed.
    if (!text.isEmpty()) {
        bool ok = false;
        percent = text.toDouble(&ok);
        if (!ok) {
            QVPrompter::warning(this, QStringLiteral("Zudo"), tr("Zoom (%): Please enter a number (0-800)"));
            return;
        }
        if (percent > 800) {
            // Setting the text runs this slot once more, with "800".
            zoomFactorComboBox->setCurrentText(QStringLiteral("%1").arg(800.0));
            return;
        }
    }
    const int pixels = pixelsOfPercent(percent);
    // Different texts can give the same width, as 100 and 101 do; the waves are then not laid out
    // again.
    if (pixels == waves->pixelsPerVector)
        return;
    waves->pixelsPerVector = pixels;
    // A header view paints on its viewport, so the update has to go there.
    waves->header()->viewport()->update();
    waves->relayout();
}

void ConfigButtonWidget::slotSetZoomFactor(int pixels)
{
    // Integer arithmetic: 60 pixels become 6000 / 40, shown as 150. If that changes the text,
    // slotZoomFactorTextChanged applies it to the waves.
    zoomFactorComboBox->setCurrentText(QStringLiteral("%1").arg(pixels * 100 / 40));
}

void ConfigButtonWidget::slotToggleAutoReStart(bool on)
{
    if (ActiveTestView* window = testWindow())
        window->autoLoop = on;
}

void ConfigButtonWidget::slotToggleCompare(bool on)
{
    if (ActiveTestView* window = testWindow())
        window->compareToggled(on);
}

void ConfigButtonWidget::slotRestart()
{
    // The restart belongs to the run engine; the slot is looked up by name.
    ActiveTestView* window = testWindow();
    // indexOfSlot needs the signature with parentheses, invokeMethod the bare name. The compiler
    // checks neither, so after a renaming of the slot the button would silently do nothing.
    if (window && window->metaObject()->indexOfSlot("slotRestart()") >= 0)
        QMetaObject::invokeMethod(window, "slotRestart");
}

void ConfigButtonWidget::slotSaveData()
{
    if (ActiveTestView* window = testWindow())
        window->saveDataContainer();
}

void ConfigButtonWidget::slotReloadData()
{
    if (ActiveTestView* window = testWindow())
        window->reloadExpectedData();
}

// ---- add vectors ----------------------------------------------------------------------------------

AddVectorsForm::AddVectorsForm(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("AddVectorsForm"));
    setModal(modal);
    // Both buttons only close the dialog with a result. The spin box keeps its number after a
    // cancel too, so the caller must check the result before using numberOfVectors.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

AddVectorsDialog::AddVectorsDialog(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : AddVectorsForm(parent, name, modal, flags)
{
    setWindowIcon(QIcon(cachedImage(QStringLiteral("ATaddMultipleVectors.png"), QStringLiteral("ATaddMultipleVectors.png"))));
}
