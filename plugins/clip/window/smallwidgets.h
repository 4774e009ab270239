// The tool tip of the vector table and the styles that change how the window's headers and trees
// are drawn: breakpoint rows red in the table's row header, white branches in the name tree, none in
// the waves.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <QString>

class QAbstractScrollArea;
class VectorView;

// Shows, over a cell of the vector table, the cell's label and vector and the values of the label's
// nets as an HTML table; over any other view nothing.
class ViewTip : public QObject {
    Q_OBJECT
public:
    explicit ViewTip(QAbstractScrollArea* view);
    // The tip text for a viewport position and the cell's rectangle (viewport); an empty text when
    // there is nothing to show.
    QString maybeTip(const QPoint& position, QRect* cell) const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_view;
};

// The row header of the vector table: rows with a breakpoint are drawn red.
class CustomStyleHeaderVectorView : public QProxyStyle {
public:
    explicit CustomStyleHeaderVectorView(VectorView* table);
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

private:
    QPointer<VectorView> m_table;
};

// Branch lines and open/close boxes drawn in white (the name tree).
class CustomStyleRootDecoration : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

// No branch lines and no open/close boxes (the waves).
class CustomStyleRootDecorationOff : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};
