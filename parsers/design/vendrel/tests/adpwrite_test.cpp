// The ADP writer: golden bytes for plain and quoted columns, "-" for absent texts, comments, and
// reading the written file back.
#include "adptestsupport.h"

namespace {

using AdpWrite = VendrelFiles;

// Holds what the writer produced and what the reader makes of it.
struct Written
{
    // The file unchanged, so blanks and line breaks count in the comparison.
    std::string bytes;
    std::string model;
};

// Reads content, gives the first pin entry a comment, writes, and returns the bytes with the dump
// of the model read back from them.
Written writeAndReread(VendrelFiles &files, CaptureSink &capture, const QByteArray &content, const char *comment)
{
    // The model that is written. It comes from the reader, so the content passed in must be a
    // valid ADP file, or the later checks compare empty models.
    AdpModel *model = nullptr;
    EXPECT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    EXPECT_EQ(AdpFile_Read(&capture.sink, model, files.file("in.adp", content).constData()), 0);
    // Put in by hand because a read leaves no comment in the entry. The copy is made with
    // ReaderBase_StrDup to match the ReaderBase_Free below.
    if (comment && model->pinEntries)
        model->pinEntries->comment = ReaderBase_StrDup(&capture.sink, comment);
    // The name is given without an extension; the writer adds ".adp", as the next read of the file
    // shows.
    EXPECT_EQ(AdpFile_Write(&capture.sink, model, files.name("out").constData()), 0);
    Written written;
    written.bytes = readFile(files.path("out.adp")).toStdString();
    // A second, empty model, because reading into the first would add to its lists.
    AdpModel *again = nullptr;
    EXPECT_EQ(AdpModel_Create(&capture.sink, &again), 0);
    EXPECT_EQ(AdpFile_Read(&capture.sink, again, files.name("out.adp").constData()), 0);
    written.model = dump(again);
    // The reader keeps no comments; everything else comes back.
    if (comment && model->pinEntries) {
        // Removed before the two dumps are compared, since dump() prints comments. The pointer is
        // set to null after the free, so neither dump() nor the destroy meets freed memory.
        ReaderBase_Free(&capture.sink, model->pinEntries->comment);
        model->pinEntries->comment = nullptr;
    }
    // Checked in the helper, so that the tests using it get the round trip check without doing
    // more than comparing bytes.
    EXPECT_EQ(written.model, dump(model));
    AdpModel_Destroy(&capture.sink, &again);
    AdpModel_Destroy(&capture.sink, &model);
    return written;
}

// No boards and no quotes. A column is as wide as its heading or its longest text, whichever is
// longer, plus two blanks: "Device" has 6 characters, so "U1" and "U22" are both filled up to 8,
// and under "PinNr" the "12" is filled up to 7.
TEST_F(AdpWrite, PlainColumns)
{
    const Written written = writeAndReread(*this, capture,
                                           "TEST_ADAPTER\nIC_LIST TAP\nU1 XC9536 USE_PIN_NRS PUT_IN_BYPASS\nU22 XC9572XL\n"
                                           "END_IC_LIST\nIC_LIST PAR\nJ9 CONN USE_PIN_NAMES PUT_IN_EXTEST\nEND_IC_LIST\n"
                                           "PINLIST\nJ1 12 U1 A3\n- 7 J9 1\nEND_PINLIST\nEND_TEST_ADAPTER\n",
                                           "first pin");
    // Keywords follow the type after two blanks and aren't lined up between devices. The comment
    // comes straight after the last column, and the absent UUT device of the second entry is
    // written as "-".
    EXPECT_EQ(written.bytes, "! Test-Adapter File\n"
                             "\n"
                             "TEST_ADAPTER\n"
                             "\n"
                             "    IC_LIST TAP\n"
                             "\n"
                             "        U1      XC9536  USE_PIN_NRS  PUT_IN_BYPASS\n"
                             "        U22     XC9572XL\n"
                             "\n"
                             "    END_IC_LIST\n"
                             "\n"
                             "    IC_LIST PAR\n"
                             "\n"
                             "        J9      CONN  USE_PIN_NAMES  PUT_IN_EXTEST\n"
                             "\n"
                             "    END_IC_LIST\n"
                             "\n"
                             "    PINLIST\n"
                             "\n"
                             "    !   UUT     UUT    ADP     ADP\n"
                             "    !   Device  PinNr  Device  PinId\n"
                             "\n"
                             "        J1      12     U1      A3 ! first pin\n"
                             "        -       7      J9      1\n"
                             "\n"
                             "    END_PINLIST\n"
                             "\n"
                             "END_TEST_ADAPTER\n");
}

// Quotes are put around all columns here, also around texts without blanks and around pin numbers,
// and they count in the width. "U 12345" has 7 characters, with quotes 9 and with the two blanks
// 11, so the shorter "U1" in quotes gets seven blanks after it.
TEST_F(AdpWrite, QuotedColumnsWithBoardsAndKeywords)
{
    // ADPVERSION stands before TEST_ADAPTER in this input but is written inside the body, ahead of
    // the lists. The read in the helper proves that it takes effect there too; without it the
    // board columns would be misread.
    const Written written = writeAndReread(*this, capture,
                                           "ADPVERSION 2.3\nTEST_ADAPTER\nUSE_BOARD_TYPES\nUSE_PIN_NAMES\nIC_LIST TAP\n"
                                           "\"B 1\" U1 T1\nB2 \"U 12345\" T2\nEND_IC_LIST\n"
                                           "PINLIST\nUB J1 1 \"B 1\" U1 A3\n\"Main board\" J22 100 B2 \"U 12345\" 7\nEND_PINLIST\n"
                                           "END_TEST_ADAPTER\n",
                                           nullptr);
    // The heading line gets the same widths as the quoted texts: "Main board" makes the first
    // column 14 wide, so nine blanks follow "Board".
    EXPECT_EQ(written.bytes, "! Test-Adapter File\n"
                             "\n"
                             "TEST_ADAPTER\n"
                             "\n"
                             "    ADPVERSION  2.3\n"
                             "\n"
                             "    USE_BOARD_TYPES\n"
                             "\n"
                             "    USE_PIN_NAMES\n"
                             "\n"
                             "    IC_LIST TAP\n"
                             "\n"
                             "        \"B 1\"    \"U1\"       \"T1\"\n"
                             "        \"B2\"     \"U 12345\"  \"T2\"\n"
                             "\n"
                             "    END_IC_LIST\n"
                             "\n"
                             "    PINLIST\n"
                             "\n"
                             "    !   UUT           UUT       UUT      ADP      ADP        ADP\n"
                             "    !   Board         Device    PinNr    Board    Device     PinId\n"
                             "\n"
                             "        \"UB\"          \"J1\"      \"1\"      \"B 1\"    \"U1\"       \"A3\"\n"
                             "        \"Main board\"  \"J22\"     \"100\"    \"B2\"     \"U 12345\"  \"7\"\n"
                             "\n"
                             "    END_PINLIST\n"
                             "\n"
                             "END_TEST_ADAPTER\n");
}

// Builds the model by calls, because a device without a board next to one with a board can't come
// from a file: there the column holds at least a "-".
TEST_F(AdpWrite, AbsentBoardIsWrittenAsDashAndReadBackAsDash)
{
    AdpModel *model = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    // Version 2.2 has the adapter board column in its lists. It has to be in the file as well, so
    // that the second model reads three words for a device.
    ASSERT_TRUE(AdpModel_SetVersion(&capture.sink, model, "2.2"));
    AdpIcList *list = AdpModel_AppendList(&capture.sink, model, AdpList_Tap);
    ASSERT_NE(AdpIcList_AppendDevice(&capture.sink, list, "B1", "U1", "T", 0, 0, 0), nullptr);
    ASSERT_NE(AdpIcList_AppendDevice(&capture.sink, list, nullptr, "U2", "T", 0, 0, 0), nullptr);
    ASSERT_EQ(AdpFile_Write(&capture.sink, model, name("dash.adp").constData()), 0);
    // The quoted "-" takes 3 characters and is filled up to 9, the width of the quoted "Board"
    // column.
    EXPECT_NE(readFile(path("dash.adp")).indexOf("        \"-\"      \"U2\"      \"T\"\n"), -1);
    AdpModel *again = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &again), 0);
    ASSERT_EQ(AdpFile_Read(&capture.sink, again, name("dash.adp").constData()), 0);
    // The board comes back as the text "-" and not as null, which is why U2 has a "-/" prefix. The
    // dump of the first model would show "U2:T" without it, so the two dumps aren't compared.
    EXPECT_EQ(dump(again), "TAP[B1/U1:T -/U2:T] ");
    AdpModel_Destroy(&capture.sink, &again);
    AdpModel_Destroy(&capture.sink, &model);
}

// Covers a failed open, the text for a good one, and the bytes of an empty model.
TEST_F(AdpWrite, OpenFailuresAreReported)
{
    AdpModel *model = nullptr;
    ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
    // The file can't be created because its folder doesn't exist; the writer makes no folders.
    EXPECT_EQ(AdpFile_Write(&capture.sink, model, name("no/such/folder").constData()), 4);
    // The error names the file as it was given, whereas the text for the good write below has the
    // ".adp" added.
    EXPECT_EQ(capture.texts(0), std::vector<std::string>{"Unable to open ADP file '" + path("no/such/folder").toStdString() + "'"});
    ASSERT_EQ(AdpFile_Write(&capture.sink, model, name("w").constData()), 0);
    // back() takes the latest text, since the failed write before may have left one too.
    EXPECT_EQ(capture.texts(3).back(), "Writing Adapter File: '" + path("w.adp").toStdString() + "'");
    // An empty model still gives a PINLIST with two heading lines, which have no column names
    // because there are no entries. There is no IC_LIST.
    EXPECT_EQ(readFile(path("w.adp")),
              "! Test-Adapter File\n\nTEST_ADAPTER\n\n    PINLIST\n\n    !   \n    !   \n\n\n    END_PINLIST\n\nEND_TEST_ADAPTER\n");
    EXPECT_EQ(AdpFile_Write(nullptr, model, "x"), 8);
    AdpModel_Destroy(&capture.sink, &model);
}

} // namespace
