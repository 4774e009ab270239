// The host's wizard page interfaces. The host's new-application wizard (and the generation
// dialogs) drive a plug-in's pages through them: one id is passed to every operation, the
// application's id, which is also the id of its test configuration.
//
// The host calls the six operations by position, so their order is part of the contract:
//   newApplication   start a new application (second argument: template application id, may be empty)
//   applyPage        write the page into the record; false when nothing could be written
//   acceptApplication the wizard finished (QVAppWizardPage2: and whether to generate the application)
//   rejectApplication the wizard was cancelled
//   defaults         show the page's defaults
//   modifyApplication start editing an existing application
// A page expects newApplication or modifyApplication first and acceptApplication or
// rejectApplication last; applyPage may come in between, more than once.
//
// A page answers Qt's cast by the interface name ("QVAppWizardPage", "QVAppWizardPage2") with
// this part; the host finds the interface of a page widget that way.
#pragma once

#include <QObject>
#include <QString>

class QVAppWizardPage {
public:
    virtual void newApplication(const QString& applicationId, const QString& templateId) = 0;
    virtual bool applyPage(const QString& applicationId) = 0;
    virtual void acceptApplication(const QString& applicationId) = 0;
    virtual void rejectApplication(const QString& applicationId) = 0;
    virtual void defaults(const QString& applicationId) = 0;
    virtual void modifyApplication(const QString& applicationId) = 0;

protected:
    ~QVAppWizardPage() = default;
};

class QVAppWizardPage2 {
public:
    virtual void newApplication(const QString& applicationId, const QString& templateId) = 0;
    virtual bool applyPage(const QString& applicationId) = 0;
    virtual void acceptApplication(const QString& applicationId, bool generate) = 0;
    virtual void rejectApplication(const QString& applicationId) = 0;
    virtual void defaults(const QString& applicationId) = 0;
    virtual void modifyApplication(const QString& applicationId) = 0;

protected:
    ~QVAppWizardPage2() = default;
};

Q_DECLARE_INTERFACE(QVAppWizardPage, "QVAppWizardPage")
Q_DECLARE_INTERFACE(QVAppWizardPage2, "QVAppWizardPage2")

// The wizard page interface of a page widget, found through Qt's cast by name; null when the
// widget serves none.
inline QVAppWizardPage* qvWizardPage(QObject* page)
{
    return page ? static_cast<QVAppWizardPage*>(page->qt_metacast("QVAppWizardPage")) : nullptr;
}
inline QVAppWizardPage2* qvWizardPage2(QObject* page)
{
    return page ? static_cast<QVAppWizardPage2*>(page->qt_metacast("QVAppWizardPage2")) : nullptr;
}
