#include "qvtestexecrules.h"

#include <QRegularExpression>
#include <QSet>

void mergeDefaultOptions(const QStringList& defaults, QString& otherParams, bool& noLogo, bool& overrideVerboseLevel,
                         int* verboseLevel)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList tokens;
    if (!otherParams.isEmpty())
        tokens = otherParams.split(blanks);
    QSet<QString> present(tokens.cbegin(), tokens.cend());
    for (const QString& option : defaults) {
        if (option.contains(QLatin1String("-h"))) {
            noLogo = true;
        } else if (option.contains(QLatin1String("-v"))) {
            overrideVerboseLevel = true;
            bool number = false;
            const int level = option.startsWith(QLatin1String("-v")) ? option.mid(2).toInt(&number, 10) : 0;
            if (verboseLevel && number && option.size() > 2 && option.at(2).isDigit())
                *verboseLevel = level;
        } else if (!present.contains(option)) {
            tokens.append(option);
            present.insert(option);
        }
    }
    otherParams = tokens.isEmpty() ? QString() : tokens.join(QLatin1Char(' '));
}

QStringList flashOperationTexts(const QList<QVFlashOperationEntry>& entries)
{
    QStringList texts;
    for (const QVFlashOperationEntry& entry : entries) {
        QString text = entry.title.trimmed();
        if (text.isEmpty())
            text = entry.name;
        for (const QString& earlier : std::as_const(texts)) {
            if (earlier.startsWith(text, Qt::CaseInsensitive)) {
                text += QStringLiteral(" (") + entry.fileName + QLatin1Char(')');
                break;
            }
        }
        texts.append(text);
    }
    return texts;
}

QStringList flashOperTexts(const QStringList& operationTexts)
{
    QStringList list = operationTexts;
    list.append(QStringLiteral("Test Infrastructure"));
    return list;
}
