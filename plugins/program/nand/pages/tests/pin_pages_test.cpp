// The pin assignment and pin follow pages in the host stand-in, on the fixture's Pins1 flash test
// (required and follow pins, two elements on boards B2 and B1), with a small owner of the test's own.
#include "pagetestsupport.h"

#include <qvpagesupport.h>
#include <qvpinassignwizard.h>
#include <qvpinfollowwizard.h>

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// A null box and a box without entries both give an empty list, while a box that offers just the
// blank choice gives a list of one empty string. The tests rely on that second difference.
QStringList entriesOf(QComboBox* box)
{
    QStringList list;
    for (int i = 0; box && i < box->count(); ++i)
        list.append(box->itemText(i));
    return list;
}

// The user picks an entry of a choice cell.
void pick(QTableWidget* table, int row, int column, const QString& text)
{
    QComboBox* box = qvChoiceCell(table, row, column);
    // A fatal assertion returns from this helper only; the calling test records the failure and
    // goes on with its next line.
    ASSERT_NE(box, nullptr) << row << "," << column;
    const int at = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(at, 0) << text.toStdString();
    // Setting the index in code does not emit activated(), which QComboBox keeps for the user's
    // own action. It is therefore emitted by hand, and also when the entry was already the current
    // one.
    box->setCurrentIndex(at);
    emit box->activated(at);
}

bool sameImage(const QIcon& a, const char* name)
{
    // QIcon has no comparison of its own, so both icons are rendered at 16 pixels and compared as
    // images.
    return a.pixmap(16).toImage() == qvPageIcon(name).pixmap(16).toImage();
}

// Each test works on one host record, which the pages reach through the owner's current run. A
// test makes a page, fills it through the wizard calls, acts on the cells as a user would, and
// then reads the table or the record's connection lists. The record lives for the whole test, so
// what one page applies is what the next page starts from.
class PinPagesTest : public PagesTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the next line already uses the host.
        PagesTest::SetUp();
        record = dynamic_cast<QVMemoryBase*>(host->record(QStringLiteral("Pins1")));
        // A fatal failure in SetUp keeps the test body from running, so the tests use the record
        // without checking it again.
        ASSERT_NE(record, nullptr);
        owner.current = record;
    }
    // The fixture owns the page. A further call deletes the previous page, so page and table
    // pointers from before it must not be used afterwards.
    template <class Page>
    Page* make()
    {
        auto* page = new Page(&owner);
        widget.reset(page);
        owner.current = record; // construction does not touch the run
        return page;
    }
    // The tables are found by object name in the page that the fixture holds now, so a page has to
    // be made first.
    QTableWidget* assignTable() const { return widget->findChild<QTableWidget*>(QStringLiteral("PinAssignments")); }
    QTableWidget* followTable() const { return widget->findChild<QTableWidget*>(QStringLiteral("PinFollowAssignments")); }
    // The count runs from the start of the test. A value that stays the same over a fill or a pick
    // shows that the nets came from the owner's cache.
    int boardLookups() const { return record->operationCount(QStringLiteral("getBoardJTi")); }

    // Borrowed from the host, not owned here.
    QVMemoryBase* record = nullptr;
};

// ---- natural order ------------------------------------------------------------------------------

TEST(NaturalOrder, SortsDigitRunsByValue)
{
    struct Case {
        QStringList in;
        QStringList sorted;
    };
    // Digit runs compare by value wherever they stand, so D9 precedes D10 and B2C9 precedes B2C10.
    // Equal values are ordered by fewer leading zeros: N1, N01, N001. Capitals come before small
    // letters, and a text comes before its own extensions. The 20-digit runs exceed a signed
    // 64-bit integer and differ only in the last digit, so a comparison that overflows or rounds
    // to double would fail.
    const Case cases[] = {
        {{"D10", "D9", "D09", "C"}, {"C", "D9", "D09", "D10"}},
        {{"A10", "A2"}, {"A2", "A10"}},
        {{"a1", "B1"}, {"B1", "a1"}},
        {{"10", "9A"}, {"9A", "10"}},
        {{"N01", "N1", "N001"}, {"N1", "N01", "N001"}},
        {{"X", "X1", ""}, {"", "X", "X1"}},
        {{"R12345678901234567890", "R9999999999", "R12345678901234567889"},
         {"R9999999999", "R12345678901234567889", "R12345678901234567890"}},
        {{"B2C10", "B2C9", "B10C1"}, {"B2C9", "B2C10", "B10C1"}},
    };
    for (const Case& c : cases) {
        QStringList list = c.in;
        qvNaturalSort(list);
        EXPECT_EQ(list, c.sorted) << c.in.join(QLatin1Char(' ')).toStdString();
    }
    // Equal texts must compare as 0; the sorted lists above cannot show this.
    EXPECT_EQ(qvNaturalCompare(QStringLiteral("A07"), QStringLiteral("A07")), 0);
}

// ---- pin assignment -----------------------------------------------------------------------------

TEST_F(PinPagesTest, PinAssignmentFillShowsTheRequiredPins)
{
    auto* page = make<QVAppFlashTestPinAssignWizard>();
    QTableWidget* t = assignTable();
    // Construction leaves the table empty; the rows come with newApplication or modifyApplication.
    EXPECT_EQ(t->rowCount(), 0);
    page->newApplication(QStringLiteral("Pins1"), QString());
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_TRUE(sameImage(t->item(0, 0)->icon(), "designer_wizarddialog.png"));
    EXPECT_TRUE(sameImage(t->item(1, 0)->icon(), "none.png"));
    EXPECT_TRUE(sameImage(t->item(3, 0)->icon(), "designer_wizarddialog.png"));
    // The two pictures must differ, otherwise the matches above would prove nothing.
    EXPECT_FALSE(sameImage(t->item(1, 0)->icon(), "designer_wizarddialog.png"));
    QStringList plain;
    // Columns 1 to 5 describe the element's pin and are read-only text. Column 1 is the element's
    // board, whereas column 7 is the board on which the net is chosen.
    for (int c = 1; c <= 5; ++c) {
        plain.append(t->item(0, c)->text());
        EXPECT_FALSE(t->item(0, c)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(plain, (QStringList{"B1", "U1", "", "1", "A0"}));

    // The boards are in natural order, B2 before B10, after a blank entry that stands for no
    // choice.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 7)), (QStringList{"", "B1", "B2", "B10"}));
    // Only nets that boundary scan reaches (GND is not; CE is connected to CE_N, which is not).
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 8)), (QStringList{"", "C", "C_ALT", "D9", "D09", "D10"}));
    // The position in this list is not the stored code: IGNORE is entry 3 but is written as 4, and
    // TAP is entry 4 but is written as 3. Converting by index would swap the two.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 6)), (QStringList{"", "INDIRECT", "INVERT", "IGNORE", "TAP"}));
    EXPECT_FALSE(qvChoiceCell(t, 0, 6)->isEditable());

    const QStringList assignment{"INDIRECT", "TAP", "", ""}; // codes 1, 3, 0 and 5
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(qvCellText(t, row, 6), assignment[row]) << row;
        // In this fixture only row 0 has an assignment that takes a net. The other rows show
        // blank, disabled cells, even row 3, whose board in the record is B2.
        const bool enabled = row == 0;
        EXPECT_EQ(qvChoiceCell(t, row, 7)->isEnabled(), enabled) << row;
        EXPECT_EQ(qvChoiceCell(t, row, 8)->isEnabled(), enabled) << row;
        if (!enabled) {
            EXPECT_EQ(qvCellText(t, row, 7), QString()) << row;
            EXPECT_EQ(qvCellText(t, row, 8), QString()) << row;
        }
    }
    EXPECT_EQ(qvCellText(t, 0, 7), QStringLiteral("B1"));
    EXPECT_EQ(qvCellText(t, 0, 8), QStringLiteral("D9")) << "filling never resets the chosen net";

    // modifyApplication empties the table first; a row without board gets no net entries.
    record->requiredPortConnectionList.removeLast();
    page->modifyApplication(QStringLiteral("Pins1"));
    // Appending to the old rows would give 4 + 3 = 7.
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 2, 8)), QStringList());
    EXPECT_EQ(qvCellText(t, 0, 8), QStringLiteral("D9"));
}

TEST_F(PinPagesTest, NetListsAreBuiltOncePerBoardAndRunAndSharedByBothPages)
{
    auto* assign = make<QVAppFlashTestPinAssignWizard>();
    assign->newApplication(QStringLiteral("Pins1"), QString());
    // Constructing the page looks nothing up, since the two lookups of this fill are the whole
    // count.
    EXPECT_EQ(boardLookups(), 2); // B1 (row 0) and B2 (row 3); the rows without board look nothing up
    EXPECT_EQ(owner.cache.size(), 2);

    QTableWidget* t = assignTable();
    pick(t, 1, 6, QStringLiteral("INDIRECT")); // board still empty: nothing looked up or cached
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 1, 8)), QStringList());
    pick(t, 1, 7, QStringLiteral("B1"));       // cached already
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 1, 8)), (QStringList{"", "C", "C_ALT", "D9", "D09", "D10"}));
    pick(t, 1, 7, QStringLiteral("B10"));      // a board without nets is looked up once
    // A known board without nets still offers the blank entry, while a row without a board has no
    // entries at all.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 1, 8)), QStringList{QString()});
    // Picking the same board again runs the page's reaction a second time. The empty net list of
    // B10 is cached like the others, so the count stays at 3: B1 and B2 from the fill, B10 from
    // the first pick.
    pick(t, 1, 7, QStringLiteral("B10"));
    pick(t, 1, 7, QString());                  // the empty board: no lookup, no entry
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 1, 8)), QStringList());
    EXPECT_EQ(boardLookups(), 3);
    EXPECT_EQ(owner.cache.size(), 3);
    assign->modifyApplication(QStringLiteral("Pins1")); // rows without board cache nothing either
    EXPECT_EQ(boardLookups(), 3);
    EXPECT_EQ(owner.cache.size(), 3);

    // This page is held apart from the fixture's widget, because make() would delete the
    // assignment page that is still needed below. Both pages share the owner and through it the
    // cache.
    std::unique_ptr<QVAppFlashTestPinFollowWizard> follow(new QVAppFlashTestPinFollowWizard(&owner));
    follow->modifyApplication(QStringLiteral("Pins1"));
    follow->newApplication(QStringLiteral("Pins1"), QString());
    EXPECT_EQ(boardLookups(), 3) << "the follow page uses the same cache";
    EXPECT_EQ(owner.cache.size(), 3);

    // Accepting ends the run. The cache lives no longer than the run, so the next run reads its
    // nets afresh.
    assign->acceptApplication(QStringLiteral("Pins1"));
    EXPECT_TRUE(owner.cache.isEmpty());
    EXPECT_EQ(owner.current, nullptr);
}

TEST_F(PinPagesTest, PinAssignmentApplyChecksEveryRowFirst)
{
    struct Case {
        const char* what;
        QString assignment, board, net;
        bool ok;
        // The code expected in the record for an accepted case; a refused case does not use it.
        int code;
    };
    // Only INDIRECT and INVERT need a board and a net. A blank assignment, TAP and IGNORE are
    // complete on their own.
    const Case cases[] = {
        {"all empty", "", "", "", true, 0},
        {"TAP without board", "TAP", "", "", true, 3},
        {"IGNORE", "IGNORE", "", "", true, 4},
        {"INDIRECT with board and net", "INDIRECT", "B2", "WE", true, 1},
        {"INVERT with board and net", "INVERT", "B1", "D10", true, 2},
        {"INDIRECT without net", "INDIRECT", "B2", "", false, 0},
        {"INVERT without board", "INVERT", "", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy by value, so that a refused page can be compared with the state before it. The
        // record is shared by the cases: what an accepted case writes to row 2 is what the next
        // page shows there.
        const QVPortConnectionList before = record->requiredPortConnectionList;
        auto* page = make<QVAppFlashTestPinAssignWizard>();
        page->newApplication(QStringLiteral("Pins1"), QString());
        QTableWidget* t = assignTable();
        // Row 2 (B2/U1 pin 1) takes the case; the user's choices, in the order a user makes them.
        pick(t, 2, 6, c.assignment);
        // Blank values are skipped rather than picked, because the net cell of a row without a
        // board has no entries and pick() would fail on it. The board comes before the net because
        // it fills the net list and resets the chosen net.
        if (!c.board.isEmpty())
            pick(t, 2, 7, c.board);
        if (!c.net.isEmpty())
            pick(t, 2, 8, c.net);
        // Prompts add up over the cases, so the count is taken just before applying, and a refusal
        // must add exactly one.
        const int boxes = static_cast<int>(prompter.prompts().size());
        EXPECT_EQ(page->applyPage(QStringLiteral("Pins1")), c.ok);
        if (!c.ok) {
            ASSERT_EQ(prompter.prompts().size(), boxes + 1);
            EXPECT_EQ(prompter.prompts().last().icon, QVPrompter::Information);
            EXPECT_EQ(prompter.prompts().last().caption, QStringLiteral("Flash Test"));
            EXPECT_EQ(prompter.prompts().last().text, QStringLiteral("One or more Pin Assignments not filled in correctly"));
            EXPECT_EQ(record->requiredPortConnectionList, before) << "a refused page changes nothing";
            continue;
        }
        const QVPortConnectionList& written = record->requiredPortConnectionList;
        ASSERT_EQ(written.size(), 4);
        EXPECT_EQ(written[2].assignment, c.code);
        // Board and net are written only for codes 1 and 2; with the other codes both are stored
        // empty.
        EXPECT_EQ(written[2].board, c.code == 1 || c.code == 2 ? c.board : QString());
        EXPECT_EQ(written[2].net, c.code == 1 || c.code == 2 ? c.net : QString());
        EXPECT_EQ(written[2].pinNr, QStringLiteral("1"));
        EXPECT_EQ(written[0].assignment, 1);
        EXPECT_EQ(written[0].net, QStringLiteral("D9"));
        EXPECT_EQ(written[3].assignment, 0) << "code 5 shows and writes the empty text";
        // Each row keeps its own element.
        EXPECT_EQ(written[0].memoryElement.getSettings(), QStringList{QStringLiteral("Byte")});
        EXPECT_EQ(written[2].memoryElement.getSettings(), QStringList{QStringLiteral("Word")});
        EXPECT_EQ(written[2].memoryElement.getBoard(), QStringLiteral("B2"));
        // The pin kind has no column of its own, so it has to come through from the entry that the
        // row was filled from.
        EXPECT_EQ(written[0].pinKind, 2);
    }
    widget.reset();
    // Without a record nothing is written.
    owner.current = nullptr;
    // Building a page must also work while the owner has no current record; applying it then
    // reports failure.
    QVAppMemoryTestPinAssignWizard none(&owner);
    EXPECT_FALSE(none.applyPage(QStringLiteral("Pins1")));
}

TEST_F(PinPagesTest, UserChoicesResetTheNetAndClearAndPasteWorkOnTheSelectedRows)
{
    auto* page = make<QVAppMemoryTestPinAssignWizard>();
    page->newApplication(QStringLiteral("Pins1"), QString());
    QTableWidget* t = assignTable();
    pick(t, 0, 6, QStringLiteral("INVERT"));
    EXPECT_EQ(qvCellText(t, 0, 8), QString()) << "a new assignment resets the net";
    // C can be picked although no board was chosen again: the new assignment reset the net but
    // left board B1 and its net list in place.
    pick(t, 0, 8, QStringLiteral("C"));
    pick(t, 0, 7, QStringLiteral("B2"));
    EXPECT_EQ(qvCellText(t, 0, 8), QString());
    // The new board replaces the whole list, so C, a net of B1, is no longer offered.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 8)), (QStringList{"", "N1", "WE"}));

    // Paste: the clipboard's net in upper case, only with a cell of the current row selected.
    auto* shortcut = t->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    // The shortcut is checked by its key only; the paste itself is called directly below.
    EXPECT_EQ(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_V));
    QGuiApplication::clipboard()->setText(QStringLiteral("we"));
    t->setCurrentCell(0, 1);
    page->pasteClipboard();
    EXPECT_EQ(qvCellText(t, 0, 8), QStringLiteral("WE"));
    // The net is blanked first, so a paste that wrongly took effect would be visible.
    pick(t, 0, 8, QString());
    // Clearing the selection leaves the current cell where it was. This separates a row that is
    // merely current from one that is selected.
    t->clearSelection();
    page->pasteClipboard();
    EXPECT_EQ(qvCellText(t, 0, 8), QString());
    t->setCurrentCell(0, 2);
    // In upper case this is NOPE, which is not among the nets of B2, so the cell stays blank.
    QGuiApplication::clipboard()->setText(QStringLiteral("nope"));
    page->pasteClipboard();
    EXPECT_EQ(qvCellText(t, 0, 8), QString());

    // Clear on rows 0 and 2 (the memory test's button reacts to clicked()).
    pick(t, 2, 6, QStringLiteral("INDIRECT"));
    pick(t, 2, 7, QStringLiteral("B1"));
    t->clearSelection();
    t->selectRow(0);
    // This selects one single cell and keeps row 0 selected. Clear therefore has to act on a row
    // as soon as one of its cells is selected.
    t->selectionModel()->select(t->model()->index(2, 3), QItemSelectionModel::Select);
    page->ClearSelection->click();
    for (int row : {0, 2}) {
        EXPECT_EQ(qvCellText(t, row, 6), QString()) << row;
        EXPECT_EQ(qvCellText(t, row, 7), QString()) << row;
        EXPECT_FALSE(qvChoiceCell(t, row, 7)->isEnabled()) << row;
        // Clear removes even the blank entry, so the cell is the same as in a row that never had a
        // board.
        EXPECT_EQ(qvChoiceCell(t, row, 8)->count(), 0) << row;
        EXPECT_FALSE(qvChoiceCell(t, row, 8)->isEnabled()) << row;
    }
    EXPECT_EQ(qvCellText(t, 1, 6), QStringLiteral("TAP")) << "an unselected row stays";
    // Without this check the empty cache after the reject would prove nothing.
    ASSERT_FALSE(owner.cache.isEmpty());
    // From here on the host no longer knows the record, so the fixture's pointer to it is not used
    // again.
    page->rejectApplication(QStringLiteral("Pins1"));
    EXPECT_EQ(host->record(QStringLiteral("Pins1")), nullptr) << "reject without a saved record drops the application";
    EXPECT_TRUE(owner.cache.isEmpty());
    EXPECT_EQ(owner.current, nullptr);
}

// ---- pin follow ---------------------------------------------------------------------------------

TEST_F(PinPagesTest, PinFollowFillsShowTextsOrChoicesAndKeepOtherCodes)
{
    auto* page = make<QVAppFlashTestPinFollowWizard>();
    QTableWidget* t = followTable();
    page->newApplication(QStringLiteral("Pins1"), QString());
    ASSERT_EQ(t->rowCount(), 3) << "an entry of another code is shown too";
    // After newApplication the element columns 4 to 8 are read-only text without choice cells;
    // modifyApplication, further down, makes choice cells of them.
    for (int c = 4; c <= 8; ++c) {
        EXPECT_EQ(qvChoiceCell(t, 0, c), nullptr) << c;
        EXPECT_FALSE(t->item(0, c)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(t->item(0, 8)->text(), QStringLiteral("WE"));
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 1)), (QStringList{"", "B1", "B2", "B10"}));
    EXPECT_EQ(qvCellText(t, 0, 2), QStringLiteral("N1"));
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 3)), (QStringList{"EQUAL", "INVERTED"}));
    EXPECT_EQ(qvCellText(t, 1, 3), QStringLiteral("INVERTED"));
    // A row whose code is neither EQUAL nor INVERTED gets an extra blank entry, so that it need
    // not show one of the two.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 2, 3)), (QStringList{"", "EQUAL", "INVERTED"}));
    EXPECT_EQ(qvCellText(t, 2, 3), QString());

    page->modifyApplication(QStringLiteral("Pins1"));
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 4)), (QStringList{"B1", "B2"})) << "sorted in a filled row";
    EXPECT_EQ(qvCellText(t, 0, 4), QStringLiteral("B1"));
    // Pin numbers are texts in natural order too; a plain text sort would put 10 before 2.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 0, 7)), (QStringList{"", "1", "2", "10"}));
    EXPECT_EQ(qvCellText(t, 0, 7), QStringLiteral("10"));
    EXPECT_EQ(qvCellText(t, 0, 8), QStringLiteral("WE"));
    EXPECT_EQ(qvCellText(t, 2, 3), QString());

    // Both fills keep the other code when the page is applied.
    ASSERT_TRUE(page->applyPage(QStringLiteral("Pins1")));
    // This is a reference, so the element checks at the end of the test read the list as the
    // second apply left it.
    const QVPortConnectionList& written = record->followPortConnectionList;
    ASSERT_EQ(written.size(), 3);
    // EQUAL is stored as 5 and INVERTED as 6, while the blank text is stored as 0.
    EXPECT_EQ(written[0].assignment, 5);
    EXPECT_EQ(written[1].assignment, 6);
    EXPECT_EQ(written[2].assignment, 0);
    page->newApplication(QStringLiteral("Pins1"), QString());
    ASSERT_TRUE(page->applyPage(QStringLiteral("Pins1")));
    EXPECT_EQ(record->followPortConnectionList.size(), 3) << "applying again does not add entries";
    EXPECT_EQ(record->followPortConnectionList[2].assignment, 0);
    // Each row carries the record's element of its board and device.
    EXPECT_EQ(written[0].memoryElement.getSettings(), QStringList{QStringLiteral("Byte")});
    EXPECT_EQ(written[1].memoryElement.getSettings(), QStringList{QStringLiteral("Word")});
    EXPECT_EQ(written[1].memoryElement.getModel(), QStringLiteral("AM29LV160"));
}

TEST_F(PinPagesTest, PinFollowAddPairsPinsAndApplyRefusesIncompleteRows)
{
    auto* page = make<QVAppFlashTestPinFollowWizard>();
    QTableWidget* t = followTable();
    page->newApplication(QStringLiteral("Pins1"), QString());
    const QVPortConnectionList before = record->followPortConnectionList;

    page->AddPin->click();
    ASSERT_EQ(t->rowCount(), 4);
    const int row = 3;
    EXPECT_EQ(entriesOf(qvChoiceCell(t, row, 4)), (QStringList{"B2", "B1"})) << "element order in an added row";
    EXPECT_EQ(qvCellText(t, row, 4), QStringLiteral("B2"));
    // Only the pins of the element on B2 are offered. Pin 10, seen in the B1 row of the previous
    // test, is missing here.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, row, 7)), (QStringList{"", "1", "2"}));
    EXPECT_EQ(qvCellText(t, row, 7), QString());
    EXPECT_EQ(qvCellText(t, row, 8), QString());
    // Without a board the net cell of this page holds one blank entry, whereas the assignment page
    // leaves it without entries.
    EXPECT_EQ(entriesOf(qvChoiceCell(t, row, 2)), QStringList{QString()});
    EXPECT_EQ(qvCellText(t, row, 3), QStringLiteral("EQUAL"));
    EXPECT_TRUE(sameImage(t->item(row, 0)->icon(), "none.png"));

    // Pin number and pin id are two views of one pin, and choosing either sets the other: 2 gives
    // CE, and A0 gives 1.
    pick(t, row, 7, QStringLiteral("2"));
    EXPECT_EQ(qvCellText(t, row, 8), QStringLiteral("CE"));
    pick(t, row, 8, QStringLiteral("A0"));
    EXPECT_EQ(qvCellText(t, row, 7), QStringLiteral("1"));
    pick(t, row, 7, QString());
    EXPECT_EQ(qvCellText(t, row, 8), QString()) << "an empty pin number empties the pin id";

    // A row without pins or net: the box, false, the follow list as before.
    EXPECT_FALSE(page->applyPage(QStringLiteral("Pins1")));
    // Asserted, because last() must not be called on an empty list.
    ASSERT_FALSE(prompter.prompts().isEmpty());
    EXPECT_EQ(prompter.prompts().last().caption, QStringLiteral("Flash Test"));
    EXPECT_EQ(prompter.prompts().last().text, QStringLiteral("One or more Net Assignments not filled in correctly"));
    EXPECT_EQ(record->followPortConnectionList, before);

    // Only the id is picked, and the pin number 2 checked below follows from it.
    pick(t, row, 8, QStringLiteral("CE"));
    pick(t, row, 1, QStringLiteral("B2"));
    EXPECT_EQ(entriesOf(qvChoiceCell(t, row, 2)), (QStringList{"", "N1", "WE"}));
    pick(t, row, 2, QStringLiteral("WE"));
    pick(t, row, 3, QStringLiteral("INVERTED"));
    ASSERT_TRUE(page->applyPage(QStringLiteral("Pins1")));
    ASSERT_EQ(record->followPortConnectionList.size(), 4);
    const QVPortConnection& added = record->followPortConnectionList[3];
    EXPECT_EQ(added.assignment, 6);
    EXPECT_EQ(added.net, QStringLiteral("WE"));
    EXPECT_EQ(added.board, QStringLiteral("B2"));
    EXPECT_EQ(added.pinNr, QStringLiteral("2"));
    // The element comes from the board and device cells of the row: B2 leads to the element with
    // the setting Word.
    EXPECT_EQ(added.memoryElement.getSettings(), QStringList{QStringLiteral("Word")});

    // Remove without a current row does nothing; with one it removes that row.
    t->setCurrentCell(-1, -1);
    page->RemovePin->click();
    EXPECT_EQ(t->rowCount(), 4);
    t->setCurrentCell(0, 0);
    page->RemovePin->click();
    EXPECT_EQ(t->rowCount(), 3);

    // Changing the element board offers that board's devices.
    pick(t, 2, 4, QStringLiteral("B1"));
    EXPECT_EQ(entriesOf(qvChoiceCell(t, 2, 5)), QStringList{QStringLiteral("U1")});

    // Unlike the assignment page, the follow page takes a generate flag on accept. With true the
    // owner notes a generation for this application, and the run ends as well.
    page->acceptApplication(QStringLiteral("Pins1"), true);
    EXPECT_EQ(owner.generated, QStringList{QStringLiteral("Pins1:open")});
    EXPECT_EQ(owner.current, nullptr);
}

// ---- the forms ----------------------------------------------------------------------------------

TEST_F(PinPagesTest, FormsNamesTextsLayoutsAndSizes)
{
    // The forms are unrelated types behind one QWidget pointer, so each is built by its own
    // function, one per pass.
    const std::function<QWidget*()> assignForms[] = {
        [] { return new QVAppNANDFlashProgramPinAssignTab; }, [] { return new QVAppFlashTestPinAssignTab; },
        [] { return new QVAppLogicTestPinAssignTab; }, [] { return new QVAppMemoryTestPinAssignTab; }};
    const char* assignNames[] = {"QVAppNANDFlashProgramPinAssignTab", "QVAppFlashTestPinAssignTab",
                                 "QVAppLogicTestPinAssignTab", "QVAppMemoryTestPinAssignTab"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(assignNames[i]);
        std::unique_ptr<QWidget> form(assignForms[i]());
        EXPECT_EQ(form->objectName(), QLatin1String(assignNames[i]));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Pin Assignments"));
        // Only lower bounds are checked, as fonts and style may demand more room.
        EXPECT_GE(form->width(), 600);
        EXPECT_GE(form->height(), 408);
        EXPECT_EQ(form->minimumSize(), QSize(0, 0));
        // This is smaller than Qt's default maximum, so it has to be set explicitly.
        EXPECT_EQ(form->maximumSize(), QSize(32767, 32767));
        auto* grid = qobject_cast<QGridLayout*>(form->layout());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->objectName(), QLatin1String(assignNames[i]) + QStringLiteral("Layout"));
        EXPECT_EQ(grid->spacing(), 5);
        EXPECT_EQ(grid->contentsMargins(), QMargins(5, 5, 5, 5));
        auto* table = form->findChild<QTableWidget*>(QStringLiteral("PinAssignments"));
        auto* clear = form->findChild<QPushButton*>(QStringLiteral("ClearSelection"));
        ASSERT_TRUE(table && clear);
        EXPECT_EQ(clear->text(), QStringLiteral("&Clear"));
        EXPECT_EQ(table->columnCount(), 9);
        EXPECT_EQ(table->rowCount(), 0);
        EXPECT_EQ(table->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QStringList headers;
        for (int c = 0; c < 9; ++c)
            headers.append(table->horizontalHeaderItem(c)->text());
        EXPECT_EQ(headers, (QStringList{" ", "Board", "Device", "Sub Device", "Pin Nr", "Pin Id", "Assignment", "Board", "Net"}));
        int row, col, rowSpan, colSpan;
        grid->getItemPosition(grid->indexOf(table), &row, &col, &rowSpan, &colSpan);
        EXPECT_EQ(col, 0);
        auto* nested = form->findChild<QVBoxLayout*>(QStringLiteral("layout1"));
        // The first form has Clear in a nested vertical layout beside a table of one grid row. The
        // other three put Clear straight into the grid at row 0, column 1, with a spacer below it,
        // and their table spans both rows.
        if (i == 0) {
            EXPECT_EQ(rowSpan, 1);
            ASSERT_NE(nested, nullptr);
            EXPECT_EQ(nested->spacing(), 6);
            EXPECT_GE(nested->indexOf(clear), 0);
        } else {
            EXPECT_EQ(nested, nullptr);
            EXPECT_EQ(rowSpan, 2);
            grid->getItemPosition(grid->indexOf(clear), &row, &col, &rowSpan, &colSpan);
            EXPECT_EQ(row, 0);
            EXPECT_EQ(col, 1);
            ASSERT_NE(grid->itemAtPosition(1, 1), nullptr);
            EXPECT_NE(grid->itemAtPosition(1, 1)->spacerItem(), nullptr);
        }
    }

    const std::function<QWidget*()> followForms[] = {
        [] { return new QVAppNANDFlashProgramPinFollowTab; }, [] { return new QVAppFlashTestPinFollowTab; },
        [] { return new QVAppLogicTestPinFollowTab; }, [] { return new QVAppMemoryTestPinFollowTab; }};
    const char* followNames[] = {"QVAppNANDFlashProgramPinFollowTab", "QVAppFlashTestPinFollowTab",
                                 "QVAppLogicTestPinFollowTab", "QVAppMemoryTestPinFollowTab"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(followNames[i]);
        std::unique_ptr<QWidget> form(followForms[i]());
        EXPECT_EQ(form->objectName(), QLatin1String(followNames[i]));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Net Assignments"));
        EXPECT_GE(form->width(), 600);
        EXPECT_GE(form->height(), 408);
        auto* top = qobject_cast<QHBoxLayout*>(form->layout());
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->objectName(), QLatin1String(followNames[i]) + QStringLiteral("Layout"));
        EXPECT_EQ(top->spacing(), 5);
        auto* table = form->findChild<QTableWidget*>(QStringLiteral("PinFollowAssignments"));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
        QStringList headers;
        for (int c = 0; c < 9; ++c)
            headers.append(table->horizontalHeaderItem(c)->text());
        // The net side comes first here and the element side after it, so column numbers do not
        // carry over from the assignment table: Pin Nr is column 4 there and column 7 here.
        EXPECT_EQ(headers, (QStringList{" ", "Board", "Net", "Assignment", "Board", "Device", "Sub Device", "Pin Nr", "Pin Id"}));
        auto* column = form->findChild<QVBoxLayout*>(QStringLiteral("layout11"));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->spacing(), 0);
        EXPECT_EQ(column->contentsMargins(), QMargins());
        for (const char* name : {"AddPin", "RemovePin"}) {
            auto* b = form->findChild<QPushButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr);
            EXPECT_GE(column->indexOf(b), 0);
            // Equal minimum and maximum fix the button's width.
            EXPECT_EQ(b->minimumWidth(), 84);
            EXPECT_EQ(b->maximumWidth(), 84);
        }
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("AddPin"))->text(), QStringLiteral("&Add"));
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("RemovePin"))->text(), QStringLiteral("&Remove"));
    }

    // The pages: their interface by name, the follow page also "QVApp"; help under each page name.
    std::unique_ptr<QWidget> assign(new QVAppLogicTestPinAssignWizard(&owner));
    std::unique_ptr<QWidget> follow(new QVAppLogicTestPinFollowWizard(&owner));
    // The interfaces are looked up by name through the meta-object. The two pages answer to
    // different wizard interfaces, and only the follow page is a QVApp as well.
    EXPECT_NE(assign->qt_metacast("QVAppWizardPage"), nullptr);
    EXPECT_EQ(assign->qt_metacast("QVApp"), nullptr);
    EXPECT_NE(follow->qt_metacast("QVAppWizardPage2"), nullptr);
    EXPECT_NE(follow->qt_metacast("QVApp"), nullptr);
    // The registrations are joined into one text so that part of an entry is enough for a match.
    const QString help = host->helpRegistrations().join(QLatin1Char('\n'));
    EXPECT_TRUE(help.contains(QStringLiteral("Test Plugin/Pin Assign Dialog")));
    EXPECT_TRUE(help.contains(QStringLiteral("Test Plugin/Pin Follow Dialog")));
}

// ---- qvhost drives one variant's three pages -----------------------------------------------------

TEST(QvhostPinPages, SavesTheElementAndPinPagesOfOneRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("flash.png"));
    int exitCode = 0;
    // All three pages join one run on Pins1, which is modified, drawn, checked for its layout and
    // accepted by a single command line.
    const QString out =
        runQvhost({QStringLiteral("--wizard"), QStringLiteral("baltrim:Memory Elements"), QStringLiteral("--wizard"),
                   QStringLiteral("baltrim:Pin Assignment"), QStringLiteral("--wizard"),
                   QStringLiteral("baltrim:Pin Follow Assignment"), QStringLiteral("--modify"), QStringLiteral("Pins1"),
                   QStringLiteral("--png"), png, QStringLiteral("--controls"), QStringLiteral("--layout"), QStringLiteral("--accept")},
                  &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    // Every column title within its table ("Pin Nr", "Pin Id" at the pin follow table's end), every
    // choice cell whole or elided, nothing on top of another.
    EXPECT_TRUE(out.contains(QStringLiteral("control: PinFollowAssignments QTableWidget"))) << out.toStdString();
    // This follows the check for a listed control, so missing layout messages cannot simply mean
    // that the output was empty.
    EXPECT_FALSE(out.contains(QStringLiteral("layout: "))) << out.toStdString();
    for (const char* page : {"QVAppFlashTestElementsWizard", "QVAppFlashTestPinAssignWizard", "QVAppFlashTestPinFollowWizard"})
        EXPECT_TRUE(out.contains(QStringLiteral("applyPage(Pins1) %1 true").arg(QLatin1String(page)))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("not released"))) << out.toStdString();
    // With several pages the picture name gets a number: flash.png becomes flash-1.png to
    // flash-3.png. A file that does not exist has size 0 and fails as well.
    for (int k = 1; k <= 3; ++k)
        EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("flash-%1.png").arg(k))).size(), 0) << k;
}

} // namespace
