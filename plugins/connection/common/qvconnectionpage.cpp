/*
 * Moves a settings page's record in and out of its test configuration and links it with the option
 * widgets. A new application or an edit puts a working record into the configuration and shows it;
 * applying writes the widgets back, and accepting or cancelling ends the session. During an edit
 * the replaced record is kept aside with one reference, which each way out must either hand back
 * to a configuration or release. The functions at the end translate between an interconnect record
 * and the shared option widgets, and showing and storing must mirror each other.
 */
#include "qvconnectionpage.h"

#include <istorn/qvconnection.h>
#include <QCheckBox>
#include <QSpinBox>
#include <qvframework/qviapplication.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

// One accepted kind is enough, so the loop ends at the first. If the parent accepts none of them,
// the record keeps its own "Show" value. The parent must not be null.
void adoptShowAllFromParent(QVApplication* record, QViApplication* parent)
{
    for (int kind : {0x100, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000}) {
        if (parent->acceptsApplicationKind(kind)) {
            record->setExecParamValue(QStringLiteral("Show"), QStringLiteral("All vectors, All nets"));
            return;
        }
    }
}

// Only forgets the pointers and releases nothing, so callers must have settled both references
// before.
template <class Record>
void QVRecordPageCore<Record>::clear()
{
    m_working = nullptr;
    m_replaced = nullptr;
    m_configId.clear();
}

template <class Record>
void QVRecordPageCore<Record>::newApplication(const QString& testConfigId, const QString& parentId)
{
    QVService<QViDatabase> db;
    if (!db)
        return;
    QVHeld<QViTestConfiguration> configuration;
    // After a failed call the holder is emptied with take(), so that it does not release a pointer
    // it was never properly given.
    if (db->testConfiguration(testConfigId, configuration.out()) != 0 || !configuration) {
        configuration.take();
        return;
    }
    Record* record = nullptr;
    if (!parentId.isEmpty()) {
        QVHeld<QViApplication> parent;
        if (db->application(parentId, 1, parent.out()) == 0 && parent) {
            record = newPageRecord(testConfigId, parent.get());
            if (record)
                adoptParent(record, parent.get());
        } else {
            parent.take();
        }
    }
    // Reached without a parent, with a parent that could not be fetched, and when no record could
    // be made from it: the page then starts from a record without a template.
    if (!record)
        record = newPageRecord(testConfigId, nullptr);
    if (!record)
        return;
    // A configuration that accepts the record takes it over. If it refuses, the reference is still
    // ours and has to be released here.
    if (!configuration->addApplication(record, 1)) {
        record->release();
        clear();
        return;
    }
    m_working = record;
    m_configId = testConfigId;
    // The defaults depend on the id, not on whether the parent was found: with a parent id the
    // record's own values are shown.
    placed(record, parentId.isEmpty());
}

template <class Record>
void QVRecordPageCore<Record>::modifyApplication(const QString& testConfigId)
{
    QVService<QViDatabase> db;
    if (!db)
        return;
    QVHeld<QViTestConfiguration> configuration;
    if (db->testConfiguration(testConfigId, configuration.out()) != 0 || !configuration) {
        configuration.take();
        return;
    }
    QVHeld<QViApplication> application;
    if (configuration->configApplication(0, application.out()) != 0 || !application) {
        application.take();
        return;
    }
    Record* replaced = pageRecord(application.get());
    if (!replaced)
        return;
    // The copy is made while the original is still in place, so a failure up to here leaves the
    // configuration unchanged.
    Record* working = newPageRecord(testConfigId, replaced);
    if (!working)
        return;
    // The configuration lets go of the edited record: its reference is ours now.
    configuration->takeApplication();
    // The old record had to leave before the new one could go in. If the new one is refused, the
    // old one is put back, and its reference is released only if that fails too.
    if (!configuration->addApplication(working, 1)) {
        if (!configuration->addApplication(replaced, 1))
            replaced->release();
        working->release();
        clear();
        return;
    }
    m_working = working;
    m_replaced = replaced;
    m_configId = testConfigId;
    placed(working, false);
}

template <class Record>
bool QVRecordPageCore<Record>::applyPage(const QString&)
{
    if (!m_working)
        return false;
    storeValues(m_working);
    return true;
}

template <class Record>
void QVRecordPageCore<Record>::placed(Record* record, bool defaults)
{
    // For a Record class without setAvailabilityFlag() this block is dropped at compile time,
    // which lets one template serve both record classes. The flag comes before showValues because
    // the values shown can depend on it.
    if constexpr (requires { record->setAvailabilityFlag(); }) {
        if (m_availabilityFirst)
            record->setAvailabilityFlag();
    }
    showValues(record, defaults);
}

template <class Record>
void QVRecordPageCore<Record>::generateAccepted(QViAppGen* generator, const QString& applicationId)
{
    generator->generateApplication(applicationId);
}

template <class Record>
void QVRecordPageCore<Record>::acceptApplication(const QString& applicationId, bool ok)
{
    // Generation runs first, while the session is still complete. With ok false nothing is
    // generated, but the working record stays and the replaced one is let go all the same.
    if (ok && m_generator)
        generateAccepted(m_generator, applicationId);
    if (m_replaced)
        m_replaced->release();
    clear();
}

template <class Record>
void QVRecordPageCore<Record>::rejectApplication(const QString&)
{
    // Without a working record there is nothing to undo, so a second cancel does nothing.
    if (!m_working)
        return;
    QVService<QViDatabase> db;
    QVHeld<QViTestConfiguration> configuration;
    if (db && db->testConfiguration(m_configId, configuration.out()) == 0 && configuration) {
        QVHeld<QViApplication> held;
        if (configuration->configApplication(0, held.out()) == 0 && held) {
            // Both sides are compared as QViApplication pointers, since a cast to a base class can
            // change the address. An application that is not ours is left in the configuration.
            const bool ours = held.get() == static_cast<QViApplication*>(m_working);
            held.reset();
            if (ours)
                configuration->dropApplication();
        } else {
            held.take();
        }
        // An edit never loses its application: the replaced record goes back, also when the working
        // record had already left the configuration.
        if (m_replaced && !configuration->addApplication(m_replaced, 1))
            m_replaced->release();
    } else {
        // With the configuration gone there is no place to return the edited record to, so only
        // its reference is released.
        configuration.take();
        if (m_replaced)
            m_replaced->release();
    }
    clear();
}

// The template bodies exist only in this source, so a page with another Record class needs its own
// line here and in the header, or it will not link.
template class QVRecordPageCore<QVInterconnectBase>;
template class QVRecordPageCore<QVApplication>;

void showConnectionOptions(QVInterconnectBase* record, bool defaults, const QVConnectionOptionWidgets& w)
{
    const struct {
        QCheckBox* box;
        bool offered;
        bool value;
    } options[] = {
        {w.addSafePatterns, record->doAllowAddSafePatterns(),
         defaults ? record->getAddSafePatternsDefault() : record->getAddSafePatterns()},
        {w.addAdapterTest, record->doAllowAddAdapterTest(),
         defaults ? record->getAddAdapterTestDefault() : record->getAddAdapterTest()},
    };
    for (const auto& o : options) {
        // An option that is not offered is shown unchecked even if the record holds true, and
        // storing the page then turns that value to false.
        o.box->setChecked(o.offered && o.value);
        o.box->setEnabled(o.offered);
    }
    // A QSpinBox clamps to its range, so a limit outside it is shown, and later stored, as the
    // nearest allowed value.
    w.maxDriveSwitches->setValue(defaults ? record->getMaxDriveSwitchesDefault() : record->getMaxDriveSwitches());
    w.maxValueSwitches->setValue(defaults ? record->getMaxValueSwitchesDefault() : record->getMaxValueSwitches());
    // The box has the opposite sense of the record: strict mode true leaves it unchecked.
    // storeConnectionOptions inverts it again, so the two must change together.
    w.strictMode->setChecked(!(defaults ? record->getStrictModeDefault() : record->getStrictMode()));
}

void storeConnectionOptions(QVInterconnectBase* record, const QVConnectionOptionWidgets& w)
{
    record->setStrictMode(!w.strictMode->isChecked());
    // Disabled boxes are unchecked: an option not offered stores false.
    record->setAddSafePatterns(w.addSafePatterns->isEnabled() && w.addSafePatterns->isChecked());
    record->setAddAdapterTest(w.addAdapterTest->isEnabled() && w.addAdapterTest->isChecked());
    record->setMaxDriveSwitches(w.maxDriveSwitches->value());
    record->setMaxValueSwitches(w.maxValueSwitches->value());
}
