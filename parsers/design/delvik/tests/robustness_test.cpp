// Bad input: control characters stop every reader with one message and a note on standard error;
// truncated files and junk never crash or hang a reader.
#include "delviktestsupport.h"

#include <random>

namespace {

// Parses a file with each of the four readers; returns the result and the messages.
struct Outcome
{
    bool ok;
    QStringList messages;
    int items;
};

Outcome parseWith(char kind, const QString &file)
{
    switch (kind) {
    case 'N': {
        auto p = newNif();
        const bool ok = p->parse(file);
        return {ok, messagesOf(*p), p->itemCount()};
    }
    case 'D': {
        auto p = newDif();
        const bool ok = p->parse(file);
        return {ok, messagesOf(*p), p->itemCount() + p->packageCount()};
    }
    case 'B': {
        auto p = newBil();
        const bool ok = p->parse(file);
        return {ok, messagesOf(*p), p->itemCount() + p->bypassCount() + p->programCount() + p->bothCount()};
    }
    default: {
        auto p = newMif();
        const bool ok = p->parse(file);
        return {ok, messagesOf(*p), p->itemCount()};
    }
    }
}

using BadInput = DelvikFiles;

TEST_F(BadInput, ControlCharacterStopsTheReaderWithOneMessage)
{
    struct { char kind; QByteArray file; } cases[] = {
        {'N', "A PWR;\nB \x01 GND;\n"},
        {'N', "NIFVERSION 2.1\nU B \x7f GND;\n"},
        {'D', "CELL a;\nCELL \x02" "b;\n"},
        {'B', "CELL a;\nBP CELL b\x1b BYPASS;\n"},
        {'M', "MODEL_GROUP g\n\x00 END_MODEL_GROUP"},
    };
    for (auto &c : cases) {
        if (c.kind == 'M')
            c.file = QByteArray("MODEL_GROUP g\n\0 END_MODEL_GROUP", 31);
        SCOPED_TRACE(c.file.toStdString());
        const QString file = write(c.file);
        testing::internal::CaptureStderr();
        const Outcome outcome = parseWith(c.kind, file);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.messages, QStringList{"Unable to parse file '" + file + "'"});
        EXPECT_EQ(printed, "Lexical Error: (Line 2) Illegal control character encountered");
    }
}

TEST_F(BadInput, ControlCharactersInCommentsAreComment)
{
    EXPECT_TRUE(parseWith('D', write("CELL a; ! \x01\x02\x7f\nCELL b;")).ok);
    EXPECT_TRUE(parseWith('N', write("A PWR; ! \x01\nB GND;")).ok);
}

// Samples of each file kind that use most of their grammar.
const struct { char kind; const char *text; } kSamples[] = {
    {'N', "! sample\nNIFVERSION 2.1\nPRIMARY_IO Y;\nU1 DATA 0:7 - GND;\n\"U 2\" A = NOT U3 B;\nU4 C EQ U5 \"D E\";\n"
          "U6 X - Y A 1;\nU7 Z - - PWRREF;\n"},
    {'N', "NIFVERSION 1.0\nA PWR;\nB 3:0 _N = C 0:3 _P;\nD = NOT E;\nF D 0;\nG S1;\nH REM;\n"},
    {'D', "DIFVERSION \"1\"\nR CELL b1 r1;\nP INSTANCE b2 u1;\nR_PACK b rp1 1-8 2-7 END_R_PACK\n"
          "R_PACK b rp2 1 - 8 END_R_PACK ! done\nCELL \"x y\" z;\n"},
    {'B', "BILVERSION 2\nCELL b u1;\nBP CELL b u2 EXTEST;\nBG INSTANCE b u3 ISC2001 prog.isc : erase;\n"
          "BB CELL b u4;\nBG CELL b u5 RXM13 \"p q\";\n"},
    {'M', "MODEL_GROUP g\n MODEL m1 1=2 3=4 END_MODEL\n MODEL m2 a ~ b END_MODEL\nEND_MODEL_GROUP\n"
          "MODEL_GROUP h MODEL m3 a> b END_MODEL END_MODEL_GROUP\n"},
};

// Every sample parses; then every truncation of it, and copies with junk bytes written into them,
// end in a result that is consistent with the messages (under AddressSanitizer in CI).
TEST_F(BadInput, TruncatedAndDamagedFilesNeverCrash)
{
    std::mt19937 random(20240611);
    for (const auto &sample : kSamples) {
        const QByteArray text(sample.text);
        SCOPED_TRACE(sample.text);
        const Outcome whole = parseWith(sample.kind, write(text));
        ASSERT_TRUE(whole.ok) << whole.messages.join('|').toStdString();
        ASSERT_GT(whole.items, 0);

        std::vector<QByteArray> variants;
        for (qsizetype n = 0; n < text.size(); ++n)
            variants.push_back(text.left(n));
        for (int round = 0; round < 200; ++round) {
            QByteArray damaged = text;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i)
                damaged[qsizetype(random() % damaged.size())] = char(random() % 256);
            variants.push_back(damaged);
        }
        QByteArray junk(512, '\0');
        for (char &c : junk)
            c = char(random() % 256);
        variants.push_back(junk);
        variants.push_back(QByteArray(3000, '"'));
        variants.push_back("\"" + QByteArray(5000, 'x') + " y");

        testing::internal::CaptureStderr(); // control characters print their note
        for (const QByteArray &variant : variants) {
            const Outcome outcome = parseWith(sample.kind, write(variant));
            EXPECT_EQ(outcome.ok, outcome.messages.isEmpty());
        }
        testing::internal::GetCapturedStderr();
    }
}

// A large generated file of each kind parses in one pass; the time is reported, not asserted.
TEST_F(BadInput, LargeFilesParseCompletely)
{
    QByteArray dif, mif, nif;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        dif += "R CELL r" + QByteArray::number(i) + ";\nR_PACK p" + QByteArray::number(i) + " 1-8 2-7 END_R_PACK\n";
        nif += "N" + QByteArray::number(i) + " 0:7 - GND;\n";
    }
    mif += "MODEL_GROUP g\n";
    for (int i = 0; i < n; ++i)
        mif += "MODEL m" + QByteArray::number(i) + " 1=2 3=4 END_MODEL\n";
    mif += "END_MODEL_GROUP\n";
    auto difParser = newDif();
    ASSERT_TRUE(difParser->parse(write(dif)));
    EXPECT_EQ(difParser->itemCount(), n);
    EXPECT_EQ(difParser->packageCount(), n);
    EXPECT_TRUE(difParser->findPackage(QStringLiteral("p%1").arg(n - 1)));
    auto mifParser = newMif();
    ASSERT_TRUE(mifParser->parse(write(mif)));
    EXPECT_EQ(mifParser->itemCount(), n);
    auto nifParser = newNif();
    ASSERT_TRUE(nifParser->parse(write(nif)));
    EXPECT_EQ(nifParser->itemCount(), n);
}

} // namespace
