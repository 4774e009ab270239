// The record stand-ins: persistence round trips, scripted generation, file names, element choice.
#include <istorn/qvconnection.h>
#include <istorn/qvpldprogram.h>
#include <istorn/qvrecords.h>
#include <kelmont/qvidentifiers.h>
#include <rembrik/qvfile.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Acts as both the host that records ask for paths, boards and nets and the source of their memory
// offers. A test changes its fields to change what records see, and reads updates and messages to
// check what they reported. The fixture registers one instance before each test and removes it
// afterwards. The tests build records, drive them through their public calls and often save them
// to XML and load them into a second record, comparing the two.
class Project : public QVRecordHost, public QVMemoryOfferSource {
public:
    // Has no trailing slash, while one test sets a path that ends in one. Both forms must give
    // single-slash results such as /proj/demo/Nand1/.
    QString path = QStringLiteral("/proj/demo");
    QVMemoryOfferList offers;
    int updates = 0;
    QStringList messages;

    QString projectPath() override { return path; }
    // The connection record test counts on these two boards when it expects the board-to-board
    // option to be allowed.
    QStringList boardIds() override { return {QStringLiteral("B1"), QStringLiteral("B2")}; }
    // Returns 1 without writing the out pointer, so no board object can be had from this project.
    // The last test relies on that when it expects a device to be turned down.
    int board(const QString&, QViBoard**) override { return 1; }
    QStringList netAliases(const QString& netId) override { return {netId + QStringLiteral("_A")}; }
    // Looks at the first letter of the net name and ignores the board: S1 counts as reached, N2
    // does not.
    bool netReachedByScan(const QVNetIdentifier& net) override { return net.getNet().startsWith(QLatin1Char('S')); }
    void recordUpdated(QViApplication*) override { ++updates; }
    void recordMessage(QViApplication*, bool error, const QString& text) override
    {
        // Keeps errors and warnings in one list in order of arrival. The prefix tells them apart,
        // so an error "bad" is stored as "E:bad".
        messages.append((error ? QStringLiteral("E:") : QStringLiteral("W:")) + text);
    }
    QVMemoryOfferList memoryOffers() override { return offers; }
};

// Builds one offer with the two fixed modes. The element is named by board, device and sub, which
// is what the tests use to look it up again.
QVMemoryOffer offer(const QString& board, const QString& device, const QString& sub, const QString& model, int bits,
                    const QStringList& pinIds)
{
    QVMemoryOffer o;
    o.element = QVMemoryElement(board, device, sub);
    o.element.setModel(model);
    o.element.setType(QStringLiteral("Flash"));
    // Program has 1 as its third value and Verify 0. An element held without settings of its own
    // must therefore come back with Program as its one selected mode.
    o.modes = {{QStringLiteral("Program"), QStringLiteral("p"), 1}, {QStringLiteral("Verify"), QString(), 0}};
    // Pin numbers are the positions in pinIds counted from 1, so both lists have the same length:
    // {"A0", "RY/BY"} gets "1" and "2".
    for (int i = 0; i < pinIds.size(); ++i)
        o.pinNrs.append(QString::number(i + 1));
    o.pinIds = pinIds;
    o.bits = bits;
    return o;
}

// Host and offer source are set through static calls and so are shared by all records. A test that
// needs them has to use this fixture.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The offers differ where the tests look: U1 and U2 share model M29 while U7 has S25, U1
        // alone has 16 bits and a RY/BY pin, and U2 alone has a sub part. Tests index this list,
        // so its order matters.
        project.offers = {offer("B1", "U1", "", "M29", 16, {"A0", "RY/BY"}), offer("B1", "U2", "0", "M29", 8, {"A0"}),
                          offer("B2", "U7", "", "S25", 8, {"D0"})};
        QVApplication::setRecordHost(&project);
        QVMemoryBase::setOfferSource(&project);
    }
    void TearDown() override
    {
        // The project is a member of the fixture and is destroyed with it. Without these resets
        // the static pointers would still point at it when the next test starts.
        QVApplication::setRecordHost(nullptr);
        QVMemoryBase::setOfferSource(nullptr);
    }
    Project project;
};

// Saves the record under a new root element "A" and returns that element. The document owns the
// node, so the caller passes a document of its own and keeps it alive while using the result.
QDomElement saved(QDomDocument& doc, QVApplication& record)
{
    QDomElement root = doc.createElement(QStringLiteral("A"));
    doc.appendChild(root);
    // ASSERT_TRUE cannot be used here, because it returns without a value and this function has a
    // result. After a failed save the test goes on with whatever root holds.
    EXPECT_TRUE(record.saveApplication(root, QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
    return root;
}

TEST_F(RecordsTest, SaveAndLoadIntoFreshRecordKeepsParametersElementsAndConnections)
{
    // Both records in this test are made with new and given back through release(), so that the
    // count of live records can be checked for zero at the end.
    QVLogicTest* record = new QVLogicTest(QStringLiteral("T1"));
    record->setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV1 [usb]"));
    // Quotes, angle brackets and the ampersand need escaping in XML, so this value shows whether a
    // parameter survives the trip through text.
    record->setExecParamValue(QStringLiteral("OtherParams"), QStringLiteral("-a \"b c\" <x>&"));
    // A parameter without a value must keep its key. Qt compares a null and an empty string as
    // equal, so the check does not depend on which of the two comes back.
    record->setExecParamValue(QStringLiteral("Empty"), QString());
    ASSERT_TRUE(record->appendAndSetMemoryElement(project.offers[0].element));
    QVMemoryElement second = project.offers[1].element;
    second.setSettings({QStringLiteral("Program"), QStringLiteral("Erase")});
    second.setSecondText(QStringLiteral("x16"));
    ASSERT_TRUE(record->appendAndSetMemoryElement(second));
    QVPortConnection c;
    c.memoryElement = second;
    c.pinId = QStringLiteral("A0");
    c.pinNr = QStringLiteral("1");
    c.board = QStringLiteral("B1");
    c.net = QStringLiteral("ADDR0");
    c.assignment = 3;
    c.pinKind = 2;
    record->appendRequiredPortConnection(c);
    c.net = QStringLiteral("CE");
    // The same object goes into the second list with another net and a negative assignment, so
    // that swapped lists or a lost sign would show in the comparison.
    c.assignment = -2;
    record->appendFollowPortConnection(c);
    QVRecordScript script;
    script.contentsUpToDate = false;
    script.generateSucceeds = false;
    script.bsd = true;
    script.typeBits = 0x40400;
    record->setScript(script);
    record->setSenthikFileList({QVApplicationFile(QStringLiteral("main"), QStringLiteral("main.sent"), QString())});
    record->setUseRyByIfPossible(true);

    QDomDocument doc;
    QDomElement root = saved(doc, *record);
    // Through text, as the project file holds it.
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(doc.toString()));

    QVLogicTest* fresh = new QVLogicTest();
    // The version given here is default-constructed although the record was saved with 2.0.0.0.0.
    // The load must succeed all the same.
    ASSERT_TRUE(fresh->loadApplication(reread.documentElement(), QVProjectVersion()));
    // The fresh record was made without an id, so T1 can only have come from the document.
    EXPECT_EQ(fresh->getApplicationId(), QStringLiteral("T1"));
    EXPECT_EQ(fresh->execParams(), record->execParams());
    // The loop below indexes the list, so a wrong size has to end the test here.
    ASSERT_EQ(fresh->memoryElementList.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(fresh->memoryElementList[i].sameContent(record->memoryElementList[i])) << i;
    EXPECT_EQ(fresh->requiredPortConnectionList, record->requiredPortConnectionList);
    EXPECT_EQ(fresh->followPortConnectionList, record->followPortConnectionList);
    EXPECT_EQ(fresh->script(), record->script());
    EXPECT_EQ(fresh->getSenthikFileList(), record->getSenthikFileList());
    EXPECT_EQ(fresh->getOptionFlag(), record->getOptionFlag());
    // The script travels with the record: generateSucceeds was set to false on the saved record,
    // and the loaded one must fail in the same way.
    EXPECT_FALSE(fresh->generateApplication());
    fresh->release();
    record->release();
    EXPECT_EQ(QVApplication::liveRecords(), 0);
}

// One saved flash record is offered to a logic record and to another flash record. The second load
// succeeds, which shows that the first was refused for its class and not for the document's
// content.
TEST_F(RecordsTest, LoadRefusesOtherClassesAndElementsWithoutRecord)
{
    QVFlashTest flash(QStringLiteral("F1"));
    QDomDocument doc;
    QDomElement root = saved(doc, flash);
    QVLogicTest logic;
    EXPECT_FALSE(logic.loadApplication(root, QVProjectVersion()));
    // Has no Record child, which is where class and id are stored. It is created from the document
    // but not appended, as load works on the element it is given.
    QDomElement empty = doc.createElement(QStringLiteral("A"));
    EXPECT_FALSE(logic.loadApplication(empty, QVProjectVersion()));
    QVFlashTest other;
    EXPECT_TRUE(other.loadApplication(root, QVProjectVersion()));
    EXPECT_EQ(other.getApplicationId(), QStringLiteral("F1"));
}

TEST_F(RecordsTest, MalformedConnectionLeavesRecordUnchanged)
{
    QDomDocument doc;
    // The id M1 and the parameter are well formed and come before the bad assignment 'x'. A load
    // that stored values while reading would already have changed the record when it met the
    // error, so everything has to be read before anything is taken over.
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<A><Record class='QVMemoryTest' id='M1'><ExecParams><P k='a' v='1'/></ExecParams>"
        "<Required pinId='A0' assignment='x'/></Record></A>")));
    QVMemoryTest record(QStringLiteral("Old"));
    record.setExecParamValue(QStringLiteral("keep"), QStringLiteral("me"));
    EXPECT_FALSE(record.loadApplication(doc.documentElement(), QVProjectVersion()));
    EXPECT_EQ(record.getApplicationId(), QStringLiteral("Old"));
    EXPECT_EQ(record.execParamValue(QStringLiteral("keep")), QStringLiteral("me"));
}

TEST_F(RecordsTest, ScriptedOperationsSucceedOrFailAndBringTheirStateUpToDate)
{
    // Ties an operation's name to the script flag that decides its result, the state flag it
    // brings up to date and the method itself. The name must match the one under which the record
    // counts its calls.
    struct Case {
        const char* op;
        bool QVRecordScript::*succeeds;
        bool QVRecordScript::*state;
        bool (QVApplication::*call)();
    };
    // generateApplication and generateContents have separate success flags but share
    // contentsUpToDate as their state.
    const Case cases[] = {
        {"updateInfraStructureOnly", &QVRecordScript::infraSucceeds, &QVRecordScript::statusUpToDate,
         &QVApplication::updateInfraStructureOnly},
        {"updateApplication", &QVRecordScript::updateSucceeds, &QVRecordScript::baseUpToDate,
         &QVApplication::updateApplication},
        {"generateApplication", &QVRecordScript::generateSucceeds, &QVRecordScript::contentsUpToDate,
         &QVApplication::generateApplication},
        {"generateContents", &QVRecordScript::contentsSucceeds, &QVRecordScript::contentsUpToDate,
         &QVApplication::generateContents},
        {"updateTapCon", &QVRecordScript::tapConSucceeds, &QVRecordScript::tapConUpToDate, &QVApplication::updateTapCon},
    };
    for (const Case& c : cases) {
        // A failed generation step leaves what it makes not up to date, whatever it was before; a
        // failed TAP connection update leaves the connections as they were.
        const bool generates = c.state != &QVRecordScript::tapConUpToDate;
        // Both start values are needed: from false one sees that success sets the state, from true
        // one sees whether failure clears it or leaves it.
        for (bool before : {false, true}) {
            for (bool ok : {true, false}) {
                // A new record for each combination, so that the operation count checked below is
                // exactly 1.
                QVApplication record(QStringLiteral("T"));
                QVRecordScript s;
                s.statusUpToDate = s.baseUpToDate = s.contentsUpToDate = s.tapConUpToDate = before;
                s.*(c.succeeds) = ok;
                record.setScript(s);
                // The inner parentheses are required, since a function call binds more tightly
                // than the .* operator.
                EXPECT_EQ((record.*(c.call))(), ok) << c.op;
                // With before true and ok false, updateTapCon is expected to keep true while the
                // other four drop to false. With ok true the state is true whatever it was before.
                EXPECT_EQ(record.script().*(c.state), ok || (before && !generates)) << c.op << " before " << before;
                EXPECT_EQ(record.operationCount(QString::fromLatin1(c.op)), 1) << c.op;
            }
        }
    }
    // A failed update of the application leaves its status as it was: which of its parts failed
    // is not known.
    QVApplication record(QStringLiteral("T"));
    QVRecordScript s;
    s.updateSucceeds = false;
    record.setScript(s);
    EXPECT_FALSE(record.updateApplication());
    // This also needs a default script to start with its status up to date, because s changes
    // nothing but updateSucceeds.
    EXPECT_TRUE(record.isStatusUpToDate());
    EXPECT_FALSE(record.isBaseUpToDate());
}

TEST_F(RecordsTest, FileNamesFollowTheApplicationFolder)
{
    project.path = QStringLiteral("/proj/demo/");
    QVNANDFlashProgram record(QStringLiteral("Nand1"));
    EXPECT_EQ(record.getFilePath(), QStringLiteral("/proj/demo/Nand1/"));
    EXPECT_EQ(record.getGenFileName(false), QStringLiteral("Nand1.gen"));
    EXPECT_EQ(record.getGenFileName(true), QStringLiteral("/proj/demo/Nand1/Nand1.gen"));
    EXPECT_EQ(record.getSenthikFileName(true), QStringLiteral("/proj/demo/Nand1/Nand1.sent"));
    // Unlike Nand1.gen, the error and infra files have fixed names, so it is the folder that keeps
    // those of two records apart.
    EXPECT_EQ(record.getErrFileName(false), QStringLiteral("error.err"));
    EXPECT_EQ(record.getInfraErrFileName(true), QStringLiteral("/proj/demo/Nand1/infra.err"));
    EXPECT_EQ(record.getCfgFileName(true), QStringLiteral("/proj/demo/Nand1/Nand1.cfg"));
    record.createSenthikFileList();
    // The iterator is dereferenced in the next check, so the list must be known to hold its one
    // entry.
    ASSERT_EQ(record.getSenthikFileList().size(), 1);
    // The entry gives a name for whatever extension is asked, here bsx, by putting it on the
    // record's base name.
    EXPECT_EQ(record.getAplFileListConstBegin()->getFileName(QStringLiteral("bsx"), true),
              QStringLiteral("/proj/demo/Nand1/Nand1.bsx"));

    record.setExecParamValue(QStringLiteral("ImageLoadFileName"), QStringLiteral("img\\a.bin"));
    // The stored form comes back as it was set, backslash included. The absolute form turns it
    // into a slash and adds the application folder, and the short form keeps just the last part.
    EXPECT_EQ(record.getImageLoadFileName(QVPathStored), QStringLiteral("img\\a.bin"));
    EXPECT_EQ(record.getImageLoadFileName(QVPathAbsolute), QStringLiteral("/proj/demo/Nand1/img/a.bin"));
    EXPECT_EQ(record.getImageLoadFileName(QVPathShort), QStringLiteral("a.bin"));

    // Old-style names are relative to the project folder. Joining this one to the application
    // folder would repeat Nand1 in the path.
    EXPECT_EQ(record.convertFileNameAtLoadToAbsolutePathOldStyle(QStringLiteral("Nand1/x.bin")),
              QStringLiteral("/proj/demo/Nand1/x.bin"));
    EXPECT_EQ(record.convertFileNameRelativeProjectPathToRelativeApplicationPath(QStringLiteral("Nand1/x.bin")),
              QStringLiteral("x.bin"));
    // A file outside the application folder keeps its full path here, whereas the archive
    // conversion below cuts /elsewhere/y.bin down to y.bin.
    EXPECT_EQ(record.convertFileNameRelativeProjectPathToRelativeApplicationPath(QStringLiteral("/other/x.bin")),
              QStringLiteral("/other/x.bin"));
    EXPECT_EQ(record.convertFileNameAtArchiveToRelativeApplicationPath(QStringLiteral("/proj/demo/Nand1/d/x.bin")),
              QStringLiteral("d/x.bin"));
    EXPECT_EQ(record.convertFileNameAtArchiveToRelativeApplicationPath(QStringLiteral("/elsewhere/y.bin")),
              QStringLiteral("y.bin"));
}

TEST_F(RecordsTest, FileNamesSetInPlaceOfTheDefaultsOrLeftUnsetSurviveXmlAndTemplates)
{
    QVLogicTest record(QStringLiteral("L1"));
    // An empty name is a setting of its own, meaning that there is no file. It differs from a name
    // that was not set, which falls back to the default.
    record.setFileName(QStringLiteral("opt"), QString());                           // no such file
    record.setFileName(QStringLiteral("gen"), QStringLiteral("sub\\own.gen"));      // in the application folder
    record.setFileName(QStringLiteral("infraxref"), QStringLiteral("/data/i.xref")); // elsewhere
    EXPECT_TRUE(record.getOptFileName(true).isEmpty());
    EXPECT_TRUE(record.getOptFileName(false).isEmpty());
    EXPECT_EQ(record.getGenFileName(true), QStringLiteral("/proj/demo/L1/sub/own.gen"));
    // The short form of a file inside the application folder keeps its subfolder, with slashes. A
    // file elsewhere is reduced to its last part, as i.xref shows.
    EXPECT_EQ(record.getGenFileName(false), QStringLiteral("sub/own.gen"));
    EXPECT_EQ(record.getInfraXRefFileName(true), QStringLiteral("/data/i.xref"));
    EXPECT_EQ(record.getInfraXRefFileName(false), QStringLiteral("i.xref"));
    EXPECT_EQ(record.getIocFileName(true), QStringLiteral("/proj/demo/L1/L1.ioc")); // untouched default

    QDomDocument doc;
    const QDomElement root = saved(doc, record);
    QVLogicTest loaded(QStringLiteral("L1"));
    ASSERT_TRUE(loaded.loadApplication(root, QVProjectVersion()));
    // Made from the loaded record and not from the first one, so its names have passed through
    // both XML and template.
    QVLogicTest copy(QStringLiteral("L2"), &loaded);
    for (QVApplication* r : {static_cast<QVApplication*>(&loaded), static_cast<QVApplication*>(&copy)}) {
        EXPECT_TRUE(r->getOptFileName(true).isEmpty());
        EXPECT_EQ(r->getGenFileName(false), QStringLiteral("sub/own.gen"));
        EXPECT_EQ(r->getInfraXRefFileName(true), QStringLiteral("/data/i.xref"));
    }
    // The name is kept relative and resolved against each record's own folder, so the copy finds
    // it under L2 and not L1.
    EXPECT_EQ(copy.getGenFileName(true), QStringLiteral("/proj/demo/L2/sub/own.gen"));

    // Resetting brings back the default, which setting an empty name does not do: opt becomes
    // L1.opt again, and infraxref the fixed infra.xref.
    loaded.resetFileName(QStringLiteral("opt"));
    loaded.resetFileName(QStringLiteral("infraxref"));
    EXPECT_EQ(loaded.getOptFileName(true), QStringLiteral("/proj/demo/L1/L1.opt"));
    EXPECT_EQ(loaded.getInfraXRefFileName(true), QStringLiteral("/proj/demo/L1/infra.xref"));
}

TEST_F(RecordsTest, ElementsAreTakenOnlyWhenOfferedOnceAndNotScriptedAway)
{
    QVMemoryTest record(QStringLiteral("M1"));
    QVMemoryElementList potential;
    ASSERT_TRUE(record.getPotentialMemoryElementList(potential, false));
    // One element for each offer, in the order of the offers, so index 1 is U2 with its sub part.
    ASSERT_EQ(potential.size(), 3);
    EXPECT_EQ(potential[1], QVMemoryElement("B1", "U2", "0"));

    EXPECT_TRUE(record.appendAndSetMemoryElement(QVMemoryElement("B1", "U1")));
    EXPECT_FALSE(record.appendAndSetMemoryElement(QVMemoryElement("B1", "U1")));   // twice
    EXPECT_FALSE(record.appendAndSetMemoryElement(QVMemoryElement("B1", "U9")));   // not offered
    // U7 is on offer and not yet held, so this switch is the one thing left that can turn it down.
    record.setRefusesElements(true);
    EXPECT_FALSE(record.appendAndSetMemoryElement(QVMemoryElement("B2", "U7")));
    // The three refusals must have added nothing beside the first element.
    EXPECT_EQ(record.memoryElementList.size(), 1);

    QVSelectionElementList modes;
    // U1 was added without settings, so the selection comes from the offer's modes.
    ASSERT_TRUE(record.getMemoryElementSettings(QVMemoryElement("B1", "U1"), modes, false));
    QStringList names;
    modes.getNameList(names, true);
    EXPECT_EQ(names, QStringList{QStringLiteral("Program")});
    // The element held with settings: exactly the named modes come selected.
    record.memoryElementList.first().setSettings({QStringLiteral("Verify")});
    modes.clearAll();
    ASSERT_TRUE(record.getMemoryElementSettings(QVMemoryElement("B1", "U1"), modes, false));
    // names still holds Program from the first query, so the expected result also requires
    // getNameList to replace the contents and not add to them.
    modes.getNameList(names, true);
    EXPECT_EQ(names, QStringList{QStringLiteral("Verify")});
    EXPECT_TRUE(record.hasIdenticalModels(QVMemoryElement("B1", "U1"), QVMemoryElement("B1", "U2", "0")));
    EXPECT_FALSE(record.hasIdenticalModels(QVMemoryElement("B1", "U1"), QVMemoryElement("B2", "U7")));
    EXPECT_EQ(record.getMemoryElementNumberOfBits(QVMemoryElement("B1", "U1")), 16);
    // An element that is not on offer gives 0 bits.
    EXPECT_EQ(record.getMemoryElementNumberOfBits(QVMemoryElement("B1", "U9")), 0);
    QStringList nrs, ids;
    ASSERT_TRUE(record.getPortList(QVMemoryElement("B1", "U1"), nrs, ids));
    EXPECT_EQ(nrs, (QStringList{"1", "2"}));
    EXPECT_EQ(ids, (QStringList{"A0", "RY/BY"}));

    record.setAvailabilityFlag();
    // U1 is the one element held at this point, and its offer lists a RY/BY pin.
    EXPECT_EQ(record.getAvailabilityFlag() & QVMemoryBase::FlagReadyBusy, QVMemoryBase::FlagReadyBusy);
    record.setRefusesElements(false);
    ASSERT_TRUE(record.appendAndSetMemoryElement(QVMemoryElement("B2", "U7")));
    record.setAvailabilityFlag();
    // U7 has no RY/BY pin, and one such element is enough to clear the flag even though U1 still
    // has the pin. The flag is set again after the list changed, as it depends on the elements
    // held.
    EXPECT_EQ(record.getAvailabilityFlag() & QVMemoryBase::FlagReadyBusy, 0);
}

TEST_F(RecordsTest, TemplateGivesACopyOfItsContentAndTypeBitsAnswerPerClass)
{
    QVFlashTest templ(QStringLiteral("F1"));
    templ.setExecParamValue(QStringLiteral("Show"), QStringLiteral("Status"));
    ASSERT_TRUE(templ.appendAndSetMemoryElement(QVMemoryElement("B1", "U1")));
    // The id comes from the first argument, while parameters and elements come from the template.
    QVFlashTest copy(QStringLiteral("F2"), &templ);
    EXPECT_EQ(copy.getApplicationId(), QStringLiteral("F2"));
    EXPECT_EQ(copy.execParamValue(QStringLiteral("Show")), QStringLiteral("Status"));
    EXPECT_EQ(copy.memoryElementList, templ.memoryElementList);
    EXPECT_EQ(copy.getClassName(), QStringLiteral("QVFlashTest"));

    EXPECT_TRUE(copy.isApplicationType(QVTypeFlashTest));
    EXPECT_TRUE(copy.isApplicationType(QVTypeFlashTest | QVTypeMemory));
    // Every requested bit must be present, so one that does not fit makes the answer false.
    EXPECT_FALSE(copy.isApplicationType(QVTypeFlashTest | QVTypeLogicTest));
    // Zero is a special case: a plain test that all requested bits are set would be true for it.
    EXPECT_FALSE(copy.isApplicationType(0));
    QVLogicTest logic;
    EXPECT_TRUE(logic.isApplicationType(QVTypeLogicTest));
    // A logic record can hold memory elements, as the first test shows, yet it does not count as a
    // memory type.
    EXPECT_FALSE(logic.isApplicationType(QVTypeMemory));
    for (const char* cls : {"QVNANDFlashProgram", "QVFlashTest", "QVLogicTest", "QVMemoryTest", "QVMemoryClusterTest",
                            "QVInterconnectTest", "QVConnectionTest", "QVPullUpDownTest", "QVDot6Test"}) {
        QVApplication* r = qvCreateRecord(QString::fromLatin1(cls), QStringLiteral("X"));
        // Ends the test before the null pointer would be used in the next line.
        ASSERT_NE(r, nullptr) << cls;
        EXPECT_EQ(r->getClassName(), QString::fromLatin1(cls));
        r->release();
    }
    // An unknown class name gives a null pointer and not a record of some base class.
    EXPECT_EQ(qvCreateRecord(QStringLiteral("Nope"), QStringLiteral("X")), nullptr);
}

TEST_F(RecordsTest, DesignQueriesAndMessagesGoToTheProject)
{
    QVApplication record(QStringLiteral("T"));
    QVNetIdList nets;
    nets.append(QVNetIdentifier("B1", "S1"));
    EXPECT_TRUE(record.netIsBScanUseConnections(nets, false, nullptr));
    nets.append(QVNetIdentifier("B1", "N2"));
    // One net that is not reached makes the whole list fail: S1 alone passes, S1 with N2 does not.
    EXPECT_FALSE(record.netIsBScanUseConnections(nets, false, nullptr));
    // An empty list answers false, though "all nets are reached" would hold for it.
    EXPECT_FALSE(record.netIsBScanUseConnections(QVNetIdList(), false, nullptr));
    QStringList aliases;
    record.getNetAliasList(QStringLiteral("GND"), aliases);
    EXPECT_EQ(aliases, QStringList{QStringLiteral("GND_A")});
    record.emitUpdateEvent(false);
    record.emitError(QStringLiteral("bad"));
    record.emitWarning(QStringLiteral("odd"));
    // Errors and warnings must not count as updates, so one event gives exactly one.
    EXPECT_EQ(project.updates, 1);
    EXPECT_EQ(project.messages, (QStringList{"E:bad", "W:odd"}));
    QViTestConfiguration* cfg = reinterpret_cast<QViTestConfiguration*>(0x1);
    EXPECT_EQ(record.getTestConfigJTi(&cfg), 1); // in no configuration yet
}

TEST_F(RecordsTest, ClusterFileNamesItsBoardOnlyWithABoardLine)
{
    // The folder and its files are removed when dir goes out of scope. The project path is moved
    // into it so that relative names resolve there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    project.path = dir.path();
    QVMemoryClusterTest record(QStringLiteral("C1"));
    EXPECT_FALSE(record.clusterFileIncludesBoardInfo()); // no file
    const QString with = dir.filePath(QStringLiteral("with.mcd"));
    const QString without = dir.filePath(QStringLiteral("without.mcd"));
    // The first text has a comment, an indented BOARD line and CRLF line ends, all of which the
    // reader must cope with. The second has a line that merely begins with those letters, in lower
    // case, and must not count as a board line.
    for (const auto& [name, text] : {std::pair{with, QByteArray("# cluster\r\n  BOARD B1\r\nRAM U1\r\n")},
                                     std::pair{without, QByteArray("RAM U1\nboardless\n")}}) {
        // Declared inside the loop so that its destructor flushes and closes the file before the
        // record reads it.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    record.setMcdFileName(with);
    EXPECT_TRUE(record.clusterFileIncludesBoardInfo());
    record.setMcdFileName(QStringLiteral("without.mcd"));
    // A relative name belongs to the application folder, so this is C1/without.mcd and not the
    // file written above. That is why the absolute name is set again before the next check.
    EXPECT_EQ(record.getMcdFileName(2), QDir::cleanPath(dir.path() + QStringLiteral("/C1/without.mcd")));
    record.setMcdFileName(without);
    EXPECT_FALSE(record.clusterFileIncludesBoardInfo());
}

TEST_F(RecordsTest, ConnectionRecordsKeepTheirSettingsThroughXmlAndOfferOptionsAsScripted)
{
    QVInterconnectTest inter(QStringLiteral("I1"));
    inter.setMaxDriveSwitches(7);
    inter.setRelaxationTime(25);
    inter.setAddSafePatterns(false);
    inter.setBoard2BoardTestOnly(true);
    inter.bridgingDistributed = true;
    inter.stuckAtValue = QVTestOne;
    inter.walkingValue = QVTestBoth;
    // The adapter option is left out on purpose of the check below: it must still be missing after
    // the load, while the other two come through.
    inter.setAllowedOptions(QVInterconnectBase::AllowSafePatterns | QVInterconnectBase::AllowBoard2BoardOnly);
    QDomDocument doc;
    QDomElement root = saved(doc, inter);
    // Named through QVBuild here, unlike the record that was saved. A load refuses other class
    // names, so both must go by the same one.
    QVBuild::QVInterconnectTest back;
    ASSERT_TRUE(back.loadApplication(root, QVProjectVersion()));
    EXPECT_EQ(back.getMaxDriveSwitches(), 7);
    EXPECT_EQ(back.getRelaxationTime(), 25);
    EXPECT_FALSE(back.getAddSafePatterns());
    EXPECT_TRUE(back.getBoard2BoardTestOnly());
    EXPECT_TRUE(back.bridgingDistributed);
    EXPECT_EQ(back.stuckAtValue, QVTestOne);
    EXPECT_EQ(back.walkingValue, QVTestBoth);
    back.setAvailabilityFlag(); // two boards in the project
    EXPECT_TRUE(back.doAllowAddSafePatterns());
    EXPECT_FALSE(back.doAllowAddAdapterTest());
    EXPECT_TRUE(back.doAllowBoard2BoardTestOnly());

    QDomDocument bad;
    // The class matches, so the load is not refused for that. The walking value 9 must be
    // rejected, and the record has to keep QVTestBoth from the earlier load.
    ASSERT_TRUE(bad.setContent(QStringLiteral("<A><Record class='QVInterconnectTest'><Patterns walking='9'/></Record></A>")));
    EXPECT_FALSE(back.loadApplication(bad.documentElement(), QVProjectVersion()));
    EXPECT_EQ(back.walkingValue, QVTestBoth);

    QVDot6Test dot6(QStringLiteral("D1"));
    dot6.setDot6ExtestTrain();
    dot6.setDot6Extest();
    EXPECT_EQ(dot6.dot6Options, 0x5);
    dot6.setDot6ExtestPulse();
    // Going from 0x5 to 0x3 keeps bit 0 and swaps bit 2 for bit 1. Choosing pulse must therefore
    // drop train, as simply adding it would give 0x7.
    EXPECT_EQ(dot6.dot6Options, 0x3);
    // Checks the value a new record starts with, before 250 is set. The 250 found after loading
    // thus cannot be that default.
    EXPECT_EQ(dot6.dcRelaxationTime, 1);
    dot6.acRelaxationTime = 40;
    dot6.dcRelaxationTime = 250;
    dot6.requestedUse = 6;
    QDomDocument d6;
    QDomElement r6 = saved(d6, dot6);
    QVDot6Test dot6back;
    ASSERT_TRUE(dot6back.loadApplication(r6, QVProjectVersion()));
    EXPECT_EQ(dot6back.dot6Options, 0x3);
    EXPECT_EQ(dot6back.acRelaxationTime, 40);
    EXPECT_EQ(dot6back.dcRelaxationTime, 250);
    EXPECT_EQ(dot6back.requestedUse, 6);
    EXPECT_EQ(QVDot6Test(QStringLiteral("D2"), &dot6back).requestedUse, 6);
}

TEST(Rembrik, FileInsideFolderIsStrippedToItsRelativeName)
{
    // The comparison works on cleaned paths, so "..", backslashes and a trailing slash do not
    // matter, but case does. It has to stop at a folder boundary, or /p/application would pass as
    // part of /p/app. The folder itself does not count as inside.
    struct Case {
        const char* file;
        const char* path;
        bool inside;
        const char* rel;
    } cases[] = {
        {"/p/app/x.bin", "/p/app", true, "x.bin"},
        {"/p/app/sub/x.bin", "/p/app/", true, "sub/x.bin"},
        {"\\p\\app\\x.bin", "/p/app", true, "x.bin"},
        {"/p/app/../other/x.bin", "/p/app", false, ""},
        {"/p/application/x.bin", "/p/app", false, ""},
        {"/p/app", "/p/app", false, ""},
        {"/P/APP/x.bin", "/p/app", false, ""},
        {"", "/p", false, ""},
    };
    for (const Case& c : cases) {
        // A marker value: when the file is not inside the folder, the output argument must be left
        // as it was.
        QString out = QStringLiteral("unchanged");
        EXPECT_EQ(QVFile::isFileNameInSpecifiedPath(c.file, c.path), c.inside) << c.file;
        EXPECT_EQ(QVFile::stripPathFromFileName(c.file, c.path, out), c.inside) << c.file;
        EXPECT_EQ(out, c.inside ? QString::fromLatin1(c.rel) : QStringLiteral("unchanged")) << c.file;
    }
}

TEST(Rembrik, FileRelativeToAFolder)
{
    // Unlike stripping, this also works for files outside the folder, by climbing with "..":
    // /p/img/x.bin seen from /p/app is ../img/x.bin. Both arguments must be absolute, and an empty
    // file name fails.
    struct Case {
        const char* file;
        const char* path;
        bool ok;
        const char* rel;
    } cases[] = {
        {"/p/app/x.bin", "/p/app", true, "x.bin"},
        {"/p/img/x.bin", "/p/app/", true, "../img/x.bin"},
        {"\\p\\app\\d\\x.bin", "/p/./app", true, "d/x.bin"},
        {"x.bin", "/p/app", false, ""},
        {"/p/x.bin", "app", false, ""},
        {"", "/p", false, ""},
    };
    for (const Case& c : cases) {
        QString out = QStringLiteral("unchanged");
        EXPECT_EQ(QVFile::convertFileNameRelativeToPath(c.file, c.path, out), c.ok) << c.file;
        EXPECT_EQ(out, c.ok ? QString::fromLatin1(c.rel) : QStringLiteral("unchanged")) << c.file;
    }
}

TEST_F(RecordsTest, ArchiveConversionsAndFolderNamedFiles)
{
    project.path = QStringLiteral("/proj/demo");
    QVApplication record(QStringLiteral("App"));
    // A relative input is taken from the application folder for the absolute form, but is merely
    // cleaned for the project form: x/../img.bin gives img.bin without App/. A file outside the
    // project keeps its full path in the first form and just its last part in the second.
    const struct {
        QString in, absolute, projectRelative;
    } cases[] = {
        {"", "", ""},
        {"x/../img.bin", "/proj/demo/App/img.bin", "img.bin"},
        {"/proj/demo/App/d/x.bin", "/proj/demo/App/d/x.bin", "App/d/x.bin"},
        {"/elsewhere/y.bin", "/elsewhere/y.bin", "y.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record.convertFileNameAtArchiveToAbsolutePath(c.in), c.absolute) << c.in.toStdString();
        EXPECT_EQ(record.convertFileNameAtArchiveToRelativeProjectPath(c.in), c.projectRelative) << c.in.toStdString();
    }
    // The last folder gives the file its name, so /data/flash1/ with gen becomes flash1.gen inside
    // it. The root and an empty path have no such folder and give an empty result.
    EXPECT_EQ(record.extractGenericFileNameFromPath(QStringLiteral("/data/flash1/"), QStringLiteral("gen")),
              QStringLiteral("/data/flash1/flash1.gen"));
    EXPECT_EQ(record.extractGenericFileNameFromPath(QStringLiteral("/"), QStringLiteral("gen")), QString());
    EXPECT_EQ(record.extractGenericFileNameFromPath(QString(), QStringLiteral("gen")), QString());
    // The extension is replaced, or added when there is none, and the folder part stays.
    EXPECT_EQ(record.extractFileNameFromFile(QStringLiteral("sub/b.gen"), QStringLiteral("con")), QStringLiteral("sub/b.con"));
    EXPECT_EQ(record.extractFileNameFromFile(QStringLiteral("b"), QStringLiteral("con")), QStringLiteral("b.con"));
    // Here the base name is replaced as well, so just the folder of the given file matters.
    EXPECT_EQ(record.extractInfraFileNameFromFile(QStringLiteral("/a/b.gen"), QStringLiteral("err")),
              QStringLiteral("/a/infra.err"));
    EXPECT_EQ(record.extractInfraFileNameFromFile(QString(), QStringLiteral("err")), QString());
}

TEST(Kelmont, IdentifiersRoundTripThroughText)
{
    // The net name contains a dot itself, so the text B1.D.0 must be split at the first one.
    // Splitting at the last would give board B1.D and net 0.
    const QVNetIdentifier net("B1", "D.0");
    EXPECT_EQ(net.toString(), QStringLiteral("B1.D.0"));
    EXPECT_EQ(QVNetIdentifier::fromString(net.toString()), net);
    // Without a dot the whole text is the device and the board stays empty.
    EXPECT_EQ(QVPartIdentifier::fromString(QStringLiteral("U1")), QVPartIdentifier("", "U1"));
    QVNetIdList list;
    EXPECT_TRUE(list.appendUnique(net));
    // Equality goes by board and net, so a second object with the same texts is a duplicate and is
    // not added.
    EXPECT_FALSE(list.appendUnique(QVNetIdentifier("B1", "D.0")));
    EXPECT_TRUE(list.containsNet("B1", "D.0"));
}

} // namespace

namespace {

// A programming record's chosen devices: what it keeps in the project document and what it reads
// of a device's IEEE 1532 description.
TEST_F(RecordsTest, PldProgramRecordKeepsItsDevicesAndReadsTheirActions)
{
    // The data folder is a macro joined to the file name as adjacent string literals, so the build
    // has to define it as a string literal.
    const QString bsdl = QStringLiteral(QV_ISC_DATA_DIR "/isccpld.bsd");
    QVPldProgramIsc record(QStringLiteral("Isc"));
    QVPldElement u1(QStringLiteral("B1"), QStringLiteral("U1"), QStringLiteral("isccpld"));
    u1.setBsdlFileName(bsdl);
    // One name is relative and the other absolute, to show below that the first is put into the
    // application folder and the second is left alone.
    u1.setInFileName(QStringLiteral("u1.isc"));
    u1.setOutFileName(QStringLiteral("/abs/u1.iot"));
    QVPldElement plain(QStringLiteral("B1"), QStringLiteral("U2"), QStringLiteral("plain"));
    plain.setBsdlFileName(QStringLiteral(QV_ISC_DATA_DIR "/plain.bsd"));
    // Assigned directly, because appendAndSetPldElement would turn the devices down in a project
    // without a readable board.
    record.pldElementList = {u1, plain};
    record.setRefusedDevices({QStringLiteral("B2:U9")});
    record.setFamily(QStringLiteral("5"), QStringLiteral("Family five"));
    // The leading comma and the empty second text have to survive the document unchanged.
    record.setProgramOptions({{QStringLiteral("Fast"), QStringLiteral(",f"), 0}, {QStringLiteral("Slow"), QString(), 0}});

    QDomDocument doc;
    QDomElement root = saved(doc, record);
    QVPldProgramIsc fresh(QStringLiteral("Isc"));
    ASSERT_TRUE(fresh.loadApplication(root, QVProjectVersion(QStringLiteral("2.0.0.0.0"))));
    ASSERT_EQ(fresh.pldElementList.size(), 2);
    EXPECT_EQ(fresh.pldElementList[0].getInFileName(), QStringLiteral("u1.isc"));
    EXPECT_EQ(fresh.getInFileName(fresh.pldElementList[0], true), QStringLiteral("/proj/demo/Isc/u1.isc"));
    EXPECT_EQ(fresh.getOutFileName(fresh.pldElementList[0], true), QStringLiteral("/abs/u1.iot"));
    EXPECT_EQ(fresh.refusedDevices(), QStringList{QStringLiteral("B2:U9")});
    EXPECT_EQ(fresh.getFamilyId(), QStringLiteral("5"));
    EXPECT_EQ(fresh.getFamilyName(), QStringLiteral("Family five"));
    QVPldProgramOptionList options;
    ASSERT_TRUE(fresh.getProgramOptions(options));
    EXPECT_EQ(options, (QVPldProgramOptionList{{QStringLiteral("Fast"), QStringLiteral(",f"), 0},
                                               {QStringLiteral("Slow"), QString(), 0}}));
    QVPldProgramIsc copy(QStringLiteral("Isc"), &fresh);
    EXPECT_EQ(copy.getFamilyId(), QStringLiteral("5"));

    QStringList ids;
    fresh.getPldElementIdList(ids);
    // The ids join board and device with a colon. The calls below look devices up by this form.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("B1:U1"), QStringLiteral("B1:U2")}));
    QStringList actions;
    ASSERT_TRUE(fresh.getPldElementActionIdList(QStringLiteral("B1:U1"), actions));
    // A variant of an action is listed as an id of its own, program(noverify), which can be passed
    // on as it stands to ask for its procedures.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("program"), QStringLiteral("program(noverify)"), QStringLiteral("read")}));
    QStringList procedures;
    ASSERT_TRUE(fresh.getActionProcedureList(QStringLiteral("B1:U1"), QStringLiteral("program(noverify)"), procedures));
    // The lists are compared in order, so the procedures must come in this sequence as well as be
    // complete.
    EXPECT_EQ(procedures, (QStringList{QStringLiteral("proc_enable"), QStringLiteral("proc_erase"),
                                       QStringLiteral("proc_program"), QStringLiteral("proc_disable")}));
    EXPECT_EQ(fresh.getZorlDeviceName(QStringLiteral("B1:U1")), QStringLiteral("U1"));
    // A device without IEEE 1532 data, one the record does not hold, an unknown action.
    QStringList none;
    // The three failing queries share one list, which is checked once after them: a failure must
    // add nothing to it.
    EXPECT_FALSE(fresh.getPldElementActionIdList(QStringLiteral("B1:U2"), none));
    EXPECT_FALSE(fresh.getPldElementActionIdList(QStringLiteral("B9:U1"), none));
    EXPECT_FALSE(fresh.getActionProcedureList(QStringLiteral("B1:U1"), QStringLiteral("erase"), none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(fresh.getZorlDeviceName(QStringLiteral("B9:U1")).isEmpty());

    // Devices are taken only when the project offers them (this project has no readable board).
    QVPldElement again = u1;
    EXPECT_FALSE(fresh.appendAndSetPldElement(again));
}

} // namespace
