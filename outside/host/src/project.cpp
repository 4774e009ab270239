// The project file of the host stand-in: settings, boards with parts, nets and memory offers,
// instruments, option pages, test configurations with their records, and one element per module.
#include "hostinternal.h"

#include <algorithm>

#include <istorn/qvrecords.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>
#include <QXmlStreamReader>

#include <qvplatform/savefile.h>

namespace qvhost {

namespace {

const QString kRoot = QStringLiteral("QVProject");

QString attr(const QDomElement& e, const char* name)
{
    return e.attribute(QString::fromLatin1(name));
}

bool flag(const QDomElement& e, const char* name, bool fallback = false)
{
    return qvRecordFlag(e.attribute(QString::fromLatin1(name)), fallback);
}

// The text of each <Module> element directly under the root, in document order, exactly as the
// document holds it (decoded by its declared encoding).
QStringList moduleElementTexts(const QByteArray& xml)
{
    QXmlStreamReader probe(xml);
    while (!probe.atEnd() && probe.readNext() != QXmlStreamReader::StartDocument && !probe.isStartElement()) {
    }
    const QString encoding = probe.documentEncoding().toString();
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : encoding.toLatin1().constData());
    const QString text = decoder.isValid() ? QString(decoder(xml)) : QString::fromUtf8(xml);

    QStringList out;
    QXmlStreamReader reader(text);
    int depth = 0;
    qint64 start = -1;
    while (!reader.atEnd()) {
        const qint64 before = reader.characterOffset();
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // the reader may have taken the "<" with the token before
            if (++depth == 2 && reader.qualifiedName() == QLatin1String("Module"))
                start = text.lastIndexOf(QLatin1Char('<'), before);
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- == 2 && start >= 0) {
                out.append(text.mid(start, reader.characterOffset() - start));
                start = -1;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// The text to keep of the index-th <Module> element: as the file held it, or (should the stream
// reading have stopped short of it) the element as the DOM writes it.
QString keptText(const QStringList& texts, qsizetype index, const QDomElement& element)
{
    if (index < texts.size())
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

void readPairs(const QDomElement& root, const char* tag, QMap<QString, QString>& map)
{
    const QString t = QString::fromLatin1(tag);
    for (QDomElement e = root.firstChildElement(t); !e.isNull(); e = e.nextSiblingElement(t))
        if (!attr(e, "key").isEmpty())
            map.insert(attr(e, "key"), attr(e, "value"));
}

void writePairs(QDomDocument& doc, QDomElement& root, const char* tag, const QMap<QString, QString>& map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QDomElement e = doc.createElement(QString::fromLatin1(tag));
        e.setAttribute(QStringLiteral("key"), it.key());
        e.setAttribute(QStringLiteral("value"), it.value());
        root.appendChild(e);
    }
}

QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
}

} // namespace

void QVHost::setVariable(const QString& name, const QString& value)
{
    m_variables.insert(name, value);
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
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Cannot open project '%1'").arg(file);
        return false;
    }
    return loadProjectText(f.readAll(), QFileInfo(file).absolutePath());
}

bool QVHost::loadProjectText(const QByteArray& xml, const QString& projectPath)
{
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

    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    auto expand = [this, &env](QString text) {
        static const QRegularExpression var(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
        QRegularExpressionMatch m;
        qsizetype from = 0;
        while ((m = var.match(text, from)).hasMatch()) {
            const QString name = m.captured(1);
            const QString value = m_variables.contains(name) ? m_variables.value(name) : env.value(name);
            text.replace(m.capturedStart(), m.capturedLength(), value);
            from = m.capturedStart() + value.size();
        }
        return text;
    };

    auto p = std::make_unique<HostProject>();
    p->path = projectPath;
    p->refuseJobs = m_project->refuseJobs;
    if (root.hasAttribute(QStringLiteral("version")))
        p->version = attr(root, "version");
    p->loadedVersion = root.hasAttribute(QStringLiteral("loadedVersion")) ? attr(root, "loadedVersion") : p->version;
    p->current = attr(root, "current");
    p->edition = attr(root, "edition").toInt();
    readPairs(root, "Setting", p->settings);
    readPairs(root, "ProjectValue", p->projectValues);
    readPairs(root, "MainProjectValue", p->mainProjectValues);
    readPairs(root, "LocaleValue", p->localeValues);
    readPairs(root, "InstrumentValue", p->instrumentValues);
    p->preferred = attr(root.firstChildElement(QStringLiteral("PreferredInstrument")), "name");
    for (QDomElement pe = root.firstChildElement(QStringLiteral("PathItem")); !pe.isNull();
         pe = pe.nextSiblingElement(QStringLiteral("PathItem")))
        p->pathItems.append({attr(pe, "name"), expand(attr(pe, "path"))});

    for (QDomElement b = root.firstChildElement(QStringLiteral("Board")); !b.isNull();
         b = b.nextSiblingElement(QStringLiteral("Board"))) {
        auto board = std::make_unique<HostBoard>(this, attr(b, "id"));
        for (QDomElement pe = b.firstChildElement(QStringLiteral("Part")); !pe.isNull();
             pe = pe.nextSiblingElement(QStringLiteral("Part"))) {
            board->parts.push_back(std::make_unique<Part>(attr(pe, "name"), attr(pe, "model"), words(attr(pe, "pins"))));
            board->parts.back()->setVoraComponent(attr(pe, "vora") == QLatin1String("yes"));
            for (QDomElement me = pe.firstChildElement(QStringLiteral("Memory")); !me.isNull();
                 me = me.nextSiblingElement(QStringLiteral("Memory"))) {
                QVMemoryOffer o;
                o.element = QVMemoryElement(board->m_id, attr(pe, "name"), attr(me, "subdevice"));
                o.element.setModel(attr(pe, "model"));
                o.element.setType(attr(me, "type"));
                o.element.setSecondText(attr(me, "second"));
                o.bits = attr(me, "bits").toInt();
                for (QDomElement m = me.firstChildElement(QStringLiteral("Mode")); !m.isNull();
                     m = m.nextSiblingElement(QStringLiteral("Mode")))
                    o.modes.append({attr(m, "name"), attr(m, "value"), attr(m, "flags").toInt()});
                for (QDomElement pin = me.firstChildElement(QStringLiteral("Pin")); !pin.isNull();
                     pin = pin.nextSiblingElement(QStringLiteral("Pin"))) {
                    o.pinNrs.append(attr(pin, "nr"));
                    o.pinIds.append(attr(pin, "id"));
                }
                board->offers.append(o);
            }
        }
        for (QDomElement n = b.firstChildElement(QStringLiteral("Net")); !n.isNull();
             n = n.nextSiblingElement(QStringLiteral("Net")))
        {
            NetInfo info;
            info.name = attr(n, "name");
            info.aliases = words(attr(n, "aliases"));
            info.bscan = flag(n, "bscan");
            info.state = attr(n, "state").toInt();
            info.signalType = attr(n, "signal").toInt();
            for (const QString& word : words(attr(n, "ctl")))
                info.controllability.append(word.toInt());
            board->nets.append(info);
            QList<DesignPin> pins;
            for (QDomElement pe = n.firstChildElement(QStringLiteral("Pin")); !pe.isNull();
                 pe = pe.nextSiblingElement(QStringLiteral("Pin")))
                pins.append({attr(pe, "part"), attr(pe, "id"), attr(pe, "number"), attr(pe, "type").toInt(),
                             attr(pe, "dir").toInt(), flag(pe, "ac")});
            board->design.addNet(DesignNet(attr(n, "name"), attr(n, "flags").toUInt(nullptr, 0), pins));
        }
        p->boards.push_back(std::move(board));
    }

    for (QDomElement ie = root.firstChildElement(QStringLiteral("Instrument")); !ie.isNull();
         ie = ie.nextSiblingElement(QStringLiteral("Instrument"))) {
        Instrument in;
        in.name = attr(ie, "name");
        in.kinds = words(attr(ie, "kinds"));
        in.address = attr(ie, "address");
        in.capability = attr(ie, "capability");
        in.interfaceName = attr(ie, "interface");
        in.imageMemory = attr(ie, "imageMemory");
        in.features = attr(ie, "features").toUInt(nullptr, 0);
        for (QDomElement x = ie.firstChildElement(QStringLiteral("Executable")); !x.isNull();
             x = x.nextSiblingElement(QStringLiteral("Executable")))
            in.executables.insert(attr(x, "key"), {expand(attr(x, "path")), attr(x, "options")});
        p->instruments.append(in);
    }
    for (QDomElement op = root.firstChildElement(QStringLiteral("OptionPage")); !op.isNull();
         op = op.nextSiblingElement(QStringLiteral("OptionPage"))) {
        bool ok = false;
        const int index = attr(op, "index").toInt(&ok);
        if (ok && index >= 0 && index <= 3) {
            p->optionPages.insert(index, attr(op, "option"));
            if (op.hasAttribute(QStringLiteral("flags"))) {
                bool flagsOk = false;
                const uint flags = attr(op, "flags").toUInt(&flagsOk, 0);
                if (!flagsOk) {
                    m_lastError = QStringLiteral("Option page %1: bad flags '%2'").arg(index).arg(attr(op, "flags"));
                    return false;
                }
                p->optionPageFlags.insert(index, flags);
            }
        }
    }

    // The new project is complete but for its records, which ask the host for the project path.
    QString error;
    std::unique_ptr<HostProject> old = std::move(m_project);
    m_project = std::move(p);
    for (QDomElement ce = root.firstChildElement(QStringLiteral("TestConfiguration")); !ce.isNull();
         ce = ce.nextSiblingElement(QStringLiteral("TestConfiguration"))) {
        auto cfg = std::make_unique<TestConfiguration>(this, attr(ce, "id"));
        cfg->refuses = flag(ce, "refuses");
        cfg->accepts = words(attr(ce, "accepts"));
        const QDomElement app = ce.firstChildElement(QStringLiteral("Application"));
        if (!app.isNull()) {
            const QString cls = attr(app.firstChildElement(QStringLiteral("Record")), "class");
            QVApplication* rec = qvCreateRecord(cls, cfg->m_id);
            if (!rec || !rec->loadApplication(app, QVProjectVersion(m_project->loadedVersion))) {
                error = QStringLiteral("Project XML: the application of test configuration '%1' (class '%2') "
                                       "cannot be read")
                            .arg(cfg->m_id, cls);
                if (rec)
                    rec->release();
                break;
            }
            cfg->m_record = rec;
            rec->attachTestConfiguration(cfg.get());
        }
        m_project->configs.push_back(std::move(cfg));
    }
    if (!error.isEmpty()) {
        m_project->configs.clear();
        m_project = std::move(old);
        m_lastError = error;
        return false;
    }
    old->configs.clear();
    old.reset();

    bool modulesOk = true;
    const QStringList moduleTexts = moduleElementTexts(xml);
    qsizetype moduleIndex = 0;
    for (QDomElement me = root.firstChildElement(QStringLiteral("Module")); !me.isNull();
         me = me.nextSiblingElement(QStringLiteral("Module")), ++moduleIndex) {
        void* pp = nullptr;
        if (moduleInterface(attr(me, "name"), QStringLiteral("QViDatabasePersist"), &pp) != QVInterface::QViResultOk ||
            !pp) {
            // No loaded module takes it: its data is kept as it stands and saved back.
            m_project->keptModules.append(keptText(moduleTexts, moduleIndex, me));
            continue;
        }
        auto* persist = static_cast<QViDatabasePersist*>(pp);
        if (!persist->load(me)) {
            modulesOk = false;
            m_lastError = QStringLiteral("Module '%1' could not load its project data").arg(attr(me, "name"));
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

} // namespace

QByteArray QVHost::projectXml()
{
    // The project is saved at the lowest version that every record can be saved with.
    quint64 version = versionNumber(m_project->version);
    const quint64 asked = version;
    for (TestConfiguration* cfg : m_project->configsWithRecords()) {
        if (auto* rec = dynamic_cast<QVApplication*>(cfg->m_record)) {
            quint64 minimal = version;
            int reason = 0;
            rec->getMinimalSaveVersion(minimal, reason);
            version = std::max(version, minimal);
        }
    }
    if (version != asked)
        m_project->version = versionText(version);

    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = doc.createElement(kRoot);
    doc.appendChild(root);
    const HostProject& p = *m_project;
    root.setAttribute(QStringLiteral("version"), p.version);
    if (!p.current.isEmpty())
        root.setAttribute(QStringLiteral("current"), p.current);
    if (p.edition)
        root.setAttribute(QStringLiteral("edition"), p.edition);
    writePairs(doc, root, "Setting", p.settings);
    writePairs(doc, root, "ProjectValue", p.projectValues);
    writePairs(doc, root, "MainProjectValue", p.mainProjectValues);
    writePairs(doc, root, "LocaleValue", p.localeValues);
    writePairs(doc, root, "InstrumentValue", p.instrumentValues);
    if (!p.preferred.isEmpty()) {
        QDomElement e = doc.createElement(QStringLiteral("PreferredInstrument"));
        e.setAttribute(QStringLiteral("name"), p.preferred);
        root.appendChild(e);
    }
    for (const QvPathItem& item : p.pathItems) {
        QDomElement e = doc.createElement(QStringLiteral("PathItem"));
        e.setAttribute(QStringLiteral("name"), item.name);
        e.setAttribute(QStringLiteral("path"), item.path);
        root.appendChild(e);
    }
    for (const auto& b : p.boards) {
        QDomElement be = doc.createElement(QStringLiteral("Board"));
        be.setAttribute(QStringLiteral("id"), b->m_id);
        for (const auto& part : b->parts) {
            QDomElement pe = doc.createElement(QStringLiteral("Part"));
            pe.setAttribute(QStringLiteral("name"), part->getName());
            pe.setAttribute(QStringLiteral("model"), part->getModelName());
            if (!part->getPinList().isEmpty())
                pe.setAttribute(QStringLiteral("pins"), part->getPinList().join(QLatin1Char(' ')));
            if (part->isVoraComponent())
                pe.setAttribute(QStringLiteral("vora"), QStringLiteral("yes"));
            for (const QVMemoryOffer& o : b->offers) {
                if (o.element.getDevice() != part->getName())
                    continue;
                QDomElement me = doc.createElement(QStringLiteral("Memory"));
                me.setAttribute(QStringLiteral("subdevice"), o.element.getSubdevice());
                me.setAttribute(QStringLiteral("type"), o.element.getType());
                me.setAttribute(QStringLiteral("second"), o.element.getSecondText());
                me.setAttribute(QStringLiteral("bits"), o.bits);
                for (const QVSelectionElement& m : o.modes) {
                    QDomElement x = doc.createElement(QStringLiteral("Mode"));
                    x.setAttribute(QStringLiteral("name"), m.name);
                    x.setAttribute(QStringLiteral("value"), m.value);
                    x.setAttribute(QStringLiteral("flags"), m.flags);
                    me.appendChild(x);
                }
                for (int i = 0; i < o.pinNrs.size() && i < o.pinIds.size(); ++i) {
                    QDomElement x = doc.createElement(QStringLiteral("Pin"));
                    x.setAttribute(QStringLiteral("nr"), o.pinNrs[i]);
                    x.setAttribute(QStringLiteral("id"), o.pinIds[i]);
                    me.appendChild(x);
                }
                pe.appendChild(me);
            }
            be.appendChild(pe);
        }
        for (const NetInfo& n : b->nets) {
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
                for (const DesignPin& pin : dn->getPins()) {
                    QDomElement pe = doc.createElement(QStringLiteral("Pin"));
                    pe.setAttribute(QStringLiteral("part"), pin.part);
                    pe.setAttribute(QStringLiteral("id"), pin.id);
                    pe.setAttribute(QStringLiteral("number"), pin.number);
                    pe.setAttribute(QStringLiteral("type"), pin.type);
                    pe.setAttribute(QStringLiteral("dir"), pin.direction);
                    pe.setAttribute(QStringLiteral("ac"), qvRecordFlagText(pin.ac));
                    ne.appendChild(pe);
                }
            }
            be.appendChild(ne);
        }
        root.appendChild(be);
    }
    for (const Instrument& in : p.instruments) {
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
            ie.appendChild(x);
        }
        root.appendChild(ie);
    }
    for (auto it = p.optionPages.cbegin(); it != p.optionPages.cend(); ++it) {
        QDomElement e = doc.createElement(QStringLiteral("OptionPage"));
        e.setAttribute(QStringLiteral("index"), it.key());
        e.setAttribute(QStringLiteral("option"), it.value());
        if (p.optionPageFlags.contains(it.key()))
            e.setAttribute(QStringLiteral("flags"),
                           QStringLiteral("0x") + QString::number(p.optionPageFlags.value(it.key()), 16));
        root.appendChild(e);
    }
    const QStringList modules = moduleNames();
    for (const auto& c : p.configs) {
        QDomElement ce = doc.createElement(QStringLiteral("TestConfiguration"));
        ce.setAttribute(QStringLiteral("id"), c->m_id);
        if (c->refuses)
            ce.setAttribute(QStringLiteral("refuses"), QStringLiteral("yes"));
        if (!c->accepts.isEmpty())
            ce.setAttribute(QStringLiteral("accepts"), c->accepts.join(QLatin1Char(' ')));
        // A record of a type that a loaded module registered is that module's to save.
        if (c->m_record && !modules.contains(moduleOfType(c->m_record->getClassName()))) {
            QDomElement app = doc.createElement(QStringLiteral("Application"));
            c->m_record->saveApplication(app, QVProjectVersion(p.version));
            ce.appendChild(app);
        }
        root.appendChild(ce);
    }
    for (const QString& m : modules) {
        void* pp = nullptr;
        if (moduleInterface(m, QStringLiteral("QViDatabasePersist"), &pp) != QVInterface::QViResultOk || !pp)
            continue;
        auto* persist = static_cast<QViDatabasePersist*>(pp);
        QDomElement me = doc.createElement(QStringLiteral("Module"));
        me.setAttribute(QStringLiteral("name"), m);
        persist->save(me);
        persist->release();
        root.appendChild(me);
    }
    appendKeptPlaceholders(doc, root, p.keptModules);
    return withKeptElements(doc.toByteArray(1), p.keptModules);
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
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Cannot open settings '%1'").arg(file);
        return false;
    }
    return loadSettingsText(f.readAll());
}

bool QVHost::loadSettingsText(const QByteArray& xml)
{
    QDomDocument doc;
    QString message;
    int line = 0;
    if (!doc.setContent(xml, &message, &line)) {
        m_lastError = QStringLiteral("Settings XML, line %1: %2").arg(line).arg(message);
        return false;
    }
    const QDomElement root = doc.documentElement();
    const QStringList moduleTexts = moduleElementTexts(xml);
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
}

bool QVHost::saveProject(const QString& file)
{
    QString reason;
    if (!qvp::saveFileWhole(file, projectXml(), &reason)) {
        m_lastError = QStringLiteral("Cannot write project '%1': %2").arg(file, reason);
        return false;
    }
    return true;
}

} // namespace qvhost
