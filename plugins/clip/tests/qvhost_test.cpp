// The module libZudo.so loaded by the host program: registration, generation of an application of
// a loaded project, and the generation page driven as the host's wizard does.
#include "zudotestsupport.h"

#include <QImage>
#include <QProcess>

#include <functional>

using namespace zudo;

namespace {

struct HostRun {
    // Stays -1 when the host cannot be started or runs past the time limit, so a caller's check
    // for 0 or 1 fails.
    int exitCode = -1;
    QString output;
};

// Runs the built host program to its end, with the plugin directory and --quiet ahead of the
// caller's arguments. Stderr is merged into stdout, so a test can search one text.
HostRun runHost(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                  QStringList{"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--quiet"} + arguments);
    HostRun run;
    // Waits at most 60 s; on a timeout the QProcess destructor kills the host, so it does not
    // outlive the call.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// Keeps the output order. Callers compare whole lists, so a missing, extra or reordered line
// fails, and so does a longer type name that begins the same way.
QStringList linesStarting(const QString& output, const QString& prefix)
{
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            lines.append(line);
    return lines;
}

} // namespace

TEST_F(ZudoTest, TheHostRegistersTheTypeWithItsWizardPropertiesActionsAndIcon)
{
    const HostRun run = runHost({"--register", "--types", "--calls"});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(linesStarting(run.output, "type: AppActiveTest"), QStringList{"type: AppActiveTest module=Zudo icon=16x16"});
    EXPECT_EQ(linesStarting(run.output, "property: AppActiveTest"),
              (QStringList{"property: AppActiveTest Wizard=[]", "property: AppActiveTest WizardProxyPage=settings",
                           "property: AppActiveTest Category=[MeasureControl]", "property: AppActiveTest moduleName=Zudo",
                           "property: AppActiveTest WizardVersion=2"}));
    EXPECT_EQ(linesStarting(run.output, "action: AppActiveTest"),
              (QStringList{"action: AppActiveTest UpdateInfra=Generate Infrastructure Only",
                           "action: AppActiveTest Infra=Test Infrastructure",
                           "action: AppActiveTest Execute=Execute application",
                           "action: AppActiveTest InstrOptions=Open Instrument"}));
    const QStringList calls = linesStarting(run.output, "call: Zudo: QViTypeActions::");
    // Takes the sixth line from the end: with 10 calls, mid(4) starts at index 4. With the check
    // of the last line this pins both ends of the final six calls; those between are not compared
    // here.
    EXPECT_EQ(calls.mid(calls.size() - 6).first(),
              QStringLiteral("call: Zudo: QViTypeActions::addAction(AppActiveTest,Zudo,UpdateInfra,Generate Infrastructure Only)"));
    EXPECT_EQ(calls.last(), QStringLiteral("call: Zudo: QViTypeActions::setTypeIcon(AppActiveTest,16x16)"));
    EXPECT_FALSE(run.output.contains(QStringLiteral("not released"))) << run.output.toStdString();
}

TEST_F(ZudoTest, TheHostGeneratesAnApplicationOfALoadedProjectAndSavesItUpToDate)
{
    const QString project = root + QStringLiteral("/zudo_project.xml");
    const QString saved = root + QStringLiteral("/saved.xml");
    HostRun run = runHost({"--project", project, "--generate", "A1", "--save", saved});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(readFile(root + "/A1/A1.vdf"), readFile(root + "/a1.vdf"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readFile(saved)));
    const QDomElement module = doc.documentElement().firstChildElement(QStringLiteral("Module"));
    EXPECT_EQ(module.attribute(QStringLiteral("name")), QStringLiteral("Zudo"));
    EXPECT_FALSE(module.hasAttribute(QStringLiteral("version")));
    const QDomElement a1 = module.firstChildElement(QStringLiteral("A"));
    EXPECT_EQ(a1.attribute(QStringLiteral("T")), QStringLiteral("A1"));
    EXPECT_EQ(a1.firstChildElement(QStringLiteral("Record")).firstChildElement(QStringLiteral("State")).attribute(
                  QStringLiteral("contents")),
              QStringLiteral("yes"));

    // A2 cannot write its VDF file: the generation fails with the host's message.
    run = runHost({"--project", project, "--generate", "A2"});
    // A host that never started would give -1, so 1 separates a failed generation from a failed
    // launch.
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("prompt: Application Generation"))) << run.output.toStdString();
}

TEST_F(ZudoTest, TheHostsWizardCreatesAnApplicationThroughTheGenerationPage)
{
    const QString project = root + QStringLiteral("/zudo_project.xml");
    const QString saved = root + QStringLiteral("/saved.xml");
    const QString png = root + QStringLiteral("/page.png");
    const HostRun run = runHost({"--project", project, "--wizard", "Zudo:settings", "--new", "Empty", "--template", "A1",
                                 "--png", png, "--controls", "--layout", "--accept", "--save", saved});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The page as the wizard shows it (the vector debugger's page holds no controls of its own):
    // every text whole, no two widgets on one another.
    EXPECT_FALSE(QImage(png).isNull());
    EXPECT_TRUE(linesStarting(run.output, QStringLiteral("layout: ")).isEmpty()) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("applyPage(Empty) QVAppActiveTestGenWizardDlg true")))
        << run.output.toStdString();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readFile(saved)));
    QStringList ids;
    const QDomElement module = doc.documentElement().firstChildElement(QStringLiteral("Module"));
    // Walks the children of Module whatever their tag, so an unexpected element would appear as an
    // extra entry. The new record has to follow the two loaded ones.
    for (QDomElement a = module.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
        ids.append(a.attribute(QStringLiteral("T")));
    EXPECT_EQ(ids, (QStringList{"A1", "A2", "Empty"}));

    // Cancelled: the new record is dropped again.
    const HostRun cancelled = runHost({"--project", project, "--wizard", "Zudo:settings", "--new", "Empty", "--save", saved});
    ASSERT_EQ(cancelled.exitCode, 0) << cancelled.output.toStdString();
    ASSERT_TRUE(doc.setContent(readFile(saved)));
    // elementsByTagName searches at every depth, so this counts records only while no A element is
    // nested inside one.
    EXPECT_EQ(doc.documentElement().firstChildElement(QStringLiteral("Module")).elementsByTagName(QStringLiteral("A")).count(), 2);
}

namespace {

// The Zudo elements of an application (all but the record's own), as tag and sorted attributes.
QStringList zudoData(const QString& file, const QString& applicationId)
{
    QDomDocument doc;
    // An unreadable file gives an empty list, and so does an application id that is not found.
    if (!doc.setContent(readFile(file)))
        return {};
    QStringList lines;
    const QDomElement module = doc.documentElement().firstChildElement(QStringLiteral("Module"));
    for (QDomElement a = module.firstChildElement(QStringLiteral("A")); !a.isNull(); a = a.nextSiblingElement()) {
        if (a.attribute(QStringLiteral("T")) != applicationId)
            continue;
        // A std::function, because the lambda calls itself by name. An element is listed before
        // its children: an element a with t=2 and i=OUT that holds an A with n=N1 gives "a i=OUT
        // t=2", then "A n=N1". Depth and text content are not recorded.
        const std::function<void(const QDomElement&)> walk = [&](const QDomElement& parent) {
            for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                // Skips the record's own element with all below it, so a change there does not
                // count as changed data.
                if (e.tagName() == QLatin1String("Record"))
                    continue;
                QStringList attributes;
                const QDomNamedNodeMap map = e.attributes();
                for (int k = 0; k < map.count(); ++k)
                    attributes.append(map.item(k).toAttr().name() + QLatin1Char('=') + map.item(k).toAttr().value());
                // QDom keeps attributes in no fixed order; unsorted, the same element could give
                // different lines before and after the save.
                attributes.sort();
                lines.append(e.tagName() + QLatin1Char(' ') + attributes.join(QLatin1Char(' ')));
                walk(e);
            }
        };
        walk(a);
    }
    return lines;
}

} // namespace

TEST_F(ZudoTest, TheHostOpensTheTestWindowOfTheCurrentApplicationAndSavesItsDataUnchanged)
{
    const QString project = root + QStringLiteral("/zudo_window_project.xml");
    const QString saved = root + QStringLiteral("/saved.xml");
    const QString image = root + QStringLiteral("/window.png");
    // Registered as at a host's start, so that the module saves its records.
    const HostRun run = runHost(
        {"--register", "--project", project, "--action", "Zudo:OpenEditor", "--view-png", image, "--save", saved});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QImage window(image);
    // A missing or unreadable picture gives a null image of width 0 and fails here too.
    EXPECT_GE(window.width(), 602);
    EXPECT_GE(window.height(), 480);
    const QStringList before = zudoData(project, QStringLiteral("A1"));
    // Keeps the comparison below from passing on two empty lists. The number has to follow any
    // change to A1's data in the input project.
    EXPECT_EQ(before.size(), 72);
    EXPECT_EQ(zudoData(saved, QStringLiteral("A1")), before);
}
