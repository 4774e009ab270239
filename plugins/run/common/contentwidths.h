#pragma once
// Item views and small buttons that show their contents whole within a screen: the device trees of
// the target pages, the device lists of the details dialogs, the element pages' lists and the pin
// tables take the room their contents ask for, whatever their window's default size and font, up to
// a width that keeps their window on a usual screen; past it a long text is elided where it lacks
// room and shows whole as its tip. One rule for every plug-in that shows board and device names.
class QAbstractItemView;
class QListView;
class QPushButton;
class QSize;
class QTreeView;

// The widest that a device tree or list asks to be for its contents: two of them side by side, with
// their buttons and their dialog's frame, stay within a 1920 pixel wide screen.
inline constexpr int kQvWidestList = 760;

// Keeps the columns of a tree or table within its visible width, now and whenever that width
// changes: each column gets at least its title's width, and what is left goes to the columns whose
// contents need more (their size hint, or what qvWantColumnWidth asked for), in proportion to what
// they need; a stretched column takes the rest. Long names never push a column title past the
// view's edge: texts beyond their column are elided and show whole as their tips (the view says so
// with the property "elidesText", which the layout check reads). With widest, the view asks for the
// width its columns want, up to widest pixels.
void qvFitColumnsToView(QAbstractItemView* view, int widest = 0);
// Asks for a column at least this wide (contents that the view's size hint does not know of, as
// choice cells); the columns are fitted again once the event loop runs.
void qvWantColumnWidth(QAbstractItemView* view, int column, int width);

// Sizes the tree's columns to their titles and items and keeps the tree as wide as all of them with
// a vertical scroll bar beside, up to kQvWidestList pixels, so that no column is cut at the tree's
// visible edge; past that the columns are fitted into the tree (qvFitColumnsToView). Run again
// whenever the items change.
void keepTreeColumnsWhole(QTreeView* tree);

// Keeps each list as wide as the widest item of any of them (items move between them) with a
// vertical scroll bar beside, up to kQvWidestList pixels; an item longer than that is elided at the
// list's visible edge and shows whole as its tip. Run again whenever the items change.
void keepListItemsWhole(QListView* first, QListView* second = nullptr);

// Keeps a small button (the "..." beside a file field) at most this size, grown only as far as its
// text needs in the button's font (a larger font, a higher scale).
void keepSmallButtonWhole(QPushButton* button, const QSize& maximum);
