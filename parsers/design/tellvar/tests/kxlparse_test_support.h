// Helpers of the KXL parser object tests: a message sink over a recording context, the object
// with its database, and the fixture folder.
#ifndef QV_KXLPARSE_TEST_SUPPORT_H
#define QV_KXLPARSE_TEST_SUPPORT_H

#include "kxl_test_support.h"
#include "messagesink.h"
#include "qvikxlparse.h"
#include "qvkxlparse_internal.h"

#include <QtCore/QString>

#include <memory>

// sink points into the tc of the same object, so a TestSink must stay where it was built.
struct TestSink {
    TestContext tc;
    MessageSink sink{};
    TestSink() { sink.context = &tc.ctx; }
    std::vector<std::string> errors() const { return errorsOf(tc.log); }
    std::vector<std::string> notes() const { return textsOfKind(tc.log, 3); }
};

// Objects are released through their own destroy(), never by delete, as they may come from a
// library loaded at run time.
struct KxlDestroy {
    void operator()(QViKxlParse *p) const
    {
        if (p)
            p->destroy();
    }
};
using KxlPtr = std::unique_ptr<QViKxlParse, KxlDestroy>;

inline QString kxlParseData(const std::string &name)
{
    return QString::fromStdString(std::string(QV_SOURCE_DIR) + "/data/kxlparse/" + name);
}

inline std::string portText(const QVKxlPort &p)
{
    // A typical text is "U2:A:1:d1:t6"; ":F" follows only for a tester-flagged port.
    return p.device.toStdString() + ":" + p.port.toStdString() + ":" + p.number.toStdString() + ":d"
        + std::to_string(p.direction) + ":t" + std::to_string(p.type) + (p.testerFlagged ? ":F" : "");
}

inline std::string portsText(const QList<QVKxlPort> &ports)
{
    std::string out;
    // A space follows every port, the last one too, so expected texts end in one.
    for (const QVKxlPort &p : ports)
        out += portText(p) + " ";
    return out;
}

#endif
