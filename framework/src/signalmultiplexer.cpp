/*
 * Keeps a list of signal and slot pairs whose one end is the current widget, and moves them when
 * setCurrentObject names another widget. Pairs can be added at any time, even with no current
 * widget.
 */
#include "qvframework/signalmultiplexer.h"

#include <QWidget>

SignalMultiplexer::SignalMultiplexer(QObject* parent, const char* name) : QObject(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
}

void SignalMultiplexer::connect(QObject* sender, const char* signal, const char* slot)
{
    Connection c;
    c.sender = sender;
    c.signal = signal;
    c.slot = slot;
    // Remembered even without a current object; setCurrentObject then makes the connection later.
    m_connections.append(c);
    connectOne(c);
}

void SignalMultiplexer::connect(const char* signal, QObject* receiver, const char* slot)
{
    Connection c;
    c.receiver = receiver;
    c.signal = signal;
    c.slot = slot;
    m_connections.append(c);
    connectOne(c);
}

void SignalMultiplexer::connectOne(const Connection& c)
{
    if (!current)
        return;
    if (c.sender)
        QObject::connect(c.sender.data(), c.signal.constData(), current.data(), c.slot.constData());
    else if (c.receiver)
        QObject::connect(current.data(), c.signal.constData(), c.receiver.data(), c.slot.constData());
}

void SignalMultiplexer::disconnectOne(const Connection& c)
{
    if (!current)
        return;
    if (c.sender)
        QObject::disconnect(c.sender.data(), c.signal.constData(), current.data(), c.slot.constData());
    else if (c.receiver)
        QObject::disconnect(current.data(), c.signal.constData(), c.receiver.data(), c.slot.constData());
}

// The old connections are undone while current still names the old widget, then made for the new
// one. activated() comes last, so signals it sends already reach their receivers. Null just
// disconnects.
void SignalMultiplexer::setCurrentObject(QWidget* object)
{
    if (object == current.data())
        return;
    for (const Connection& c : std::as_const(m_connections))
        disconnectOne(c);
    current = object;
    for (const Connection& c : std::as_const(m_connections))
        connectOne(c);
    if (auto* document = dynamic_cast<QVDocumentObject*>(object))
        document->activated();
}
