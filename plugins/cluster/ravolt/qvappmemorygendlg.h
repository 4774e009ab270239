// The memory cluster test's generation dialog: a stack that the plug-in object fills with its
// settings page when it is built, over the shared row of generation buttons ("&Defaults" cannot be
// pressed). No logic of its own.
#pragma once

#include <qvgendialogs.h>

#include <QDialog>

class QStackedWidget;
class QVBoxLayout;

class QVAppMemoryGenDlg : public QDialog {
    Q_OBJECT
public:
    explicit QVAppMemoryGenDlg(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = {});

    QVBoxLayout* QVAppMemoryGenDlgLayout = nullptr;
    QStackedWidget* frame = nullptr;
    QWidget* WStackPage = nullptr;
    QHBoxLayout* ActionLayout = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* GenerateButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    virtual void Init() {}

protected slots:
    virtual void languageChange();

private:
    QVGenerationButtons m_buttons;
};
