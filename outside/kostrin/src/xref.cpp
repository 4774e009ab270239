// The cross-reference object over the stand-in's small text form (see README.md).
#include "kostrin/qvixref.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <vector>

namespace {

struct Board {
    QString name;
    QString type;
};

struct Pin {
    QString board, net, id, number, type, device, direction, partClass;
};

class XRef final : public QViXRef
{
public:
    void *queryInterface(const QString &name) override
    {
        return name == QLatin1String("QViXRef") ? static_cast<QViXRef *>(this) : nullptr;
    }
    void destroy() override { delete this; }

    bool open(const QString &fileName) override
    {
        *this = XRef();
        QFile file(fileName);
        if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        XRef read;
        while (!file.atEnd()) {
            const QString line = QString::fromLatin1(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            QStringList fields = line.split(QLatin1Char('|'));
            for (QString &field : fields)
                field = field.trimmed();
            if (!read.take(fields))
                return false;
        }
        *this = std::move(read);
        m_open = true;
        return true;
    }

    bool getFirstBoardName(QString &board) override
    {
        m_nameCursor = 0;
        return boardAt(m_nameCursor, board, nullptr);
    }
    bool getNextBoardName(QString &board) override { return boardAt(++m_nameCursor, board, nullptr); }
    bool getFirstBoard(QString &board, QString &type, int, int) override
    {
        m_boardCursor = 0;
        return boardAt(m_boardCursor, board, &type);
    }
    bool getNextBoard(QString &board, QString &type, int, int) override
    {
        return boardAt(++m_boardCursor, board, &type);
    }

    bool getFirstNetPin(const QString &, const QString &net, const QString &board, QString &pinId,
                        QString &pinNumber, QString &pinType, QString &device, QString &unused1,
                        QString &direction, QString &unused2, QString &unused3, QString &unused4,
                        QString &partClass) override
    {
        m_pinCursor = 0;
        m_pinNet = net;
        m_pinBoard = board;
        return pinAt(pinId, pinNumber, pinType, device, unused1, direction, unused2, unused3, unused4, partClass);
    }
    bool getNextNetPin(const QString &, const QString &net, const QString &board, QString &pinId,
                       QString &pinNumber, QString &pinType, QString &device, QString &unused1,
                       QString &direction, QString &unused2, QString &unused3, QString &unused4,
                       QString &partClass) override
    {
        if (net != m_pinNet || board != m_pinBoard)
            return false;
        ++m_pinCursor;
        return pinAt(pinId, pinNumber, pinType, device, unused1, direction, unused2, unused3, unused4, partClass);
    }

    bool getConnectedNets(const QString &netName, QVNetIdList &nets, int) override
    {
        nets.clear();
        if (!m_open)
            return false;
        for (const Pin &pin : m_pins)
            if (pin.net == netName)
                nets.appendUnique(QVNetIdentifier(pin.board, pin.net));
        for (const QVNetIdList &group : m_groups) {
            bool touches = false;
            for (const QVNetIdentifier &id : group)
                touches = touches || id.getNet() == netName;
            if (touches)
                for (const QVNetIdentifier &id : group)
                    nets.appendUnique(id);
        }
        return true;
    }

    bool getDot6NetIdentifier(const QString &netName, QVDot6NetIdentifier &identifier, int) override
    {
        identifier.clear();
        if (!m_open)
            return false;
        for (const QVDot6NetIdentifier &candidate : m_dot6)
            for (int n = 1; n <= QVDot6NetIdentifier::NetCount; ++n)
                if (!netName.isEmpty() && candidate.getNet(n) == netName) {
                    identifier = candidate;
                    return true;
                }
        return true;
    }

    virtual ~XRef() = default;

private:
    XRef() = default;
    XRef(XRef &&) = default;
    XRef &operator=(XRef &&) = default;
    friend QViXRef *makeXRef();

    bool take(const QStringList &f)
    {
        const QString &keyword = f.first();
        if (keyword == QLatin1String("BOARD") && f.size() == 3 && !f[1].isEmpty()) {
            m_boards.push_back({f[1], f[2]});
            return true;
        }
        if (keyword == QLatin1String("PIN") && f.size() == 9 && !f[2].isEmpty()) {
            m_pins.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
            return true;
        }
        if (keyword == QLatin1String("CONNECT") && f.size() >= 5 && f.size() % 2 == 1) {
            QVNetIdList group;
            for (int i = 1; i < f.size(); i += 2)
                group.appendUnique(QVNetIdentifier(f[i], f[i + 1]));
            m_groups.push_back(group);
            return true;
        }
        if (keyword == QLatin1String("DOT6") && f.size() == 11 && !f[1].isEmpty()) {
            QVDot6NetIdentifier id;
            id.setKey(f[1]);
            for (int n = 1; n <= QVDot6NetIdentifier::NetCount; ++n)
                id.setNet(n, f[1 + n]);
            bool ok = false;
            id.setFlags(f[9].toUInt(&ok, 10));
            if (!ok || (f[10] != QLatin1String("S") && f[10] != QLatin1String("D")))
                return false;
            id.setSinglePos(f[10] == QLatin1String("S"));
            m_dot6.push_back(id);
            return true;
        }
        return false;
    }

    bool boardAt(size_t index, QString &board, QString *type) const
    {
        if (index >= m_boards.size())
            return false;
        board = m_boards[index].name;
        if (type)
            *type = m_boards[index].type;
        return true;
    }

    bool pinAt(QString &pinId, QString &pinNumber, QString &pinType, QString &device, QString &unused1,
               QString &direction, QString &unused2, QString &unused3, QString &unused4, QString &partClass)
    {
        for (; m_pinCursor < m_pins.size(); ++m_pinCursor) {
            const Pin &pin = m_pins[m_pinCursor];
            if (pin.net != m_pinNet || pin.board != m_pinBoard)
                continue;
            pinId = pin.id;
            pinNumber = pin.number;
            pinType = pin.type;
            device = pin.device;
            direction = pin.direction;
            partClass = pin.partClass;
            unused1.clear();
            unused2.clear();
            unused3.clear();
            unused4.clear();
            return true;
        }
        return false;
    }

    bool m_open = false;
    std::vector<Board> m_boards;
    std::vector<Pin> m_pins;
    std::vector<QVNetIdList> m_groups;
    std::vector<QVDot6NetIdentifier> m_dot6;
    size_t m_nameCursor = 0, m_boardCursor = 0, m_pinCursor = 0;
    QString m_pinNet, m_pinBoard;
};

QViXRef *makeXRef()
{
    return new XRef;
}

} // namespace

extern "C" __attribute__((visibility("default"))) QViXRef *CreateQVXRef()
{
    try {
        return makeXRef();
    } catch (...) {
        return nullptr;
    }
}
