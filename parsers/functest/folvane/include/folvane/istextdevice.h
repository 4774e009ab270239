// The text test of FOLVANE and CCSI files, shared with the engines that read such files.
#ifndef QV_ISTEXTDEVICE_H
#define QV_ISTEXTDEVICE_H

class QIODevice;

// Reads the open device from its current position to the end and answers whether every byte is
// printable 7-bit (0x20 to 0x7E) or white space (0x09 to 0x0D): false at the first other byte,
// true at the end (an empty device passes). Either way the device is reset to its start.
bool isTextDevice(QIODevice *device);

#endif // QV_ISTEXTDEVICE_H
