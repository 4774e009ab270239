/*
 * Lets the user pick a converter for a schematic or layout design, runs it as an external process
 * and hands back the path of the resulting design file. chooseDesign reads the converter table,
 * fills the dialog and waits in it; the dialog's import button calls runImport, which builds the
 * command line and starts the job, and OnFinished accepts the dialog when the job succeeded. The
 * converter writes to a staging file, which replaces the earlier design only after success. m_kind
 * selects between the schematic and the layout settings throughout, so it must be set before the
 * table is loaded. The last choice and the values entered per converter are kept in memory and go
 * into and out of the project file through save and load.
 */
#include "dulmar.h"

#include "served.h"
#include <qvframework/qvhelpers.h>
#include <qvframework/qvihost.h>
#include <qvplatform/installpath.h>
#include <qvplatform/writefile.h>
#include <qvprompter/prompter.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTime>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Stands outside any namespace because Q_INIT_RESOURCE declares the resource function in the scope
// where it is used and would not link from inside one.
static void initDulmarImages()
{
    Q_INIT_RESOURCE(dulmar_images);
}

namespace {

const QString kCaption = QStringLiteral("Layscope Extractor");

// Looks up texts that come from the converter table at run time. A text without a translation
// comes back unchanged, so it is still shown.
QString tr0(const char* text)
{
    return QCoreApplication::translate("", text);
}

// A folder counts as writable when it has write permission bits and a new file can be made in it.
// The probe is a new uniquely named file, never a name a user's file could have.
bool folderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!info.isDir() || !(info.permissions() & writeBits))
        return false;
    // The probe file is deleted when the object goes out of scope, so the test leaves nothing in
    // the folder.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("dulmar-probe-XXXXXX")));
    return probe.open();
}

// Empty items are dropped before counting, so the numbers in the table's arg attributes refer to
// the remaining items: in "a,,b" the item b is number 2.
QStringList argumentItems(const QString& args)
{
    return args.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Tells whether a program name can serve as an element name in the project file. "conv.exe"
// passes; "my conv.exe" fails on the space, "3conv" on its first character, and a name starting
// with "xml" in any case is reserved.
bool isXmlName(const QString& name)
{
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == QLatin1Char('_')))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// A text that is not in the list leaves the current entry selected, so callers must read the box
// afterwards instead of assuming the text.
void select(QComboBox* box, const QString& text)
{
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

// Reads the decimal digits at the start and stops at the first other character: "12ab" gives 1 *
// 10 + 2 = 12, while "ab" and an empty text give 0. The comparison with '9' stops at digits of
// other scripts, which isDigit accepts but the subtraction could not turn into a value.
int leadingNumber(const QString& text)
{
    int value = 0;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > '9')
            break;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// ---- object -----------------------------------------------------------------------------------

Dulmar::Dulmar()
{
    // The image resource has to be registered before the icon below is loaded from it.
    initDulmarImages();
    const QIcon icon(QPixmap(QStringLiteral(":/dulmar/images/designer_checkbox.png")));
    m_importSchematic = new QAction(icon, QStringLiteral("Import Schematic"), this);
    m_importSchematic->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_importSchematic->setObjectName(QStringLiteral("ImportSchematic"));
    connect(m_importSchematic, &QAction::triggered, this, &Dulmar::slotImportSchematic);
    m_importSchematic->setToolTip(tr("Import Schematic"));
    m_importLayout = new QAction(icon, QStringLiteral("Import Layout"), this);
    m_importLayout->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_E));
    m_importLayout->setObjectName(QStringLiteral("ImportLayout"));
    connect(m_importLayout, &QAction::triggered, this, &Dulmar::slotImportLayout);
    m_importLayout->setToolTip(tr("Import Layout"));

    QWidget* parent = nullptr;
    if (QVService<QViMainMenuEx> menu; menu)
        parent = menu->mainWindow();
    // The dialog becomes a child of the main window when the menu service is there, otherwise it
    // has no parent. The pages are created without one and get theirs when they are added to a
    // stack.
    m_dialog = new LayscopeExtractorDlg(parent);
    m_file0 = new LayscopeExtractorFileType0Widget;
    m_file1 = new LayscopeExtractorFileType1Widget;
    m_file2 = new LayscopeExtractorFileType2Widget;
    m_file3 = new LayscopeExtractorFileType3Widget;
    m_option0 = new LayscopeExtractorOptionType0Widget;
    m_option1 = new LayscopeExtractorOptionType1Widget;
    m_option2 = new LayscopeExtractorOptionType2Widget;
    m_dialog->addFilePage(m_file0, 0);
    m_dialog->addFilePage(m_file1, 1);
    m_dialog->addFilePage(m_file2, 2);
    m_dialog->addFilePage(m_file3, 3);
    m_dialog->raiseFilePage(1);
    m_dialog->addOptionPage(m_option0, 0);
    m_dialog->addOptionPage(m_option1, 1);
    m_dialog->addOptionPage(m_option2, 2);
    m_dialog->raiseOptionPage(0);
    m_dialog->Init(this);
    // The activated signal comes only from a choice by the user. Filling the boxes or setting an
    // index in code does not call the slots, which is why loadConverterTable calls them itself.
    connect(m_dialog->importType, qOverload<int>(&QComboBox::activated), this, &Dulmar::slotImportTypeChanged);
    connect(m_dialog->importFormat, qOverload<int>(&QComboBox::activated), this, &Dulmar::slotImportFormatChanged);
    m_kind = 0;
}

Dulmar::~Dulmar()
{
    // As a child of the main window the dialog may already be gone, hence the test. Taking the
    // pages out first leaves each of them without a parent before it is deleted here.
    if (m_dialog)
        m_dialog->releasePages();
    delete m_option2.data();
    delete m_option1.data();
    delete m_option0.data();
    delete m_file3.data();
    delete m_file2.data();
    delete m_file1.data();
    delete m_file0.data();
    delete m_dialog.data();
}

QViResult Dulmar::queryInterfaceByName(const QString& name, void** out)
{
    // The result travels through a void pointer, so each name needs the cast to exactly its
    // interface: with several base classes the interface parts lie at different addresses.
    return handOutNamed(name, out,
                        {{"QViActions", static_cast<QViActions*>(this)},
                         {"QViStartup", static_cast<QViStartup*>(this)},
                         {"QViDatabasePersist", static_cast<QViDatabasePersist*>(this)},
                         {"QViLayscopeExtractor", static_cast<QViLayscopeExtractor*>(this)}});
}

// Both actions are usable only while the database service can be had.
void Dulmar::selectionChanged()
{
    bool enabled = false;
    if (QVService<QViDatabase> db; db)
        enabled = true;
    m_importSchematic->setEnabled(enabled);
    m_importLayout->setEnabled(enabled);
}

QAction* Dulmar::action(const QString& id)
{
    if (id == QLatin1String("ImportSchematic"))
        return m_importSchematic;
    if (id == QLatin1String("ImportLayout"))
        return m_importLayout;
    return nullptr;
}

// Gives the three strings remembered for the current kind: [0] the program, [1] the converter
// name, [2] the format. The pointer leads into the member array, so writing through it changes
// what save stores.
QString* Dulmar::choice()
{
    return m_kind == 1 ? m_layout : m_schematic;
}

QStringList Dulmar::currentChoice() const
{
    const QString* c = m_kind == 1 ? m_layout : m_schematic;
    return {c[0], c[1], c[2]};
}

// Kind 2 opens no dialog: it only forgets all remembered converter values. Kind 1 asks for a
// layout, any other kind for a schematic. The call blocks until the dialog closes and gives the
// design path when it was accepted, otherwise a null string.
QString Dulmar::chooseDesign(int kind, const QString& designName)
{
    if (kind == 2) {
        while (m_values.hasChildNodes())
            m_values.removeChild(m_values.firstChild());
        return QString();
    }
    // Kind and design name come first, because loading the table picks its entries by kind and
    // runImport names the output after the design.
    m_kind = kind;
    m_designName = designName;
    if (!loadConverterTable()) {
        // Without a converter table the dialog offers no converter: its pages show no rows of the
        // form's own placeholder texts.
        m_dialog->importType->clear();
        slotImportTypeChanged(-1);
    }
    m_dialog->setWindowTitle(kind == 1 ? tr("Select Layout Design") : tr("Select Schematic Design"));
    if (m_dialog->exec() == QDialog::Accepted)
        return m_outputPath;
    return QString();
}

void Dulmar::slotImportSchematic()
{
    chooseDesign(0, QStringLiteral("qv1253"));
}

void Dulmar::slotImportLayout()
{
    chooseDesign(1, QStringLiteral("qv1253"));
}

// ---- project data -----------------------------------------------------------------------------

bool Dulmar::save(QDomElement& parent)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement settings = doc.createElement(QStringLiteral("Settings"));
    // The built-in choice "snf-file", which takes a finished file without a converter, is not
    // worth an entry; the layout below does the same with "bnf-file".
    if (!m_schematic[0].isEmpty() && m_schematic[0] != QLatin1String("snf-file")) {
        settings.setAttribute(QStringLiteral("snf"), m_schematic[0]);
        settings.setAttribute(QStringLiteral("sn"), m_schematic[1]);
        settings.setAttribute(QStringLiteral("sf"), m_schematic[2]);
    }
    if (!m_layout[0].isEmpty() && m_layout[0] != QLatin1String("bnf-file")) {
        settings.setAttribute(QStringLiteral("bnf"), m_layout[0]);
        settings.setAttribute(QStringLiteral("bn"), m_layout[1]);
        settings.setAttribute(QStringLiteral("bf"), m_layout[2]);
    }
    QVService<QViDatabase> db;
    if (!db)
        return true;
    const bool old = compareVersion(db->projectVersion(), versionStringToNumber(QStringLiteral("3.1.0.1"))) < 0;
    if (old || m_values.hasChildNodes())
        for (QDomNode n = m_values.firstChild(); !n.isNull(); n = n.nextSibling())
            settings.appendChild(doc.importNode(n, true));
    if (old || settings.hasChildNodes())
        parent.appendChild(settings);
    return true;
}

bool Dulmar::load(QDomElement& parent)
{
    // Without a parent element the current settings stay as they are. With one, everything is
    // replaced, and a missing Settings element leaves the choices and the remembered values empty.
    if (parent.isNull())
        return true;
    QDomElement settings;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        if (n.isElement() && n.toElement().tagName() == QLatin1String("Settings")) {
            settings = n.toElement();
            break;
        }
    auto attr = [&settings](const char* name) {
        return settings.hasAttribute(QString::fromLatin1(name)) ? settings.attribute(QString::fromLatin1(name)) : QString();
    };
    m_schematic[0] = attr("snf");
    m_schematic[1] = attr("sn");
    m_schematic[2] = attr("sf");
    m_layout[0] = attr("bnf");
    m_layout[1] = attr("bn");
    m_layout[2] = attr("bf");
    while (m_values.hasChildNodes())
        m_values.removeChild(m_values.firstChild());
    // Of several elements with the same converter name only the first is taken over, so m_values
    // starts with one entry per program. storeParameterValues keeps it that way.
    for (QDomElement e = settings.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        bool present = false;
        for (QDomElement v = m_values.firstChildElement(); !v.isNull() && !present; v = v.nextSiblingElement())
            present = v.tagName() == e.tagName();
        if (!present)
            m_values.appendChild(m_values.importNode(e, true));
    }
    return true;
}

// ---- converter table --------------------------------------------------------------------------

QString Dulmar::startupPath()
{
    QVService<QViMain> main;
    return main ? main->value(QStringLiteral("StartupPath")) : QString();
}

QString Dulmar::converterFolder()
{
    const QString folder = qEnvironmentVariable("VOV32");
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(folder));
}

// The two built-in choices and the "ext:" entries need no program and are offered in any case.
// Other entries need VOV32 to be set and their program to be an existing file in that folder.
bool Dulmar::isAvailable(const ImportMap& map)
{
    if (map.exe == QLatin1String("snf-file") || map.exe == QLatin1String("bnf-file") ||
        map.exe.startsWith(QLatin1String("ext:")))
        return true;
    // Without VOV32 no program converter is offered (the program is never looked for elsewhere).
    const QString folder = converterFolder();
    return !folder.isEmpty() && !map.exe.isEmpty() && QFileInfo(folder + QLatin1Char('/') + map.exe).isFile();
}

// The pair of name and format identifies a converter; the first match counts. The pointer leads
// into m_maps and is valid only until loadConverterTable clears the list, and it is null when the
// boxes match no entry.
const ImportMap* Dulmar::currentConverter() const
{
    const QString type = m_dialog->importType->currentText();
    const QString format = m_dialog->importFormat->currentText();
    for (const ImportMap& m : m_maps)
        if (m.name == type && m.format == format)
            return &m;
    return nullptr;
}

bool Dulmar::loadConverterTable()
{
    // The old table is dropped before the file is opened, so after a failure no converter of the
    // other kind can be picked by mistake.
    m_outputPath = QString();
    m_maps.clear();
    m_fileParms.clear();
    m_optionParms.clear();
    m_startupPath = startupPath();
    const QString path =
        QDir::toNativeSeparators(QDir::cleanPath(m_startupPath + QStringLiteral("/plugins/LayscopeExtractorCfg.xml")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QVPrompter::critical(nullptr, kCaption, tr("Cannot open file %1", "%1 = File").arg(path));
        return false;
    }
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(&file, &message, &line, &column)) {
        QVPrompter::critical(nullptr, kCaption,
                             tr("Parsing error for file %1\n%2 (line:%3, column: %4)",
                                "%1 = File, %2 = line number, %3 = column number")
                                 .arg(path, message)
                                 .arg(line)
                                 .arg(column));
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("LayscopeExtractors")) {
        QVPrompter::critical(nullptr, kCaption, tr("Corrupt or incorrect file %1", "%1 = File").arg(path));
        return false;
    }
    const QString tag = m_kind == 1 ? QStringLiteral("Layout") : QStringLiteral("Schematic");
    auto a = [](const QDomElement& e, const char* name) {
        const QString n = QString::fromLatin1(name);
        return e.hasAttribute(n) ? e.attribute(n) : QString();
    };
    // Reads only the elements of the current kind. Each parameter is stored with the name and
    // format of its converter, which is how the later steps find the ones that belong to it. A
    // missing attribute becomes a null string.
    for (QDomElement c = root.firstChildElement(tag); !c.isNull(); c = c.nextSiblingElement(tag)) {
        const ImportMap map{a(c, "name"), a(c, "format"), a(c, "filetype"), a(c, "optiontype"), a(c, "exe"),
                            a(c, "args"), a(c, "ext1"), a(c, "ext2"), a(c, "ext3")};
        m_maps.append(map);
        for (QDomElement p = c.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
            if (p.tagName() == QLatin1String("FileParm"))
                m_fileParms.append({map.name, map.format, a(p, "arg"), a(p, "id1"), a(p, "id2"), a(p, "id3"),
                                    a(p, "id4"), a(p, "check")});
            else if (p.tagName() == QLatin1String("OptionParm"))
                m_optionParms.append({map.name, map.format, a(p, "arg"), a(p, "id1"), a(p, "id2"), a(p, "id3"),
                                      a(p, "id4"), a(p, "id5"), a(p, "check")});
        }
    }
    // Several entries may share a name and differ in format; the name is listed once if at least
    // one of them is available.
    QStringList types;
    for (const ImportMap& m : std::as_const(m_maps))
        if (isAvailable(m) && !types.contains(m.name))
            types.append(m.name);
    m_dialog->importType->clear();
    m_dialog->importType->addItems(types);

    // The remembered choice is copied before the boxes are set, because slotImportFormatChanged
    // writes the boxes' current state back into the same strings.
    const QString* c = choice();
    QString program = c[0], type = c[1], format = c[2];
    // A choice with a program but no converter name is completed from the table: the first
    // available entry with that program gives the name.
    if (type.isEmpty())
        for (const ImportMap& m : std::as_const(m_maps))
            if (isAvailable(m) && m.exe == program) {
                type = m.name;
                break;
            }
    // A converter that is no longer offered is replaced by the standard entry of the kind,
    // together with its format.
    if (type.isEmpty() || !types.contains(type)) {
        type = m_kind == 1 ? QStringLiteral("Layscope Layout") : QStringLiteral("Layscope Schematic");
        format = m_kind == 1 ? QStringLiteral("BNF (*.bnf)") : QStringLiteral("SNF (*.snf)");
    }
    select(m_dialog->importType, type);
    // The order matters: the type slot fills the format box, and only then can the remembered
    // format be selected and its pages be set up.
    slotImportTypeChanged(m_dialog->importType->currentIndex());
    select(m_dialog->importFormat, format);
    slotImportFormatChanged(m_dialog->importFormat->currentIndex());
    restoreParameterValues();
    return true;
}

// Lists the formats of the chosen converter. The box is enabled only when there is a real choice,
// meaning two or more formats. It always goes on to slotImportFormatChanged, so the pages follow
// the type as well.
void Dulmar::slotImportTypeChanged(int)
{
    const QString type = m_dialog->importType->currentText();
    QStringList formats;
    for (const ImportMap& m : std::as_const(m_maps))
        if (m.name == type && isAvailable(m) && !formats.contains(m.format))
            formats.append(m.format);
    m_dialog->importFormat->clear();
    m_dialog->importFormat->addItems(formats);
    m_dialog->importFormat->setEnabled(formats.size() > 1);
    slotImportFormatChanged(m_dialog->importFormat->currentIndex());
}

// ---- pages ------------------------------------------------------------------------------------

LayscopeExtractorFilePage* Dulmar::filePage(int kind) const
{
    if (kind == 1)
        return m_file1;
    if (kind == 2)
        return m_file2;
    return nullptr;
}

// Gathers captions and default ticks for the rows of one converter from all its parameter entries.
// The label arrays must come in empty: a row is filled by the first entry that names it, and later
// ones for the same row are ignored. The ticks are reset here, so they are defined even without a
// converter.
void Dulmar::collectLabels(const ImportMap* map, QString fileLabels[4], bool fileTicks[4], QString optionLabels[5],
                           bool optionTicks[5]) const
{
    for (int i = 0; i < 4; ++i)
        fileTicks[i] = false;
    for (int i = 0; i < 5; ++i)
        optionTicks[i] = false;
    if (!map)
        return;
    for (const ImportMapFileParm& p : m_fileParms) {
        if (p.name != map->name || p.format != map->format)
            continue;
        const QString ids[] = {p.id1, p.id2, p.id3, p.id4};
        for (int n = 0; n < 4; ++n)
            if (fileLabels[n].isEmpty() && !ids[n].isEmpty()) {
                fileLabels[n] = tr0(ids[n].toUtf8().constData());
                fileTicks[n] = p.check == QLatin1String("1");
            }
    }
    for (const ImportMapOptionParm& p : m_optionParms) {
        if (p.name != map->name || p.format != map->format)
            continue;
        const QString ids[] = {p.id1, p.id2, p.id3, p.id4, p.id5};
        for (int n = 0; n < 5; ++n)
            if (optionLabels[n].isEmpty() && !ids[n].isEmpty()) {
                optionLabels[n] = tr0(ids[n].toUtf8().constData());
                optionTicks[n] = p.check == QLatin1String("1");
            }
    }
}

// Brings the pages in line with the chosen converter: picks them, sets captions, filters and
// default ticks, hides unused rows, and records the choice. Without a converter it falls back to
// the built-in program of the kind and file page 1, where all rows end up hidden for lack of
// captions.
void Dulmar::slotImportFormatChanged(int)
{
    const ImportMap* map = currentConverter();
    QString program = m_kind == 1 ? QStringLiteral("bnf-file") : QStringLiteral("snf-file");
    int fileKind = 1, optionKind = 0;
    QStringList items;
    if (map) {
        program = map->exe;
        fileKind = leadingNumber(map->filetype);
        // A missing or unreadable file type means page 1. For the options 0 is a valid page of its
        // own and stays.
        if (fileKind == 0)
            fileKind = 1;
        optionKind = leadingNumber(map->optiontype);
        items = argumentItems(map->args);
    }
    m_dialog->raiseFilePage(fileKind);
    m_dialog->raiseOptionPage(optionKind);

    QString fileLabels[4], optionLabels[5];
    bool fileTicks[4], optionTicks[5];
    collectLabels(map, fileLabels, fileTicks, optionLabels, optionTicks);

    if (LayscopeExtractorFilePage* page = filePage(fileKind)) {
        for (int n = 0; n < 4; ++n) {
            const QString label = fileLabels[n].isEmpty() ? QString() : fileLabels[n] + QLatin1Char(':');
            page->setCaption(n + 1, label);
            // Edit fields are emptied so that no value of the previous converter remains; values
            // remembered for this one are put back at the end.
            page->edit[n]->clear();
        }
        page->filter[0] = map ? map->ext1 : QString();
        page->filter[1] = map ? map->ext2 : QString();
        page->filter[2] = map ? map->ext3 : QString();
        page->tick(3)->setChecked(fileTicks[2]);
        page->tick(4)->setChecked(fileTicks[3]);
        page->hideRow1(fileLabels[0].isEmpty());
        page->hideRow2(fileLabels[1].isEmpty());
        page->hideRow3(fileLabels[2].isEmpty());
        page->hideRow4(fileLabels[3].isEmpty());
    } else if (fileKind == 3) {
        m_file3->note->setTitle(fileLabels[0]);
        QString note = fileLabels[1];
        // The table writes a line break as a backslash followed by n, two characters, which
        // becomes a break in the rich text.
        m_file3->text->setText(note.replace(QStringLiteral("\\n"), QStringLiteral("<br />")));
    }
    if (optionKind == 1 || optionKind == 2) {
        QCheckBox* const* boxes = optionKind == 1 ? m_option1->option : m_option2->option;
        for (int n = 0; n < 5; ++n) {
            boxes[n]->setText(optionLabels[n]);
            boxes[n]->setChecked(optionTicks[n]);
            boxes[n]->setHidden(optionLabels[n].isEmpty());
            if (optionKind == 2)
                m_option2->optionEdit[n]->setHidden(optionLabels[n].isEmpty() || n + 1 >= items.size() ||
                                                    !items[n + 1].contains(QLatin1String("[option]")));
        }
    }
    // The choice is recorded on each change, not just on import, so it also survives a cancelled
    // dialog.
    QString* c = choice();
    c[0] = program;
    c[1] = m_dialog->importType->currentText();
    c[2] = m_dialog->importFormat->currentText();
    const bool info = program.startsWith(QLatin1String("ext:"));
    // An "ext:" entry only informs and can be neither run nor logged. During a run the button
    // stays off even if the user switches the converter.
    m_dialog->importButton->setEnabled(!info && !m_converting);
    m_dialog->logViewButton->setEnabled(!info);
    // Has to come after the program was recorded, since the lookup goes by choice()[0], and after
    // the defaults were set, since stored values replace them.
    restoreParameterValues();
}

// The return value tells whether the row takes part in the command; the text comes through value,
// which is emptied first. On pages 1 and 2 a hidden row does not take part, nor does an unticked
// row 3 or 4. A shown row with an empty field does take part, with an empty value.
bool Dulmar::getFileParam(int kind, int row, QString& value) const
{
    value.clear();
    if (LayscopeExtractorFilePage* page = filePage(kind)) {
        if (row < 1 || row > 4 || page->isRowHidden(row))
            return false;
        if ((row == 3 || row == 4) && !page->tick(row)->isChecked())
            return false;
        const QString text = page->edit[row - 1]->text();
        value = text.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(text));
        return true;
    }
    if (kind == 3) {
        if (row == 1)
            value = m_file3->note->title();
        else if (row == 2)
            value = m_file3->text->text();
    }
    return false;
}

// A hidden option never counts as selected, even if its box is ticked. On page 2 the text is
// delivered for an unticked option too, so the caller must go by the return value.
bool Dulmar::getOptionParam(int kind, int row, QString& value) const
{
    if (row < 1 || row > 5)
        return false;
    if (kind == 1)
        return !m_option1->option[row - 1]->isHidden() && m_option1->option[row - 1]->isChecked();
    if (kind == 2) {
        if (m_option2->option[row - 1]->isHidden())
            return false;
        value = m_option2->optionEdit[row - 1]->text();
        return m_option2->option[row - 1]->isChecked();
    }
    return false;
}

// Counterpart of getFileParam for restoring. Rows 1 and 2 have no box, so the tick is used from
// row 3 on. A kind without a page is ignored.
void Dulmar::setFileParam(int kind, int row, const QString& text, bool tick)
{
    if (LayscopeExtractorFilePage* page = filePage(kind)) {
        if (row < 1 || row > 4)
            return;
        page->edit[row - 1]->setText(text);
        if (row >= 3)
            page->tick(row)->setChecked(tick);
    } else if (kind == 3) {
        if (row == 1)
            m_file3->note->setTitle(text);
        else if (row == 2)
            m_file3->text->setText(text);
    }
}

void Dulmar::setOptionParam(int kind, int row, const QString& text, bool tick)
{
    if (row < 1 || row > 5)
        return;
    if (kind == 1) {
        m_option1->option[row - 1]->setChecked(tick);
    } else if (kind == 2) {
        m_option2->option[row - 1]->setChecked(tick);
        m_option2->optionEdit[row - 1]->setText(text);
    }
}

// Replaces what is remembered for the current converter by the present contents of the pages. All
// rows of a page are written, hidden ones included, because restoreParameterValues finds the row
// by counting the elements and not by a stored number.
void Dulmar::storeParameterValues()
{
    const ImportMap* map = currentConverter();
    if (!map)
        return;
    choice()[0] = map->exe;
    // A program name that is no element name is not remembered, so the project file stays readable.
    if (!isXmlName(map->exe))
        return;
    const int fileKind = m_dialog->visibleFilePage();
    const int optionKind = m_dialog->visibleOptionPage();
    // The list follows changes of the document, so the entries are removed from the last to the
    // first; going forward would skip some.
    const QDomNodeList old = m_values.elementsByTagName(map->exe);
    for (int i = old.count() - 1; i >= 0; --i)
        old.item(i).parentNode().removeChild(old.item(i));
    QDomElement e = m_values.createElement(map->exe);
    m_values.appendChild(e);
    if (LayscopeExtractorFilePage* page = filePage(fileKind))
        for (int n = 1; n <= 4; ++n) {
            QDomElement f = m_values.createElement(QStringLiteral("FileParm"));
            // The attribute t holds the page kind, f the text and c the tick. Rows 1 and 2 have no
            // tick and get no c.
            f.setAttribute(QStringLiteral("t"), QString::number(fileKind));
            f.setAttribute(QStringLiteral("f"), page->edit[n - 1]->text());
            if (n >= 3)
                f.setAttribute(QStringLiteral("c"), page->tick(n)->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
            e.appendChild(f);
        }
    if (optionKind == 1 || optionKind == 2)
        for (int n = 1; n <= 5; ++n) {
            QDomElement o = m_values.createElement(QStringLiteral("OptionParm"));
            o.setAttribute(QStringLiteral("t"), QString::number(optionKind));
            if (optionKind == 2)
                o.setAttribute(QStringLiteral("o"), m_option2->optionEdit[n - 1]->text());
            const bool on = optionKind == 1 ? m_option1->option[n - 1]->isChecked() : m_option2->option[n - 1]->isChecked();
            o.setAttribute(QStringLiteral("c"), on ? QStringLiteral("1") : QStringLiteral("0"));
            e.appendChild(o);
        }
}

// Puts remembered values back into the pages. The first FileParm goes to row 1, the second to row
// 2 and so on, with a separate count for the options. The page is taken from the stored kind, and
// a missing number reads as 0, which matches no page with values.
void Dulmar::restoreParameterValues()
{
    const QString program = choice()[0];
    for (QDomElement e = m_values.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName() != program)
            continue;
        int fileRow = 1, optionRow = 1;
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            if (c.tagName() == QLatin1String("FileParm"))
                setFileParam(c.attribute(QStringLiteral("t")).toInt(), fileRow++, c.attribute(QStringLiteral("f")),
                             c.attribute(QStringLiteral("c")).toInt() != 0);
            else if (c.tagName() == QLatin1String("OptionParm"))
                setOptionParam(c.attribute(QStringLiteral("t")).toInt(), optionRow++, c.attribute(QStringLiteral("o")),
                               c.attribute(QStringLiteral("c")).toInt() != 0);
        }
    }
}

// ---- the run ----------------------------------------------------------------------------------

void Dulmar::runImport()
{
    if (!m_dialog)
        return;
    // One conversion at a time: a second job would write the same files, and its end could accept
    // the dialog for the other one.
    if (m_converting)
        return;
    // Stored before the checks, so the entered values are remembered even when the import cannot
    // start.
    storeParameterValues();
    m_dialog->logViewButton->setEnabled(true);
    {
        QVService<QViDatabase> db;
        if (!db) {
            QVPrompter::critical(nullptr, kCaption, tr("Please create or open a project."));
            return;
        }
        m_projectPath = db->projectPath();
    }
    const QString projectFolder = QDir::toNativeSeparators(QDir::cleanPath(m_projectPath));
    // An existing project folder must be writable, a missing one is created with its parents.
    // Either failure gives the same message.
    if (QFileInfo(projectFolder).isDir() ? !folderWritable(projectFolder) : !QDir().mkpath(projectFolder)) {
        QVPrompter::critical(nullptr, kCaption, tr("No write permission for project folder:\n%1", "%1 = project path").arg(projectFolder));
        return;
    }
    const QString temp = QDir::toNativeSeparators(QDir::cleanPath(QString::fromStdString(qvp::tempFolder())));
    if (!QFileInfo(temp).isDir()) {
        QVPrompter::critical(nullptr, kCaption, tr("Unable to write to temp folder (does not exist):\n%1", "%1 = temp path").arg(temp));
        return;
    }
    if (!folderWritable(temp)) {
        QVPrompter::critical(nullptr, kCaption, tr("No write permission for temp folder:\n%1", "%1 = temp path").arg(temp));
        return;
    }
    const ImportMap* found = currentConverter();
    if (!found)
        return;
    // Works on a copy, since the pointer leads into the list that a reload of the table clears.
    const ImportMap map = *found;
    const int fileKind = leadingNumber(map.filetype);
    const int optionKind = leadingNumber(map.optiontype);
    const QStringList items = argumentItems(map.args);

    m_args.clear();
    QString directory;
    for (const ImportMapFileParm& p : std::as_const(m_fileParms)) {
        if (p.name != map.name || p.format != map.format)
            continue;
        bool ok = false;
        int n = p.arg.toInt(&ok, 10);
        if (!ok)
            n = 0;
        QString value;
        // An entry for row 1 names the working folder: it makes no argument of its own but fills
        // [dir] and is passed to startProcess. Any other entry gives one argument, read from the
        // first of the rows 2, 3 and 4 that it names.
        if (!p.id1.isEmpty()) {
            getFileParam(fileKind, 1, directory);
        } else {
            const int row = !p.id2.isEmpty() ? 2 : !p.id3.isEmpty() ? 3 : !p.id4.isEmpty() ? 4 : 0;
            if (row) {
                ArgSelection s;
                s.arg = n;
                s.selected = getFileParam(fileKind, row, value);
                s.value = value;
                m_args.append(s);
            }
        }
    }
    // The option row is found by counting: the third OptionParm in a converter's run of entries
    // reads row 3. An entry whose arg lies outside 1 to 5 adds no argument but still uses up its
    // row. An entry of another converter restarts the count.
    int counter = 1;
    for (const ImportMapOptionParm& p : std::as_const(m_optionParms)) {
        if (p.name != map.name || p.format != map.format) {
            counter = 1;
            continue;
        }
        bool ok = false;
        int n = p.arg.toInt(&ok, 10);
        if (!ok)
            n = 0;
        if (n >= 1 && n <= 5) {
            QString value;
            ArgSelection s;
            s.arg = n;
            s.selected = getOptionParam(optionKind, counter, value);
            s.value = optionKind == 2 ? value : QString();
            m_args.append(s);
        }
        ++counter;
    }

    // The built-in choices convert nothing. The file named in row 2 becomes the result itself and
    // the dialog is accepted at once.
    if (map.exe == QLatin1String("snf-file") || map.exe == QLatin1String("bnf-file")) {
        const QString input = m_file1->edit[1]->text();
        if (!input.isEmpty()) {
            m_outputPath = QDir::toNativeSeparators(QDir::cleanPath(input));
            m_dialog->finished();
        } else {
            QVPrompter::critical(nullptr, kCaption, tr("Please enter a %1 input file", "%1 = Name of the converter").arg(map.name));
        }
        return;
    }

    // The design name must form a single file name in the project folder, so separators and
    // characters that file systems refuse become underscores: "a/b:c" gives "a_b_c".
    QString design = m_designName;
    for (const QChar c : QStringLiteral("/\\:?*<>|\""))
        design.replace(c, QLatin1Char('_'));
    m_outputPath = QDir::toNativeSeparators(QDir::cleanPath(projectFolder + QLatin1Char('/') + design +
                                                            (m_kind == 1 ? QStringLiteral(".bnf") : QStringLiteral(".snf"))));
    m_logPath = m_outputPath + QStringLiteral(".log");
    {
        // The staging file lies beside the design and keeps its extension: for "qv1253.snf" it is
        // ".qv1253.import.snf", and the log is "qv1253.snf.log".
        const QFileInfo output(m_outputPath);
        m_stagingPath = QDir::toNativeSeparators(output.path() + QStringLiteral("/.") + output.completeBaseName() +
                                                 QStringLiteral(".import.") + output.suffix());
    }

    // The command: the program found by the availability check, then every word of every included
    // argument item as one argument (values in whole); words holding a double quote are refused.
    QString command;
    if (!appendCommandWord(command, converterFolder() + QLatin1Char('/') + map.exe, kCaption))
        return;
    // Counts from 1 to match the arg numbers of the table. An item with no parameter tied to it is
    // always included, one whose parameter is not selected is left out whole. If several
    // parameters name the same item, the first decides.
    for (int i = 1; i <= items.size(); ++i) {
        const ArgSelection* choiceOf = nullptr;
        for (const ArgSelection& s : std::as_const(m_args))
            if (s.arg == i) {
                choiceOf = &s;
                break;
            }
        if (choiceOf && !choiceOf->selected)
            continue;
        const QString value = choiceOf ? choiceOf->value : QString();
        // The item is split before the placeholders are filled, so a value with spaces stays one
        // argument: "-i [file]" with "/my work/a.sch" gives the two words -i and /my work/a.sch.
        for (QString word : items[i - 1].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word that the template gives as a name must stay a name: one that came to begin with
            // '-' from a value or a folder would be read as an option by the converter.
            const bool templateOption = word.startsWith(QLatin1Char('-'));
            if (!value.isEmpty())
                for (const char* p : {"[dir]", "[id]", "[file]", "[option]"})
                    word.replace(QLatin1String(p), value);
            // Reached by a [dir] that the item's own value has not filled already; it then stands
            // for the folder from row 1.
            word.replace(QLatin1String("[dir]"), directory);
            word.replace(QLatin1String("[temp]"), temp);
            word.replace(QLatin1String("[log]"), m_logPath);
            word.replace(QLatin1String("[output]"), m_stagingPath);
            if (!templateOption && commandWordRefused(word)) {
                QVPrompter::warning(nullptr, kCaption, commandWordRefusedText(word));
                return;
            }
            if (!appendCommandWord(command, word, kCaption))
                return;
        }
    }
    const QString caption = m_kind == 1
                                ? tr("Converting '%1' design to Layscope Layout", "%1 = Name of the converter").arg(map.name)
                                : tr("Converting '%1' design to Layscope Schematic", "%1 = Name of the converter").arg(map.name);
    writeLog(0, caption, false);

    // The process service first: without it nothing is deleted and nothing starts. The earlier
    // design stays until a run replaced it; the log is that of the latest run.
    QVService<QViMainProcessAdv> process;
    if (!process)
        return;
    // A staging file left by an earlier run must go, or takeConvertedDesign could take it for the
    // result of this one.
    QFile::remove(m_stagingPath);
    QFile::remove(m_logPath);
    m_console.clear();
    // The slots are given as text with the leading 1 that Qt's SLOT macro puts there. Their names
    // and parameter types must match the members exactly; the compiler does not notice a slot that
    // was renamed.
    m_jobId = process->startProcess(m_dialog, directory, command, this, "1OnFinished(QVmJob *, const QString &, int)",
                                    "1OnExecStdout(QVmJob *, const QString &)",
                                    "1OnExecStderr(QVmJob *, const QString &)", 0x20407, caption);
    // Job number 0 means that nothing was started. The flag is then left unset and the import
    // button stays usable for another try.
    if (m_jobId != 0) {
        m_converting = true;
        m_dialog->importButton->setEnabled(false);
    }
}

// Moves the staging file over the design and returns an empty string on success, otherwise the
// text of the fault. A missing or empty staging file counts as a fault even though the converter
// reported success, and the earlier design is then left untouched.
QString Dulmar::takeConvertedDesign()
{
    const QFileInfo staged(m_stagingPath);
    if (!staged.isFile() || staged.size() == 0) {
        QFile::remove(m_stagingPath);
        return tr("The converter wrote no design file '%1'").arg(m_outputPath);
    }
    // Put over the design as every writer replaces its output: refused for a folder or a FIFO in
    // its place, a linked design stays a link, the file's permissions are kept.
    std::string reason;
    if (!qvp::moveFileOver(QFile::encodeName(m_stagingPath).toStdString(), QFile::encodeName(m_outputPath).toStdString(),
                           &reason))
        return tr("The design file '%1' cannot be replaced: %2").arg(m_outputPath, QString::fromStdString(reason));
    return QString();
}

void Dulmar::appendJobOutput(int jobId, const QString& text)
{
    if (QVService<QViMainJobEx> jobs; jobs)
        jobs->appendOutput(jobId, text);
}

// The output goes to the job's display and is also collected for viewlog, which shows it when the
// run left no log file. A line end is added after each piece.
void Dulmar::OnExecStdout(QVmJob*, const QString& text)
{
    appendJobOutput(m_jobId, text);
    m_console += text + QLatin1Char('\n');
}

void Dulmar::OnExecStderr(QVmJob*, const QString&) {}

// Ends the run that runImport started and makes the next one possible. Exit codes 0 and 3 both
// count as success, provided the design could be taken over: code 3 with a filled staging file
// succeeds, code 0 without one fails, and any other code discards what was written.
void Dulmar::OnFinished(QVmJob*, const QString& message, int exitCode)
{
    m_converting = false;
    if (m_dialog)
        m_dialog->importButton->setEnabled(true);
    // A run succeeds when the converter says so and its design file holds something; a failed run
    // keeps the earlier design as it was.
    QString fault;
    if (exitCode == 0 || exitCode == 3)
        fault = takeConvertedDesign();
    else
        QFile::remove(m_stagingPath);
    if ((exitCode == 0 || exitCode == 3) && fault.isEmpty()) {
        writeLog(0, tr("Conversion successful"), false);
        writeLog(0, message, true);
        // Accepting the dialog lets chooseDesign return m_outputPath to its caller.
        if (!m_outputPath.isEmpty() && m_dialog)
            m_dialog->finished();
    } else {
        writeLog(2, tr("Conversion failed: Please view the log file for details"), false);
        writeLog(2, message, true);
        if (!fault.isEmpty())
            writeLog(2, fault, true);
        // Cleared so that no path of a failed run is left behind. The dialog stays open, and the
        // user can read the log or try again.
        m_outputPath = QString();
    }
}

// Kind 1 writes in yellow, kind 2 in red, both with bold text; any other kind writes plain black.
// With noTime set the time is left out, which suits lines that continue the one before. Without
// the log service the message is dropped.
void Dulmar::writeLog(int kind, const QString& text, bool noTime)
{
    QVService<QViMainLogview> log;
    if (!log)
        return;
    const QString time = noTime ? QString() : QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ");
    // The line is written as HTML, so characters such as angle brackets in a converter's message
    // have to be escaped to appear as text.
    const QString escaped = text.toHtmlEscaped();
    QString line;
    if (kind == 1 || kind == 2)
        line = QStringLiteral("<font color=\"%1\">%2<b>%3</b></font><font color=\"#000000\"></font>")
                   .arg(kind == 1 ? QStringLiteral("#AFAF00") : QStringLiteral("#EF0000"), time, escaped);
    else
        line = QStringLiteral("<font color=\"#000000\">%1%2</font>").arg(time, escaped);
    log->write(QStringLiteral("Output"), line);
}
