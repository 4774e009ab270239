/*
 * Sends each prompt to the one prompter held in an atomic pointer, or to the default one while
 * that pointer is null. The static shorthands look the prompter up anew on each call, so an
 * installed one takes effect at the next prompt. A scripted prompter occupies the pointer during
 * its lifetime. Its prompt methods take one answer off the front of a shared queue, check the
 * answer's type and record the prompt. Answers therefore have to be queued before the prompts, in
 * the same order.
 */
#include "qvprompter/prompter.h"

#include <atomic>
#include <cstdio>

namespace {

// Built without widgets: nothing is shown; every prompt takes its escape answer and is written to
// standard error so that it is not lost.
class SilentPrompter : public QVPrompter {
public:
    static void note(const QString& caption, const QString& text)
    {
        // The temporary byte arrays live until the whole call ends, so the pointers stay valid
        // while fprintf reads them. Percent signs in the text are printed as they are, since the
        // format is fixed.
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    }
    int message(QWidget*, Icon, const QString& caption, const QString& text, int buttons, int defaultButton) override
    {
        note(caption, text);
        return escapeButton(buttons, defaultButton);
    }
    int choice(QWidget*, Icon, const QString& caption, const QString& text, const QStringList&, int,
               int escapeIndex) override
    {
        note(caption, text);
        return escapeIndex;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    QString text(QWidget*, const QString&, const QString&, const QString&, bool* ok) override
    {
        if (ok)
            *ok = false;
        return {};
    }
};

// Null means that the default prompter is in force. The pointer does not own its target: whoever
// installs a prompter must keep it alive until it is replaced.
std::atomic<QVPrompter*> g_installed{nullptr};

} // namespace

// The default prompter: Qt dialogs in the widget build (dialogprompter.cpp), else the silent one.
QVPrompter* qvDefaultPrompter();

#ifndef QVPROMPTER_WITH_WIDGETS
QVPrompter* qvDefaultPrompter()
{
    // Built at the first call and kept until the process ends; callers must not delete it.
    static SilentPrompter prompter;
    return &prompter;
}
#endif

// Defined here rather than in the header, so that the class's virtual table is emitted in this
// library and not in each plug-in that includes the header.
QVPrompter::~QVPrompter() = default;

QVPrompter* QVPrompter::current()
{
    // Loaded once, so that the test and the return see the same pointer. A second load could give
    // null if another thread swapped the prompter in between.
    QVPrompter* p = g_installed.load();
    return p ? p : qvDefaultPrompter();
}

QVPrompter* QVPrompter::install(QVPrompter* prompter)
{
    // Swaps in one step, so no other install can slip in between reading the old pointer and
    // writing the new one. The result is null when the default was in force; passing that null
    // back to install() restores the default.
    return g_installed.exchange(prompter);
}

// Not pure, so a prompter without a colour chooser need not override it; SilentPrompter relies on
// this.
quint32 QVPrompter::color(QWidget*, quint32, const QString&, bool* ok)
{
    if (ok)
        *ok = false;
    return 0;
}

quint32 QVPrompter::getColor(QWidget* parent, quint32 initial, const QString& caption, bool* ok)
{
    // Stands in for a null ok, so an implementation called through here gets a pointer it can
    // write to.
    bool local = false;
    return current()->color(parent, initial, caption, ok ? ok : &local);
}

int QVPrompter::escapeButton(int buttons, int defaultButton)
{
    // The order of the list decides, not the size of the values. Ok | Close is 0x200400: the
    // Cancel and No bits are clear, so Close (0x200000) is returned before Ok is tried. Yes |
    // YesToAll matches none and gives defaultButton, which may be 0.
    for (int b : {Cancel, No, Close, Abort, Ok})
        if (buttons & b)
            return b;
    return defaultButton;
}

int QVPrompter::information(QWidget* parent, const QString& caption, const QString& text, int buttons,
                            int defaultButton)
{
    return current()->message(parent, Information, caption, text, buttons, defaultButton);
}

int QVPrompter::warning(QWidget* parent, const QString& caption, const QString& text, int buttons, int defaultButton)
{
    return current()->message(parent, Warning, caption, text, buttons, defaultButton);
}

int QVPrompter::critical(QWidget* parent, const QString& caption, const QString& text, int buttons, int defaultButton)
{
    return current()->message(parent, Critical, caption, text, buttons, defaultButton);
}

int QVPrompter::question(QWidget* parent, const QString& caption, const QString& text, int buttons, int defaultButton)
{
    return current()->message(parent, Question, caption, text, buttons, defaultButton);
}

QString QVPrompter::getOpenFileName(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filter)
{
    return current()->openFileName(parent, caption, start, filter);
}

QStringList QVPrompter::getOpenFileNames(QWidget* parent, const QString& caption, const QString& start,
                                         const QString& filter)
{
    return current()->openFileNames(parent, caption, start, filter);
}

QString QVPrompter::getSaveFileName(QWidget* parent, const QString& caption, const QString& start,
                                    const QString& filter)
{
    return current()->saveFileName(parent, caption, start, filter);
}

QString QVPrompter::getExistingDirectory(QWidget* parent, const QString& caption, const QString& start)
{
    return current()->existingDirectory(parent, caption, start);
}

QString QVPrompter::getText(QWidget* parent, const QString& caption, const QString& label,
                            const QString& defaultText, bool* ok)
{
    bool local = false;
    return current()->text(parent, caption, label, defaultText, ok ? ok : &local);
}

// ---- QVScriptedPrompter ---------------------------------------------------------------------

namespace {
// A queued cancel of a chooser or text question.
struct CancelAnswer {};
} // namespace
// Lets a QVariant carry the type; the macro has to stand at global scope. No prompt tests for
// CancelAnswer: it works because its type id differs from those of int, uint, QString and
// QStringList, so each prompt method turns it down after taking it.
Q_DECLARE_METATYPE(CancelAnswer)

QVScriptedPrompter::QVScriptedPrompter()
{
    // Keeps the raw pointer, null for the default. Nested scripts thus form a chain, and each must
    // outlive the ones installed after it.
    m_previous = install(this);
}

QVScriptedPrompter::~QVScriptedPrompter()
{
    // A copy is needed because compare_exchange_strong takes the expected value by reference and
    // overwrites it on failure.
    QVPrompter* mine = this;
    // Put the previous prompter back only when this one is still the installed one.
    if (!g_installed.compare_exchange_strong(mine, m_previous))
        return;
}

void QVScriptedPrompter::answerButton(int button)
{
    // Stored as an int, just like a choice index, so message() and choice() would each accept the
    // other's answer. Only the queue order keeps them apart.
    m_answers.append(QVariant(button));
}

void QVScriptedPrompter::answerChoice(int index)
{
    m_answers.append(QVariant(index));
}

void QVScriptedPrompter::answerFile(const QString& file)
{
    m_answers.append(QVariant(file));
}

void QVScriptedPrompter::answerFiles(const QStringList& files)
{
    m_answers.append(QVariant(files));
}

void QVScriptedPrompter::answerText(const QString& text)
{
    m_answers.append(QVariant(text));
}

void QVScriptedPrompter::answerColor(quint32 argb)
{
    // Stored as uint, which message() and choice() do not accept, so a colour cannot pass for a
    // button.
    m_answers.append(QVariant(static_cast<uint>(argb)));
}

void QVScriptedPrompter::answerCancel()
{
    m_answers.append(QVariant::fromValue(CancelAnswer{}));
}

QStringList QVScriptedPrompter::captions() const
{
    QStringList list;
    for (const Prompt& p : m_prompts)
        list.append(p.caption);
    return list;
}

QStringList QVScriptedPrompter::texts() const
{
    QStringList list;
    for (const Prompt& p : m_prompts)
        list.append(p.text);
    return list;
}

int QVScriptedPrompter::unansweredCount() const
{
    int n = 0;
    for (const Prompt& p : m_prompts)
        n += p.answered ? 0 : 1;
    return n;
}

void QVScriptedPrompter::clear()
{
    // Drops the record and the unused answers together but leaves the prompter installed.
    // References obtained through prompts() to single entries end here.
    m_prompts.clear();
    m_answers.clear();
}

bool QVScriptedPrompter::take(QVariant& answer)
{
    if (m_answers.isEmpty())
        return false;
    // The answer leaves the queue before its type is checked, so one of the wrong kind is used up
    // and the next prompt gets the next answer. When the queue is empty, answer is left untouched.
    answer = m_answers.takeFirst();
    return true;
}

int QVScriptedPrompter::message(QWidget*, Icon icon, const QString& caption, const QString& text, int buttons,
                                int defaultButton)
{
    Prompt p;
    p.kind = Prompt::Message;
    p.icon = icon;
    p.caption = caption;
    p.text = text;
    p.buttons = buttons;
    p.defaultButton = defaultButton;
    QVariant a;
    int result = escapeButton(buttons, defaultButton);
    // take() has to come first, as it fills a. Here an answer of another type counts as
    // unanswered: a queued cancel met by Yes | No yields No and raises unansweredCount().
    p.answered = take(a) && a.typeId() == QMetaType::Int;
    // Not checked against buttons, so a test can return a button that was never offered.
    if (p.answered)
        result = a.toInt();
    m_prompts.append(p);
    return result;
}

int QVScriptedPrompter::choice(QWidget*, Icon icon, const QString& caption, const QString& text,
                               const QStringList& buttonTexts, int defaultIndex, int escapeIndex)
{
    Prompt p;
    p.kind = Prompt::Choice;
    p.icon = icon;
    p.caption = caption;
    p.text = text;
    p.choices = buttonTexts;
    // For a choice this field holds an index, not a Button value.
    p.defaultButton = defaultIndex;
    QVariant a;
    int result = escapeIndex;
    p.answered = take(a) && a.typeId() == QMetaType::Int;
    if (p.answered)
        result = a.toInt();
    m_prompts.append(p);
    return result;
}

namespace {
QVPrompter::Prompt chooserPrompt(QVPrompter::Prompt::Kind kind, const QString& caption, const QString& start,
                                 const QString& filter)
{
    QVPrompter::Prompt p;
    p.kind = kind;
    p.caption = caption;
    p.directory = start;
    p.filter = filter;
    return p;
}
} // namespace

QString QVScriptedPrompter::openFileName(QWidget*, const QString& caption, const QString& start, const QString& filter)
{
    Prompt p = chooserPrompt(Prompt::OpenFile, caption, start, filter);
    QVariant a;
    // Unlike in message(), whatever was taken counts as answered, so a queued cancel returns a
    // null string without raising unansweredCount().
    p.answered = take(a);
    m_prompts.append(p);
    return p.answered && a.typeId() == QMetaType::QString ? a.toString() : QString();
}

QStringList QVScriptedPrompter::openFileNames(QWidget*, const QString& caption, const QString& start,
                                              const QString& filter)
{
    Prompt p = chooserPrompt(Prompt::OpenFiles, caption, start, filter);
    QVariant a;
    p.answered = take(a);
    m_prompts.append(p);
    if (!p.answered)
        return {};
    if (a.typeId() == QMetaType::QStringList)
        return a.toStringList();
    // A single file queued with answerFile() is accepted too and becomes a list of one.
    if (a.typeId() == QMetaType::QString)
        return {a.toString()};
    return {};
}

QString QVScriptedPrompter::saveFileName(QWidget*, const QString& caption, const QString& start, const QString& filter)
{
    Prompt p = chooserPrompt(Prompt::SaveFile, caption, start, filter);
    QVariant a;
    p.answered = take(a);
    m_prompts.append(p);
    return p.answered && a.typeId() == QMetaType::QString ? a.toString() : QString();
}

QString QVScriptedPrompter::existingDirectory(QWidget*, const QString& caption, const QString& start)
{
    Prompt p = chooserPrompt(Prompt::Directory, caption, start, QString());
    QVariant a;
    p.answered = take(a);
    m_prompts.append(p);
    return p.answered && a.typeId() == QMetaType::QString ? a.toString() : QString();
}

QString QVScriptedPrompter::text(QWidget*, const QString& caption, const QString& label, const QString& defaultText,
                                 bool* ok)
{
    Prompt p;
    p.kind = Prompt::Text;
    p.caption = caption;
    p.text = label;
    p.directory = defaultText;
    QVariant a;
    p.answered = take(a);
    m_prompts.append(p);
    // Tells a given but empty text from a cancel: answerText() with an empty string still sets *ok
    // to true.
    const bool given = p.answered && a.typeId() == QMetaType::QString;
    if (ok)
        *ok = given;
    return given ? a.toString() : QString();
}

quint32 QVScriptedPrompter::color(QWidget*, quint32 initial, const QString& caption, bool* ok)
{
    Prompt p;
    p.kind = Prompt::Color;
    p.caption = caption;
    p.color = initial;
    QVariant a;
    p.answered = take(a);
    m_prompts.append(p);
    // A queued colour of 0 returns 0 with *ok true, so callers must look at *ok and not at the
    // value.
    const bool given = p.answered && a.typeId() == QMetaType::UInt;
    if (ok)
        *ok = given;
    return given ? a.toUInt() : 0;
}
