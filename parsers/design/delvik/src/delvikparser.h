// What the four delvik parser objects share: the leading fields (version, file name, messages and
// the first item list), the operations on them, and the parse driver.
#ifndef DELVIK_DELVIKPARSER_H
#define DELVIK_DELVIKPARSER_H

#include "delvikrecords.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdio>
#include <functional>
#include <type_traits>

// A failure that ends a parse at once. With a text, that text becomes the only message of the
// parse; without one, the message is "Unable to parse file '%1'".
struct QVDelvikFailure
{
    QString text;
};

// What a grammar run leaves behind when it reaches the end of its entry rule.
struct QVGrammarOutcome
{
    int errors = 0; // syntax errors plus lexical errors
    QStringList messages; // the grammar's syntax-error messages, in order
};

namespace delvik {

// Runs the grammar over the open file; may throw QVDelvikFailure.
using GrammarRun = std::function<QVGrammarOutcome(FILE *)>;

// The parse driver: clears the messages, stores the file name, opens and reads the file, turns the
// grammar's errors and failures into messages and, after an error-free reading, runs the checks,
// which append their own messages. True exactly when the message list is empty afterwards.
bool runParse(QString &storedFileName, QStringList &messages, const QString &fileName,
              const GrammarRun &grammar, const std::function<void()> &checks);

// "Unable to parse file '%1'" and its kin, translated.
QString unableToOpen(const QString &fileName);
QString unableToParse(const QString &fileName);
QString totalErrors(int count);

// The uniqueness check of names: for each entry in list order, whether a later entry has the same
// name. Linear in the number of entries.
QList<bool> laterDuplicates(const QStringList &names);

} // namespace delvik

template <class Interface, class ItemList>
class QVDelvikParser : public Interface
{
public:
    using Item = std::remove_pointer_t<typename ItemList::value_type>;
    using Node = qvAuxNode<Item>;

    QString version;
    QString fileName;
    QStringList messages;
    ItemList items;

    void *queryInterface(const QString &name) override
    {
        return name == QLatin1String(interfaceName()) ? static_cast<Interface *>(this) : nullptr;
    }
    void destroy() override { delete this; }

    QStringList::const_iterator messagesBegin() const override { return messages.cbegin(); }
    QStringList::const_iterator messagesEnd() const override { return messages.cend(); }
    int messageCount() const override { return int(messages.size()); }
    Node itemsBegin() const override { return Node(&items, 0); }
    Node itemsEnd() const override { return Node(); }
    int itemCount() const override { return int(items.size()); }

    virtual ~QVDelvikParser() = default;

protected:
    QVDelvikParser() = default;
    virtual const char *interfaceName() const = 0;

    bool runParse(const QString &name, const delvik::GrammarRun &grammar, const std::function<void()> &checks)
    {
        return delvik::runParse(fileName, messages, name, grammar, checks);
    }
};

#endif // DELVIK_DELVIKPARSER_H
