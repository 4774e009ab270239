// The generation dialog shell of the connection test plug-ins, built in code under a plug-in's own
// names so that any plug-in (the runner plug-ins too) can carry it without a copy of the form: a
// widget stack "frame" with the page "WStackPage", then the row "ActionLayout" with the buttons
// "Default", "Ok" (the default button) and "Cancel". Ok accepts, Cancel rejects; Defaults is for the
// plug-in to connect to its page.
#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

class QVGenDlgShell : public QDialog {
    Q_OBJECT
public:
    // className: the default object name and the prefix of the layout's name; caption: the
    // translated caption that languageChange sets (translated in className's context).
    QVGenDlgShell(const char* className, const char* caption, QWidget* parent = nullptr, const char* name = nullptr,
                  bool modal = false, Qt::WindowFlags flags = {});

    QVBoxLayout* shellLayout = nullptr;
    QStackedWidget* frame = nullptr;
    QWidget* WStackPage = nullptr;
    QHBoxLayout* ActionLayout = nullptr;
    QPushButton* Default = nullptr;
    QSpacerItem* spacer = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;

protected slots:
    virtual void languageChange();

private:
    const char* m_className;
    const char* m_caption;
};
