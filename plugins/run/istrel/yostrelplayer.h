// The application record of the SVF runner (AppYOSTRELSvfPlayer) and, built from the same source with
// QV_YOSTREL_JEDEC, of the JEDEC runner (AppYOSTRELJedecPlayer): the YOSTREL program file, the GEN
// file, the data file the program runs (learnt from the PLD family data library cresvan), the PLD
// family and the flag bits; the names of the companion files; the project XML; the JRF file.
#pragma once

#include <jrffile.h>

#include <runnerrecord.h>

#include <istorn/qvconnection.h>

#include <QString>
#include <QStringList>

namespace QVBuild {

#ifdef QV_YOSTREL_JEDEC
class AppYOSTRELJedecPlayer : public QVRunnerApplication {
#else
class AppYOSTRELSvfPlayer : public QVRunnerApplication {
#endif
    Q_OBJECT
public:
    enum PathMode { ShortName = 0, AbsolutePath = 1, StoredPath = 2 };
#ifdef QV_YOSTREL_JEDEC
    static constexpr unsigned kApplicationKind = 0x20004;
#else
    static constexpr unsigned kApplicationKind = 0x20010;
#endif
    static constexpr int kUseConFile = 0x10;
    // The JRF file was written for one archive and is removed when the archive is done.
    static constexpr int kJrfForArchive = 0x20;

#ifdef QV_YOSTREL_JEDEC
    AppYOSTRELJedecPlayer();
    AppYOSTRELJedecPlayer(const QString& applicationId, const QViApplication* other);
#else
    AppYOSTRELSvfPlayer();
    AppYOSTRELSvfPlayer(const QString& applicationId, const QViApplication* other);
#endif

    QString yostrelFile;
    QString genFile;
#ifdef QV_YOSTREL_JEDEC
    QString jedecFile;
#else
    QString svfFile;
#endif
    QString famId;
#ifdef QV_YOSTREL_JEDEC
    QString famIdString;
#endif
    QString referenceName;
    int extra = 0;

    // The data file field of this runner (svfFile or jedecFile).
    QString& dataFile();
    const QString& dataFile() const;
    QString getDataFileName(int mode) const;
#ifdef QV_YOSTREL_JEDEC
    QString getJedecFileName(int mode) const { return getDataFileName(mode); }
#else
    QString getSvfFileName(int mode) const { return getDataFileName(mode); }
#endif
    QString getYostrelFileName(int mode) const;
    using QVRunnerApplication::getGenFileName;
    QString getGenFileName(int mode) const override;
    QString getApplicationPath(bool absolute) const { return getFileFolder(yostrelFile, absolute); }
    QString getApplicationFolder() const override { return getApplicationPath(true); }
    QString getFileFolder(const QString& path, bool absolute) const;
    QString getReferenceName() const { return referenceName; }

    QString getXRefFileName(bool full) const override;
    QString getExecErrFileName(bool full) const override { return errorFileInGenFolder(full ? AbsolutePath : ShortName); }
    QString getFilePath() const override;

    unsigned applicationTypeBits() const override { return kApplicationKind; }
    bool acceptsApplicationKind(int kind) const override;
    bool enableGeneration() const override { return false; }
    bool enableInfraGeneration() const override { return false; }
    bool enableExecution() const override { return true; }
    bool enableInfraExecution() const override { return false; }
    bool enableModification() const { return true; }
    bool enableZur() const { return false; }
    bool enableBsd() const override { return false; }
    bool usesConFile() const { return (extra & kUseConFile) != 0; }
    bool isRunner() const { return true; }

    bool saveApplication(QDomElement& element, const QVProjectVersion& version) override;
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;

    // The JRF file: after an old-style archive restore, for an archive, for a copy saved under a new name.
    bool updateJrfFile();
    bool writeJrfFile(bool empty);
    bool writeSaveAsJrfFile();

    // The data reference of the YOSTREL program through cresvan: the key of the JRF line and the data
    // file (shortened to the YOSTREL file's folder when it lies inside it).
    bool getDataReference(const QString& yostrel, const QString& jrf, QString& key, QString& data);
    // Sets referenceName and the data file from the data reference; false, nothing changed, when it
    // cannot be resolved.
    bool resolveDataReference();
#ifdef QV_YOSTREL_JEDEC
    // The current display name of a PLD family name stored by earlier versions.
    static QString convertFamilyName(const QString& name);
#endif

    // The PLD family data through cresvan, loaded for the call and unloaded after it. Each list is
    // cleared first; false (reported, except for an empty data file or family) when the data cannot
    // be had. Procedures keep the flag bits 1, 2 and 4; program options get the flags 1.
#ifdef QV_YOSTREL_JEDEC
    bool getFamilyProgramOptions(QVPldProgramOptionList& options);
    bool getFamilyActions(QStringList& actions);
    bool getFamilyActionProcedures(const QString& action, QVPldProgramOptionList& procedures);
#else
    bool getFam11Actions(QStringList& actions);
    bool getFam11ActionProcedures(const QString& action, QVPldProgramOptionList& procedures);
#endif

private:
    QString pathForm(const QString& stored, int mode) const;
};

#ifdef QV_YOSTREL_JEDEC
using QVYostrelRecord = AppYOSTRELJedecPlayer;
#else
using QVYostrelRecord = AppYOSTRELSvfPlayer;
#endif

} // namespace QVBuild
