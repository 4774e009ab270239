// Nets of the design database: the naming rule of not-connected nets.
//
// A pin that no net reaches gets a net of its own, named after its device and pin:
//   "NC_<device>_<pin>"  on a board with a full design (chain-only flag false),
//   "NC_<device>.<pin>"  on a board described only by its scan chain (chain-only flag true).
// The prefix "NC_" and the separator are case-sensitive; the pin part is never empty.
#pragma once

#include <QString>

#define MORVASK_EXPORT __attribute__((visibility("default")))

class MORVASK_EXPORT Net {
public:
    // The name of the not-connected net of a device's pin.
    static QString ncNetName(const QString& device, const QString& pin, bool chainOnly);

    // True when name is the name of a not-connected net of device under the rule of the flag.
    static bool isNCNetName(const QString& name, const QString& device, bool chainOnly);

    // When name is a not-connected net of device oldDevice, rewrites it in place as the same pin's
    // not-connected net of newDevice and returns true; otherwise leaves it and returns false.
    // Nothing happens when newDevice is empty.
    static bool createNewNCNetName(QString& name, const QString& oldDevice, const QString& newDevice, bool chainOnly);
};
