#pragma once
// The common part of the runner records (flash, IEEE 1532, SVF and JEDEC runners): the names of the
// companion files of the GEN file, which every runner derives the same way from its own GEN path.
#include "jrffile.h"

#include <lisvard/qvapplication.h>

#include <QFile>

#include <QString>

class QVRunnerApplication : public QVApplication {
public:
    using QVApplication::QVApplication;

    // The GEN file in a path mode: 0 short, 1 absolute, 2 as stored (the runner's own rule).
    virtual QString getGenFileName(int mode) const = 0;
    QString getGenFileName(bool full) const override { return getGenFileName(full ? 1 : 0); }

    // Companions of the GEN file in the same mode: "<GEN folder>/<GEN base>.<ext>".
    QString getConFileName(int mode) const { return genCompanion(mode, "con"); }
    QString getConFileName(bool full) const override { return getConFileName(full ? 1 : 0); }
    QString getJrfFileName(int mode) const { return genCompanion(mode, "jrf"); }
    QString getAdxFileName(bool full) const override { return genCompanion(full ? 1 : 0, "adx"); }
    QString getOptFileName(bool full) const override { return genCompanion(full ? 1 : 0, "opt"); }
    QString getIocFileName(bool full) const override { return genCompanion(full ? 1 : 0, "ioc"); }
    QString getIoxFileName(bool full) const override { return genCompanion(full ? 1 : 0, "iox"); }
    // The infrastructure companions: "<GEN folder>/infra.<ext>".
    QString getInfraErrFileName(bool full) const override { return genInfraCompanion(full ? 1 : 0, "err"); }
    QString getInfraXRefFileName(bool full) const override { return genInfraCompanion(full ? 1 : 0, "xref"); }

    // The JRF file written for one archive: the pairs as the whole file, and mark set in flags; false
    // without a JRF name or when it cannot be written.
    template <class Flags>
    bool writeJrfForArchive(const QVKeyValueList& pairs, Flags& flags, Flags mark)
    {
        if (getJrfFileName(2).isEmpty() || !writeKeyValueFile(getJrfFileName(1), pairs))
            return false;
        flags |= mark;
        return true;
    }
    // Removes a JRF file that was written for an archive (mark set in flags) and clears the mark.
    template <class Flags>
    void removeJrfOfArchive(Flags& flags, Flags mark)
    {
        if (!(flags & mark))
            return;
        const QString jrf = getJrfFileName(1);
        if (!jrf.isEmpty())
            QFile::remove(jrf);
        flags &= ~mark;
    }

protected:
    QString genCompanion(int mode, const char* extension) const;
    QString genInfraCompanion(int mode, const char* extension) const;
    // "error.err" in the GEN file's folder (in that mode); the name alone when it has none.
    QString errorFileInGenFolder(int mode) const;
};
