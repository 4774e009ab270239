/*
 * Builds, recognises and renames not-connected net names through one shared prefix, so all three
 * operations agree on the separator.
 */
#include "morvask/net.h"

namespace {

QString prefixOf(const QString& device, bool chainOnly)
{
    return QStringLiteral("NC_") + device + (chainOnly ? QLatin1Char('.') : QLatin1Char('_'));
}

} // namespace

QString Net::ncNetName(const QString& device, const QString& pin, bool chainOnly)
{
    return prefixOf(device, chainOnly) + pin;
}

bool Net::isNCNetName(const QString& name, const QString& device, bool chainOnly)
{
    if (device.isEmpty())
        return false;
    const QString prefix = prefixOf(device, chainOnly);
    // The strict size comparison rejects a name without a pin part, such as "NC_U1_" for device
    // U1.
    return name.size() > prefix.size() && name.startsWith(prefix);
}

bool Net::createNewNCNetName(QString& name, const QString& oldDevice, const QString& newDevice, bool chainOnly)
{
    if (newDevice.isEmpty() || !isNCNetName(name, oldDevice, chainOnly))
        return false;
    // With U1 renamed to U22, "NC_U1_5" loses its six-character prefix and becomes "NC_U22_5".
    name = prefixOf(newDevice, chainOnly) + name.mid(prefixOf(oldDevice, chainOnly).size());
    return true;
}
