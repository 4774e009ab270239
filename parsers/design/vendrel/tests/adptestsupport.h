// Helpers of the vendrel tests: files in a temporary folder, models read from text, model dumps.
#ifndef VENDREL_TESTS_ADPTESTSUPPORT_H
#define VENDREL_TESTS_ADPTESTSUPPORT_H

#include "adpfile.h"
#include "capturesink.h"
#include "qviauxparser.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Owns a parser object from a reader library's factory.
struct DestroyParser
{
    // Serves as the deleter of a std::unique_ptr, which doesn't call it for a null pointer, so no
    // check is needed here.
    void operator()(QViAuxParser *parser) const { parser->destroy(); }
};

// A std::string can't be made from a null pointer, hence the "-". A stored "-" looks the same in a
// dump.
inline std::string text(const char *value)
{
    return value ? value : "-";
}

// "TAP[B1/U1:T nrs extest] PAR[...]" and one "a|b|c|d|e|f" line per pin entry.
inline std::string dump(const AdpModel *model)
{
    std::string out;
    for (const AdpIcList *list = model->icLists; list; list = list->next) {
        out += list->kind == AdpList_Par ? "PAR[" : "TAP[";
        for (const AdpDevice *d = list->devices; d; d = d->next) {
            if (d != list->devices)
                out += ' ';
            // Not passed through text(): an absent board leaves out the prefix, while a board
            // stored as "-" shows as "-/", so here the two can be told apart.
            if (d->board)
                out += std::string(d->board) + "/";
            out += text(d->name) + ":" + text(d->type);
            if (d->usePinNrs)
                out += ":nrs";
            if (d->usePinNames)
                out += ":names";
            // 0 is no mode and 1 is bypass; other values show as extest.
            if (d->mode)
                out += d->mode == 1 ? ":bypass" : ":extest";
        }
        out += "] ";
    }
    for (const AdpPin *p = model->pinEntries; p; p = p->next) {
        out += "\n" + text(p->uutBoard) + "|" + text(p->uutDevice) + "|" + text(p->uutPinNr) + "|" + text(p->adpBoard)
               + "|" + text(p->adpDevice) + "|" + text(p->adpPinId);
        if (p->comment)
            out += " !" + std::string(p->comment);
    }
    return out;
}

// gtest makes a new fixture object for each test, so folder and sink start fresh; the folder is
// removed with the object.
class VendrelFiles : public ::testing::Test
{
public:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The caller has to keep the returned array alive while it uses constData().
    QByteArray name(const QString &file) const { return QFile::encodeName(path(file)); }
    QByteArray file(const QString &file, const QByteArray &content)
    {
        writeFile(path(file), content);
        return name(file);
    }

    QTemporaryDir dir;
    CaptureSink capture;
};

#endif
