/*
 * Lets the user choose which files the update dialog shows and which program compares them, with
 * every setting held as a host value rather than in the page. The form class lays out the widgets
 * and passes button clicks to virtual handlers, which the dialog class overrides. Opening reads
 * the host values into the widgets and applying writes them back, while the default button writes
 * to the host straight away. A small rule on the check boxes keeps one of Changed and Missing on.
 */
#include "preferencesdlg.h"

#include "ui_preferencesform.h"

#include <qvframework/qvihost.h>
#include <qvframework/qvplugin.h>
#include <qvprompter/prompter.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

PreferencesForm::PreferencesForm(QWidget* parent) : QDialog(parent), m_ui(new Ui::PreferencesForm)
{
    m_ui->setupUi(this);
    changedCheckBox = m_ui->changedCheckBox;
    missingCheckBox = m_ui->missingCheckBox;
    allCheckBox = m_ui->allCheckBox;
    diffEditorEdit = m_ui->diffEditorEdit;
    parametersEdit = m_ui->parametersEdit;
    browseButton = m_ui->browseButton;
    defaultButton = m_ui->defaultButton;
    resize(QSize(352, 314).expandedTo(minimumSizeHint()));
    // The lambda makes a virtual call at click time, so a derived page's handler runs instead of
    // the empty one here.
    connect(browseButton, &QPushButton::clicked, this, [this] { on_browseButton_clicked(); });
    connect(defaultButton, &QPushButton::clicked, this, [this] { on_defaultButton_clicked(); });
}

PreferencesForm::~PreferencesForm()
{
    delete m_ui;
}

QString defaultCompareTool()
{
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const QString folder = qEnvironmentVariable(variable);
        const QString tool =
            QDir::toNativeSeparators(QDir::cleanPath(folder + QStringLiteral("/WinMerge/WinMergeU")));
        if (QFile::exists(tool))
            return tool;
    }
    return QString();
}

QString compareTemplate(const QString& program, const QString& givenTemplate)
{
    if (!givenTemplate.isEmpty())
        return givenTemplate;
    return program.isEmpty() ? QStringLiteral("%1 %2") : QStringLiteral("/e /wl /wr %1 %2");
}

void applyShowRules(QCheckBox* changed, QCheckBox* missing, QCheckBox* all)
{
    // Switching one box off while the other is already off switches the other on. That raises only
    // toggled(true), which the handlers ignore, so the two cannot call each other endlessly.
    QObject::connect(changed, &QCheckBox::toggled, changed, [missing](bool on) {
        if (!on && !missing->isChecked())
            missing->setChecked(true);
    });
    QObject::connect(missing, &QCheckBox::toggled, missing, [changed](bool on) {
        if (!on && !changed->isChecked())
            changed->setChecked(true);
    });
    // Only the enabled state changes; the ticks of both boxes are kept and count again once All is
    // off.
    QObject::connect(all, &QCheckBox::toggled, all, [changed, missing](bool on) {
        changed->setEnabled(!on);
        missing->setEnabled(!on);
    });
}

PreferencesDlg::PreferencesDlg(QWidget* parent) : PreferencesForm(parent)
{
    if (QVService<QViWhatsThis> help; help)
        help->registerHelp(QStringLiteral("Sarvik"), QStringLiteral("Preferences Dialog"), this);
    // Centre minus half the dialog gives its top left corner: on a 1920x1080 screen at the origin,
    // a 352x314 dialog goes to 959-175, 539-156, that is 784, 383.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The rules are connected before the values are read, so a stored All of "1" also disables the
    // other two boxes.
    applyShowRules(changedCheckBox, missingCheckBox, allCheckBox);
    readSettings();
}

QPixmap PreferencesDlg::icon()
{
    return QPixmap(QStringLiteral(":/sarvik/images/FilesChanged.png"));
}

void PreferencesDlg::readSettings()
{
    QString values[5];
    if (QVService<QViMain> main; main) {
        const char* keys[] = {"Changed", "Missing", "All", "DiffEditor", "DiffEditorParms"};
        for (int i = 0; i < 5; ++i)
            values[i] = main->value(QString::fromLatin1(keys[i]));
    }
    // Only the exact text "1" counts as on; an empty or unknown value is off.
    changedCheckBox->setChecked(values[0] == QLatin1String("1"));
    missingCheckBox->setChecked(values[1] == QLatin1String("1"));
    allCheckBox->setChecked(values[2] == QLatin1String("1"));
    diffEditorEdit->setText(QDir::toNativeSeparators(values[3]));
    parametersEdit->setText(values[4]);
}

void PreferencesDlg::apply()
{
    QVService<QViMain> main;
    if (!main)
        return;
    auto flag = [](const QCheckBox* box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    main->setValue(QStringLiteral("Changed"), flag(changedCheckBox));
    main->setValue(QStringLiteral("Missing"), flag(missingCheckBox));
    main->setValue(QStringLiteral("All"), flag(allCheckBox));
    main->setValue(QStringLiteral("DiffEditor"), QDir::toNativeSeparators(diffEditorEdit->text()));
    main->setValue(QStringLiteral("DiffEditorParms"), parametersEdit->text());
}

void PreferencesDlg::on_browseButton_clicked()
{
    const QString filter = tr("Executables") + QStringLiteral(" (*.exe);;") + tr("All Files") + QStringLiteral(" (*.*)");
    const QString chosen =
        QVPrompter::getOpenFileName(this, tr("Choose your compare tool"), diffEditorEdit->text(), filter);
    // An empty answer means no file was chosen, and the earlier program stays.
    if (!chosen.isEmpty())
        diffEditorEdit->setText(QDir::toNativeSeparators(chosen));
}

void PreferencesDlg::on_defaultButton_clicked()
{
    const QString tool = defaultCompareTool();
    const QString parms = compareTemplate(tool, QString());
    // The defaults reach the host at once, without waiting for apply, so cancelling the page
    // afterwards does not bring the old values back.
    if (QVService<QViMain> main; main) {
        main->setValue(QStringLiteral("Changed"), QStringLiteral("1"));
        main->setValue(QStringLiteral("Missing"), QStringLiteral("1"));
        main->setValue(QStringLiteral("All"), QStringLiteral("0"));
        main->setValue(QStringLiteral("DiffEditor"), tool);
        main->setValue(QStringLiteral("DiffEditorParms"), parms);
    }
    changedCheckBox->setEnabled(true);
    missingCheckBox->setEnabled(true);
    changedCheckBox->setChecked(true);
    missingCheckBox->setChecked(true);
    allCheckBox->setChecked(false);
    diffEditorEdit->setText(QDir::toNativeSeparators(tool));
    parametersEdit->setText(parms);
}
