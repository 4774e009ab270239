// The log line that the module plug-ins write to the host log page "Output": the time (hh:mm:ss),
// ": " and the text (escaped as HTML); type 0 (error) in bold "#EF0000", type 1 (warning) in bold
// "#AFAF00", any other type plain "#000000".
#pragma once

#include <QString>

QString moduleLogLine(int type, const QString& text, const QString& time);
// Writes the line with the current time; nothing without the log service.
void writeModuleLog(int type, const QString& text);
