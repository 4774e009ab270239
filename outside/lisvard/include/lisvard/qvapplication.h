// The application record of the application database library: the per-application data of a
// project (identity, execution parameters, file names, up-to-date state) that plug-ins keep and
// that the project-build library and plug-ins subclass.
//
// This stand-in generates nothing. What generation and the up-to-date queries answer is set by
// the record's script (setScript, or the <Script> and <State> elements of its XML), so that every
// path of a caller can be reached.
#pragma once

#include <qvframework/qviapplication.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#define LISVARD_EXPORT __attribute__((visibility("default")))

class QVNetIdentifier;
class QVApplication;

// The design facts of one net: a state, a signal type (1 power, 2 ground, 8 and 9 not used) and the
// controllability counters, a row of 32-bit words of which word 0 holds four flag bytes.
struct LISVARD_EXPORT QVNetDesign {
    int state = 0;
    int signalType = 0;
    QList<qint32> controllability;
};

// The controllability counters of a group of connected nets (words 0 to 20).
struct LISVARD_EXPORT QVControlabilityInfo {
    qint32 words[21] = {};
};

// What the records ask of the project they belong to. The host installs one per process.
class LISVARD_EXPORT QVRecordHost {
public:
    virtual QString projectPath() = 0;
    virtual QStringList boardIds() = 0;
    virtual int board(const QString& boardId, QViBoard** out) = 0;
    virtual QStringList netAliases(const QString& netId) = 0;
    virtual bool netReachedByScan(const QVNetIdentifier& net) = 0;
    // What the design says about a net (its state, signal type and controllability counters);
    // false when the host knows no such net.
    virtual bool netDesign(const QVNetIdentifier& net, QVNetDesign& out)
    {
        (void)net;
        (void)out;
        return false;
    }
    virtual void recordUpdated(QViApplication* record) = 0;
    virtual void recordMessage(QViApplication* record, bool error, const QString& text) = 0;
    // A note of a record (emitInfo); hosts that keep no notes ignore it.
    virtual void recordInfo(QViApplication* record, const QString& text)
    {
        (void)record;
        (void)text;
    }

protected:
    ~QVRecordHost() = default;
};

// The scripted answers of a record.
struct LISVARD_EXPORT QVRecordScript {
    // Up-to-date state.
    bool statusUpToDate = true;
    bool baseUpToDate = true;
    bool contentsUpToDate = true;
    bool tapConUpToDate = true;
    // Whether the operations succeed. A successful operation brings its state up to date:
    // updateInfraStructureOnly -> status; updateApplication -> status and base;
    // generateApplication and generateContents -> contents; updateTapCon -> TapCon.
    bool infraSucceeds = true;
    bool updateSucceeds = true;
    bool generateSucceeds = true;
    bool contentsSucceeds = true;
    bool tapConSucceeds = true;
    // Options.
    bool projectApplication = false;
    bool bsd = false;
    bool infraBsd = false;
    bool parallelIO = false;
    bool flyingProbe = false; // hasParallelIOFlyingProbeTest
    bool vora = false;        // hasVoraFunctionality
    bool generation = true;
    bool infraGeneration = true;
    bool execution = true;
    bool infraExecution = true;
    bool strictModeDefault = false;
    // Application type bits answered by isApplicationType (0: the class's own bits).
    unsigned typeBits = 0;
    // Boards described only by their scan chain (isBoardChainOnly), by board id.
    QStringList chainOnlyBoards;
    // The file that writeVdfFile copies to the record's VDF file (relative: in the project folder;
    // empty: an empty VDF file is written), and whether writing succeeds.
    QString vdfFixture;
    bool vdfSucceeds = true;

    bool operator==(const QVRecordScript&) const = default;
};

class LISVARD_EXPORT QVApplication : public QObject, public QViApplication {
    Q_OBJECT
public:
    // A record of test configuration testConfigId (also its application id), in no test
    // configuration yet; a copy of the template's content when one is given.
    explicit QVApplication(const QString& testConfigId = QString(), const QViApplication* templ = nullptr);
    ~QVApplication() override;

    static void setRecordHost(QVRecordHost* host);
    static QVRecordHost* recordHost();
    // Records alive in the process (a test can check that every record was disposed of).
    static int liveRecords();

    // QViUnknown: the record starts with one reference, its creator's.
    void addRef() override;
    void release() override;
    QViResult queryInterface(const QString& name, void** out) override;
    int refCount() const { return m_refCount; }

    // The test configuration that holds the record (set by the configuration, not counted).
    void attachTestConfiguration(QViTestConfiguration* configuration);
    QViTestConfiguration* testConfiguration() const { return m_testConfiguration; }

    const QVRecordScript& script() const { return m_script; }
    void setScript(const QVRecordScript& script) { m_script = script; }
    // How often an operation ran ("updateApplication", "generateApplication", ...).
    int operationCount(const QString& operation) const { return m_operations.value(operation); }

    QString getApplicationId() const override { return m_applicationId; }
    QString getTestConfigId() const override { return m_testConfigId; }
    void setApplicationId(const QString& id) override;
    QString getProjectPath() const override;
    bool isProjectApplication() const override { return m_script.projectApplication; }
    QString getClassName() const override;
    int getTestConfigJTi(QViTestConfiguration** out) override;
    int getTestConfigQVi(QViTestConfiguration** out) { return getTestConfigJTi(out); }

    bool isApplicationType(int typeBit) const override;
    bool acceptsApplicationKind(int kind) const override;
    // The application type bits of the record class.
    virtual unsigned applicationTypeBits() const { return 0; }

    bool isStatusUpToDate() const override { return m_script.statusUpToDate; }
    bool isBaseUpToDate() const override { return m_script.baseUpToDate; }
    bool isContentsUpToDate() const override { return m_script.contentsUpToDate; }
    bool isTapConUpToDate() const override { return m_script.tapConUpToDate; }
    bool updateApplication() override;
    bool updateInfraStructureOnly() override;
    bool updateTapCon() override;
    bool generateApplication() override;
    bool generateContents() override;
    void setContentsUpToDate(bool upToDate) override;
    void setGenerateInfraOnly(bool infraOnly) override { m_generateInfraOnly = infraOnly; }
    bool generateInfraOnly() const { return m_generateInfraOnly; }
    void emitUpdateEvent(bool flag) override;
    void emitError(const QString& text) override;
    void emitWarning(const QString& text) override;
    // A note to the host (neither error nor warning).
    void emitInfo(const QString& text);

    QString execParamValue(const QString& key) const override { return m_params.value(key); }
    void setExecParamValue(const QString& key, const QString& value) override;
    QStringList execParamKeys() const override { return m_params.keys(); }
    const QMap<QString, QString>& execParams() const { return m_params; }

    QString getFilePath() const override;
    QString getApplicationFolder() const override;
    QString getFileBase(bool full) const override;
    QString getGenFileName(bool full) const override { return fileName(QStringLiteral(".gen"), full); }
    QString getSenthikFileName(bool full) const override { return fileName(QStringLiteral(".sent"), full); }
    QString getConFileName(bool full) const override { return fileName(QStringLiteral(".con"), full); }
    QString getXRefFileName(bool full) const override { return fileName(QStringLiteral(".xref"), full); }
    QString getInfraXRefFileName(bool full) const override
    {
        return m_fileNames.contains(QStringLiteral("infraxref")) ? fileName(QStringLiteral(".infraxref"), full)
                                                                  : fixedName(QStringLiteral("infra.xref"), full);
    }
    QString getIocFileName(bool full) const override { return fileName(QStringLiteral(".ioc"), full); }
    QString getIoxFileName(bool full) const override { return fileName(QStringLiteral(".iox"), full); }
    QString getOptFileName(bool full) const override { return fileName(QStringLiteral(".opt"), full); }
    QString getDicFileName(bool full) const override { return fileName(QStringLiteral(".dic"), full); }
    QString getSdfFileName(bool full) const override { return fileName(QStringLiteral(".sdf"), full); }
    QString getSlfFileName(bool full) const override { return fileName(QStringLiteral(".slf"), full); }
    QString getAdxFileName(bool full) const override { return fileName(QStringLiteral(".adx"), full); }
    QString getVdfFileName(bool full) const override { return fileName(QStringLiteral(".vdf"), full); }
    QString getErrFileName(bool full) const override { return fixedName(QStringLiteral("error.err"), full); }
    QString getExecErrFileName(bool full) const override { return fixedName(QStringLiteral("exec.err"), full); }
    QString getInfraErrFileName(bool full) const override { return fixedName(QStringLiteral("infra.err"), full); }
    // Sets the file of a kind ("gen", "sent", "con", "xref", "infraxref", "ioc", "iox", "opt", "dic",
    // "sdf", "slf", "adx", "vdf") in place of its default name: a relative name lies in the
    // application folder, an absolute name stays; an empty name leaves the application without
    // that file (its getter answers an empty text). resetFileName gives the default back.
    void setFileName(const QString& kind, const QString& name);
    void resetFileName(const QString& kind);
    const QVApplicationFileList& getSenthikFileList() const override { return m_senthikFiles; }
    void setSenthikFileList(const QVApplicationFileList& files);
    void createSenthikFileList() override;
    bool createFileStructure() override;
    QString extractGenericFileNameFromFile(const QString& path, const QString& extension) const override;
    QString convertFileNameAtLoadToAbsolutePathOldStyle(const QString& name) const override;
    QString convertFileNameRelativeProjectPathToRelativeApplicationPath(const QString& name) const override;
    QString convertFileNameAtArchiveToRelativeApplicationPath(const QString& name) const override;
    // Loads: a name relative to the project folder becomes absolute; an absolute name stays; both
    // cleaned; empty stays empty.
    QString convertFileNameAtLoadRelativeProjectPathToAbsolutePath(const QString& name) const;
    // The command-execution context that the record hands to outside readers for their messages.
    // This stand-in keeps none: null (the readers then report nowhere).
    void* getCmd() const { return nullptr; }
    // Archive saves: a relative name is taken in the application folder (getApplicationFolder), an
    // absolute one stays; the result is cleaned, with native separators; empty stays empty.
    QString convertFileNameAtArchiveToAbsolutePath(const QString& name) const;
    // Archive saves: a name inside the project folder becomes relative to it; an absolute name
    // outside it becomes its file name alone (the archive keeps it beside the project); a relative
    // name stays.
    QString convertFileNameAtArchiveToRelativeProjectPath(const QString& name) const;
    // The name of path with its extension replaced by extension, in path's folder ("sub/b.gen", "con"
    // -> "sub/b.con"); empty for an empty path.
    QString extractFileNameFromFile(const QString& path, const QString& extension) const;
    // The infrastructure file of that kind in path's folder ("sub/b.gen", "err" -> "sub/infra.err");
    // empty for an empty path.
    QString extractInfraFileNameFromFile(const QString& path, const QString& extension) const;
    // The file of a folder named after the folder: "<folder>/<last component>.<extension>" with
    // native separators; empty for an empty folder or one without a name.
    QString extractGenericFileNameFromPath(const QString& folder, const QString& extension) const;

    bool enableBsd() const override { return m_script.bsd; }
    bool enableInfraBsd() const override { return m_script.infraBsd; }
    bool hasParallelIOTest() const override { return m_script.parallelIO; }
    bool hasParallelIOFlyingProbeTest() const override { return m_script.flyingProbe; }
    bool hasVoraFunctionality() const override { return m_script.vora; }
    bool enableGeneration() const override { return m_script.generation; }
    bool enableInfraGeneration() const override { return m_script.infraGeneration; }
    bool enableExecution() const override { return m_script.execution; }
    bool enableInfraExecution() const override { return m_script.infraExecution; }
    bool getStrictMode() const override { return m_strictMode; }
    bool getStrictModeDefault() const override { return m_script.strictModeDefault; }
    void setStrictMode(bool on) override { m_strictMode = on; }

    // Writes one <Record> child into element (execution parameters, state, script, SENTHIK files
    // and what subclasses add through saveContent). loadApplication reads it back; false when the
    // element holds no <Record> or it belongs to another record class.
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool saveApplication(QDomElement& element, const QVProjectVersion& version) override;

    // True when the board is described only by its scan chain: its id is among the script's
    // chainOnlyBoards (exact comparison).
    virtual bool isBoardChainOnly(const QString& boardId) const;

    // Removes the files that a generation writes; the stand-in writes none but the VDF file, which
    // record classes that write it remove themselves. Counted.
    virtual void clearTestFiles();
    // Writes the VDF file (getVdfFileName(true)) from the script's fixture; false when the script
    // says so or the file cannot be written.
    virtual bool writeVdfFile();
    void setSpeedupPowerGroundAnalysis(bool on);
    bool speedupPowerGroundAnalysis() const { return m_speedupPowerGround; }
    // Tells the host how a generation ended (recorded as a message of the record).
    void emitSuccess(bool success);
    // Boards of the project by index and id; -1 / empty when unknown. getBoard hands the board out
    // with one reference (0), else 1.
    int getBoardIndex(const QString& boardId) const;
    QString getBoardId(int index) const;
    int getBoard(const QString& boardId, QViBoard** out) { return getBoardJTi(boardId, out); }
    // Run by the host once the whole project was loaded; the base has nothing to check (true).
    virtual bool postLoadCheck(const QVProjectVersion& version);
    // The lowest project version this record can be saved with, and why; the base asks for none and
    // leaves both unchanged.
    virtual void getMinimalSaveVersion(quint64& version, int& reason) const;
    // The chains of the project's boards as the record's chain list (board ids, in project order),
    // and the tester TAP list: one entry "TAP <n>" per chain, made anew when empty or when force
    // is set. Counted.
    void checkAndFillChainList();
    void checkAndFillTesterTapList(bool force);
    const QStringList& chainList() const { return m_chainList; }
    const QStringList& testerTapList() const { return m_testerTapList; }
    virtual bool isActiveTest() const { return false; }
    virtual bool isTestAndControl() const { return false; }

    void getBoardIdList(QStringList& list) const override;
    int getBoardJTi(const QString& boardId, QViBoard** out) override;
    int getBoardCount() const override;
    int getBoardJTi(int index, QViBoard** out) override;
    int getBoardQVi(int index, QViBoard** out) { return getBoardJTi(index, out); }
    void getNetAliasList(const QString& netId, QStringList& list) const override;
    bool netIsBScanUseConnections(const QVNetIdList& nets, bool flag, void* reserved) const override;
    // The design facts of a net, and of a group of connected nets: the first non-zero state and
    // signal type of the group, and the sum of its controllability counters. 0 (and zeroed
    // counters) for nets the project does not know.
    int getNetState(const QVNetIdentifier& net) const;
    int getNetSignalType(const QVNetIdentifier& net) const;
    int getNetStateUseConnections(const QVNetIdList& nets) const;
    int getNetSignalTypeUseConnections(const QVNetIdList& nets) const;
    void getNetControlabilityUseConnections(const QVNetIdList& nets, QVControlabilityInfo& info, bool flag1,
                                            bool flag2) const;

protected:
    // Subclasses add their own content to the <Record> element and read it back.
    virtual void saveContent(QDomElement& record) const;
    virtual bool loadContent(const QDomElement& record);
    void countOperation(const char* name) { ++m_operations[QString::fromLatin1(name)]; }
    // For a subclass whose step adds its own part to the base part: the step's result, which when
    // false leaves what the step makes not up to date, as a failed base part does (statusMade for
    // updateInfraStructureOnly, baseMade for updateApplication, contentsMade for generateApplication
    // and generateContents).
    bool statusMade(bool made) { m_script.statusUpToDate = m_script.statusUpToDate && made; return made; }
    bool baseMade(bool made) { m_script.baseUpToDate = m_script.baseUpToDate && made; return made; }
    bool contentsMade(bool made) { m_script.contentsUpToDate = m_script.contentsUpToDate && made; return made; }

protected:
    // A named file of the record: the name set for its kind (the extension without its dot), else
    // the file base with the extension; full: in the application folder.
    QString fileName(const QString& extension, bool full) const;

private:
    QString fixedName(const QString& name, bool full) const;

    int m_refCount = 1;
    QString m_applicationId;
    QString m_testConfigId;
    QViTestConfiguration* m_testConfiguration = nullptr;
    QMap<QString, QString> m_params;
    QVRecordScript m_script;
    QVApplicationFileList m_senthikFiles;
    QStringList m_chainList;
    QStringList m_testerTapList;
    QMap<QString, QString> m_fileNames; // kind -> name set in place of the default
    bool m_strictMode = false;
    bool m_generateInfraOnly = false;
    bool m_speedupPowerGround = true;
    QMap<QString, int> m_operations;
};

// Reads "yes"/"no" style flags as the records write them: "yes", "true", "1", "ok" and "no",
// "false", "0", "fail", in any letter case; an empty text, or any other word, gives fallback.
LISVARD_EXPORT bool qvRecordFlag(const QString& text, bool fallback);
// True for a text that qvRecordFlag reads as a flag, or an empty one.
LISVARD_EXPORT bool qvRecordFlagKnown(const QString& text);
// A flag attribute of a stored element: absent or empty gives fallback. A word that is no flag
// gives fallback too, and is noted as the reading's fault ("<State> status 'y' is not yes or no",
// with the element's line) for qvTakeRecordFlagFault: a reader of stored records refuses it.
LISVARD_EXPORT bool qvRecordFlag(const QDomElement& element, const QString& name, bool fallback);
// The first flag fault noted on this thread since the last call (empty when there was none), its
// line in *line; the note is cleared.
LISVARD_EXPORT QString qvTakeRecordFlagFault(int* line = nullptr);
LISVARD_EXPORT QString qvRecordFlagText(bool on);
