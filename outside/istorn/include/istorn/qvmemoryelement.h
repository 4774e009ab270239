// Value types of the project-build library: memory elements, device modes and port connections.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#define ISTORN_EXPORT __attribute__((visibility("default")))

// One device (or subdevice) chosen for an application, with its model, type and settings (its
// modes or test ids). Equality compares the identity: board, device and subdevice.
class ISTORN_EXPORT QVMemoryElement {
public:
    QVMemoryElement() = default;
    QVMemoryElement(const QString& board, const QString& device, const QString& subdevice = QString())
        : m_board(board), m_device(device), m_subdevice(subdevice)
    {
    }
    QString getBoard() const { return m_board; }
    QString getDevice() const { return m_device; }
    QString getSubdevice() const { return m_subdevice; }
    QString getModel() const { return m_model; }
    QString getType() const { return m_type; }
    QString getSecondText() const { return m_secondText; }
    const QStringList& getSettings() const { return m_settings; }
    void setBoard(const QString& v) { m_board = v; }
    void setDevice(const QString& v) { m_device = v; }
    void setSubdevice(const QString& v) { m_subdevice = v; }
    void setModel(const QString& v) { m_model = v; }
    void setType(const QString& v) { m_type = v; }
    void setSecondText(const QString& v) { m_secondText = v; }
    void setSettings(const QStringList& v) { m_settings = v; }
    bool sameContent(const QVMemoryElement& o) const
    {
        return *this == o && m_model == o.m_model && m_type == o.m_type && m_secondText == o.m_secondText &&
               m_settings == o.m_settings;
    }
    bool operator==(const QVMemoryElement& o) const
    {
        return m_board == o.m_board && m_device == o.m_device && m_subdevice == o.m_subdevice;
    }
    bool operator!=(const QVMemoryElement& o) const { return !(*this == o); }

private:
    QString m_board;
    QString m_device;
    QString m_subdevice;
    QString m_model;
    QString m_type;
    QString m_secondText;
    QStringList m_settings;
};
using QVMemoryElementList = QList<QVMemoryElement>;

// One mode (or test) of a device; bit 0 of flags marks the selected one.
struct QVSelectionElement {
    QString name;
    QString value;
    int flags = 0;
};

// An ordered list of modes that owns its elements.
class QVSelectionElementList : public QList<QVSelectionElement*> {
public:
    QVSelectionElementList() = default;
    ~QVSelectionElementList() { clearAll(); }
    QVSelectionElementList(const QVSelectionElementList&) = delete;
    QVSelectionElementList& operator=(const QVSelectionElementList&) = delete;

    // Deletes every element and empties the list.
    void clearAll()
    {
        for (QVSelectionElement* e : std::as_const(*this))
            delete e;
        QList<QVSelectionElement*>::clear();
    }
    void clear() { clearAll(); }
    void appendCopy(const QVSelectionElement& e) { append(new QVSelectionElement(e)); }

    // The names of the elements in order; with selectedOnly only those whose flags bit 0 is set.
    void getNameList(QStringList& names, bool selectedOnly) const
    {
        names.clear();
        for (const QVSelectionElement* e : *this)
            if (!selectedOnly || (e->flags & 1))
                names.append(e->name);
    }
    // Replaces this list by copies of the source's elements (name, value, flags).
    QVSelectionElementList& copyFrom(const QVSelectionElementList& source)
    {
        if (&source == this)
            return *this;
        clearAll();
        for (const QVSelectionElement* e : source)
            appendCopy(*e);
        return *this;
    }
    // Clears bit 0 of every element's flags.
    void clearSelected()
    {
        for (QVSelectionElement* e : std::as_const(*this))
            e->flags &= ~1;
    }
};

// A pin of a chosen device and the net assigned to it.
struct QVPortConnection {
    QVMemoryElement memoryElement;
    QString pinId;
    QString pinNr;
    QString board;
    QString net;
    int assignment = 0;
    // Set by the record: what kind of pin it is (the pages mark kinds 2 and 3).
    int pinKind = 0;

    bool operator==(const QVPortConnection& o) const
    {
        return memoryElement == o.memoryElement && pinId == o.pinId && pinNr == o.pinNr && board == o.board &&
               net == o.net && assignment == o.assignment && pinKind == o.pinKind;
    }
};
using QVPortConnectionList = QList<QVPortConnection>;

// What the project offers as a memory element: the element with its model and type, its modes,
// its pins and the data width of one device.
struct QVMemoryOffer {
    QVMemoryElement element;
    QList<QVSelectionElement> modes;
    QStringList pinNrs;
    QStringList pinIds;
    int bits = 0;
};
using QVMemoryOfferList = QList<QVMemoryOffer>;

// The project's memory offers; the host installs one per process.
class ISTORN_EXPORT QVMemoryOfferSource {
public:
    virtual QVMemoryOfferList memoryOffers() = 0;

protected:
    ~QVMemoryOfferSource() = default;
};
