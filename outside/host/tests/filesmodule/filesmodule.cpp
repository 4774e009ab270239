// A module used only by tests: it answers QViFiles with the file pairs that its settings element
// lists, <FilesModule><Pair source= applied= type=/>...</FilesModule>, and writes every pair it is
// told of through filesUpdated to the log page "FilesUpdated" as "<module>: <type> <source> -> <applied>".
#include <qvframework/qvihost.h>
#include <qvframework/qviplugin.h>
#include <qvframework/qvplugin.h>

#include <QDomDocument>
#include <QDomElement>
#include <QObject>

#ifndef FILES_MODULE
// The guard lets a build compile this source under another module name. The name goes into the log
// lines, so two modules built from it can be told apart there.
#define FILES_MODULE "qvfilesmodule"
#endif

// The pairs come in through loadSettings, go out through files and back into the settings through
// saveSettings; m_pairs is the state these three share.
class FilesModulePI : public QObject, public QViFiles, public QViSettings, public QVPlugInObject {
public:
    QV_PLUGIN_UNKNOWN
    QViResult queryInterfaceByName(const QString& name, void** out) override
    {
        // With several bases, each interface sits at its own address inside the object. The cast
        // picks that address before it becomes a void pointer; passing plain this would give the
        // caller the wrong one.
        if (name == QLatin1String("QViFiles"))
            return handOut(static_cast<QViFiles*>(this), out);
        if (name == QLatin1String("QViSettings"))
            return handOut(static_cast<QViSettings*>(this), out);
        return QVInterface::QViResultNotAvailable;
    }

    // Appends, so entries that the caller's list already holds stay in it.
    void files(QvFileItemList& list) override { list += m_pairs; }
    void filesUpdated(const QvFileItemList& list) override
    {
        QVService<QViMainLogview> log;
        if (!log)
            return;
        for (const QvFileItem& f : list)
            log->write(QStringLiteral("FilesUpdated"), QStringLiteral("%1: %2 %3 -> %4")
                                                           .arg(QStringLiteral(FILES_MODULE))
                                                           .arg(f.fileType)
                                                           .arg(f.sourcePath, f.appliedPath));
    }

    QViSettingsPage* settingsPage() override { return nullptr; }
    bool saveSettings(QDomElement& element) override
    {
        QDomDocument doc = element.ownerDocument();
        QDomElement e = doc.createElement(QStringLiteral("FilesModule"));
        for (const QvFileItem& f : m_pairs) {
            QDomElement p = doc.createElement(QStringLiteral("Pair"));
            p.setAttribute(QStringLiteral("source"), f.sourcePath);
            p.setAttribute(QStringLiteral("applied"), f.appliedPath);
            p.setAttribute(QStringLiteral("type"), f.fileType);
            e.appendChild(p);
        }
        element.appendChild(e);
        return true;
    }
    bool loadSettings(QDomElement& element) override
    {
        // Clearing first makes a second load replace the pairs instead of adding to them. Without
        // a FilesModule element the lookups give null elements, the loop does not run, and the
        // load still succeeds with an empty list.
        m_pairs.clear();
        const QDomElement e = element.elementsByTagName(QStringLiteral("FilesModule")).item(0).toElement();
        // A missing attribute reads as an empty string, and a type that is no number becomes 0.
        for (QDomElement p = e.firstChildElement(QStringLiteral("Pair")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("Pair")))
            m_pairs.append({p.attribute(QStringLiteral("source")), p.attribute(QStringLiteral("applied")),
                            p.attribute(QStringLiteral("type")).toInt()});
        return true;
    }

private:
    QvFileItemList m_pairs;
};

QV_PLUGIN_OBJECT(FilesModulePI)
