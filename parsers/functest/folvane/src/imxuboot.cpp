// IMX-UBoot images: the device configuration data (DCD) of the boot header as FOLVANE commands.
//
// The header: an image vector table (tag 0xD1, length 0x20 or 0x40, version 0x40/0x41), the rest
// of the table and the boot data (ten words), then the DCD header (tag 0xD2, length L with the
// header, version 0x40/0x41) and L - 4 bytes of commands. All numbers are big-endian.
#include "qvfolvaneparser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <new>

using namespace folvane;

namespace {

// The DCD header is the twelfth word, so its tag is at byte 11 * 4 = 44, its length at 45 and its
// version at 47.
constexpr qsizetype kHeaderSize = 48;  // twelve words up to and with the DCD header
// Limits the length field, which counts its own four header bytes, so at most 1764 bytes of
// commands are accepted.
constexpr quint32 kMaxDcdLength = 1768;

enum : quint8 {
    kIvtTag = 0xD1,
    kDcdTag = 0xD2,
    kWriteData = 0xCC,
    kCheckData = 0xCF,
    kNop = 0xC0,
    kUnlock = 0xB2,
    kParamMask = 0x08, // write: read-modify-write; check: any bit instead of all bits
    kParamSet = 0x10,  // write: set the masked bits; check: the bits must be set
};

quint8 byteAt(const QByteArray &bytes, qsizetype at) { return quint8(bytes.at(at)); }

quint16 be16(const QByteArray &bytes, qsizetype at)
{
    return quint16((byteAt(bytes, at) << 8) | byteAt(bytes, at + 1));
}

// Each byte is widened to quint32 before the shift; as a plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
quint32 be32(const QByteArray &bytes, qsizetype at)
{
    return (quint32(byteAt(bytes, at)) << 24) | (quint32(byteAt(bytes, at + 1)) << 16)
        | (quint32(byteAt(bytes, at + 2)) << 8) | quint32(byteAt(bytes, at + 3));
}

bool isVersion(quint8 version) { return version == 0x40 || version == 0x41; }

} // namespace

// A quick test of the two tags only. Lengths, versions and commands are checked by readImxUBoot(),
// which can still refuse a file that passes here.
bool QVFolvaneParser::isImxUBootFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kHeaderSize);
    return head.size() == kHeaderSize && byteAt(head, 0) == kIvtTag && byteAt(head, 44) == kDcdTag;
}

// Checks the header, then translates each DCD command in file order into parser commands, all
// within one INIT section. Returns the number of commands made, counting the section start and
// end, so a DCD without a body gives 2. On failure it returns 0 with the reason in m_errorText;
// error may be null.
quint32 QVFolvaneParser::readImxUBoot(const QString &fileName, bool *error)
{
    clearFields();
    m_fileName = fileName;
    if (fileName.isEmpty()) {
        m_errorText = QCoreApplication::translate("QVFolvaneParser", "No file name specified");
        if (error)
            *error = true;
        return 0;
    }
    // The shared way out for every failure after the name check. It drops the commands appended so
    // far, so a file that turns out bad halfway leaves no partial list.
    auto invalid = [&]() {
        clearCommands();
        m_errorText = QCoreApplication::translate("QVFolvaneParser", "Not a valid IMX-UBoot file");
        if (error)
            *error = true;
        return 0u;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return invalid();
    if (error)
        *error = false;

    const QByteArray head = file.read(kHeaderSize);
    if (head.size() != kHeaderSize)
        return invalid();
    const quint16 ivtLength = be16(head, 1);
    if (byteAt(head, 0) != kIvtTag || (ivtLength != 0x0020 && ivtLength != 0x0040) || !isVersion(byteAt(head, 3)))
        return invalid();
    const quint32 dcdLength = be16(head, 45);
    if (byteAt(head, 44) != kDcdTag || dcdLength < 4 || dcdLength > kMaxDcdLength || !isVersion(byteAt(head, 47)))
        return invalid();
    // Every command lies inside the DCD, so the whole body is read at once.
    const qsizetype bodyLength = qsizetype(dcdLength) - 4;
    const QByteArray body = file.read(bodyLength);
    file.close();
    if (body.size() != bodyLength)
        return invalid();

    quint32 count = 0;
    // Appends a command and counts it; the InInit bit marks every one as part of the single
    // section. Null means that no memory was left.
    auto make = [&](quint32 kind, quint32 flags) -> QVFolvaneCommand * {
        QVFolvaneCommand *command = new (std::nothrow) QVFolvaneCommand(this);
        if (!command)
            return nullptr;
        command->m_kind = kind;
        command->m_paramFlags = InInit | flags;
        append(command);
        ++count;
        return command;
    };
    auto memoryCommand = [&](quint32 functionId, quint32 flags, quint64 address, quint64 data, quint64 mask) {
        QVFolvaneCommand *command = make(KindFunction, HasAddress | HasData | flags);
        if (command) {
            command->m_functionId = functionId;
            command->m_address = address;
            command->m_data = data;
            command->m_mask = mask;
        }
        return command;
    };

    if (!make(KindSection, 0))
        return invalid();
    qsizetype pos = 0;
    while (pos < bodyLength) {
        if (bodyLength - pos < 4)
            return invalid();
        const quint8 tag = byteAt(body, pos);
        // The command's length includes its own four header bytes. The minimum of 4 keeps pos
        // moving forward, and the check against the rest of the body keeps the reads below inside
        // it.
        const qsizetype length = be16(body, pos + 1);
        const quint8 param = byteAt(body, pos + 3);
        if (length < 4 || length % 4 != 0 || length > bodyLength - pos)
            return invalid();
        const qsizetype data = pos + 4;
        switch (tag) {
        case kWriteData:
            // The payload is address and value pairs of 8 bytes: a length of 20 holds two writes.
            if ((length - 4) % 8 != 0)
                return invalid();
            for (qsizetype at = data; at < pos + length; at += 8) {
                const quint32 address = be32(body, at);
                const quint32 value = be32(body, at + 4);
                // In a masked write the file's value is the mask, and the data is all ones or all
                // zeros. With both param bits set, a value of 0x5 gives data 0xFFFFFFFF and modify
                // mask 0x5, which sets bits 0 and 2.
                QVFolvaneCommand *command = (param & kParamMask)
                    ? memoryCommand(FnRdModWrMemory, HasModifyMask, address, (param & kParamSet) ? 0xFFFFFFFFu : 0u, value)
                    : memoryCommand(FnWriteMemory, 0, address, value, 0);
                if (!command)
                    return invalid();
            }
            break;
        case kCheckData: {
            if (length != 12 && length != 16)
                return invalid();
            const quint32 address = be32(body, data);
            const quint32 mask = be32(body, data + 4);
            const quint32 loopCount = length == 16 ? be32(body, data + 8) : 0;
            // A count of zero asks for no polling, so no loop is made; pos still moves past the
            // command after the switch.
            if (length == 16 && loopCount == 0)
                break;
            const quint32 loopFlags = (length == 12 ? EndlessLoop : CountedLoop)
                | ((param & kParamMask) ? StopOnError : StopOnNoError);
            // A check becomes three commands: loop, memory test, end of loop. The test's
            // don't-care mask is the inverse of the file's mask, so mask 0x1 gives 0xFFFFFFFE and
            // only bit 0 is compared.
            QVFolvaneCommand *loop = make(KindLoop, loopFlags);
            QVFolvaneCommand *test = loop ? memoryCommand(FnTestMemory, HasDontCareMask, address,
                                                          (param & kParamSet) ? mask : 0u, quint32(~mask))
                                          : nullptr;
            // The end carries the same loop flags as the start, while the count is stored in the
            // start alone.
            QVFolvaneCommand *end = test ? make(KindEndLoop, loopFlags) : nullptr;
            if (!end)
                return invalid();
            loop->m_number = loopCount;
            loop->m_loopDepth = test->m_loopDepth = end->m_loopDepth = 1;
            break;
        }
        case kNop:
        case kUnlock:
            break; // nothing to do; the body (if any) is passed over
        default:
            return invalid();
        }
        pos += length;
    }
    if (!make(KindEndSection, 0))
        return invalid();
    return count;
}
