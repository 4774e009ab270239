/*
 * Works on plain strings and flags, so the dialogs can apply the results to their own controls.
 * One function merges default options into an option text, and two build the list of flash
 * operations, the second by extending the first one's result.
 */
#include "qvtestexecrules.h"

#include <QRegularExpression>
#include <QSet>

void mergeDefaultOptions(const QStringList& defaults, QString& otherParams, bool& noLogo, bool* overrideVerboseLevel)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList tokens;
    // Empty parts are kept: " -a  -b" splits into "", "-a" and "-b" and joins again as " -a -b".
    if (!otherParams.isEmpty())
        tokens = otherParams.split(blanks);
    QSet<QString> present(tokens.cbegin(), tokens.cend());
    for (const QString& option : defaults) {
        if (option.contains(QLatin1String("-h"))) {
            noLogo = true;
        } else if (overrideVerboseLevel && option.contains(QLatin1String("-v"))) {
            *overrideVerboseLevel = true;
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
        // The order of the entries matters: "Erase all" then "Erase" gives "Erase (file)", while
        // "Erase" then "Erase all" changes neither.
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
