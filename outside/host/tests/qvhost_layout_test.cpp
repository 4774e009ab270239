// The layout table: every page, dialog and module window of the build's plug-ins, as qvhost shows
// them at scale 1 and 2 on a project of long (60 to 120 characters), non-ASCII board, part, model
// and net names with 45 parts: the layout check finds no name cut (an elided one shows whole as its
// tip where the view says it elides) and no window larger than its screen, and every picture is as
// large as the check says. What a plug-in shows comes from the build's own lists: the plug-ins
// (build/outside/host/plugins.txt), their types' wizard pages and actions (qvhost --types), the
// project tree's item actions (--tree), their preferences pages; the few module actions that no list
// names are rows of kModuleActions. A plug-in that shows nothing the table knows of fails, so one
// added later cannot be left out. The check itself is shown blind to nothing on a real module window:
// a cell planted cut and a window planted wider than the screen are caught.
#include "buildplugins.h"

#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {


// Module actions of the menus, which no list of the host names, with the application they work on
// (the OPT file creation needs one with a SENTHIK file).
const std::map<QString, std::vector<std::pair<QString, QString>>> kModuleActions = {
    {"drenmik", {{"Drenmik:Jorvel", "Flash1"}}},
    {"dulmar", {{"Dulmar:ImportLayout", "Act"}, {"Dulmar:ImportSchematic", "Act"}}},
    {"sarvik", {{"Sarvik:ShowSarvik", "Act"}}},
};

// Modules that show no window of their own, and why.
const std::map<QString, QString> kWindowless = {
    {"ferolt", "its run actions hand the run to the application's own plug-in, whose dialogs have rows"},
};

// Actions that run or generate: what they show is the execution dialog, which --execute opens.
const QStringList kRunActions = {"Execute", "Infra", "ReExecute", "ReInfra", "Generate", "UpdateInfra"};

// ---- the project ---------------------------------------------------------------------------------

// A name of 60 to 120 characters made of words with non-ASCII letters.
QString longName(const QString& prefix, int i, const QStringList& words)
{
    static const int lengths[] = {60, 75, 90, 105, 120};
    const int length = lengths[i % 5];
    QString name = prefix;
    for (int k = 0; name.size() < length; ++k)
        name += QLatin1Char('_') + words.at((i + k) % words.size());
    return name.left(length);
}

constexpr int kBoards = 9;
constexpr int kPartsPerBoard = 5; // 45 parts

const QStringList kBoardWords = {"Hauptplatine", "Überwachung", "Spannungsversorgung", "Größenmessung", "Prüfstand",
                                 "Kühlkörper",   "Señal",       "Ausgangsstufe",       "Rückwand",      "Fühler"};
const QStringList kPartWords = {"Speicherbaustein", "für",     "Konfigurationsdaten", "Ölpumpe",   "Zähler",
                                "Schalter",         "Données", "Mémoire",             "Steuerung", "Übertragung"};
const QStringList kModelWords = {"AM29LV160", "Flash", "Wortbreite", "Größe", "Baustein", "Flächenspeicher", "Décodeur"};

QString boardName(int b)
{
    return longName(QStringLiteral("B%1").arg(b), b, kBoardWords);
}
QString partName(int b, int p)
{
    return longName(QStringLiteral("U%1").arg(p + 1), b * kPartsPerBoard + p, kPartWords);
}
QString modelName(int i)
{
    return longName(QStringLiteral("M%1").arg(i), i, kModelWords);
}
QString netName(int b, int n)
{
    return longName(QStringLiteral("N%1").arg(n), b + n, kBoardWords + kPartWords);
}

// The boards: every part offers a memory element (flash, SRAM, or a NAND device of two long
// subdevices), carries VORA channels and is modelled by an IEEE 1532 description; three nets a board.
QString boardsXml()
{
    static const char* const types[] = {"Flash", "SRAM", "NAND"};
    QString xml;
    for (int b = 0; b < kBoards; ++b) {
        xml += QStringLiteral("<Board id=\"%1\">\n").arg(boardName(b));
        for (int p = 0; p < kPartsPerBoard; ++p) {
            const int i = b * kPartsPerBoard + p;
            const QString type = QLatin1String(types[i % 3]);
            xml += QStringLiteral("  <Part name=\"%1\" model=\"%2\" vora=\"yes\">\n").arg(partName(b, p), modelName(i));
            const QStringList subdevices = type == QLatin1String("NAND")
                                               ? QStringList{"Bänke_A_oberer_Speicherbereich_für_Daten",
                                                             "Bänke_B_unterer_Speicherbereich_für_Programm"}
                                               : QStringList{QString()};
            for (const QString& subdevice : subdevices)
                xml += QStringLiteral("    <Memory subdevice=\"%1\" type=\"%2\" bits=\"16\">"
                                      "<Mode name=\"Wortzugriff_16_Bit_Überlappend\" value=\"w\" flags=\"0\"/>"
                                      "<Mode name=\"Bytezugriff\" value=\"b\" flags=\"0\"/>"
                                      "<Pin nr=\"1\" id=\"A0\"/><Pin nr=\"2\" id=\"CE_N\"/></Memory>\n")
                           .arg(subdevice, type);
            xml += QStringLiteral("  </Part>\n");
        }
        for (int n = 0; n < 3; ++n)
            xml += QStringLiteral("  <Net name=\"%1\" bscan=\"yes\"/>\n").arg(netName(b, n));
        xml += QStringLiteral("</Board>\n");
    }
    return xml;
}

// data/layout_project.xml with its names filled in and the current application.
QString projectXml(const QString& current)
{
    QFile in(QStringLiteral(QV_SOURCE_DIR "/tests/data/layout_project.xml"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(in.readAll()).replace(QStringLiteral("@CURRENT@"), current);
    xml.replace(QStringLiteral("@BOARDS@"), boardsXml());
    static const QRegularExpression token(QStringLiteral("@(BOARD|PART|MODEL|NET):(\\d+)(?::(\\d+))?@"));
    QString out;
    qsizetype from = 0;
    for (auto it = token.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += xml.mid(from, m.capturedStart() - from);
        const int a = m.captured(2).toInt(), b = m.captured(3).toInt();
        const QString kind = m.captured(1);
        out += kind == QLatin1String("BOARD") ? boardName(a)
               : kind == QLatin1String("PART") ? partName(a, b)
               : kind == QLatin1String("MODEL") ? modelName(a)
                                                 : netName(a, b);
        from = m.capturedEnd();
    }
    return out + xml.mid(from);
}

// The application of each record class in the project.
std::map<QString, QString> applicationsByClass()
{
    std::map<QString, QString> apps;
    static const QRegularExpression record(QStringLiteral("<Record class=\"([^\"]+)\" id=\"([^\"]+)\""));
    for (auto it = record.globalMatch(projectXml(QStringLiteral("none"))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        apps.emplace(m.captured(1), m.captured(2));
    }
    return apps;
}

// ---- qvhost --------------------------------------------------------------------------------------

struct HostRun {
    int exitCode = -1;
    QString output; // standard output
    QString errors; // standard error, apart: its lines never fall into a line of the output
};

// A folder with a plug-in folder holding one plug-in of the build, and the project folder with the
// parts' IEEE 1532 descriptions.
class Workspace {
public:
    explicit Workspace(const QString& module)
    {
        EXPECT_TRUE(work.isValid());
        // (QV_LAYOUT_TABLE_ROWS lists the rows as they run and keeps their pictures.)
        if (qEnvironmentVariableIsSet("QV_LAYOUT_TABLE_ROWS")) {
            work.setAutoRemove(false);
            std::printf("pictures in %s\n", work.path().toUtf8().constData());
        }
        QDir(work.path()).mkpath(QStringLiteral("plugins"));
        QDir(work.path()).mkpath(QStringLiteral("p"));
        QFile::link(QStringLiteral(QV_BINARY_DIR "/lib"), work.filePath(QStringLiteral("lib")));
        QFile::link(QStringLiteral(QV_BINARY_DIR "/plugins/lib%1.so").arg(module),
                    work.filePath(QStringLiteral("plugins/lib%1.so").arg(module)));
        for (int i = 0; i < kBoards * kPartsPerBoard; ++i)
            QFile::link(QStringLiteral(QV_SOURCE_DIR "/../../tests/data/isc1532/isccpld.bsd"),
                        work.filePath(QStringLiteral("p/%1.bsd").arg(modelName(i))));
    }
    // qvhost on the project with `current` as the current application, at the scale factor.
    HostRun qvhost(const QString& current, int scale, const QStringList& args)
    {
        const QString project = work.filePath(QStringLiteral("p/project.xml"));
        QFile f(project);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(projectXml(current).toUtf8());
        f.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        env.insert(QStringLiteral("FAKEEXEC"), QStringLiteral(QV_BINARY_DIR "/bin/fakeexec"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work.path());
        process.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                      QStringList{"--plugins", work.filePath(QStringLiteral("plugins")), "--project", project, "--quiet"} +
                          args);
        HostRun run;
        // a guard against a qvhost that waits for a person, not a measure of its speed
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "qvhost did not end: " << args.join(QLatin1Char(' ')).toStdString();
        }
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        run.errors = QString::fromUtf8(process.readAllStandardError());
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return run;
    }
    QTemporaryDir work;
};

QStringList linesStarting(const QString& text, const QString& start)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(start))
            lines.append(line);
    return lines;
}

// One window of the table: what qvhost is asked to show, with which application current. Its
// pictures go into a folder of its own.
struct Row {
    QString what;
    QString current;
    QStringList args; // "@DIR@" stands for the row's picture folder
    bool action = false; // an action: a dialog or a view, whichever it shows
};

// The rows of one plug-in, from what qvhost lists of it.
std::vector<Row> rowsOf(const QString& module, Workspace& ws)
{
    const std::map<QString, QString> apps = applicationsByClass();
    std::vector<Row> rows;
    const HostRun listing = ws.qvhost(QStringLiteral("Act"), 1, {"--register", "--types", "--tree"});
    EXPECT_EQ(listing.exitCode, 0) << (listing.errors + listing.output).toStdString();
    // Its types: wizard pages (new and modified applications), the execution dialogs, other actions.
    static const QRegularExpression typeLine(QStringLiteral("^type: (\\S+) module=(\\S+) "));
    for (const QString& line : linesStarting(listing.output, QStringLiteral("type: "))) {
        const QRegularExpressionMatch m = typeLine.match(line);
        if (!m.hasMatch() || m.captured(2).compare(module, Qt::CaseInsensitive) != 0)
            continue;
        const QString type = m.captured(1), owner = m.captured(2);
        const auto app = apps.find(type);
        EXPECT_NE(app, apps.end()) << "data/layout_project.xml holds no application of the type " << type.toStdString()
                                   << " of " << module.toStdString() << ": give it one";
        if (app == apps.end())
            continue;
        const auto pages = [&](const char* property) {
            const QStringList lines = linesStarting(listing.output, QStringLiteral("property: %1 %2=[").arg(type, QLatin1String(property)));
            if (lines.isEmpty())
                return QStringList();
            const QString list = lines.first().section(QLatin1Char('['), 1).chopped(1);
            return list.split(QLatin1Char(','), Qt::SkipEmptyParts);
        };
        QStringList all = pages("Wizard");
        for (const QString& page : pages("WizardModify"))
            if (!all.contains(page))
                all.append(page);
        for (const QString& page : pages("Wizard"))
            rows.push_back({QStringLiteral("page '%1' of a new %2").arg(page, type), app->second,
                            {"--wizard", owner + ':' + page, "--new", "Fresh", "--png", "@DIR@/page.png", "--controls", "--layout"}});
        for (const QString& page : all)
            rows.push_back({QStringLiteral("page '%1' of %2").arg(page, app->second), app->second,
                            {"--wizard", owner + ':' + page, "--modify", app->second, "--png", "@DIR@/page.png", "--controls", "--layout"}});
        const QStringList actions = linesStarting(listing.output, QStringLiteral("action: %1 ").arg(type));
        const auto has = [&](const QString& id) {
            return std::any_of(actions.begin(), actions.end(),
                               [&](const QString& a) { return a.startsWith(QStringLiteral("action: %1 %2=").arg(type, id)); });
        };
        const QStringList dialog{"--dialog-png", "@DIR@/dialog.png", "--controls", "--layout"};
        const QStringList expanded{"--press", "Options", "--press", "Details"};
        if (has(QStringLiteral("Execute"))) {
            rows.push_back({QStringLiteral("execution dialog of %1").arg(app->second), app->second,
                            QStringList{"--execute", app->second} + dialog});
            rows.push_back({QStringLiteral("execution dialog of %1 with its options and details").arg(app->second),
                            app->second, QStringList{"--execute", app->second} + dialog + expanded});
        }
        if (has(QStringLiteral("Infra")))
            rows.push_back({QStringLiteral("infrastructure dialog of %1 with its options and details").arg(app->second),
                            app->second, QStringList{"--execute", app->second, "--infra"} + dialog + expanded});
        for (const QString& a : actions) {
            const QString id = a.section(QLatin1Char(' '), 2).section(QLatin1Char('='), 0, 0);
            if (!kRunActions.contains(id))
                rows.push_back({QStringLiteral("action %1 of %2").arg(id, app->second), app->second,
                                {"--register", "--action", owner + ':' + id, "--dialog-png", "@DIR@/dialog.png",
                                 "--view-png", "@DIR@/view.png", "--controls", "--layout"},
                                true});
        }
    }
    // The project tree's item actions (deleting ones left out: they only ask).
    static const QRegularExpression itemLine(QStringLiteral("^item \\d+ (\\S*) (\\S+):(\\S+) "));
    static const QRegularExpression actionLine(QStringLiteral("^action (\\S+):(\\S+) (\\S+) "));
    std::map<QString, QString> itemApps; // item type -> its application
    for (const QString& line : linesStarting(listing.output, QStringLiteral("item "))) {
        const QRegularExpressionMatch m = itemLine.match(line);
        if (m.hasMatch() && m.captured(2).compare(module, Qt::CaseInsensitive) == 0)
            itemApps.emplace(m.captured(3), m.captured(1).split(QLatin1Char('/'), Qt::SkipEmptyParts).value(1));
    }
    for (const QString& line : linesStarting(listing.output, QStringLiteral("action "))) {
        const QRegularExpressionMatch m = actionLine.match(line);
        if (!m.hasMatch() || m.captured(1).compare(module, Qt::CaseInsensitive) != 0 ||
            m.captured(3).startsWith(QLatin1String("Delete")) || kRunActions.contains(m.captured(3)))
            continue;
        const QString app = itemApps.count(m.captured(2)) ? itemApps.at(m.captured(2)) : QString();
        rows.push_back({QStringLiteral("item action %1 of %2").arg(m.captured(3), app), app,
                        {"--register", "--action", m.captured(1) + ':' + m.captured(3), "--dialog-png", "@DIR@/dialog.png",
                         "--view-png", "@DIR@/view.png", "--controls", "--layout"},
                        true});
    }
    if (const auto it = kModuleActions.find(module); it != kModuleActions.end())
        for (const auto& [action, current] : it->second)
            rows.push_back({QStringLiteral("menu action %1").arg(action), current,
                            {"--register", "--action", action, "--dialog-png", "@DIR@/dialog.png", "--view-png",
                             "@DIR@/view.png", "--controls", "--layout"},
                            true});
    // Its page of the preferences dialog, if it has one.
    const HostRun settings = ws.qvhost(QStringLiteral("Act"), 1, {"--settings-page", module, "--png", ws.work.filePath("probe.png")});
    if (!settings.errors.contains(QStringLiteral("has no preferences page")))
        rows.push_back({QStringLiteral("preferences page"), QStringLiteral("Act"),
                        {"--settings-page", module, "--png", "@DIR@/page.png", "--controls", "--layout"}});
    return rows;
}

// qvhost's own lines that tell of a failure (not the counts it prints).
QStringList failureLines(const QString& output)
{
    QStringList failures;
    for (const QString& line : linesStarting(output, QStringLiteral("qvhost: ")))
        if (!line.contains(QLatin1String(" plug-in(s) loaded from ")) && !line.contains(QLatin1String(" started ")) &&
            !line.contains(QLatin1String("applyPage(")))
            failures.append(line);
    return failures;
}

// One row at one scale: shown, checked, and its pictures measured.
void checkRow(Workspace& ws, const Row& row, int scale, int number)
{
    SCOPED_TRACE(QStringLiteral("%1 at scale %2").arg(row.what).arg(scale).toStdString());
    const QString dir = ws.work.filePath(QStringLiteral("rows/%1-%2").arg(number).arg(scale));
    ASSERT_TRUE(QDir().mkpath(dir));
    QStringList args = row.args;
    for (QString& a : args)
        a.replace(QStringLiteral("@DIR@"), dir);
    const HostRun run = ws.qvhost(row.current, scale, args);
    const std::string output = (run.errors + run.output).toStdString();
    // An action shows a dialog or a view: the picture of the other one is missing, which is then
    // all that fails.
    QStringList failures = failureLines(run.errors + run.output);
    const qsizetype all = failures.size();
    if (row.action)
        failures.removeIf([](const QString& line) {
            return line.contains(QLatin1String("no active view was saved")) ||
                   line.contains(QLatin1String("no dialog of the actions was saved"));
        });
    EXPECT_EQ(failures.join(QLatin1Char('\n')).toStdString(), "") << output;
    EXPECT_EQ(run.exitCode, failures.size() == all ? 0 : 1) << output;
    // (A build with the sanitizers: none of them spoke.)
    EXPECT_FALSE(run.errors.contains(QStringLiteral("runtime error:")) || run.errors.contains(QStringLiteral("Sanitizer")))
        << output;
    EXPECT_EQ(linesStarting(run.output, QStringLiteral("layout: ")).join(QLatin1Char('\n')).toStdString(), "") << output;
    EXPECT_FALSE(run.output.contains(QStringLiteral("not released"))) << output;
    const QStringList pictures = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files);
    EXPECT_FALSE(pictures.isEmpty()) << "nothing was shown\n" << output;
    // A details button that shows opened its dialog.
    if (args.contains(QStringLiteral("Details")) &&
        QRegularExpression(QStringLiteral("control: Details QPushButton \\S+ \\S+ shown enabled")).match(run.output).hasMatch()) {
        EXPECT_TRUE(pictures.contains(QStringLiteral("dialog-Details.png"))) << output;
    }
    // Each picture (in the screen's own pixels) is as large as the window the check measured, which
    // fits a 1920 x 1080 screen at scale 1 (and a screen of twice that at scale 2).
    for (const QString& picture : pictures) {
        const QImage image(dir + QLatin1Char('/') + picture);
        EXPECT_LE(image.width(), 1920 * scale) << picture.toStdString();
        EXPECT_LE(image.height(), 1080 * scale) << picture.toStdString();
    }
}

class LayoutTable : public ::testing::TestWithParam<std::string> {};

TEST_P(LayoutTable, EveryWindowShowsItsNamesWholeWithinTheScreenAtScaleOneAndTwo)
{
    const QString module = QString::fromStdString(GetParam());
    if (kTestModules.contains(module))
        GTEST_SKIP() << module.toStdString() << " is a module of other tests";
    Workspace ws(module);
    const std::vector<Row> rows = rowsOf(module, ws);
    ASSERT_FALSE(HasFailure());
    if (const auto why = kWindowless.find(module); why != kWindowless.end()) {
        EXPECT_TRUE(rows.empty()) << module.toStdString() << " shows windows now: take it out of kWindowless";
        GTEST_SKIP() << module.toStdString() << " shows no window: " << why->second.toStdString();
    }
    ASSERT_FALSE(rows.empty()) << module.toStdString() << " shows nothing the table knows of: give it a row";
    for (int scale : {1, 2})
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (qEnvironmentVariableIsSet("QV_LAYOUT_TABLE_ROWS"))
                std::printf("row %zu at scale %d: %s\n", i, scale, rows[i].what.toUtf8().constData());
            checkRow(ws, rows[i], scale, static_cast<int>(i));
        }
}

INSTANTIATE_TEST_SUITE_P(BuildPlugins, LayoutTable, ::testing::ValuesIn(buildPlugins()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The check on a real module window, the I/O configuration editor of 45 devices: clean as it opens
// (its cells ask for room around their texts, which is no need), then a cell planted cut (the usage
// type's column squeezed as far as it goes) and the window planted wider than its screen are each
// caught, and the pictures show what the check says: less of the cell's text, a wider window.
TEST(LayoutTablePlants, ACutCellAndAWideWindowAreCaught)
{
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    static QApplication app(argc, argv);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath(QStringLiteral("project.xml"));
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(projectXml(QStringLiteral("Infra1")).toUtf8());
    f.close();
    QVScriptedPrompter prompter;
    qvhost::QVHost host;
    ASSERT_TRUE(host.loadPlugin(QStringLiteral(QV_BINARY_DIR "/plugins/libyarmid.so"))) << host.lastError().toStdString();
    host.registerModules();
    ASSERT_TRUE(host.loadProject(project)) << host.lastError().toStdString();
    ASSERT_TRUE(host.triggerAction(QStringLiteral("Yarmid"), QStringLiteral("OpenEditor"))) << host.lastError().toStdString();
    QWidget* editor = host.activeView();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(qvhost::QVHost::saveWidgetPng(editor, work.filePath(QStringLiteral("editor.png"))));
    EXPECT_EQ(qvhost::QVHost::layoutFaults(editor).join(QLatin1Char('\n')).toStdString(), "");

    auto* tabs = editor->findChild<QTabWidget*>(QStringLiteral("voltageTabWidget"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), kBoards * kPartsPerBoard);
    auto* usage = tabs->currentWidget()->findChild<QTableWidget*>(QStringLiteral("voltageUsageTable"));
    ASSERT_NE(usage, nullptr);
    // The dark pixels of the cell's text in the table's picture.
    const auto ink = [usage] {
        const QImage image = usage->viewport()->grab().toImage();
        const QRect cell = usage->visualRect(usage->model()->index(0, 1)) & image.rect();
        int dark = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    const int whole = ink();
    const int type = usage->horizontalHeader()->sectionSize(1);
    usage->horizontalHeader()->resizeSection(1, 6);
    const QString cut = qvhost::QVHost::layoutFaults(editor).join(QLatin1Char('\n'));
    EXPECT_TRUE(cut.contains(QStringLiteral("cut: voltageUsageTable VoltageUsageTable item 'Analog' (row 0, column 1)")))
        << cut.toStdString();
    // ... and the picture shows less of "Analog" than the whole cell did.
    EXPECT_GT(whole, 0);
    EXPECT_LT(ink(), whole);
    usage->horizontalHeader()->resizeSection(1, type);
    EXPECT_EQ(ink(), whole);

    editor->resize(2400, editor->height());
    const QString wide = qvhost::QVHost::layoutFaults(editor).join(QLatin1Char('\n'));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("window: \\S+ YarmidWindow is 2400x\\d+, larger than its screen 1920x1080"))
                    .match(wide)
                    .hasMatch())
        << wide.toStdString();
    ASSERT_TRUE(qvhost::QVHost::saveWidgetPng(editor, work.filePath(QStringLiteral("wide.png"))));
    EXPECT_GT(QImage(work.filePath(QStringLiteral("wide.png"))).width(), 1920);
    EXPECT_LE(QImage(work.filePath(QStringLiteral("editor.png"))).width(), 1920);
}

} // namespace
