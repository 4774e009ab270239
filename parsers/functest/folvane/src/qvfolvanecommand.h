// QVFolvaneCommand: one FOLVANE statement, filled by the parser that created it.
#ifndef QVFOLVANECOMMAND_H
#define QVFOLVANECOMMAND_H

#include "folvane/qvifolvaneparser.h"

class QVFolvaneParser;

namespace folvane {

// What a command is (the kind field).
enum Kind : quint32 {
    KindComment = 0x1,
    KindError = 0x2,
    KindFunction = 0x4,
    KindSection = 0x10,
    KindEndSection = 0x20,
    KindLoop = 0x100,
    KindEndLoop = 0x200,
    KindWait = 0x1000,
    KindTemplateAddress = 0x10000,
    KindTemplateData = 0x20000,
};

// Which parameters and attributes a command holds (the paramFlags field).
enum ParamFlag : quint32 {
    HasFileName = 0x1,
    HasLength = 0x2,
    HasRegister = 0x4,
    HasData = 0x8,
    HasAddress = 0x10,
    HasStartAddress = 0x20,
    HasStopAddress = 0x40,
    HasDontCareMask = 0x80,
    EndlessLoop = 0x100,
    CountedLoop = 0x200,
    TimeoutLoop = 0x400,
    StopOnError = 0x800,
    StopOnNoError = 0x1000,
    InInit = 0x2000,
    InFinal = 0x4000,
    InWrCycle = 0x8000,
    InRdCycle = 0x10000,
    InWrEnable = 0x20000,
    InRdEnable = 0x40000,
    HasWaitTime = 0x80000,
    HasModifyMask = 0x100000,
    SectionBits = InInit | InFinal | InWrCycle | InRdCycle | InWrEnable | InRdEnable,
};

// Section numbers as the reader counts them.
enum Section : int { NoSection = 0, Init = 1, Final = 2, WrCycle = 3, RdCycle = 4, WrEnable = 5, RdEnable = 6 };

// Function numbers (functionId).
enum FunctionId : quint32 {
    FnPrivate = 0,
    FnRejected = 1,
    FnInit = 2,
    FnClose = 3,
    FnEnterDebug = 4,
    FnExitDebug = 5,
    FnGetDebugId = 6,
    FnWriteRegister = 7,
    FnReadRegister = 8,
    FnWritePc = 9,
    FnReadPc = 10,
    FnWriteMemory8 = 11,
    FnWriteMemory = 27,
    FnReadMemory = 28,
    FnTestMemory = 29,
    FnRdModWrMemory = 30,
    FnLoadMemory = 31,
    FnSaveMemory = 32,
    FnSetBreakpoint = 33,
    FnRunProgram = 34,
};

quint32 sectionBit(int section);
QString sectionName(int section);
// The display name of a function number 2 to 34; a null string otherwise.
QString functionDisplayName(quint32 id);
// The unit name of a time unit 1 to 4; a null string otherwise.
QString unitName(quint32 unit);

} // namespace folvane

class QVFolvaneCommand : public QViFolvaneCommand
{
public:
    explicit QVFolvaneCommand(QVFolvaneParser *owner);
    virtual ~QVFolvaneCommand(); // after the interface slots

    QString line() override;
    QString text(bool hex, bool withComment, int nameWidth, int addressWidth, int dataWidth) override;
    bool isComment() override;
    bool isError() override;
    bool isFunction() override;
    bool isWriteFunction() override;
    bool isReadFunction() override;
    bool isTestFunction() override;
    bool isRdModWrFunction() override;
    bool isControlFunction() override;
    bool hasTemplateAddress() override;
    bool hasTemplateData() override;
    bool isSection() override;
    bool isLoop() override;
    bool isEndSection() override;
    bool isEndLoop() override;
    bool isWait() override;
    quint32 functionId() override;
    bool isFunctionId(quint32 id) override;
    QString displayName() override;
    bool isDisplayName(const QString &name) override;
    QString comment() override;
    bool hasErrorText() override;
    const QString &errorText() override;
    const QString &fileName() override;
    quint64 length() override;
    quint32 registerNumber() override;
    quint64 address() override;
    quint64 startAddress() override;
    quint64 stopAddress() override;
    quint64 data() override;
    quint64 dontCareMask() override;
    quint64 modifyMask() override;
    quint32 loopCount() override;
    quint32 loopTimeout() override;
    quint32 waitTime() override;
    double loopTimeoutSeconds() override;
    double loopTimeoutMilliseconds() override;
    double loopTimeoutMicroseconds() override;
    double waitSeconds() override;
    double waitMilliseconds() override;
    double waitMicroseconds() override;
    bool hasFileName() override;
    bool hasLength() override;
    bool hasRegister() override;
    bool hasAddress() override;
    bool hasStartAddress() override;
    bool hasStopAddress() override;
    bool hasData() override;
    bool hasDontCareMask() override;
    bool hasModifyMask() override;
    bool isEndlessLoop() override;
    bool isCountedLoop() override;
    bool isTimeoutLoop() override;
    bool hasStopCondition() override;
    bool stopsOnError() override;
    bool stopsOnNoError() override;
    bool isTimeoutUnitS() override;
    bool isTimeoutUnitMS() override;
    bool isTimeoutUnitUS() override;
    bool isTimeoutUnitNS() override;
    bool isWaitUnitS() override;
    bool isWaitUnitMS() override;
    bool isWaitUnitUS() override;
    bool isWaitUnitNS() override;
    bool inInitSection() override;
    bool inRdEnableSection() override;
    bool inWrEnableSection() override;
    bool inRdCycleSection() override;
    bool inWrCycleSection() override;
    bool inFinalSection() override;
    bool inSection() override;
    quint32 displayNameLength() override;
    quint32 addressWidth() override;
    quint32 dataWidth() override;
    QString dataWidthText() override;
    qint32 loopDepth() override;
    bool isInLoop() override;
    quint32 lineNumber() override;
    quint32 functionNumber() override;
    QString addressBits(int width, int shift) override;
    QString dataBits(int width, qint32 *chunkIndex) override;
    QString addressDataBits(int addressWidth, int shift, int dataWidth, qint32 *chunkIndex) override;

    // Records an error of this line: the message (already translated and filled) gets the prefix
    // "Error" with the file and line parts that the owner's options ask for, and the kind becomes
    // error alone.
    void setError(const QString &message);
    // After a function call failed its checks: back to no function, keeping the error, the texts
    // of the line and its numbers.
    void resetFunction();
    // The name of the first section bit in the order INIT, FINAL, RDENABLE, WRENABLE, RDCYCLE,
    // WRCYCLE; a null string outside sections.
    QString sectionNameOfLine() const;

    // The fields, filled by the reader of the owning parser.
    QVFolvaneParser *m_owner;
    quint32 m_functionId = 0;
    QString m_line;
    QString m_comment;
    QString m_errorText;
    QString m_name;
    QString m_fileName;
    quint32 m_number = 0;
    quint64 m_address = 0;
    quint32 m_unit = 0;
    quint64 m_data = 0;
    quint64 m_mask = 0;
    quint32 m_dataWidth = 64;
    QString m_dataWidthText;
    quint32 m_addressWidth = 64;
    qint32 m_loopDepth = 0;
    quint32 m_paramFlags = 0;
    quint32 m_lineNumber = 0;
    quint32 m_functionNumber = 0;
    quint32 m_kind = 0;

private:
    QString number(quint64 value, bool hex, int width) const;
    double convertTime(const double (&factors)[4]) const;
};

#endif // QVFOLVANECOMMAND_H
