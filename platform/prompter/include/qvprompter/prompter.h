// The one prompter through which every message box, question, file or folder chooser and text
// question of the suite passes. By default it shows Qt dialogs; tests install a scripted prompter
// that answers from a queue and records every prompt (kind, caption, text, buttons).
//
// The library is shared, so the prompter installed in a process serves every plug-in loaded into
// it (each plug-in keeps its own copy of the framework, not of this library).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#define QVPROMPTER_EXPORT __attribute__((visibility("default")))

class QWidget;

class QVPROMPTER_EXPORT QVPrompter {
public:
    enum Icon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };
    // The standard buttons, with the values of QMessageBox::StandardButton.
    enum Button : int {
        NoButton = 0x0,
        Ok = 0x400,
        Save = 0x800,
        SaveAll = 0x1000,
        Open = 0x2000,
        Yes = 0x4000,
        YesToAll = 0x8000,
        No = 0x10000,
        NoToAll = 0x20000,
        Abort = 0x40000,
        Retry = 0x80000,
        Ignore = 0x100000,
        Close = 0x200000,
        Cancel = 0x400000,
        Discard = 0x800000,
        Help = 0x1000000,
        Apply = 0x2000000,
        Reset = 0x4000000,
        RestoreDefaults = 0x8000000,
    };

    // One prompt as it was shown (or would have been).
    struct Prompt {
        enum Kind { Message, Choice, OpenFile, OpenFiles, SaveFile, Directory, Text, Color };
        Kind kind = Message;
        Icon icon = NoIcon;
        QString caption;
        QString text;         // message text, or the label of a text question
        int buttons = 0;      // Message: the standard buttons offered
        int defaultButton = 0;
        QStringList choices;  // Choice: the button texts
        QString directory;    // choosers: the start folder or file; Text: the default text
        QString filter;       // file choosers: the filter
        quint32 color = 0;    // Color: the colour offered first (0xAARRGGBB)
        bool answered = true; // false when a scripted prompter had no answer queued
    };

    virtual ~QVPrompter();

    // A message box with standard buttons; the button pressed (the escape answer when closed).
    virtual int message(QWidget* parent, Icon icon, const QString& caption, const QString& text, int buttons,
                        int defaultButton) = 0;
    // A message box with buttons of the given texts; the index of the button pressed.
    virtual int choice(QWidget* parent, Icon icon, const QString& caption, const QString& text,
                       const QStringList& buttonTexts, int defaultIndex, int escapeIndex) = 0;
    // File and folder choosers: empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& start,
                                      const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& start,
                                 const QString& filter) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& start) = 0;
    // A line of text; *ok false (and a null text) when cancelled.
    virtual QString text(QWidget* parent, const QString& caption, const QString& label, const QString& defaultText,
                         bool* ok) = 0;
    // A colour chooser starting at initial (0xAARRGGBB, as QColor::rgba()); *ok false (and 0)
    // when cancelled. Prompters without a chooser treat it as cancelled.
    virtual quint32 color(QWidget* parent, quint32 initial, const QString& caption, bool* ok);

    // The prompter of the process: the installed one, else the default (Qt dialogs when the library
    // was built with widgets).
    static QVPrompter* current();
    // Installs a prompter (null: the default again) and returns the one it replaces. The caller
    // keeps ownership.
    static QVPrompter* install(QVPrompter* prompter);

    // Shorthands on current().
    static int information(QWidget* parent, const QString& caption, const QString& text, int buttons = Ok,
                           int defaultButton = NoButton);
    static int warning(QWidget* parent, const QString& caption, const QString& text, int buttons = Ok,
                       int defaultButton = NoButton);
    static int critical(QWidget* parent, const QString& caption, const QString& text, int buttons = Ok,
                        int defaultButton = NoButton);
    static int question(QWidget* parent, const QString& caption, const QString& text, int buttons = Yes | No,
                        int defaultButton = NoButton);
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& start = QString(),
                                   const QString& filter = QString());
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& start = QString(),
                                        const QString& filter = QString());
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& start = QString(),
                                   const QString& filter = QString());
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& start = QString());
    static QString getText(QWidget* parent, const QString& caption, const QString& label,
                           const QString& defaultText = QString(), bool* ok = nullptr);
    static quint32 getColor(QWidget* parent, quint32 initial, const QString& caption = QString(), bool* ok = nullptr);

    // The answer a message box gives when it is closed without a button: Cancel, else No, else
    // Close, else Abort, else Ok when offered; else the default button.
    static int escapeButton(int buttons, int defaultButton);
};

// A prompter for tests. It installs itself on construction and puts the previous one back on
// destruction. Every prompt is recorded; each takes the next queued answer. A prompt that finds
// no answer queued is recorded as unanswered and gets the escape answer (a message box), the
// escape index (a choice), or nothing (choosers, text), so that a test never blocks.
class QVPROMPTER_EXPORT QVScriptedPrompter : public QVPrompter {
public:
    QVScriptedPrompter();
    ~QVScriptedPrompter() override;
    QVScriptedPrompter(const QVScriptedPrompter&) = delete;
    QVScriptedPrompter& operator=(const QVScriptedPrompter&) = delete;

    // Queue answers, in the order of the prompts to come.
    void answerButton(int button);
    void answerChoice(int index);
    void answerFile(const QString& file);
    void answerFiles(const QStringList& files);
    void answerText(const QString& text);
    void answerColor(quint32 argb);
    // A chooser or text question that the user cancels.
    void answerCancel();

    const QList<Prompt>& prompts() const { return m_prompts; }
    // The captions and texts of the prompts, in order.
    QStringList captions() const;
    QStringList texts() const;
    int unansweredCount() const;
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }
    void clear();

    int message(QWidget* parent, Icon icon, const QString& caption, const QString& text, int buttons,
                int defaultButton) override;
    int choice(QWidget* parent, Icon icon, const QString& caption, const QString& text, const QStringList& buttonTexts,
               int defaultIndex, int escapeIndex) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter) override;
    QStringList openFileNames(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& start, const QString& filter) override;
    QString existingDirectory(QWidget* parent, const QString& caption, const QString& start) override;
    QString text(QWidget* parent, const QString& caption, const QString& label, const QString& defaultText,
                 bool* ok) override;
    quint32 color(QWidget* parent, quint32 initial, const QString& caption, bool* ok) override;

private:
    bool take(QVariant& answer);
    QList<Prompt> m_prompts;
    QList<QVariant> m_answers;
    QVPrompter* m_previous = nullptr;
};
