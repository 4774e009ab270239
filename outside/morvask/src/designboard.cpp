/*
 * Answers lookups by walking the board's nets in stored order, so the first match wins and a miss
 * gives null or false.
 */
#include "morvask/designboard.h"

const DesignNet* DesignBoard::net(const QString& name, int) const
{
    for (const DesignNet& n : m_nets)
        if (n.getName() == name)
            return &n;
    return nullptr;
}

bool DesignBoard::pinRecord(const QString& part, const QString& pinId, const QString& pinNumber,
                            DesignPinRecord& out) const
{
    for (const DesignNet& n : m_nets) {
        for (const DesignPin& p : n.getPins()) {
            // The pin number is compared only when no pin id is given; out stays untouched unless
            // a pin matches.
            if (p.part != part)
                continue;
            if (!pinId.isEmpty() ? p.id != pinId : p.number != pinNumber)
                continue;
            out.type = p.type;
            out.direction = p.direction;
            out.ac = p.ac;
            out.firstText = p.number;
            out.secondText = p.id;
            return true;
        }
    }
    return false;
}

const DesignPin* DesignBoard::devicePin(const QString& netName) const
{
    const DesignNet* n = net(netName, 1);
    // An unknown net or one without the FlagDevicePin bit gives null.
    return n && (n->getFlags() & DesignNet::FlagDevicePin) ? n->firstPin() : nullptr;
}
