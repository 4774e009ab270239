// The GEN parser object.
#ifndef GEMVASK_GENPARSER_H
#define GEMVASK_GENPARSER_H

#include "gemvask/gemvask.h"
#include "genfile.h"

class QVGenParser final : public QViGenParser
{
public:
    // Null for a null host, an empty name, or a file that cannot be read.
    static QVGenParser *create(MessageSink *host, const QString &fileName);

    void *queryInterface(const QString &name) override;
    void destroy() override;
    bool write(const QString &fileName, const QString &generatorName, const QString &generatorVersion) override;
    bool extractDeviceList(Convert2PIOList &list) override;
    bool removeParallelIODevices(const Convert2PIOList &list) override;
    bool clearRemovedDevices() override;
    int getFreeTapNames(QStringList &names) override;
    bool hasData() override;
    bool hasState() override;
    bool read(const QString &fileName) override;

    GenData *data() { return m_data; }

private:
    QVGenParser() = default;
    ~QVGenParser();

    GenData *m_data = nullptr;
    GenReaderState *m_state = nullptr;
};

#endif
