// The GEN parser object.
#include "genparser.h"

#include <QtCore/QFile>
#include <QtCore/QSet>

#include <new>

// Wraps a GenData and a GenReaderState in one heap object that create hands out only after a first
// successful read. Reads add to the same data set, and the device calls walk its channel and
// device lists. removeParallelIODevices passes names on to be skipped, and getFreeTapNames tests
// the skipped flag of each serial channel's devices, so the order of those calls matters.
QVGenParser *QVGenParser::create(MessageSink *host, const QString &fileName)
{
    if (!host || fileName.isEmpty())
        return nullptr;
    QVGenParser *parser = new (std::nothrow) QVGenParser;
    if (!parser)
        return nullptr;
    parser->m_data = new (std::nothrow) GenData;
    parser->m_state = new (std::nothrow) GenReaderState;
    // Runs even if the state could not be allocated, because the destructor calls GenData_Free on
    // a non-null m_data.
    if (parser->m_data)
        GenData_Init(parser->m_data, host);
    if (parser->m_state)
        GenReaderState_Init(parser->m_state);
    if (!parser->m_data || !parser->m_state || !parser->read(fileName)) {
        parser->destroy();
        return nullptr;
    }
    return parser;
}

QVGenParser::~QVGenParser()
{
    if (m_data) {
        GenData_Free(m_data);
        delete m_data;
    }
    delete m_state;
}

void *QVGenParser::queryInterface(const QString &name)
{
    return name == QLatin1String("QViGenParser") ? this : nullptr;
}

void QVGenParser::destroy()
{
    delete this;
}

bool QVGenParser::read(const QString &fileName)
{
    if (!m_data || !m_state)
        return false;
    // GenFile_Read takes no name argument, so the name travels inside the data set.
    if (!GenText_Set(m_data, &m_data->fileName, QFile::encodeName(fileName).constData()))
        return false;
    return GenFile_Read(m_data, m_state) == 0;
}

bool QVGenParser::write(const QString &fileName, const QString &generatorName, const QString &generatorVersion)
{
    if (!m_data)
        return false;
    // Named arrays keep the bytes alive during the call below.
    const QByteArray name = QFile::encodeName(fileName);
    const QByteArray generator = generatorName.toLatin1();
    const QByteArray version = generatorVersion.toLatin1();
    return GenFile_Write(m_data, m_state, fileName.isNull() ? nullptr : name.constData(), generator.constData(),
                         version.constData()) == 0;
}

bool QVGenParser::extractDeviceList(Convert2PIOList &list)
{
    list.clear();
    if (!m_data)
        return false;
    // Devices with the same name on several channels give one entry, in order of first appearance:
    // U1, U2 on one channel and U1 on the next give U1, U2.
    QSet<QString> seen;
    for (const GenChannel *c = m_data->channels; c; c = c->next) {
        for (const GenDevice *d = c->devices; d; d = d->next) {
            const QString name = QString::fromLatin1(d->name ? d->name : "");
            if (seen.contains(name))
                continue;
            seen.insert(name);
            list.append(Convert2PIODevice(name, 0));
        }
    }
    return true;
}

bool QVGenParser::removeParallelIODevices(const Convert2PIOList &list)
{
    if (!m_data)
        return false;
    for (const Convert2PIODevice &device : list) {
        if ((device.deviceFlags & Convert2PIODevice::Convert) && !device.partName.isEmpty())
            GenData_SkipDevice(m_data, device.partName.toLatin1().constData());
    }
    return true;
}

bool QVGenParser::clearRemovedDevices()
{
    if (m_data)
        GenData_ClearSkips(m_data);
    return true;
}

int QVGenParser::getFreeTapNames(QStringList &names)
{
    names.clear();
    if (!m_data)
        return 0;
    for (const GenChannel *c = m_data->channels; c; c = c->next) {
        // A parallel channel counts as free at once. A serial one is free if no device is left
        // unskipped, so also when it has no devices.
        bool free = !c->serial;
        if (!free) {
            free = true;
            for (const GenDevice *d = c->devices; d && free; d = d->next)
                free = d->skipped != 0;
        }
        // A parallel channel adds a null string, so the returned count includes it.
        if (free)
            names.append(c->serial && c->tap ? QString::fromLatin1(c->tap) : QString());
    }
    return static_cast<int>(names.size());
}

bool QVGenParser::hasData()
{
    return m_data != nullptr;
}

bool QVGenParser::hasState()
{
    return m_state != nullptr;
}
