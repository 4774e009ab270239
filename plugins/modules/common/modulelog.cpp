/*
 * Formats a module's message as one coloured HTML line and sends it to the host log. Formatting
 * takes the time as a parameter, so its result depends on its arguments alone.
 */
#include "modulelog.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>

#include <QTime>

QString moduleLogLine(int type, const QString& text, const QString& time)
{
    // Without this, a "<" in the message would be read as markup.
    const QString escaped = text.toHtmlEscaped();
    if (type == 0 || type == 1)
        return QStringLiteral("<font color=\"%1\">%2: <b>%3</b></font><font color=\"#000000\"></font>")
            .arg(type == 0 ? QStringLiteral("#EF0000") : QStringLiteral("#AFAF00"), time, escaped);
    // Both values go into one arg() call, so a "%1" inside the text is not replaced in turn.
    return QStringLiteral("<font color=\"#000000\">%1: %2</font>").arg(time, escaped);
}

void writeModuleLog(int type, const QString& text)
{
    QVService<QViMainLogview> log;
    if (log)
        log->write(QStringLiteral("Output"), moduleLogLine(type, text, QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))));
}
