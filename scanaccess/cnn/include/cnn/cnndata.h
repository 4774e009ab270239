// CNN connection data: per tester TAP, how the scan path reaches the board (directly, through a
// static configuration or through a multidrop configuration), as the CNN reader fills it.
#ifndef QV_CNN_CNNDATA_H
#define QV_CNN_CNNDATA_H

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

// Operation codes of a shift vector.
enum CnnOperation : uint32_t {
    CnnOp_IR = 1, CnnOp_IRP, CnnOp_DR, CnnOp_DRP, CnnOp_SP, CnnOp_VECP, CnnOp_VEC, CnnOp_EX, CnnOp_DRCYCLE,
    CnnOp_TDIO, CnnOp_CP, CnnOp_ID, CnnOp_MV, CnnOp_DR_STOP_STATE, CnnOp_IR_STOP_STATE
};
// Stable states of a shift vector.
enum CnnStableState : uint32_t { CnnState_None = 0, CnnState_TLR, CnnState_RTI, CnnState_PDR, CnnState_PIR };

struct Cnn_header
{
    QString syntaxMajor;
    QString syntaxMinor;
    QString design;
    QString revision;
    uint32_t trstMode = 0; // 1 TRST_RESTRICTED, 0 TRST_FREE
};

struct Shift_vector
{
    uint32_t operation = 0;
    uint32_t stableState = CnnState_None;
    QStringList *patterns = nullptr; // owned, or none
    ~Shift_vector() { delete patterns; }
};

struct Shift_sequence
{
    QList<Shift_vector *> vectors; // owned, file order
    ~Shift_sequence() { qDeleteAll(vectors); }
};

// The items of a pattern list (an IR_SHIFT or DR_SHIFT section, the scan of a sequence) in the order
// they are shifted. The list holds them as the file writes them, from TDI to TDO, so the last item
// goes first and ends nearest TDO; inside an item (a run of literal words joined into one) the last
// character goes first, so the earlier word stays nearer TDI. Every walk of a path's items (the
// scans, their known bits, the chain check) takes them in this order.
inline QStringList cnnShiftOrder(const QStringList &items)
{
    return QStringList(items.crbegin(), items.crend());
}

struct Shift_pattern
{
    QStringList *patterns = nullptr; // owned, or none
    ~Shift_pattern() { delete patterns; }
};

struct Static_config
{
    Shift_sequence *initSequence = nullptr;
    Shift_pattern *irShift = nullptr;
    Shift_pattern *drShift = nullptr;
    Shift_sequence *termSequence = nullptr;
    ~Static_config()
    {
        delete initSequence;
        delete irShift;
        delete drShift;
        delete termSequence;
    }
};

// One drop block; the reader records only that it was read.
struct Drop_spec
{
    void *initDrop = nullptr;
    void *infraShift = nullptr;
    void *perDropShift = nullptr;
    void *termDrop = nullptr;
};

struct Mdrop_config
{
    int32_t dropNumber = 0;
    QList<Drop_spec *> drops; // owned
    void *broadcastPreload = nullptr;
    void *broadcastVector = nullptr;
    ~Mdrop_config() { qDeleteAll(drops); }
};

struct Interface_desc
{
    Static_config *staticConfig = nullptr;
    Mdrop_config *mdropConfig = nullptr;
    ~Interface_desc()
    {
        delete staticConfig;
        delete mdropConfig;
    }
};

struct Tester_channel_def
{
    int32_t testerTap = 0;
    int32_t boardTap = 0;
    Interface_desc *interfaceDesc = nullptr; // owned; none for a direct channel
    ~Tester_channel_def() { delete interfaceDesc; }
};

class Cnn_data
{
public:
    Cnn_data();
    ~Cnn_data();
    Cnn_data(const Cnn_data &) = delete;
    Cnn_data &operator=(const Cnn_data &) = delete;

    Tester_channel_def *channelOfTesterTap(int n) const;
    int highestTesterTap() const;
    void addChannel(Tester_channel_def *channel);
    // Replaces the header (the old one is freed).
    void setHeader(Cnn_header *header);

    QStringList messages;
    Cnn_header *header;
    QList<Tester_channel_def *> channels;
    uint8_t applied = 0;
    uint8_t segmentedDr = 0;
    uint8_t segmentedIr = 0;
    uint8_t severalChannels = 0;
};

// The CNN data being filled: set by creation and by the reader's top rule, cleared by destruction.
Cnn_data *cnnCurrentData();
void cnnSetCurrentData(Cnn_data *data);

// Reads a CNN file into data: 0 read (syntax errors are reported on the error output and, as the
// reader's failure texts, "CNN File %1, line %2: %3" in the messages), 1 the read failed.
int Viz_ParseCnnFile(Cnn_data *data, const char *path);

#endif
