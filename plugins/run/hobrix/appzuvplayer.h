// The application record of the 1532 runner: one per 1532 runner application. It keeps the ZOLVANE
// program-control file, the GEN file, the data files that the programming actions read and write
// and the application's flags; derives the names of the application's other files from the GEN and
// ZUV paths; reads program parts, actions and procedures through bevrik; keeps the data reference
// (JRF) file in step with the record; and saves itself into the project document.
#pragma once

#include <runnerrecord.h>

#include <istorn/qvconnection.h>
#include <pldprocedures.h>

#include <QString>
#include <QStringList>

namespace QVBuild {

class AppZUVPlayer : public QVRunnerApplication, public QVPldDeviceSource {
    Q_OBJECT
public:
    static constexpr unsigned kApplicationKind = 0x20008;
    // flags: the application uses its CON file.
    static constexpr unsigned kUseConFile = 0x10;
    // flags: the JRF file was written for one archive and is deleted when the archive is done.
    static constexpr unsigned kJrfForArchive = 0x20;

    // Path forms: the stored path when relative and the file name alone when absolute; the absolute
    // path (cleaned, native separators); the stored path unchanged. Empty stays empty in every form.
    enum PathMode { Short = 0, Absolute = 1, Raw = 2 };

    AppZUVPlayer();
    // A record of a test configuration (also its application id); the files, part names and flags
    // are copied from another 1532 runner record (not the data references).
    explicit AppZUVPlayer(const QString& testConfigId, const QViApplication* other = nullptr);

    // ---- own fields ----
    QString zuvFile;      // relative to the project folder, or absolute
    QString genFile;      // relative to the application folder (short form), or absolute
    QStringList inFiles;  // input data file of each input reference (index of inIds)
    QStringList outFiles; // output data file of each output reference (index of outIds)
    QStringList partNames;
    QStringList inIds;
    QStringList outIds;
    quint32 flags = 0; // kUseConFile, kJrfForArchive; other bits pass through load and save

    QString getZuvFileName(int mode) const;
    QString getInFileName(int index, int mode) const;
    QString getOutFileName(int index, int mode) const;
    QString getInId(int index) const { return inIds.value(index); }
    QString getOutId(int index) const { return outIds.value(index); }
    // The run description file, named after the ZUV file.
    QString getIniFileName(int mode) const;
    // The application folder: short (the base of the GEN and data paths: the project folder for a
    // relative ZUV path, else the ZUV file's folder) or absolute (the ZUV file's folder; null
    // without a ZUV file).
    QString applicationFolder(bool absolute) const;
    QString getApplicationFolder() const override { return applicationFolder(true); }

    // Part names and data references from the ZUV file, data files from the JRF file (or the
    // reference itself); false, the record unchanged, when the ZUV file cannot be read.
    bool readDataFiles();
    // The actions of the named parts; false with the reader's message reported (emitError) and the
    // list unchanged.
    bool getActionList(const QStringList& devices, QStringList& actions) override;
    bool getActionProcedureList(const QString& action, QVPldProgramOptionList& options) override;
    // The devices of the PLD details dialog: the part names.
    QStringList getDeviceList() const override { return partNames; }

    // The JRF writers. updateJrfFile rewrites the file with the record's references (other lines
    // kept); writeJrfFile writes the references (none when empty) as the whole file and marks it
    // as written for an archive; rewriteJrfForSaveAs deletes such a file and, for a project saved
    // under a new name, writes the JRF of the copy.
    bool updateJrfFile();
    bool writeJrfFile(bool empty);
    bool rewriteJrfForSaveAs();

    unsigned applicationKind() const { return kApplicationKind; }
    unsigned applicationTypeBits() const override { return kApplicationKind; }
    bool acceptsApplicationKind(int kind) const override;
    bool usesConFile() const { return (flags & kUseConFile) != 0; }
    bool enableModification() const { return true; }
    bool enableZur() const { return false; }
    bool enableBsd() const override { return false; }
    bool enableBoardConnections() const { return false; }
    bool enableTAPConnections() const { return false; }
    bool enableNetRanger() const { return false; }
    bool enableGeneration() const override { return false; }
    bool enableInfraGeneration() const override { return false; }
    bool enableExecution() const override { return true; }
    bool enableInfraExecution() const override { return false; }

    // ---- file names (the record interface passes yes for the absolute form) ----
    QString getFilePath() const override;
    using QVRunnerApplication::getGenFileName;
    QString getGenFileName(int mode) const override;
    QString getXRefFileName(bool full) const override;
    QString getExecErrFileName(bool full) const override { return errorFileInGenFolder(full ? Absolute : Short); }

    bool saveApplication(QDomElement& element, const QVProjectVersion& version) override;
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;

private:
    // The pairs (reference, raw data file) of the record, inputs first; pairs without a reference
    // or a file are left out.
    QList<QPair<QString, QString>> referencePairs() const;
};

} // namespace QVBuild
