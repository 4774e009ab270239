// The application record of the flash runner: one per flash runner application. It keeps the GEN
// file, the folder of the application's SENTHIK flash programs and the application's flags; finds
// the SENTHIK files of the folder and the files they include; lists every SENTHIK file as an
// application file (an operation of the execution dialog); derives the names of the application's
// other files from the GEN file and the folder; and saves itself into the project document.
#pragma once

#include <runnerrecord.h>

#include <QString>
#include <QStringList>

class AppFlashPlayer : public QVRunnerApplication {
    Q_OBJECT
public:
    // The application kinds of a flash runner application.
    static constexpr unsigned kApplicationKind = 0x20102;
    // flags: the application uses its CON file.
    static constexpr unsigned kUseConFile = 0x10;

    // Path forms of getGenFileName(int), getConFileName(int), senthikFileAt and includeFileAt:
    // the stored path when relative and the file name alone when absolute; the absolute path
    // (cleaned, native separators); the stored path unchanged. An empty path is empty in every form.
    enum PathMode { Short = 0, Absolute = 1, Raw = 2 };

    AppFlashPlayer();
    // A record of a test configuration (also its application id); all own fields are copied from
    // another flash runner record.
    explicit AppFlashPlayer(const QString& testConfigId, const QViApplication* other = nullptr);

    // ---- own fields ----
    QString genFile;          // as stored: relative to getApplicationFolder(false), or absolute
    QString senthikPath;      // the folder of the SENTHIK files as stored; may be empty
    QStringList includeFiles; // names of the include lines, once each, in order of first appearance
    QStringList senthikFiles; // file names of the SENTHIK files of the folder
    quint32 flags = 0;        // kUseConFile; other bits pass through load and save unchanged

    // resolve true: the folder of the GEN file when senthikPath is empty, else senthikPath; resolve
    // false: senthikPath, or the project folder when it is empty.
    QString getApplicationFolder(bool resolve) const;
    QString getApplicationFolder() const override { return getApplicationFolder(true); }
    QString senthikFileAt(int index, int mode) const;
    QString includeFileAt(int index, int mode) const;
    // The execution value "ImageLoadFileName": a relative name lies in the application folder; a
    // name that is a folder gives an empty text.
    QString getImageLoadFileName() const;
    // Refreshes senthikFiles and includeFiles from the application folder.
    void scanSenthikFiles();

    unsigned applicationKind() const { return kApplicationKind; }
    unsigned applicationTypeBits() const override { return kApplicationKind; }
    bool acceptsApplicationKind(int kind) const override;
    bool usesConFile() const { return (flags & kUseConFile) != 0; }
    bool isRunner() const { return true; }
    bool enableModification() const { return true; }
    bool enableZur() const { return false; }
    bool enableBsd() const override { return false; }
    bool enableBoardConnections() const { return false; }
    bool enableTAPConnections() const { return false; }
    bool enableNetRanger() const { return false; }
    bool enableGeneration() const override { return false; }
    bool enableInfraGeneration() const override { return false; }
    bool enableExecution() const override { return true; }
    bool enableInfraExecution() const override { return true; }

    // ---- file names (the record interface passes yes for the absolute form) ----
    QString getFilePath() const override;
    using QVRunnerApplication::getGenFileName;
    QString getGenFileName(int mode) const override;
    QString getInfraCnnFileName(bool full) const;
    QString getErrFileName(bool full) const override;
    QString getXRefFileName(bool full) const override;
    QString getExecErrFileName(bool full) const override;

    // Rebuilds the application-file list: one entry per SENTHIK file.
    void createSenthikFileList() override;

    bool saveApplication(QDomElement& element, const QVProjectVersion& version) override;
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;

private:
    // folder name of the application folder + suffix, in the folder for the absolute form.
    QString folderNamedFile(const QString& suffix, bool full) const;
};
