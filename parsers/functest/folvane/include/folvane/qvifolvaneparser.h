// The FOLVANE parser as its users see it: the factory of the hestrik library, the parser object
// and its command objects.
//
// The FOLVANE player loads the library by name ("hestrik_64"), resolves CreateQVFolvaneParser and
// calls the operations below through their tables, so the order of the operations is part of the
// interface and must not change. Neither interface has a virtual destructor (it would take table
// slots): a parser is deleted only through destroy(), and a command only by its parser.
#ifndef QVIFOLVANEPARSER_H
#define QVIFOLVANEPARSER_H

#include <qviauxparser.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

// Declares the two abstract interfaces through which a program drives a FOLVANE parser loaded at
// run time. A caller gets a QViFolvaneParser from the factory, adds the symbols its files use,
// then reads a file or a single line. Results come back as QViFolvaneCommand pointers, to be
// queried and never deleted by the caller. The walking position, the error text and the CCSI
// header values live in the parser, so calls on one object influence later calls. Work ends with
// destroy().
class QTextStream;

// One line of a FOLVANE file, or one statement derived from an IMX-UBoot image.
class QV_AUXPARSER_VISIBLE QViFolvaneCommand
{
public:
    // The trailing numbers are slots in the command's table. If an operation were put in just
    // before startAddress() at 28, a caller built with the old order that asks for stopAddress()
    // through slot 29 would get startAddress() instead, and nothing would report it. An addition
    // can only go after the last slot, 82.
    virtual QString line() = 0;                                                                       // 0
    // The five layout arguments stand in the same order as in writeFolvane(). The two bools and
    // three ints convert into each other silently, so the compiler does not notice a swapped pair.
    virtual QString text(bool hex, bool withComment, int nameWidth, int addressWidth, int dataWidth) = 0; // 1
    virtual bool isComment() = 0;                                                                     // 2
    virtual bool isError() = 0;                                                                       // 3
    virtual bool isFunction() = 0;                                                                    // 4
    virtual bool isWriteFunction() = 0;                                                               // 5
    virtual bool isReadFunction() = 0;                                                                // 6
    virtual bool isTestFunction() = 0;                                                                // 7
    virtual bool isRdModWrFunction() = 0;                                                             // 8
    virtual bool isControlFunction() = 0;                                                             // 9
    virtual bool hasTemplateAddress() = 0;                                                            // 10
    virtual bool hasTemplateData() = 0;                                                               // 11
    virtual bool isSection() = 0;                                                                     // 12
    virtual bool isLoop() = 0;                                                                        // 13
    virtual bool isEndSection() = 0;                                                                  // 14
    virtual bool isEndLoop() = 0;                                                                     // 15
    virtual bool isWait() = 0;                                                                        // 16
    virtual quint32 functionId() = 0;                                                                 // 17
    virtual bool isFunctionId(quint32 id) = 0;                                                        // 18
    virtual QString displayName() = 0;                                                                // 19
    virtual bool isDisplayName(const QString &name) = 0;                                              // 20
    virtual QString comment() = 0;                                                                    // 21
    virtual bool hasErrorText() = 0;                                                                  // 22
    // Returned by reference, while comment() returns a QString by value. Changing one form into
    // the other alters how the call is made even though the slot stays the same, so the return
    // types are as fixed as the order. Copy the text if it must outlive the command.
    virtual const QString &errorText() = 0;                                                           // 23
    virtual const QString &fileName() = 0;                                                            // 24
    virtual quint64 length() = 0;                                                                     // 25
    virtual quint32 registerNumber() = 0;                                                             // 26
    virtual quint64 address() = 0;                                                                    // 27
    virtual quint64 startAddress() = 0;                                                               // 28
    virtual quint64 stopAddress() = 0;                                                                // 29
    virtual quint64 data() = 0;                                                                       // 30
    virtual quint64 dontCareMask() = 0;                                                               // 31
    virtual quint64 modifyMask() = 0;                                                                 // 32
    virtual quint32 loopCount() = 0;                                                                  // 33
    virtual quint32 loopTimeout() = 0;                                                                // 34
    // The bare number says nothing without its unit: 10 may be 10 US or 10 S. Read it together
    // with isWaitUnitS() to isWaitUnitNS(), or use the scaled values below.
    virtual quint32 waitTime() = 0;                                                                   // 35
    // A double, because a time in a small unit need not be whole in a larger one: 1500 ns is 1.5
    // us, or 0.0015 ms. There are four units but three scaled getters; none answers in
    // nanoseconds.
    virtual double loopTimeoutSeconds() = 0;                                                          // 36
    virtual double loopTimeoutMilliseconds() = 0;                                                     // 37
    virtual double loopTimeoutMicroseconds() = 0;                                                     // 38
    virtual double waitSeconds() = 0;                                                                 // 39
    virtual double waitMilliseconds() = 0;                                                            // 40
    virtual double waitMicroseconds() = 0;                                                            // 41
    // The value getters return plain numbers, which cannot say "not given": 0 is a possible
    // address and a possible data value. Ask the matching operation here first and use the value
    // only when it answers true.
    virtual bool hasFileName() = 0;                                                                   // 42
    virtual bool hasLength() = 0;                                                                     // 43
    virtual bool hasRegister() = 0;                                                                   // 44
    virtual bool hasAddress() = 0;                                                                    // 45
    virtual bool hasStartAddress() = 0;                                                               // 46
    virtual bool hasStopAddress() = 0;                                                                // 47
    virtual bool hasData() = 0;                                                                       // 48
    virtual bool hasDontCareMask() = 0;                                                               // 49
    virtual bool hasModifyMask() = 0;                                                                 // 50
    virtual bool isEndlessLoop() = 0;                                                                 // 51
    virtual bool isCountedLoop() = 0;                                                                 // 52
    virtual bool isTimeoutLoop() = 0;                                                                 // 53
    virtual bool hasStopCondition() = 0;                                                              // 54
    virtual bool stopsOnError() = 0;                                                                  // 55
    virtual bool stopsOnNoError() = 0;                                                                // 56
    virtual bool isTimeoutUnitS() = 0;                                                                // 57
    virtual bool isTimeoutUnitMS() = 0;                                                               // 58
    virtual bool isTimeoutUnitUS() = 0;                                                               // 59
    virtual bool isTimeoutUnitNS() = 0;                                                               // 60
    virtual bool isWaitUnitS() = 0;                                                                   // 61
    virtual bool isWaitUnitMS() = 0;                                                                  // 62
    virtual bool isWaitUnitUS() = 0;                                                                  // 63
    virtual bool isWaitUnitNS() = 0;                                                                  // 64
    virtual bool inInitSection() = 0;                                                                 // 65
    virtual bool inRdEnableSection() = 0;                                                             // 66
    virtual bool inWrEnableSection() = 0;                                                             // 67
    virtual bool inRdCycleSection() = 0;                                                              // 68
    virtual bool inWrCycleSection() = 0;                                                              // 69
    virtual bool inFinalSection() = 0;                                                                // 70
    virtual bool inSection() = 0;                                                                     // 71
    virtual quint32 displayNameLength() = 0;                                                          // 72
    virtual quint32 addressWidth() = 0;                                                               // 73
    virtual quint32 dataWidth() = 0;                                                                  // 74
    virtual QString dataWidthText() = 0;                                                              // 75
    // Signed, unlike the line and function numbers below. Compared directly with a quint32, a
    // negative value would turn into a huge one: -1 becomes 4294967295.
    virtual qint32 loopDepth() = 0;                                                                   // 76
    virtual bool isInLoop() = 0;                                                                      // 77
    virtual quint32 lineNumber() = 0;                                                                 // 78
    virtual quint32 functionNumber() = 0;                                                             // 79
    virtual QString addressBits(int width, int shift) = 0;                                            // 80
    // The index is passed as a pointer to a non-const value, so the call can change the caller's
    // variable. Keep one variable for a run of calls that belong together, and do not share it
    // between separate runs.
    virtual QString dataBits(int width, qint32 *chunkIndex) = 0;                                      // 81
    virtual QString addressDataBits(int addressWidth, int shift, int dataWidth, qint32 *chunkIndex) = 0; // 82

protected:
    // Copying is left to derived classes. Outside code cannot assign through two interface
    // pointers, which would copy none of the derived object's values.
    QViFolvaneCommand() = default;
    QViFolvaneCommand(const QViFolvaneCommand &) = default;
    QViFolvaneCommand &operator=(const QViFolvaneCommand &) = default;
    // Not virtual, so a delete through this type would not run the derived destructor. Being
    // protected, it makes such a delete fail to compile.
    ~QViFolvaneCommand() = default;
};

// The parser object. Positions 0 (queryInterface, answering "QViFolvaneParser" only) and 1
// (destroy) come from QViAuxParser. An error flag argument may be null; it is written only when not.
class QV_AUXPARSER_VISIBLE QViFolvaneParser : public QViAuxParser
{
public:
    // Slot 2 is the first one after the two of QViAuxParser. An operation added to that base would
    // move this one to 3 and shift the rest of the table as well. A command obtained here goes
    // back through deleteCommand() once the caller is done with it.
    virtual QViFolvaneCommand *parseLine(const QString &line) = 0;                                    // 2
    // Takes the pointer itself by reference, so the call can change the caller's variable. It
    // therefore needs a named QViFolvaneCommand pointer: the direct result of parseLine() does not
    // bind to it.
    virtual void deleteCommand(QViFolvaneCommand *&command) = 0;                                      // 3
    // The return type is unsigned and has no negative value for a failure; the flag is there to
    // report it. Set the flag to false before the call, as the read benchmark does, and look at it
    // before using the number.
    virtual quint32 parseFile(const QString &fileName, bool *error) = 0;                              // 4
    virtual bool isTextFile(const QString &fileName) = 0;                                             // 5
    virtual quint32 readFolvane(const QString &fileName, bool *error) = 0;                            // 6
    // Works on a stream the caller has already set up, so no file name is passed. The stream is
    // handed over as a plain pointer, which says nothing about taking ownership.
    virtual quint32 parseStream(QTextStream *stream, bool *error) = 0;                                // 7
    virtual bool isImxUBootFile(const QString &fileName) = 0;                                         // 8
    virtual quint32 readImxUBoot(const QString &fileName, bool *error) = 0;                           // 9
    virtual void setErrorShowsFile(bool on) = 0;                                                      // 10
    virtual void setErrorShowsLine(bool on) = 0;                                                      // 11
    virtual void setKeepEmptyLines(bool on) = 0;                                                      // 12
    virtual void clear() = 0;                                                                         // 13
    // nextCommand() takes no argument, so the position of the walk is kept in the parser. There is
    // one position per parser: a second walk started inside the first one moves it for both.
    // Collect the pointers first if two walks have to be nested.
    virtual QViFolvaneCommand *firstCommand() = 0;                                                    // 14
    virtual QViFolvaneCommand *nextCommand() = 0;                                                     // 15
    virtual QViFolvaneCommand *currentCommand() = 0;                                                  // 16
    virtual qint32 findCommand(QViFolvaneCommand *command) = 0;                                       // 17
    virtual bool hasError() = 0;                                                                      // 18
    // One text serves the whole parser. readCcsi() fills it when it fails and does not empty it
    // when it succeeds, so check the result of a call first and read the text only after a
    // failure.
    virtual const QString &errorText() = 0;                                                           // 19
    virtual quint32 maxDisplayNameLength() = 0;                                                       // 20
    virtual bool hasSections() = 0;                                                                   // 21
    virtual void clearValueList() = 0;                                                                // 22
    // The value is passed as text, not as a number. Add symbols before reading the file that uses
    // them: the benchmarks add BASE as "0x40000004" and then read lines such as TestMemory16(BASE,
    // 0x1234, 0x00ff).
    virtual void addSymbol(const QString &name, const QString &value) = 0;                            // 23
    // Answers true only if the file was readable text and its core is in the processor list. On
    // false for an unknown core, the values found in the file have already been stored.
    virtual bool readCcsi(const QString &fileName) = 0;                                               // 24
    // The header values are stored by readCcsi(), which assigns only the keys it finds with a
    // value; the others stay as they were.
    virtual QString core() = 0;                                                                       // 25
    virtual QString board() = 0;                                                                      // 26
    virtual QString device() = 0;                                                                     // 27
    virtual QString zorl() = 0;                                                                       // 28
    virtual QString design() = 0;                                                                     // 29
    virtual QString test() = 0;                                                                       // 30
    virtual QString tap() = 0;                                                                        // 31
    // Taken from the BOARDCNT line as a decimal number, and 0 when its value is not one.
    virtual quint32 boardCount() = 0;                                                                 // 32
    // After a successful readCcsi() both sizes are those of the processor list, even if the file
    // gives its own DATASIZE or ADDRSIZE.
    virtual quint32 dataSize() = 0;                                                                   // 33
    virtual quint32 addressSize() = 0;                                                                // 34
    // Writes what the parser holds at that moment, so the values have to be loaded first. The
    // rename operations do this by calling readCcsi() on the same file just before.
    virtual bool writeCcsi(const QString &fileName) = 0;                                              // 35
    // Needs commands to write: the write benchmark reads a file first and then calls this on the
    // same parser.
    virtual bool writeFolvane(const QString &fileName, bool hex, bool withComment, int nameWidth, int addressWidth,
                              int dataWidth) = 0;                                                     // 36
    virtual bool writeFolvaneAsRead(const QString &fileName) = 0;                                     // 37
    // True means that the board name changed, not that the file was written: when writing fails
    // the answer is still true and *writeFailed is set. The flag is never set to false here, so it
    // must start out false. A false answer covers an unreadable file as well as one that names
    // none of the boards.
    virtual bool renameBoards(const QString &ccsiFile, const QStringList &oldNames, const QStringList &newNames,
                              bool *writeFailed) = 0;                                                 // 38
    // True means that the file belongs to one of the boards. Whether it is gone is told by
    // *removed alone, which is set to true after the deletion and otherwise left as it was, so it
    // must start out false.
    virtual bool removeByBoard(const QString &ccsiFile, const QStringList &boards, bool *removed) = 0; // 39
    // The three lists are matched by position, so entry i of each describes one rename. The result
    // and the flag work as in renameBoards().
    virtual bool renameParts(const QString &ccsiFile, const QStringList &boards, const QStringList &oldParts,
                             const QStringList &newParts, bool *writeFailed) = 0;                     // 40
    // Here, too, entry i of both lists describes one part: its board and its device name. The
    // result and the flag work as in removeByBoard().
    virtual bool removeByPart(const QString &ccsiFile, const QStringList &boards, const QStringList &devices,
                              bool *removed) = 0;                                                     // 41
    virtual const QString &fileName() = 0;                                                            // 42

protected:
    // Protected for the same reason as in the command: copies and assignments through the
    // interface would leave out the real object's state.
    QViFolvaneParser() = default;
    QViFolvaneParser(const QViFolvaneParser &) = default;
    QViFolvaneParser &operator=(const QViFolvaneParser &) = default;
    // Keeps "delete parser" from compiling outside the class. destroy() can end the object
    // properly because it runs in the derived class, where the real type is known.
    ~QViFolvaneParser() = default;
};

// The factory, exported by hestrik_64 (and its link hestrik) under this plain name. Null when the
// object cannot be made.
using CreateQVFolvaneParserFunction = QViFolvaneParser *(*)();
// C linkage keeps the name plain, so it can be looked up as "CreateQVFolvaneParser". Such a lookup
// checks no types: a change to this signature must be made in the function type above too, and
// callers built earlier would not notice it. Each object made here is to be ended with destroy().
extern "C" QV_AUXPARSER_VISIBLE QViFolvaneParser *CreateQVFolvaneParser(void);

#endif // QVIFOLVANEPARSER_H
