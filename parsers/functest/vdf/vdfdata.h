// VDF data model: the configurations of a functional test with their serial and parallel
// channels and devices, and its variables with their configuration names and boundary-scan cells.
#ifndef QV_VDFDATA_H
#define QV_VDFDATA_H

#include <QList>
#include <QString>
#include <QStringList>

#define VDF_EXPORT __attribute__((visibility("default")))

enum VdfPortType { VdfPortBscan = 1, VdfPortPar = 2, VdfPortPio = 3 };

class VDF_EXPORT VDFCell {
public:
    VDFCell();
    VDFCell(const char *deviceName, int cellIndex);

    int cellIndex;
    QString deviceName;
};

// A cell entry whose second word is not a cell number, such as a range of a device's register
// ("U7 0..127;" of the chain variable): kept with its device and its place among the cells, so
// that the variable is written back as it was read.
struct VDFCellRange {
    QString deviceName;
    QString range;
    int cellsBefore; // how many entries of cells stood before it
};

class VDF_EXPORT VDFVariable {
public:
    VDFVariable();
    explicit VDFVariable(const char *name);
    VDFVariable(const char *name, VdfPortType kind);
    VDFVariable(const char *name, const QStringList &configs, const char *cellText);
    VDFVariable(const char *name, const QStringList &configs, VDFCell *cell);
    VDFVariable(const char *name, const QStringList &configs, VDFCell *cell, VdfPortType kind);
    ~VDFVariable();
    VDFVariable(const VDFVariable &) = delete;
    VDFVariable &operator=(const VDFVariable &) = delete;

    QString name;
    int portType;
    QStringList configs;
    QList<VDFCell *> cells;
    QString cellText; // the second word of the last range read; written in place of missing cells
    QList<VDFCellRange> cellRanges; // every range read, in file order
};

class VDF_EXPORT VDFDevice {
public:
    VDFDevice();
    explicit VDFDevice(const char *deviceName);

    QString deviceName;
    QString instruction;
    QString backGroundValue;
    int registerLength;
};

class VDF_EXPORT VDFTap {
public:
    VDFTap();
    explicit VDFTap(int channelIndex);

    int channelIndex;
    QList<VDFDevice> devices;
};

// Serial and parallel channels share one layout and one implementation.
class VDF_EXPORT VDFPar : public VDFTap {
public:
    VDFPar() = default;
    explicit VDFPar(int channelIndex) : VDFTap(channelIndex) {}
};

class VDF_EXPORT VDFConfig {
public:
    VDFConfig();
    explicit VDFConfig(const char *name);

    QString name;
    int reserved;
    QList<VDFTap> taps;
    QList<VDFPar> pars;
};

class VDF_EXPORT VdfData {
public:
    VdfData();
    ~VdfData();
    VdfData(const VdfData &) = delete;
    VdfData &operator=(const VdfData &) = delete;

    // Reads a VDF file into the model: 0 when the file was read, 1 when it could not be read or
    // held syntax errors (the texts are in getParseErrors()). Adds to what the model holds.
    int Parse(const char *fileName);
    // Writes the model as a VDF file, whole or not at all: false when the model cannot be written
    // faithfully, the output exists and is no regular file or is write-protected, or the write
    // fails (see lastError); an earlier file stays as it was then.
    bool write(const QString &fileName);

    // The parser's actions.
    void addVDFVariable(const char *name, VdfPortType kind);
    void appendToVarConfigList(const char *name);
    void appendToVarCellList(const char *first, const char *second);
    void moveNewVarToList();

    QStringList getParseErrors() const { return parseErrors; }
    QList<VDFVariable *> *getVariableList() { return &variableList; }
    QList<VDFVariable *> *getBscanVariableList() const;
    QList<VDFVariable *> *getParVariableList() const;
    QList<VDFVariable *> *getPioVariableList() const;
    QStringList getParVariableNames() const;

    bool varsUseBoardName() const;
    QStringList getBscanBoards() const;
    QStringList getBscanDevices(const QString &board) const;
    QStringList getPinNames(const QString &board, const QString &device) const;
    QString getGenDeviceId(const char *board, const char *device) const;
    VDFCell *getCtrlCell(const QString &pin) const;
    int getNmbrOfPinsThatShareControlCell(const QString &pin) const;
    bool isEqualCells(const void *a, const void *b) const;

    QString getSingleBoardBoardId() const { return singleBoardBoardId; }
    void setSingleBoardBoardId(const QString &id) { singleBoardBoardId = id; }

    // Renaming and removal of boards and devices (variable names and the single board id only).
    bool renameBoard(const QString &oldBoard, const QString &newBoard);
    bool renameDevice(const QString &board, const QString &oldDevice, const QString &newDevice);
    bool removeBoard(const QString &board);
    bool removeDevice(const QString &board, const QString &device);

    // Appends a text to the error list (the parser's error reports use it).
    void addParseError(const QString &text) { parseErrors.append(text); }

    QList<VDFConfig *> configList;
    QList<VDFVariable *> variableList;
    QStringList parseErrors;
    QString lastError;
    QString singleBoardBoardId;
    VDFVariable *newVariable;

private:
    QList<VDFVariable *> *variablesOfKind(int kind) const;
    void dropPendingVariable();

    bool newVariablePending_ = false; // newVariable is not yet in variableList and is ours to free
};

// Parts of a variable name "board.device.last".
namespace vdfname {
QString boardPart(const QString &name);
QString devicePart(const QString &name);
QString lastField(const QString &name);
} // namespace vdfname

#endif
