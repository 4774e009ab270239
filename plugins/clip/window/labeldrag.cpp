/*
 * Writes and reads the byte streams behind drags of labels, nets and pins, and turns a label drag
 * back into a label of the store. The application id comes first in each format, so it can be read
 * without knowing the rest. Readers reset their result, check the stream status after reading, and
 * accept data that end after the required fields.
 */
#include "labeldrag.h"

#include "datacontainer.h"
#include "label.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

QByteArray writeLabelDrag(const LabelDragData& data, bool withLabel)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << data.applicationId;
    // This picks the const char* overload, which writes the terminator as part of the length. A
    // QString would be encoded differently and break readLabelDrag.
    out << "";
    out << data.kind;
    if (withLabel)
        out << data.labelNumber << data.netCount;
    return bytes;
}

bool readLabelDrag(const QByteArray& bytes, LabelDragData& data)
{
    data = LabelDragData();
    QDataStream in(bytes);
    in >> data.applicationId;
    // The C string is read by its length as bytes: as a text its odd length would mark the stream
    // corrupt and the fields after it would read as garbage.
    quint32 length = 0;
    in >> length;
    // The length is checked against the data before the cast to int, so a huge value cannot turn
    // negative.
    if (in.status() != QDataStream::Ok || length > static_cast<quint32>(bytes.size()) ||
        in.skipRawData(static_cast<int>(length)) != static_cast<int>(length))
        return false;
    in >> data.kind;
    if (in.status() != QDataStream::Ok)
        return false;
    in >> data.labelNumber;
    // A missing label number is no error, as the short form ends before it.
    data.hasLabel = in.status() == QDataStream::Ok;
    if (!data.hasLabel)
        data.labelNumber = 0;
    return true;
}

Label* labelOfDrag(const DataContainer* store, const LabelDragData& data)
{
    // Numbers are unique only within one store; two windows can each have a label 1, so the
    // application id must match first.
    if (!store || !data.hasLabel || data.applicationId != store->applicationId)
        return nullptr;
    return store->labelOfNumber(data.labelNumber);
}

Label* droppableLabel(const DataContainer* store, const QMimeData* mime)
{
    if (!mime || !store || mime->formats().value(0) != QLatin1String(kLabelDragFormat))
        return nullptr;
    LabelDragData data;
    if (!readLabelDrag(mime->data(QLatin1String(kLabelDragFormat)), data))
        return nullptr;
    Label* label = labelOfDrag(store, data);
    return label && !label->inTable ? label : nullptr;
}

QByteArray writeNetDrag(const QString& applicationId, const QString& itemText)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << applicationId;
    out << "";
    out << qint32(2) << itemText;
    return bytes;
}

bool readDragApplicationId(const QByteArray& bytes, QString& applicationId)
{
    QDataStream in(bytes);
    in >> applicationId;
    return in.status() == QDataStream::Ok;
}

bool readProjectDrag(const QByteArray& bytes, PinDragData& data)
{
    data = PinDragData();
    QDataStream in(bytes);
    qint32 type = 0;
    in >> data.applicationId >> type;
    if (in.status() != QDataStream::Ok)
        return false;
    data.type = type;
    // The type after each record decides whether another follows: 8, record, 8, record, 0 yields
    // two pins. data.type keeps the first type.
    while (type == 8) {
        PinDragRecord pin;
        in >> pin.board >> pin.part >> pin.pinNumber >> pin.pinId;
        if (in.status() != QDataStream::Ok)
            break;
        data.pins.append(pin);
        in >> type;
        if (in.status() != QDataStream::Ok)
            break;
    }
    return true;
}

bool readPinDrag(const QByteArray& bytes, PinDragData& data)
{
    data = PinDragData();
    QDataStream in(bytes);
    QString board;
    qint32 type = 0;
    in >> data.applicationId >> board >> type;
    if (in.status() != QDataStream::Ok)
        return false;
    data.type = type;
    qint64 count = 0;
    if (type == 8) {
        count = 1;
    } else if (type == 16) {
        qint32 n = 0;
        in >> n;
        // An unreadable or negative count yields no pins.
        count = in.status() == QDataStream::Ok ? n : 0;
    }
    for (qint64 i = 0; i < count; ++i) {
        PinDragRecord pin;
        pin.board = board;
        in >> pin.part >> pin.pinNumber >> pin.pinId;
        // With a count of 1000 but three records present, the fourth read fails and three pins are
        // kept.
        if (in.status() != QDataStream::Ok)
            break;
        data.pins.append(pin);
    }
    return true;
}
