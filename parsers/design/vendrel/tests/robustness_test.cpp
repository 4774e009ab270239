// Malformed input: every prefix of good files, and files with bytes changed, read or fail cleanly
// (under the sanitizers: without an invalid access or a leak), and a failure leaves no entries.
#include "adptestsupport.h"

#include <random>

namespace {

using Robustness = VendrelFiles;

// Feeds damaged ADP and ADX text to the two readers and checks how each call ends. Two good
// samples are the seeds; the test cuts and alters them, adds two oversized inputs, writes each
// input to a file and reads it into a new model. The ADP sample goes to AdpFile_Read() and the
// other to AdxFile_Read(), with the same checks on both sides.
const QByteArray kAdp = "ADPVERSION 2.3\nTEST_ADAPTER\nUSE_PIN_NRS\nUSE_BOARD_TYPES\nIC_LIST TAP\n\"B 1\" U1 T1 USE_PIN_NRS PUT_IN_BYPASS\n"
                        "B2 U2\nT2\nEND_IC_LIST\nIC_LIST PAR\nB2 J9 CONN\nEND_IC_LIST\nPINLIST ! pins\nUB J1 1 \"B 1\" U1 A3\n"
                        "UB J2 2 B2 J9 \"1;2\"\nEND_PINLIST\nEND_TEST_ADAPTER\n";
const QByteArray kAdx = "! x\nTEST_ADAPTER_XREF\nU1 5 J2 A3\n- 6 J2 A4 ! c\nEND_TEST_ADAPTER_XREF\n";

TEST_F(Robustness, PrefixesAndMutations)
{
    // A fixed seed gives the same sequence on every run, so a failing input can be produced again.
    std::mt19937 random(1234);
    const char bytes[] = {'"', ';', '!', '\n', '\r', ' ', '\0', 'A', '1', '\xff', '-'};
    for (const QByteArray &source : {kAdp, kAdx}) {
        const bool adp = source == kAdp;
        std::vector<QByteArray> inputs;
        // The range takes in both ends: length 0 gives an empty file and source.size() the whole,
        // undamaged sample.
        for (qsizetype length = 0; length <= source.size(); ++length)
            inputs.push_back(source.left(length));
        for (int i = 0; i < 300; ++i) {
            QByteArray changed = source;
            // The three positions are drawn independently and may coincide, so one to three places
            // are hit. The zero byte in the table counts as well: sizeof gives 11, not a string
            // length.
            for (int k = 0; k < 3; ++k)
                changed[static_cast<qsizetype>(random() % changed.size())] = bytes[random() % sizeof bytes];
            inputs.push_back(changed);
        }
        inputs.push_back(QByteArray(5000, 'x'));
        inputs.push_back("TEST_ADAPTER" + QByteArray(5000, '"'));
        for (const QByteArray &input : inputs) {
            const QByteArray name = file("in", input);
            if (adp) {
                AdpModel *model = nullptr;
                ASSERT_EQ(AdpModel_Create(&capture.sink, &model), 0);
                const int32_t result = AdpFile_Read(&capture.sink, model, name.constData());
                // Only 0 and 4 are accepted, so a reader that returns a new code fails here.
                ASSERT_TRUE(result == 0 || result == 4);
                if (result == 4) {
                    ASSERT_EQ(model->icLists, nullptr);
                    ASSERT_EQ(model->pinEntries, nullptr);
                }
                // The model is destroyed after a failed read too, since it was created separately
                // from the read.
                AdpModel_Destroy(&capture.sink, &model);
            } else {
                AdxModel *model = nullptr;
                ASSERT_EQ(AdxModel_Create(&capture.sink, &model), 0);
                const int32_t result = AdxFile_Read(&capture.sink, model, name.constData());
                ASSERT_TRUE(result == 0 || result == 4);
                if (result == 4) {
                    ASSERT_EQ(model->entries, nullptr);
                }
                AdxModel_Destroy(&capture.sink, &model);
            }
        }
    }
}

} // namespace
