// The default prompter of the widget build: Qt's own dialogs.
#include "qvprompter/prompter.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon boxIcon(QVPrompter::Icon icon)
{
    switch (icon) {
    case QVPrompter::Information:
        return QMessageBox::Information;
    case QVPrompter::Warning:
        return QMessageBox::Warning;
    case QVPrompter::Critical:
        return QMessageBox::Critical;
    case QVPrompter::Question:
        return QMessageBox::Question;
    case QVPrompter::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

// Holds no state, so one object can serve every caller. Each method runs a modal dialog and
// returns only once it is closed, so it needs a QApplication and the GUI thread.
class DialogPrompter : public QVPrompter {
public:
    int message(QWidget* parent, Icon icon, const QString& caption, const QString& text, int buttons,
                int defaultButton) override
    {
        // The cast needs no table, as Button uses Qt's own values: Yes | No is 0x4000 | 0x10000 =
        // 0x14000 on both sides.
        QMessageBox box(boxIcon(icon), caption, text, QMessageBox::StandardButtons(buttons), parent);
        if (defaultButton)
            box.setDefaultButton(QMessageBox::StandardButton(defaultButton));
        // Naming the escape button makes Esc and the window's close button give the same answer as
        // the other prompters; for Ok | Close that is Close.
        const int escape = escapeButton(buttons, defaultButton);
        if (escape)
            box.setEscapeButton(QMessageBox::StandardButton(escape));
        const int r = box.exec();
        return r == QMessageBox::NoButton ? escape : r;
    }
    int choice(QWidget* parent, Icon icon, const QString& caption, const QString& text, const QStringList& buttonTexts,
               int defaultIndex, int escapeIndex) override
    {
        QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, parent);
        QList<QAbstractButton*> made;
        for (const QString& t : buttonTexts)
            made.append(box.addButton(t, QMessageBox::ActionRole));
        // An index outside the list, such as -1, sets no default button.
        if (defaultIndex >= 0 && defaultIndex < made.size())
            box.setDefaultButton(static_cast<QPushButton*>(made[defaultIndex]));
        if (escapeIndex >= 0 && escapeIndex < made.size())
            box.setEscapeButton(made[escapeIndex]);
        box.exec();
        // With buttons added by text, the value of exec() is not an index, so the clicked button
        // is looked up in made, which keeps the order of buttonTexts. No match gives -1 and so
        // escapeIndex.
        const int index = static_cast<int>(made.indexOf(box.clickedButton()));
        return index < 0 ? escapeIndex : index;
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, start, filter);
    }
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter) override
    {
        return QFileDialog::getOpenFileNames(parent, caption, start, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, start, filter);
    }
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, start);
    }
    QString text(QWidget* parent, const QString& caption, const QString& label, const QString& defaultText,
                 bool* ok) override
    {
        return QInputDialog::getText(parent, caption, label, QLineEdit::Normal, defaultText, ok);
    }
    quint32 color(QWidget* parent, quint32 initial, const QString& caption, bool* ok) override
    {
        // A cancelled dialog returns an invalid colour. Only *ok tells that apart from fully
        // transparent black, which is 0 too.
        const QColor chosen = QColorDialog::getColor(QColor::fromRgba(initial), parent, caption);
        if (ok)
            *ok = chosen.isValid();
        return chosen.isValid() ? chosen.rgba() : 0;
    }
};

} // namespace

// External linkage is needed because prompter.cpp calls this. That file leaves out its own
// definition only when QVPROMPTER_WITH_WIDGETS is set, so a build with both must set it.
QVPrompter* qvDefaultPrompter()
{
    static DialogPrompter prompter;
    return &prompter;
}
