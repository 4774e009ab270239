/*
 * Parses a model file into a DOM and writes the caller's info only after every check has passed.
 */
#include "morvask/modelfactory.h"

#include <QDomDocument>
#include <QFile>

bool QVModelFactory::getFileInfo(const QString& path, QVFileInfo* info) const
{
    if (!info)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("Model"))
        return false;
    info->setFileName(path);
    info->setModelName(root.attribute(QStringLiteral("name")));
    // A missing ChangeLog gives a null element, whose text is empty, so no separate test is
    // needed.
    info->setChangeLog(root.firstChildElement(QStringLiteral("ChangeLog")).text());
    return true;
}
