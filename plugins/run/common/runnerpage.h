#pragma once
// The records of a runner's generation page: the working record, which the page puts into the
// application's test configuration, and for an edit the stored record it took out of it. Accept
// keeps the working record; cancel takes it out again and puts the stored record back.
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QString>

template <class Record>
class QVRunnerPageRecords {
public:
    QVRunnerPageRecords() = default;
    QVRunnerPageRecords(const QVRunnerPageRecords&) = delete;
    QVRunnerPageRecords& operator=(const QVRunnerPageRecords&) = delete;
    ~QVRunnerPageRecords()
    {
        // An edit that never ended: the record taken out of its configuration is ours.
        if (m_stored)
            m_stored->release();
    }

    Record* working() const { return m_working; }
    Record* stored() const { return m_stored; }

    // A new working record of the application's test configuration (a copy of templ when given);
    // false (idle) when there is no database or configuration or the configuration refuses it.
    bool startNew(const QString& applicationId, const QViApplication* templ = nullptr)
    {
        QVService<QViDatabase> db;
        QVHeld<QViTestConfiguration> configuration;
        if (!db || db->testConfiguration(applicationId, configuration.out()) != 0 || !configuration)
            return false;
        auto* record = new Record(applicationId, templ);
        if (!configuration->addApplication(record, true)) {
            record->release();
            return false;
        }
        m_working = record; // the configuration holds it from here on
        return true;
    }

    // A working copy of the configuration's record takes its place; false (idle) when there is no
    // such record or the configuration refuses the copy (the stored record then goes back).
    bool startEdit(const QString& applicationId)
    {
        QVService<QViDatabase> db;
        QVHeld<QViTestConfiguration> configuration;
        QVHeld<QViApplication> application;
        if (!db || db->testConfiguration(applicationId, configuration.out()) != 0 || !configuration ||
            configuration->configApplication(0, application.out()) != 0 || !application)
            return false;
        auto* stored = dynamic_cast<Record*>(application.get());
        if (!stored)
            return false;
        auto* working = new Record(applicationId, stored);
        // The configuration's reference of the stored record becomes ours.
        QViApplication* taken = configuration->takeApplication();
        if (!configuration->addApplication(working, true)) {
            if (taken && !configuration->addApplication(taken, true))
                taken->release();
            working->release();
            return false;
        }
        m_working = working;
        m_stored = taken ? stored : nullptr;
        return true;
    }

    // Keeps the working record; the stored record of an edit is let go.
    void keep()
    {
        if (m_stored)
            m_stored->release();
        goIdle();
    }

    // Takes the working record out of its configuration and puts the stored record back.
    void cancel()
    {
        if (!m_working)
            return;
        QVHeld<QViTestConfiguration> configuration;
        if (m_working->getTestConfigJTi(configuration.out()) == 0 && configuration) {
            configuration->dropApplication();
            if (m_stored) {
                if (!configuration->addApplication(m_stored, true))
                    m_stored->release();
                m_stored = nullptr;
            }
        }
        // A stored record that could not go back is not kept.
        if (m_stored)
            m_stored->release();
        goIdle();
    }

private:
    void goIdle()
    {
        m_working = nullptr;
        m_stored = nullptr;
    }

    Record* m_working = nullptr; // held by the test configuration while the page works
    Record* m_stored = nullptr;  // the record an edit took out of the configuration (ours)
};
