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

// One PIN line, with members in the order of the fields after the keyword. take() fills them by
// position, and as all are QString, a changed order here would mix the fields up without a compile
// error.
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

    // Reads a whole file or nothing. The old content, cursors and error go first, so a failed open
    // leaves the object empty. A file that cannot be opened gives false with an empty openError();
    // a bad line gives false with its number and the rule it broke.
    bool open(const QString &fileName) override
    {
        *this = XRef();
        QFile file(fileName);
        if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        XRef read;
        for (int number = 1; !file.atEnd(); ++number) {
            const QString line = QString::fromLatin1(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            QStringList fields = line.split(QLatin1Char('|'));
            for (QString &field : fields)
                field = field.trimmed();
            const QString error = read.take(fields, line);
            if (!error.isEmpty()) {
                m_error = QStringLiteral("line %1: %2").arg(number).arg(error);
                return false;
            }
        }
        *this = std::move(read);
        m_open = true;
        return true;
    }
    QString openError() const override { return m_error; }

    // Names have a cursor of their own, so a walk over names and one over boards can be
    // interleaved. getNextBoardName steps before it reads, so a walk has to begin here or it would
    // miss entry 0.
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
        // A different net or board is refused without moving the cursor, so the walk begun by
        // getFirstNetPin can still go on with its own names.
        if (net != m_pinNet || board != m_pinBoard)
            return false;
        ++m_pinCursor;
        return pinAt(pinId, pinNumber, pinType, device, unused1, direction, unused2, unused3, unused4, partClass);
    }

    // Collects the net on each board where it has a pin, then the whole of each CONNECT group that
    // names it on whichever board. Groups are not followed further: with groups A-B and B-C,
    // asking for A gives A and B but not C. True with an empty list means an open file that does
    // not know the net.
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

    // True says only that a file is open: an unknown or empty net name leaves the identifier
    // cleared, so the caller has to look at its content. The first DOT6 line in file order that
    // holds the name among its nets wins.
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

    // Takes one line of the file; the rule it broke when it cannot ("" when taken).
    QString take(const QStringList &f, const QString &line)
    {
        const QString &keyword = f.first();
        const QString quoted = QLatin1Char('\'') + line + QLatin1Char('\'');
        // A line of too many fields: a name that holds the field separator.
        auto tooMany = [&](const QString &form) {
            return quoted + QStringLiteral(" has %1 fields where a %2 line has %3 (%4): a name cannot hold '|'")
                                .arg(f.size())
                                .arg(keyword)
                                .arg(form.count(QLatin1Char('|')) + 1)
                                .arg(form);
        };
        if (keyword == QLatin1String("BOARD")) {
            static const QString form = QStringLiteral("BOARD|name|type");
            if (f.size() > 3)
                return tooMany(form);
            if (f.size() < 3 || f[1].isEmpty())
                return quoted + QStringLiteral(" is no ") + form + QStringLiteral(" line");
            m_boards.push_back({f[1], f[2]});
            return QString();
        }
        if (keyword == QLatin1String("PIN")) {
            static const QString form =
                QStringLiteral("PIN|board|net|pin id|pin number|pin type|device|direction|part class");
            // With 10 fields, mid(2, 2) takes fields 2 and 3 and so gives back a net written as
            // 'A|B'; each further separator makes the net one field longer.
            if (f.size() > 9) {
                // The fields after the net are fixed: the net is what stands between.
                const QString net = line.split(QLatin1Char('|')).mid(2, f.size() - 8).join(QLatin1Char('|')).trimmed();
                return QStringLiteral("net '%1' holds '|', the field separator (%2)").arg(net, form);
            }
            if (f.size() < 9 || f[2].isEmpty())
                return quoted + QStringLiteral(" is no ") + form + QStringLiteral(" line");
            m_pins.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
            return QString();
        }
        if (keyword == QLatin1String("CONNECT")) {
            // Keyword plus pairs gives an odd count, and two pairs are the least, so 5, 7 or 9
            // fields pass. A single stray separator makes the count even and is caught here.
            if (f.size() < 5 || f.size() % 2 == 0)
                return quoted + QStringLiteral(" is no CONNECT|board|net|board|net[|board|net ...] line (an odd "
                                               "field count, or a name that holds '|')");
            QVNetIdList group;
            for (int i = 1; i < f.size(); i += 2)
                group.appendUnique(QVNetIdentifier(f[i], f[i + 1]));
            m_groups.push_back(group);
            return QString();
        }
        if (keyword == QLatin1String("DOT6")) {
            static const QString form = QStringLiteral("DOT6|key|net 1|net 2|net 3|net 4|net 5|net 6|net 7|flags|S or D");
            if (f.size() > 11)
                return tooMany(form);
            if (f.size() < 11 || f[1].isEmpty())
                return quoted + QStringLiteral(" is no ") + form + QStringLiteral(" line");
            QVDot6NetIdentifier id;
            id.setKey(f[1]);
            // Net n stands in field n + 1, after keyword and key: net 1 in f[2], net 7 in f[8],
            // which leaves f[9] for the flags and f[10] for the letter.
            for (int n = 1; n <= QVDot6NetIdentifier::NetCount; ++n)
                id.setNet(n, f[1 + n]);
            bool ok = false;
            // With base 10 a text such as 0x10 fails instead of being read as hexadecimal. toUInt
            // answers 0 on failure, which is also a valid flag word, hence the test of ok.
            id.setFlags(f[9].toUInt(&ok, 10));
            if (!ok)
                return quoted + QStringLiteral(": the flag word '%1' is no decimal number").arg(f[9]);
            if (f[10] != QLatin1String("S") && f[10] != QLatin1String("D"))
                return quoted + QStringLiteral(": '%1' is neither S nor D").arg(f[10]);
            id.setSinglePos(f[10] == QLatin1String("S"));
            m_dot6.push_back(id);
            return QString();
        }
        return quoted + QStringLiteral(" is no BOARD, PIN, CONNECT or DOT6 line");
    }

    // Shared end of the four board walks. A false result leaves the outputs untouched, and an
    // index past the end simply gives false again on each further call.
    bool boardAt(size_t index, QString &board, QString *type) const
    {
        if (index >= m_boards.size())
            return false;
        board = m_boards[index].name;
        if (type)
            *type = m_boards[index].type;
        return true;
    }

    // Moves the cursor to the next matching pin at or after it and leaves it there; getNextNetPin
    // therefore steps first, or it would return the same pin again. False leaves the outputs as
    // they were.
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
    QString m_error; // why the last open failed on a line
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

// No exception leaves this C entry point: a failed allocation gives null. The caller owns the
// object and ends it with destroy().
extern "C" __attribute__((visibility("default"))) QViXRef *CreateQVXRef()
{
    try {
        return makeXRef();
    } catch (...) {
        return nullptr;
    }
}
