#include "qvtestexecrules.h"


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
