// Creating applications from keys: the unique name, the grouping of entries into memory elements,
// the template rules, generation right after creation, and the refusals.
#include "clustertestsupport.h"

using namespace cluster;

namespace {

// Gives one line per memory element in the form board/device/subdevice/model/type/settings, with
// the settings joined by commas. An empty field keeps its slash, so an element without a subdevice
// reads "B1/U1//AM29LV160/Walking/t0,t2". A null record or one that is no QVMemoryBase gives an
// empty list, the same as a memory record without elements.
QStringList elements(QViApplication* record)
{
    QStringList list;
    if (auto* memory = dynamic_cast<QVMemoryBase*>(record))
        for (const QVMemoryElement& e : memory->memoryElementList)
            list.append(QStringList{e.getBoard(), e.getDevice(), e.getSubdevice(), e.getModel(), e.getType(),
                                    e.getSettings().join(QLatin1Char(','))}
                            .join(QLatin1Char('/')));
    return list;
}

// Runs each test once per variant against the QViAppCreate interface of that variant's module.
class CreationTest : public ClusterVariantTest {
protected:
    void SetUp() override
    {
        ClusterVariantTest::SetUp();
        loadVariant(GetParam());
        // The interface can only be fetched once the module is loaded, so it sits behind a pointer
        // that stays empty until here.
        create = std::make_unique<Held<QViAppCreate>>(held<QViAppCreate>(GetParam().module, "QViAppCreate"));
        ASSERT_TRUE(*create);
    }
    void TearDown() override
    {
        // Released before the base class cleans up, so that no interface is still held when its
        // TearDown runs.
        create.reset();
        ClusterVariantTest::TearDown();
    }
    // Creates through the interface and checks after every call, refused ones included, that no
    // override cursor is left and no host reference is outstanding. These are EXPECTs, so the
    // caller still gets the result to judge. A null "created" is passed on as it is.
    bool make(const QString& name, const QString& templ, const QVSettingsMap& keys, QString* created)
    {
        const bool r = create->p->createApplication(name, templ, keys, created);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(host->outstandingReferences(), 0);
        return r;
    }
    // Puts a record into the host without going through createApplication, so it carries none of
    // the defaults a created one gets. The tests keep using the returned pointer after the host
    // has taken the record and never delete it.
    QVApplication* newRecord(const QString& id)
    {
        QVApplication* record = qvCreateRecord(QString::fromLatin1(GetParam().recordClass), id);
        host->createTestConfiguration(id);
        EXPECT_TRUE(host->addRecord(id, record));
        return record;
    }

    std::unique_ptr<Held<QViAppCreate>> create;
};

} // namespace

TEST_P(CreationTest, ChoosesNameThenName_1Name_2AndCreatesTheConfigurationWhenNeeded)
{
    // A start value that no creation would give, so an output left untouched shows up in the
    // comparison.
    QString created = QStringLiteral("unset");
    ASSERT_TRUE(make(QStringLiteral("N"), QString(), {}, &created));
    EXPECT_EQ(created, QStringLiteral("N"));
    EXPECT_TRUE(callsOf(GetParam().module).contains(QStringLiteral("QViDatabaseManager::createTestConfiguration(N)")));
    ASSERT_NE(host->record(QStringLiteral("N")), nullptr);
    EXPECT_EQ(host->record(QStringLiteral("N"))->getClassName(), QString::fromLatin1(GetParam().recordClass));

    newRecord(QStringLiteral("N_1"));
    // Cleared after newRecord, which creates a configuration itself, so that the log holds nothing
    // but the calls of the next creation. N and N_1 are taken by now, which leaves N_2 as the
    // first free name.
    host->clearCalls();
    ASSERT_TRUE(make(QStringLiteral("N"), QString(), {}, &created));
    EXPECT_EQ(created, QStringLiteral("N_2"));
    EXPECT_TRUE(callsOf(GetParam().module).contains(QStringLiteral("QViDatabaseManager::createTestConfiguration(N_2)")));

    // A configuration without an application is used as it is.
    host->createTestConfiguration(QStringLiteral("Empty"));
    host->clearCalls();
    ASSERT_TRUE(make(QStringLiteral("Empty"), QString(), {}, nullptr));
    EXPECT_NE(host->record(QStringLiteral("Empty")), nullptr);
    // The configuration exists already, so the manager must not be asked for anything, not just
    // not for a new configuration.
    for (const QString& c : callsOf(GetParam().module))
        EXPECT_FALSE(c.startsWith(QStringLiteral("QViDatabaseManager"))) << c.toStdString();
}

TEST_P(CreationTest, GroupsEntriesOfOneBoardDeviceAndSubdeviceIntoOneElement)
{
    // Entries 0 and 2 both name B1/U1 with an empty subdevice and become one element with the
    // settings t0,t2, although entry 1 stands between them. Entry 1 differs in its subdevice and
    // gets its own element. Its TestType1 replaces the common TestType, so it is Marching while
    // the other element is Walking.
    const QVSettingsMap keys{
        {"TestType", "Walking"}, {"TestCount", "3"},
        {"Board0", "B1"},        {"Device0", "U1"}, {"Subdevice0", ""},  {"TestId0", "t0"},
        {"Board1", "B1"},        {"Device1", "U1"}, {"Subdevice1", "A"}, {"TestId1", "t1"}, {"TestType1", "Marching"},
        {"Board2", "B1"},        {"Device2", "U1"}, {"Subdevice2", ""},  {"TestId2", "t2"},
    };
    QString created;
    ASSERT_TRUE(make(QStringLiteral("G"), QString(), keys, &created));
    QViApplication* record = host->record(QStringLiteral("G"));
    ASSERT_NE(record, nullptr);
    // The elements stand in the order in which their first entry appears. The model is in none of
    // the keys.
    EXPECT_EQ(elements(record), (QStringList{"B1/U1//AM29LV160/Walking/t0,t2", "B1/U1/A/AM29LV160/Marching/t1"}));
    // Three entries and two elements, yet the flag is set once for the whole record.
    EXPECT_EQ(dynamic_cast<QVApplication*>(record)->operationCount(QStringLiteral("setAvailabilityFlag")), 1);
    // The first element's offer has a ready/busy pin, the second's not: not usable for both.
    EXPECT_EQ(dynamic_cast<QVMemoryBase*>(record)->getAvailabilityFlag() & QVMemoryBase::FlagReadyBusy, 0);
    // A fresh record gets the three defaults.
    for (const char* key : {"UseDefaultsCtrl", "UseDefaultsPod", "UseDefaultsTap"})
        EXPECT_EQ(record->execParamValue(QString::fromLatin1(key)), QStringLiteral("yes")) << key;
}

TEST_P(CreationTest, AMissingTestCountCreatesARecordWithoutElements)
{
    // Board0 and Device0 alone describe nothing: without TestCount the entries are not read.
    ASSERT_TRUE(make(QStringLiteral("E"), QString(), {{"Board0", "B1"}, {"Device0", "U1"}}, nullptr));
    EXPECT_TRUE(elements(host->record(QStringLiteral("E"))).isEmpty());
    // A count far beyond the entries the keys describe ends at once with the described entries.
    ASSERT_TRUE(make(QStringLiteral("Huge"), QString(),
                     {{"TestCount", "2000000000"}, {"Board0", "B2"}, {"Device0", "U1"}, {"TestId0", "x"}}, nullptr));
    // One entry is described, so one element results. The type stays empty because the keys hold
    // neither TestType nor TestType0.
    EXPECT_EQ(elements(host->record(QStringLiteral("Huge"))), QStringList{"B2/U1//IS61LV256//x"});
}

TEST_P(CreationTest, AUsableTemplateIsCopiedWithoutElementsAndWithoutTheDefaults)
{
    QVApplication* templ = newRecord(QStringLiteral("Tpl"));
    templ->setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Single Step"));
    // The template gets an element so that its absence in the copy means something. The check on
    // the template's own list below needs this branch to be taken, since elements() gives nothing
    // for other records.
    if (auto* memory = dynamic_cast<QVMemoryBase*>(templ)) {
        ASSERT_TRUE(memory->appendAndSetMemoryElement(QVMemoryElement(QStringLiteral("B2"), QStringLiteral("U1"))));
    }

    ASSERT_TRUE(make(QStringLiteral("Copy"), QStringLiteral("Tpl"), {}, nullptr));
    QViApplication* copy = host->record(QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getApplicationId(), QStringLiteral("Copy"));
    EXPECT_EQ(copy->execParamValue(QStringLiteral("Mode")), QStringLiteral("Single Step"));
    // A fresh record would have "yes" here, so the empty value tells a copy from a new record that
    // merely got the same Mode.
    EXPECT_TRUE(copy->execParamValue(QStringLiteral("UseDefaultsCtrl")).isEmpty());
    EXPECT_TRUE(elements(copy).isEmpty());
    EXPECT_EQ(elements(templ).size(), 1); // the template keeps its own

    // Templates that cannot be used: a fresh record with the defaults.
    host->createTestConfiguration(QStringLiteral("NoApp"));
    struct Case {
        const char* name;
        const char* templ;
    };
    for (const Case& c : {Case{"Same", "Same"}, Case{"Blank", ""}, Case{"WithoutApp", "NoApp"}, Case{"Missing", "Nowhere"}}) {
        // The template exists and has a Mode, but it bears the very name that is asked for. If it
        // were copied, Mode would read Continuous below.
        if (!qstrcmp(c.name, "Same"))
            newRecord(QStringLiteral("Same"))->setExecParamValue(QStringLiteral("Mode"), QStringLiteral("Continuous"));
        QString created;
        ASSERT_TRUE(make(QString::fromLatin1(c.name), QString::fromLatin1(c.templ), {}, &created)) << c.name;
        // Looked up by the name given back, not by the one asked for: "Same" is taken, so its new
        // record is called "Same_1".
        QViApplication* fresh = host->record(created);
        ASSERT_NE(fresh, nullptr) << c.name;
        EXPECT_EQ(fresh->execParamValue(QStringLiteral("UseDefaultsPod")), QStringLiteral("yes")) << c.name;
        EXPECT_TRUE(fresh->execParamValue(QStringLiteral("Mode")).isEmpty()) << c.name;
    }
}

TEST_P(CreationTest, GeneratesOnlyForGenerateYesAndReportsNothingWhileCreating)
{
    CursorNotingPrompter prompter;
    // The value is compared exactly, so "Yes" does not generate. The name Q is reused, which gives
    // Q, Q_1 and Q_2, hence the lookup through "created".
    for (const char* value : {"no", "Yes", ""}) {
        QString created;
        ASSERT_TRUE(make(QStringLiteral("Q"), QString(), {{"Generate", value}}, &created));
        EXPECT_EQ(recordOf(created)->operationCount(QStringLiteral("updateApplication")), 0) << value;
    }
    // Generation fails (the project has no fixture script for a new record: make it fail through
    // the template), yet creation succeeds and nothing is reported.
    QVApplication* templ = newRecord(QStringLiteral("Failing"));
    QVRecordScript script;
    script.generateSucceeds = false;
    templ->setScript(script);
    QString created;
    ASSERT_TRUE(make(QStringLiteral("Gen"), QStringLiteral("Failing"), {{"Generate", "yes"}}, &created));
    EXPECT_EQ(created, QStringLiteral("Gen"));
    // The script came along with the template's copy: generation was tried once on the new record
    // and failed, while creation still returned true.
    EXPECT_EQ(recordOf(created)->operationCount(QStringLiteral("generateApplication")), 1);
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(host->logPage(QStringLiteral("Output")).isEmpty());

    // The report mode is back: the same failure reported by a direct generation shows a box.
    auto gen = held<QViAppGen>(GetParam().module, "QViAppGen");
    EXPECT_FALSE(gen->generateApplication(QStringLiteral("Gen")));
    // The prompter has been listening since the start of the test, so a single caption also proves
    // that the creations showed no box.
    EXPECT_EQ(prompter.captions(), QStringList{"Application Generation"});
}

TEST_P(CreationTest, ARefusedElementKeepsTheAcceptedOnesAndStillGivesTheName)
{
    const QVSettingsMap keys{
        {"TestCount", "3"},  {"Generate", "yes"},
        {"Board0", "B1"},    {"Device0", "U2"},   {"TestId0", "a"},
        {"Board1", "B1"},    {"Device1", "U9"},   {"TestId1", "b"}, // the project offers no element U9
        {"Board2", "B2"},    {"Device2", "U1"},   {"TestId2", "c"},
    };
    QString created;
    // The result is false although the record exists: the caller learns of the refusal from the
    // result and finds the partly filled record by its name.
    EXPECT_FALSE(make(QStringLiteral("R"), QString(), keys, &created));
    EXPECT_EQ(created, QStringLiteral("R"));
    QVApplication* record = recordOf(QStringLiteral("R"));
    ASSERT_NE(record, nullptr);
    // Entry 0 was accepted and entry 1 refused. Entry 2 is missing too, although B2/U1 is an
    // element the project offers, so the first refusal ends the adding.
    EXPECT_EQ(elements(record), QStringList{"B1/U2//SN74ABT244//a"});
    // The steps after the elements are skipped as well: no availability flag is set, and nothing
    // is generated in spite of Generate=yes.
    EXPECT_EQ(record->operationCount(QStringLiteral("setAvailabilityFlag")), 0);
    EXPECT_EQ(record->operationCount(QStringLiteral("updateApplication")), 0);
}

TEST_P(CreationTest, ARefusedRecordOrAMissingDatabaseGivesFalse)
{
    newRecord(QStringLiteral("Busy"));
    host->createTestConfiguration(QStringLiteral("Busy_1"));
    host->setConfigurationRefuses(QStringLiteral("Busy_1"), true);
    // Counted after "Busy" was made, so that record is part of the number and only a leftover from
    // the refused creation could change it.
    const int live = QVApplication::liveRecords();
    QString created;
    EXPECT_FALSE(make(QStringLiteral("Busy"), QString(), {}, &created));
    // Busy_1 has a configuration but no application, so it is chosen, and the name is given even
    // though adding the record then fails.
    EXPECT_EQ(created, QStringLiteral("Busy_1"));
    EXPECT_EQ(QVApplication::liveRecords(), live); // the refused record was disposed of

    // "Nowhere" has no configuration yet and needs the manager to create one. The name is chosen
    // before that step, so it is still given back.
    host->refuseService(QStringLiteral("QViDatabaseManager"));
    EXPECT_FALSE(make(QStringLiteral("Nowhere"), QString(), {}, &created));
    EXPECT_EQ(created, QStringLiteral("Nowhere"));

    host->refuseService(QStringLiteral("QViDatabase"));
    // Without the database no name can be chosen, so the output must keep what the caller had in
    // it.
    created = QStringLiteral("unchanged");
    EXPECT_FALSE(make(QStringLiteral("X"), QString(), {}, &created));
    EXPECT_EQ(created, QStringLiteral("unchanged"));
}

TEST_P(CreationTest, ApplicationValueGivesTheFullGenFileNameOnly)
{
    newRecord(QStringLiteral("V"));
    EXPECT_EQ(create->p->applicationValue(QStringLiteral("V"), QStringLiteral("ignored"), QStringLiteral("GenFileName")),
              projectPath + QStringLiteral("/V/V.gen"));
    EXPECT_TRUE(create->p->applicationValue(QStringLiteral("V"), QString(), QStringLiteral("Mode")).isEmpty());
    EXPECT_TRUE(create->p->applicationValue(QStringLiteral("None"), QString(), QStringLiteral("GenFileName")).isEmpty());
    // The call answers true but stores nothing, as the next line shows. A caller cannot take true
    // as proof of a changed value.
    EXPECT_TRUE(create->p->setApplicationValue(QStringLiteral("V"), QString(), QStringLiteral("Mode"), QStringLiteral("x")));
    EXPECT_TRUE(recordOf(QStringLiteral("V"))->execParamValue(QStringLiteral("Mode")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Plugins, CreationTest, ::testing::ValuesIn(kCreatingVariants), variantName);
INSTANTIATE_TEST_SUITE_P(Program, CreationTest, ::testing::Values(kNand), variantName);
