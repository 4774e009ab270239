// Helpers of the gemvask tests: GEN data sets read from text and dumped as text.
#ifndef GEMVASK_TESTS_GENTESTSUPPORT_H
#define GEMVASK_TESTS_GENTESTSUPPORT_H

#include "capturesink.h"
#include "genfile.h"
#include "genparser.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// Turns a GEN data set into one string that tests can compare, and gives them a fixture with a
// temporary directory and a message sink. dump follows the channel, device and instruction lists
// in their stored order, so an expected string fixes the order too. A null text appears as '~',
// which keeps it apart from an empty one.
inline std::string genText(const char *value)
{
    return value ? value : "~";
}

// One line per channel and per device, instructions inside the device's line.
inline std::string dump(const GenData *data)
{
    std::string out = genText(data->syntaxVersion) + "/" + genText(data->design) + "/" + genText(data->revision);
    for (const GenChannel *c = data->channels; c; c = c->next) {
        // A parallel channel shows its id and length only, as in P3=8; its device list is not
        // looked at.
        if (!c->serial) {
            out += "\nP" + std::to_string(c->id) + "=" + std::to_string(c->parallelLength);
            continue;
        }
        out += "\nS" + std::to_string(c->id) + "[" + genText(c->tap) + "," + genText(c->tck) + "," + genText(c->tms) + ","
               + genText(c->tdo) + "," + genText(c->tdi) + "," + genText(c->trst) + "," + genText(c->freq) + "]";
        for (const GenDevice *d = c->devices; d; d = d->next) {
            out += "\n  " + genText(d->name) + (d->trst ? " TRST" : " NOTRST") + " ir" + std::to_string(d->irLength) + " ("
                   + genText(d->irCapture) + ")";
            // One known pin is enough to print all five, with '~' for the others:
            // pins[T1,T2,T3,T4,~].
            if (d->tapTck || d->tapTms || d->tapTdo || d->tapTdi || d->tapTrst)
                out += " pins[" + genText(d->tapTck) + "," + genText(d->tapTms) + "," + genText(d->tapTdo) + ","
                       + genText(d->tapTdi) + "," + genText(d->tapTrst) + "]";
            for (const GenInstruction *i = d->instructions; i; i = i->next)
                out += " {" + genText(i->name) + " " + genText(i->opcode) + " " + genText(i->reg) + " "
                       + std::to_string(i->length) + " (" + genText(i->vector) + ")}";
            if (d->skipped)
                out += " skipped";
        }
    }
    return out;
}

// The destructor of QVGenParser is private, so a plain unique_ptr could not delete it and has to
// go through destroy.
struct DestroyGen
{
    void operator()(QViAuxParser *parser) const
    {
        if (parser)
            parser->destroy();
    }
};
using OwnedGen = std::unique_ptr<QVGenParser, DestroyGen>;

class GenFiles : public ::testing::Test
{
public:
    // A fatal failure here keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString file(const QString &name, const QByteArray &content)
    {
        writeFile(path(name), content);
        return path(name);
    }

    QTemporaryDir dir;
    CaptureSink capture;
};

#endif
