// The interconnect settings page as the host's wizard drives it: new applications with and without
// a parent, edits shown and stored back (a table of pattern values and options), the bus-driver
// groups, and what accept and cancel do with the working and the replaced record.
#include "connectiontestsupport.h"

#include <qvframework/qvappwizardpage.h>

#include <QButtonGroup>
#include <QRadioButton>
#include <QSpinBox>

using namespace connection;

namespace {

// Gets the page from the plug-in's actions as a host would and drives it through the wizard
// interface. The wizard pointer belongs to the page, so it is valid only as long as the page
// lives.
class PageTest : public InterTest {
protected:
    void SetUp() override
    {
        InterTest::SetUp();
        loadInter();
        auto actions = held<QViActions>("pastrin", "QViActions");
        page.reset(actions->createWidget(QStringLiteral("settings")));
        ASSERT_TRUE(page);
        wizard = qvWizardPage2(page.get());
        ASSERT_NE(wizard, nullptr);
    }
    void TearDown() override
    {
        // The page is deleted before the base fixture is torn down, because its class and code
        // come from the plug-in that the fixture has loaded.
        page.reset();
        InterTest::TearDown();
    }
    // Looks a child up by object name and type. A missing one is logged by name, so a failing test
    // shows which widget the form lacks.
    template <class W>
    W* w(const char* name)
    {
        W* widget = page->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool checked(const char* name) { return w<QAbstractButton>(name)->isChecked(); }
    // A widget also counts as disabled when a parent of it is, so the tests can ask for a single
    // radio button inside a disabled group.
    bool enabled(const char* name) { return w<QWidget>(name)->isEnabled(); }

    std::unique_ptr<QWidget> page;
    QVAppWizardPage2* wizard = nullptr;
};

} // namespace

TEST_F(PageTest, ANewApplicationShowsTheDefaultsWithoutAParentAndTheParentsValuesWithOne)
{
    // The parent gets values that differ from the defaults, so the first half proves that nothing
    // is taken over when no parent is named.
    QVInterconnectTest* parent = inter("Inter1");
    parent->stuckAtValue = 0;
    parent->walkingValue = 2;
    parent->setMaxDriveSwitches(5);
    host->createTestConfiguration(QStringLiteral("N1"));
    wizard->newApplication(QStringLiteral("N1"), QString());
    ASSERT_NE(inter("N1"), nullptr);
    EXPECT_TRUE(checked("StuckAt0"));
    EXPECT_TRUE(checked("StuckAt1"));
    EXPECT_FALSE(checked("Walking1"));
    EXPECT_FALSE(enabled("BusDriversUsedGroup3"));
    EXPECT_EQ(w<QSpinBox>("RelaxationTime")->value(), 10);
    // The displayed text is compared here and not the number, since the box shows words when no
    // limit is set.
    EXPECT_EQ(w<QSpinBox>("MaxDriveSwitches")->text(), "no limit");
    EXPECT_TRUE(inter("N1")->execParamValue(QStringLiteral("Show")).isEmpty());
    // Rejecting a new application leaves its test configuration empty, so N1 can be created a
    // second time below.
    wizard->rejectApplication(QString());
    EXPECT_EQ(inter("N1"), nullptr);

    // A parent of one of the kinds that show all results gives the new record that choice.
    QVRecordScript script;
    script.typeBits = 0x8000;
    parent->setScript(script);
    wizard->newApplication(QStringLiteral("N1"), QStringLiteral("Inter1"));
    ASSERT_NE(inter("N1"), nullptr);
    // The parent's stuck-at value 0 clears both boxes and disables their group. Its walking value
    // 2 sets Walking1 alone, which is enough to enable the walking group.
    EXPECT_FALSE(checked("StuckAt0"));
    EXPECT_FALSE(checked("StuckAt1"));
    EXPECT_FALSE(enabled("BusDriversUsedGroup2"));
    EXPECT_FALSE(checked("Walking0"));
    EXPECT_TRUE(checked("Walking1"));
    EXPECT_TRUE(enabled("WalkingDistributed"));
    EXPECT_EQ(w<QSpinBox>("MaxDriveSwitches")->value(), 5);
    EXPECT_EQ(inter("N1")->execParamValue(QStringLiteral("Show")), "All vectors, All nets");
    // Accepting with false keeps the new record in its configuration but does not run an update on
    // it.
    wizard->acceptApplication(QStringLiteral("N1"), false);
    EXPECT_NE(inter("N1"), nullptr);
    EXPECT_EQ(inter("N1")->operationCount(QStringLiteral("updateApplication")), 0);
}

TEST_F(PageTest, AnEditShowsEachValueAndStoresItBack)
{
    struct Case {
        // Works as two bits: 1 stands for the box ending in 0 and 2 for the box ending in 1, so 3
        // checks both and 0 neither.
        int value; // stuck-at and walking
        bool distributed, all, strict;
        const char* bridgingRadio;
    };
    // The last row sets both bridging flags and expects BridgingExtended: using all drivers wins
    // over distributed.
    const Case cases[] = {{0, false, false, false, "BridgingBasic"},
                          {1, true, false, true, "BridgingDistributed"},
                          {2, false, true, false, "BridgingExtended"},
                          {3, true, true, true, "BridgingExtended"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Fetched again in each pass, because the accept at the end of the pass before has
        // replaced the record.
        QVInterconnectTest* record = inter("Inter1");
        record->stuckAtValue = c.value;
        record->walkingValue = c.value;
        record->bridgingDistributed = c.distributed;
        record->bridgingAllDrivers = c.all;
        record->setStrictMode(c.strict);
        record->setRelaxationTime(c.value * 7);
        wizard->modifyApplication(QStringLiteral("Inter1"));
        QVInterconnectTest* working = inter("Inter1");
        // The edit works on another record that takes the original's place in the configuration,
        // so changes never touch the original.
        ASSERT_NE(working, record);
        EXPECT_EQ(checked("StuckAt0"), c.value == 1 || c.value == 3);
        EXPECT_EQ(checked("StuckAt1"), c.value >= 2);
        EXPECT_EQ(checked("Walking0"), c.value == 1 || c.value == 3);
        EXPECT_EQ(checked("Walking1"), c.value >= 2);
        EXPECT_EQ(enabled("BusDriversUsedGroup2"), c.value != 0);
        EXPECT_TRUE(checked(c.bridgingRadio));
        // The box shows the opposite of the stored flag: it is checked when strict mode is off.
        EXPECT_EQ(checked("StrictMode"), !c.strict);
        working->stuckAtValue = -1; // overwritten by the store
        ASSERT_TRUE(wizard->applyPage(QString()));
        EXPECT_EQ(working->stuckAtValue, c.value);
        EXPECT_EQ(working->walkingValue, c.value);
        EXPECT_EQ(working->bridgingAllDrivers, c.all);
        // Only one radio button can be chosen, so the last row, with both flags true, comes back
        // with distributed false.
        EXPECT_EQ(working->bridgingDistributed, c.distributed && !c.all);
        EXPECT_EQ(working->getStrictMode(), c.strict);
        EXPECT_EQ(working->getRelaxationTime(), c.value * 7);
        wizard->acceptApplication(QStringLiteral("Inter1"), false);
        EXPECT_EQ(inter("Inter1"), working);
    }
}

TEST_F(PageTest, AnOptionNotOfferedIsUncheckedDisabledAndStoredFalse)
{
    QVInterconnectTest* record = inter("Inter1");
    // The mask leaves out the safe patterns although the record has them switched on. The three
    // options thus cover one not allowed, one allowed, and one allowed but ruled out by the
    // project.
    record->setAllowedOptions(QVInterconnectBase::AllowAdapterTest | QVInterconnectBase::AllowBoard2BoardOnly);
    record->setAddSafePatterns(true);
    record->setAddAdapterTest(true);
    record->setBoard2BoardTestOnly(true); // a project of one board does not offer it
    wizard->modifyApplication(QStringLiteral("Inter1"));
    EXPECT_FALSE(checked("AddSafePatterns"));
    EXPECT_FALSE(enabled("AddSafePatterns"));
    EXPECT_TRUE(checked("AddAdapterTest"));
    EXPECT_TRUE(enabled("AddAdapterTest"));
    EXPECT_FALSE(enabled("Board2BoardTest"));
    // Storing writes the unchecked boxes back as false, so an option that is no longer offered
    // loses its old value in the working record.
    ASSERT_TRUE(wizard->applyPage(QString()));
    QVInterconnectTest* working = inter("Inter1");
    EXPECT_FALSE(working->getAddSafePatterns());
    EXPECT_TRUE(working->getAddAdapterTest());
    EXPECT_FALSE(working->getBoard2BoardTestOnly());
    wizard->rejectApplication(QString());
}

TEST_F(PageTest, BusDriverGroupsFollowTheirBoxes)
{
    wizard->modifyApplication(QStringLiteral("Inter1"));
    // Both boxes are cleared first, whatever the project file had set. The group is enabled as
    // long as at least one of them is checked, so Walking1 alone brings it back.
    w<QAbstractButton>("Walking0")->setChecked(false);
    w<QAbstractButton>("Walking1")->setChecked(false);
    EXPECT_FALSE(enabled("BusDriversUsedGroup3"));
    w<QAbstractButton>("Walking1")->setChecked(true);
    EXPECT_TRUE(enabled("BusDriversUsedGroup3"));
    EXPECT_TRUE(enabled("WalkingOne"));
    w<QAbstractButton>("BridgingFault")->setChecked(false);
    EXPECT_FALSE(enabled("BridgingComplementary"));
    EXPECT_FALSE(enabled("BridgingExtended"));
    w<QAbstractButton>("StuckAt0")->setChecked(false);
    w<QAbstractButton>("StuckAt1")->setChecked(false);
    EXPECT_FALSE(enabled("StuckAtAllBusDrivers"));
    wizard->rejectApplication(QString());
}

TEST_F(PageTest, AcceptAndCancelKeepOneApplicationAndDeleteOnlyTheReplacedRecord)
{
    // Idle: nothing to store, cancel does nothing.
    EXPECT_FALSE(wizard->applyPage(QString()));
    wizard->rejectApplication(QString());
    QVInterconnectTest* original = inter("Inter1");
    // The number of records alive while no edit is open. It is one higher during an edit, when
    // original and working record both exist, and has to return to this value after each accept or
    // cancel.
    const int live = QVApplication::liveRecords();

    // A cancelled edit gives the test configuration its application back.
    wizard->modifyApplication(QStringLiteral("Inter1"));
    EXPECT_NE(inter("Inter1"), original);
    EXPECT_EQ(QVApplication::liveRecords(), live + 1);
    wizard->rejectApplication(QString());
    EXPECT_EQ(inter("Inter1"), original);
    EXPECT_EQ(QVApplication::liveRecords(), live);
    EXPECT_FALSE(wizard->applyPage(QString()));

    // Accept without generating still deletes the replaced record; accept with ok generates.
    wizard->modifyApplication(QStringLiteral("Inter1"));
    QVInterconnectTest* working = inter("Inter1");
    // The replaced original is deleted by this call, so the pointer must not be used below; the
    // working record now belongs to the configuration.
    wizard->acceptApplication(QStringLiteral("Inter1"), false);
    EXPECT_EQ(QVApplication::liveRecords(), live);
    EXPECT_EQ(working->operationCount(QStringLiteral("updateApplication")), 0);
    EXPECT_FALSE(wizard->applyPage(QString()));
    wizard->modifyApplication(QStringLiteral("Inter1"));
    QVInterconnectTest* second = inter("Inter1");
    wizard->acceptApplication(QStringLiteral("Inter1"), true);
    EXPECT_EQ(second->operationCount(QStringLiteral("updateApplication")), 1);
    EXPECT_EQ(QVApplication::liveRecords(), live);

    // A configuration that refuses the new record: the record is deleted and the page stays idle.
    host->createTestConfiguration(QStringLiteral("N1"));
    // The configuration turns the record down, so ownership is never handed over and the page has
    // to delete what it made. An unchanged count proves it.
    host->setConfigurationRefuses(QStringLiteral("N1"), true);
    wizard->newApplication(QStringLiteral("N1"), QString());
    EXPECT_EQ(inter("N1"), nullptr);
    EXPECT_EQ(QVApplication::liveRecords(), live);
    EXPECT_FALSE(wizard->applyPage(QString()));
}

TEST_F(PageTest, ACancelledEditGivesTheApplicationBackAlsoWhenTheWorkingRecordLeftItsConfiguration)
{
    QVInterconnectTest* original = inter("Inter1");
    const int live = QVApplication::liveRecords();
    wizard->modifyApplication(QStringLiteral("Inter1"));
    {
        // Takes the working record away behind the page's back, through the host's database. The
        // database and the configuration are references of their own and are released at the end
        // of the block.
        void* p = nullptr;
        ASSERT_EQ(host->service(QStringLiteral("QViDatabase"), &p), 0);
        auto* db = static_cast<QViDatabase*>(p);
        QViTestConfiguration* configuration = nullptr;
        ASSERT_EQ(db->testConfiguration(QStringLiteral("Inter1"), &configuration), 0);
        // Taking the record out makes the caller its owner, so the release below frees it. The
        // cancel that follows must put the original back without touching the freed record.
        QViApplication* working = configuration->takeApplication();
        ASSERT_NE(working, nullptr);
        working->release();
        configuration->release();
        db->release();
    }
    EXPECT_EQ(inter("Inter1"), nullptr);
    wizard->rejectApplication(QString());
    EXPECT_EQ(inter("Inter1"), original);
    EXPECT_EQ(QVApplication::liveRecords(), live);
}
