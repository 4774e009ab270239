/*
 * Looks up a dialog's controls by object name and drives a modal run to an integer result. DoModal
 * wires the buttons, lets the subclass initialise, settles the layout, then calls the host's hook
 * and saves the picture. After that it plays the script, gives up for want of a display, or waits
 * in exec. In a played run a button click goes through OnCommand as a real click would, and the
 * run closes when EndDialog is called. The script, picture path, hook and list of unanswered
 * captions are shared by all dialogs in the process.
 */
#include <dxp/dialog.h>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPixmap>
#include <cstdio>

namespace Dxp {

namespace {
QStringList g_script;
// Kept apart from g_script because an empty script still counts as one: the dialog is then played
// with no steps and ends as cancelled.
bool g_scripted = false;
QString g_grab;
std::function<void(CServerDialog &)> g_initialised;
QStringList g_unanswered;

// Whether a shown dialog can reach anybody: not on the platforms that draw off screen.
bool NoDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
} // namespace

void CServerDialog::SetScript(const QStringList &steps)
{
    g_script = steps;
    g_scripted = true;
}

void CServerDialog::SetGrabPath(const QString &path) { g_grab = path; }

void CServerDialog::SetInitialisedHook(std::function<void(CServerDialog &)> hook) { g_initialised = std::move(hook); }

QStringList CServerDialog::Unanswered() { return g_unanswered; }

CServerDialog::CServerDialog(int resource, QWidget *parent) : QDialog(parent), m_resource(resource) {}

QWidget *CServerDialog::GetDlgItem(int id) const
{
    return findChild<QWidget *>("id" + QString::number(id));
}

QString CServerDialog::GetDlgItemText(int id) const
{
    QWidget *item = GetDlgItem(id);
    if (auto *edit = qobject_cast<QLineEdit *>(item))
        return edit->text();
    // A missing control is null here, every cast then yields null, and the answer is an empty
    // text.
    if (auto *button = qobject_cast<QAbstractButton *>(item))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(item))
        return label->text();
    return {};
}

void CServerDialog::SetDlgItemText(int id, const QString &text)
{
    QWidget *item = GetDlgItem(id);
    if (auto *edit = qobject_cast<QLineEdit *>(item))
        edit->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(item))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(item))
        label->setText(text);
}

bool CServerDialog::IsDlgButtonChecked(int id) const
{
    auto *button = qobject_cast<QAbstractButton *>(GetDlgItem(id));
    return button && button->isChecked();
}

void CServerDialog::WireControls()
{
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        bool ok = false;
        const QString name = button->objectName();
        // "id1005" gives 1005; a name such as "idle" fails the conversion, leaves ok false and is
        // not connected.
        const int id = name.startsWith("id") ? name.mid(2).toInt(&ok) : 0;
        if (ok)
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
}

void CServerDialog::EndDialog(int result)
{
    // Both fields are set before done() closes the dialog, because DoModal reads them once exec
    // returns and Play checks m_ended before each step.
    m_result = result;
    m_ended = true;
    done(result);
}

bool CServerDialog::Play(const QStringList &steps)
{
    for (const QString &step : steps) {
        if (m_ended)
            break;
        const QString verb = step.section(' ', 0, 0);
        const int id = step.section(' ', 1, 1).toInt();
        QWidget *item = GetDlgItem(id);
        // Checked before the verb, so every step must name an existing, enabled control.
        if (!item || !item->isEnabled()) {
            std::fprintf(stderr, "dialog script: control %d missing or disabled: %s\n", id, qPrintable(step));
            return false;
        }
        if (verb == "tick" || verb == "untick") {
            auto *button = qobject_cast<QAbstractButton *>(item);
            // Clicks only when the state differs: "tick 1005" on a ticked box does nothing and
            // raises no OnCommand.
            if (button && button->isChecked() != (verb == "tick"))
                button->click();
        } else if (verb == "type") {
            if (auto *edit = qobject_cast<QLineEdit *>(item))
                edit->setText(step.section(' ', 2));
        } else if (verb == "click") {
            if (auto *button = qobject_cast<QAbstractButton *>(item))
                button->click();
        } else {
            std::fprintf(stderr, "dialog script: unknown step: %s\n", qPrintable(step));
            return false;
        }
    }
    return true;
}

int CServerDialog::DoModal()
{
    WireControls();
    if (!OnInitDialog())
        return -1;
    // Laid out as it will be shown: at least the size its layout asks for.
    ensurePolished();
    if (layout()) {
        layout()->activate();
        // Only ever grows the dialog; a larger size set during initialisation is kept.
        resize(size().expandedTo(sizeHint()));
    }
    if (g_initialised)
        g_initialised(*this);
    if (!g_grab.isEmpty()) {
        grab().save(g_grab, "PNG");
    }
    if (!g_scripted && NoDisplay()) {
        // Nobody could answer it: cancelled, as a person would have left it.
        g_unanswered.append(windowTitle());
        return 2;
    }
    if (g_scripted) {
        // A played dialog that its script does not close ends as cancelled.
        if (!Play(g_script) || !m_ended)
            return m_ended ? m_result : 2;
        return m_result;
    }
    exec();
    // Without EndDialog, for example after Escape, QDialog's own result is answered.
    return m_ended ? m_result : result();
}

} // namespace Dxp
