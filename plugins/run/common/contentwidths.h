#pragma once
// Widgets that show their contents whole: the device trees of the generation pages, the device
// lists of the details dialogs and their small buttons take the room their contents ask for,
// whatever their window's default size and font, so that the engineer reads every board and
// device name.
class QListView;
class QPushButton;
class QSize;
class QTreeView;

// Sizes the tree's columns to their titles and items (the last one not stretched past that) and
// keeps the tree at least as wide as all of them with a vertical scroll bar beside, so that no
// column is cut at the tree's visible edge. Run again whenever the items change.
void keepTreeColumnsWhole(QTreeView* tree);

// Keeps each list at least as wide as the widest item of any of them (items move between them)
// with a vertical scroll bar beside. Run again whenever the items change.
void keepListItemsWhole(QListView* first, QListView* second = nullptr);

// Keeps a small button (the "..." beside a file field) at most this size, grown only as far as its
// text needs in the button's font (a larger font, a higher scale).
void keepSmallButtonWhole(QPushButton* button, const QSize& maximum);
