// Record classes of the connection tests (interconnect, board-to-board, pull-up/down, IEEE 1149.6)
// and the procedure options of a 1532 action.
#pragma once

#include "istorn/qvrecords.h"

// Pattern selector of the interconnect patterns: no pattern, the zero pattern, the one pattern, both.
enum QVTestValue { QVTestNone = 0, QVTestZero = 1, QVTestOne = 2, QVTestBoth = 3 };

class ISTORN_EXPORT QVInterconnectBase : public QVApplication {
    Q_OBJECT
public:
    explicit QVInterconnectBase(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);

    int getMaxDriveSwitches() const { return m_maxDriveSwitches; }
    void setMaxDriveSwitches(int v) { m_maxDriveSwitches = v; }
    int getMaxDriveSwitchesDefault() const { return 0; }
    int getMaxValueSwitches() const { return m_maxValueSwitches; }
    void setMaxValueSwitches(int v) { m_maxValueSwitches = v; }
    int getMaxValueSwitchesDefault() const { return 0; }
    int getRelaxationTime() const { return m_relaxationTime; }
    void setRelaxationTime(int v) { m_relaxationTime = v; }
    int getRelaxationTimeDefault() const { return 10; }
    int getPullRelaxationTime() const { return m_pullRelaxationTime; }
    void setPullRelaxationTime(int v) { m_pullRelaxationTime = v; }
    int getPullRelaxationTimeDefault() const { return 100; }

    bool getAddSafePatterns() const { return m_addSafePatterns; }
    void setAddSafePatterns(bool on) { m_addSafePatterns = on; }
    bool getAddSafePatternsDefault() const { return true; }
    bool doAllowAddSafePatterns() const { return m_allow & AllowSafePatterns; }
    bool getAddAdapterTest() const { return m_addAdapterTest; }
    void setAddAdapterTest(bool on) { m_addAdapterTest = on; }
    bool getAddAdapterTestDefault() const { return false; }
    bool doAllowAddAdapterTest() const { return m_allow & AllowAdapterTest; }
    bool getNonConnectedPinsTest() const { return m_nonConnectedPinsTest; }
    void setNonConnectedPinsTest(bool on) { m_nonConnectedPinsTest = on; }
    bool getNonConnectedPinsTestDefault() const { return false; }
    bool doAllowNonConnectedPinsTest() const { return m_allow & AllowNonConnectedPins; }
    bool getBoard2BoardTestOnly() const { return m_board2BoardOnly; }
    void setBoard2BoardTestOnly(bool on) { m_board2BoardOnly = on; }
    bool getBoard2BoardTestOnlyDefault() const { return false; }
    bool doAllowBoard2BoardTestOnly() const { return m_allow & AllowBoard2BoardOnly; }

    int getRequestedUseDefault() const { return 0; }
    // The requested use of the generated test: a plain field, read and written directly.
    int requestedUse = 0;
    // Re-evaluates which options are offered: every option the record's script allows, and
    // "board-to-board connections only" only when the project has two boards or more.
    void setAvailabilityFlag();

    enum Allow { AllowSafePatterns = 1, AllowAdapterTest = 2, AllowNonConnectedPins = 4, AllowBoard2BoardOnly = 8 };
    // Script: the options the record may offer (all by default).
    void setAllowedOptions(int allow) { m_allowedByScript = allow; }

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;

private:
    int m_maxDriveSwitches = 0;
    int m_maxValueSwitches = 0;
    int m_relaxationTime = 10;
    int m_pullRelaxationTime = 100;
    bool m_addSafePatterns = true;
    bool m_addAdapterTest = false;
    bool m_nonConnectedPinsTest = false;
    bool m_board2BoardOnly = false;
    int m_allowedByScript = AllowSafePatterns | AllowAdapterTest | AllowNonConnectedPins | AllowBoard2BoardOnly;
    int m_allow = 0;
};

class ISTORN_EXPORT QVInterconnectTest : public QVInterconnectBase {
    Q_OBJECT
public:
    explicit QVInterconnectTest(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    unsigned applicationTypeBits() const override { return QVTypeInterconnect; }

    void getTestBridgingDefault(bool* detection, bool* complementary, bool* distributed, bool* allDrivers) const;
    void getTestStuckAtDefault(int* value, bool* allBusDrivers) const;
    void getTestWalkingDefault(int* value, bool* distributedDrivers) const;

    // The pattern settings, read and written directly.
    bool bridgingDetection = true;
    bool bridgingComplementary = true;
    bool bridgingDistributed = false;
    bool bridgingAllDrivers = false;
    int stuckAtValue = QVTestBoth;
    bool stuckAtAllBusDrivers = false;
    int walkingValue = QVTestNone;
    bool walkingDistributedDrivers = false;

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;
};

class ISTORN_EXPORT QVConnectionTest : public QVInterconnectBase {
    Q_OBJECT
public:
    explicit QVConnectionTest(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVInterconnectBase(testConfigId, templ)
    {
    }
    unsigned applicationTypeBits() const override { return QVTypeConnection; }
};

class ISTORN_EXPORT QVPullUpDownTest : public QVInterconnectBase {
    Q_OBJECT
public:
    explicit QVPullUpDownTest(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVInterconnectBase(testConfigId, templ)
    {
    }
    unsigned applicationTypeBits() const override { return QVTypePullUpDown; }
};

// Option bits of an IEEE 1149.6 test: 0x1 EXTEST, 0x2 AC test with EXTEST_PULSE, 0x4 with EXTEST_TRAIN.
class ISTORN_EXPORT QVDot6Test : public QVInterconnectBase {
    Q_OBJECT
public:
    explicit QVDot6Test(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    unsigned applicationTypeBits() const override { return QVTypeDot6; }
    // Sets the EXTEST bit; the AC choice stays.
    void setDot6Extest() { dot6Options |= 0x1; }
    // Chooses the AC instruction: one of the two bits, the other cleared.
    void setDot6ExtestPulse() { dot6Options = (dot6Options & ~0x4) | 0x2; }
    void setDot6ExtestTrain() { dot6Options = (dot6Options & ~0x2) | 0x4; }

    // 0x1: add the DC shorted-capacitor test (EXTEST); 0x2: AC test with EXTEST_PULSE; 0x4: with
    // EXTEST_TRAIN.
    int dot6Options = 0x1 | 0x2;
    int acRelaxationTime = 0; // milliseconds; 0: automatic
    int dcRelaxationTime = 1; // milliseconds, 1 to 999999999

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;
};

// One procedure of a 1532 action: name, value and type.
struct QVPldProgramOption {
    QString name;
    QString value;
    int type = 0;
    bool operator==(const QVPldProgramOption& o) const { return name == o.name && value == o.value && type == o.type; }
};
using QVPldProgramOptionList = QList<QVPldProgramOption>;

// The classes as the connection plug-ins name them.
namespace QVBuild {
using ::QVConnectionTest;
using ::QVDot6Test;
using ::QVFlashTest;
using ::QVInterconnectBase;
using ::QVInterconnectTest;
using ::QVLogicTest;
using ::QVMemoryClusterTest;
using ::QVMemoryTest;
using ::QVNANDFlashProgram;
using ::QVPldProgramOption;
using ::QVPldProgramOptionList;
using ::QVPullUpDownTest;
} // namespace QVBuild
