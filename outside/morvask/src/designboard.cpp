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
            if (p.part != part)
                continue;
            if (!pinId.isEmpty() ? p.id != pinId : p.number != pinNumber)
                continue;
            out.type = p.type;
            out.direction = p.direction;
            out.ac = p.ac;
            out.firstText = p.id;
            out.secondText = p.number;
            return true;
        }
    }
    return false;
}
