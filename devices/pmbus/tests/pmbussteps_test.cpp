/*
 * Pins down three helpers for PMBus steps: parsing a step's parameter text, turning hex fields
 * into bytes and computing the packet error code. The first two tests walk tables of input and
 * expected result. Parsing keeps hex fields as text without checking their digits, so "0G" passes
 * there and is refused only by hexBytes.
 */
#include "steps.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace cormast;

TEST(PmbusSteps, ParameterTexts)
{
    struct Case {
        const char* text;
        StepType type;
        // Both stay 0 when the text does not give them.
        std::uint64_t length, start;
        const char *data, *mask, *pec;
        // Tells an empty "pec:" from no pec item at all, since pec is "" in both cases.
        bool hasPec;
    } cases[] = {
        {"type:read,length:2", StepType::Read, 2, 0, "", "", "", false},
        {"type:read", StepType::Read, 0, 0, "", "", "", false},
        {"type:readlength:257", StepType::Read, 257, 0, "", "", "", false},
        {"type:program", StepType::Program, 0, 0, "", "", "", false},
        {"type:program,start:100", StepType::Program, 0, 100, "", "", "", false},
        {"type:modify-write,data:0A0b,mask:FF00,pec:5c", StepType::ModifyWrite, 0, 0, "0A0b", "FF00", "5c", true},
        {"type:modify-writedata:01mask:FFpec:", StepType::ModifyWrite, 0, 0, "01", "FF", "", true},
        {"type:modify-write,data:0G", StepType::ModifyWrite, 0, 0, "0G", "", "", false},
        // Refused: other types, items of another type, an item twice, numbers that are not decimal.
        {"type:write,data:01", StepType::Unknown, 0, 0, "", "", "", false},
        {"type:readx", StepType::Unknown, 0, 0, "", "", "", false},
        {"Type:read,length:1", StepType::Unknown, 0, 0, "", "", "", false},
        {"type:read,start:1", StepType::Unknown, 0, 0, "", "", "", false},
        {"type:program,length:1", StepType::Unknown, 0, 0, "", "", "", false},
        {"type:read,length:2,length:3", StepType::Unknown, 0, 0, "", "", "", false},
        {"type:read,length:0x10", StepType::Unknown, 0, 0, "", "", "", false},
        {"type:program,start:", StepType::Unknown, 0, 0, "", "", "", false},
        {"", StepType::Unknown, 0, 0, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StepParameters p = parseStepParameters(c.text);
        EXPECT_EQ(p.type, c.type);
        // A refused text is judged by its type alone; the other fields are left unchecked.
        if (c.type == StepType::Unknown)
            continue;
        EXPECT_EQ(p.length, c.length);
        EXPECT_EQ(p.start, c.start);
        EXPECT_EQ(p.data, c.data);
        EXPECT_EQ(p.mask, c.mask);
        EXPECT_EQ(p.pec, c.pec);
        EXPECT_EQ(p.hasPec, c.hasPec);
    }
}

TEST(PmbusSteps, HexFields)
{
    struct Case {
        const char* field;
        // Counts bytes, not digits: "0102" fills 2, while "7788" is too long for 1.
        std::size_t n;
        bool ok;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"0102", 2, true, {0x01, 0x02}},
        {"aBcD", 2, true, {0xAB, 0xCD}},
        {"010203", 2, false, {}}, // more bytes than the field holds: not what it claims
        {"7788", 1, false, {}},
        {"", 2, true, {0x00, 0x00}},       // a missing field is all 0
        {"01", 2, false, {}},
        {"012", 2, false, {}},
        {"0G02", 2, false, {}},
        {"01 2", 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::vector<std::uint8_t> out;
        // ASSERT ends the test at the first wrong row, so later rows are not tried.
        ASSERT_EQ(hexBytes(c.field, c.n, &out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.bytes);
        }
    }
}

TEST(PmbusSteps, PacketErrorCode)
{
    const std::uint8_t one = 0x01;
    // The single set bit leaves the 8-bit register on the eighth shift, so the result is the low
    // byte of the polynomial x^8+x^2+x+1, 0x07.
    EXPECT_EQ(crc8(&one, 1, 0x00), 0x07);
    const char* check = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(check);
    // 0xF4 is the well-known check value of this CRC over the nine digits; strlen leaves out the
    // terminating zero, which would change it.
    EXPECT_EQ(crc8(bytes, std::strlen(check), 0x00), 0xF4);
    // The seed carries a running code on: the tail from the head's code gives the whole's code.
    EXPECT_EQ(crc8(bytes + 4, 5, crc8(bytes, 4, 0x00)), 0xF4);
    // With no bytes to process, the seed comes back unchanged.
    EXPECT_EQ(crc8(bytes, 0, 0x5A), 0x5A);
}
