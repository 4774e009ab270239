// Stand-in for the SDK's dialog base: a QDialog whose controls are found by their numeric ids (object
// names "id1005" ...). A modal run shows the dialog, or, when the host has set a script, plays it
// (tick, type, click) without waiting for a person; the host may also have the dialog saved as a PNG
// once it is initialised.
#ifndef DXP_DIALOG_H
#define DXP_DIALOG_H

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

namespace Dxp {

class __attribute__((visibility("default"))) CServerDialog : public QDialog {
public:
    explicit CServerDialog(int resource, QWidget *parent = nullptr);

    // Runs the dialog modally and answers the result given to EndDialog.
    int DoModal();
    void EndDialog(int result);

    QWidget *GetDlgItem(int id) const;
    QString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QString &text);
    bool IsDlgButtonChecked(int id) const;
    int Resource() const { return m_resource; }

    // Set by the host: the steps a modal run plays ("tick <id>", "untick <id>", "type <id> <text>",
    // "click <id>"), and the PNG the dialog is saved to after its initialisation.
    static void SetScript(const QStringList &steps);
    static void SetGrabPath(const QString &path);
    // Set by the host: called with each dialog once it is initialised and laid out, before it is
    // shown or played (the host lists its controls and checks its layout there).
    static void SetInitialisedHook(std::function<void(CServerDialog &)> hook);
    // The captions of the dialogs that a modal run cancelled because there was no display to show
    // them on and no script to answer them (a dialog drawn off screen would wait for nobody).
    static QStringList Unanswered();

protected:
    virtual bool OnInitDialog() { return true; }
    // A click on a control (after a check box has changed its state).
    virtual void OnCommand(int id) { (void)id; }
    // Connects the dialog's buttons to OnCommand; called once the controls exist.
    void WireControls();

private:
    bool Play(const QStringList &steps);

    int m_resource;
    int m_result = -1;
    bool m_ended = false;
};

} // namespace Dxp

#endif
