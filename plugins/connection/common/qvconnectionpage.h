// The record handling of a connection test settings page, behind the host's wizard page interface:
// a new application or an edit puts a working record into its test configuration, storing writes
// the page into it, accepting keeps it (and generates), cancelling takes it out again and gives an
// edited application back. The page widget supplies its record class and shows and stores values.
// Record is the class the page's records share (built for QVInterconnectBase and QVApplication).
#pragma once

#include <qvframework/qvappwizardpage.h>

#include <QString>

class QCheckBox;
class QSpinBox;
class QVApplication;
class QVInterconnectBase;
class QViAppGen;
class QViApplication;

template <class Record>
class QVRecordPageCore : public QVAppWizardPage2 {
public:
    // generator: the plug-in object whose generateApplication runs on accept (may be null).
    // availabilityFirst: the record's setAvailabilityFlag() runs as soon as the test configuration has
    // taken it, before the values are shown (the board-to-board, pull-up/down and IEEE 1149.6 pages).
    explicit QVRecordPageCore(QViAppGen* generator, bool availabilityFirst = false)
        : m_generator(generator), m_availabilityFirst(availabilityFirst)
    {
    }
    virtual ~QVRecordPageCore() = default; // the records belong to their test configurations
    QVRecordPageCore(const QVRecordPageCore&) = delete;
    QVRecordPageCore& operator=(const QVRecordPageCore&) = delete;

    // ---- what the page supplies ----
    // A new record of the page's class for the test configuration, from a template or null.
    virtual Record* newPageRecord(const QString& testConfigId, const QViApplication* templ) = 0;
    // The record of an edited application in the page's class, or null.
    virtual Record* pageRecord(QViApplication* record) const = 0;
    // Shows the record's values, or the generator's defaults.
    virtual void showValues(Record* record, bool defaults) = 0;
    // Writes the widgets into the record.
    virtual void storeValues(Record* record) = 0;
    // A new record made from a parent application may take over settings of the parent.
    virtual void adoptParent(Record*, QViApplication*) {}
    // What an accepted page has generated (by default the application test).
    virtual void generateAccepted(QViAppGen* generator, const QString& applicationId);

    // ---- the host's wizard page operations ----
    void newApplication(const QString& testConfigId, const QString& parentId) override;
    bool applyPage(const QString& text) override;
    void acceptApplication(const QString& applicationId, bool ok) override;
    void rejectApplication(const QString& text) override;
    void defaults(const QString&) override {}
    void modifyApplication(const QString& testConfigId) override;

    Record* workingRecord() const { return m_working; }
    Record* replacedRecord() const { return m_replaced; }

private:
    void clear();

    // The record was taken by the test configuration: availability first when asked, then the values.
    void placed(Record* record, bool defaults);

    QViAppGen* m_generator;
    bool m_availabilityFirst;
    Record* m_working = nullptr;
    // The edited application, taken out of its test configuration; one reference is ours.
    Record* m_replaced = nullptr;
    // The test configuration the working record was put into.
    QString m_configId;
};

// The pages of the connection tests hold interconnect records; the infrastructure page a plain
// application record.
extern template class QVRecordPageCore<QVInterconnectBase>;
extern template class QVRecordPageCore<QVApplication>;
using QVConnectionPageCore = QVRecordPageCore<QVInterconnectBase>;

// Gives a new record made from a parent application the execution value "Show" "All vectors, All
// nets" when the parent accepts one of the application kinds that show all results.
void adoptShowAllFromParent(QVApplication* record, QViApplication* parent);

// The option boxes and limits that the board-to-board, pull-up/down and interconnect pages share.
struct QVConnectionOptionWidgets {
    QCheckBox* strictMode;      // "Allow possible driver conflicts": checked when strict mode is off
    QCheckBox* addSafePatterns; // disabled and unchecked when the record does not offer it
    QCheckBox* addAdapterTest;  // likewise
    QSpinBox* maxDriveSwitches;
    QSpinBox* maxValueSwitches;
};

// Shows the options and the two limits from the record or from the generator's defaults. Call it
// after the record's setAvailabilityFlag().
void showConnectionOptions(QVInterconnectBase* record, bool defaults, const QVConnectionOptionWidgets& w);
// Stores strict mode, the two options (a disabled box stores false) and the two limits.
void storeConnectionOptions(QVInterconnectBase* record, const QVConnectionOptionWidgets& w);
