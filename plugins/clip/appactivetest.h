// The record of a vector debugger application: the base record of the application database plus
// the debugger's six settings, its labels (headers followed by their member nets and pins) and its
// vector cells. The test window loads its store from the two lists and writes it back; the host's
// board and part renames and removals change them here.
#pragma once

#include <lisvard/qvapplication.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QViDatabase;

// One entry of a label list: a label header (board name empty) or one of its members (a net of a
// board, or a device pin when terminal is set).
struct QVLabelItem {
    QString labelName;
    QString netName;
    QString boardName;
    int type = 0;
    int notation = 0;
    bool open = true;
    QColor waveColor = QColor(0, 180, 0);
    QString partName;
    QString pinId;
    QString pinNumber;
    bool terminal = false;

    bool isHeader() const { return boardName.isEmpty(); }
    bool operator==(const QVLabelItem&) const = default;
};
using QVLabelItemList = QList<QVLabelItem>;

// One vector cell: the bits of one label at one vector, one character per member in member order.
struct QVVectorItem {
    QString vectorNumber;
    QString labelName;
    int type = 0;
    QString vectorData;
    int direction = 0;
    int row = 0;
    int col = 0;

    bool operator==(const QVVectorItem&) const = default;
};
using QVVectorItemList = QList<QVVectorItem>;

class AppActiveTest : public QVApplication {
    Q_OBJECT
public:
    // Application type bits of a vector debugger application.
    static constexpr unsigned kTypeMask = 0x10020;
    // Reason given with the lowest save version (the short project names of the labels).
    static constexpr int kMinimalSaveReason = 0x200;

    AppActiveTest();
    // A record of test configuration id; a vector debugger source lends its settings and shares its
    // two lists (copied on the first write of either record).
    AppActiveTest(const QString& id, const QViApplication* source);
    ~AppActiveTest() override;

    // ---- settings ----
    int vectorCount() const { return m_vectorCount; }
    void setVectorCount(int count) { m_vectorCount = count; }
    int usedLabelCount() const { return m_usedLabels; }
    void setUsedLabelCount(int count) { m_usedLabels = count; }
    bool compare() const { return m_compare; }
    void setCompare(bool on) { m_compare = on; }
    bool autoRestart() const { return m_autoRestart; }
    void setAutoRestart(bool on) { m_autoRestart = on; }
    bool showLabelView() const { return m_showLabelView; }
    void setShowLabelView(bool on) { m_showLabelView = on; }
    int stepSize() const { return m_stepSize; }
    void setStepSize(int size) { m_stepSize = size; }

    // ---- the two lists ----
    const QVLabelItemList& labelItems() const { return m_labels; }
    const QVVectorItemList& vectorItems() const { return m_vectors; }
    void clearVectorList() { m_vectors.clear(); }
    void appendVectorItem(const QVVectorItem& item) { m_vectors.append(item); }
    void clearLabelList() { m_labels.clear(); }
    void appendLabelItem(const QVLabelItem& item) { m_labels.append(item); }

    // ---- record operations ----
    unsigned typeMask() const { return kTypeMask; }
    unsigned applicationTypeBits() const override { return typeMask(); }
    // True when the mask has no bit outside typeMask().
    bool acceptsTypeMask(int mask) const;
    bool acceptsApplicationKind(int kind) const override { return acceptsTypeMask(kind); }
    void clearTestFiles() override;
    // The base data, then (unless saved for production) the settings, labels and vectors in the long
    // or the short name set of the version.
    bool saveApplication(QDomElement& element, const QVProjectVersion& version) override;
    // The base data, then the elements of either form; nothing in them can fail the load.
    bool loadApplication(const QDomElement& element, const QVProjectVersion& version) override;
    bool postLoadCheck(const QVProjectVersion& version) override;
    // Writes the VDF file; the contents count as up to date only when it was written.
    bool generateApplication() override;
    bool enableGeneration() const override { return false; }
    bool enableInfraGeneration() const override;
    bool enableExecution() const override;
    bool enableInfraExecution() const override { return getBoardCount() > 0; }
    bool isActiveTest() const override { return true; }
    bool isTestAndControl() const override { return true; }
    // Below project version 5.0.0.0.0 asks for that version with reason kMinimalSaveReason.
    void getMinimalSaveVersion(quint64& version, int& reason) const override;

    // ---- host changes (true when the record changed) ----
    // Positions whose new id is empty were removed.
    bool removeBoards(QViDatabase* database, const QStringList& oldIds, const QStringList& newIds);
    bool renameBoards(QViDatabase* database, const QStringList& oldIds, const QStringList& newIds);
    bool removeParts(QViDatabase* database, const QStringList& boards, const QStringList& oldNames,
                     const QStringList& newNames);
    bool renameParts(QViDatabase* database, const QStringList& boards, const QStringList& oldNames,
                     const QStringList& newNames);
    bool renameBoard(const QString& oldId, const QString& newId);
    bool removeBoard(const QString& boardId);
    bool renamePart(const QString& boardId, const QString& oldPart, const QString& newPart);
    bool removePart(const QString& boardId, const QString& part);
    // Deletes the characters at the positions from the item's data; see the source for the cases
    // that leave it.
    static bool removeVectorColumns(QVVectorItem& item, const QList<int>& positions);
    // Fills part name, pin number and pin id of a net member from the design board when its net
    // ends at one device pin (flag 0x20).
    void completeNetItem(QViDatabase* database, QVLabelItem& item) const;

    // The members of a label that lie on a board (and part, when part is not null): the index of the
    // first in the label list (-1: none), their bit positions, and whether every member matched.
    struct MemberMatch {
        int first = -1;
        QList<int> positions;
        bool all = true;
        bool found() const { return first >= 0; }
    };
    MemberMatch findMembers(const QString& labelName, const QString& boardId, const QString* part = nullptr) const;

private:
    // The pin id of a part's pin on a board (the first board for an empty name), from the host's
    // design board; empty when unknown.
    QString pinIdOnBoard(const QString& boardName, const QString& part, const QString& pinNumber) const;
    // Removes the vector cells and label items of members that match (board, optional part).
    bool removeMembers(const QString& boardId, const QString* part);
    // The label name after a part rename, by the rule of the member kind.
    QString partRename(const QString& name, bool terminal, const QString& oldPart, const QString& newPart,
                       bool chainOnly) const;

    int m_vectorCount = 0;
    int m_usedLabels = 0;
    bool m_compare = false;
    bool m_autoRestart = false;
    bool m_showLabelView = true;
    int m_stepSize = 40;
    QVLabelItemList m_labels;
    QVVectorItemList m_vectors;
};
