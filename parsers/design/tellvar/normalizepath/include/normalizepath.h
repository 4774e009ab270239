// normalizePath: the path clean-up shared by the KXL parser object and the SVF, JEDEC and WGL
// runner plug-ins. Both '\\' and '/' are separators; "." and ".." components and doubled
// separators are removed (QDir::cleanPath) and '/' comes out. It has no failure.
#ifndef QV_NORMALIZEPATH_H
#define QV_NORMALIZEPATH_H

#include <QtCore/QString>

QString normalizePath(const QString &path);

#endif
