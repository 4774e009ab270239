// The IO client's words and the decoding of its answers, without a run time.
#include <targets/cerberus.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cerberus;

// The "0b" text of a captured register of length bits: bits 0-4 zero, then the wait bits, a 0 and
// the data from bit 0 up; the rest zero. Cell 0 is the last digit.
std::string answer(size_t length, unsigned waitBits, uint32_t data)
{
    // Work runs from bit 0 up, so index arithmetic matches register positions; the last step
    // reverses the cells because the text puts the highest cell first.
    std::string cells(length, '0'); // cells[i] = cell i
    // The 0 that ends the wait bits needs no write: cell 5 + waitBits keeps its initial '0'.
    for (unsigned i = 0; i < waitBits && 5 + i < length; ++i)
        cells[5 + i] = '1';
    // Data bits that would pass the register's end are dropped. A 32-cell answer with one wait bit
    // starts its data at cell 7 and so holds 25 data bits.
    for (unsigned i = 0; i < 32 && 6 + waitBits + i < length; ++i)
        cells[6 + waitBits + i] = (data >> i) & 1u ? '1' : '0';
    return "0b" + std::string(cells.rbegin(), cells.rend());
}

TEST(CerberusWords, CommandWordsAndRequests)
{
    // The first argument lands in the low four bits and the second at bit 7 or bit 15. 0xF0FC << 7
    // is 0x787E00, and with bit 31, 0x70 and the 1 it gives 0x80787E71. The value 9 sits at bit 15
    // instead (0x48000) with bit 31 clear.
    EXPECT_EQ(kelstrinCommandWord(1, 0xF0FC), 0x80787E71u);
    EXPECT_EQ(kelstrinCommandWord(2, 9), 0x00048072u);
    EXPECT_EQ(kelstrinCommandWord(0, 0x10000), 0x80800070u);
    // The run of ones shrinks as the value widens, so the text keeps 56 digits: 1 + 12 + 39 + 4
    // here and 1 + 32 + 19 + 4 below. The size of 58 adds the "0b".
    EXPECT_EQ(solvarnCommandText(0, 0xC1, 12), "0b0" "000011000001" + std::string(39, '1') + "0000");
    EXPECT_EQ(solvarnCommandText(1, 0xF881FE08, 32), "0b0" "11111000100000011111111000001000" + std::string(19, '1') + "0001");
    EXPECT_EQ(solvarnCommandText(6, 0xBEEF, 16).size(), 58u);
    // The argument shows up as the last four digits of each request; the lengths differ, with 36,
    // 68 and 56 digits.
    EXPECT_EQ(kelstrinRequest32(3), "0b" + std::string(32, '1') + "0011");
    EXPECT_EQ(kelstrinRequest64(12), "0b0000" + std::string(60, '1') + "1100");
    EXPECT_EQ(solvarnRequest(5), "0b" + std::string(52, '1') + "0101");

    EXPECT_EQ(BinaryText(0x170, 24), "0b000000000000000101110000");
    // The first word is the low one: its bit 0 gives the last digit, and bit 31 of the second word
    // becomes bit 63, just below the two padding zeros.
    EXPECT_EQ(BinaryText64(0x1, 0x80000000, 66), "0b001" + std::string(62, '0') + "1");
    EXPECT_EQ(BinaryTextValue("0b1101"), 13u);
    EXPECT_EQ(BinaryTextValue("x1y1"), 5u) << "every character but '1' counts as 0";
    EXPECT_EQ(BinaryTextValue(("0b1" + std::string(32, '0')).c_str()), 0u) << "bits above 31 drop off";
    EXPECT_EQ(capturedValue64("0b1000000000000000000000000000000000000000000000000000000000000001"), 0x8000000000000001u);
}

TEST(CerberusWords, AnswersDecode)
{
    struct Case {
        const char *what;
        std::string captured;
        // Selects the decoder for the row, and with it the mask used on the value.
        bool kelstrin64;
        bool ok;
        uint32_t value;
    };
    const std::string allOnes = "0b" + std::string(32, '1');
    // Rows that expect false have ones from cell 5 to the top, so no 0 ends the wait bits and
    // there is no data to find.
    const Case kelstrin[] = {
        {"one wait bit", answer(32, 1, 0x1234), false, true, 0x1234},
        {"no wait bit", answer(32, 0, 0xBEEF), false, true, 0xBEEF},
        {"bits 5 to 31 all 1", "0b" + std::string(27, '1') + "00000", false, false, 0},
        {"all ones", allOnes, false, false, 0},
        {"64-bit chain, one wait bit", answer(64, 1, 0xCAFEF00D), true, true, 0xCAFEF00D},
        {"64-bit chain, 20 wait bits", answer(64, 20, 0x00C0FFEE), true, true, 0x00C0FFEE},
        {"64-bit chain, wait bits to the end", "0b" + std::string(59, '1') + "00000", true, false, 0},
    };
    for (const Case &c : kelstrin) {
        uint32_t v = 0;
        const bool ok = c.kelstrin64 ? decodeKelstrin64(c.captured.c_str(), v) : decodeKelstrin32(c.captured.c_str(), v);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.ok) {
            // The mask keeps 16 bits for the 32-bit register, which has no room for a full 32-bit
            // value. The 64-cell register does: after 20 wait bits the data starts at cell 26 and
            // ends at cell 57.
            EXPECT_EQ(v & (c.kelstrin64 ? 0xFFFFFFFFu : 0xFFFFu), c.value) << c.what;
        }
    }

    struct Big {
        const char *what;
        std::string captured;
        Decoded result;
        uint32_t value;
    };
    // The 22 tail bits are cells 5 to 26. With 21 wait bits the 0 falls on cell 26, the last place
    // allowed, and the data starts at cell 27.
    const Big solvarn[] = {
        {"one wait bit", answer(56, 1, 0xDEADBEEF), Decoded::Value, 0xDEADBEEF},
        {"three wait bits", answer(56, 3, 0xDEADBEEF), Decoded::Value, 0xDEADBEEF},
        {"seven wait bits", answer(56, 7, 0x89ABCDEF), Decoded::Value, 0x89ABCDEF},
        {"ten wait bits", answer(56, 10, 0x12345678), Decoded::Value, 0x12345678},
        {"no 0 among the 22 tail bits", answer(56, 22, 0), Decoded::TooManyWaitBits, 0},
        {"21 wait bits still end", answer(56, 21, 1), Decoded::Value, 1},
    };
    for (const Big &c : solvarn) {
        uint32_t v = 0;
        EXPECT_EQ(ConvertBigParameterToInt32(c.captured.c_str(), v), c.result) << c.what;
        if (c.result == Decoded::Value) {
            EXPECT_EQ(v, c.value) << c.what;
        }
    }

    // Seven wait bits: the head (cells 55..27) shifted left 14, plus the tail's bits above the 0.
    const std::string seven = answer(56, 7, 0x89ABCDEF);
    const uint32_t head = BinaryTextValue(seven.substr(0, 31).c_str());
    // This part has 27 digits, cells 26 to 0, and no "0b"; the shift drops the five zero cells.
    const uint32_t tail = BinaryTextValue(seven.substr(31).c_str()) >> 5;
    uint32_t v = 0;
    ASSERT_EQ(ConvertBigParameterToInt32(seven.c_str(), v), Decoded::Value);
    // Seven wait bits and the 0 take eight tail bits, leaving 14 data bits in cells 13 to 26. The
    // head therefore starts at data bit 14, and its 18 data bits fit above them.
    EXPECT_EQ(v, (head << 14) + (tail >> 8));

    // The refusal is printed as well as returned, so both are checked. The limit counts the "0b":
    // 65 characters are refused and 64 are decoded.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ConvertBigParameterToInt32(("0b" + std::string(63, '0')).c_str(), v), Decoded::TooLong);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: ConvertBigParameterToInt32 doesn't handle bigger values yet\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ConvertBigParameterToInt32(("0b" + std::string(62, '0')).c_str(), v), Decoded::Value);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "64 characters are still read";
}

} // namespace
