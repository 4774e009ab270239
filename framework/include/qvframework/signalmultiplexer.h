// Keeps menu and toolbar actions of a plug-in with several document windows fixed while the active
// window changes: the multiplexer holds the wanted connections between fixed objects and "the
// current object" and re-wires all of them whenever the current object changes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Documents that want to be told when they become current derive from this.
class QVDocumentObject {
public:
    // Called with no arguments when the object becomes the multiplexer's current object.
    virtual void activated() = 0;
    virtual ~QVDocumentObject() = default;
};

class SignalMultiplexer : public QObject {
    Q_OBJECT
public:
    explicit SignalMultiplexer(QObject* parent = nullptr, const char* name = nullptr);

    // A signal of a fixed sender to a slot of the current object (Qt's coded texts, SIGNAL/SLOT).
    // Made at once when there is a current object, and again for every later one.
    void connect(QObject* sender, const char* signal, const char* slot);
    // A signal of the current object to a slot of a fixed receiver.
    void connect(const char* signal, QObject* receiver, const char* slot);

    // The current object; null before the first one and after it was deleted.
    QObject* currentObject() const { return current.data(); }

    struct Connection {
        QPointer<QObject> sender;
        QPointer<QObject> receiver;
        QByteArray signal;
        QByteArray slot;
    };
    const QList<Connection>& connections() const { return m_connections; }

public slots:
    // Breaks every connection from the old current object, makes object current and makes every
    // connection to it; then tells a QVDocumentObject that it became current.
    void setCurrentObject(QWidget* object);

private:
    void connectOne(const Connection& c);
    void disconnectOne(const Connection& c);

    QPointer<QObject> current;
    QList<Connection> m_connections;
};
