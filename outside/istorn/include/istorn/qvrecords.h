// Record classes of the project-build library. Each is a QVApplication of the application
// database library; this stand-in generates nothing (see lisvard's QVRecordScript) and keeps the
// content the plug-ins set: memory elements, port connections, file names and options.
#pragma once

#include "istorn/qvmemoryelement.h"

#include <lisvard/qvapplication.h>

#include <optional>

// Application type bits of the record classes (see README.md).
enum QVApplicationTypeBit : unsigned {
    QVTypeMemory = 0x200,
    QVTypeFlashTest = 0x1000,
    QVTypeMemoryTest = 0x2000,
    QVTypeNandProgram = 0x4000,
    QVTypeLogicTest = 0x400,
    QVTypeInterconnect = 0x100,
    QVTypeConnection = 0x8000,
    QVTypePullUpDown = 0x10000,
    QVTypeDot6 = 0x20000,
    QVTypeInfrastructure = 0x40000,
    QVTypeMemoryCluster = 0x80000,
};

// Path forms of the file-name getters that take a form: 0 the stored text, 1 to 3 the absolute
// path (resolved against the application folder), any other value the file name alone.
enum QVPathForm { QVPathStored = 0, QVPathAbsolute = 3, QVPathShort = 4 };

class ISTORN_EXPORT QVMemoryBase : public QVApplication {
    Q_OBJECT
public:
    // Availability and option flag bit: ready/busy usable.
    static constexpr int FlagReadyBusy = 0x10;

    explicit QVMemoryBase(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    ~QVMemoryBase() override;

    static void setOfferSource(QVMemoryOfferSource* source);

    // The chosen elements and pin lists, read directly.
    QVMemoryElementList memoryElementList;
    QVPortConnectionList requiredPortConnectionList;
    QVPortConnectionList followPortConnectionList;

    void clearMemoryElementList() { memoryElementList.clear(); }
    // True when the record took the element: the project offers it, the record does not hold it
    // yet, and the record's script does not refuse elements.
    bool appendAndSetMemoryElement(const QVMemoryElement& element);
    void clearRequiredPortConnectionList() { requiredPortConnectionList.clear(); }
    void appendRequiredPortConnection(const QVPortConnection& c) { requiredPortConnectionList.append(c); }
    void clearFollowPortConnectionList() { followPortConnectionList.clear(); }
    void appendFollowPortConnection(const QVPortConnection& c) { followPortConnectionList.append(c); }

    // Every element the project offers, in display order.
    bool getPotentialMemoryElementList(QVMemoryElementList& list, bool flag) const;
    // The element's modes in order (appended to list); false when the project does not offer it.
    // When the record holds the element with settings, exactly the modes named there are selected.
    bool getMemoryElementSettings(const QVMemoryElement& element, QVSelectionElementList& list, bool flag) const;
    // True when both elements are offered and have the same model name.
    bool hasIdenticalModels(const QVMemoryElement& first, const QVMemoryElement& second) const;
    // Data width of one device of the element; 0 when the project does not offer it.
    int getMemoryElementNumberOfBits(const QVMemoryElement& element) const;
    // The element's pins (appended to the lists, position i of one belonging to position i of the
    // other).
    bool getPortList(const QVMemoryElement& element, QStringList& pinNrs, QStringList& pinIds) const;
    bool getPortNrList(const QVMemoryElement& element, QStringList& pinNrs) const;
    bool getPortIdList(const QVMemoryElement& element, QStringList& pinIds) const;

    QString getCfgFileName(bool full) const { return getFileBase(full) + QStringLiteral(".cfg"); }
    QString getXdlFileName(bool full) const { return getFileBase(full) + QStringLiteral(".xdl"); }

    int getOptionFlag() const { return m_optionFlags; }
    int getAvailabilityFlag() const { return m_availabilityFlags; }
    void setUseRyByIfPossible(bool on);
    // Recomputes the availability flags: ready/busy is usable when every chosen element's offer
    // has a pin whose identifier is "RY/BY" or "RB".
    void setAvailabilityFlag();

    // Script: the record refuses every element.
    bool refusesElements() const { return m_refuseElements; }
    void setRefusesElements(bool on) { m_refuseElements = on; }

    unsigned applicationTypeBits() const override { return QVTypeMemory; }

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;
    std::optional<QVMemoryOffer> offerOf(const QVMemoryElement& element) const;

private:
    int m_optionFlags = 0;
    int m_availabilityFlags = 0;
    bool m_refuseElements = false;
};

class ISTORN_EXPORT QVMemoryProgram : public QVMemoryBase {
    Q_OBJECT
public:
    explicit QVMemoryProgram(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    // The image file of the execution parameter "ImageLoadFileName" in the given path form.
    QString getImageLoadFileName(int form) const;
    bool doAllowProgramLoopChecking() const { return m_allowLoopChecking; }
    void setAllowProgramLoopChecking(bool on) { m_allowLoopChecking = on; }
    bool getProgramLoopChecking() const { return m_loopChecking; }
    void setProgramLoopChecking(bool on) { m_loopChecking = on; }

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;

private:
    bool m_allowLoopChecking = true;
    bool m_loopChecking = false;
};

class ISTORN_EXPORT QVNANDFlashProgram : public QVMemoryProgram {
    Q_OBJECT
public:
    explicit QVNANDFlashProgram(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVMemoryProgram(testConfigId, templ)
    {
    }
    unsigned applicationTypeBits() const override { return QVTypeMemory | QVTypeNandProgram; }
    // Generation makes the folder its runs start in (<project>/<test configuration>/<application>)
    // and writes there the program data file "<application>.xdl" that the programmer's run names;
    // bringing the contents up to date before a run ("apply changes") writes the same.
    bool generateApplication() override;
    bool generateContents() override;

private:
    // Writes the program data file; false, and the contents left out of date, when it cannot.
    bool writeProgramData();
};

class ISTORN_EXPORT QVFlashTest : public QVMemoryBase {
    Q_OBJECT
public:
    explicit QVFlashTest(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVMemoryBase(testConfigId, templ)
    {
    }
    unsigned applicationTypeBits() const override { return QVTypeMemory | QVTypeFlashTest; }
};

class ISTORN_EXPORT QVLogicTest : public QVMemoryBase {
    Q_OBJECT
public:
    explicit QVLogicTest(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVMemoryBase(testConfigId, templ)
    {
    }
    unsigned applicationTypeBits() const override { return QVTypeLogicTest; }
};

class ISTORN_EXPORT QVMemoryTest : public QVMemoryBase {
    Q_OBJECT
public:
    explicit QVMemoryTest(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVMemoryBase(testConfigId, templ)
    {
    }
    unsigned applicationTypeBits() const override { return QVTypeMemory | QVTypeMemoryTest; }
};

class ISTORN_EXPORT QVClusterBase : public QVApplication {
    Q_OBJECT
public:
    explicit QVClusterBase(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    void setClusterBoardId(const QString& id) { m_clusterBoardId = id; }
    QString clusterBoardId() const { return m_clusterBoardId; }

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;

private:
    QString m_clusterBoardId;
};

class ISTORN_EXPORT QVMemoryClusterTest : public QVClusterBase {
    Q_OBJECT
public:
    explicit QVMemoryClusterTest(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    // The cluster definition file in the given path form.
    QString getMcdFileName(int form) const;
    void setMcdFileName(const QString& name) { m_mcdFileName = name; }
    // True when the cluster definition file names its board: a line whose first word is "Board"
    // (any case). False when the file cannot be read.
    bool clusterFileIncludesBoardInfo() const;
    unsigned applicationTypeBits() const override { return QVTypeMemoryCluster; }

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;

private:
    QString m_mcdFileName;
};

// Creates a record of one of the classes above by class name; null for an unknown name.
ISTORN_EXPORT QVApplication* qvCreateRecord(const QString& className, const QString& testConfigId,
                                            const QViApplication* templ = nullptr);
// A path given in one of the forms of QVPathForm, resolved against a record's application folder.
ISTORN_EXPORT QString qvPathInForm(const QVApplication& record, const QString& stored, int form);
