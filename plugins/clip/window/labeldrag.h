// The data of a label drag ("x-label"): written by the label tree (fields 1 to 5) and the wave name
// tree (fields 1 to 3), read by the vector table, the waves and the name tree (fields 1 to 4). A
// QDataStream in its default settings (big-endian):
//   1. text: the application id of the window the drag started in;
//   2. an empty C string (32-bit length 1 and one zero byte), read by its length as bytes;
//   3. 32-bit integer 2;
//   4. 32-bit label number that the window's store handed out (DataContainer::labelNumber);
//   5. 32-bit number of the label's nets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class DataContainer;
class Label;
class QMimeData;

inline const char* const kLabelDragFormat = "x-label";

struct LabelDragData {
    QString applicationId;
    qint32 kind = 2;
    quint32 labelNumber = 0;
    qint32 netCount = 0;
    bool hasLabel = false; // field 4 was present when read
};

// Fields 1 to 3, or 1 to 5 when withLabel is true.
QByteArray writeLabelDrag(const LabelDragData& data, bool withLabel);
// Fields 1 to 4; false when the data end before field 3. hasLabel tells whether field 4 was read.
bool readLabelDrag(const QByteArray& bytes, LabelDragData& data);
// The label a drag refers to in store: only a label of the store's own application, found by the
// number the store handed out; null otherwise.
Label* labelOfDrag(const DataContainer* store, const LabelDragData& data);
// The label named by a drag whose first format is "x-label", when it belongs to store's application
// and is not shown yet (Label::inTable clear); null otherwise.
Label* droppableLabel(const DataContainer* store, const QMimeData* mime);

// The other drag data a test window reads or writes, each a QDataStream in its default settings:
//   "x-net" (the label tree, a net or pin): fields 1 to 3 as above, then the text of the item;
//   "QVProjectDrag" (the host's project views): application id, integer type; while the type is 8:
//     board, part, pin number, pin id, the next record's type;
//   "x-pin" (other views of the host): application id, board, integer type (8 one pin, 16 several);
//     for 16 a count and that many records, for 8 one record; a record is part, pin number, pin id.
// Data from another program are read only as far as they go: a count larger than the records
// present reads the records present, and a truncated record ends the list.
inline const char* const kNetDragFormat = "x-net";
inline const char* const kProjectDragFormat = "QVProjectDrag";
inline const char* const kPinDragFormat = "x-pin";

struct PinDragRecord {
    QString board;
    QString part;
    QString pinNumber;
    QString pinId;
};

struct PinDragData {
    QString applicationId;
    int type = 0;
    QList<PinDragRecord> pins; // every record read completely, in order
};

QByteArray writeNetDrag(const QString& applicationId, const QString& itemText);
// Field 1 of any of the test window's formats (the application id); false when it cannot be read.
bool readDragApplicationId(const QByteArray& bytes, QString& applicationId);
bool readProjectDrag(const QByteArray& bytes, PinDragData& data);
bool readPinDrag(const QByteArray& bytes, PinDragData& data);
