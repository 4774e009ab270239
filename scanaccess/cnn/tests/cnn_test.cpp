// The CNN reader on the small files of tests/data/cnn: records, flags and messages.
#include "cnn/cnndata.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kData = QV_SOURCE_DIR "/../../../tests/data/cnn/";

// A list that is not there gives "-", an empty one "[]", so the two stay distinct in an expected
// text.
std::string list(const QStringList *l)
{
    return l ? "[" + l->join(QLatin1Char('/')).toStdString() + "]" : "-";
}

// Writes each vector as its operation, then @ and the stable state, then : and the patterns.
// "[1:LHLH,13@2,7]" is operation 1 with the pattern LHLH, 13 with stable state 2, and 7 with
// neither. A stable state of 0 is left out, so it looks like none.
std::string sequence(const Shift_sequence *s)
{
    if (!s)
        return "-";
    std::string out = "[";
    for (const Shift_vector *v : s->vectors) {
        // The text starts as "[", so a length above 1 means a vector is already written and a
        // comma is due.
        if (out.size() > 1)
            out += ",";
        out += std::to_string(v->operation);
        if (v->stableState)
            out += "@" + std::to_string(v->stableState);
        if (v->patterns)
            out += ":" + v->patterns->join(QLatin1Char('/')).toStdString();
    }
    return out + "]";
}

// "none" is a shift that is not there, "-" a shift without a pattern list.
std::string pattern(const Shift_pattern *p)
{
    return p ? list(p->patterns) : "none";
}

// The records of the data in one line: header, channels, flags.
std::string describe(const Cnn_data &d)
{
    // The header is read without a check, so a Cnn_data must have one even after a failed read, as
    // with viz_empty.cnn.
    const Cnn_header &h = *d.header;
    std::string out = h.syntaxMajor.toStdString() + "." + h.syntaxMinor.toStdString() + "|" + h.design.toStdString() +
                      "|" + h.revision.toStdString() + "|" + std::to_string(h.trstMode) + " ";
    for (const Tester_channel_def *c : d.channels) {
        out += std::to_string(c->testerTap);
        // Without an interface description the channel is a direct pair: "2>1" is tester TAP 2 to
        // board TAP 1.
        if (!c->interfaceDesc) {
            out += ">" + std::to_string(c->boardTap);
        } else if (const Static_config *s = c->interfaceDesc->staticConfig) {
            out += ":static(init=" + sequence(s->initSequence) + " ir=" + pattern(s->irShift) + " dr=" +
                   pattern(s->drShift) + " term=" + sequence(s->termSequence) + ")";
        } else if (const Mdrop_config *m = c->interfaceDesc->mdropConfig) {
            // The drop number and the count of drop records are separate values and may differ:
            // viz_multidrop.cnn expects 3*2.
            out += ":mdrop(" + std::to_string(m->dropNumber) + "*" + std::to_string(m->drops.size()) + ")";
        } else {
            out += ":none";
        }
        out += " ";
    }
    out += "flags=";
    out += d.segmentedDr ? "D" : "";
    out += d.segmentedIr ? "I" : "";
    out += d.severalChannels ? "S" : "";
    return out;
}

struct Case
{
    const char *file;
    int result;
    const char *records;
    const char *message; // a part of the messages, or empty for none at all
};

class CnnRead : public ::testing::TestWithParam<Case>
{
};

TEST_P(CnnRead, FillsTheRecords)
{
    const Case &c = GetParam();
    Cnn_data data;
    const std::string path = kData + c.file;
    // The capture spans just the one call, so errorOutput holds the reader's output and nothing of
    // the checks below.
    testing::internal::CaptureStderr();
    const int result = Viz_ParseCnnFile(&data, path.c_str());
    const std::string errorOutput = testing::internal::GetCapturedStderr();
    const std::string messages = data.messages.join(QString()).toStdString();
    EXPECT_EQ(result, c.result) << messages;
    // Compared for failing files too: the records read around an error have to stay.
    EXPECT_EQ(describe(data), c.records);
    if (*c.message) {
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_NE(messages.find("CNN File " + path + ", line "), std::string::npos) << messages;
        const std::string text = c.message, shown = text.rfind("line ", 0) == 0 ? text.substr(text.find(": ") + 2) : text;
        EXPECT_NE(errorOutput.find(shown), std::string::npos) << "shown on the error output too";
    } else {
        EXPECT_TRUE(data.messages.isEmpty()) << messages;
    }
}

// Each records text is the full result of describe, so a change to that notation touches all these
// cases.
INSTANTIATE_TEST_SUITE_P(
    Files, CnnRead,
    ::testing::Values(
        Case{"viz_direct.cnn", 0, "1.2|board|1|1 2>1 flags=", ""},
        Case{"viz_crlf.cnn", 0, "1.2|||0 1>2 flags=", ""},
        Case{"viz_empty.cnn", 1, ".|||0 flags=", "Early exit"},
        Case{"viz_third_channel.cnn", 1, "1.2|||0 1>1 2>2 3>3 4>4 flags=S", "expecting 'END_TESTER_CHANNEL', found ';'"},
        Case{"viz_tap_words.cnn", 0, ".|||0 3>12 0>-1 1>4 2>5 flags=S", ""},
        Case{"viz_one_line.cnn", 0, "1.0|||0 1:static(init=- ir=[HH/TAP1] dr=[0/TAP1] term=-) 2>2 flags=DIS", ""},
        // A tester TAP given twice (the other readers' file): refused at its line, the second
        // block left out.
        Case{"tester_tap_twice.cnn", 1, "1.0|cnnboard|1|0 1>1 flags=", "line 7: channel already in use"},
        Case{"viz_static.cnn", 0,
             "1.2|||0 1:static(init=[1:LHLH,13@2,14@3,7] ir=[0101/TAP1/00] dr=[01/TAP1/11] term=[10:11,15@1]) flags=DI",
             ""},
        // The missing END_IR_SHIFT before the next section is reported and put in: the IR shift stays.
        Case{"viz_ir_shift.cnn", 1, "1.2|||0 1:static(init=- ir=- dr=[0101] term=-) 2:static(init=- ir=[TAP1] dr=[TAP1] term=-) flags=DIS",
             "line 13: Missing token 'END_IR_SHIFT', found 'DR_SHIFT'"},
        Case{"viz_irx.cnn", 1, "1.2|||0 1:static(init=- ir=[TAP1] dr=[TAP1] term=-) flags=DI",
             "expecting 'END_INIT_SEQ', found TOKEN 'IRX'"},
        Case{"viz_lowercase.cnn", 0, "1.2|||0 flags=", ""},
        Case{"viz_comment_lf.cnn", 0, "1.2|||0 1>2 flags=", ""},
        Case{"viz_stop_state_word.cnn", 1, "1.2|||0 1:static(init=[15] ir=[TAP1] dr=[TAP1] term=-) flags=DI", "428:2: ( ( 'PDR' ) | ( 'RTI' ) | ( 'TLR' ) | ( 'PIR' ) )"},
        Case{"viz_multidrop.cnn", 0, "1.2|||0 1:mdrop(3*2) flags=DI", ""},
        Case{"viz_multidrop_no_broadcast.cnn", 1, "1.2|||0 1:mdrop(1*1) flags=DI",
             "expecting 'BROADCAST_VECTOR', found 'END_TESTER_CHANNEL'"},
        Case{"viz_design_point.cnn", 1, "1.2|board||0 flags=", "Missing token NL, found '.' '.'"},
        Case{"viz_revision_quoted.cnn", 1, "1.2|||0 flags=", "found '\"' '\"'"},
        Case{"viz_stray_design.cnn", 0, ".|Main||0 1>1 flags=", ""},
        Case{"viz_syntax_comma.cnn", 1, ".|||0 1>1 2>2 flags=S", "No viable alternative, found ','"},
        Case{"viz_bad_character.cnn", 1, "1.2|||0 1>1 flags=", "character '^'"},
        // The compiler's files in the forms it reads: a cascade on one line, commas in bit strings,
        // drop sections on one line each.
        Case{"cascade_one_line.cnn", 0, "1.0|cnnboard|1|0 1:static(init=- ir=[HH/TAP1] dr=[0/TAP1] term=-) 2>2 flags=DIS", ""},
        Case{"cascade_test.cnn", 0,
             "1.0|cnnboard|1|0 1:static(init=[1:0168/TAP3,3:01X/TAP3] ir=[11/TAP3/0H] dr=[1/TAP3] term=-) flags=DI", ""},
        Case{"multidrop_test.cnn", 0, "1.0|cnnboard|1|0 2:mdrop(2*2) 1>1 flags=DIS", ""}),
    [](const auto &info) {
        // gtest allows only letters, digits and underscores here, and each name once.
        // "viz_direct.cnn" has 14 characters: from position 4, 14 - 8 = 6 characters give
        // "direct". Without the prefix only ".cnn" goes, so "cascade_test.cnn" gives
        // "cascade_test".
        std::string name = info.param.file;
        name = name.rfind("viz_", 0) == 0 ? name.substr(4, name.size() - 8) : name.substr(0, name.size() - 4);
        return name;
    });

TEST(Cnn, MissingFile)
{
    Cnn_data data;
    EXPECT_EQ(Viz_ParseCnnFile(&data, "/nonexistent/x.cnn"), 1);
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_EQ(data.messages[0].toStdString(), "Failed to open file /nonexistent/x.cnn - exit with code -2\n");
}

TEST(Cnn, LookupsAndCurrentData)
{
    Cnn_data first;
    // Constructing a Cnn_data makes it the current one, before any file is read.
    EXPECT_EQ(cnnCurrentData(), &first);
    EXPECT_EQ(first.highestTesterTap(), 0);
    ASSERT_EQ(Viz_ParseCnnFile(&first, (kData + "viz_tap_words.cnn").c_str()), 0);
    // The file's tester TAPs are 3, 0, 1 and 2 in that order, so the highest is neither the last
    // one nor the count.
    EXPECT_EQ(first.highestTesterTap(), 3);
    ASSERT_NE(first.channelOfTesterTap(1), nullptr);
    EXPECT_EQ(first.channelOfTesterTap(1)->boardTap, 4);
    EXPECT_EQ(first.channelOfTesterTap(7), nullptr);

    // A second data set read after the first gets its own channels and flags.
    auto *second = new Cnn_data;
    ASSERT_EQ(Viz_ParseCnnFile(second, (kData + "viz_direct.cnn").c_str()), 0);
    EXPECT_EQ(second->channels.size(), 1);
    // The first data set has this flag set from its four channels; the second, with one channel,
    // must not take it over.
    EXPECT_EQ(second->severalChannels, 0);
    EXPECT_EQ(first.channels.size(), 4);
    delete second;
    // Once the current data set is deleted there is none: the pointer must not fall back to the
    // first, which still exists.
    EXPECT_EQ(cnnCurrentData(), nullptr);
}

} // namespace
