// What the parallel-I/O conversion hid: one definition of "wholly hidden" for the writer, the
// conversion's access-identifier filter and the vector alignment.
#pragma once

#include "senthikdata.h"

#include <cstring>

// A device list is wholly hidden when every device in it is hidden; an absent or empty list is.
inline bool senthikDevicesHidden(SenthikList<SenthikChannelDevice>* devices)
{
    if (!devices)
        return true;
    for (SenthikChannelDevice* device = devices->first(); device; device = devices->next())
        if (!device->hidden)
            return false;
    return true;
}

// A line list (an access-table net, a control entry) is wholly hidden when every line in it is
// hidden; an absent or empty list is.
inline bool senthikLinesHidden(SenthikList<SenthikAccessLine>* lines)
{
    if (!lines)
        return true;
    for (SenthikAccessLine* line = lines->first(); line; line = lines->next())
        if (!line->hidden)
            return false;
    return true;
}

// A config is wholly hidden when it has a channel list and every channel's device list is
// wholly hidden (so a config with an empty channel list is).
inline bool senthikConfigHidden(SenthikConfig* config)
{
    if (!config || !config->serialChannels)
        return false;
    SenthikList<SenthikSerialChannel>* channels = config->serialChannels;
    for (SenthikSerialChannel* channel = channels->first(); channel; channel = channels->next())
        if (!senthikDevicesHidden(channel->devices))
            return false;
    return true;
}

// The config of that name (the first one) is wholly hidden; a name without a config is not.
inline bool senthikConfigNamedHidden(SenthikList<SenthikConfig>* configs, const char* name)
{
    if (!configs || !name)
        return false;
    for (SenthikConfig* config = configs->first(); config; config = configs->next())
        if (config->name && std::strcmp(config->name, name) == 0)
            return senthikConfigHidden(config);
    return false;
}

// The identifiers a line serves: the converted ones when set, else those as read.
inline const char* senthikLineIds(const SenthikAccessLine* line)
{
    return line->convertedAccessIds ? line->convertedAccessIds : line->accessIds;
}

// A line counts as converted when it names a parallel-I/O device.
inline bool senthikLineConverted(const SenthikAccessLine* line)
{
    return line->pioDevice && line->pioDevice[0];
}

// A net whose name begins with "*", "c" or "C", "n" or "N".
inline bool senthikControlCellGroup(const char* name)
{
    return name && name[0] == '*' && (name[1] == 'c' || name[1] == 'C') && (name[2] == 'n' || name[2] == 'N');
}
