// The names under which a plug-in object answers Qt's cast (qt_metacast): each interface it serves
// and "QVApp". A plug-in object names them with Q_INTERFACES, so that casting its QObject by an
// interface name gives that interface of the object.
#pragma once

#include "qvapp.h"
#include "qviplugin.h"

#include <QObject>

Q_DECLARE_INTERFACE(QViArchive, "QViArchive")
Q_DECLARE_INTERFACE(QViStartup, "QViStartup")
Q_DECLARE_INTERFACE(QViActions, "QViActions")
Q_DECLARE_INTERFACE(QViDatabasePersist, "QViDatabasePersist")
Q_DECLARE_INTERFACE(QViAppExec, "QViAppExec")
Q_DECLARE_INTERFACE(QViAppCreate, "QViAppCreate")
Q_DECLARE_INTERFACE(QViAppGen, "QViAppGen")
