/*
 * Implements the memory and cluster records and the factory that creates a record from its class
 * name. The memory records choose from offers supplied by one source shared by all of them; each
 * question about an element's settings, size or pins first looks up its offer there. A record
 * holds its chosen elements and port connections and moves them to and from XML, with each class
 * adding its own child element after its base class has run. The NAND flash program also writes
 * the list file its runs read.
 */
#include "istorn/qvrecords.h"

#include "istorn/qvconnection.h"
#include "istorn/qvpldprogram.h"

#include <qvplatform/savefile.h>

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

namespace {

// Shared by all memory records and null until setOfferSource is called. It is a plain pointer that
// nothing here deletes, so the source has to outlive its use or be replaced with null first.
QVMemoryOfferSource* g_offerSource = nullptr;

// Writes one memory element below the given parent. Its settings become child elements instead of
// one joined text, so a setting name may contain any separator.
void writeElement(QDomDocument& doc, QDomElement& parent, const QString& tag, const QVMemoryElement& e)
{
    QDomElement x = doc.createElement(tag);
    x.setAttribute(QStringLiteral("board"), e.getBoard());
    x.setAttribute(QStringLiteral("device"), e.getDevice());
    x.setAttribute(QStringLiteral("subdevice"), e.getSubdevice());
    x.setAttribute(QStringLiteral("model"), e.getModel());
    x.setAttribute(QStringLiteral("type"), e.getType());
    x.setAttribute(QStringLiteral("second"), e.getSecondText());
    for (const QString& s : e.getSettings()) {
        QDomElement set = doc.createElement(QStringLiteral("Setting"));
        set.setAttribute(QStringLiteral("name"), s);
        x.appendChild(set);
    }
    parent.appendChild(x);
}

// The reverse of writeElement. The tag is not checked, and a null element simply gives a memory
// element whose texts and settings are empty, which is what a connection without an Element child
// receives.
QVMemoryElement readElement(const QDomElement& x)
{
    QVMemoryElement e(x.attribute(QStringLiteral("board")), x.attribute(QStringLiteral("device")),
                      x.attribute(QStringLiteral("subdevice")));
    e.setModel(x.attribute(QStringLiteral("model")));
    e.setType(x.attribute(QStringLiteral("type")));
    e.setSecondText(x.attribute(QStringLiteral("second")));
    QStringList settings;
    for (QDomElement s = x.firstChildElement(QStringLiteral("Setting")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("Setting")))
        settings.append(s.attribute(QStringLiteral("name")));
    e.setSettings(settings);
    return e;
}

void writeConnections(QDomDocument& doc, QDomElement& record, const QString& tag, const QVPortConnectionList& list)
{
    for (const QVPortConnection& c : list) {
        QDomElement x = doc.createElement(tag);
        x.setAttribute(QStringLiteral("pinId"), c.pinId);
        x.setAttribute(QStringLiteral("pinNr"), c.pinNr);
        x.setAttribute(QStringLiteral("board"), c.board);
        x.setAttribute(QStringLiteral("net"), c.net);
        x.setAttribute(QStringLiteral("assignment"), c.assignment);
        // The pin kind is written only if it is not 0, and readConnections takes a missing one as
        // 0, so the value survives both ways.
        if (c.pinKind != 0)
            x.setAttribute(QStringLiteral("pinKind"), c.pinKind);
        writeElement(doc, x, QStringLiteral("Element"), c.memoryElement);
        record.appendChild(x);
    }
}

// Fails at the first malformed number, and the list then holds just the connections read before
// it. Callers should read into a local list and take it over only on success, as loadContent does.
bool readConnections(const QDomElement& record, const QString& tag, QVPortConnectionList& list)
{
    list.clear();
    for (QDomElement x = record.firstChildElement(tag); !x.isNull(); x = x.nextSiblingElement(tag)) {
        QVPortConnection c;
        c.pinId = x.attribute(QStringLiteral("pinId"));
        c.pinNr = x.attribute(QStringLiteral("pinNr"));
        c.board = x.attribute(QStringLiteral("board"));
        c.net = x.attribute(QStringLiteral("net"));
        bool ok = false;
        c.assignment = x.attribute(QStringLiteral("assignment")).toInt(&ok);
        // A missing assignment also fails to convert but counts as 0, so the attribute's presence
        // decides: "x" or an empty text that is really there makes the load fail.
        if (!ok && x.hasAttribute(QStringLiteral("assignment")))
            return false;
        c.pinKind = x.attribute(QStringLiteral("pinKind"), QStringLiteral("0")).toInt(&ok);
        if (!ok)
            return false;
        c.memoryElement = readElement(x.firstChildElement(QStringLiteral("Element")));
        list.append(c);
    }
    return true;
}

} // namespace

// Gives a stored file name in the form asked for. With the folder "/p/t/a/", the stored name
// "img\a.bin" gives "/p/t/a/img/a.bin" for forms 1 to 3 and "a.bin" for other values. QVPathStored
// and empty names return the text untouched, with its backslashes.
QString qvPathInForm(const QVApplication& record, const QString& stored, int form)
{
    if (form == QVPathStored || stored.isEmpty())
        return stored;
    QString name = stored;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (form >= 1 && form <= 3) {
        // Backslashes have been replaced by now, so a name that starts with one also counts as
        // absolute. Other names are put directly behind the folder, which has to end in a slash.
        if (name.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(name);
        return QDir::cleanPath(record.getFilePath() + name);
    }
    return QFileInfo(name).fileName();
}

// ---- QVMemoryBase ---------------------------------------------------------------------------

QVMemoryBase::QVMemoryBase(const QString& testConfigId, const QViApplication* templ)
    : QVApplication(testConfigId, templ)
{
    // The template gives its elements, connections and flags only if it is a memory record of some
    // kind; otherwise the new record starts with the members' initial values.
    if (const auto* other = dynamic_cast<const QVMemoryBase*>(templ)) {
        memoryElementList = other->memoryElementList;
        requiredPortConnectionList = other->requiredPortConnectionList;
        followPortConnectionList = other->followPortConnectionList;
        m_optionFlags = other->m_optionFlags;
        m_availabilityFlags = other->m_availabilityFlags;
        m_refuseElements = other->m_refuseElements;
    }
}

QVMemoryBase::~QVMemoryBase() = default;

// Replaces the source for all memory records at once, those that already exist included, since
// they look it up on each question. Null switches the offers off.
void QVMemoryBase::setOfferSource(QVMemoryOfferSource* source)
{
    g_offerSource = source;
}

// Returns a copy of the first offer whose element equals the given one, so the result stays good
// even if the source changes later. No source and no match both give an empty result, and the
// callers do not tell them apart.
std::optional<QVMemoryOffer> QVMemoryBase::offerOf(const QVMemoryElement& element) const
{
    if (!g_offerSource)
        return std::nullopt;
    for (const QVMemoryOffer& o : g_offerSource->memoryOffers())
        if (o.element == element)
            return o;
    return std::nullopt;
}

bool QVMemoryBase::appendAndSetMemoryElement(const QVMemoryElement& element)
{
    countOperation("appendAndSetMemoryElement");
    // An element is taken only if the record accepts elements at all, does not hold it yet and the
    // source offers it. The offer lookup is the costliest test and comes last.
    if (m_refuseElements || memoryElementList.contains(element) || !offerOf(element))
        return false;
    memoryElementList.append(element);
    return true;
}

// Replaces the caller's list with all offered elements, including those already chosen. An empty
// list gives false, whether there is no source or the source has nothing to offer. The second
// argument has no effect here.
bool QVMemoryBase::getPotentialMemoryElementList(QVMemoryElementList& list, bool) const
{
    list.clear();
    if (!g_offerSource)
        return false;
    for (const QVMemoryOffer& o : g_offerSource->memoryOffers())
        list.append(o.element);
    return !list.isEmpty();
}

bool QVMemoryBase::getMemoryElementSettings(const QVMemoryElement& element, QVSelectionElementList& list, bool) const
{
    const auto o = offerOf(element);
    if (!o)
        return false;
    // An element the record holds with settings has those modes selected; others keep the offer's.
    const qsizetype held = memoryElementList.indexOf(element);
    const QStringList stored = held >= 0 ? memoryElementList.at(held).getSettings() : QStringList();
    for (const QVSelectionElement& m : o->modes) {
        QVSelectionElement mode = m;
        // Bit 0 of the flags marks a selected mode, and the other bits are kept. If the record has
        // stored settings, a stored mode with flags 6 becomes 7 and one not stored with flags 7
        // becomes 6. With no stored settings the offer's flags pass unchanged.
        if (!stored.isEmpty())
            mode.flags = stored.contains(mode.name) ? (mode.flags | 1) : (mode.flags & ~1);
        list.appendCopy(mode);
    }
    return true;
}

// Compares the models named in the offers, not those in the elements passed in, which may be
// blank. Two elements without a model are not identical, because an empty model says nothing about
// the part.
bool QVMemoryBase::hasIdenticalModels(const QVMemoryElement& first, const QVMemoryElement& second) const
{
    const auto a = offerOf(first);
    if (!a)
        return false;
    const QString model = a->element.getModel();
    const auto b = offerOf(second);
    return b && !model.isEmpty() && b->element.getModel() == model;
}

// 0 stands for an element that is not on offer, so a caller that divides by the width or loops
// over it has to allow for 0.
int QVMemoryBase::getMemoryElementNumberOfBits(const QVMemoryElement& element) const
{
    const auto o = offerOf(element);
    return o ? o->bits : 0;
}

// Appends the offer's pin numbers and pin ids to the caller's lists without clearing them. When
// there is no offer, both lists stay as they are.
bool QVMemoryBase::getPortList(const QVMemoryElement& element, QStringList& pinNrs, QStringList& pinIds) const
{
    const auto o = offerOf(element);
    if (!o)
        return false;
    pinNrs += o->pinNrs;
    pinIds += o->pinIds;
    return true;
}

bool QVMemoryBase::getPortNrList(const QVMemoryElement& element, QStringList& pinNrs) const
{
    const auto o = offerOf(element);
    if (!o)
        return false;
    pinNrs += o->pinNrs;
    return true;
}

bool QVMemoryBase::getPortIdList(const QVMemoryElement& element, QStringList& pinIds) const
{
    const auto o = offerOf(element);
    if (!o)
        return false;
    pinIds += o->pinIds;
    return true;
}

// Changes only the wish kept in the option flags. Whether the chosen parts support it is worked
// out apart, in setAvailabilityFlag, and the two are not compared here.
void QVMemoryBase::setUseRyByIfPossible(bool on)
{
    if (on)
        m_optionFlags |= FlagReadyBusy;
    else
        m_optionFlags &= ~FlagReadyBusy;
}

void QVMemoryBase::setAvailabilityFlag()
{
    countOperation("setAvailabilityFlag");
    // Ready/busy counts as available only if every chosen element has an offer with a pin called
    // "RY/BY" or "RB". One element without it, or one no longer on offer, is enough to clear the
    // flag. An empty selection starts as false, since the loop would otherwise leave it true.
    bool readyBusy = !memoryElementList.isEmpty();
    for (const QVMemoryElement& e : std::as_const(memoryElementList)) {
        const auto o = offerOf(e);
        if (!o || !(o->pinIds.contains(QStringLiteral("RY/BY")) || o->pinIds.contains(QStringLiteral("RB")))) {
            readyBusy = false;
            break;
        }
    }
    // Only this one bit is changed, so other availability flags keep their values.
    if (readyBusy)
        m_availabilityFlags |= FlagReadyBusy;
    else
        m_availabilityFlags &= ~FlagReadyBusy;
}

void QVMemoryBase::saveContent(QDomElement& record) const
{
    QVApplication::saveContent(record);
    QDomDocument doc = record.ownerDocument();
    QDomElement mem = doc.createElement(QStringLiteral("Memory"));
    mem.setAttribute(QStringLiteral("options"), m_optionFlags);
    mem.setAttribute(QStringLiteral("availability"), m_availabilityFlags);
    mem.setAttribute(QStringLiteral("refuseElements"), qvRecordFlagText(m_refuseElements));
    for (const QVMemoryElement& e : memoryElementList)
        writeElement(doc, mem, QStringLiteral("Element"), e);
    record.appendChild(mem);
    // The connections are placed directly below the record, beside the Memory element and not
    // inside it, and loadContent expects them there. The two tags keep the lists apart.
    writeConnections(doc, record, QStringLiteral("Required"), requiredPortConnectionList);
    writeConnections(doc, record, QStringLiteral("Follow"), followPortConnectionList);
}

bool QVMemoryBase::loadContent(const QDomElement& record)
{
    if (!QVApplication::loadContent(record))
        return false;
    // Everything is read into locals and taken over only at the end, so a malformed connection
    // leaves this class's members as they were. The base class has loaded its part by then.
    QVMemoryElementList elements;
    const QDomElement mem = record.firstChildElement(QStringLiteral("Memory"));
    int options = 0;
    int availability = 0;
    bool refuse = false;
    // Without a Memory element the flags become 0 and the element list empty. Inside it, option
    // text that is not a number also reads as 0 and does not fail the load.
    if (!mem.isNull()) {
        options = mem.attribute(QStringLiteral("options"), QStringLiteral("0")).toInt();
        availability = mem.attribute(QStringLiteral("availability"), QStringLiteral("0")).toInt();
        refuse = qvRecordFlag(mem, QStringLiteral("refuseElements"), false);
        for (QDomElement e = mem.firstChildElement(QStringLiteral("Element")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Element")))
            elements.append(readElement(e));
    }
    QVPortConnectionList required, follow;
    if (!readConnections(record, QStringLiteral("Required"), required) ||
        !readConnections(record, QStringLiteral("Follow"), follow))
        return false;
    memoryElementList = elements;
    requiredPortConnectionList = required;
    followPortConnectionList = follow;
    m_optionFlags = options;
    m_availabilityFlags = availability;
    m_refuseElements = refuse;
    return true;
}

// ---- QVMemoryProgram ------------------------------------------------------------------------

QVMemoryProgram::QVMemoryProgram(const QString& testConfigId, const QViApplication* templ)
    : QVMemoryBase(testConfigId, templ)
{
    // The loop checking settings come only from another memory program; elements and connections
    // were copied by the base constructor from any memory record.
    if (const auto* other = dynamic_cast<const QVMemoryProgram*>(templ)) {
        m_allowLoopChecking = other->m_allowLoopChecking;
        m_loopChecking = other->m_loopChecking;
    }
}

QString QVMemoryProgram::getImageLoadFileName(int form) const
{
    // The image name is not a member of this class but an execution parameter, so it is looked up
    // on each call and a changed parameter takes effect at once.
    return qvPathInForm(*this, execParamValue(QStringLiteral("ImageLoadFileName")), form);
}

void QVMemoryProgram::saveContent(QDomElement& record) const
{
    QVMemoryBase::saveContent(record);
    QDomElement x = record.ownerDocument().createElement(QStringLiteral("Program"));
    x.setAttribute(QStringLiteral("allowLoopChecking"), qvRecordFlagText(m_allowLoopChecking));
    x.setAttribute(QStringLiteral("loopChecking"), qvRecordFlagText(m_loopChecking));
    record.appendChild(x);
}

bool QVMemoryProgram::loadContent(const QDomElement& record)
{
    if (!QVMemoryBase::loadContent(record))
        return false;
    const QDomElement x = record.firstChildElement(QStringLiteral("Program"));
    // A missing element gives the defaults: loop checking is allowed but not switched on.
    m_allowLoopChecking = qvRecordFlag(x, QStringLiteral("allowLoopChecking"), true);
    m_loopChecking = qvRecordFlag(x, QStringLiteral("loopChecking"), false);
    return true;
}

// ---- QVNANDFlashProgram -----------------------------------------------------------------------

bool QVNANDFlashProgram::generateApplication()
{
    // The data file is written only after the base step has succeeded, and the combined result
    // goes to contentsMade. generateContents works the same way, so a refresh before a run writes
    // the same file as a full generation.
    return contentsMade(QVApplication::generateApplication() && writeProgramData());
}

bool QVNANDFlashProgram::generateContents()
{
    return contentsMade(QVApplication::generateContents() && writeProgramData());
}

// Writes the list file with one comment line for each chosen element, such as "; element B1 U7
// model", followed by the two section headers.
bool QVNANDFlashProgram::writeProgramData()
{
    // The execution definition list of the block flash engine, with the chosen elements noted; the
    // device programs and their parameters are the outside generator's and are left out here.
    QByteArray xdl = "; NAND flash program " + getApplicationId().toUtf8() + "\n";
    for (const QVMemoryElement& e : std::as_const(memoryElementList))
        xdl += "; element " + e.getBoard().toUtf8() + " " + e.getDevice().toUtf8() + " " + e.getModel().toUtf8() + "\n";
    xdl += "[SenthikList]\n[Parameters]\n";
    // Into the folder its runs start in (the test configuration's folder, then the application's),
    // where the programmer's command line names the file without a path.
    const QString project = getProjectPath();
    // An id may be used only if it names exactly one folder. With project "/p" and the ids ".."
    // and "x", the cleaned path would be "/x", which is outside the project; a slash or backslash
    // in an id could shift the folder in the same way.
    const auto folderName = [](const QString& id) {
        return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") &&
               !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\'));
    };
    // The path is only put together here. The checks in the next statement come before mkpath in
    // the && chain, so no folder is created and no file written when the project path is empty or
    // an id is not acceptable.
    const QString folder = QDir::cleanPath(project + QLatin1Char('/') + getTestConfigId() + QLatin1Char('/') +
                                           getApplicationId());
    // Whole or not at all: a short write leaves an earlier file as it was.
    const bool written = !project.isEmpty() && folderName(getTestConfigId()) && folderName(getApplicationId()) &&
                         QDir().mkpath(folder) && qvp::saveFileWhole(folder + QLatin1Char('/') + getXdlFileName(false), xdl);
    if (!written)
        setContentsUpToDate(false); // what the next run reads was not written
    return written;
}

// ---- cluster records ------------------------------------------------------------------------

QVClusterBase::QVClusterBase(const QString& testConfigId, const QViApplication* templ)
    : QVApplication(testConfigId, templ)
{
    // Any cluster record can pass on its board, so it is kept when a new record is made from one
    // of a different cluster class.
    if (const auto* other = dynamic_cast<const QVClusterBase*>(templ))
        m_clusterBoardId = other->m_clusterBoardId;
}

void QVClusterBase::saveContent(QDomElement& record) const
{
    QVApplication::saveContent(record);
    QDomElement x = record.ownerDocument().createElement(QStringLiteral("Cluster"));
    x.setAttribute(QStringLiteral("board"), m_clusterBoardId);
    record.appendChild(x);
}

bool QVClusterBase::loadContent(const QDomElement& record)
{
    if (!QVApplication::loadContent(record))
        return false;
    // A record without a Cluster element loads with an empty board id and does not fail.
    m_clusterBoardId = record.firstChildElement(QStringLiteral("Cluster")).attribute(QStringLiteral("board"));
    return true;
}

QVMemoryClusterTest::QVMemoryClusterTest(const QString& testConfigId, const QViApplication* templ)
    : QVClusterBase(testConfigId, templ)
{
    // The file name is taken over as stored. If it is relative, it is resolved against the new
    // record's folder and not the template's.
    if (const auto* other = dynamic_cast<const QVMemoryClusterTest*>(templ))
        m_mcdFileName = other->m_mcdFileName;
}

QString QVMemoryClusterTest::getMcdFileName(int form) const
{
    return qvPathInForm(*this, m_mcdFileName, form);
}

// Looks through the cluster file for a line whose first word is "board", in upper or lower case,
// alone or directly followed by "=" or ":". "Board B1" and "BOARD=B1" match, while "boards" and
// "net board" do not. A missing name or a file that cannot be opened gives false, the same answer
// as a file without such a line.
bool QVMemoryClusterTest::clusterFileIncludesBoardInfo() const
{
    const QString name = getMcdFileName(QVPathAbsolute);
    if (name.isEmpty())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        // The limit caps the memory used for one line. A line longer than 64 KiB arrives in
        // pieces, and each piece is then tested as if it were a line of its own.
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        const int end = line.indexOf(' ');
        const QByteArray word = (end < 0 ? line : line.left(end)).toLower();
        if (word == "board" || word.startsWith("board=") || word.startsWith("board:"))
            return true;
    }
    return false;
}

void QVMemoryClusterTest::saveContent(QDomElement& record) const
{
    QVClusterBase::saveContent(record);
    QDomElement x = record.ownerDocument().createElement(QStringLiteral("Mcd"));
    // Stores the name as it was set and not its absolute form, so a relative name keeps following
    // the record's folder.
    x.setAttribute(QStringLiteral("file"), m_mcdFileName);
    record.appendChild(x);
}

bool QVMemoryClusterTest::loadContent(const QDomElement& record)
{
    if (!QVClusterBase::loadContent(record))
        return false;
    m_mcdFileName = record.firstChildElement(QStringLiteral("Mcd")).attribute(QStringLiteral("file"));
    return true;
}

// Creates a record from its exact class name, case included, and passes the plain pointer to the
// caller. The template may be null or of another class, because each constructor copies only the
// part it shares with it: a QVDot6Test made from a QVInterconnectTest takes the common
// interconnect settings and keeps its own Dot6 defaults. A new record class must be added here to
// be creatable by name.
QVApplication* qvCreateRecord(const QString& className, const QString& testConfigId, const QViApplication* templ)
{
    if (className == QLatin1String("QVApplication"))
        return new QVApplication(testConfigId, templ);
    if (className == QLatin1String("QVNANDFlashProgram"))
        return new QVNANDFlashProgram(testConfigId, templ);
    if (className == QLatin1String("QVFlashTest"))
        return new QVFlashTest(testConfigId, templ);
    if (className == QLatin1String("QVLogicTest"))
        return new QVLogicTest(testConfigId, templ);
    if (className == QLatin1String("QVMemoryTest"))
        return new QVMemoryTest(testConfigId, templ);
    if (className == QLatin1String("QVMemoryClusterTest"))
        return new QVMemoryClusterTest(testConfigId, templ);
    if (className == QLatin1String("QVInterconnectTest"))
        return new QVInterconnectTest(testConfigId, templ);
    if (className == QLatin1String("QVConnectionTest"))
        return new QVConnectionTest(testConfigId, templ);
    if (className == QLatin1String("QVPullUpDownTest"))
        return new QVPullUpDownTest(testConfigId, templ);
    if (className == QLatin1String("QVDot6Test"))
        return new QVDot6Test(testConfigId, templ);
    if (className == QLatin1String("QVPldProgramIsc"))
        return new QVPldProgramIsc(testConfigId, templ);
    if (className == QLatin1String("QVPldProgramRxm"))
        return new QVPldProgramRxm(testConfigId, templ);
    if (className == QLatin1String("QVPldProgramSvf"))
        return new QVPldProgramSvf(testConfigId, templ);
    if (className == QLatin1String("QVProgramStapl"))
        return new QVProgramStapl(testConfigId, templ);
    // Unknown names end here, and so do the shared base classes such as QVMemoryBase, which have
    // no entry above. The caller has to test for null before using the result.
    return nullptr;
}
