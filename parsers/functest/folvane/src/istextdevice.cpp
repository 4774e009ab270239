/*
 * Tells whether a device holds only printable ASCII and the control characters 0x09 to 0x0D,
 * reading from its current position and then calling reset(). An empty device counts as text, and
 * a read error ends the scan like the end of data.
 */
#include "folvane/istextdevice.h"

#include <QtCore/QIODevice>

bool isTextDevice(QIODevice *device)
{
    if (!device)
        return false;
    bool text = true;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = device->read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (qint64 i = 0; i < got; ++i) {
            const unsigned char c = static_cast<unsigned char>(buffer[i]);
            if (!((c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D))) {
                text = false;
                break;
            }
        }
        if (!text)
            break;
    }
    device->reset();
    return text;
}
