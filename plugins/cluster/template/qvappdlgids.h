// The ids that the host gives an execution dialog before it shows or runs it: the project path, the
// test configuration, the application id and name, and the GEN file. The dialog keeps them as given
// and hands them back; its working folder and command line are made from them.
#pragma once

#include <qvframework/qvappdlg.h>

#include <QString>

class QVAppDlgIds : public QVAppDlg {
public:
    using QVAppDlg::QVAppDlg;

    QString projectPath() override { return m_projectPath; }
    void setProjectPath(QString text) override { m_projectPath = text; }
    QString testConfigId() override { return m_testConfigId; }
    void setTestConfigId(QString text) override { m_testConfigId = text; }
    QString applicationId() override { return m_applicationId; }
    void setApplicationId(QString text) override { m_applicationId = text; }
    QString applicationName() override { return m_applicationName; }
    void setApplicationName(QString text) override { m_applicationName = text; }
    QString genFile() override { return m_genFile; }
    void setGenFile(const QString& text) override { m_genFile = text; }

protected:
    QString m_projectPath, m_testConfigId, m_applicationId, m_applicationName, m_genFile;
};
