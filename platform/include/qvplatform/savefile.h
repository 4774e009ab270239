// Saving a file whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>

namespace qvp {

// Replaces `file` with `data`. The bytes go to a temporary file beside it, which is flushed and
// only then renamed over the old one, so a short write (a full disk, a file-size limit) fails the
// save and leaves the old file as it was. An existing output that is not a regular file (a folder,
// a device node, a FIFO, a socket), or that has no write permission bit, is refused and left
// untouched. On failure `reason` (when given) says why, in a few words.
bool saveFileWhole(const QString& file, const QByteArray& data, QString* reason = nullptr);

} // namespace qvp
