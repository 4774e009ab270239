// The project file of the host stand-in: settings, boards with parts, nets and memory offers,
// instruments, option pages, test configurations with their records, and one element per module.
#include "hostinternal.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include <istorn/qvrecords.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>
#include <QXmlStreamReader>

#include <qvplatform/savefile.h>

namespace qvhost {

namespace {

const QString kRoot = QStringLiteral("QVProject");

// Documents nested deeper than this are refused before they are built: the element tree of a
// project is a few levels deep, and a document of millions of nested elements would take the DOM
// builder minutes.
constexpr int kMaxDepth = 256;

QString attr(const QDomElement& e, const char* name)
{
    return e.attribute(QString::fromLatin1(name));
}

// A yes/no attribute; a word that is none is noted for ProjectReader::flagFault.
bool flag(const QDomElement& e, const char* name, bool fallback = false)
{
    return qvRecordFlag(e, QString::fromLatin1(name), fallback);
}

// True when an element's text refers to an entity that its document's DTD declares (anything but
// the five that XML predefines and character references): written back without that DTD, the text
// would no longer open.
bool refersToDeclaredEntity(const QString& text)
{
    static const QRegularExpression entity(QStringLiteral("&(?!(?:lt|gt|amp|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);)"));
    return entity.match(text).hasMatch();
}

// The text of each <Module> element directly under the root, in document order, exactly as the
// document holds it (decoded by its declared encoding); an empty text for an element that refers to
// an entity of the document's DTD, which is then kept as the DOM holds it, its entities expanded.
// False, with the line, for a document nested deeper than kMaxDepth.
bool moduleElementTexts(const QByteArray& xml, const char* what, QStringList& out, QString& error)
{
    QXmlStreamReader probe(xml);
    while (!probe.atEnd() && probe.readNext() != QXmlStreamReader::StartDocument && !probe.isStartElement()) {
    }
    const QString encoding = probe.documentEncoding().toString();
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : encoding.toLatin1().constData());
    const QString text = decoder.isValid() ? QString(decoder(xml)) : QString::fromUtf8(xml);

    QXmlStreamReader reader(text);
    int depth = 0;
    qint64 start = -1;
    while (!reader.atEnd()) {
        const qint64 before = reader.characterOffset();
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth) {
                error = QStringLiteral("%1, line %2: elements nested deeper than %3 levels")
                            .arg(QLatin1String(what))
                            .arg(reader.lineNumber())
                            .arg(kMaxDepth);
                return false;
            }
            // the reader may have taken the "<" with the token before
            if (depth == 2 && reader.qualifiedName() == QLatin1String("Module"))
                start = text.lastIndexOf(QLatin1Char('<'), before);
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- == 2 && start >= 0) {
                const QString element = text.mid(start, reader.characterOffset() - start);
                out.append(refersToDeclaredEntity(element) ? QString() : element);
                start = -1;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// The text to keep of the index-th <Module> element: as the file held it, or (should the stream
// reading have stopped short of it, or the element refer to an entity of the DTD) the element as
// the DOM writes it.
QString keptText(const QStringList& texts, qsizetype index, const QDomElement& element)
{
    if (index < texts.size() && !texts.at(index).isEmpty())
        return texts.at(index);
    QString text;
    QTextStream stream(&text);
    element.save(stream, 1);
    return text.trimmed();
}

// Appends a placeholder for each kept element to the root; the serialised document then has the
// element's own text put in the placeholder's place.
void appendKeptPlaceholders(QDomDocument& doc, QDomElement& root, const QStringList& kept)
{
    for (qsizetype i = 0; i < kept.size(); ++i)
        root.appendChild(doc.createComment(QStringLiteral("qvhost kept module element %1").arg(i)));
}

QByteArray withKeptElements(QByteArray xml, const QStringList& kept)
{
    for (qsizetype i = 0; i < kept.size(); ++i)
        xml.replace(QStringLiteral("<!--qvhost kept module element %1-->").arg(i).toUtf8(), kept.at(i).toUtf8());
    return xml;
}

QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
}

// The attributes the host reads of each of its elements, in the order it writes them. Attributes
// of other elements (records, modules) and unknown ones follow in name order, so that a project
// saves to the same bytes each time.
const QHash<QString, QStringList>& attributeOrder()
{
    static const QHash<QString, QStringList> order = {
        {QStringLiteral("QVProject"), {"version", "current", "edition"}},
        {QStringLiteral("Setting"), {"key", "value"}},
        {QStringLiteral("ProjectValue"), {"key", "value"}},
        {QStringLiteral("MainProjectValue"), {"key", "value"}},
        {QStringLiteral("LocaleValue"), {"key", "value"}},
        {QStringLiteral("InstrumentValue"), {"key", "value"}},
        {QStringLiteral("PreferredInstrument"), {"name"}},
        {QStringLiteral("PathItem"), {"name", "path"}},
        {QStringLiteral("Board"), {"id"}},
        {QStringLiteral("Part"), {"name", "model", "pins", "vora"}},
        {QStringLiteral("Memory"), {"subdevice", "type", "second", "bits"}},
        {QStringLiteral("Mode"), {"name", "value", "flags"}},
        // a memory's pins have nr and id, a net's part, id, number, type, dir and ac
        {QStringLiteral("Pin"), {"nr", "part", "id", "number", "type", "dir", "ac"}},
        {QStringLiteral("Net"), {"name", "bscan", "aliases", "flags", "state", "signal", "ctl"}},
        {QStringLiteral("Instrument"), {"name", "kinds", "address", "capability", "interface", "imageMemory", "features"}},
        {QStringLiteral("Executable"), {"key", "path", "options"}},
        {QStringLiteral("OptionPage"), {"index", "option", "flags"}},
        {QStringLiteral("TestConfiguration"), {"id", "refuses", "accepts"}},
        {QStringLiteral("Application"), {}},
        {QStringLiteral("Module"), {"name"}},
        {QStringLiteral("Record"), {"class", "id", "cfg", "strict"}},
    };
    return order;
}

const char* const kPairTags[] = {"Setting", "ProjectValue", "MainProjectValue", "LocaleValue", "InstrumentValue"};

QMap<QString, QString>* pairMap(HostProject& p, const QString& tag)
{
    if (tag == QLatin1String("Setting"))
        return &p.settings;
    if (tag == QLatin1String("ProjectValue"))
        return &p.projectValues;
    if (tag == QLatin1String("MainProjectValue"))
        return &p.mainProjectValues;
    if (tag == QLatin1String("LocaleValue"))
        return &p.localeValues;
    if (tag == QLatin1String("InstrumentValue"))
        return &p.instrumentValues;
    return nullptr;
}

// Reads the host's part of a project document into a project, refusing what the project cannot
// hold (two elements under one name, a number that is none) with the element and its line, and
// keeping what it does not read for the save.
class ProjectReader {
public:
    explicit ProjectReader(HostProject& project) : p(project) {}

    bool fail(const QDomNode& at, const QString& what)
    {
        if (error.isEmpty())
            error = QStringLiteral("Project XML, line %1: %2").arg(at.lineNumber()).arg(what);
        return false;
    }
    bool failed() const { return !error.isEmpty(); }
    // Fails the read with the first yes/no attribute read since the last call whose word is none.
    bool flagFault()
    {
        int line = 0;
        const QString fault = qvTakeRecordFlagFault(&line);
        if (!fault.isEmpty() && error.isEmpty())
            error = QStringLiteral("Project XML, line %1: %2").arg(line).arg(fault);
        return !fault.isEmpty();
    }

    // A number attribute: absent leaves the value as it is; present, it must be a number.
    template <typename T>
    bool number(const QDomElement& e, const char* name, T& value, int base = 10)
    {
        const QString n = QString::fromLatin1(name);
        if (!e.hasAttribute(n))
            return true;
        bool ok = false;
        const QString text = e.attribute(n);
        T read;
        if constexpr (std::is_unsigned_v<T>)
            read = static_cast<T>(text.trimmed().toUInt(&ok, base));
        else
            read = static_cast<T>(text.trimmed().toInt(&ok, base));
        if (!ok)
            return fail(e, QStringLiteral("<%1> %2 '%3' is not a number").arg(e.tagName(), n, text));
        value = read;
        return true;
    }

    // Keeps the attributes the host does not read, and the given child nodes, under an element path.
    void keep(const QString& path, const QDomElement& e, const QList<QDomNode>& nodes = {})
    {
        const QStringList known = attributeOrder().value(e.tagName());
        KeptExtras extras;
        const QDomNamedNodeMap attributes = e.attributes();
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr a = attributes.item(i).toAttr();
            if (!known.contains(a.name()) && !(path.isEmpty() && a.name() == QLatin1String("loadedVersion")))
                extras.attributes.append({a.name(), a.value()});
        }
        extras.nodes = nodes;
        if (!extras.attributes.isEmpty() || !extras.nodes.isEmpty())
            p.extras.insert(path, extras);
    }

    bool readPair(const QDomElement& e)
    {
        QMap<QString, QString>& map = *pairMap(p, e.tagName());
        const QString key = attr(e, "key");
        if (key.isEmpty())
            return fail(e, QStringLiteral("<%1> without a key").arg(e.tagName()));
        if (map.contains(key))
            return fail(e, QStringLiteral("a second <%1 key=\"%2\">").arg(e.tagName(), key));
        map.insert(key, attr(e, "value"));
        keep(e.tagName() + QLatin1Char(':') + key, e, children(e));
        return true;
    }

    // The one child of `parent` named `tag` (null when there is none); a second one fails the read
    // as `second`, and the other children go to `unknown`.
    QDomElement onlyChild(const QDomElement& parent, const char* tag, const QString& second, QList<QDomNode>& unknown)
    {
        QDomElement found;
        for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (n.toElement().tagName() != QLatin1String(tag))
                unknown.append(n);
            else if (!found.isNull())
                fail(n, second);
            else
                found = n.toElement();
        }
        return found;
    }

    static QList<QDomNode> children(const QDomElement& e)
    {
        QList<QDomNode> out;
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling())
            out.append(n);
        return out;
    }

    bool readBoard(const QDomElement& b, HostBoard& board)
    {
        const QString path = QStringLiteral("Board:") + board.m_id;
        QList<QDomNode> unknown;
        for (QDomNode n = b.firstChild(); !n.isNull(); n = n.nextSibling()) {
            const QDomElement e = n.toElement();
            if (e.tagName() == QLatin1String("Part")) {
                if (!readPart(e, board, path))
                    return false;
            } else if (e.tagName() == QLatin1String("Net")) {
                if (!readNet(e, board, path))
                    return false;
            } else {
                unknown.append(n);
            }
        }
        keep(path, b, unknown);
        return true;
    }

    bool readPart(const QDomElement& pe, HostBoard& board, const QString& boardPath)
    {
        const QString name = attr(pe, "name");
        for (const auto& part : board.parts)
            if (part->getName() == name)
                return fail(pe, QStringLiteral("a second <Part name=\"%1\"> on board '%2'").arg(name, board.m_id));
        board.parts.push_back(std::make_unique<Part>(name, attr(pe, "model"), words(attr(pe, "pins"))));
        board.parts.back()->setVoraComponent(flag(pe, "vora"));
        const QString path = boardPath + QStringLiteral("/Part:") + name;
        QList<QDomNode> unknown;
        int memoryIndex = 0;
        for (QDomNode n = pe.firstChild(); !n.isNull(); n = n.nextSibling()) {
            const QDomElement me = n.toElement();
            if (me.tagName() != QLatin1String("Memory")) {
                unknown.append(n);
                continue;
            }
            const QString memoryPath = path + QStringLiteral("/Memory#%1").arg(memoryIndex++);
            QVMemoryOffer o;
            o.element = QVMemoryElement(board.m_id, name, attr(me, "subdevice"));
            o.element.setModel(attr(pe, "model"));
            o.element.setType(attr(me, "type"));
            o.element.setSecondText(attr(me, "second"));
            if (!number(me, "bits", o.bits))
                return false;
            QList<QDomNode> unknownOfMemory;
            for (QDomNode c = me.firstChild(); !c.isNull(); c = c.nextSibling()) {
                const QDomElement x = c.toElement();
                if (x.tagName() == QLatin1String("Mode")) {
                    QVSelectionElement mode{attr(x, "name"), attr(x, "value"), 0};
                    if (!number(x, "flags", mode.flags))
                        return false;
                    keep(memoryPath + QStringLiteral("/Mode#%1").arg(o.modes.size()), x, children(x));
                    o.modes.append(mode);
                } else if (x.tagName() == QLatin1String("Pin")) {
                    keep(memoryPath + QStringLiteral("/Pin#%1").arg(o.pinNrs.size()), x, children(x));
                    o.pinNrs.append(attr(x, "nr"));
                    o.pinIds.append(attr(x, "id"));
                } else {
                    unknownOfMemory.append(c);
                }
            }
            keep(memoryPath, me, unknownOfMemory);
            board.offers.append(o);
        }
        keep(path, pe, unknown);
        return true;
    }

    bool readNet(const QDomElement& n, HostBoard& board, const QString& boardPath)
    {
        NetInfo info;
        info.name = attr(n, "name");
        for (const NetInfo& other : std::as_const(board.nets))
            if (other.name == info.name)
                return fail(n, QStringLiteral("a second <Net name=\"%1\"> on board '%2'").arg(info.name, board.m_id));
        info.aliases = words(attr(n, "aliases"));
        info.bscan = flag(n, "bscan");
        unsigned flags = 0;
        if (!number(n, "state", info.state) || !number(n, "signal", info.signalType) || !number(n, "flags", flags, 0))
            return false;
        for (const QString& word : words(attr(n, "ctl"))) {
            bool ok = false;
            info.controllability.append(word.toInt(&ok));
            if (!ok)
                return fail(n, QStringLiteral("<Net> ctl '%1' is not a list of numbers").arg(attr(n, "ctl")));
        }
        const QString path = boardPath + QStringLiteral("/Net:") + info.name;
        QList<DesignPin> pins;
        QList<QDomNode> unknown;
        for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
            const QDomElement pe = c.toElement();
            if (pe.tagName() != QLatin1String("Pin")) {
                unknown.append(c);
                continue;
            }
            DesignPin pin{attr(pe, "part"), attr(pe, "id"), attr(pe, "number"), 0, 0, flag(pe, "ac")};
            if (!number(pe, "type", pin.type) || !number(pe, "dir", pin.direction))
                return false;
            keep(path + QStringLiteral("/Pin#%1").arg(pins.size()), pe, children(pe));
            pins.append(pin);
        }
        keep(path, n, unknown);
        board.nets.append(info);
        board.design.addNet(DesignNet(info.name, flags, pins));
        return true;
    }

    bool readInstrument(const QDomElement& ie)
    {
        Instrument in;
        in.name = attr(ie, "name");
        in.kinds = words(attr(ie, "kinds"));
        in.address = attr(ie, "address");
        in.capability = attr(ie, "capability");
        in.interfaceName = attr(ie, "interface");
        in.imageMemory = attr(ie, "imageMemory");
        if (!number(ie, "features", in.features, 0))
            return false;
        const QString path = QStringLiteral("Instrument#%1").arg(p.instruments.size());
        QList<QDomNode> unknown;
        for (QDomNode n = ie.firstChild(); !n.isNull(); n = n.nextSibling()) {
            const QDomElement x = n.toElement();
            if (x.tagName() != QLatin1String("Executable")) {
                unknown.append(n);
                continue;
            }
            const QString key = attr(x, "key");
            if (in.executables.contains(key))
                return fail(x, QStringLiteral("a second <Executable key=\"%1\"> in instrument '%2'").arg(key, in.name));
            // The path is kept as written; ${NAME} is replaced when the host hands it out.
            in.executables.insert(key, {attr(x, "path"), attr(x, "options")});
            keep(path + QStringLiteral("/Executable:") + key, x, children(x));
        }
        keep(path, ie, unknown);
        p.instruments.append(in);
        return true;
    }

    bool readOptionPage(const QDomElement& op)
    {
        bool ok = false;
        const int index = attr(op, "index").trimmed().toInt(&ok);
        if (!ok || index < 0 || index > 3)
            return fail(op, QStringLiteral("<OptionPage> index '%1' is not a page number from 0 to 3").arg(attr(op, "index")));
        if (p.optionPages.contains(index))
            return fail(op, QStringLiteral("a second <OptionPage index=\"%1\">").arg(index));
        p.optionPages.insert(index, attr(op, "option"));
        if (op.hasAttribute(QStringLiteral("flags"))) {
            std::uint32_t flags = 0;
            if (!number(op, "flags", flags, 0))
                return false;
            p.optionPageFlags.insert(index, flags);
        }
        keep(QStringLiteral("OptionPage:%1").arg(index), op, children(op));
        return true;
    }

    HostProject& p;
    QString error;
};

// Writes a DOM tree as XML: one blank of indent per level, attributes in the fixed order of
// attributeOrder(), and the placeholders of kept module elements replaced by their texts. Fails on
// a character that XML 1.0 cannot hold, which the next open would refuse.
class XmlWriter {
public:
    QList<QPair<QDomNode, QString>> raw; // placeholder node -> text written in its place
    QString out;
    QString error;

    void document(const QDomDocument& doc)
    {
        out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling())
            if (!(n.isProcessingInstruction() && n.toProcessingInstruction().target() == QLatin1String("xml")))
                node(n, 0, false);
    }

private:
    void check(const QString& text, const QDomNode& at)
    {
        if (!error.isEmpty())
            return;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD);
            if (!ok && QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                ok = true;
                ++i;
            }
            if (!ok) {
                QDomNode owner = at;
                while (!owner.isNull() && !owner.isElement())
                    owner = owner.parentNode();
                error = QStringLiteral("<%1> holds the character U+%2, which a project file cannot hold")
                            .arg(owner.isNull() ? QString() : owner.toElement().tagName())
                            .arg(int(c), 4, 16, QLatin1Char('0'));
                return;
            }
        }
    }
    static QString escaped(const QString& text, bool attribute)
    {
        QString s;
        s.reserve(text.size());
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '&': s += QLatin1String("&amp;"); break;
            case '<': s += QLatin1String("&lt;"); break;
            case '>': s += QLatin1String("&gt;"); break;
            case '"': s += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
            case '\n': s += attribute ? QLatin1String("&#xa;") : QLatin1String("\n"); break;
            case '\t': s += attribute ? QLatin1String("&#x9;") : QLatin1String("\t"); break;
            case '\r': s += QLatin1String("&#xd;"); break;
            default: s += c;
            }
        }
        return s;
    }
    void node(const QDomNode& n, int depth, bool inline_)
    {
        const QString indent = inline_ ? QString() : QString(depth, QLatin1Char(' '));
        const QString end = inline_ ? QString() : QStringLiteral("\n");
        for (const auto& [placeholder, text] : std::as_const(raw))
            if (placeholder == n) {
                out += indent + text + end;
                return;
            }
        if (n.isElement()) {
            element(n.toElement(), depth, inline_);
        } else if (n.isCDATASection()) {
            const QString text = n.toCDATASection().data();
            check(text, n);
            out += QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
        } else if (n.isText()) {
            const QString text = n.toText().data();
            check(text, n);
            out += escaped(text, false);
        } else if (n.isComment()) {
            check(n.toComment().data(), n);
            out += indent + QStringLiteral("<!--") + n.toComment().data() + QStringLiteral("-->") + end;
        } else if (n.isProcessingInstruction()) {
            const QDomProcessingInstruction pi = n.toProcessingInstruction();
            check(pi.data(), n);
            out += indent + QStringLiteral("<?") + pi.target() + QLatin1Char(' ') + pi.data() + QStringLiteral("?>") + end;
        }
    }
    void element(const QDomElement& e, int depth, bool inline_)
    {
        const QStringList known = attributeOrder().value(e.tagName());
        QList<std::pair<QString, QString>> attributes;
        const QDomNamedNodeMap map = e.attributes();
        for (int i = 0; i < map.count(); ++i) {
            const QDomAttr a = map.item(i).toAttr();
            attributes.append({a.name(), a.value()});
        }
        std::sort(attributes.begin(), attributes.end(), [&known](const auto& a, const auto& b) {
            const qsizetype ra = known.indexOf(a.first), rb = known.indexOf(b.first);
            const qsizetype ka = ra < 0 ? known.size() : ra, kb = rb < 0 ? known.size() : rb;
            return ka != kb ? ka < kb : a.first < b.first;
        });
        if (!inline_)
            out += QString(depth, QLatin1Char(' '));
        out += QLatin1Char('<') + e.tagName();
        for (const auto& [name, value] : std::as_const(attributes)) {
            check(value, e);
            out += QLatin1Char(' ') + name + QStringLiteral("=\"") + escaped(value, true) + QLatin1Char('"');
        }
        if (!e.hasChildNodes()) {
            out += QStringLiteral("/>");
        } else {
            // Text keeps its place: an element that holds text writes all it holds on one line.
            bool text = inline_;
            for (QDomNode c = e.firstChild(); !c.isNull() && !text; c = c.nextSibling())
                text = c.isText() || c.isCDATASection();
            out += QLatin1Char('>');
            if (!text)
                out += QLatin1Char('\n');
            for (QDomNode c = e.firstChild(); !c.isNull(); c = c.nextSibling())
                node(c, depth + 1, text);
            if (!text)
                out += QString(depth, QLatin1Char(' '));
            out += QStringLiteral("</") + e.tagName() + QLatin1Char('>');
        }
        if (!inline_)
            out += QLatin1Char('\n');
    }
};

} // namespace

void QVHost::setVariable(const QString& name, const QString& value)
{
    m_variables.insert(name, value);
}

QString QVHost::expandVariables(const QString& text) const
{
    static const QRegularExpression var(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QString out = text;
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = var.match(out, from)).hasMatch()) {
        const QString name = m.captured(1);
        const QString value = m_variables.contains(name) ? m_variables.value(name) : qEnvironmentVariable(name.toLatin1().constData());
        out.replace(m.capturedStart(), m.capturedLength(), value);
        from = m.capturedStart() + value.size();
    }
    return out;
}

QList<QvPathItem> QVHost::expandedPathItems() const
{
    QList<QvPathItem> items = m_project->pathItems;
    for (QvPathItem& item : items)
        item.path = expandVariables(item.path);
    return items;
}

void QVHost::clearProject()
{
    m_project->configs.clear();
    auto fresh = std::make_unique<HostProject>();
    fresh->refuseJobs = m_project->refuseJobs;
    m_project = std::move(fresh);
}

bool QVHost::loadProject(const QString& file)
{
    // Only a regular file is read: a FIFO or a device would wait for a writer, or never end.
    if (QFileInfo::exists(file) && !QFileInfo(file).isFile()) {
        m_lastError = QStringLiteral("Cannot open project '%1': not a regular file").arg(file);
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Cannot open project '%1'").arg(file);
        return false;
    }
    return loadProjectText(f.readAll(), QFileInfo(file).absolutePath());
}

bool QVHost::loadProjectText(const QByteArray& xml, const QString& projectPath)
{
    QStringList moduleTexts;
    if (!moduleElementTexts(xml, "Project XML", moduleTexts, m_lastError))
        return false;
    qvTakeRecordFlagFault(); // a note left by an earlier reading is not this project's
    QDomDocument doc;
    QString message;
    int line = 0;
    if (!doc.setContent(xml, &message, &line)) {
        m_lastError = QStringLiteral("Project XML, line %1: %2").arg(line).arg(message);
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != kRoot) {
        m_lastError = QStringLiteral("Project XML: the root element is not <%1>").arg(kRoot);
        return false;
    }

    auto p = std::make_unique<HostProject>();
    p->source = doc;
    p->path = projectPath;
    p->refuseJobs = m_project->refuseJobs;
    if (root.hasAttribute(QStringLiteral("version")))
        p->version = attr(root, "version");
    p->loadedVersion = root.hasAttribute(QStringLiteral("loadedVersion")) ? attr(root, "loadedVersion") : p->version;
    p->current = attr(root, "current");
    ProjectReader reader(*p);
    reader.number(root, "edition", p->edition);
    bool afterRoot = false;
    for (QDomNode n = doc.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n == root)
            afterRoot = true;
        else if (n.isComment() || (n.isProcessingInstruction() && n.toProcessingInstruction().target() != QLatin1String("xml")))
            (afterRoot ? p->trailingNodes : p->leadingNodes).append(n);
    }

    // The root's children: the host's own elements are read here, the test configurations and the
    // modules' elements once the rest of the project stands.
    QList<QDomElement> configElements, moduleElements;
    QList<QDomNode> unknown;
    bool preferredSeen = false;
    for (QDomNode n = root.firstChild(); !n.isNull() && !reader.failed(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        const QString tag = e.tagName();
        if (pairMap(*p, tag)) {
            reader.readPair(e);
        } else if (tag == QLatin1String("PreferredInstrument")) {
            if (preferredSeen)
                reader.fail(e, QStringLiteral("a second <PreferredInstrument>"));
            preferredSeen = true;
            p->preferred = attr(e, "name");
            reader.keep(tag, e, ProjectReader::children(e));
        } else if (tag == QLatin1String("PathItem")) {
            // kept as written; ${NAME} is replaced when the host hands the path out
            reader.keep(QStringLiteral("PathItem#%1").arg(p->pathItems.size()), e, ProjectReader::children(e));
            p->pathItems.append({attr(e, "name"), attr(e, "path")});
        } else if (tag == QLatin1String("Board")) {
            const QString id = attr(e, "id");
            if (p->board(id))
                reader.fail(e, QStringLiteral("a second <Board id=\"%1\">").arg(id));
            else {
                p->boards.push_back(std::make_unique<HostBoard>(this, id));
                reader.readBoard(e, *p->boards.back());
            }
        } else if (tag == QLatin1String("Instrument")) {
            reader.readInstrument(e);
        } else if (tag == QLatin1String("OptionPage")) {
            reader.readOptionPage(e);
        } else if (tag == QLatin1String("TestConfiguration")) {
            configElements.append(e);
        } else if (tag == QLatin1String("Module")) {
            for (const QDomElement& other : std::as_const(moduleElements))
                if (attr(other, "name").compare(attr(e, "name"), Qt::CaseInsensitive) == 0)
                    reader.fail(e, QStringLiteral("a second <Module name=\"%1\">").arg(attr(e, "name")));
            moduleElements.append(e);
        } else {
            unknown.append(n);
        }
    }
    reader.keep(QString(), root, unknown);
    reader.flagFault();
    if (reader.failed()) {
        m_lastError = reader.error;
        return false;
    }

    // The new project is complete but for its records, which ask the host for the project path.
    std::unique_ptr<HostProject> old = std::move(m_project);
    m_project = std::move(p);
    QMap<QString, QDomElement> recordOfApplication;
    for (const QDomElement& ce : std::as_const(configElements)) {
        const QString id = attr(ce, "id");
        if (m_project->config(id)) {
            reader.fail(ce, QStringLiteral("a second <TestConfiguration id=\"%1\">").arg(id));
            break;
        }
        if (const QString why = idPathFault(id); !why.isEmpty()) {
            reader.fail(ce, QStringLiteral("<TestConfiguration id=\"%1\"> names a path (%2)").arg(id, why));
            break;
        }
        auto cfg = std::make_unique<TestConfiguration>(this, id);
        cfg->refuses = flag(ce, "refuses");
        if (reader.flagFault())
            break;
        cfg->accepts = words(attr(ce, "accepts"));
        const QString path = QStringLiteral("TestConfiguration:") + id;
        QList<QDomNode> unknownOfConfig;
        const QDomElement app = reader.onlyChild(
            ce, "Application", QStringLiteral("a second <Application> in test configuration '%1'").arg(id), unknownOfConfig);
        reader.keep(path, ce, unknownOfConfig);
        if (!app.isNull() && !reader.failed()) {
            QList<QDomNode> unknownOfApplication;
            const QDomElement recordElement = reader.onlyChild(
                app, "Record", QStringLiteral("a second <Record> in the application of test configuration '%1'").arg(id),
                unknownOfApplication);
            reader.keep(path + QStringLiteral("/Application"), app, unknownOfApplication);
            if (reader.failed())
                break;
            // An application without its record keeps only what the host does not read: the record
            // stands in the element of the module whose type it is (a save with the types
            // registered writes it there), and what was kept here stays with the configuration.
            if (recordElement.isNull() && !unknownOfApplication.isEmpty()) {
                m_project->configs.push_back(std::move(cfg));
                continue;
            }
            const QString cls = attr(recordElement, "class");
            QVApplication* rec = qvCreateRecord(cls, cfg->m_id);
            qvTakeRecordFlagFault();
            const bool loaded = rec && rec->loadApplication(app, QVProjectVersion(m_project->loadedVersion));
            if (loaded && reader.flagFault()) {
                rec->release();
                break;
            }
            if (!loaded) {
                reader.error = QStringLiteral("Project XML: the application of test configuration '%1' (class '%2') "
                                              "cannot be read")
                                   .arg(cfg->m_id, cls);
                if (rec)
                    rec->release();
                break;
            }
            cfg->m_record = rec;
            rec->attachTestConfiguration(cfg.get());
            // Records are found by their application id: two of one id cannot both be reached. (A
            // record whose configuration id is not its parent's loads; it is refused at the save.)
            if (recordOfApplication.contains(rec->getApplicationId()))
                reader.fail(recordElement, QStringLiteral("a second <Record id=\"%1\">").arg(rec->getApplicationId()));
            else if (const QString why = idPathFault(rec->getApplicationId()); !why.isEmpty())
                reader.fail(recordElement, QStringLiteral("<Record id=\"%1\"> names a path (%2)").arg(rec->getApplicationId(), why));
            else if (const QString cfgWhy = idPathFault(rec->getTestConfigId()); !cfgWhy.isEmpty())
                reader.fail(recordElement, QStringLiteral("<Record cfg=\"%1\"> names a path (%2)").arg(rec->getTestConfigId(), cfgWhy));
            recordOfApplication.insert(rec->getApplicationId(), recordElement);
        }
        m_project->configs.push_back(std::move(cfg));
        if (reader.failed())
            break;
    }
    if (reader.failed()) {
        m_project->configs.clear();
        m_project = std::move(old);
        m_lastError = reader.error;
        return false;
    }
    old->configs.clear();
    old.reset();

    bool modulesOk = true;
    qsizetype moduleIndex = 0;
    for (QDomElement me : std::as_const(moduleElements)) {
        // the index among the root's <Module> elements, as moduleElementTexts counted them
        const QString text = keptText(moduleTexts, moduleIndex++, me);
        void* pp = nullptr;
        if (moduleInterface(attr(me, "name"), QStringLiteral("QViDatabasePersist"), &pp) != QVInterface::QViResultOk ||
            !pp) {
            // No loaded module takes it: its data is kept as it stands and saved back.
            m_project->keptModules.append(text);
            continue;
        }
        auto* persist = static_cast<QViDatabasePersist*>(pp);
        QHash<const TestConfiguration*, const QViApplication*> before;
        for (const auto& c : m_project->configs)
            before.insert(c.get(), c->m_record);
        qvTakeRecordFlagFault();
        bool loaded = persist->load(me);
        // A yes/no word that the records of the module's element do not know fails the open, as in
        // the host's own records.
        const bool unknownWord = loaded && reader.flagFault();
        if (unknownWord)
            loaded = false;
        // The records this module added stand in its element: when the element is written back as
        // read, they are in it already.
        for (const auto& c : m_project->configs)
            if (c->m_record && before.value(c.get()) != c->m_record)
                c->recordModule = attr(me, "name").toLower();
        if (!loaded) {
            modulesOk = false;
            m_lastError = unknownWord ? reader.error
                                      : QStringLiteral("Module '%1' could not load its project data").arg(attr(me, "name"));
        } else if (me.hasChildNodes() || me.attributes().count() > 1) {
            // A module that writes nothing back of what it was handed keeps no project data: the
            // element is kept as the file held it.
            QDomDocument scratch;
            QDomElement probe = scratch.createElement(QStringLiteral("Module"));
            persist->save(probe);
            if (!probe.hasChildNodes() && !probe.hasAttributes())
                m_project->keptOfLoadedModules.insert(attr(me, "name").toLower(), text);
        }
        persist->release();
    }
    // Every record checks itself against the loaded project once all modules have read theirs.
    for (TestConfiguration* cfg : m_project->configsWithRecords())
        if (auto* rec = dynamic_cast<QVApplication*>(cfg->m_record))
            rec->postLoadCheck(QVProjectVersion(m_project->loadedVersion));
    addProjectItemsOfModules();
    return modulesOk;
}

namespace {

// A dotted version "a.b.c.d.e" as a*2^32 + b*2^24 + c*2^16 + d*2^8 + e, and back.
quint64 versionNumber(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    quint64 number = 0;
    for (int i = 0; i < 5; ++i)
        number += quint64(parts.value(i).toUInt()) << (i == 0 ? 32 : 8 * (4 - i));
    return number;
}

QString versionText(quint64 number)
{
    return QStringLiteral("%1.%2.%3.%4.%5")
        .arg(number >> 32)
        .arg((number >> 24) & 0xFF)
        .arg((number >> 16) & 0xFF)
        .arg((number >> 8) & 0xFF)
        .arg(number & 0xFF);
}

// Adds what the file held under path that the host does not read: the unknown attributes, then
// the unknown child nodes after the element's own.
void addExtras(QDomDocument& doc, QDomElement& e, const HostProject& p, const QString& path)
{
    const auto it = p.extras.constFind(path);
    if (it == p.extras.constEnd())
        return;
    for (const auto& [name, value] : it->attributes)
        if (!e.hasAttribute(name))
            e.setAttribute(name, value);
    for (const QDomNode& n : it->nodes)
        e.appendChild(doc.importNode(n, true));
}

} // namespace

QString QVHost::unsavableReason() const
{
    const HostProject& p = *m_project;
    for (const char* tag : kPairTags)
        if (pairMap(const_cast<HostProject&>(p), QString::fromLatin1(tag))->contains(QString()))
            return QStringLiteral("a <%1> without a key").arg(QLatin1String(tag));
    QMap<QString, QString> configOfApplication;
    for (const auto& c : p.configs) {
        if (p.config(c->m_id) != c.get())
            return QStringLiteral("two test configurations '%1'").arg(c->m_id);
        if (!c->m_record)
            continue;
        // Saved elsewhere under its own configuration, such a record would not load back.
        if (c->m_record->getTestConfigId() != c->m_id)
            return QStringLiteral("the record of test configuration '%1' names configuration '%2'")
                .arg(c->m_id, c->m_record->getTestConfigId());
        const QString id = c->m_record->getApplicationId();
        if (configOfApplication.contains(id))
            return QStringLiteral("the records of test configurations '%1' and '%2' have one application id '%3'")
                .arg(configOfApplication.value(id), c->m_id, id);
        configOfApplication.insert(id, c->m_id);
    }
    return QString();
}

QByteArray QVHost::projectXml()
{
    if (const QString reason = unsavableReason(); !reason.isEmpty()) {
        m_lastError = QStringLiteral("The project cannot be saved: %1").arg(reason);
        return QByteArray();
    }
    // The modules whose element is written back as read: they write nothing of their own, as when
    // their types were not registered. The records read from such an element stand in it, written
    // at the version the project was read with.
    QSet<QString> keptAsRead;
    for (auto it = m_project->keptOfLoadedModules.cbegin(); it != m_project->keptOfLoadedModules.cend(); ++it) {
        void* pp = nullptr;
        if (moduleInterface(it.key(), QStringLiteral("QViDatabasePersist"), &pp) != QVInterface::QViResultOk || !pp)
            continue;
        auto* persist = static_cast<QViDatabasePersist*>(pp);
        QDomDocument scratch;
        QDomElement probe = scratch.createElement(QStringLiteral("Module"));
        persist->save(probe);
        persist->release();
        if (!probe.hasChildNodes() && !probe.hasAttributes())
            keptAsRead.insert(it.key());
    }
    // The project is saved at the lowest version that every record can be saved with.
    quint64 version = versionNumber(m_project->version);
    const quint64 asked = version;
    QString keptModule;
    for (TestConfiguration* cfg : m_project->configsWithRecords()) {
        if (keptAsRead.contains(cfg->recordModule)) {
            keptModule = cfg->recordModule;
            continue;
        }
        if (auto* rec = dynamic_cast<QVApplication*>(cfg->m_record)) {
            quint64 minimal = version;
            int reason = 0;
            rec->getMinimalSaveVersion(minimal, reason);
            version = std::max(version, minimal);
        }
    }
    if (version != asked && !keptModule.isEmpty()) {
        // Raised, the version would no longer be that of the element kept as read.
        m_lastError = QStringLiteral("The project cannot be saved: the records of module '%1' are kept as read at "
                                     "version %2, and the project needs version %3 (register the module's types)")
                          .arg(keptModule, m_project->version, versionText(version));
        return QByteArray();
    }
    if (version != asked)
        m_project->version = versionText(version);

    QDomDocument doc;
    const HostProject& p = *m_project;
    const QStringList modules = moduleNames();
    // The modules' own elements first, before the host writes its part: a module whose object is
    // made by this save may set host values, which then stand in this save as in the next one. A
    // module that writes nothing of its own has its element written back as read, and the records
    // read from that element stand in it.
    struct ModuleOutput {
        QDomElement element;
        const QString* kept = nullptr;
    };
    QList<ModuleOutput> moduleOutputs;
    for (const QString& m : modules) {
        if (keptAsRead.contains(m.toLower())) {
            moduleOutputs.append({QDomElement(), &p.keptOfLoadedModules.constFind(m.toLower()).value()});
            continue;
        }
        void* pp = nullptr;
        if (moduleInterface(m, QStringLiteral("QViDatabasePersist"), &pp) != QVInterface::QViResultOk || !pp)
            continue;
        auto* persist = static_cast<QViDatabasePersist*>(pp);
        QDomElement me = doc.createElement(QStringLiteral("Module"));
        me.setAttribute(QStringLiteral("name"), m);
        persist->save(me);
        persist->release();
        moduleOutputs.append({me, nullptr});
    }
    for (const QDomNode& n : p.leadingNodes)
        doc.appendChild(doc.importNode(n, true));
    QDomElement root = doc.createElement(kRoot);
    doc.appendChild(root);
    for (const QDomNode& n : p.trailingNodes)
        doc.appendChild(doc.importNode(n, true));
    root.setAttribute(QStringLiteral("version"), p.version);
    if (!p.current.isEmpty())
        root.setAttribute(QStringLiteral("current"), p.current);
    if (p.edition)
        root.setAttribute(QStringLiteral("edition"), p.edition);
    for (const char* tag : kPairTags) {
        const QString t = QString::fromLatin1(tag);
        const QMap<QString, QString>& map = *pairMap(const_cast<HostProject&>(p), t);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QDomElement e = doc.createElement(t);
            e.setAttribute(QStringLiteral("key"), it.key());
            e.setAttribute(QStringLiteral("value"), it.value());
            addExtras(doc, e, p, t + QLatin1Char(':') + it.key());
            root.appendChild(e);
        }
    }
    if (!p.preferred.isEmpty()) {
        QDomElement e = doc.createElement(QStringLiteral("PreferredInstrument"));
        e.setAttribute(QStringLiteral("name"), p.preferred);
        addExtras(doc, e, p, QStringLiteral("PreferredInstrument"));
        root.appendChild(e);
    }
    for (qsizetype i = 0; i < p.pathItems.size(); ++i) {
        QDomElement e = doc.createElement(QStringLiteral("PathItem"));
        e.setAttribute(QStringLiteral("name"), p.pathItems[i].name);
        e.setAttribute(QStringLiteral("path"), p.pathItems[i].path);
        addExtras(doc, e, p, QStringLiteral("PathItem#%1").arg(i));
        root.appendChild(e);
    }
    for (const auto& b : p.boards) {
        const QString boardPath = QStringLiteral("Board:") + b->m_id;
        QDomElement be = doc.createElement(QStringLiteral("Board"));
        be.setAttribute(QStringLiteral("id"), b->m_id);
        for (const auto& part : b->parts) {
            const QString partPath = boardPath + QStringLiteral("/Part:") + part->getName();
            QDomElement pe = doc.createElement(QStringLiteral("Part"));
            pe.setAttribute(QStringLiteral("name"), part->getName());
            pe.setAttribute(QStringLiteral("model"), part->getModelName());
            if (!part->getPinList().isEmpty())
                pe.setAttribute(QStringLiteral("pins"), part->getPinList().join(QLatin1Char(' ')));
            if (part->isVoraComponent())
                pe.setAttribute(QStringLiteral("vora"), QStringLiteral("yes"));
            int memoryIndex = 0;
            for (const QVMemoryOffer& o : b->offers) {
                if (o.element.getDevice() != part->getName())
                    continue;
                const QString memoryPath = partPath + QStringLiteral("/Memory#%1").arg(memoryIndex++);
                QDomElement me = doc.createElement(QStringLiteral("Memory"));
                me.setAttribute(QStringLiteral("subdevice"), o.element.getSubdevice());
                me.setAttribute(QStringLiteral("type"), o.element.getType());
                me.setAttribute(QStringLiteral("second"), o.element.getSecondText());
                me.setAttribute(QStringLiteral("bits"), o.bits);
                for (qsizetype i = 0; i < o.modes.size(); ++i) {
                    const QVSelectionElement& m = o.modes[i];
                    QDomElement x = doc.createElement(QStringLiteral("Mode"));
                    x.setAttribute(QStringLiteral("name"), m.name);
                    x.setAttribute(QStringLiteral("value"), m.value);
                    x.setAttribute(QStringLiteral("flags"), m.flags);
                    addExtras(doc, x, p, memoryPath + QStringLiteral("/Mode#%1").arg(i));
                    me.appendChild(x);
                }
                for (int i = 0; i < o.pinNrs.size() && i < o.pinIds.size(); ++i) {
                    QDomElement x = doc.createElement(QStringLiteral("Pin"));
                    x.setAttribute(QStringLiteral("nr"), o.pinNrs[i]);
                    x.setAttribute(QStringLiteral("id"), o.pinIds[i]);
                    addExtras(doc, x, p, memoryPath + QStringLiteral("/Pin#%1").arg(i));
                    me.appendChild(x);
                }
                addExtras(doc, me, p, memoryPath);
                pe.appendChild(me);
            }
            addExtras(doc, pe, p, partPath);
            be.appendChild(pe);
        }
        for (const NetInfo& n : b->nets) {
            const QString netPath = boardPath + QStringLiteral("/Net:") + n.name;
            QDomElement ne = doc.createElement(QStringLiteral("Net"));
            ne.setAttribute(QStringLiteral("name"), n.name);
            ne.setAttribute(QStringLiteral("bscan"), qvRecordFlagText(n.bscan));
            if (!n.aliases.isEmpty())
                ne.setAttribute(QStringLiteral("aliases"), n.aliases.join(QLatin1Char(' ')));
            if (n.state)
                ne.setAttribute(QStringLiteral("state"), n.state);
            if (n.signalType)
                ne.setAttribute(QStringLiteral("signal"), n.signalType);
            if (!n.controllability.isEmpty()) {
                QStringList texts;
                for (qint32 word : n.controllability)
                    texts.append(QString::number(word));
                ne.setAttribute(QStringLiteral("ctl"), texts.join(QLatin1Char(' ')));
            }
            if (const DesignNet* dn = b->design.net(n.name, 1)) {
                if (dn->getFlags())
                    ne.setAttribute(QStringLiteral("flags"), QStringLiteral("0x") + QString::number(dn->getFlags(), 16));
                for (qsizetype i = 0; i < dn->getPins().size(); ++i) {
                    const DesignPin& pin = dn->getPins()[i];
                    QDomElement pe = doc.createElement(QStringLiteral("Pin"));
                    pe.setAttribute(QStringLiteral("part"), pin.part);
                    pe.setAttribute(QStringLiteral("id"), pin.id);
                    pe.setAttribute(QStringLiteral("number"), pin.number);
                    pe.setAttribute(QStringLiteral("type"), pin.type);
                    pe.setAttribute(QStringLiteral("dir"), pin.direction);
                    pe.setAttribute(QStringLiteral("ac"), qvRecordFlagText(pin.ac));
                    addExtras(doc, pe, p, netPath + QStringLiteral("/Pin#%1").arg(i));
                    ne.appendChild(pe);
                }
            }
            addExtras(doc, ne, p, netPath);
            be.appendChild(ne);
        }
        addExtras(doc, be, p, boardPath);
        root.appendChild(be);
    }
    for (qsizetype i = 0; i < p.instruments.size(); ++i) {
        const Instrument& in = p.instruments[i];
        const QString path = QStringLiteral("Instrument#%1").arg(i);
        QDomElement ie = doc.createElement(QStringLiteral("Instrument"));
        ie.setAttribute(QStringLiteral("name"), in.name);
        ie.setAttribute(QStringLiteral("kinds"), in.kinds.join(QLatin1Char(',')));
        ie.setAttribute(QStringLiteral("address"), in.address);
        ie.setAttribute(QStringLiteral("capability"), in.capability);
        ie.setAttribute(QStringLiteral("interface"), in.interfaceName);
        ie.setAttribute(QStringLiteral("imageMemory"), in.imageMemory);
        ie.setAttribute(QStringLiteral("features"), QStringLiteral("0x") + QString::number(in.features, 16));
        for (auto it = in.executables.cbegin(); it != in.executables.cend(); ++it) {
            QDomElement x = doc.createElement(QStringLiteral("Executable"));
            x.setAttribute(QStringLiteral("key"), it.key());
            x.setAttribute(QStringLiteral("path"), it->path);
            x.setAttribute(QStringLiteral("options"), it->options);
            addExtras(doc, x, p, path + QStringLiteral("/Executable:") + it.key());
            ie.appendChild(x);
        }
        addExtras(doc, ie, p, path);
        root.appendChild(ie);
    }
    for (auto it = p.optionPages.cbegin(); it != p.optionPages.cend(); ++it) {
        QDomElement e = doc.createElement(QStringLiteral("OptionPage"));
        e.setAttribute(QStringLiteral("index"), it.key());
        e.setAttribute(QStringLiteral("option"), it.value());
        if (p.optionPageFlags.contains(it.key()))
            e.setAttribute(QStringLiteral("flags"),
                           QStringLiteral("0x") + QString::number(p.optionPageFlags.value(it.key()), 16));
        addExtras(doc, e, p, QStringLiteral("OptionPage:%1").arg(it.key()));
        root.appendChild(e);
    }
    for (const auto& c : p.configs) {
        const QString path = QStringLiteral("TestConfiguration:") + c->m_id;
        QDomElement ce = doc.createElement(QStringLiteral("TestConfiguration"));
        ce.setAttribute(QStringLiteral("id"), c->m_id);
        if (c->refuses)
            ce.setAttribute(QStringLiteral("refuses"), QStringLiteral("yes"));
        if (!c->accepts.isEmpty())
            ce.setAttribute(QStringLiteral("accepts"), c->accepts.join(QLatin1Char(' ')));
        // A record of a type that a loaded module registered is that module's to save; one read from
        // a module's element that is written back as read is saved there.
        if (c->m_record && !modules.contains(moduleOfType(c->m_record->getClassName())) &&
            !keptAsRead.contains(c->recordModule)) {
            QDomElement app = doc.createElement(QStringLiteral("Application"));
            c->m_record->saveApplication(app, QVProjectVersion(p.version));
            addExtras(doc, app, p, path + QStringLiteral("/Application"));
            ce.appendChild(app);
        } else if (p.extras.contains(path + QStringLiteral("/Application"))) {
            // The record is saved in its module's element; what the application held beside it
            // stays here, whichever side saves the record.
            QDomElement app = doc.createElement(QStringLiteral("Application"));
            addExtras(doc, app, p, path + QStringLiteral("/Application"));
            ce.appendChild(app);
        }
        addExtras(doc, ce, p, path);
        root.appendChild(ce);
    }
    XmlWriter writer;
    for (const ModuleOutput& out : std::as_const(moduleOutputs)) {
        if (out.kept) {
            const QDomComment placeholder = doc.createComment(QString());
            root.appendChild(placeholder);
            writer.raw.append({placeholder, *out.kept});
        } else {
            root.appendChild(out.element);
        }
    }
    for (const QString& text : p.keptModules) {
        const QDomComment placeholder = doc.createComment(QString());
        root.appendChild(placeholder);
        writer.raw.append({placeholder, text});
    }
    addExtras(doc, root, p, QString());
    writer.document(doc);
    if (!writer.error.isEmpty()) {
        m_lastError = QStringLiteral("The project cannot be saved: %1").arg(writer.error);
        return QByteArray();
    }
    return writer.out.toUtf8();
}

QByteArray QVHost::settingsXml()
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(QStringLiteral("QVSettings"));
    doc.appendChild(root);
    for (const QString& m : moduleNames()) {
        void* pp = nullptr;
        if (moduleInterface(m, QStringLiteral("QViSettings"), &pp) != QVInterface::QViResultOk || !pp)
            continue;
        auto* settings = static_cast<QViSettings*>(pp);
        QDomElement me = doc.createElement(QStringLiteral("Module"));
        me.setAttribute(QStringLiteral("name"), m);
        settings->saveSettings(me);
        settings->release();
        root.appendChild(me);
    }
    appendKeptPlaceholders(doc, root, m_registry->keptSettings);
    return withKeptElements(doc.toByteArray(1), m_registry->keptSettings);
}

bool QVHost::saveSettings(const QString& file)
{
    QString reason;
    if (!qvp::saveFileWhole(file, settingsXml(), &reason)) {
        m_lastError = QStringLiteral("Cannot write settings '%1': %2").arg(file, reason);
        return false;
    }
    return true;
}

bool QVHost::loadSettings(const QString& file)
{
    if (QFileInfo::exists(file) && !QFileInfo(file).isFile()) {
        m_lastError = QStringLiteral("Cannot open settings '%1': not a regular file").arg(file);
        return false;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Cannot open settings '%1'").arg(file);
        return false;
    }
    return loadSettingsText(f.readAll());
}

bool QVHost::loadSettingsText(const QByteArray& xml)
{
    QStringList moduleTexts;
    if (!moduleElementTexts(xml, "Settings XML", moduleTexts, m_lastError))
        return false;
    QDomDocument doc;
    QString message;
    int line = 0;
    if (!doc.setContent(xml, &message, &line)) {
        m_lastError = QStringLiteral("Settings XML, line %1: %2").arg(line).arg(message);
        return false;
    }
    const QDomElement root = doc.documentElement();
    QStringList kept;
    qsizetype moduleIndex = 0;
    for (QDomElement me = root.firstChildElement(QStringLiteral("Module")); !me.isNull();
         me = me.nextSiblingElement(QStringLiteral("Module")), ++moduleIndex) {
        void* pp = nullptr;
        if (moduleInterface(attr(me, "name"), QStringLiteral("QViSettings"), &pp) != QVInterface::QViResultOk || !pp) {
            kept.append(keptText(moduleTexts, moduleIndex, me));
            continue;
        }
        auto* settings = static_cast<QViSettings*>(pp);
        settings->loadSettings(me);
        settings->release();
    }
    m_registry->keptSettings = kept;
    return true;
}

QViSettingsPage* QVHost::settingsPage(const QString& module)
{
    void* pp = nullptr;
    if (moduleInterface(module, QStringLiteral("QViSettings"), &pp) != QVInterface::QViResultOk || !pp)
        return nullptr;
    auto* settings = static_cast<QViSettings*>(pp);
    QViSettingsPage* page = settings->settingsPage();
    settings->release();
    return page;
}

bool QVHost::applySettingsPage(const QString& module)
{
    QViSettingsPage* page = settingsPage(module);
    if (page)
        page->apply();
    return page != nullptr;
}

bool QVHost::cancelSettingsPage(const QString& module)
{
    QViSettingsPage* page = settingsPage(module);
    if (page)
        page->cancel();
    return page != nullptr;
}

void QVHost::setPathItems(const QList<QvPathItem>& items)
{
    m_project->pathItems = items;
    // what the file held beside the items read belongs to them, not to these
    for (auto it = m_project->extras.begin(); it != m_project->extras.end();)
        it = it.key().startsWith(QLatin1String("PathItem#")) ? m_project->extras.erase(it) : std::next(it);
}

bool QVHost::saveProject(const QString& file)
{
    const QByteArray xml = projectXml();
    if (xml.isEmpty())
        return false; // a state the next open would refuse: lastError says why
    QString reason;
    if (!qvp::saveFileWhole(file, xml, &reason)) {
        m_lastError = QStringLiteral("Cannot write project '%1': %2").arg(file, reason);
        return false;
    }
    return true;
}

} // namespace qvhost
