// The flash runner's execution dialog: the instrument (a flash programmer), the flash operation (a
// built-in image operation or one of the application's SENTHIK files), the image file with its
// format, checksum and address range, and the execution options. It keeps the flash programmer's
// command line up to date, stores everything as execution settings of the application, and
// converts Intel hexadecimal and S-record images into binary files before a run.
#pragma once

#include "appflashplayerexecform.h"
#include "flashcommandline.h"

#include <qvappdlgids.h>
#include <qvframework/qviapplication.h>

#include <QMap>
#include <QString>

class QVOperShowChoices;
struct EngineMessage;

class AppFlashPlayerExecDlg : public appFlashPlayerexecform, public QVAppDlgIds {
    Q_OBJECT
public:
    // choices: the plug-in object's "Oper" and "Show" lists, which the dialog fills (may be null).
    AppFlashPlayerExecDlg(QVOperShowChoices* choices, QWidget* parent, const char* name, bool modal, int flags,
                          QViInstrument* instruments, QViApplication* application, bool infrastructure,
                          QVSettingsMap* settings);
    ~AppFlashPlayerExecDlg() override;

    // ---- QVAppDlg ----
    void updateIOPinsPage() override;
    void updateCommandLine() override;
    void widgetsToSettings() override;
    void settingsToWidgets() override;
    QString senthikFile() override { return m_senthikFile; }
    void setSenthikFile(const QString& text) override { m_senthikFile = text; }
    QString commandText() override;
    QString workingDir() override;
    void load() override;
    void save() override;
    void setCaption(const QString& text) override { setWindowTitle(text); }
    int exec() override { return QDialog::exec(); }

    // ---- fields the run sets ----
    // The folder the programmer runs in, cleaned and with native separators.
    void setWorkingDir(const QString& path);
    void setConFile(const QString& name) { m_conFile = name; }
    void setApplicationDir(const QString& folder) { m_applicationDir = folder; }
    QString flashOperation() const { return m_flashOperation; }
    QString lastCommandLine() const { return m_lastCommandLine; }

    // Converts the image file when the chosen operation needs a binary image that the file is not:
    // 0 when nothing had to be converted or the conversion succeeded, else -1 or the converter's code.
    int convertImageFile();
    // The image name made absolute against the application folder; null without record or name, or
    // when it names a folder.
    QString resolveImagePath(QViApplication* record, const QString& name) const;
    static QString plainFilePath(const QString& path);

    // The message callback handed to the converter: one line on the host log page "Output".
    static int onToBinMessage(void* userData, const EngineMessage* message);

    // ---- the form's slots ----
    void OnOK() override;
    void OnCancel() override { done(0); }
    void OnFreqExt() override { done(0); }
    void OnInstrument() override;
    void OnProperties() override;
    void OnOptions() override;
    void OnShowCommand() override;
    void OnShowOutput() override;
    void OnFlashOperation() override;
    void OnImageFileName() override;
    void OnImageFormat() override;
    void OnBrowseImageFile() override;
    void OnBrowseAFA() override;
    void OnCalcCRC() override;
    void OnCalcSize() override;
    void OnForceACE() override;
    void OnFreqCombo() override;
    void OnFreqSlider(int value) override;
    QV_EXEC_DLG_OPTION_SLOTS(rebuild(), rebuild(false))
    void OnInfraOperation() override { rebuild(false); }
    void OnInternal() override { rebuild(); }
    void OnExternal() override { rebuild(); }
    void OnUseGang() override { rebuild(); }
    void OnGang() override { rebuild(); }
    void OnPrecompiled() override { rebuild(); }
    void OnVerbose() override { rebuild(); }
    void OnMode() override { rebuild(); }
    void OnShow() override { rebuild(); }
    void OnFreqSet() override { rebuild(); }
    void OnUnitByte() override { rebuild(); }
    void OnUnitWord() override { rebuild(); }
    void OnStartAddress() override { rebuild(); }
    void OnLength() override { rebuild(); }
    void OnTargetAddress() override { rebuild(); }
    void OnTargetEqStartAddress() override { rebuild(); }
    void OnFileOffset() override { rebuild(); }
    void OnAwPod() override { rebuild(); }

    // The instrument was chosen: handle, executable, first-run defaults, TAPs, pages, operations.
    void updateInstrument();
    // Fills "Flash Operation:" for the instrument and the record.
    void fillOperations();
    // ACE mode: the instrument lacks feature 0x80000, or "Force ACE Operation" is checked.
    bool aceMode() const;

    // The chosen operation: its built-in code (0 none), its application file (null none) and
    // whether it is an image variant.
    int imageOperationCode() const;
    const QVApplicationFile* operationFile() const { return m_operationFiles.value(FlashOperation->currentText()); }
    bool isImageVariant() const;
    // A saving operation: built-in code 4, or an application file of type 7.
    bool savingOperation() const;
    int formatCode() const { return m_imageFormats.value(ImageFormat->currentText(), 0); }

    // Texts and maps built at construction.
    QMap<QString, int> showChoices;

    int instrumentHandle = 0;
    QString executableIndex;
    int maxTaps = 4;
    bool infraMode = false;
    QViInstrument* instruments = nullptr;
    QViApplication* application = nullptr;

private:
    bool feature(int bit) const;
    // The reaction of most slots: the I/O pins page and the command line, once the dialog is ready.
    void rebuild(bool ioPinsPage = true);
    // Sets the "File Name:" text without the reactions of a user's edit.
    void setImageName(const QString& name);
    // Remembers name as the image of format code (its converted name too).
    void rememberImage(int code, const QString& name);
    void reportToOutput(const QString& text);
    void updateOperationDescription();

    QVOperShowChoices* m_choices = nullptr;
    QString m_senthikFile, m_conFile,
        m_workingDir, m_applicationDir;
    QString m_flashOperation, m_mode, m_show, m_infraOperation;
    QString m_imageLoadFileName, m_imageSaveFileName;
    QString m_binaryImageFile, m_intelHexImageFile, m_srecordImageFile;
    QString m_intelHexBinFile, m_srecordBinFile;
    QString m_lastCommandLine;
    QString m_warnedRefused; // the refused name last warned about: one warning per change
    bool m_loadingImageName = false;
    bool m_settingImageName = false;
    bool m_notImageOperation = false;
    bool m_showing = false;
    bool m_crcTyped = false; // "CRC value:" was typed, not computed from the image file
    bool m_clockFollowing = false;
    QMap<QString, int> m_imageOperations;
    QMap<QString, int> m_tapStates;
    QMap<QString, int> m_imageFormats;
    QMap<QString, QString> m_formatLetters;
    QMap<QString, const QVApplicationFile*> m_operationFiles;
};
