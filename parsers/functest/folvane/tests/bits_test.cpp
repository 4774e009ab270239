// Commands as bit strings for bus-level use: address, data and both, with chunks of wide data.
#include "folvanetestsupport.h"

namespace {

using FolvaneBits = FolvaneTest;

// Runs a table of command lines through the three bit-string calls and compares the text and the
// chunk index. The strings have the highest bit first, and X stands for a bit that is unknown,
// masked out or beyond the value. Each row parses its own line, asks for one kind of string and
// hands the command back before the next row starts.
TEST_F(FolvaneBits, AddressDataAndChunks)
{
    enum Op { Address, Data, Both };
    struct Row
    {
        const char *line;
        Op op;
        // A width of -1 takes the command's own width, such as 16 for ReadMemory16, and 0 gives a
        // null string. The shift drops low address bits: 0xab is 10101011, so shift 4 with width 4
        // leaves 1010.
        int addressWidth, shift, dataWidth;
        QString bits;
        // Chunks are laid from the top bit down but numbered from the low end. For 0xa0b0 in
        // sixes, chunk 1 is bits 15 to 10 and chunk 0 is bits 9 to 4. With a don't-care mask the
        // chunk that has compared bits is picked, or chunk 0 when none has.
        qint32 chunk;  // -1: no chunk index asked for
    } rows[] = {
        {"WriteMemory(0xab, 0x1)", Address, 0, 0, 0, QString(), -1},
        {"WriteMemory(0xab, 0x1)", Address, 4, 4, 0, "1010", -1},
        {"WriteMemory(0xab, 0x1)", Address, 8, 0, 0, "10101011", -1},
        {"WriteMemory(0xab, 0x1)", Address, 4, 70, 0, "0000", -1},
        {"WriteMemory(0xab, 0x1)", Address, 66, 0, 0, "XX" + QString(56, '0') + "10101011", -1},
        {"WriteMemory(0x8000000000000001, 0x1)", Address, -1, 0, 0, "1" + QString(62, '0') + "1", -1},
        {"ReadPC()", Address, 4, 0, 0, "XXXX", -1},
        {"# comment", Address, 3, 0, 0, "XXX", -1},
        {"FOO", Data, 0, 0, 5, "XXXXX", 0},
        {"WriteMemory(0xab, 0x1)", Data, 0, 0, 0, QString(), 0},
        {"ReadMemory16(0x0)", Data, 0, 0, -1, QString(16, 'X'), -1},
        {"WriteMemory8(0x0, 0x1a5)", Data, 0, 0, -1, "10100101", 0},
        {"WriteMemory8(0x0, 0xa5)", Data, 0, 0, 12, "XXXX10100101", 0},
        {"TestMemory32(0x0, 0x0000ab00, 0xffff00ff)", Data, 0, 0, 8, "10101011", 1},
        {"TestMemory32(0x0, 0x0000ab00, 0xffffffff)", Data, 0, 0, 8, "XXXXXXXX", 0},
        {"TestMemory32(0x0, 0x5, 0x0)", Data, 0, 0, 40, QString(8, 'X') + QString(29, '0') + "101", 0},
        {"TestMemory16(0x0, 0xa000, 0x0fff)", Data, 0, 0, 4, "1010", 3},
        {"WriteMemory16(0x0, 0xa000)", Data, 0, 0, 4, "0000", 0},
        {"WriteMemory16(0x0, 0xa0b0)", Data, 0, 0, 6, "001011", 0}, // two chunks of six, the last 4 bits left out
        {"TestMemory16(0x0, 0xa0b0, 0x0fff)", Data, 0, 0, 6, "1010XX", 1},
        {"TestMemory16(0x0, 0x000f, 0xfff0)", Data, 0, 0, 6, "XXXXXX", 0},
        {"RdModWrMemory8(0x0, 0xf0, 0x0f)", Data, 0, 0, -1, "XXXX0000", 0},
        {"RdModWrMemory8(0x0, 0xf0, 0x0f)", Data, 0, 0, 10, "XXXXXX0000", 0},
        {"RdModWrMemory8(0x0, 0xf0)", Data, 0, 0, -1, "11110000", 0},
        {"TestMemory32(0x12, 0xab00, 0xffff00ff)", Both, 8, 0, 8, "0001001010101011", 1},
        {"TestMemory32(0x12, 0xab00, 0xffff00ff)", Both, 0, 0, 0, QString(), 0},
        {"ReadPC()", Both, 2, 0, 3, "XXXXX", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.line << " " << row.addressWidth << "/" << row.shift << "/"
                                        << row.dataWidth);
        LineCommand c(parser.get(), QString::fromLatin1(row.line));
        ASSERT_NE(c.command, nullptr);
        // No row expects 77, so a call that leaves the index unwritten fails even where 0 is
        // expected.
        qint32 chunk = 77;
        qint32 *chunkArg = row.chunk < 0 ? nullptr : &chunk;
        QString bits;
        switch (row.op) {
        case Address: bits = c->addressBits(row.addressWidth, row.shift); break;
        case Data: bits = c->dataBits(row.dataWidth, chunkArg); break;
        case Both: bits = c->addressDataBits(row.addressWidth, row.shift, row.dataWidth, chunkArg); break;
        }
        EXPECT_EQ(bits, row.bits);
        // QString compares null and empty as equal, so the null state needs its own check.
        EXPECT_EQ(bits.isNull(), row.bits.isNull());
        if (row.chunk >= 0) {
            EXPECT_EQ(chunk, row.chunk);
        }
    }
}

} // namespace
