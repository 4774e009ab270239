/*
 * Holds the settings of the interconnect test records and moves them between memory and XML. Each
 * class copies its own members from a template record when the template is of a matching type,
 * then saves and loads them in a child element of its own below the record. Saving and loading
 * call the base class first, so the record is handled from the most general part to the most
 * special. Numbers go through one strict reader that rejects malformed text, while missing values
 * get defaults, so a record without a given attribute still loads.
 */
#include "istorn/qvconnection.h"

#include <QDomDocument>
#include <QDomElement>

namespace {
// Reads a whole number in the base its prefix shows: "12" gives 12 and "0x1F" gives 31. A missing
// or empty attribute gives the fallback and counts as good. Malformed text also gives the fallback
// but clears ok. Since ok is never set to true here, the caller starts it as true and one flag can
// gather the result of several reads.
int intAttr(const QDomElement& e, const char* name, int fallback, bool* ok)
{
    const QString text = e.attribute(QString::fromLatin1(name));
    if (text.isEmpty())
        return fallback;
    bool good = false;
    const int v = text.toInt(&good, 0);
    if (!good)
        *ok = false;
    return good ? v : fallback;
}
} // namespace

QVInterconnectBase::QVInterconnectBase(const QString& testConfigId, const QViApplication* templ)
    : QVApplication(testConfigId, templ)
{
    // The cast gives null for a null template or one of an unrelated class, and the members then
    // keep their initial values. Any interconnect record will do as a template, so settings carry
    // over between different kinds of interconnect test.
    if (const auto* o = dynamic_cast<const QVInterconnectBase*>(templ)) {
        requestedUse = o->requestedUse;
        m_maxDriveSwitches = o->m_maxDriveSwitches;
        m_maxValueSwitches = o->m_maxValueSwitches;
        m_relaxationTime = o->m_relaxationTime;
        m_pullRelaxationTime = o->m_pullRelaxationTime;
        m_addSafePatterns = o->m_addSafePatterns;
        m_addAdapterTest = o->m_addAdapterTest;
        m_nonConnectedPinsTest = o->m_nonConnectedPinsTest;
        m_board2BoardOnly = o->m_board2BoardOnly;
        m_allowedByScript = o->m_allowedByScript;
        m_allow = o->m_allow;
    }
}

void QVInterconnectBase::setAvailabilityFlag()
{
    countOperation("setAvailabilityFlag");
    // Starts again from the script's mask instead of the last result. A bit cleared while there
    // was one board therefore comes back once a second board is there.
    int allow = m_allowedByScript;
    QStringList boards;
    getBoardIdList(boards);
    if (boards.size() < 2)
        allow &= ~AllowBoard2BoardOnly;
    m_allow = allow;
}

void QVInterconnectBase::saveContent(QDomElement& record) const
{
    QVApplication::saveContent(record);
    // New elements have to come from the document that owns the record, so the record must belong
    // to a document before it is saved.
    QDomElement x = record.ownerDocument().createElement(QStringLiteral("Interconnect"));
    x.setAttribute(QStringLiteral("maxDriveSwitches"), m_maxDriveSwitches);
    x.setAttribute(QStringLiteral("maxValueSwitches"), m_maxValueSwitches);
    x.setAttribute(QStringLiteral("relaxationTime"), m_relaxationTime);
    x.setAttribute(QStringLiteral("requestedUse"), requestedUse);
    x.setAttribute(QStringLiteral("pullRelaxationTime"), m_pullRelaxationTime);
    x.setAttribute(QStringLiteral("safePatterns"), qvRecordFlagText(m_addSafePatterns));
    x.setAttribute(QStringLiteral("adapterTest"), qvRecordFlagText(m_addAdapterTest));
    x.setAttribute(QStringLiteral("nonConnectedPins"), qvRecordFlagText(m_nonConnectedPinsTest));
    x.setAttribute(QStringLiteral("board2BoardOnly"), qvRecordFlagText(m_board2BoardOnly));
    // Stores the script's mask and not m_allow, because m_allow also depends on the number of
    // boards and is derived again by setAvailabilityFlag.
    x.setAttribute(QStringLiteral("allow"), m_allowedByScript);
    record.appendChild(x);
}

bool QVInterconnectBase::loadContent(const QDomElement& record)
{
    if (!QVApplication::loadContent(record))
        return false;
    const QDomElement x = record.firstChildElement(QStringLiteral("Interconnect"));
    // One flag gathers all six numbers, and they are read into locals first. One malformed number
    // thus leaves every member of this class as it was.
    bool ok = true;
    const int maxDrive = intAttr(x, "maxDriveSwitches", 0, &ok);
    const int maxValue = intAttr(x, "maxValueSwitches", 0, &ok);
    const int relax = intAttr(x, "relaxationTime", 10, &ok);
    const int use = intAttr(x, "requestedUse", 0, &ok);
    const int pull = intAttr(x, "pullRelaxationTime", 100, &ok);
    // The fallback is the current mask, so a record without this attribute keeps the value the
    // object already has.
    const int allow = intAttr(x, "allow", m_allowedByScript, &ok);
    if (!ok)
        return false;
    m_maxDriveSwitches = maxDrive;
    m_maxValueSwitches = maxValue;
    m_relaxationTime = relax;
    requestedUse = use;
    m_pullRelaxationTime = pull;
    m_allowedByScript = allow;
    m_addSafePatterns = qvRecordFlag(x, QStringLiteral("safePatterns"), true);
    m_addAdapterTest = qvRecordFlag(x, QStringLiteral("adapterTest"), false);
    m_nonConnectedPinsTest = qvRecordFlag(x, QStringLiteral("nonConnectedPins"), false);
    m_board2BoardOnly = qvRecordFlag(x, QStringLiteral("board2BoardOnly"), false);
    return true;
}

QVInterconnectTest::QVInterconnectTest(const QString& testConfigId, const QViApplication* templ)
    : QVInterconnectBase(testConfigId, templ)
{
    // Only another QVInterconnectTest has pattern settings to give. With any other interconnect
    // template just the base part is copied.
    if (const auto* o = dynamic_cast<const QVInterconnectTest*>(templ)) {
        bridgingDetection = o->bridgingDetection;
        bridgingComplementary = o->bridgingComplementary;
        bridgingDistributed = o->bridgingDistributed;
        bridgingAllDrivers = o->bridgingAllDrivers;
        stuckAtValue = o->stuckAtValue;
        stuckAtAllBusDrivers = o->stuckAtAllBusDrivers;
        walkingValue = o->walkingValue;
        walkingDistributedDrivers = o->walkingDistributedDrivers;
    }
}

// Each pointer may be null, so a caller can ask for only the values it needs. These defaults match
// the ones loadContent uses for missing attributes, and the two have to be changed together.
void QVInterconnectTest::getTestBridgingDefault(bool* detection, bool* complementary, bool* distributed,
                                                bool* allDrivers) const
{
    if (detection)
        *detection = true;
    if (complementary)
        *complementary = true;
    if (distributed)
        *distributed = false;
    if (allDrivers)
        *allDrivers = false;
}

void QVInterconnectTest::getTestStuckAtDefault(int* value, bool* allBusDrivers) const
{
    if (value)
        *value = QVTestBoth;
    if (allBusDrivers)
        *allBusDrivers = false;
}

void QVInterconnectTest::getTestWalkingDefault(int* value, bool* distributedDrivers) const
{
    if (value)
        *value = QVTestNone;
    if (distributedDrivers)
        *distributedDrivers = false;
}

// The pattern settings go into a Patterns element beside the base class's Interconnect element,
// not inside it, and loadContent looks for it directly below the record.
void QVInterconnectTest::saveContent(QDomElement& record) const
{
    QVInterconnectBase::saveContent(record);
    QDomElement x = record.ownerDocument().createElement(QStringLiteral("Patterns"));
    x.setAttribute(QStringLiteral("bridging"), qvRecordFlagText(bridgingDetection));
    x.setAttribute(QStringLiteral("complementary"), qvRecordFlagText(bridgingComplementary));
    x.setAttribute(QStringLiteral("distributed"), qvRecordFlagText(bridgingDistributed));
    x.setAttribute(QStringLiteral("allDrivers"), qvRecordFlagText(bridgingAllDrivers));
    x.setAttribute(QStringLiteral("stuckAt"), stuckAtValue);
    x.setAttribute(QStringLiteral("stuckAtAllBusDrivers"), qvRecordFlagText(stuckAtAllBusDrivers));
    x.setAttribute(QStringLiteral("walking"), walkingValue);
    x.setAttribute(QStringLiteral("walkingDistributed"), qvRecordFlagText(walkingDistributedDrivers));
    record.appendChild(x);
}

bool QVInterconnectTest::loadContent(const QDomElement& record)
{
    if (!QVInterconnectBase::loadContent(record))
        return false;
    const QDomElement x = record.firstChildElement(QStringLiteral("Patterns"));
    bool ok = true;
    const int stuck = intAttr(x, "stuckAt", QVTestBoth, &ok);
    const int walking = intAttr(x, "walking", QVTestNone, &ok);
    // Besides being numbers, both values must lie from QVTestNone to QVTestBoth, ends included.
    // The check comes before the assignments below, so a value out of range leaves the pattern
    // members unchanged, although the base class has loaded its part by then.
    if (!ok || stuck < QVTestNone || stuck > QVTestBoth || walking < QVTestNone || walking > QVTestBoth)
        return false;
    stuckAtValue = stuck;
    walkingValue = walking;
    bridgingDetection = qvRecordFlag(x, QStringLiteral("bridging"), true);
    bridgingComplementary = qvRecordFlag(x, QStringLiteral("complementary"), true);
    bridgingDistributed = qvRecordFlag(x, QStringLiteral("distributed"), false);
    bridgingAllDrivers = qvRecordFlag(x, QStringLiteral("allDrivers"), false);
    stuckAtAllBusDrivers = qvRecordFlag(x, QStringLiteral("stuckAtAllBusDrivers"), false);
    walkingDistributedDrivers = qvRecordFlag(x, QStringLiteral("walkingDistributed"), false);
    return true;
}

QVDot6Test::QVDot6Test(const QString& testConfigId, const QViApplication* templ)
    : QVInterconnectBase(testConfigId, templ)
{
    // Copies the Dot6 settings only from another QVDot6Test; the common interconnect settings were
    // already taken over by the base constructor.
    if (const auto* o = dynamic_cast<const QVDot6Test*>(templ)) {
        dot6Options = o->dot6Options;
        acRelaxationTime = o->acRelaxationTime;
        dcRelaxationTime = o->dcRelaxationTime;
    }
}

void QVDot6Test::saveContent(QDomElement& record) const
{
    QVInterconnectBase::saveContent(record);
    QDomElement x = record.ownerDocument().createElement(QStringLiteral("Dot6"));
    x.setAttribute(QStringLiteral("options"), dot6Options);
    x.setAttribute(QStringLiteral("acRelaxation"), acRelaxationTime);
    x.setAttribute(QStringLiteral("dcRelaxation"), dcRelaxationTime);
    record.appendChild(x);
}

bool QVDot6Test::loadContent(const QDomElement& record)
{
    if (!QVInterconnectBase::loadContent(record))
        return false;
    const QDomElement x = record.firstChildElement(QStringLiteral("Dot6"));
    bool ok = true;
    // A record with no Dot6 element takes this path too: attributes of a null element read as
    // empty, which gives options 0x3, AC relaxation 0 and DC relaxation 1.
    const int options = intAttr(x, "options", 0x3, &ok);
    const int ac = intAttr(x, "acRelaxation", 0, &ok);
    const int dc = intAttr(x, "dcRelaxation", 1, &ok);
    if (!ok)
        return false;
    dot6Options = options;
    acRelaxationTime = ac;
    dcRelaxationTime = dc;
    return true;
}
