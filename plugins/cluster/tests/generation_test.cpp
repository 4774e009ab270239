// Generation of an application and of its infrastructure test: the outcomes of update and
// generation and the report each failure gets, the update event, the wait cursor, and the lookups.
#include "clustertestsupport.h"

#include <qvframework/qvapp.h>

using namespace cluster;

namespace {

// The three booleans script the record, and result, caption and text are what must follow. A null
// caption means no prompt at all, and then text is never read.
struct Outcome {
    const char* name;
    bool statusUpToDate;
    bool updateSucceeds;
    bool generateSucceeds;
    bool result;
    const char* caption; // null: no report
    const char* text;
};

// AnalysisFails and InfrastructureFails both fail the update and differ only in statusUpToDate,
// which decides the caption: true gives the analysis report, false the infrastructure one. Both
// leave generateSucceeds true, so their false result can only come from the update.
const Outcome kOutcomes[] = {
    {"Generated", false, true, true, true, nullptr, nullptr},
    {"GenerationFails", true, true, false, false, "Application Generation", "Application 'G1': Application generation failed"},
    {"AnalysisFails", true, false, true, false, "Device\\Net Analysis", "Application 'G1': Device\\Net analysis failed"},
    {"InfrastructureFails", false, false, true, false, "Infrastructure Generation",
     "Application 'G1': Infrastructure generation failed"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome. Failure messages then show the row's name instead of raw bytes.
void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << o.name;
}

// Element 0 of the parameter is the plug-in variant and element 1 the outcome; the name generator
// below relies on that order.
class GenerationTest : public ClusterTest, public ::testing::WithParamInterface<std::tuple<Variant, Outcome>> {};

} // namespace

TEST_P(GenerationTest, ReportsEachFailureAfterTheWaitCursorIsGoneAndAlwaysSendsTheUpdateEvent)
{
    const auto& [v, o] = GetParam();
    loadVariant(v);
    CursorNotingPrompter prompter;
    QVApplication* record = qvCreateRecord(QString::fromLatin1(v.recordClass), QStringLiteral("G1"));
    host->createTestConfiguration(QStringLiteral("G1"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("G1"), record));
    QVRecordScript script;
    script.statusUpToDate = o.statusUpToDate;
    // These two flags are false in each row, so the rows differ only in the status flag and in the
    // two scripted results.
    script.baseUpToDate = false;
    script.contentsUpToDate = false;
    script.updateSucceeds = o.updateSucceeds;
    script.generateSucceeds = o.generateSucceeds;
    record->setScript(script);

    auto gen = held<QViAppGen>(v.module, "QViAppGen");
    // Loading and adding the record may already have logged calls. Clearing them here ties the
    // "updated(G1)" entry checked below to generateApplication.
    host->clearCalls();
    EXPECT_EQ(gen->generateApplication(QStringLiteral("G1")), o.result);
    EXPECT_EQ(record->operationCount(QStringLiteral("updateApplication")), 1);
    // A failed update ends the run before generation: GenerationFails counts 1, AnalysisFails
    // counts 0 although its generateSucceeds is true.
    EXPECT_EQ(record->operationCount(QStringLiteral("generateApplication")), o.updateSucceeds ? 1 : 0);
    EXPECT_EQ(record->operationCount(QStringLiteral("emitUpdateEvent")), 1);
    EXPECT_TRUE(host->calls().contains(QStringLiteral("record: updated(G1)")));
    if (o.caption) {
        EXPECT_EQ(prompter.captions(), QStringList{QString::fromLatin1(o.caption)});
        EXPECT_EQ(prompter.texts(), QStringList{QString::fromLatin1(o.text)});
        // Exactly one entry, and it is false: the wait cursor had been taken off before the report
        // came up.
        EXPECT_EQ(prompter.waitCursorAtPrompt, QList<bool>{false});
    } else {
        EXPECT_TRUE(prompter.prompts().isEmpty());
    }
    // Checked for the rows without a report too, since an override cursor left behind would stay
    // for the whole application.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(host->outstandingReferences(), 0);
}

// Joins module and outcome, so a module "dessup" gives "dessup_Generated". GoogleTest needs these
// names to be unique and made of letters, digits and underscores.
const auto kOutcomeName = [](const auto& info) {
    return std::string(std::get<0>(info.param).module) + "_" + std::get<1>(info.param).name;
};
INSTANTIATE_TEST_SUITE_P(Outcomes, GenerationTest,
                         ::testing::Combine(::testing::ValuesIn(kAllVariants), ::testing::ValuesIn(kOutcomes)),
                         kOutcomeName);
INSTANTIATE_TEST_SUITE_P(Program, GenerationTest,
                         ::testing::Combine(::testing::Values(kNand), ::testing::ValuesIn(kOutcomes)), kOutcomeName);

TEST_P(ClusterVariantTest, GenerateInfrastructureReportsAFailedUpdate)
{
    const Variant& v = GetParam();
    loadVariant(v);
    CursorNotingPrompter prompter;
    QVApplication* record = qvCreateRecord(QString::fromLatin1(v.recordClass), QStringLiteral("I1"));
    host->createTestConfiguration(QStringLiteral("I1"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("I1"), record));
    QVRecordScript script;
    script.statusUpToDate = false;
    record->setScript(script);
    auto gen = held<QViAppGen>(v.module, "QViAppGen");

    // The successful run comes first and must leave the record up to date without a prompt.
    EXPECT_TRUE(gen->generateInfrastructure(QStringLiteral("I1")));
    EXPECT_TRUE(record->isStatusUpToDate());
    EXPECT_TRUE(prompter.prompts().isEmpty());

    // Handing over the whole script again gives the record statusUpToDate false once more, after
    // the first call had brought it up to date.
    script.infraSucceeds = false;
    record->setScript(script);
    EXPECT_FALSE(gen->generateInfrastructure(QStringLiteral("I1")));
    // The counts run over both calls, so 2 means that the failing call also tried the update once
    // and sent its event.
    EXPECT_EQ(record->operationCount(QStringLiteral("updateInfraStructureOnly")), 2);
    EXPECT_EQ(record->operationCount(QStringLiteral("emitUpdateEvent")), 2);
    EXPECT_EQ(prompter.captions(), QStringList{"Infrastructure Generation"});
    EXPECT_EQ(prompter.waitCursorAtPrompt, QList<bool>{false});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // In report mode 1 the failure is a line on the host's "Output" page instead.
    auto* app = static_cast<QVApp*>(pluginObject(v.module)->qt_metacast("QVApp"));
    // qt_metacast returns a void pointer to the class named in the string, so the cast is right
    // only while both name the same class. Null means that the object is no QVApp.
    ASSERT_NE(app, nullptr);
    app->reportMode = 1;
    EXPECT_FALSE(gen->generateInfrastructure(QStringLiteral("I1")));
    // Still the one prompt from the earlier failure, so this call opened none.
    EXPECT_EQ(prompter.prompts().size(), 1);
    ASSERT_EQ(host->logPage(QStringLiteral("Output")).size(), 1);
    // Only the end is compared, because the line carries a prefix before the colon that the test
    // leaves open.
    EXPECT_TRUE(host->logPage(QStringLiteral("Output"))[0].endsWith(
        QStringLiteral(": <b>Application 'I1': Infrastructure generation failed</b>")));
}

TEST_P(ClusterVariantTest, NothingToGenerateGivesFalseWithoutAReport)
{
    const Variant& v = GetParam();
    loadVariant(v);
    QVScriptedPrompter prompter;
    auto gen = held<QViAppGen>(v.module, "QViAppGen");
    EXPECT_FALSE(gen->generateApplication(QStringLiteral("Nope")));
    EXPECT_FALSE(gen->generateInfrastructure(QStringLiteral("Nope")));
    // The first pair of calls fails for want of a record; with the database service refused, the
    // same calls must fail just as quietly one step earlier.
    host->refuseService(QStringLiteral("QViDatabase"));
    EXPECT_FALSE(gen->generateApplication(QStringLiteral("Nope")));
    EXPECT_FALSE(gen->generateInfrastructure(QStringLiteral("Nope")));
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("A"));
    EXPECT_FALSE(gen->loadApplication(e, QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
    EXPECT_FALSE(gen->saveApplication(QStringLiteral("Nope"), e, QVProjectVersion()));
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
