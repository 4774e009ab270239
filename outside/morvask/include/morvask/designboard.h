// The design view of a board: its nets by name, each with its flag word and its pins, and the pin
// records of its parts. The host hands a board out through its database (designBoard) and keeps it.
#pragma once

#include <QList>
#include <QString>

#include <vector>

#define MORVASK_EXPORT __attribute__((visibility("default")))

// A pin of a net: its part, its two texts (the pin id, then the pin number) and what the design
// says about it.
struct MORVASK_EXPORT DesignPin {
    QString part;
    QString id;     // first text
    QString number; // second text
    int type = 0;
    int direction = 0;
    bool ac = false; // IEEE 1149.6 pin
    QString getPartName() const { return part; }
    QString firstText() const { return id; }
    QString secondText() const { return number; }
};

class MORVASK_EXPORT DesignNet {
public:
    // Flag bit of a net that ends at one device pin.
    static constexpr unsigned FlagDevicePin = 0x20;

    DesignNet() = default;
    DesignNet(const QString& name, unsigned flags, const QList<DesignPin>& pins)
        : m_name(name), m_flags(flags), m_pins(pins)
    {
    }
    QString getName() const { return m_name; }
    unsigned getFlags() const { return m_flags; }
    const QList<DesignPin>& getPins() const { return m_pins; }
    // The first pin, or null for a net without pins.
    const DesignPin* firstPin() const { return m_pins.isEmpty() ? nullptr : &m_pins.first(); }

private:
    QString m_name;
    unsigned m_flags = 0;
    QList<DesignPin> m_pins;
};

// What the design says about one pin of a part.
struct MORVASK_EXPORT DesignPinRecord {
    int type = 0;
    int direction = 0;
    bool ac = false;
    QString firstText;  // the pin number
    QString secondText; // the pin id
};

class MORVASK_EXPORT DesignBoard {
public:
    explicit DesignBoard(const QString& name = QString()) : m_name(name) {}
    QString getName() const { return m_name; }

    void addNet(const DesignNet& net) { m_nets.push_back(net); }
    const std::vector<DesignNet>& nets() const { return m_nets; }
    // The net of that name (exact comparison), or null. The flag is the caller's lookup mode; every
    // caller of the suite passes 1.
    const DesignNet* net(const QString& name, int flag) const;
    // The pin of a net that ends at one device pin (flag FlagDevicePin): its first pin; null for an
    // unknown net, a net without the flag or without pins.
    const DesignPin* devicePin(const QString& netName) const;
    // The record of a part's pin, found by the pin id or, when that is empty, by the pin number;
    // false when the board has no such pin.
    bool pinRecord(const QString& part, const QString& pinId, const QString& pinNumber, DesignPinRecord& out) const;

private:
    QString m_name;
    std::vector<DesignNet> m_nets;
};
