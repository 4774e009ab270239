// The ISC data file reader: grammar, vectors, overrides, the file CRC (strict and not), and the
// two data-file checks.
#include <zolvane/zolvane.h>

#include "iscdata.h"
#include "messages.h"
#include "zolvane_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zolvane {
namespace {

using test::Collector;

// The file text followed by its CRC, as the writer of a data file closes it.
std::string withCrc(const std::string &text, const char *crcFormat = "%04X\n")
{
    // The CRC covers the text as passed, its last newline included, but not the digits added here.
    // The default format needs four digits, a newline and the terminating zero, 6 of the 16 bytes.
    char crc[16];
    std::snprintf(crc, sizeof crc, crcFormat, iscCrc(text.data(), text.size()));
    return text + crc;
}

const std::string kHeader = "IEEE_1532_Data (\nheader (\n  std_version STD_1532_2002\n  creation_date 20270115.0800\n"
                            "  creator \"Us, \" & \"tools\"\n  entity ISC_CPLD8, OTHER\n  )\n";

// Owns the file a read returns, so it is freed even when a failed ASSERT leaves the test early;
// after a failed read the pointer is null. Use one object per readText: a second read would
// overwrite the pointer without freeing the first file, and a copy would free the same file twice.
struct Read {
    Collector c;
    IscDataFile *file = nullptr;
    ~Read() { freeIscDataFile(file); }
};

void readText(Read &r, const std::string &text, uint32_t options = IscRead_StrictCrc)
{
    // The name matters: the expected error texts begin with 'd.isc', without the folder.
    const std::string path = test::privateFolder() + "/d.isc";
    test::writeFile(path, text);
    r.file = readIscDataFile(&r.c.ctx, path.c_str(), options);
}

TEST(ZolvaneIscData, CrcOfTheCheckText)
{
    EXPECT_EQ(iscCrc("123456789", 9), 0x906E);
    // The two carriage returns are among the 11 bytes but leave the result unchanged. That is why
    // a CR LF file can carry the CRC of its LF text.
    EXPECT_EQ(iscCrc("12\r345\r6789", 11), 0x906E);
}

// Small files that read; what each one gives.
TEST(ZolvaneIscData, FilesThatRead)
{
    test::useMessageFile();
    std::string repeats;
    // The number i is both the position of the list and its vector, so kind and digits can be
    // checked against each other: "(20)" is the twentieth list and holds the hexadecimal digits
    // 20.
    for (int i = 1; i <= 20; ++i)
        repeats += "  repeat (" + std::to_string(i) + ")\n";
    struct Case {
        const char *name;
        std::string text;
        uint32_t options;
    };
    // Only a comma ends a vector. The line break and the comment between "0A" and "1" do not, so
    // the initialize list holds three vectors: 0A1, 12 and 345.
    const std::string block = "data A (\n  initialize (0A\n -- a comment between\n 1, 12, 345)\n" + repeats +
                              "  terminate ()\n  data_CRC ( 00C0FFEE )\n  )\n)\n";
    const std::string lf = kHeader + block;
    std::string crlf;
    for (char ch : lf)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // Two leading zeros and small letters: the CRC line has to be read as a number, not compared
    // as four capital digits.
    char lowerCrc[16];
    std::snprintf(lowerCrc, sizeof lowerCrc, "%06x\n", iscCrc(lf.data(), lf.size()));
    // For the cases with comments or blank lines around the data, withCrc runs over the whole
    // text, so those lines count in the CRC although the grammar skips them.
    const Case cases[] = {
        {"LF", withCrc(lf), IscRead_StrictCrc},
        {"CR LF, CRC of the LF text", crlf + std::string(lowerCrc), IscRead_StrictCrc},
        {"lower case with leading zeros", lf + lowerCrc, IscRead_StrictCrc},
        {"CRC on a later line", withCrc(lf + "\n  -- checked\n\n"), IscRead_StrictCrc},
        {"comments and blank lines first", withCrc("-- produced by hand\n\n" + lf), IscRead_StrictCrc},
        {"capitals and 2001", withCrc("IEEE_1532_DATA (\nHEADER (\n STD_VERSION STD_1532_2001\n )\n" + block),
         IscRead_StrictCrc},
        {"no CRC check: anything after the end", lf + "not a CRC ( at all", IscRead_NoCrcCheck},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        readText(r, c.text, c.options);
        ASSERT_NE(r.file, nullptr) << r.c.all();
        EXPECT_TRUE(r.c.sent.empty()) << r.c.all();
        ASSERT_EQ(r.file->blockCount(), 1);
        const IscDataBlock &b = r.file->blocks[0];
        EXPECT_EQ(b.name, "A");
        EXPECT_FALSE(b.unprocessed);
        EXPECT_EQ(b.dataCrc, 0xC0FFEEu);
        // One initialize, twenty repeat and one terminate entry. Their kinds are -1, then 1 to 20
        // in file order, then -2.
        ASSERT_EQ(b.entries.size(), 22u);
        EXPECT_EQ(b.entries[0].kind, -1);
        ASSERT_EQ(b.entries[0].vectors.size(), 3u);
        EXPECT_EQ(b.entries[0].vectors[0].bits, 12u); // "0A" and "1" joined
        EXPECT_EQ(b.entries[0].vectors[0].toHex(), "0A1");
        EXPECT_EQ(b.entries[0].vectors[1].bits, 8u);
        EXPECT_EQ(b.entries[0].vectors[2].toHex(), "345");
        for (int i = 1; i <= 20; ++i)
            EXPECT_EQ(b.entries[static_cast<size_t>(i)].kind, i);
        EXPECT_EQ(b.entries[20].vectors[0].toHex(), "20");
        EXPECT_EQ(b.entries[21].kind, -2);
        EXPECT_TRUE(b.entries[21].vectors.empty());
    }
    Read r;
    readText(r, withCrc(kHeader + "unprocessed data D1 (\n  repeat (1FF)\n  ),\ndata D2 (\n  )\n)\n"));
    ASSERT_NE(r.file, nullptr) << r.c.all();
    EXPECT_EQ(r.file->creationDate, "20270115.0800");
    EXPECT_EQ(r.file->creator, "Us, tools");
    EXPECT_EQ(r.file->entities, (std::vector<std::string>{"ISC_CPLD8", "OTHER"}));
    ASSERT_EQ(r.file->blockCount(), 2);
    EXPECT_TRUE(r.file->blocks[0].unprocessed);
    EXPECT_EQ(r.file->blocks[0].name, "D1");
    // Block names are found without regard to case, and the answer points into the file's own
    // blocks, so it must not be used after the file is freed.
    EXPECT_EQ(r.file->findBlock("d2"), &r.file->blocks[1]);
    EXPECT_EQ(iscDataHasEntity(r.file, "isc_cpld8"), 0);
    // ISC_CPLD is only the beginning of ISC_CPLD8: entity names have to match in full, though
    // their case does not matter.
    EXPECT_EQ(iscDataHasEntity(r.file, "ISC_CPLD"), -1);
}

// Files that do not read: the error texts and the line they name.
TEST(ZolvaneIscData, FilesThatFail)
{
    test::useMessageFile();
    struct Case {
        const char *name;
        std::string text;
        uint32_t options;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"bad digit: the line where the list began",
         withCrc(kHeader + "data A (\n  repeat (\n  12\n  3G4)\n  )\n)\n"), IscRead_StrictCrc,
         {"'d.isc': syntax error invalid hexadecimal digit 9"}},
        {"unexpected keyword",
         withCrc(kHeader + "data A (\n  again (1)\n  )\n)\n"), IscRead_StrictCrc,
         {"'d.isc': syntax error in line 9",
          " expected: \"initialize\" or \"repeat\" or \"terminate\" or \"data_CRC\" or \")\""}},
        {"end of file inside a block", kHeader + "data A (\n  repeat (1)\n", IscRead_NoCrcCheck,
         {"'d.isc': unexpected end of file in line 9"}},
        {"creator without its closing quote", withCrc("IEEE_1532_Data (\nheader (\nstd_version STD_1532_2002\ncreator \"x\n)\n)\n"),
         IscRead_StrictCrc, {"'d.isc': syntax error in line 4", " expected : \"\"\""}},
        {"vector list without its parenthesis", withCrc(kHeader + "data A (\n  repeat 1 2)\n)\n"), IscRead_StrictCrc,
         {"'d.isc': syntax error in line 9", " expected : \"(\""}},
        {"a parenthesis before the keyword", withCrc("( IEEE_1532_Data (\n" + kHeader.substr(17) + "data A ()\n)\n"),
         IscRead_StrictCrc, {"'d.isc': syntax error in line 1", " expected: \"IEEE_1532_Data\""}},
        {"wrong CRC, strict", kHeader + "data A ()\n)\n" + "0BAD\n", IscRead_StrictCrc,
         {"'d.isc': CRC does not match in line 10"}},
        {"no CRC, strict", kHeader + "data A ()\n)\n", IscRead_StrictCrc, {"", "'d.isc': CRC missing, computed CRC: "}},
        {"empty file", "", IscRead_NoCrcCheck, {"'d.isc': unexpected end of file in line 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        readText(r, c.text, c.options);
        EXPECT_EQ(r.file, nullptr);
        const std::vector<std::string> errors = r.c.texts(0);
        // The counts must agree before the loop, which indexes the expected texts by the number of
        // errors received.
        ASSERT_EQ(errors.size(), c.errors.size()) << r.c.all();
        // Only the beginning of each error is compared, so a case can leave out what follows, such
        // as the computed CRC value.
        for (size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].substr(0, c.errors[i].size()), c.errors[i]);
    }
}

// A wrong or missing CRC is a warning when the read is not strict, and the file is read.
TEST(ZolvaneIscData, CrcWarningWhenNotStrict)
{
    test::useMessageFile();
    const std::string text = kHeader + "data A (repeat (5))\n)\n";
    Read wrong;
    // With options 0 the mismatch arrives at level 1 and its detail at level 2, while level 0,
    // where failed reads report, stays empty.
    readText(wrong, text + "0BAD\n", 0);
    ASSERT_NE(wrong.file, nullptr);
    EXPECT_TRUE(wrong.c.texts(0).empty());
    ASSERT_EQ(wrong.c.texts(1).size(), 1u);
    char detail[128];
    // The detail shows both values as four small digits: the CRC computed over the text before the
    // CRC line, and the value found in the file.
    std::snprintf(detail, sizeof detail, "                           expected: %04x, file value: 0bad",
                  iscCrc(text.data(), text.size()));
    EXPECT_EQ(wrong.c.texts(2), (std::vector<std::string>{detail}));
    Read missing;
    readText(missing, text, 0);
    ASSERT_NE(missing.file, nullptr);
    EXPECT_EQ(missing.c.texts(1).size(), 1u);
}

TEST(ZolvaneIscData, OverridesAreFoundByActionProcedureAndData)
{
    test::useMessageFile();
    Read r;
    // An entry is an action, a procedure, a data name in parentheses if wanted, and one or more
    // words whose bits are combined: "optional ON" gives both bits.
    readText(r, withCrc(kHeader + "override (program proc_erase OFF, program proc_verify(array) optional ON,\n"
                                  "  PROGRAM proc_verify recommended)\ndata A ()\n)\n"));
    ASSERT_NE(r.file, nullptr) << r.c.all();
    EXPECT_EQ(findIscOverride(r.file, "program", "PROC_ERASE", nullptr), IscOverride_Off);
    EXPECT_EQ(findIscOverride(r.file, "program", "proc_verify", "ARRAY"), IscOverride_Optional | IscOverride_On);
    EXPECT_EQ(findIscOverride(r.file, "program", "proc_verify", nullptr), IscOverride_Recommended);
    // The data name is part of the key in both directions: the entry for proc_erase has none and
    // does not answer for "array", just as proc_verify without a name gets its own entry above. 0
    // means that no override was found.
    EXPECT_EQ(findIscOverride(r.file, "program", "proc_erase", "array"), 0u);
    EXPECT_EQ(findIscOverride(r.file, "read", "proc_erase", nullptr), 0u);
    Read bad;
    // The CRC is right here, so the refusal comes from the unknown word alone.
    readText(bad, withCrc(kHeader + "override (program proc_erase SOMETIMES)\ndata A ()\n)\n"));
    EXPECT_EQ(bad.file, nullptr);
}

// The two checks: the strict file CRC, and the CRC of a file that must also read.
TEST(ZolvaneIscData, CheckCrcAndCheckData)
{
    test::useMessageFile();
    const std::string folder = test::privateFolder();
    const std::string good = folder + "/good.isc", badCrc = folder + "/badcrc.isc", badBody = folder + "/badbody.isc";
    test::writeFile(good, withCrc(kHeader + "data A (repeat (12))\n)\n"));
    test::writeFile(badCrc, kHeader + "data A (repeat (12))\n)\n1234\n");
    // The CRC is computed over the faulty body and therefore matches; only reading the digits XY
    // can fail.
    test::writeFile(badBody, withCrc(kHeader + "data A (repeat (XY))\n)\n"));
    Collector c;
    EXPECT_EQ(Zolvane_CheckCrc(good.c_str(), &c.ctx), 0);
    EXPECT_EQ(ZolvaneCRC(badCrc.c_str(), &c.ctx), 2);
    EXPECT_EQ(Zolvane_CheckCrc((folder + "/none.isc").c_str(), &c.ctx), 2);
    EXPECT_EQ(Zolvane_CheckData(good.c_str(), &c.ctx), 0);
    // The CRC check does not look at the grammar, so this file passes it. The data check tells the
    // two failures apart: 1 for a body that does not read, 2 for a wrong CRC.
    EXPECT_EQ(Zolvane_CheckCrc(badBody.c_str(), &c.ctx), 0);
    EXPECT_EQ(Zolvane_CheckData(badBody.c_str(), &c.ctx), 1);
    EXPECT_EQ(Zolvane_CheckData(badCrc.c_str(), &c.ctx), 2);
}

// The data files of the shared fixtures check and read, with the override of U2.
TEST(ZolvaneIscData, FixtureDataFiles)
{
    test::useMessageFile();
    Collector c;
    for (const char *file : {QV_ISC_DATA_DIR "/u1.isc", QV_ISC_DATA_DIR "/u2.isc"})
        EXPECT_EQ(Zolvane_CheckData(file, &c.ctx), 0) << file;
    // The caller owns the returned file, hence the explicit free at the end of the test.
    IscDataFile *u2 = readIscDataFile(&c.ctx, QV_ISC_DATA_DIR "/u2.isc", IscRead_StrictCrc);
    ASSERT_NE(u2, nullptr) << c.all();
    EXPECT_EQ(findIscOverride(u2, "program", "proc_erase", nullptr), IscOverride_Off);
    ASSERT_NE(u2->findBlock("array"), nullptr);
    EXPECT_EQ(u2->findBlock("array")->entries.size(), 4u);
    freeIscDataFile(u2);
}

} // namespace
} // namespace zolvane
