// The button bar of a test window (compare on/off, saving and restoring the expected data, auto
// loop, restart, zoom of the waves, label tree shown or hidden) and the dialog that asks how many
// vectors to add. The forms' slots only warn; the widgets behind them act on the test window.
#pragma once

#include "ui_addvectorsform.h"
#include "ui_configbuttonform.h"

#include <QDialog>
#include <QWidget>

class ActiveTestView;

class ConfigButtonForm : public QWidget, public Ui::ConfigButtonForm {
    Q_OBJECT
public:
    explicit ConfigButtonForm(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

public slots:
    virtual void slotToggleLabelView(bool on);
    virtual void slotZoomFactorTextChanged(const QString& text);
    virtual void slotSetZoomFactor(int pixels);
    virtual void slotToggleAutoReStart(bool on);
    virtual void slotToggleCompare(bool on);
    virtual void slotRestart();
    virtual void slotSaveData();
    virtual void slotReloadData();
};

class ConfigButtonWidget : public ConfigButtonForm {
    Q_OBJECT
public:
    explicit ConfigButtonWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    // The test window: the parent of the frame the bar sits in.
    ActiveTestView* testWindow() const;
    // The pixels per vector of a zoom percentage (40 are 100 %; cut toward zero, negative as 0).
    static int pixelsOfPercent(double percent);

public slots:
    void slotToggleLabelView(bool on) override;
    void slotZoomFactorTextChanged(const QString& text) override;
    void slotSetZoomFactor(int pixels) override;
    void slotToggleAutoReStart(bool on) override;
    void slotToggleCompare(bool on) override;
    void slotRestart() override;
    void slotSaveData() override;
    void slotReloadData() override;
};

class AddVectorsForm : public QDialog, public Ui::AddVectorsForm {
    Q_OBJECT
public:
    AddVectorsForm(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true, Qt::WindowFlags flags = {});
};

class AddVectorsDialog : public AddVectorsForm {
    Q_OBJECT
public:
    AddVectorsDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = true, Qt::WindowFlags flags = {});
    int numberOfVectors() const { return numberSpinBox->value(); }
};
