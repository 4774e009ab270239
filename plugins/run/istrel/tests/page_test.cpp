// The generation page of the SVF and JEDEC runners (one source for both) through the host stand-in
// and the scripted prompter, as the host's wizard drives it; and the generation dialog.
#include <runnertestsupport.h>

#include <yostrelplayerelementswizard.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <qvframework/qvhelpers.h>

using runnertest::writeFile;
using R = QVBuild::QVYostrelRecord;

namespace {

#ifdef QV_YOSTREL_JEDEC
constexpr bool kJedec = true;
#else
constexpr bool kJedec = false;
#endif

class Base : public runnertest::RunnerHostTest {
protected:
    Base() : RunnerHostTest(kJedec ? "jondak" : "istrel") {}
};

// Drives the page in the wizard's order: newApplication or modifyApplication first, then
// applyPage, which checks the input, and last acceptApplication or rejectApplication. The tests
// look at the host's records to see what each step left there.
class PageTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        loadPlugin();
        // The test owns the widget that the plug-in creates. The page found from it below is not
        // owned and must not be used once the widget is gone.
        widget.reset(held<QViActions>("QViActions")->createWidget(kJedec ? "settings" : "SVF targets"));
        ASSERT_NE(widget, nullptr);
        page = qvWizardPage(widget.get());
        ASSERT_NE(page, nullptr);
        P = projectPath;
        // The three files belong together: the DATA line names a.dat relative to this file's
        // folder, and a.gen has the same base name, so browsing to a.yostrel can fill in both
        // other fields.
        ASSERT_TRUE(writeFile(P + "/prog/a.yostrel", "YOSTREL\nREFERENCE \"Data File\"\nDATA a.dat\n"));
        ASSERT_TRUE(writeFile(P + "/prog/a.gen", "GEN\n"));
        ASSERT_TRUE(writeFile(P + "/prog/a.dat", "DATA\n"));
        host->createTestConfiguration("App");
    }
    QStringList entries(const char* name)
    {
        QStringList list;
        auto* box = child<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i)
            list.append(box->itemText(i));
        return list;
    }
    // The user picks a YOSTREL file with "...".
    void browse(const QString& file)
    {
        // The answer must be queued first, because the click opens the file chooser and returns
        // only when it is answered.
        prompter.answerFile(file);
        child<QPushButton>("YOSTRELbrowseButton")->click();
    }
    void chooseFamily(const QString& name)
    {
        auto* box = child<QComboBox>("famComboBox");
        // A name that is not in the list gives index -1, which leaves the box without a family.
        box->setCurrentIndex(box->findText(name));
    }
    void TearDown() override
    {
        // The widget comes from the plug-in, so it is destroyed while the host of the base class
        // still stands.
        widget.reset();
        Base::TearDown();
    }
    template <class T>
    T* child(const char* name)
    {
        T* w = widget->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* data() { return child<QLineEdit>(kJedec ? "JEDEClineEdit" : "SVFlineEdit"); }
    // Null when the id has no record or when the record is of another class.
    R* stored(const char* id) { return dynamic_cast<R*>(host->record(id)); }

    std::unique_ptr<QWidget> widget;
    QVAppWizardPage* page = nullptr;
    QString P;
    const QString caption = kJedec ? "YOSTREL Jedec Runner" : "YOSTREL Svf Runner";
};

TEST_F(PageTest, NewApplicationAccepted)
{
    // A CON file beside the YOSTREL file is what enables "Use CON File" after browsing.
    // ModifyThenRollbackOrCommit has none and finds the box disabled.
    ASSERT_TRUE(writeFile(P + "/prog/a.con", "CON"));
    page->newApplication("App", "App");
    EXPECT_FALSE(child<QLineEdit>("GENlineEdit")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>("cbUseConFile")->isEnabled());
    browse(P + "/prog/a.yostrel");
    const QVPrompter::Prompt& chooser = prompter.prompts().at(0);
    EXPECT_EQ(chooser.caption, kJedec ? "Choose a YOSTREL JEDEC file" : "Choose a YOSTREL file");
    EXPECT_EQ(chooser.filter, kJedec ? "YOSTREL Jedec files (*.yostrel)" : "YOSTREL Svf files (*.yostrel)");
    // The GEN file appears by its bare name while the data file has its full path. The record must
    // later resolve "a.gen" to the folder of the YOSTREL file.
    EXPECT_EQ(child<QLineEdit>("GENlineEdit")->text(), "a.gen");
    EXPECT_EQ(data()->text(), P + "/prog/a.dat");
    EXPECT_TRUE(child<QCheckBox>("cbUseConFile")->isEnabled());
    child<QCheckBox>("cbUseConFile")->setChecked(true);
    // Only the JEDEC page offers a choice of family. The SVF record ends up with the fixed family
    // "11".
    if (kJedec) {
        EXPECT_EQ(entries("famComboBox").size(), 8);
        chooseFamily("Xilinx XC9500(XL) - JEDEC");
    }
    ASSERT_TRUE(page->applyPage("App"));
    page->acceptApplication("App");
    R* r = stored("App");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->famId, kJedec ? "30" : "11");
#ifdef QV_YOSTREL_JEDEC
    EXPECT_EQ(r->famIdString, "Xilinx XC9500(XL) - JEDEC");
#endif
    EXPECT_EQ(r->referenceName, "Data File");
    EXPECT_TRUE(r->usesConFile());
    EXPECT_EQ(r->getGenFileName(R::AbsolutePath), P + "/prog/a.gen");

    // The family list is made anew for each use of the page.
    page->newApplication("App", "App");
    if (kJedec) {
        // Adding to the list of the first use would give 16 entries.
        EXPECT_EQ(entries("famComboBox").size(), 8);
    }
}

TEST_F(PageTest, ApplyReportsTheFirstFault)
{
    ASSERT_TRUE(writeFile(P + "/prog/empty.gen", ""));
    ASSERT_TRUE(writeFile(P + "/prog/nodata.yostrel", "YOSTREL\nREFERENCE r\nDATA missing.dat\n"));
    // The table also fixes the order of the checks. In the second case the YOSTREL file is missing
    // and the GEN file is empty, and the message about the GEN file must win.
    const struct {
        const char* name;
        QString yostrel, gen;
        const char* family;
        QString message;
    } cases[] = {
        {"no YOSTREL file", "", "", "Xilinx XC9500(XL) - JEDEC",
         kJedec ? "Please select a YOSTREL File" : "Please select YOSTREL File"},
        {"GEN file of size 0 first", P + "/prog/missing.yostrel", P + "/prog/empty.gen", "Xilinx XC9500(XL) - JEDEC",
         "Incorrect GEN File"},
        {"missing GEN file", P + "/prog/a.yostrel", P + "/prog/none.gen", "Xilinx XC9500(XL) - JEDEC", "Cannot read GEN File"},
        {"missing YOSTREL file", P + "/prog/missing.yostrel", P + "/prog/a.gen", "Xilinx XC9500(XL) - JEDEC",
         "Cannot read YOSTREL File"},
        {"missing data file", P + "/prog/nodata.yostrel", P + "/prog/a.gen", "Xilinx XC9500(XL) - JEDEC",
         kJedec ? "Cannot read JEDEC File" : "Cannot read SVF File"},
        {"a double quote", P + "/prog/a\"b.yostrel", P + "/prog/a.gen", "Xilinx XC9500(XL) - JEDEC",
         commandWordRefusedText(P + "/prog/a\"b.yostrel")},
    };
    page->newApplication("App", "App");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is entered as a new last entry of the box, without the chooser. The GEN name
        // follows afterwards, so that the case's own value is the one applied.
        auto* box = child<QComboBox>("YOSTRELcomboBox");
        box->addItem(c.yostrel);
        box->setCurrentIndex(box->count() - 1);
        child<QLineEdit>("GENlineEdit")->setText(c.gen);
        // A valid family in each case keeps "Unspecified Family" from hiding the fault under test.
        if (kJedec)
            chooseFamily(c.family);
        const qsizetype before = prompter.prompts().size();
        EXPECT_FALSE(page->applyPage("App"));
        // Exactly one more message: applyPage stops at the first fault and does not list the rest.
        ASSERT_EQ(prompter.prompts().size(), before + 1);
        EXPECT_EQ(prompter.prompts().last().caption, caption);
        EXPECT_EQ(prompter.prompts().last().text, c.message);
    }
    if (kJedec) {
        auto* box = child<QComboBox>("YOSTRELcomboBox");
        box->addItem(P + "/prog/a.yostrel");
        box->setCurrentIndex(box->count() - 1);
        // The file and the GEN name left by the last case are good, so the missing family is the
        // only fault.
        chooseFamily("");
        EXPECT_FALSE(page->applyPage("App"));
        EXPECT_EQ(prompter.prompts().last().text, "Unspecified Family");
    }
    page->rejectApplication("App");
}

TEST_F(PageTest, ModifyThenRollbackOrCommit)
{
    auto creator = held<QViAppCreate>("QViAppCreate");
    // The paths are relative to the project, and the page must show them as they were given, not
    // as the full paths that browsing enters.
    QVSettingsMap keys{{"YostrelFileName", "prog/a.yostrel"}, {"GenFileName", "prog/a.gen"}, {"UseConFile", "yes"}};
    if (kJedec) {
        keys.insert("FamilyId", "21");
        keys.insert("FamilyIdStr", "Lattice ispLSI - JEDEC, JTAG protocol");
    }
    QString id;
    ASSERT_TRUE(creator->createApplication("Mod", QString(), keys, &id));
    R* original = stored("Mod");
    ASSERT_NE(original, nullptr);

    // "Use CON File" on but disabled without a CON file.
    page->modifyApplication("Mod");
    EXPECT_EQ(entries("YOSTRELcomboBox").last(), "prog/a.yostrel");
    EXPECT_EQ(child<QLineEdit>("GENlineEdit")->text(), "prog/a.gen");
    EXPECT_EQ(data()->text(), "prog/a.dat");
    EXPECT_FALSE(child<QCheckBox>("cbUseConFile")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("cbUseConFile")->isChecked());
    if (kJedec) {
        EXPECT_EQ(child<QComboBox>("famComboBox")->currentText(), "Lattice ispLSI - JEDEC, JTAG protocol");
    }
    // While the page modifies an application, the host holds a working copy under the same id.
    // Rejecting puts the original object back, which the comparison of pointers proves; accepting
    // keeps the copy as the record.
    EXPECT_NE(stored("Mod"), original);
    page->rejectApplication("Mod");
    EXPECT_EQ(stored("Mod"), original);

    page->modifyApplication("Mod");
    R* working = stored("Mod");
    EXPECT_NE(working, original);
    ASSERT_TRUE(page->applyPage("Mod"));
    page->acceptApplication("Mod");
    EXPECT_EQ(stored("Mod"), working);

    // Another plug-in's application: the page stays idle.
    host->createTestConfiguration("Other");
    ASSERT_TRUE(host->addRecord("Other", new QVApplication("Other")));
    page->modifyApplication("Other");
    // The record is a plain QVApplication and not the runner's own class, so there is nothing for
    // the page to apply.
    EXPECT_FALSE(page->applyPage("Other"));
}

TEST_F(PageTest, TheFormsAndTheGenerationDialog)
{
    EXPECT_EQ(widget->windowTitle(), "Settings");
    EXPECT_GE(widget->width(), 595);
    EXPECT_GE(widget->height(), 295);
    QVYostrelGenDlg dialog;
    EXPECT_EQ(dialog.objectName(), kJedec ? "QVAppYOSTRELJedecPlayerGenDlg" : "QVAppYOSTRELSvfPlayerGenDlg");
    EXPECT_EQ(dialog.windowTitle(), kJedec ? "YOSTREL JEDEC Runner" : "YOSTREL SVF Runner");
    EXPECT_GE(dialog.width(), 523);
    EXPECT_GE(dialog.height(), 412);
    EXPECT_EQ(dialog.Default->text(), "&Defaults");
    EXPECT_TRUE(dialog.Ok->isDefault());
    // The stacked frame takes the page over in addWidget, so it is deleted together with the
    // dialog.
    auto* page = new QVYostrelPage(nullptr);
    dialog.frame->addWidget(page);
    // Only the current page of the frame is shown, so the picture and the layout check below
    // depend on this call.
    dialog.frame->setCurrentWidget(page);
    EXPECT_TRUE(QVHost::saveWidgetPng(&dialog, work.filePath("gen.png")));
    EXPECT_EQ(QVHost::layoutFaults(&dialog).join(QLatin1Char('\n')).toStdString(), "");
    if (!qEnvironmentVariableIsEmpty("QV_KEEP_PNG"))
        QFile::copy(work.filePath("gen.png"), qEnvironmentVariable("QV_KEEP_PNG"));
    // The SVF build knows no family names and returns an empty id even for one that the JEDEC
    // build maps to "30". An unknown name gives an empty id in both.
    EXPECT_EQ(QVYostrelPage::familyId("Xilinx XC9500(XL) - JEDEC"), kJedec ? "30" : "");
    EXPECT_EQ(QVYostrelPage::familyId("Other"), "");
}

} // namespace
