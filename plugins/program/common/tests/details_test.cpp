// The details dialogs of the PLD JEDEC, SVF and STAPL programs over records of the host stand-in
// whose script offers the actions and procedure options.
#include <qvplddetailsdialogs.h>
#include <runnertestsupport.h>

#include <istorn/qvpldprogram.h>

#include <QImage>

namespace {

QStringList texts(const QListWidget* list)
{
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t.append(list->item(i)->text());
    return t;
}

// Devices B1:U1, B1:U2, B2:U3; "program" for U1 and "read" for U2 (the SVF record also "Execute
// SVF" for every device). JEDEC and SVF flags: 2 included, 1 excluded. STAPL flags: 8 included, 16
// excluded, kinds from the bits 0 and 1 carried over from option to option.
QByteArray record(const char* id, const char* recordClass)
{
    const bool stapl = QByteArray(recordClass) == "QVProgramStapl";
    QByteArray xml = QByteArray("<TestConfiguration id=\"") + id + "\"><Application><Record class=\"" + recordClass +
                     "\" id=\"" + id + "\" cfg=\"" + id + "\"><Pld>";
    for (const char* d : {"B1\" device=\"U1", "B1\" device=\"U2", "B2\" device=\"U3"})
        xml += QByteArray("<Element board=\"") + d + "\"/>";
    xml += "</Pld><Actions><Action name=\"program\" devices=\"B1:U1\">";
    xml += stapl ? "<Option name=\"erase\" flags=\"9\"/><Option name=\"blank\" flags=\"16\"/>"
                   "<Option name=\"verify\" flags=\"2\"/><Option name=\"extra\" flags=\"16\"/>"
                 : "<Option name=\"erase\" symbol=\"E\" flags=\"2\"/><Option name=\"blank\" symbol=\"B\" flags=\"1\"/>"
                   "<Option name=\"verify\" symbol=\"V\" flags=\"0\"/>";
    xml += "</Action><Action name=\"read\" devices=\"B1:U2\"><Option name=\"r\" symbol=\"R\" flags=\"1\"/></Action>";
    if (QByteArray(recordClass) == "QVPldProgramSvf")
        xml += "<Action name=\"Execute SVF\"><Option name=\"x\" flags=\"2\"/></Action>";
    return xml + "</Actions></Record></Application></TestConfiguration>";
}

class DetailsTest : public runnertest::RunnerHostTest {
protected:
    DetailsTest() : RunnerHostTest("mevrod") {}
    void SetUp() override
    {
        RunnerHostTest::SetUp();
        loadProject("3.0.0.0.0", record("J", "QVPldProgramRxm") + record("S", "QVPldProgramSvf") +
                                     record("T", "QVProgramStapl") + record("I", "QVPldProgramIsc"));
        installHook();
    }
    QViApplication* app(const char* id) { return host->record(id); }
};

TEST_F(DetailsTest, DevicesActionsAndFiledProceduresPerVariant)
{
    RXMProgramDetailsDlg j(app("J"), {"B1:U1", "B9:U9"}, "erase()", {}, {});
    SVFProgramDetailsDlg s(app("S"), {"B1:U1", "B9:U9"}, "erase()", {}, {});
    STAPLProgramDetailsDlg t(app("T"), {"B1:U1", "B9:U9"}, "erase()", {}, {});
    const struct {
        DetailsForm* form;
        const char* caption;
        QStringList actions;
    } cases[] = {{&j, "JEDEC Device Details", {"program"}},
                 {&s, "SVF Device Details", {"program", "Execute SVF"}},
                 {&t, "STAPL Device Details", {"program"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.form->windowTitle(), c.caption);
        EXPECT_EQ(texts(c.form->DevicesIncluded), QStringList({"B1:U1"}));
        EXPECT_EQ(texts(c.form->DevicesExcluded), QStringList({"B1:U2", "B2:U3"}));
        QStringList actions;
        for (int i = 0; i < c.form->Operation->count(); ++i)
            actions << c.form->Operation->itemText(i);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(c.form->Operation->currentText(), "program");
        c.form->DevicesIncluded->selectAll();
        EXPECT_FALSE(c.form->RemoveDevices->isEnabled());
        const QString png = work.filePath(QString(c.caption) + ".png");
        ASSERT_TRUE(QVHost::saveWidgetPng(c.form, png));
        const QImage image(png);
        EXPECT_GE(image.width(), 349);
        EXPECT_GE(image.height(), 474);
        EXPECT_EQ(QVHost::layoutFaults(c.form).join(QLatin1Char('\n')).toStdString(), "");
    }
    // The unknown key stays; the action follows the first offered.
    EXPECT_EQ(j.getIncludedDeviceKeys(), QStringList({"B1:U1", "B9:U9"}));
    EXPECT_EQ(j.getSelectedAction(), "program");
    EXPECT_EQ(j.getIncludedPartNames(), QStringList({"U1"}));
    // Bit 1 included, bit 0 excluded, neither not listed; the symbol kept.
    EXPECT_EQ(j.getIncludedProcs(), RXMProcList({{"program", "erase"}}));
    EXPECT_EQ(j.getIncludedProcs()[0].getSymbol(), "E");
    EXPECT_EQ(j.getExcludedProcs(), RXMProcList({{"program", "blank"}}));
    EXPECT_EQ(texts(j.ProceduresIncluded), QStringList({"erase"}));
    // Bit 3 included, bit 4 excluded, kinds carried over (erase 0, blank 0, extra 1 after verify).
    EXPECT_EQ(t.getIncludedProcs(), STAPLProcList({{"program", "erase", 0}}));
    EXPECT_EQ(t.getExcludedProcs(), STAPLProcList({{"program", "blank", 0}, {"program", "extra", 1}}));
    // "Execute SVF" counts as no action: its procedures are filed but never shown or moved.
    EXPECT_TRUE(s.getIncludedProcs().contains("Execute SVF", "x"));
    s.Operation->setCurrentText("Execute SVF");
    EXPECT_TRUE(texts(s.ProceduresIncluded).isEmpty());
    EXPECT_TRUE(texts(s.ProceduresExcluded).isEmpty());
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

// "board:device" items of a board id of 19 characters, at the default font and at twice its size:
// each dialog shows both lists' items whole, so no two devices read the same.
TEST_F(DetailsTest, LongBoardAndDeviceNamesShowWholeAtScaleOneAndTwo)
{
    QByteArray xml;
    for (const auto& [id, recordClass] : {std::pair{"LJ", "QVPldProgramRxm"}, {"LS", "QVPldProgramSvf"},
                                          {"LT", "QVProgramStapl"}}) {
        xml += QByteArray("<TestConfiguration id=\"") + id + "\"><Application><Record class=\"" + recordClass +
               "\" id=\"" + id + "\" cfg=\"" + id + "\"><Pld>";
        for (const char* device : {"U17_CONFIGURATION_FLASH", "U18_CONFIGURATION_FLASH", "U19_CONFIGURATION_FLASH"})
            xml += QByteArray("<Element board=\"BOARD_ID_OF_19_CHRS\" device=\"") + device + "\"/>";
        xml += "</Pld><Actions><Action name=\"program_the_configuration_flash\" "
               "devices=\"BOARD_ID_OF_19_CHRS:U17_CONFIGURATION_FLASH\">"
               "<Option name=\"erase_the_whole_device_first\" symbol=\"E\" flags=\"10\"/>"
               "<Option name=\"blank_check_before_programming\" symbol=\"B\" flags=\"17\"/>"
               "</Action></Actions></Record></Application></TestConfiguration>";
    }
    loadProject("3.0.0.0.0", xml);
    const QStringList included{"BOARD_ID_OF_19_CHRS:U17_CONFIGURATION_FLASH"};
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const runnertest::ScaledFont scaled(scale);
        RXMProgramDetailsDlg j(app("LJ"), included, QString(), {}, {});
        SVFProgramDetailsDlg s(app("LS"), included, QString(), {}, {});
        STAPLProgramDetailsDlg t(app("LT"), included, QString(), {}, {});
        for (DetailsForm* form : std::initializer_list<DetailsForm*>{&j, &s, &t}) {
            SCOPED_TRACE(form->windowTitle().toStdString());
            ASSERT_EQ(form->DevicesExcluded->count(), 2);
            ASSERT_EQ(form->ProceduresIncluded->count() + form->ProceduresExcluded->count(), 2);
            form->show();
            EXPECT_EQ(QVHost::layoutFaults(form).join(QLatin1Char('\n')).toStdString(), "");
        }
    }
    EXPECT_TRUE(prompter.prompts().isEmpty());
}

TEST_F(DetailsTest, MovesKeepSymbolsEmptyAndKindsAndPairsAreFiledOnce)
{
    // A pair present at the start is never filed again, whatever the flags say.
    RXMProgramDetailsDlg j(app("J"), {"B1:U1"}, "program", {{"program", "blank", "Z"}}, {});
    EXPECT_EQ(j.getIncludedProcs(), RXMProcList({{"program", "blank"}, {"program", "erase"}}));
    EXPECT_TRUE(j.getExcludedProcs().isEmpty());
    // "<" then ">" ends excluded once, without a symbol.
    j.ProceduresIncluded->item(1)->setSelected(true);
    j.RemoveProcs->click();
    j.ProceduresExcluded->item(0)->setSelected(true);
    j.AddProcs->click();
    j.ProceduresIncluded->item(1)->setSelected(true);
    j.RemoveProcs->click();
    ASSERT_EQ(j.getExcludedProcs(), RXMProcList({{"program", "erase"}}));
    EXPECT_TRUE(j.getExcludedProcs()[0].getSymbol().isEmpty());
    EXPECT_EQ(j.getIncludedProcs(), RXMProcList({{"program", "blank"}}));

    // STAPL records keep their kinds when moved, also -1.
    STAPLProgramDetailsDlg t(app("T"), {"B1:U1"}, "program", {{"program", "odd", -1}}, {});
    t.ProceduresExcluded->selectAll();
    t.AddProcs->click();
    t.ProceduresIncluded->selectAll();
    t.RemoveProcs->click();
    EXPECT_EQ(t.getExcludedProcs(),
              STAPLProcList({{"program", "odd", -1}, {"program", "erase", 0}, {"program", "blank", 0}, {"program", "extra", 1}}));
    EXPECT_TRUE(t.getIncludedProcs().isEmpty());
}

TEST_F(DetailsTest, NoticesAndTheWrongRecord)
{
    // No device: the notice; adding one brings the actions and no further notice.
    STAPLProgramDetailsDlg none(app("T"), {"B9:U9"}, "program", {}, {});
    EXPECT_EQ(none.Operation->count(), 0);
    none.DevicesExcluded->item(0)->setSelected(true);
    none.AddDevices->click();
    EXPECT_EQ(none.Operation->currentText(), "program");
    EXPECT_EQ(prompter.captions(), QStringList({"STAPL Program"}));
    EXPECT_EQ(prompter.texts(), QStringList({"No STAPL devices included for this application."}));
    prompter.clear();
    // Another variant's record: the wrong-record notice; the actions stay.
    const struct {
        std::function<DetailsForm*()> make;
        const char* caption;
        const char* text;
    } cases[] = {
        {[&] { return new RXMProgramDetailsDlg(app("S"), {"B1:U1"}, "", {}, {}); }, "PLD JEDEC Program",
         "This is NOT a JEDEC application."},
        {[&] { return new SVFProgramDetailsDlg(app("I"), {"B1:U1"}, "", {}, {}); }, "PLD SVF Program",
         "This is NOT an SVF application."},
        {[&] { return new SVFProgramDetailsDlg(app("S"), {}, "", {}, {}); }, "PLD SVF Program",
         "No PLD devices included for this application"},
        {[&] { return new RXMProgramDetailsDlg(app("J"), {}, "", {}, {}); }, "PLD JEDEC Program",
         "No PLD devices included for this application."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        prompter.clear();
        std::unique_ptr<DetailsForm> d(c.make());
        EXPECT_EQ(d->Operation->count(), 0);
        EXPECT_EQ(prompter.captions(), QStringList({c.caption}));
        EXPECT_EQ(prompter.texts(), QStringList({c.text}));
    }
    // The bare form's slots only say that they are not implemented.
    QStringList warnings;
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->append(m); });
    DetailsForm bare;
    bare.OnAddProcs();
    qInstallMessageHandler(old);
    EXPECT_EQ(warnings, QStringList({"DetailsForm::OnAddProcs(): Not implemented yet"}));
    EXPECT_TRUE(QVHost::saveWidgetPng(&none, work.filePath("details.png")));
}

} // namespace
