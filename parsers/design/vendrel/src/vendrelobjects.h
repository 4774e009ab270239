// The ADP and ADX parser objects.
#ifndef VENDREL_VENDRELOBJECTS_H
#define VENDREL_VENDRELOBJECTS_H

#include "adpfile.h"
#include "vendrel/vendrel.h"

// Holds the same data twice: the model, which files are read into and written from, and the value
// lists, which the getters copy out. Code that changes a list must change the model as well, since
// write takes devices and connections from the model.
class QVAdpParser final : public QViAdpParser
{
public:
    // Null for a null host or when the model cannot be made.
    static QVAdpParser *create(MessageSink *host);

    void *queryInterface(const QString &name) override;
    void destroy() override;
    bool parse(const QString &fileName) override;
    bool write(const QString &fileName) override;
    void addDevice(const QVAdpDevice &device) override;
    bool containsDevice(const QVAdpDevice &device) override;
    void setDevices(const QList<QVAdpDevice> &devices) override;
    void getDevices(QList<QVAdpDevice> &devices) override;
    void addConnection(const QVAdpConnection &connection) override;
    void setConnections(const QList<QVAdpConnection> &connections) override;
    void getConnections(QList<QVAdpConnection> &connections) override;
    void setUseBoardTypes(bool on) override;
    bool useBoardTypes() override;
    void setUutBoardColumn(bool on) override;
    bool uutBoardColumn() override;
    void setAdpBoardColumn(bool on) override;
    bool adpBoardColumn() override;

private:
    explicit QVAdpParser(MessageSink *host) : m_host(host) {}
    // Private, so an object cannot be deleted or put on the stack from outside; it ends through
    // destroy.
    ~QVAdpParser();

    // The keywords are separate arguments because QVAdpDevice does not supply them; addDevice
    // passes 0 for both.
    bool appendDeviceToModel(const QVAdpDevice &device, int32_t usePinNrs, int32_t usePinNames);
    bool appendConnectionToModel(const QVAdpConnection &connection);
    void rebuildModelDevices();
    void rebuildModelConnections();

    MessageSink *m_host;
    // Owned; made by create and released in the destructor with the same host.
    AdpModel *m_model = nullptr;
    QList<QVAdpDevice> m_devices;
    QList<QVAdpConnection> m_connections;
    quint8 m_useBoardTypes = 0;
    quint8 m_usePinNrs = 0;
    quint8 m_usePinNames = 0;
    // The column flags have no copy in the model once set through the object; write combines them
    // with the boards found in the lists.
    quint8 m_uutBoardColumn = 0;
    quint8 m_adpBoardColumn = 0;
};

// Pairs a model with one connection list. The extract and convert methods work on the model
// entries directly, not on the list.
class QVAdxParser final : public QViAdxParser
{
public:
    // Gives null under the same conditions as QVAdpParser::create.
    static QVAdxParser *create(MessageSink *host);

    void *queryInterface(const QString &name) override;
    void destroy() override;
    bool parse(const QString &fileName) override;
    bool write(const QString &fileName) override;
    void addConnection(const QVAdpConnection &connection) override;
    void setConnections(const QList<QVAdpConnection> &connections) override;
    void getConnections(QList<QVAdpConnection> &connections) override;
    bool hasEntries() override;
    bool extractAdapterDeviceList(Convert2PIOList &list) override;
    bool extractAdapterPinList(Convert2PIOList &list) override;
    bool extractAdapterDeviceAndPinList(Convert2PIOList &list) override;
    bool convertToParallelIO(const Convert2PIOList &list) override;

private:
    explicit QVAdxParser(MessageSink *host) : m_host(host) {}
    ~QVAdxParser();

    bool appendConnectionToModel(const QVAdpConnection &connection);

    MessageSink *m_host;
    // Owned, like the model of QVAdpParser.
    AdxModel *m_model = nullptr;
    QList<QVAdpConnection> m_connections;
};

#endif
