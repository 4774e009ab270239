// The memory element selection pages, driven as the host's wizard drives them: a host stand-in
// with the project fixture (boards, the memory elements their parts offer, test configurations),
// a small plug-in object of the test's own, and a scripted prompter for the boxes.
#include "pagetestsupport.h"

#include <qvmemoryelementswizard.h>
#include <qvpagesupport.h>

#include <istorn/qvconnection.h>
#include <istorn/qvrecords.h>
#include <lisvard/qvapplication.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QApplication>
#include <QComboBox>
#include <QDomDocument>
#include <QFileInfo>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One element page as the tests drive it, through its page interface (with or without the
// generate flag) and its list.
struct Page {
    // Borrowed from the fixture, whose widget pointer owns the page. Opening another page or
    // resetting that pointer leaves this Page dangling.
    QWidget* widget = nullptr;
    QVMemoryElementSelection* selection = nullptr;
    // A page answers to one of the two interfaces, so one of these pointers is set and the other
    // is null. The calls below take page1 when it is set and otherwise use page2 without a further
    // test.
    QVAppWizardPage* page1 = nullptr;
    QVAppWizardPage2* page2 = nullptr;

    void newApplication(const QString& id, const QString& templ = QString())
    {
        page1 ? page1->newApplication(id, templ) : page2->newApplication(id, templ);
    }
    void modifyApplication(const QString& id) { page1 ? page1->modifyApplication(id) : page2->modifyApplication(id); }
    bool applyPage(const QString& id) { return page1 ? page1->applyPage(id) : page2->applyPage(id); }
    void acceptApplication(const QString& id, bool generate)
    {
        // The plain interface has no generate argument, so the flag is dropped here when page1 is
        // set. A test that passes true to such a page can therefore expect that nothing is
        // generated.
        page1 ? page1->acceptApplication(id) : page2->acceptApplication(id, generate);
    }
    void rejectApplication(const QString& id) { page1 ? page1->rejectApplication(id) : page2->rejectApplication(id); }
    QTreeWidget* list() const { return widget->findChild<QTreeWidget*>(QStringLiteral("partsListView")); }
    QComboBox* modeBox() const { return widget->findChild<QComboBox*>(QStringLiteral("modeselectBox")); }
};

// One plug-in's element page as test data: the name that labels the test, the class of the record
// the page makes, the text of the group row under each board, the caption of its warning box,
// whether it starts in banking mode with check boxes, and a factory that builds the page for an
// owner.
struct Variant {
    const char* name;
    const char* recordClass;
    const char* groupText;
    const char* title;
    bool banking;
    std::function<QWidget*(QVWizardPageOwner*)> make;
};

const Variant kNand{"nand", "QVNANDFlashProgram", "Flash Devices", "NAND Flash Program", false,
                    [](QVWizardPageOwner* o) { return new QVAppNANDFlashProgramElementsWizard(o); }};
const Variant kFlash{"flash", "QVFlashTest", "Flash Devices", "Flash Test", true,
                     [](QVWizardPageOwner* o) { return new QVAppFlashTestElementsWizard(o); }};
const Variant kMemory{"memory", "QVMemoryTest", "Memory Devices", "Memory Test", true,
                      [](QVWizardPageOwner* o) { return new QVAppMemoryTestElementsWizard(o); }};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Variant. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.name;
}

// Adds to the common fixture what the tree tests need: opening a page of a variant, finding rows
// by their texts, clicking them as a user would, and reading the selection back as short names.
// The helpers look rows up anew on each call, so they keep working after the page has rebuilt its
// tree.
class ElementsPageTest : public PagesTest {
protected:
    Page open(const Variant& v)
    {
        // The new page is constructed before reset deletes the previous one, so for a moment two
        // pages share the same owner.
        widget.reset(v.make(&owner));
        Page p;
        p.widget = widget.get();
        // A cast across to another base class, which gives null if the page does not implement the
        // selection. The tests use the result without checking it, so each variant's page has to
        // derive from it.
        p.selection = dynamic_cast<QVMemoryElementSelection*>(widget.get());
        p.page1 = qvWizardPage(widget.get());
        p.page2 = qvWizardPage2(widget.get());
        return p;
    }

    // A row by its path of column-0 texts below the root ("B1", "Flash Devices", "U1").
    QTreeWidgetItem* row(const Page& p, const QStringList& path) const
    {
        // Starts at the root and goes down one level per text, taking the first child that
        // matches. When a text is not found, at becomes null, the remaining rounds do nothing and
        // null is returned. An empty path gives the root itself.
        QTreeWidgetItem* at = p.list()->topLevelItem(0);
        for (const QString& text : path) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; at && i < at->childCount() && !next; ++i)
                if (at->child(i)->text(0) == text)
                    next = at->child(i);
            at = next;
        }
        return at;
    }
    QVMemoryCheckListItem* device(const Page& p, const char* board, const char* dev, const char* sub = nullptr) const
    {
        // The group text differs between variants ("Flash Devices" or "Memory Devices"), so it is
        // read from the first board's first child and used for the board asked for. This needs a
        // tree that is already built, with at least one board in it.
        QStringList path{QString::fromLatin1(board), p.list()->topLevelItem(0)->child(0)->child(0)->text(0),
                         QString::fromLatin1(dev)};
        if (sub)
            path.append(QString::fromLatin1(sub));
        return QVMemoryCheckListItem::cast(row(p, path));
    }
    // The user clicks a row: the list toggles its indicator, then reports the click.
    static void click(const Page& p, QTreeWidgetItem* r)
    {
        // An ASSERT leaves only this helper: the failure is recorded and the calling test goes on
        // with its next line.
        ASSERT_NE(r, nullptr);
        // Goes through setData, as the view does when the user toggles an indicator, and not
        // through setOn. A radio row that is on is asked to switch off and may refuse. Controller
        // rows have no indicator, so they are not toggled, but their click is still reported
        // below.
        if (auto* item = QVMemoryCheckListItem::cast(r); item && item->checkType() != QVMemoryCheckListItem::Controller)
            item->setData(0, Qt::CheckStateRole, item->isOn() ? Qt::Unchecked : Qt::Checked);
        emit p.list()->itemClicked(r, 0);
    }
    // The checked rows as "board/device[/sub]".
    QStringList checked(const Page& p) const
    {
        // Keeps the order of checkedItems, which is the order the tests compare. A device gives
        // "B1/U1", a subdevice "B1/U3/B".
        QStringList names;
        for (const QVMemoryCheckListItem* r : p.selection->checkedItems) {
            const QVMemoryElement e = p.selection->elementOf(r);
            names.append(e.getBoard() + QLatin1Char('/') + e.getDevice() +
                         (e.getSubdevice().isEmpty() ? QString() : QLatin1Char('/') + e.getSubdevice()));
        }
        return names;
    }
    static QStringList elementNames(const QVMemoryElementList& list)
    {
        QStringList names;
        for (const QVMemoryElement& e : list)
            names.append(e.getBoard() + QLatin1Char('/') + e.getDevice() +
                         (e.getSubdevice().isEmpty() ? QString() : QLatin1Char('/') + e.getSubdevice()));
        return names;
    }
    // Adds a configuration holding a record of the variant's class with a stored selection.
    QVMemoryBase* addStored(const Variant& v, const QString& id, const QVMemoryElementList& stored)
    {
        // The configuration has to exist before a record can be added under its id. The returned
        // record is the one the host now holds, which lets a test tell the original from the
        // page's working copy by its address.
        host->createTestConfiguration(id);
        auto* record = dynamic_cast<QVMemoryBase*>(qvCreateRecord(QString::fromLatin1(v.recordClass), id));
        record->memoryElementList = stored;
        EXPECT_TRUE(host->addRecord(id, record));
        return record;
    }
    static QVMemoryElement element(const char* board, const char* dev, const char* sub = "")
    {
        return QVMemoryElement(QString::fromLatin1(board), QString::fromLatin1(dev), QString::fromLatin1(sub));
    }
};

// Tests of this suite run for all three pages, those of the next one only for the pages that start
// in banking mode. The lists are given with INSTANTIATE_TEST_SUITE_P further down.
class ElementsVariantTest : public ElementsPageTest, public ::testing::WithParamInterface<Variant> {};
class BankingVariantTest : public ElementsPageTest, public ::testing::WithParamInterface<Variant> {};

// ---- the tree -----------------------------------------------------------------------------------

TEST_P(ElementsVariantTest, NewApplicationBuildsTheTreeOfOfferedElements)
{
    const Variant& v = GetParam();
    // The address is only a marker that is not null. It does not point to a record, so the page
    // has to overwrite it without using it; with null here, the two checks after opening would
    // prove nothing.
    owner.current = owner.saved = reinterpret_cast<QVMemoryBase*>(&owner); // construction clears both
    Page p = open(v);
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(owner.saved, nullptr);
    EXPECT_EQ(p.list()->topLevelItemCount(), 0);
    EXPECT_EQ(p.selection->bankingMode, v.banking ? 1 : 0);
    EXPECT_TRUE(host->helpRegistrations().join(QLatin1Char('\n')).contains(QStringLiteral("Test Plugin")));

    p.newApplication(QStringLiteral("New1"));
    ASSERT_NE(owner.current, nullptr);
    // The host returns the application interface, so the record pointer is converted to that type
    // before the two addresses are compared.
    EXPECT_EQ(host->record(QStringLiteral("New1")), static_cast<QViApplication*>(owner.current));
    EXPECT_EQ(owner.current->getClassName(), QLatin1String(v.recordClass));

    QTreeWidgetItem* root = p.list()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Boards"));
    EXPECT_EQ(QVMemoryCheckListItem::cast(root), nullptr);
    ASSERT_EQ(root->childCount(), 2);
    // Both boards have the same shape: a board row without a choice of its own, below it one plain
    // group row, and below that the devices. The group row is an ordinary tree item, so the cast
    // gives null for it.
    for (int b = 0; b < 2; ++b) {
        auto* board = QVMemoryCheckListItem::cast(root->child(b));
        ASSERT_NE(board, nullptr);
        // The tree rows checked here carry their level in kind: 0 for a board, 1 for a device and
        // 2 for a subdevice.
        EXPECT_EQ(board->kind, 0);
        EXPECT_EQ(board->checkType(), QVMemoryCheckListItem::Controller);
        EXPECT_FALSE(board->icon(0).isNull());
        ASSERT_EQ(board->childCount(), 1);
        EXPECT_EQ(board->child(0)->text(0), QLatin1String(v.groupText));
        EXPECT_EQ(QVMemoryCheckListItem::cast(board->child(0)), nullptr);
        EXPECT_FALSE(board->child(0)->icon(0).isNull());
    }
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("B1"));
    // U3 counts once, because its subdevices A and B hang below it and not beside it.
    EXPECT_EQ(root->child(0)->child(0)->childCount(), 4); // U1, U2, U3 (with A and B), U4

    // The mode decides the kind of indicator: banking allows several devices and shows check
    // boxes, a single device shows radio buttons. The rows at device and at subdevice level are
    // both held to it.
    const auto choice = v.banking ? QVMemoryCheckListItem::CheckBox : QVMemoryCheckListItem::RadioButton;
    QVMemoryCheckListItem* plain = device(p, "B1", "U1");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->kind, 1);
    EXPECT_EQ(plain->checkType(), choice);
    EXPECT_EQ(plain->text(1), QStringLiteral("AM29LV160"));
    EXPECT_EQ(plain->modelName, QStringLiteral("AM29LV160"));
    EXPECT_EQ(plain->typeText, QStringLiteral("Flash"));
    EXPECT_TRUE(plain->icon(0).isNull());
    EXPECT_EQ(plain->data(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // A device with subdevices cannot be chosen itself. It becomes a controller row with an icon,
    // and the choice moves down to its children, which repeat the model name.
    QVMemoryCheckListItem* container = device(p, "B1", "U3");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->kind, 1);
    EXPECT_EQ(container->checkType(), QVMemoryCheckListItem::Controller);
    EXPECT_FALSE(container->icon(0).isNull());
    EXPECT_EQ(container->text(1), QStringLiteral("K9F1G08"));
    EXPECT_FALSE(container->data(0, Qt::CheckStateRole).isValid()) << "a controller row shows no indicator";
    ASSERT_EQ(container->childCount(), 2);
    for (int s = 0; s < 2; ++s) {
        auto* sub = QVMemoryCheckListItem::cast(container->child(s));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->kind, 2);
        EXPECT_EQ(sub->checkType(), choice);
        EXPECT_EQ(sub->text(1), QStringLiteral("K9F1G08"));
        EXPECT_EQ(sub->typeText, QStringLiteral("NAND"));
    }
    EXPECT_EQ(container->child(0)->text(0), QStringLiteral("A"));
    // The name is compared as a std::string, since comparing two char pointers would compare
    // addresses. Pages with two columns give an empty text for column 2.
    EXPECT_EQ(p.list()->headerItem()->text(2), v.name == std::string("flash") ? QStringLiteral("Databits") : QString());
    EXPECT_TRUE(p.selection->checkedItems.isEmpty());

    // Rejecting is what ends this run: the host loses the record, the owner's pointer is cleared
    // and the net list cache is freed once.
    p.rejectApplication(QStringLiteral("New1"));
    EXPECT_EQ(host->record(QStringLiteral("New1")), nullptr) << "a rejected new application is dropped";
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(owner.cacheClears, 1);
}

TEST_P(ElementsVariantTest, RecordWithoutOffersShowsOnlyNoneAndWritesAnEmptyList)
{
    const Variant& v = GetParam();
    // The offer source is set by a static call and so applies beyond this page. It points to a
    // local object here and has to be set back before that object goes out of scope.
    Offers none;
    QVMemoryBase::setOfferSource(&none);
    Page p = open(v);
    p.newApplication(QStringLiteral("New1"));
    ASSERT_NE(owner.current, nullptr);
    ASSERT_EQ(p.list()->topLevelItemCount(), 1);
    EXPECT_EQ(p.list()->topLevelItem(0)->text(0), QStringLiteral("None"));
    EXPECT_EQ(p.list()->topLevelItem(0)->childCount(), 0);
    // With no rows to write, applying still succeeds. It empties the element list and stores the
    // id it was given, here App7 although the record was created under New1.
    EXPECT_TRUE(p.applyPage(QStringLiteral("App7")));
    EXPECT_TRUE(owner.current->memoryElementList.isEmpty());
    EXPECT_EQ(owner.current->getApplicationId(), QStringLiteral("App7"));
    p.acceptApplication(QStringLiteral("App7"), false);
    QVMemoryBase::setOfferSource(nullptr);
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_P(ElementsVariantTest, WithoutARecordNothingHappens)
{
    // The host is told to refuse a record under this id before the page asks, so creation fails at
    // the step of adding it.
    host->setConfigurationRefuses(QStringLiteral("New1"), true);
    Page p = open(GetParam());
    p.newApplication(QStringLiteral("New1"));
    EXPECT_EQ(owner.current, nullptr) << "a refused new record is deleted and the pointer cleared";
    EXPECT_EQ(p.list()->topLevelItemCount(), 0);
    EXPECT_FALSE(p.applyPage(QStringLiteral("New1")));
    p.modifyApplication(QStringLiteral("Nope")); // no such configuration
    // Building the tree after a modification waits for the event loop. Without this turn the empty
    // list below would prove nothing, since a build could still be pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(p.list()->topLevelItemCount(), 0);
    p.rejectApplication(QStringLiteral("New1"));
    EXPECT_EQ(owner.cacheClears, 0) << "reject without a record does nothing";
}

// ---- modification and the stored selection -----------------------------------------------------

TEST_P(ElementsVariantTest, ModifyInstallsAWorkingCopyAndBuildsTheTreeOnTheNextTurn)
{
    const Variant& v = GetParam();
    QVMemoryBase* original = addStored(v, QStringLiteral("M1"), {element("B1", "U4")});
    Page p = open(v);
    p.modifyApplication(QStringLiteral("M1"));
    // From here on there are two records: the original is kept as the saved one, and the copy is
    // both the current record and what the host finds under M1. Edits reach only the copy, which
    // is why cancelling can bring the original back unchanged.
    EXPECT_EQ(owner.saved, original);
    ASSERT_NE(owner.current, nullptr);
    EXPECT_NE(owner.current, original);
    EXPECT_EQ(host->record(QStringLiteral("M1")), static_cast<QViApplication*>(owner.current));
    EXPECT_EQ(p.list()->topLevelItemCount(), 0) << "the tree waits for the event loop";
    // Runs the queued build; only after it can rows be looked up, because device() reads the
    // tree's first rows.
    QCoreApplication::processEvents();
    ASSERT_EQ(p.list()->topLevelItemCount(), 1);
    EXPECT_TRUE(device(p, "B1", "U4")->isOn());
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B1/U4")});

    // Cancelling puts the original back.
    p.rejectApplication(QStringLiteral("M1"));
    EXPECT_EQ(host->record(QStringLiteral("M1")), static_cast<QViApplication*>(original));
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(owner.saved, nullptr);
}

TEST_P(ElementsVariantTest, ModifyOfAnotherClassOrARefusedCopyLeavesNoRecordOpen)
{
    const Variant& v = GetParam();
    host->createTestConfiguration(QStringLiteral("L1"));
    // A logic test record is not of the class this page edits, so the page must take neither it
    // nor a copy of it.
    auto* logic = new QVLogicTest(QStringLiteral("L1"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("L1"), logic));
    QVMemoryBase* original = addStored(v, QStringLiteral("M1"), {});
    Page p = open(v);
    p.modifyApplication(QStringLiteral("L1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(owner.saved, nullptr);
    EXPECT_EQ(p.list()->topLevelItemCount(), 0);

    // A configuration that takes no record of this class refuses the copy (and here the original
    // too, which is then deleted rather than left behind).
    host->setConfigurationAccepts(QStringLiteral("M1"), {QStringLiteral("Nothing")});
    // The accepted class list names no class of these records, so the copy and the original are
    // both refused. The host therefore ends up with no record under M1, which the checks below
    // confirm.
    p.modifyApplication(QStringLiteral("M1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(owner.saved, nullptr);
    EXPECT_EQ(host->record(QStringLiteral("M1")), nullptr);
    EXPECT_EQ(p.list()->topLevelItemCount(), 0);
    (void)original;
}

TEST_P(BankingVariantTest, StoredSelectionComesBackInStoredOrderAndMissingElementsAreListed)
{
    const Variant& v = GetParam();
    // Of the four stored elements, U9 on B1 and subpart Q of U3 are not offered by the project.
    // The other two come back as B2/U1 and then B1/U1, in stored order and not in tree order. The
    // missing two share one warning box, also in stored order.
    addStored(v, QStringLiteral("M1"),
              {element("B1", "U9"), element("B2", "U1"), element("B1", "U3", "Q"), element("B1", "U1")});
    Page p = open(v);
    p.modifyApplication(QStringLiteral("M1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(checked(p), (QStringList{QStringLiteral("B2/U1"), QStringLiteral("B1/U1")}));
    EXPECT_TRUE(device(p, "B2", "U1")->isOn());
    // A board's controller row is on when a device below it has been restored.
    EXPECT_TRUE(QVMemoryCheckListItem::cast(row(p, {QStringLiteral("B2")}))->isOn());
    ASSERT_EQ(prompter.prompts().size(), 1);
    const QVPrompter::Prompt& box = prompter.prompts().first();
    EXPECT_EQ(box.icon, QVPrompter::Warning);
    EXPECT_EQ(box.caption, QLatin1String(v.title));
    // One line per missing element; the subpart is named only where the element has one.
    EXPECT_EQ(box.text, QStringLiteral("Previous target selection(s) are no longer available:\n\n"
                                       "Device 'U9' on board 'B1'\nDevice 'U3', subpart 'Q' on board 'B1'\n\n"
                                       "Please make a new selection."));

    EXPECT_TRUE(p.applyPage(QStringLiteral("M1")));
    // Applying writes what is checked now, so the two missing elements disappear from the record.
    EXPECT_EQ(elementNames(owner.current->memoryElementList), (QStringList{QStringLiteral("B2/U1"), QStringLiteral("B1/U1")}));
    p.acceptApplication(QStringLiteral("M1"), false);
}

TEST_F(ElementsPageTest, NandRestoresItsStoredDeviceWithoutWarning)
{
    // The stored choice is a subdevice, so restoring has to go one level below the device row. The
    // page also makes that row the list's current one.
    addStored(kNand, QStringLiteral("N1"), {element("B1", "U3", "B")});
    Page p = open(kNand);
    p.modifyApplication(QStringLiteral("N1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_TRUE(device(p, "B1", "U3", "B")->isOn());
    EXPECT_EQ(p.list()->currentItem(), device(p, "B1", "U3", "B"));
    EXPECT_TRUE(checked(p).contains(QStringLiteral("B1/U3/B")));
    EXPECT_TRUE(p.applyPage(QStringLiteral("N1")));
    EXPECT_TRUE(elementNames(owner.current->memoryElementList).contains(QStringLiteral("B1/U3/B")));
    // The true is dropped by the Page wrapper, since this page answers to the interface without
    // the flag.
    p.acceptApplication(QStringLiteral("N1"), true);
    EXPECT_TRUE(owner.generated.isEmpty()) << "the NAND page has no generate flag";
}

TEST_F(ElementsPageTest, DeferredTreeBuildIsDroppedWithThePage)
{
    addStored(kFlash, QStringLiteral("M1"), {element("B1", "U1")});
    Page p = open(kFlash);
    p.modifyApplication(QStringLiteral("M1"));
    // Makes sure that the modification really began, so that a tree build is pending when the page
    // is deleted in the next line.
    ASSERT_NE(owner.saved, nullptr);
    widget.reset();
    QCoreApplication::processEvents(); // the build would touch the deleted page
    // Neither accept nor reject runs in this test. The host holds the copy, so the original that
    // was taken out of it has to be released by hand.
    owner.saved->release();            // the run ends without a page here
}

// ---- banking, single device, modes --------------------------------------------------------------

TEST_P(BankingVariantTest, IdenticalModelsJoinTheBankAndAnotherModelStartsANewOne)
{
    const Variant& v = GetParam();
    const bool flash = v.name == std::string("flash");
    Page p = open(v);
    p.newApplication(QStringLiteral("New1"));
    // The first click is on the second board on purpose: the expected order then differs from the
    // tree order and shows that the bank follows the clicks.
    click(p, device(p, "B2", "U1"));
    click(p, device(p, "B1", "U1"));
    click(p, device(p, "B1", "U2"));
    EXPECT_EQ(checked(p), (QStringList{QStringLiteral("B2/U1"), QStringLiteral("B1/U1"), QStringLiteral("B1/U2")}));
    if (flash) {
        // Each of these devices is 16 bits wide, so the device at position n of the bank covers n
        // * 16 to n * 16 + 15. Position 0 gives 0 - 15, position 1 gives 16 - 31 and position 2
        // gives 32 - 47.
        EXPECT_EQ(device(p, "B2", "U1")->text(2), QStringLiteral("0 - 15"));
        EXPECT_EQ(device(p, "B1", "U1")->text(2), QStringLiteral("16 - 31"));
        EXPECT_EQ(device(p, "B1", "U2")->text(2), QStringLiteral("32 - 47"));
    }

    click(p, device(p, "B1", "U1")); // unchecked: leaves the bank
    EXPECT_EQ(checked(p), (QStringList{QStringLiteral("B2/U1"), QStringLiteral("B1/U2")}));
    if (flash) {
        // The row that left loses its text, and the rows after it move up: B1/U2 goes from
        // position 2 to position 1 and now shows 16 - 31 instead of 32 - 47.
        EXPECT_EQ(device(p, "B1", "U1")->text(2), QString());
        EXPECT_EQ(device(p, "B1", "U2")->text(2), QStringLiteral("16 - 31"));
    }

    click(p, device(p, "B1", "U4")); // another model
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B1/U4")});
    EXPECT_FALSE(device(p, "B2", "U1")->isOn());
    EXPECT_FALSE(device(p, "B1", "U2")->isOn());
    EXPECT_TRUE(device(p, "B1", "U4")->isOn());

    // U5 has another model than U4, so it starts a new bank, and U6 joins it. With a width of 0
    // there is no range to show and both rows read "0".
    click(p, device(p, "B2", "U5")); // a model without data width
    click(p, device(p, "B2", "U6"));
    EXPECT_EQ(checked(p), (QStringList{QStringLiteral("B2/U5"), QStringLiteral("B2/U6")}));
    if (flash) {
        EXPECT_EQ(device(p, "B2", "U5")->text(2), QStringLiteral("0"));
        EXPECT_EQ(device(p, "B2", "U6")->text(2), QStringLiteral("0"));
    }

    // Space on the list's current row toggles it and counts as a click.
    p.list()->setCurrentItem(device(p, "B2", "U6"));
    // sendEvent delivers the key at once, so the result can be checked in the next line. The key
    // acts on the current row, which is why that row is set first.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(p.list(), &space);
    EXPECT_FALSE(device(p, "B2", "U6")->isOn());
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B2/U5")});
    p.rejectApplication(QStringLiteral("New1"));
}

TEST_F(ElementsPageTest, NandKeepsOneDeviceAcrossBoards)
{
    Page p = open(kNand);
    p.newApplication(QStringLiteral("New1"));
    click(p, device(p, "B1", "U1"));
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B1/U1")});
    EXPECT_EQ(p.list()->currentItem(), device(p, "B1", "U1"));
    // Radio rows switch off only their siblings under the same group. B2/U1 has another parent, so
    // the page itself has to switch off the device on the first board.
    click(p, device(p, "B2", "U1")); // identical model on the other board
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B2/U1")});
    EXPECT_FALSE(device(p, "B1", "U1")->isOn());
    EXPECT_TRUE(device(p, "B2", "U1")->isOn());
    click(p, device(p, "B1", "U2")); // a radio sibling
    EXPECT_FALSE(device(p, "B2", "U1")->isOn());
    // The row is on, so the helper asks it to switch off. The row keeps its state, and the click
    // that follows must not empty the selection either.
    click(p, device(p, "B1", "U2")); // a radio row is not switched off by a click
    EXPECT_TRUE(device(p, "B1", "U2")->isOn());
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B1/U2")});
    click(p, device(p, "B1", "U4")); // another model
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B1/U4")});
    EXPECT_FALSE(device(p, "B1", "U2")->isOn());

    p.rejectApplication(QStringLiteral("New1"));
}

TEST_F(ElementsPageTest, SwitchingToSingleMemoryRebuildsTheTreeWithRadioRows)
{
    Page p = open(kMemory);
    p.newApplication(QStringLiteral("New1"));
    click(p, device(p, "B2", "U1"));
    auto* page = static_cast<QVAppMemoryTestElementsWizard*>(p.widget);
    // setChecked changes the button but does not emit clicked, which Qt sends only for a user's
    // click. The test emits it by hand.
    page->singleMemoryRadio->setChecked(true);
    emit page->singleMemoryRadio->clicked(true);
    EXPECT_EQ(p.selection->bankingMode, 0);
    // checkedItems holds pointers to rows. The rebuild replaces the rows, so an entry kept from
    // before would point to a deleted one.
    EXPECT_TRUE(p.selection->checkedItems.isEmpty());
    EXPECT_EQ(device(p, "B1", "U1")->checkType(), QVMemoryCheckListItem::RadioButton);
    EXPECT_FALSE(device(p, "B2", "U1")->isOn()) << "the rebuild restores no selection";
    // Although no device is on, one board is marked after the rebuild: the board of the first
    // offered element, not the one whose device was checked before.
    EXPECT_TRUE(QVMemoryCheckListItem::cast(row(p, {QStringLiteral("B1")}))->isOn()) << "the first element's board";
    EXPECT_FALSE(QVMemoryCheckListItem::cast(row(p, {QStringLiteral("B2")}))->isOn());

    // Single mode: one device on across boards, the checked row follows the click.
    click(p, device(p, "B1", "U1"));
    // The two clicks are on different boards. The second must switch off the device of the first,
    // which radio siblings alone would not do.
    click(p, device(p, "B2", "U1"));
    EXPECT_FALSE(device(p, "B1", "U1")->isOn());
    EXPECT_TRUE(device(p, "B2", "U1")->isOn());
    EXPECT_EQ(checked(p), QStringList{QStringLiteral("B2/U1")});
    EXPECT_TRUE(p.modeBox()->isEnabled());

    // Switching back builds the rows once more, this time with check boxes. The mode is therefore
    // not fixed when the page opens.
    page->bankingRadio->setChecked(true);
    emit page->bankingRadio->clicked(true);
    EXPECT_EQ(p.selection->bankingMode, 1);
    EXPECT_EQ(device(p, "B1", "U1")->checkType(), QVMemoryCheckListItem::CheckBox);
    p.rejectApplication(QStringLiteral("New1"));
}

TEST_P(ElementsVariantTest, ModesShowTheSelectedOneAndAChoiceMarksTheRightRows)
{
    const Variant& v = GetParam();
    Page p = open(v);
    p.newApplication(QStringLiteral("New1"));
    QComboBox* box = p.modeBox();

    click(p, device(p, "B1", "U4")); // "Sync" comes selected
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText(), QStringLiteral("Sync"));
    EXPECT_TRUE(box->isEnabled());

    // Bit 0 of a mode's flags means selected. U1 arrives without a selected mode, so the page sets
    // the bit on its first one, Word, and the box shows it.
    click(p, device(p, "B1", "U1")); // nothing selected: the first is marked
    QVMemoryCheckListItem* u1 = device(p, "B1", "U1");
    EXPECT_EQ(box->currentText(), QStringLiteral("Word"));
    EXPECT_EQ(u1->modes.at(0)->flags & 1, 1);
    click(p, device(p, "B1", "U2"));
    QVMemoryCheckListItem* u2 = device(p, "B1", "U2");

    // Changing the index in code does not emit activated, which stands for a user's choice, so the
    // test emits it. Entry 1 of these rows is Byte.
    box->setCurrentIndex(1);
    emit box->activated(1);
    // In banking mode U1 and U2 are both in the bank and both change to Byte. In single mode the
    // click on U2 switched U1 off, so U1 keeps Word and only U2 changes.
    if (v.banking) {
        for (QVMemoryCheckListItem* r : {u1, u2}) {
            QStringList names;
            r->modes.getNameList(names, true);
            EXPECT_EQ(names, QStringList{QStringLiteral("Byte")}) << r->text(0).toStdString();
        }
    } else {
        // Single mode: only the list's selected row.
        QStringList one, two;
        u1->modes.getNameList(one, true);
        u2->modes.getNameList(two, true);
        EXPECT_EQ(one, QStringList{QStringLiteral("Word")});
        EXPECT_EQ(two, QStringList{QStringLiteral("Byte")});
    }
    ASSERT_TRUE(p.applyPage(QStringLiteral("New1")));
    // U2 was clicked last, so it is the last element written in every mode. Its settings carry the
    // selected mode's name.
    const QVMemoryElement& last = owner.current->memoryElementList.last();
    EXPECT_EQ(last.getSettings(), QStringList{QStringLiteral("Byte")});

    // The subdevice rows enable the mode box; the row of the device that owns them does not.
    QVMemoryCheckListItem* container = device(p, "B1", "U3");
    click(p, device(p, "B1", "U3", "A"));
    EXPECT_TRUE(box->isEnabled());
    // The click helper does not toggle controller rows, so the container is switched on directly
    // and its click is sent by hand.
    container->setOn(true);
    emit p.list()->itemClicked(container, 0);
    EXPECT_FALSE(box->isEnabled());
    // A choice with the container among the checked rows changes only rows that list that mode.
    emit box->activated(0);
    // Only bit 0 is tested, because other bits of the flags may be set as well. Rows without any
    // modes, such as a container, have nothing to mark.
    for (QVMemoryCheckListItem* r : p.selection->checkedItems)
        EXPECT_TRUE(r->modes.isEmpty() || (r->modes.at(0)->flags & 1)) << r->text(0).toStdString();
    p.rejectApplication(QStringLiteral("New1"));
}

// ---- writing the record and ending the run ------------------------------------------------------

TEST_P(ElementsVariantTest, ApplyWritesTheCheckedRowsInClickOrder)
{
    const Variant& v = GetParam();
    // Stands in for the Settings page and records the ids it is asked to modify. The owner hands
    // it out, so the test can see which pages refresh it when they are applied.
    SettingsPage settings;
    owner.settings = &settings;
    Page p = open(v);
    p.newApplication(QStringLiteral("New1"));
    // B is clicked before A, the reverse of the tree order, so the expected list can only come
    // from the order of the clicks.
    click(p, device(p, "B1", "U3", "B"));
    if (v.banking)
        click(p, device(p, "B1", "U3", "A"));
    ASSERT_TRUE(p.applyPage(QStringLiteral("AppX")));
    QVMemoryBase* record = owner.current;
    const QStringList expected = v.banking ? QStringList{QStringLiteral("B1/U3/B"), QStringLiteral("B1/U3/A")}
                                           : QStringList{QStringLiteral("B1/U3/B")};
    EXPECT_EQ(elementNames(record->memoryElementList), expected);
    // Model, type and mode settings are not part of the clicked names; the page fills them in from
    // the row. No mode was chosen here, so the setting is the one marked by default.
    const QVMemoryElement& first = record->memoryElementList.first();
    EXPECT_EQ(first.getModel(), QStringLiteral("K9F1G08"));
    EXPECT_EQ(first.getType(), QStringLiteral("NAND"));
    EXPECT_EQ(first.getSettings(), QStringList{QStringLiteral("x8")});
    EXPECT_EQ(record->getApplicationId(), QStringLiteral("AppX"));
    EXPECT_EQ(settings.modified, v.banking ? QStringList() : QStringList{QStringLiteral("AppX")})
        << "only the NAND page refreshes the Settings page";

    // Applying again replaces the list rather than adding to it.
    ASSERT_TRUE(p.applyPage(QStringLiteral("AppX")));
    EXPECT_EQ(elementNames(record->memoryElementList), expected);
    p.acceptApplication(QStringLiteral("AppX"), false);
    // The host still finds the record under New1, the id it was created with. Applying changed
    // only the application id stored in the record, to AppX.
    EXPECT_EQ(host->record(QStringLiteral("New1")), static_cast<QViApplication*>(record));
}

TEST_P(BankingVariantTest, ApplyReportsARefusedElementAndKeepsTheOnesBefore)
{
    const Variant& v = GetParam();
    Page p = open(v);
    p.newApplication(QStringLiteral("New1"));
    click(p, device(p, "B1", "U1"));
    click(p, device(p, "B1", "U2"));
    click(p, device(p, "B2", "U1"));
    // The project stops offering B1/U2 before the page is applied.
    Offers offers;
    // The new source offers B1/U1 and B2/U1 but not B1/U2, while the tree still shows all three
    // rows as checked.
    for (const QVMemoryElement& e : {element("B1", "U1"), element("B2", "U1")})
        offers.list.append(QVMemoryOffer{e, {}, {}, {}, 16});
    QVMemoryBase::setOfferSource(&offers);
    // The elements are added in click order: B1/U1 is accepted, B1/U2 is refused and ends the
    // writing, so B2/U1 is not written although it is still offered. The result is false, but the
    // application id has been stored all the same.
    EXPECT_FALSE(p.applyPage(QStringLiteral("AppR")));
    EXPECT_EQ(elementNames(owner.current->memoryElementList), QStringList{QStringLiteral("B1/U1")});
    EXPECT_EQ(owner.current->getApplicationId(), QStringLiteral("AppR"));
    QVMemoryBase::setOfferSource(nullptr);
    p.rejectApplication(QStringLiteral("New1"));
}

TEST_P(BankingVariantTest, TemplateOfAConnectionTypeShowsAllVectorsAndNets)
{
    const Variant& v = GetParam();
    // A template's class and whether a record made from it should start with all vectors and all
    // nets shown.
    struct Case {
        QString templateClass;
        bool showAll;
    };
    const Case cases[] = {
        {QStringLiteral("QVInterconnectTest"), true}, {QStringLiteral("QVConnectionTest"), true},
        {QStringLiteral("QVPullUpDownTest"), true},   {QStringLiteral("QVDot6Test"), true},
        {QStringLiteral("QVMemoryClusterTest"), true}, {QStringLiteral("QVLogicTest"), false},
        {QStringLiteral("QVFlashTest"), false},
    };
    for (const Case& c : cases) {
        // Each class gets a configuration of its own, such as T_QVDot6Test, so the templates of
        // earlier rounds do not get in the way.
        const QString tid = QStringLiteral("T_") + c.templateClass;
        host->createTestConfiguration(tid);
        QVApplication* templ = qvCreateRecord(c.templateClass, tid);
        ASSERT_NE(templ, nullptr) << c.templateClass.toStdString();
        ASSERT_TRUE(host->addRecord(tid, templ));
        Page p = open(v);
        p.newApplication(QStringLiteral("New1"), tid);
        ASSERT_NE(owner.current, nullptr);
        // An unset parameter reads as an empty text, which is what the classes marked false
        // expect.
        EXPECT_EQ(owner.current->execParamValue(QStringLiteral("Show")),
                  c.showAll ? QStringLiteral("All vectors, All nets") : QString())
            << c.templateClass.toStdString();
        p.rejectApplication(QStringLiteral("New1"));
    }
    // A template that is not found: the record is made without one.
    Page p = open(v);
    p.newApplication(QStringLiteral("New1"), QStringLiteral("Missing"));
    ASSERT_NE(owner.current, nullptr);
    EXPECT_EQ(owner.current->execParamValue(QStringLiteral("Show")), QString());
    p.rejectApplication(QStringLiteral("New1"));
}

TEST_F(ElementsPageTest, NandTemplateNeverSetsShow)
{
    // Uses a class for which the banking pages do set the parameter, so the empty value below
    // comes from the page and not from the template.
    host->createTestConfiguration(QStringLiteral("T1"));
    ASSERT_TRUE(host->addRecord(QStringLiteral("T1"), qvCreateRecord(QStringLiteral("QVInterconnectTest"), QStringLiteral("T1"))));
    Page p = open(kNand);
    p.newApplication(QStringLiteral("New1"), QStringLiteral("T1"));
    ASSERT_NE(owner.current, nullptr);
    EXPECT_EQ(owner.current->execParamValue(QStringLiteral("Show")), QString());
    p.rejectApplication(QStringLiteral("New1"));
}

TEST_P(BankingVariantTest, AcceptGeneratesFirstThenDeletesTheSavedRecord)
{
    const Variant& v = GetParam();
    addStored(v, QStringLiteral("M1"), {element("B1", "U1")});
    Page p = open(v);
    p.modifyApplication(QStringLiteral("M1"));
    QCoreApplication::processEvents();
    // Kept in a local variable because accepting clears the owner's pointer, and the last check
    // still needs the address.
    QVMemoryBase* copy = owner.current;
    ASSERT_TRUE(p.applyPage(QStringLiteral("M1")));
    // Counted after applying, so the difference measures accepting alone. One record fewer means
    // that the saved original is gone while the copy lives on in the host.
    const int live = QVApplication::liveRecords();
    p.acceptApplication(QStringLiteral("M1"), true);
    EXPECT_EQ(owner.generated, QStringList{QStringLiteral("M1:open")});
    EXPECT_EQ(QVApplication::liveRecords(), live - 1) << "the saved record is deleted";
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(owner.saved, nullptr);
    EXPECT_EQ(owner.cacheClears, 1);
    EXPECT_TRUE(p.selection->checkedItems.isEmpty());
    EXPECT_EQ(host->record(QStringLiteral("M1")), static_cast<QViApplication*>(copy));
}

TEST_P(ElementsVariantTest, RejectRestoresTheOriginalEvenWhenTheCopyCannotNameItsConfiguration)
{
    const Variant& v = GetParam();
    QVMemoryBase* original = addStored(v, QStringLiteral("M1"), {element("B1", "U1")});
    Page p = open(v);
    p.modifyApplication(QStringLiteral("M1"));
    QCoreApplication::processEvents();
    ASSERT_NE(owner.current, nullptr);
    // The copy no longer knows which configuration it belongs to, so putting the original back
    // cannot rely on asking it.
    owner.current->attachTestConfiguration(nullptr);
    p.rejectApplication(QStringLiteral("M1"));
    EXPECT_EQ(host->record(QStringLiteral("M1")), static_cast<QViApplication*>(original));
    EXPECT_EQ(original->memoryElementList.size(), 1);
    EXPECT_EQ(owner.current, nullptr);
    EXPECT_EQ(owner.saved, nullptr);
}

// The function gives each instance its suffix, as in
// NewApplicationBuildsTheTreeOfOfferedElements/nand. GoogleTest allows only letters, digits and
// underscores there, and the suffixes have to differ from each other.
INSTANTIATE_TEST_SUITE_P(Pages, ElementsVariantTest, ::testing::Values(kNand, kFlash, kMemory),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Pages, BankingVariantTest, ::testing::Values(kFlash, kMemory),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// ---- check-list rows and mode lists -------------------------------------------------------------

TEST(MemoryCheckListItem, FreshRowsAndModeListOperations)
{
    // QApplication keeps references to argc and argv, so both have to outlive it. Being declared
    // earlier, they are destroyed later. The tree is declared after the application for the same
    // reason, as widgets need one while they exist.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app(argc, argv);
    QTreeWidget tree;
    auto* plain = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("Boards")));
    // A row can be created below an ordinary tree item or below another row of its own kind; both
    // ways have to give the same starting values.
    auto* underPlain = new QVMemoryCheckListItem(plain, QStringLiteral("B1"), QVMemoryCheckListItem::Controller);
    auto* underItem = new QVMemoryCheckListItem(underPlain, QStringLiteral("U1"), QVMemoryCheckListItem::CheckBox);
    for (QVMemoryCheckListItem* item : {underPlain, underItem}) {
        // The row type is 1001, within the range that Qt leaves to applications, which starts at
        // QTreeWidgetItem::UserType (1000).
        EXPECT_EQ(item->rtti(), 1001);
        EXPECT_EQ(item->type(), 1001);
        EXPECT_EQ(item->kind, 0);
        EXPECT_TRUE(item->modelName.isEmpty());
        EXPECT_TRUE(item->typeText.isEmpty());
        EXPECT_TRUE(item->modes.isEmpty());
        EXPECT_FALSE(item->isOn());
    }
    EXPECT_EQ(QVMemoryCheckListItem::cast(plain), nullptr);

    QVSelectionElementList& modes = underItem->modes;
    // The flags differ so that each result can be traced: of 0x4, 0x3 and 0x8 only 0x3 has bit 0
    // set, so only B counts as selected. The name A appears twice to show that duplicates are
    // kept.
    modes.appendCopy({QStringLiteral("A"), QStringLiteral("1"), 0x4});
    modes.appendCopy({QStringLiteral("B"), QStringLiteral("2"), 0x3});
    modes.appendCopy({QStringLiteral("A"), QStringLiteral("3"), 0x8});
    struct Case {
        bool selectedOnly;
        QStringList names;
    };
    for (const Case& c : {Case{false, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}},
                          Case{true, {QStringLiteral("B")}}}) {
        // The list starts with a leftover entry, which must be gone afterwards: getNameList
        // replaces the content and does not add to it.
        QStringList names{QStringLiteral("stale")};
        modes.getNameList(names, c.selectedOnly);
        EXPECT_EQ(names, c.names) << c.selectedOnly;
    }
    QVSelectionElementList copy;
    // The copy holds an element beforehand. Three elements afterwards, and not four, show that
    // copyFrom drops what was there.
    copy.appendCopy({QStringLiteral("old"), QString(), 1});
    copy.copyFrom(modes);
    ASSERT_EQ(copy.size(), 3);
    EXPECT_EQ(copy.at(1)->flags, 0x3);
    EXPECT_EQ(copy.at(2)->value, QStringLiteral("3"));
    EXPECT_NE(copy.at(0), modes.at(0)) << "a copy owns elements of its own";

    // Clears bit 0 and leaves the others: 0x4 stays, 0x3 becomes 0x2 and 0x8 stays. Selecting
    // index 2 then returns 0x8 | 0x1 = 0x9, and deselecting it returns 0x8 again, with the other
    // two elements untouched.
    modes.clearSelected();
    EXPECT_EQ(underItem->setModeSelected(2, true), 0x9);
    EXPECT_EQ(modes.at(0)->flags, 0x4);
    EXPECT_EQ(modes.at(1)->flags, 0x2);
    EXPECT_EQ(underItem->setModeSelected(2, false), 0x8);
    QStringList none{QStringLiteral("x")};
    modes.getNameList(none, true);
    EXPECT_TRUE(none.isEmpty());
}

TEST(MemoryCheckListItem, RadioRowsSwitchTheirSiblingsOffAndAreNotSwitchedOffByTheList)
{
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app(argc, argv);
    QTreeWidget tree;
    auto* group = new QTreeWidgetItem(&tree, QStringList(QStringLiteral("Flash Devices")));
    // Two radio rows and one check box share a parent, so the test can show that only the radio
    // rows exclude each other.
    auto* a = new QVMemoryCheckListItem(group, QStringLiteral("U1"), QVMemoryCheckListItem::RadioButton);
    auto* b = new QVMemoryCheckListItem(group, QStringLiteral("U2"), QVMemoryCheckListItem::RadioButton);
    auto* c = new QVMemoryCheckListItem(group, QStringLiteral("U3"), QVMemoryCheckListItem::CheckBox);
    c->setOn(true);
    a->setData(0, Qt::CheckStateRole, Qt::Checked); // the list's toggle
    EXPECT_TRUE(a->isOn());
    // setOn is the program's way to switch a row, setData the list's. Switching b on has to switch
    // a off in both respects, its state and the indicator that the list draws.
    b->setOn(true);
    EXPECT_FALSE(a->isOn());
    EXPECT_EQ(a->data(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(c->isOn()) << "check boxes are not radio siblings";
    // The list may ask a radio row to switch off, but the row stays on and keeps its indicator; it
    // goes off only when a sibling comes on. The check box below accepts the same request.
    b->setData(0, Qt::CheckStateRole, Qt::Unchecked);
    EXPECT_TRUE(b->isOn());
    EXPECT_EQ(b->data(0, Qt::CheckStateRole).toInt(), Qt::Checked);
    c->setData(0, Qt::CheckStateRole, Qt::Unchecked);
    EXPECT_FALSE(c->isOn());
}

// ---- the forms ----------------------------------------------------------------------------------

TEST(ElementTabForms, WidgetTreesNamesTextsAndSizes)
{
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app(argc, argv);
    // What differs between the three forms. Everything checked without a field of this struct,
    // such as margins, group titles and label text, is the same in all of them.
    struct Case {
        std::function<QWidget*()> make;
        const char* className;
        const char* splitter;
        QStringList columns;
        const char* singleRadio; // null: no "Type" group
        const char* singleText;
        int spacer;
        QSize smallest;
    };
    const Case cases[] = {
        {[] { return new QVAppNANDFlashProgramElementsTab; }, "QVAppNANDFlashProgramElementsTab", "splitter3",
         {QStringLiteral("Name"), QStringLiteral("Device Type")}, nullptr, nullptr, 250, QSize(576, 434)},
        {[] { return new QVAppFlashTestElementsTab; }, "QVAppFlashTestElementsTab", "splitter2",
         {QStringLiteral("Name"), QStringLiteral("Device Type"), QStringLiteral("Databits")}, "singleFlashRadio",
         "Single flash", 40, QSize(576, 434)},
        {[] { return new QVAppMemoryTestElementsTab; }, "QVAppMemoryTestElementsTab", "splitter4",
         {QStringLiteral("Name"), QStringLiteral("Device Type")}, "singleMemoryRadio", "Single Memory", 250,
         QSize(576, 435)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<QWidget> form(c.make());
        EXPECT_EQ(form->objectName(), QLatin1String(c.className));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select target"));
        // Only lower limits: the form may come out larger, since its minimum size depends on the
        // font and style of the machine.
        EXPECT_GE(form->width(), c.smallest.width());
        EXPECT_GE(form->height(), c.smallest.height());
        auto* grid = qobject_cast<QGridLayout*>(form->layout());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->objectName(), QLatin1String(c.className) + QStringLiteral("Layout"));
        EXPECT_EQ(grid->spacing(), 0);
        EXPECT_EQ(grid->contentsMargins(), QMargins());
        auto* splitter = form->findChild<QSplitter*>(QLatin1String(c.splitter));
        ASSERT_NE(splitter, nullptr);
        EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), splitter);
        EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
        auto* list = form->findChild<QTreeWidget*>(QStringLiteral("partsListView"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->parentWidget(), splitter);
        QStringList columns;
        for (int i = 0; i < list->columnCount(); ++i)
            columns.append(list->headerItem()->text(i));
        EXPECT_EQ(columns, c.columns);
        // The pane widget and its layout are both named layout2. The type argument makes findChild
        // return the widget, and the layout is then reached through it.
        auto* pane = form->findChild<QWidget*>(QStringLiteral("layout2"));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->parentWidget(), splitter);
        auto* paneLayout = qobject_cast<QVBoxLayout*>(pane->layout());
        ASSERT_NE(paneLayout, nullptr);
        EXPECT_EQ(paneLayout->objectName(), QStringLiteral("layout2"));
        EXPECT_EQ(paneLayout->spacing(), 6);
        EXPECT_EQ(paneLayout->contentsMargins(), QMargins(11, 11, 11, 11));
        // The spacer has to be the pane's last item, so that free height gathers below the group
        // boxes.
        QSpacerItem* spacer = paneLayout->itemAt(paneLayout->count() - 1)->spacerItem();
        ASSERT_NE(spacer, nullptr);
        EXPECT_EQ(spacer->sizeHint(), QSize(20, c.spacer));
        auto* mode = form->findChild<QGroupBox*>(QStringLiteral("groupBox1"));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->title(), QStringLiteral("Mode"));
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("textLabel1"))->text(),
                  QStringLiteral("select the mode of the selected device"));
        EXPECT_TRUE(form->findChild<QLabel*>(QStringLiteral("textLabel1"))->wordWrap());
        auto* box = form->findChild<QComboBox*>(QStringLiteral("modeselectBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEditable());
        EXPECT_EQ(box->parentWidget(), mode);
        auto* type = form->findChild<QGroupBox*>(QStringLiteral("buttonGroup1"));
        // The NAND form has no choice between one device and banking. The remaining checks concern
        // only that group, so this case ends here.
        if (!c.singleRadio) {
            EXPECT_EQ(type, nullptr);
            continue;
        }
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->title(), QStringLiteral("Type"));
        EXPECT_EQ(paneLayout->indexOf(type), 0);
        auto* single = type->findChild<QRadioButton*>(QLatin1String(c.singleRadio));
        auto* banking = type->findChild<QRadioButton*>(QStringLiteral("bankingRadio"));
        ASSERT_TRUE(single && banking);
        EXPECT_EQ(single->text(), QLatin1String(c.singleText));
        EXPECT_EQ(banking->text(), QStringLiteral("Banking"));
        // This is the state of the bare form. The pages choose their mode themselves: after
        // opening, the banking variants have bankingMode 1.
        EXPECT_TRUE(single->isChecked());
        EXPECT_FALSE(banking->isChecked());
    }

    // A named form keeps its name; the pages hide the "Type" group.
    QVAppFlashTestElementsTab named(nullptr, "elements");
    EXPECT_EQ(named.objectName(), QStringLiteral("elements"));
    TestOwner owner;
    QVAppMemoryTestElementsWizard page(&owner);
    // The page is not shown in this test, so isVisible would be false for any child. isVisibleTo
    // asks whether the group would show together with the page, which tells a hidden group from an
    // unshown one.
    EXPECT_FALSE(page.buttonGroup1->isVisibleTo(&page));
    // With no device chosen yet, the mode box starts enabled on the memory page but disabled on
    // the flash page.
    EXPECT_TRUE(page.modeselectBox->isEnabled());
    QVAppFlashTestElementsWizard flash(&owner);
    EXPECT_FALSE(flash.modeselectBox->isEnabled());
    EXPECT_EQ(qobject_cast<QVApp*>(&flash), static_cast<QVApp*>(&flash));
    // Asks for the interface by its name, as text. The flash page answers to the one with the
    // generate flag and the NAND page to the one without it, never to both, which the Page wrapper
    // relies on.
    EXPECT_NE(flash.qt_metacast("QVAppWizardPage2"), nullptr);
    EXPECT_EQ(flash.qt_metacast("QVAppWizardPage"), nullptr);
    QVAppNANDFlashProgramElementsWizard nand(&owner);
    EXPECT_NE(nand.qt_metacast("QVAppWizardPage"), nullptr);
    EXPECT_EQ(nand.qt_metacast("QVAppWizardPage2"), nullptr);
}

// ---- qvhost drives a page ----------------------------------------------------------------------

// The three element pages, and the flash test's element, pin and pin follow pages of one run, with
// short, realistic and long part and model names: the Mode prompt whole, the list beside the Mode
// pane (never over it), every column title within its list or table, every choice box's text whole
// or elided with its tip.
TEST(QvhostWizard, TheElementAndPinPagesFitShortRealisticAndLongNames)
{
    QFile in(QStringLiteral(QV_SOURCE_DIR "/data/elements_project.xml"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString fixture = QString::fromUtf8(in.readAll());
    const QStringList parts{"U1", "U2", "U3", "U4", "U5", "U6"};
    // Matched by position with the short names above, and the model lists likewise: U1 becomes
    // U12_FLASH_BOOT and AM29LV160 becomes S29GL512T10TFI010. A short name added to the fixture
    // needs a partner at the same index.
    const QStringList realParts{"U12_FLASH_BOOT", "U13_FLASH_APP", "U20_NAND_DATA", "U31_SRAM_CACHE", "U40_FLASH_CFG", "U41_FLASH_LOG"};
    const QStringList models{"AM29LV160", "K9F1G08", "IS61LV256", "AT49BV"};
    const QStringList realModels{"S29GL512T10TFI010", "MT29F4G08ABADAWP", "IS61WV25616BLL10TLI", "AT49BV6416C70TU"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* length : {"short", "realistic", "long"}) {
        QString xml = fixture;
        if (std::string(length) != "short") {
            const QString tail = std::string(length) == "long" ? QStringLiteral("_SECONDARY_BANK_REVISION_B") : QString();
            // The whole attribute with its quotes is replaced, so U1 cannot match inside a longer
            // name. Both name and device are changed, which keeps the references to a part in step
            // with the part itself. With the long tail, U1 becomes
            // U12_FLASH_BOOT_SECONDARY_BANK_REVISION_B.
            for (int i = 0; i < parts.size(); ++i)
                xml.replace(QStringLiteral("name=\"%1\"").arg(parts[i]), QStringLiteral("name=\"%1\"").arg(realParts[i] + tail))
                    .replace(QStringLiteral("device=\"%1\"").arg(parts[i]), QStringLiteral("device=\"%1\"").arg(realParts[i] + tail));
            for (int i = 0; i < models.size(); ++i)
                xml.replace(QStringLiteral("model=\"%1\"").arg(models[i]), QStringLiteral("model=\"%1\"").arg(realModels[i] + tail));
        }
        const QString project = dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(length)));
        QFile out(project);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml.toUtf8());
        // Closed before the host process starts, so that everything written has reached the file
        // the process reads.
        out.close();
        for (const char* module : {"baltrim", "feylor", "zenpiko"}) {
            SCOPED_TRACE(std::string(length) + " names, " + module);
            QProcess qvhost;
            // Merges the error output into the normal output, so that messages from both appear in
            // the searched text and in a failure report.
            qvhost.setProcessChannelMode(QProcess::MergedChannels);
            qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                         {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--quiet", "--project", project, "--wizard",
                          QStringLiteral("%1:Memory Elements").arg(QLatin1String(module)), "--new", "New1", "--png",
                          dir.filePath(QStringLiteral("page.png")), "--controls", "--layout"});
            // Waits for at most 60 seconds. The result is also false when the program could not be
            // started.
            ASSERT_TRUE(qvhost.waitForFinished(60000));
            const QString output = QString::fromLocal8Bit(qvhost.readAll());
            EXPECT_EQ(qvhost.exitCode(), 0) << output.toStdString();
            // The control lines prove that the page was built and listed. Without them an empty
            // output would pass the next check, which only asks that no layout line appears.
            EXPECT_TRUE(output.contains(QStringLiteral("control: partsListView QTreeWidget"))) << output.toStdString();
            EXPECT_TRUE(output.contains(QStringLiteral("control: textLabel1 QLabel"))) << output.toStdString();
            EXPECT_FALSE(output.contains(QStringLiteral("layout: "))) << output.toStdString();
        }
        SCOPED_TRACE(std::string(length) + " names, the pin pages");
        QProcess qvhost;
        qvhost.setProcessChannelMode(QProcess::MergedChannels);
        // The three pages are named in one command so that they belong to one wizard run. Pins1 is
        // modified and not created, so the pin pages work on a record of the fixture.
        qvhost.start(QStringLiteral(QV_BINARY_DIR "/bin/qvhost"),
                     {"--plugins", QStringLiteral(QV_BINARY_DIR "/plugins"), "--quiet", "--project", project, "--wizard",
                      "baltrim:Memory Elements", "--wizard", "baltrim:Pin Assignment", "--wizard", "baltrim:Pin Follow Assignment",
                      "--modify", "Pins1", "--png", dir.filePath(QStringLiteral("pins.png")), "--controls", "--layout"});
        ASSERT_TRUE(qvhost.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(qvhost.readAll());
        EXPECT_EQ(qvhost.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("control: PinAssignments QTableWidget"))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("control: PinFollowAssignments QTableWidget"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("layout: "))) << output.toStdString();
    }
}

TEST(QvhostWizard, SavesThePageAndAcceptsTheSelection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("flash.png"));
    const QString saved = dir.filePath(QStringLiteral("saved.xml"));
    int exitCode = 0;
    // A whole run in a process of its own: open Flash1 for modification, take the picture, apply
    // and accept the page, then save the project to a file that is read back below.
    const QString out = runQvhost({QStringLiteral("--wizard"), QStringLiteral("baltrim:Memory Elements"), QStringLiteral("--modify"),
                                   QStringLiteral("Flash1"), QStringLiteral("--png"), png, QStringLiteral("--controls"),
                                   QStringLiteral("--layout"), QStringLiteral("--accept"), QStringLiteral("--save"), saved},
                                  &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    // Every column title whole within the list, nothing on top of another.
    EXPECT_FALSE(out.contains(QStringLiteral("layout: "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("control: partsListView QTreeWidget"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("qvhost: applyPage(Flash1) QVAppFlashTestElementsWizard true"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("not released"))) << out.toStdString();
    // The size of a missing file is 0 too, so this covers both a picture that was not written and
    // an empty one.
    EXPECT_GT(QFileInfo(png).size(), 0);
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&f));
    // The stored order comes back, and with it the stored mode.
    QStringList elements;
    QDomElement memory;
    // Finds the record by its id among all records. If there is none, or it has no Memory child,
    // memory stays a null element and the assertion below ends the test.
    const QDomNodeList records = doc.elementsByTagName(QStringLiteral("Record"));
    for (int i = 0; i < records.size(); ++i)
        if (records.at(i).toElement().attribute(QStringLiteral("id")) == QLatin1String("Flash1"))
            memory = records.at(i).firstChildElement(QStringLiteral("Memory"));
    ASSERT_FALSE(memory.isNull());
    for (QDomElement e = memory.firstChildElement(QStringLiteral("Element")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Element"))) {
        // Joins board, device and the first setting's name, for example "B2/U1:Byte". An element
        // without a setting would end at the colon and fail the comparison.
        elements.append(e.attribute(QStringLiteral("board")) + QLatin1Char('/') + e.attribute(QStringLiteral("device")) +
                        QLatin1Char(':') + e.firstChildElement(QStringLiteral("Setting")).attribute(QStringLiteral("name")));
    }
    // B2 comes before B1, so a save in tree order would fail here just as a lost mode would.
    EXPECT_EQ(elements, (QStringList{QStringLiteral("B2/U1:Byte"), QStringLiteral("B1/U1:Byte")}));
}

} // namespace

namespace {

// A list whose columns are fitted to its width elides what does not fit: the item under the
// pointer then shows its whole text as its tip, an item that shows whole none, and the list says
// that it elides (the layout check reads it).
TEST_F(PagesTest, AFittedListShowsAnElidedItemWholeAsItsTip)
{
    QTreeWidget list;
    list.setColumnCount(1);
    list.setHeaderLabels({QStringLiteral("Devices")});
    auto* longItem = new QTreeWidgetItem(&list, {QStringLiteral("U17_CONFIGURATION_FLASH_SECONDARY_BANK_REVISION_B")});
    auto* shortItem = new QTreeWidgetItem(&list, {QStringLiteral("U1")});
    // A width of 160 pixels is enough for "U1" but not for the long name, so one row is cut and
    // the other is shown whole.
    list.resize(160, 120);
    list.show();
    qvFitColumnsToView(&list);
    EXPECT_TRUE(list.property("elidesText").toBool());
    const auto tipAt = [&list](QTreeWidgetItem* item) {
        QToolTip::hideText();
        // The help event goes to the viewport, so the position is the row's centre in viewport
        // coordinates; the global position is derived from it. sendEvent handles the event before
        // it returns, and the tip can be read at once.
        const QPoint at = list.visualItemRect(item).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The row without a tip comes first. Qt may hide a tip with a short delay, so after the long
    // row its tip could still be up and be taken for this one's.
    EXPECT_EQ(tipAt(shortItem), QString());
    EXPECT_EQ(tipAt(longItem), longItem->text(0));
    QToolTip::hideText();
}

} // namespace
