// The execution-dialog base against the host stand-in: where settings live and the "Preferred"
// rule, the settings block defaults, the host's option pages (creation, titles, walks, option
// texts, header bit 28), the guarded settings passes, autoStore and the button lookup.
#include <lisvard/qvapplication.h>
#include <qvframework/qvappdlg.h>
#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>

#include <QTemporaryDir>

#ifdef QV_TEST_GUI
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

#include <memory>

namespace {

// A derived dialog that counts its settings passes and can re-enter them.
class Dlg : public QVAppDlg {
public:
    using QVAppDlg::QVAppDlg;
    // The counter goes up before the nested guarded call, so a pass that gets through counts once.
    // If the guard let the nested call through, it would come back here and recurse without end.
    void settingsToWidgets() override
    {
        ++toWidgets;
        settingsToWidgetsGuarded(); // a widget slot reacting to the load: ignored
    }
    void widgetsToSettings() override { ++toSettings; }
    // The store comes before the count, and commandLines rises whether or not anything was stored,
    // so a test can tell a held-back store from an update that never ran.
    void updateCommandLine() override
    {
        storeWhenAutoStore();
        ++commandLines;
    }
    int toWidgets = 0;
    int toSettings = 0;
    int commandLines = 0;
};

class DialogBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QVHost>();
        host->setProjectPath(dir.path());
        host->setPreferredInstrument(QStringLiteral("QV1"));
        // The hook receives the host's manager pointer, so the host has to exist by now, and the
        // pointer is good only until the host is destroyed.
        __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc);
    }
    void TearDown() override
    {
        // The hook goes first so that no later lookup can reach a deleted host. The reference
        // count is read while the host is still alive: a service that was looked up and not
        // released fails the test here.
        __QViInstallCreateHook__(nullptr, nullptr);
        EXPECT_EQ(host->outstandingReferences(), 0);
        host.reset();
    }
    // The host's option-page service for a dialog, as a derived dialog looks it up.
    void lookUpPages(InstrDlg& d)
    {
        // The interface comes back as an untyped pointer and is cast to the very type that was
        // asked for. When the service is refused, instrumentEx keeps the value it had, which is
        // null for a new dialog.
        void* p = nullptr;
        if (qvCreateInterface(QStringLiteral("QViInstrumentEx"), &p) == QVInterface::QViResultOk)
            d.instrumentEx = static_cast<QViInstrumentEx*>(p);
    }
    // Pairs with lookUpPages and has to run before TearDown counts the references. The pages
    // already made stay usable afterwards, since the tests go on to walk them. Clearing the
    // pointer keeps a second call from releasing twice.
    void releasePages(InstrDlg& d)
    {
        if (d.instrumentEx)
            d.instrumentEx->release();
        d.instrumentEx = nullptr;
    }
    QStringList pageCalls()
    {
        // A host call is logged with its caller in front, as in "test: OptionPage0::setDialog()".
        // Taking everything after the first ": " leaves "OptionPage0::setDialog()". The filter
        // also lets the makeOptionPage requests through, because their name contains "OptionPage".
        QStringList list;
        for (const QString& c : host->calls())
            if (c.contains(QLatin1String("OptionPage")))
                list << c.section(QStringLiteral(": "), 1);
        return list;
    }

    // Qt keeps references to argc and argv for the life of the application object, so these
    // members are declared before qapp and are destroyed after it. The array is writable and argv
    // ends in a null pointer, as main's would.
    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    TestApplication qapp{argc, argv};
    QTemporaryDir dir;
    std::unique_ptr<QVHost> host;
};

TEST_F(DialogBase, InstrumentNameAndTheSettingsMap)
{
    QVApplication record(QStringLiteral("A1"));
    record.setExecParamValue(QStringLiteral("InstrumentName"), QStringLiteral("QV7"));
    QVSettingsMap map;
    {
        // The inner scope destroys the tester dialog before the record and the map are compared,
        // so the checks below also cover whatever its destructor might write.
        Dlg tester(&record, &map);
        EXPECT_TRUE(tester.testerMode());
        EXPECT_EQ(tester.instrumentApplicationId, QStringLiteral("A1"));
        // Not in the map yet: the record's value.
        EXPECT_EQ(tester.execParam(QStringLiteral("InstrumentName")), QStringLiteral("QV7"));
        // The instrument shown in brackets is dropped on storing: "Preferred [QV1]" goes into the
        // map as "Preferred". Reading turns that into the host's preferred instrument, QV1. A name
        // such as "QV2 [lan]", which does not begin with "Preferred", is stored whole.
        tester.setExecParam(QStringLiteral("InstrumentName"), QStringLiteral("Preferred [QV1]"));
        EXPECT_EQ(map.value(QStringLiteral("InstrumentName")), QStringLiteral("Preferred"));
        EXPECT_EQ(tester.execParam(QStringLiteral("InstrumentName")), QStringLiteral("QV1"));
        tester.setExecParam(QStringLiteral("InstrumentName"), QStringLiteral("QV2 [lan]"));
        EXPECT_EQ(map.value(QStringLiteral("InstrumentName")), QStringLiteral("QV2 [lan]"));
        tester.setExecParam(QStringLiteral("InstrumentName"), QString());
        EXPECT_EQ(tester.execParam(QStringLiteral("InstrumentName")), QStringLiteral("QV1")); // empty: preferred
        tester.setValue(QStringLiteral("Mode"), QStringLiteral("1"));
    }
    // Tester mode never wrote the record.
    EXPECT_EQ(record.execParams(), (QMap<QString, QString>{{"InstrumentName", "QV7"}}));
    EXPECT_EQ(map.value(QStringLiteral("Mode")), QStringLiteral("1"));

    Dlg dialog(&record, nullptr);
    // An empty name is stored as empty and replaced by the preferred instrument on reading, so the
    // record itself does not name QV1.
    dialog.setExecParam(QStringLiteral("InstrumentName"), QString());
    EXPECT_EQ(record.execParamValue(QStringLiteral("InstrumentName")), QString());
    EXPECT_EQ(dialog.execParam(QStringLiteral("InstrumentName")), QStringLiteral("QV1"));
    // The match is on the beginning of the text, not on a whole word: "PreferredX" is also cut
    // down to "Preferred".
    dialog.setExecParam(QStringLiteral("InstrumentName"), QStringLiteral("PreferredX"));
    EXPECT_EQ(record.execParamValue(QStringLiteral("InstrumentName")), QStringLiteral("Preferred"));
    // The rule is for "InstrumentName" alone.
    dialog.setExecParam(QStringLiteral("Other"), QStringLiteral("Preferred [QV1]"));
    EXPECT_EQ(dialog.execParam(QStringLiteral("Other")), QStringLiteral("Preferred [QV1]"));

    // Without record and map nothing is kept.
    Dlg bare(nullptr, nullptr);
    bare.setExecParam(QStringLiteral("Mode"), QStringLiteral("1"));
    EXPECT_EQ(bare.execParam(QStringLiteral("Mode")), QString());
    EXPECT_TRUE(bare.instrumentApplicationId.isEmpty());
}

TEST_F(DialogBase, SettingsBlockDefaults)
{
    Dlg d(nullptr, nullptr);
    // Word 0 starts with just bit 28 set, as 1 << 28 is 0x10000000, which is why headerFlag28 is
    // true for a new dialog.
    const std::int32_t header[12] = {0x10000000, 0, 0, 0, -1, -1, 0, 0, 1, 2, 0, 0};
    const std::int32_t tap[12] = {0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int w = 0; w < 12; ++w)
        EXPECT_EQ(d.settings.header[w], header[w]) << "header word " << w;
    // ASSERT ends the test at the first wrong word; with EXPECT, a shifted layout could report up
    // to 64 * 12 = 768 failures.
    for (int t = 0; t < 64; ++t)
        for (int w = 0; w < 12; ++w)
            ASSERT_EQ(d.settings.tap[t].word[w], tap[w]) << "TAP " << t + 1 << " word " << w;
    EXPECT_TRUE(d.headerFlag28());
    // Every bit below 28 is set and bit 28 is clear, so a check for "any bit set" instead of that
    // one bit would fail here.
    d.settings.header[0] = 0x0FFFFFFF;
    EXPECT_FALSE(d.headerFlag28());
    EXPECT_NE(d.instrument, nullptr);
}

TEST_F(DialogBase, OnlyPagesZeroAndThree)
{
    // The host offers a page when it has an option text for it. Pages 1 and 2 get none, so the
    // dialog has to cope with gaps in the numbering.
    host->setOptionPageText(0, QStringLiteral(" -tck 10"));
    host->setOptionPageText(3, QStringLiteral(" -tap 1"));
    Dlg d(nullptr, nullptr);
    lookUpPages(d);
    ASSERT_NE(d.instrumentEx, nullptr);
#ifdef QV_TEST_GUI
    QTabWidget tabs;
    d.createPages(&tabs, &tabs, 0);
    // Tab positions close up over the missing pages: page 3 sits at tab index 1. The optionPages
    // keys checked below remain the page numbers 0 and 3.
    ASSERT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("TCK/Gang"));
    EXPECT_EQ(tabs.tabText(1), QStringLiteral("TAP"));
#else
    d.createPages(nullptr, nullptr, 0);
#endif
    releasePages(d);
    EXPECT_EQ(d.optionPages.keys(), (QList<int>{0, 3}));
    // The exact order matters: all four numbers are asked for, and a page that exists gets its
    // dialog and then its tab before the next number is tried. The expected calls are the same
    // without a tab widget.
    EXPECT_EQ(pageCalls(), (QStringList{"QViInstrumentEx::makeOptionPage(0,0)", "OptionPage0::setDialog()",
                                        "OptionPage0::addTo(TCK/Gang)", "QViInstrumentEx::makeOptionPage(1,0)",
                                        "QViInstrumentEx::makeOptionPage(2,0)", "QViInstrumentEx::makeOptionPage(3,0)",
                                        "OptionPage3::setDialog()", "OptionPage3::addTo(TAP)"}));
    QString command = QStringLiteral("prog -c");
    // The texts are appended in page order just as the pages give them. No separator is added, so
    // a page's text has to bring its own leading space.
    d.appendPageOptions(command);
    EXPECT_EQ(command, QStringLiteral("prog -c -tck 10 -tap 1"));
    // Without the pod page, bit 28 is the dialog's own.
    EXPECT_TRUE(d.headerFlag28());
}

TEST_F(DialogBase, AllFourPagesAndTheirWalks)
{
    for (int i = 0; i <= 3; ++i)
        host->setOptionPageText(i, QStringLiteral(" -p%1").arg(i));
    Dlg d(nullptr, nullptr);
    lookUpPages(d);
#ifdef QV_TEST_GUI
    QTabWidget tabs;
    d.createPages(&tabs, &tabs);
    QStringList titles;
    for (int i = 0; i < tabs.count(); ++i)
        titles << tabs.tabText(i);
    EXPECT_EQ(titles, (QStringList{"TCK/Gang", "VORA", "Pod", "TAP"}));
#else
    d.createPages(nullptr, nullptr);
#endif
    releasePages(d);
    // Clears the creation calls so that the list below holds nothing but the five walks.
    host->clearCalls();
    // The flags are inserted as 7 then 6 but are expected in the log as 6 then 7, so the order
    // follows the key and not the insertion.
    d.pageFlags.insert(7, false);
    d.pageFlags.insert(6, true);
    d.initPages();
    d.updatePages();
    d.reloadPages();
    d.collectPages();
    d.applyPages();
    // One walk visits pages 0 to 3 before the next walk begins. That makes 5 * 4 = 20 calls, plus
    // one flags line after each of the four refresh calls, 24 lines in all.
    QStringList expected;
    for (const char* op : {"init()", "refresh()", "reload()", "collect()", "apply()"})
        for (int i = 0; i <= 3; ++i) {
            expected << QStringLiteral("OptionPage%1::").arg(i) + QLatin1String(op);
            // op is a plain char pointer, so both sides are wrapped to compare the text and not
            // the addresses.
            if (QLatin1String(op) == QLatin1String("refresh()"))
                expected << QStringLiteral("OptionPage%1::flags(6=yes,7=no)").arg(i);
        }
    EXPECT_EQ(pageCalls(), expected);
    QString command;
    d.appendPageOptions(command);
    EXPECT_EQ(command, QStringLiteral(" -p0 -p1 -p2 -p3"));
}

TEST_F(DialogBase, HeaderBit28FollowsThePodPage)
{
    struct Case {
        const char* name;
        bool podPage;
        bool podKeepsBlock;
        unsigned podFlags;
        std::int32_t dialogFlags;
        bool expected;
    };
    // Once a pod page exists, the dialog's own bit no longer counts. In the last case the dialog
    // has bit 28 set, yet the answer is false because the pod page has no block to read.
    const Case cases[] = {
        {"no pod page, dialog bit set", false, false, 0, 0x10000000, true},
        {"no pod page, dialog bit clear", false, false, 0, 0x00000040, false},
        {"pod page with bit 28 over a clear dialog bit", true, true, 0x10000020, 0, true},
        {"pod page without bit 28 over a set dialog bit", true, true, 0x0FFFFFFF, 0x10000000, false},
        {"pod page that keeps no block", true, false, 0, 0x10000000, false},
    };
    for (const Case& c : cases) {
        host->setOptionPageText(2, c.podPage ? QStringLiteral(" -pod") : QString());
        // The host outlives the loop pass, so the flags of the case before have to be cleared
        // explicitly; otherwise the last case would still find 0x0FFFFFFF from the fourth.
        if (c.podKeepsBlock)
            host->setOptionPageFlags(2, c.podFlags);
        else
            host->clearOptionPageFlags(2);
        Dlg d(nullptr, nullptr);
        d.settings.header[0] = c.dialogFlags;
        lookUpPages(d);
        d.createPages(nullptr, nullptr);
        // Released in every pass, as each new dialog takes its own reference to the service.
        releasePages(d);
        EXPECT_EQ(d.headerFlag28(), c.expected) << c.name;
    }
}

TEST_F(DialogBase, WithoutTheOptionPageServiceNothingHappens)
{
    host->setOptionPageText(0, QStringLiteral(" -tck 10"));
    host->setOptionPageText(2, QStringLiteral(" -pod"));
    // Flags of 0 would make headerFlag28 false if this pod page were consulted. The true answer
    // further down therefore has to come from the dialog's own header.
    host->setOptionPageFlags(2, 0);
    host->refuseService(QStringLiteral("QViInstrumentEx"));
    Dlg d(nullptr, nullptr);
    lookUpPages(d);
    EXPECT_EQ(d.instrumentEx, nullptr);
    // No releasePages is needed here because no reference was handed out. The page calls have to
    // accept a null service and an empty page set, and leave the command text as it is.
    d.createPages(nullptr, nullptr);
    d.initPages();
    d.applyPages();
    QString command = QStringLiteral("x");
    d.appendPageOptions(command);
    EXPECT_EQ(command, QStringLiteral("x"));
    EXPECT_TRUE(d.optionPages.isEmpty());
    EXPECT_TRUE(d.headerFlag28()); // the dialog's own header
    EXPECT_TRUE(pageCalls().isEmpty());
}

TEST_F(DialogBase, GuardedPassesAndAutoStore)
{
    Dlg d(nullptr, nullptr);
    // One pass is counted although settingsToWidgets calls the guard again from inside. The flag
    // has to be down afterwards, and the second call shows that a later pass is not blocked.
    d.settingsToWidgetsGuarded();
    EXPECT_EQ(d.toWidgets, 1);
    EXPECT_FALSE(d.inSettingsToWidgets);
    d.settingsToWidgetsGuarded();
    EXPECT_EQ(d.toWidgets, 2);

    // A store needs two conditions, ready and autoStore. They are switched on one after the other,
    // and toSettings stays 0 until both hold, while commandLines counts all three updates.
    d.widgetsToSettingsWhenReady();
    EXPECT_EQ(d.toSettings, 0); // not ready yet
    d.updateCommandLine();
    EXPECT_EQ(d.toSettings, 0); // autoStore off
    d.ready = true;
    d.updateCommandLine();
    EXPECT_EQ(d.toSettings, 0);
    d.setAutoStore();
    EXPECT_TRUE(d.autoStore);
    d.updateCommandLine();
    EXPECT_EQ(d.toSettings, 1);
    EXPECT_EQ(d.commandLines, 3);
}

#ifdef QV_TEST_GUI
TEST_F(DialogBase, ClickButtonByName)
{
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* inner = new QWidget(&top);
    layout->addWidget(inner);
    auto* innerLayout = new QVBoxLayout(inner);
    // Two buttons share the name "btnOK": this one is a grandchild of top inside inner, the later
    // one a direct child. A search level by level would find the later one first; the expected
    // search goes down into inner before it moves on.
    auto* deep = new QPushButton(QStringLiteral("Deep"), inner);
    deep->setObjectName(QStringLiteral("btnOK"));
    innerLayout->addWidget(deep);
    auto* later = new QPushButton(QStringLiteral("Later"), &top);
    later->setObjectName(QStringLiteral("btnOK"));
    auto* check = new QCheckBox(QStringLiteral("Box"), &top);
    check->setObjectName(QStringLiteral("box"));
    // Carries a name but is no button, so finding the name alone must not count as a click.
    auto* label = new QWidget(&top);
    label->setObjectName(QStringLiteral("plain"));
    int deepClicks = 0, laterClicks = 0;
    QObject::connect(deep, &QPushButton::clicked, [&] { ++deepClicks; });
    QObject::connect(later, &QPushButton::clicked, [&] { ++laterClicks; });

    EXPECT_TRUE(QVAppDlg::clickButtonByName(&top, QStringLiteral("btnOK")));
    EXPECT_EQ(deepClicks, 1); // the first descendant in the object tree
    EXPECT_EQ(laterClicks, 0);
    // A click on a check box toggles it, so its checked state proves the click without a connected
    // slot.
    EXPECT_TRUE(QVAppDlg::clickButtonByName(&top, QStringLiteral("box")));
    EXPECT_TRUE(check->isChecked());
    EXPECT_FALSE(QVAppDlg::clickButtonByName(&top, QStringLiteral("btnok")));
    EXPECT_FALSE(QVAppDlg::clickButtonByName(&top, QStringLiteral("plain"))); // not a button
    EXPECT_FALSE(QVAppDlg::clickButtonByName(nullptr, QStringLiteral("btnOK")));
    EXPECT_FALSE(QVAppDlg::clickButtonByName(deep, QStringLiteral("btnOK"))); // descendants only
    EXPECT_EQ(deepClicks, 1);

    Dlg d(nullptr, nullptr);
    d.setAutoStore(&top);
    EXPECT_TRUE(d.autoStore);
    // focusWidget gives the child that last received setFocus, even though the window is never
    // shown.
    EXPECT_EQ(top.focusWidget(), deep); // the first "btnOK" has the focus, nothing was clicked
    EXPECT_EQ(deepClicks, 1);
}
#endif

} // namespace
