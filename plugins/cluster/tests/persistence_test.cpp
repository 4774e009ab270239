// The applications of a plug-in in the project document: element and attribute names and the
// section's version by project version, a save and load round trip through the host's project XML,
// and children that cannot be loaded.
#include "clustertestsupport.h"

#include <istorn/qvconnection.h>

using namespace cluster;

namespace {

// Serialises one record under a throwaway root with a default-constructed project version. That
// version stays the same whatever the test's project version is, so texts taken before and after a
// reload can be compared as plain strings.
QString recordXml(QViApplication* record)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("X"));
    doc.appendChild(e);
    record->saveApplication(e, QVProjectVersion());
    return doc.toString();
}

// Looks only at direct Module children of the document element and returns the first whose name
// matches. With no match it returns a null element, so callers have to test isNull() before they
// read from it.
QDomElement moduleSection(const QDomDocument& doc, const char* module)
{
    for (QDomElement m = doc.documentElement().firstChildElement(QStringLiteral("Module")); !m.isNull();
         m = m.nextSiblingElement(QStringLiteral("Module")))
        if (m.attribute(QStringLiteral("name")) == QLatin1String(module))
            return m;
    return QDomElement();
}

// One project version and the spelling expected for it. The element and attribute name one
// application in the plug-in's section.
struct VersionCase {
    const char* version;
    const char* element;
    const char* attribute;
    const char* sectionVersion; // null: none
};

class PersistenceTest : public ClusterTest, public ::testing::WithParamInterface<std::tuple<Variant, VersionCase>> {};

} // namespace

TEST_P(PersistenceTest, SavesWithTheNamesOfTheProjectVersionAndLoadsEqualRecordsIntoAFreshHost)
{
    const auto& [v, c] = GetParam();
    const QString version = QString::fromLatin1(c.version);
    loadVariant(v, version);
    // Two applications of the plug-in with content, and one of another type that the host keeps.
    for (const char* id : {"T1", "T2"}) {
        // The id also becomes the Mode value below, so T1 and T2 have different content, and a
        // load that swapped or merged them would fail the text comparisons at the end. The added
        // record then belongs to the host: the live count must be zero once the host is gone.
        QVApplication* record = qvCreateRecord(QString::fromLatin1(v.recordClass), QString::fromLatin1(id));
        host->createTestConfiguration(QString::fromLatin1(id));
        ASSERT_TRUE(host->addRecord(QString::fromLatin1(id), record));
        record->setExecParamValue(QStringLiteral("Mode"), QString::fromLatin1(id));
        QVRecordScript script;
        script.contentsUpToDate = false;
        record->setScript(script);
        // What else is filled in depends on the record's class. The casts let one test body serve
        // every variant: a record that isn't of the cast's class just skips that content.
        if (auto* memory = dynamic_cast<QVMemoryBase*>(record)) {
            ASSERT_TRUE(memory->appendAndSetMemoryElement(QVMemoryElement(QStringLiteral("B1"), QStringLiteral("U1"))));
        }
        if (auto* cluster = dynamic_cast<QVMemoryClusterTest*>(record))
            cluster->setMcdFileName(QStringLiteral("c.mcd"));
    }
    ASSERT_NE(addRecord<QVInterconnectTest>(QStringLiteral("Other")), nullptr);

    const QByteArray xml = host->projectXml();
    EXPECT_EQ(host->outstandingReferences(), 0);
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(xml));
    const QDomElement section = moduleSection(doc, v.module);
    ASSERT_FALSE(section.isNull());
    QStringList children;
    // Folds each child into tag:id:attribute count, for example "A:T1:1" for project version 3.0.5
    // and "application:T1:1" for 1.9.9.9.9. A count of 1 shows that the id is the sole attribute.
    // The exact list also proves the order and that the record named Other did not end up in this
    // section.
    for (QDomElement e = section.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children.append(e.tagName() + QLatin1Char(':') + e.attribute(QString::fromLatin1(c.attribute)) + QLatin1Char(':') +
                        QString::number(e.attributes().count()));
    EXPECT_EQ(children, (QStringList{QStringLiteral("%1:T1:1").arg(QLatin1String(c.element)),
                                     QStringLiteral("%1:T2:1").arg(QLatin1String(c.element))}));
    // The expectation macros contain an if of their own, but GoogleTest guards them against a
    // dangling else, so the else below belongs to this if.
    if (c.sectionVersion)
        EXPECT_EQ(section.attribute(QStringLiteral("version")), QString::fromLatin1(c.sectionVersion));
    else
        EXPECT_FALSE(section.hasAttribute(QStringLiteral("version")));

    // The reference texts have to be taken now, because the records are destroyed together with
    // the host.
    const QString before1 = recordXml(host->record(QStringLiteral("T1")));
    const QString before2 = recordXml(host->record(QStringLiteral("T2")));
    // With no record left alive, whatever the second host returns can only have come from the
    // saved XML.
    host.reset();
    ASSERT_EQ(QVApplication::liveRecords(), 0);

    // The new host starts empty. The plug-in is loaded and registered before the project text is
    // read, so that its section finds the code that handles it.
    host = std::make_unique<QVHost>();
    ASSERT_TRUE(host->loadPlugin(pluginPath(v.module)));
    host->registerModules();
    ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    ASSERT_NE(host->record(QStringLiteral("T1")), nullptr);
    ASSERT_NE(host->record(QStringLiteral("T2")), nullptr);
    EXPECT_EQ(host->record(QStringLiteral("T1"))->getClassName(), QString::fromLatin1(v.recordClass));
    EXPECT_EQ(recordXml(host->record(QStringLiteral("T1"))), before1);
    EXPECT_EQ(recordXml(host->record(QStringLiteral("T2"))), before2);
    EXPECT_EQ(host->record(QStringLiteral("Other"))->getClassName(), QStringLiteral("QVInterconnectTest"));
    // Qt keeps override cursors on a stack. A null result means that each one set while saving and
    // loading was also restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The cases sit on both sides of two changes. The names turn short between 1.9.9.9.9 and
// 2.0.0.0.0, and the section's version disappears again between 3.0.5 and 3.1.0.1. Where a version
// is written it has four parts: 2.0.0.0.0 loses its fifth and 3.0.5 is padded to 3.0.5.0.
const VersionCase kVersionCases[] = {VersionCase{"1.9.9.9.9", "application", "cfgID", nullptr},
                                     VersionCase{"2.0.0.0.0", "A", "T", "2.0.0.0"},
                                     VersionCase{"3.0.5", "A", "T", "3.0.5.0"},
                                     VersionCase{"3.1.0.1", "A", "T", nullptr},
                                     VersionCase{"4", "A", "T", nullptr}};
// GoogleTest accepts only letters, digits and underscores in these names, so the dots are
// replaced: dessup with 3.0.5 becomes dessup_3_0_5.
const auto kVersionCaseName = [](const auto& info) {
    QString v = QString::fromLatin1(std::get<1>(info.param).version);
    v.replace(QLatin1Char('.'), QLatin1Char('_'));
    return std::string(std::get<0>(info.param).module) + "_" + v.toStdString();
};
INSTANTIATE_TEST_SUITE_P(Versions, PersistenceTest,
                         ::testing::Combine(::testing::ValuesIn(kAllVariants), ::testing::ValuesIn(kVersionCases)),
                         kVersionCaseName);
// Runs kNand through the same five versions. The separate prefix keeps its test names apart from
// those under Versions.
INSTANTIATE_TEST_SUITE_P(Program, PersistenceTest,
                         ::testing::Combine(::testing::Values(kNand), ::testing::ValuesIn(kVersionCases)),
                         kVersionCaseName);

TEST_F(ClusterTest, SaveWithoutApplicationsWritesAVersionOnlyOnASectionWithAttributes)
{
    loadVariant(kLogic);
    auto persist = held<QViDatabasePersist>("dessup", "QViDatabasePersist");
    QDomDocument doc;
    QDomElement bare = doc.createElement(QStringLiteral("Module"));
    doc.appendChild(bare);
    EXPECT_TRUE(persist->save(bare));
    EXPECT_FALSE(bare.hasChildNodes());
    EXPECT_FALSE(bare.hasAttributes());

    // The call is the same as before. The name attribute alone makes the difference between an
    // untouched section and one that gets a version.
    bare.setAttribute(QStringLiteral("name"), QStringLiteral("dessup"));
    EXPECT_TRUE(persist->save(bare));
    EXPECT_EQ(bare.attribute(QStringLiteral("version")), QStringLiteral("2.0.0.0"));

    // Without the database nothing is written and the answer is true.
    host->refuseService(QStringLiteral("QViDatabase"));
    QDomElement other = doc.createElement(QStringLiteral("Other"));
    EXPECT_TRUE(persist->save(other));
    EXPECT_TRUE(persist->load(other));
    EXPECT_FALSE(other.hasAttributes());
}

TEST_F(ClusterTest, LoadGoesOnPastChildrenThatCannotBeLoadedAndDropsARecordThatCannotReadItself)
{
    loadVariant(kLogic);
    // "Unknown" is deliberately left out here, so the first child of the section below has no
    // configuration to go to.
    for (const char* id : {"Good", "Refusing", "Broken", "Foreign"})
        host->createTestConfiguration(QString::fromLatin1(id));
    host->setConfigurationRefuses(QStringLiteral("Refusing"), true);
    QDomDocument doc;
    // Four children fail, each in its own way: no configuration, a refusing one, a value that
    // cannot be read and a class of another plug-in. The good child comes last, so it is loaded
    // only if none of the failures ends the loop.
    ASSERT_TRUE(doc.setContent(QByteArray(R"(<Module name="dessup">
  <A T="Unknown"><Record class="QVLogicTest"/></A>
  <A T="Refusing"><Record class="QVLogicTest"/></A>
  <A T="Broken"><Record class="QVLogicTest"><Required assignment="seven"/></Record></A>
  <A T="Foreign"><Record class="QVMemoryTest"/></A>
  <A T="Good"><Record class="QVLogicTest" id="Good"><ExecParams><P k="Mode" v="Automatic"/></ExecParams></Record></A>
</Module>)")));
    QDomElement section = doc.documentElement();
    const int liveBefore = QVApplication::liveRecords();
    {
        // The inner scope ends the hold on the interface before the records are counted. The load
        // reports false although one child succeeds, so false does not mean that nothing was
        // loaded.
        auto persist = held<QViDatabasePersist>("dessup", "QViDatabasePersist");
        EXPECT_FALSE(persist->load(section));
    }
    ASSERT_NE(host->record(QStringLiteral("Good")), nullptr);
    EXPECT_EQ(host->record(QStringLiteral("Good"))->execParamValue(QStringLiteral("Mode")), QStringLiteral("Automatic"));
    for (const char* id : {"Refusing", "Broken", "Foreign"})
        EXPECT_EQ(host->record(QString::fromLatin1(id)), nullptr) << id;
    const QStringList calls = host->calls();
    // Broken and Foreign had reached their configuration and must be taken out again. Refusing
    // never accepted a record, so a drop there would undo something that did not happen.
    EXPECT_TRUE(calls.contains(QStringLiteral("cfg Broken: dropApplication()")));
    EXPECT_TRUE(calls.contains(QStringLiteral("cfg Foreign: dropApplication()")));
    EXPECT_FALSE(calls.contains(QStringLiteral("cfg Refusing: dropApplication()")));
    EXPECT_EQ(QVApplication::liveRecords(), liveBefore + 1); // only the good record lives on
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ClusterTest, SaveApplicationWritesOnlyRecordsOfThePluginsClass)
{
    loadVariant(kMemory);
    ASSERT_NE(addRecord<QVMemoryTest>(QStringLiteral("M1")), nullptr);
    ASSERT_NE(addRecord<QVFlashTest>(QStringLiteral("F1")), nullptr);
    auto gen = held<QViAppGen>("feylor", "QViAppGen");
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("A"));
    doc.appendChild(e);
    // F1 exists but has another class, and Nope does not exist at all. Both must be refused before
    // anything is written, since the same element is used again for M1 below.
    EXPECT_FALSE(gen->saveApplication(QStringLiteral("F1"), e, QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
    EXPECT_FALSE(gen->saveApplication(QStringLiteral("Nope"), e, QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
    EXPECT_FALSE(e.hasChildNodes());
    EXPECT_TRUE(gen->saveApplication(QStringLiteral("M1"), e, QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
    EXPECT_EQ(e.firstChildElement(QStringLiteral("Record")).attribute(QStringLiteral("class")), QStringLiteral("QVMemoryTest"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
