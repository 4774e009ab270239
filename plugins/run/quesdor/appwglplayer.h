// The application record of the WGL player (AppWGLPlayer): the WGL file the player runs, stored
// relative to the project folder or absolute, and a number kept for the project XML ("Extra").
#pragma once

#include <lisvard/qvapplication.h>

#include <QString>

class AppWGLPlayer : public QVApplication {
    Q_OBJECT
public:
    enum PathMode { ShortName = 0, AbsolutePath = 1, StoredPath = 2 };
    static constexpr unsigned kApplicationKind = 0x40008;

    AppWGLPlayer();
    // A record of the test configuration; a source AppWGLPlayer gives its WGL file and extra.
    AppWGLPlayer(const QString& testConfigId, const QViApplication* source);

    QString wglFile;
    int extra = 0;

    // The WGL file by mode: null when none; short: the stored path when relative, the file name
    // when absolute; absolute: under the project folder when relative; stored: as stored.
    QString getWglFileName(int mode) const;
    // The WGL file's folder: null when none; absolute false gives the project folder for a relative
    // file.
    QString getWglDirPath(bool absolute) const;

    unsigned applicationTypeBits() const override { return kApplicationKind; }
    bool acceptsApplicationKind(int kind) const override
    {
        return (static_cast<unsigned>(kind) & ~kApplicationKind) == 0;
    }
    bool enableGeneration() const override { return false; }
    bool enableInfraGeneration() const override { return false; }
    bool enableExecution() const override { return true; }
    bool enableInfraExecution() const override { return false; }
    bool enableBsd() const override { return false; }
    bool enableModification() const { return true; }
    bool enableZur() const { return false; }
    bool enableBoardConnections() const { return false; }
    bool enableTAPConnections() const { return false; }
    bool isPlayer() const { return true; }
    // The record keeps no SENTHIK files.
    void createSenthikFileList() override { setSenthikFileList({}); }

    bool saveApplication(QDomElement& element, const QVProjectVersion& version) override;
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
};
