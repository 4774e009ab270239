// Labels and their nets: the items of a test window's label tree, which are also the store's labels,
// the vector table's columns and the wave rows; and the detached copies of their values (the
// expected data).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTreeWidgetItem>

#include <memory>
#include <vector>

class AtNet;

// Directions of a label or net.
enum LabelDirection { DirectionUnknown = 0, DirectionInput = 1, DirectionOutput = 2, DirectionBidirectional = 3,
                      DirectionOther = 4 };

// The cached icon of a direction ("label_IN", "label_OUT", "label_IO", "label_Q").
QPixmap labelIcon(int direction);
// An image of the plug-in through the process-wide pixmap cache under key.
QPixmap cachedImage(const QString& key, const QString& imageName);
// The icon of an image of the plug-in, cached under the image's own name.
inline QIcon cachedIcon(const char* name)
{
    return QIcon(cachedImage(QLatin1String(name), QLatin1String(name)));
}

class Label : public QTreeWidgetItem {
public:
    // A top-level item of the label tree after the item after (first when null).
    Label(QTreeWidget* view, QTreeWidgetItem* after);

    QString name() const { return text(0); }

    // Rebuilds nets from the children and derives the direction and icon.
    void refreshNets();
    // Takes item out of nets (not out of the tree); the last remaining net decides the direction.
    void removeNet(AtNet* item);
    void appendVectors(int count);
    bool removeVector(int index);
    // A '0' at index in every net; the values from there move down one.
    void insertVector(int index);
    AtNet* findNet(const QString& netName, const QString& board) const;
    int netIndex(const QString& netName, const QString& board) const;
    bool hasNetOnBoard(const QString& board) const;
    // Positions of the nets on board; true when there is one; all tells whether every net is on it
    // (true for a label without nets).
    bool netsOnBoard(const QString& board, bool& all, QList<int>* positions = nullptr) const;
    // The name after a board rename: "X_<old>" becomes "X_<new>"; the item text is not changed.
    QString nameAfterBoardRename(const QString& oldBoard, const QString& newBoard) const;
    void startRename(int column);
    void setDirection(int direction);

    int notation = 0;
    QList<AtNet*> nets;
    bool inTable = false;
    int direction = DirectionUnknown;
    bool inWaves = false;
    int hadBidirectionalNet = 0;
    QColor waveColor = QColor(0, 180, 0);
};

class AtNet : public QTreeWidgetItem {
public:
    // The first child of label.
    explicit AtNet(Label* label);
    // A child of label after the child after.
    AtNet(Label* label, QTreeWidgetItem* after);

    QString name() const { return text(0); }
    QString board() const { return text(1); }
    Label* label() const;

    void appendVectors(int count);
    // Erases the value at index when there is one; true in every case.
    bool removeVector(int index);
    // A '0' at index (0 to the value count); the values from there move down one.
    void insertVector(int index);
    // The character at index ('0' for a stored character that is no value character); 0xFF past the
    // values.
    char value(int index) const;
    void setValue(int index, char c);
    bool isOnBoard(const QString& board) const { return text(1) == board; }
    // For a net item: part, pin number and pin id from the host's design board when the net ends at
    // one device pin.
    void fillPinInfo();

    QString partName;
    QString pinId;
    QString pinNumber;
    int direction = DirectionUnknown;
    QByteArray values;
    int valueCount = 0;
    QColor waveColor = QColor(0, 180, 0);
    bool isPin = false;
};

// The values of one net of a label copy.
class CNet {
public:
    CNet(const QString& name, const QString& board) : name(name), board(board) {}
    void appendValue(char c) { values.append(c); }
    // As AtNet::value: '0' for a character that is no value character, 0xFF past the values.
    char value(int index) const;

    QString name;
    QString board;
    QByteArray values;
};

// A detached copy of one label's values.
class CLabel {
public:
    CLabel(const QString& name, const Label* label);
    virtual ~CLabel();
    CLabel(const CLabel&) = delete;
    CLabel& operator=(const CLabel&) = delete;

    CNet* findNet(const QString& netName) const;

    QString name;
    std::vector<std::unique_ptr<CNet>> nets;
};
