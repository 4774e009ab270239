// What the runner plug-in tests share: the host stand-in with a small project, a runner plug-in
// loaded into it (or its record alone), files written into a private folder, and the interfaces of
// the plug-in held for one test.
#pragma once

#include <lisvard/qvapplication.h>
#include <qvframework/qvappwizardpage.h>
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>
#include <qvhost/host.h>
#include <qvprompter/prompter.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QWidget>
#include <QTextStream>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace runnertest {

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// XML with the attributes of each element sorted and whitespace between elements dropped, so that
// two saves compare equal whatever order the DOM writes attributes in.
inline QString canonicalXml(const QString& xml)
{
    QXmlStreamReader reader(xml);
    QString out;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            QStringList attributes;
            for (const QXmlStreamAttribute& a : reader.attributes())
                attributes.append(a.name().toString() + QStringLiteral("=\"") + a.value().toString() + QLatin1Char('"'));
            attributes.sort();
            out += QLatin1Char('<') + reader.name().toString();
            for (const QString& a : std::as_const(attributes))
                out += QLatin1Char(' ') + a;
            out += QLatin1Char('>');
        } else if (reader.isEndElement()) {
            out += QStringLiteral("</") + reader.name().toString() + QLatin1Char('>');
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            out += reader.text().toString();
        }
    }
    return out;
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The SVF or JEDEC runner's program prog in folder, reading the identification code of the simulated
// boards' device (idcodeSvf: that read as SVF): JEDEC, a pattern body that rxm5 compiles, its section
// under the action "e"; SVF, the SVF file with the family's procedures, which lavrend converts. The
// keys that create the application of it.
inline QVSettingsMap writeIdcodeRunnerProgram(const QString& folder, const QByteArray& idcodeSvf, bool jedec)
{
    if (jedec) {
        EXPECT_TRUE(writeFile(folder + "/prog.yostrel",
                              "! YOSTREL\n! REFERENCE \"JEDEC File\"\n! DATA prog.jed\n"
                              "ACTION e\nIR 5 TDI 01 TDO 01 MASK 03\nDR 32 TDI 0 TDO 06435041 MASK 0FFFFFFF\n"));
        EXPECT_TRUE(writeFile(folder + "/prog.jed", "JEDEC\n"));
    } else {
        EXPECT_TRUE(writeFile(folder + "/prog.yostrel", "YOSTREL\nREFERENCE \"SVF File\"\nDATA prog.svf\n"));
        EXPECT_TRUE(writeFile(folder + "/prog.svf", "! CRESVAN ACTION Program\n"
                                                    "! CRESVAN PROCEDURE Program Start -p 4\n"
                                                    "! CRESVAN PROCEDURE Program Erase e 2\n"
                                                    "! CRESVAN PROCEDURE Program Write w 2\n"
                                                    "! CRESVAN PROCEDURE Program Verify v 2\n" +
                                                        idcodeSvf));
    }
    QVSettingsMap keys{{"YostrelFileName", folder + "/prog.yostrel"}, {"GenFileName", folder + "/prog.gen"},
                       {"UseConFile", "no"}};
    if (jedec) {
        keys.insert("FamilyId", "5");
        keys.insert("FamilyIdStr", "Pattern test family");
    }
    return keys;
}

// Whether qvhost --controls lists the control ("NAME CLASS") as shown.
inline bool controlShown(const QString& output, const char* control)
{
    return output.contains(QRegularExpression(QStringLiteral("control: %1 \\S+ \\S+ shown").arg(QLatin1String(control))));
}

// module: the plug-in's name (its library is build/plugins/lib<module>.so).
class RunnerHostTest : public ::testing::Test {
protected:
    explicit RunnerHostTest(const char* module) : m_module(QString::fromLatin1(module)) {}

    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        projectPath = work.filePath(QStringLiteral("project"));
        QDir().mkpath(projectPath);
        liveAtStart = QVApplication::liveRecords();
        host = std::make_unique<QVHost>();
        loadProject(QStringLiteral("1.0.0.0.0"));
    }
    void TearDown() override
    {
        if (host) {
            EXPECT_EQ(host->outstandingReferences(), 0) << "a host service or object was not released";
        }
        __QViInstallCreateHook__(nullptr, nullptr);
        host.reset();
        EXPECT_EQ(QVApplication::liveRecords(), liveAtStart) << "a record was leaked";
    }
    QString pluginPath() const { return QStringLiteral(QV_BINARY_DIR "/plugins/lib") + m_module + QStringLiteral(".so"); }
    void loadProject(const QString& version, const QByteArray& body = QByteArray())
    {
        const QByteArray xml = "<QVProject version=\"" + version.toUtf8() + "\">" + body + "</QVProject>";
        ASSERT_TRUE(host->loadProjectText(xml, projectPath)) << host->lastError().toStdString();
    }
    // A project whose one instrument, "Board", runs the programmer (yostrel_64 of this build) on the
    // simulated board, with the plug-in loaded and the execution dialog not shown.
    void loadProgrammerProjectAndPlugin()
    {
        host->setVariable("YOSTREL", QStringLiteral(QV_BINARY_DIR "/bin/yostrel_64"));
        loadProject("1.0.0.0.0", "<Instrument name=\"Board\" kinds=\"PldProgrammer\" address=\"sim:1\">"
                                 "<Executable key=\"ExecYostrel\" path=\"${YOSTREL}\" options=\"\"/></Instrument>"
                                 "<PreferredInstrument name=\"Board\"/>");
        loadPlugin();
        host->setSetting("ShowExecDlg", "no");
    }
    // The plug-in loaded and registered; the call log starts empty.
    void loadPlugin()
    {
        ASSERT_TRUE(host->loadPlugin(pluginPath())) << host->lastError().toStdString();
        ASSERT_EQ(host->registerModules(), 1);
        host->clearCalls();
    }
    // Test code that looks host services up as a plug-in does.
    void installHook() { __QViInstallCreateHook__(host->hostManager(), &QVHost::createProc); }

    template <class T>
    struct Held {
        explicit Held(T* iface) : p(iface) {}
        Held(Held&& o) noexcept : p(o.p) { o.p = nullptr; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held()
        {
            if (p)
                p->release();
        }
        T* operator->() const { return p; }
        T* get() const { return p; }
        explicit operator bool() const { return p != nullptr; }
        T* p = nullptr;
    };
    template <class T>
    Held<T> held(const char* name)
    {
        void* p = nullptr;
        EXPECT_EQ(host->moduleInterface(m_module, QString::fromLatin1(name), &p), 0) << name;
        return Held<T>(static_cast<T*>(p));
    }

    // The module's calls of host services (without the module prefix) that contain part.
    QStringList moduleCalls(const QString& part) const
    {
        const QString prefix = m_module + QStringLiteral(": ");
        QStringList list;
        for (const QString& c : host->calls())
            if (c.startsWith(prefix) && c.contains(part) && c.contains(QStringLiteral("::")))
                list.append(c.mid(prefix.size()));
        return list;
    }
    // The <Module name=...> element of the module in the saved project.
    QString moduleXml()
    {
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(host->projectXml()));
        for (QDomElement e = doc.documentElement().firstChildElement("Module"); !e.isNull();
             e = e.nextSiblingElement("Module"))
            if (e.attribute("name") == m_module) {
                QString text;
                QTextStream out(&text);
                e.save(out, 1);
                return text;
            }
        return QString();
    }

    int argc = 1;
    char arg0[8] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app{argc, argv};
    QTemporaryDir work;
    QString projectPath;
    std::unique_ptr<QVHost> host;
    QVScriptedPrompter prompter;
    int liveAtStart = 0;

private:
    QString m_module;
};

// The plug-in's generation page ("settings"), made through its QViActions part, as the host's wizard
// gets it.
template <class Base>
class RunnerPageTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        this->loadPlugin();
        auto actions = this->template held<QViActions>("QViActions");
        widget.reset(actions->createWidget("settings"));
        ASSERT_NE(widget, nullptr);
        page = qvWizardPage(widget.get());
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        widget.reset();
        Base::TearDown();
    }
    template <class T>
    T* child(const char* name)
    {
        T* w = widget->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    std::unique_ptr<QWidget> widget;
    QVAppWizardPage* page = nullptr;
};

// Records that nobody else holds, released at the end of a test.
// A test whose runs start fakeexec as the programmer: fakeexec writes what it was started with
// (working folder, arguments) to the record file and answers as the script file says ("exit 0"
// until the test writes another script).
template <class Base>
class RunnerFakeexecTest : public Base {
protected:
    using Base::Base;
    void SetUp() override
    {
        Base::SetUp();
        recordFile = this->work.filePath(QStringLiteral("fakeexec.record"));
        scriptFile = this->work.filePath(QStringLiteral("fakeexec.script"));
        qputenv("QV_FAKEEXEC_RECORD", recordFile.toLocal8Bit());
        qputenv("QV_FAKEEXEC_SCRIPT", scriptFile.toLocal8Bit());
        script("exit 0\n");
    }
    void TearDown() override
    {
        qunsetenv("QV_FAKEEXEC_RECORD");
        qunsetenv("QV_FAKEEXEC_SCRIPT");
        Base::TearDown();
    }
    void script(const char* text) { ASSERT_TRUE(writeFile(scriptFile, text)); }
    // The record's lines since the last call (the record is removed).
    QStringList recorded()
    {
        QStringList lines = QString::fromLocal8Bit(readFile(recordFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QFile::remove(recordFile);
        return lines;
    }
    // The module's QViMainJob::run calls, from "run(" on.
    QStringList runCalls() const
    {
        QStringList list;
        for (const QString& c : this->host->calls())
            if (c.contains(QStringLiteral("QViMainJob::run(")))
                list.append(c.mid(c.indexOf(QStringLiteral("run("))));
        return list;
    }

    QString recordFile, scriptFile;
};

template <class Record>
class OwnedRecords {
public:
    Record* add(Record* record)
    {
        m_records.emplace_back(record);
        return record;
    }
    void clear() { m_records.clear(); }

private:
    struct Release {
        void operator()(Record* r) const { r->release(); }
    };
    std::vector<std::unique_ptr<Record, Release>> m_records;
};

// The application font at scale times its size while it lives (the font before it afterwards): the
// widgets made meanwhile are laid out as on a screen of that scale.
class ScaledFont {
public:
    explicit ScaledFont(int scale) : m_font(QApplication::font())
    {
        QFont scaled = m_font;
        scaled.setPointSizeF(m_font.pointSizeF() * scale);
        QApplication::setFont(scaled);
    }
    ~ScaledFont() { QApplication::setFont(m_font); }
    ScaledFont(const ScaledFont&) = delete;
    ScaledFont& operator=(const ScaledFont&) = delete;

private:
    QFont m_font;
};

} // namespace runnertest
