// Record classes of the PLD programming applications: the programmable devices of the project's
// boards that an application programs (QVPldElement), the common record of the programming
// applications (QVPldProgramBase) and the IEEE 1532 program record (QVPldProgramIsc).
#pragma once

#include <istorn/qvconnection.h>
#include <kelmont/qvidentifiers.h>
#include <lisvard/qvapplication.h>

#include <QList>
#include <QString>
#include <QStringList>

#ifndef ISTORN_EXPORT
#define ISTORN_EXPORT __attribute__((visibility("default")))
#endif

// One programmable device of a board and what the application does with it.
class ISTORN_EXPORT QVPldElement {
public:
    QVPldElement() = default;
    QVPldElement(const QString& board, const QString& device, const QString& deviceType = QString());
    virtual ~QVPldElement();
    QVPldElement(const QVPldElement&) = default;
    QVPldElement& operator=(const QVPldElement&) = default;

    const QVPartIdentifier& getPartIdentifier() const { return m_partId; }
    void setPartIdentifier(const QVPartIdentifier& id) { m_partId = id; }
    QString getBoard() const { return m_partId.getBoard(); }
    QString getDevice() const { return m_partId.getPart(); }
    QString getDeviceType() const { return m_deviceType; }
    void setDeviceType(const QString& type) { m_deviceType = type; }
    // The device type's description file (absolute), set by the record that offers the device.
    QString getBsdlFileName() const { return m_bsdlFile; }
    void setBsdlFileName(const QString& file) { m_bsdlFile = file; }
    int getFlags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    QString getInFileName() const { return m_inFile; }
    void setInFileName(const QString& file) { m_inFile = file; }
    QString getOutFileName() const { return m_outFile; }
    void setOutFileName(const QString& file) { m_outFile = file; }
    // "board:device".
    QString deviceText() const;

private:
    QVPartIdentifier m_partId;
    QString m_deviceType;
    QString m_bsdlFile;
    int m_flags = 0;
    QString m_inFile;
    QString m_outFile;
};
using QVPldElementList = QList<QVPldElement>;

class ISTORN_EXPORT QVPldProgramBase : public QVApplication {
    Q_OBJECT
public:
    explicit QVPldProgramBase(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    ~QVPldProgramBase() override;

    // The chosen devices, in order.
    QVPldElementList pldElementList;

    void clearPldElementList() { pldElementList.clear(); }
    // Takes the device when the project offers it, the record does not hold it yet and the record's
    // script does not refuse it; the offered device type and description file are filled in. False
    // when refused.
    bool appendAndSetPldElement(QVPldElement& element);
    // The devices the application could program: the parts of the project's boards (board order,
    // then part order) whose device type (the part's model) has a description "<model>.bsd" in the
    // project folder with IEEE 1532 actions. False when the project cannot be asked.
    bool getPotentialPldElementList(QVPldElementList& list) const;

    // Devices (texts "board:device") the record refuses to take: the script of a test.
    QStringList refusedDevices() const { return m_refused; }
    void setRefusedDevices(const QStringList& devices) { m_refused = devices; }

    // Names of the application folder: the program-control, run-description and JRF files.
    QString getZuvFileName(bool full) const { return getFileBase(full) + QStringLiteral(".zuv"); }
    QString getIniFileName(bool full) const { return getFileBase(full) + QStringLiteral(".ini"); }
    // The device list that generation writes (one section per chosen device with its input and
    // output file), apart from the run description that a run writes under getIniFileName.
    QString getDeviceListFileName(bool full) const { return getFileBase(full) + QStringLiteral(".dev"); }
    QString getJrfFileName(bool full) const { return getFileBase(full) + QStringLiteral(".jrf"); }
    // The programmer's YOSTREL file (kind "yostrel"; empty when set so).
    QString getYostrelFileName(bool full) const { return fileName(QStringLiteral(".yostrel"), full); }
    // A device's input (output) file: a relative name lies in the application folder, so that a run
    // in that folder finds it; full = false gives the name as stored.
    QString getInFileName(const QVPldElement& element, bool full) const;
    QString getOutFileName(const QVPldElement& element, bool full) const;

    // Rewrites the JRF file: one line "<board:device>.in"="<input file>" and one ".out" line per
    // chosen device, full names. False when it cannot be written (the old file then stays).
    bool modifyJrfFile();

    // The chosen devices' texts in order.
    void getPldElementIdList(QStringList& ids) const;
    // The IEEE 1532 actions of a chosen device's type, in description order, each as its name with
    // its option in parentheses when it has one ("program(noverify)"); false for a device the
    // record does not hold or whose description cannot be read.
    bool getPldElementActionIdList(const QString& deviceText, QStringList& actions) const;
    // The procedures of one action of a chosen device, in action order; false as above or for an
    // unknown action.
    bool getActionProcedureList(const QString& deviceText, const QString& action, QStringList& procedures) const;
    // The name the programmer knows a chosen device by: its part name; empty for a device the
    // record does not hold (the IEEE 1532 program record: also one whose description cannot be read).
    virtual QString getZorlDeviceName(const QString& deviceText) const;

    // The actions of chosen devices and the procedure options of an action, as the record's script
    // gives them (project XML <Actions><Action name=".." devices="b:p;b:p"><Option name=".."
    // symbol=".." flags=".."/></Action></Actions>; an action without devices serves every device):
    // each action once, in script order, for any of the devices; false (empty list) when none.
    virtual bool getPldElementActionIdList(const QStringList& deviceTexts, QStringList& actions) const;
    // The options of the first scripted action of that name (name, symbol as value, flags as type);
    // false when there is none.
    virtual bool getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) const;
    // The device family the programmer is told (its identifier; empty: none) and its name, and the
    // family's program options (name, value), as the record's script gives them (project XML
    // <Family id=".." name=".."/> and <ProgramOptions><Option name=".." symbol=".."/>).
    QString getFamilyId() const { return m_familyId; }
    QString getFamilyName() const { return m_familyName; }
    void setFamily(const QString& id, const QString& name)
    {
        m_familyId = id;
        m_familyName = name;
    }
    bool getProgramOptions(QVPldProgramOptionList& options) const
    {
        options = m_programOptions;
        return !options.isEmpty();
    }
    void setProgramOptions(const QVPldProgramOptionList& options) { m_programOptions = options; }

    // Generation writes the files the archive list names: the update the analysis files (GEN, CON,
    // cross-references, IOC, IOX), the generation the program-control, run-description and JRF
    // files; either fails, and stays out of date, as the script says.
    bool updateApplication() override;
    bool updateInfraStructureOnly() override;
    bool generateApplication() override;
    // Brings the contents up to date as a run's "apply changes" asks: the same files as
    // generateApplication, so that the run reads the record as it is now.
    bool generateContents() override;

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;

private:
    // Writes the program-control, run-description, YOSTREL and JRF files; false, and the contents
    // left out of date, when one fails.
    bool writeProgramFiles();

    const QVPldElement* chosen(const QString& deviceText) const;
    QStringList m_refused;
    struct ScriptedAction {
        QString name;
        QStringList devices;
        QVPldProgramOptionList options;
    };
    QList<ScriptedAction> m_actions;
    QString m_familyId, m_familyName;
    QVPldProgramOptionList m_programOptions;
};

class ISTORN_EXPORT QVPldProgramIsc : public QVPldProgramBase {
    Q_OBJECT
public:
    explicit QVPldProgramIsc(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVPldProgramBase(testConfigId, templ)
    {
    }

    // What the IEEE 1532 programmer offers for a set of chosen devices, in its own spelling: each
    // action as "name(option)" in lower case ("program()", "program(noverify)"), the actions of
    // every device in device and description order, each once. Devices the record does not hold or
    // whose description cannot be read add nothing; false when no device could be read (the list
    // is cleared first).
    bool getPldElementActionIdList(const QStringList& deviceTexts, QStringList& actions) const override;
    using QVPldProgramBase::getPldElementActionIdList;
    // The procedures of an action (spelt as above) over every chosen device that offers it, each
    // once as "name(data)" in lower case, with its type: 1 optional (not run unless chosen), 2
    // recommended (run unless left out), 4 always run; a procedure that devices mark differently
    // takes the smallest type. False when no chosen device offers the action (the list is cleared
    // first).
    bool getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) const override;
    using QVPldProgramBase::getActionProcedureList;
    QString getZorlDeviceName(const QString& deviceText) const override;
};

// The PLD JEDEC program record: the chosen devices with their JEDEC input files.
class ISTORN_EXPORT QVPldProgramRxm : public QVPldProgramBase {
    Q_OBJECT
public:
    explicit QVPldProgramRxm(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVPldProgramBase(testConfigId, templ)
    {
    }
};

// The PLD SVF program record: the chosen devices with their SVF input files.
class ISTORN_EXPORT QVPldProgramSvf : public QVPldProgramBase {
    Q_OBJECT
public:
    explicit QVPldProgramSvf(const QString& testConfigId = QString(), const QViApplication* templ = nullptr)
        : QVPldProgramBase(testConfigId, templ)
    {
    }
};

// The STAPL program record: besides the devices, one STAPL input file for the whole application
// (project XML: <Stapl in="..."/>).
class ISTORN_EXPORT QVProgramStapl : public QVPldProgramBase {
    Q_OBJECT
public:
    explicit QVProgramStapl(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);

    // The STAPL file as stored; full: a relative name lies in the application folder.
    QString staplFile;
    QString getInFileName(bool full) const;
    using QVPldProgramBase::getInFileName;
    // Writes the player's run file "<base>.ini" in the application folder: the STAPL file (full
    // name) and the chosen devices. False when there is no application folder or it cannot be
    // written.
    bool createIniFile() const;

protected:
    void saveContent(QDomElement& record) const override;
    bool loadContent(const QDomElement& record) override;
};
