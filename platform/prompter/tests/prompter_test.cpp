/*
 * Checks the prompter through its public interface, with scripted prompters standing in for
 * dialogs so that no test waits for a user. A script is in force for the block it is declared in:
 * answers are queued first, the prompts are then raised through the static calls or current(), and
 * the record and counts are compared last. The escape-button test needs no script, since that
 * function only computes a value.
 */
#include <qvprompter/prompter.h>

#include <gtest/gtest.h>

TEST(Prompter, ScriptedAnswersAreTakenInOrderAndPromptsRecorded)
{
    QVPrompter* before = QVPrompter::current();
    {
        // The inner block matters: the script's destructor has to run before the last check can
        // find the earlier prompter back.
        QVScriptedPrompter script;
        EXPECT_EQ(QVPrompter::current(), &script);
        script.answerButton(QVPrompter::No);
        script.answerFile(QStringLiteral("/tmp/a.svf"));
        script.answerChoice(2);
        script.answerText(QStringLiteral("name"));
        // Five answers for five prompts, matched by position alone. This last one meets the folder
        // chooser and counts as answered, which is why unansweredCount() is 0 below.
        script.answerCancel();

        EXPECT_EQ(QVPrompter::question(nullptr, QStringLiteral("Application Execution"),
                                       QStringLiteral("Project: Application is modified, apply changes?"),
                                       QVPrompter::Yes | QVPrompter::No | QVPrompter::Cancel),
                  QVPrompter::No);
        EXPECT_EQ(QVPrompter::getOpenFileName(nullptr, QStringLiteral("Open"), QStringLiteral("/tmp"),
                                              QStringLiteral("SVF (*.svf)")),
                  QStringLiteral("/tmp/a.svf"));
        // There is no static shorthand for choice(), hence current(). The answer 2 differs from
        // both the default 0 and the escape index 1, so it can only come from the queue.
        EXPECT_EQ(QVPrompter::current()->choice(nullptr, QVPrompter::Warning, QStringLiteral("C"), QStringLiteral("T"),
                                                {"a", "b", "c"}, 0, 1),
                  2);
        bool ok = false;
        EXPECT_EQ(QVPrompter::getText(nullptr, QStringLiteral("New"), QStringLiteral("Name:"), QString(), &ok),
                  QStringLiteral("name"));
        EXPECT_TRUE(ok);
        EXPECT_EQ(QVPrompter::getExistingDirectory(nullptr, QStringLiteral("Folder")), QString());

        // An assertion that stops the test, because the lines below index into the list.
        ASSERT_EQ(script.prompts().size(), 5);
        const QVPrompter::Prompt& q = script.prompts()[0];
        EXPECT_EQ(q.kind, QVPrompter::Prompt::Message);
        EXPECT_EQ(q.icon, QVPrompter::Question);
        EXPECT_EQ(q.buttons, QVPrompter::Yes | QVPrompter::No | QVPrompter::Cancel);
        EXPECT_EQ(script.captions(), (QStringList{"Application Execution", "Open", "C", "New", "Folder"}));
        EXPECT_EQ(script.prompts()[1].filter, QStringLiteral("SVF (*.svf)"));
        EXPECT_EQ(script.prompts()[3].text, QStringLiteral("Name:"));
        EXPECT_EQ(script.unansweredCount(), 0);
        EXPECT_EQ(script.pendingAnswers(), 0);
    }
    EXPECT_EQ(QVPrompter::current(), before);
}

TEST(Prompter, PromptWithoutAnswerNeverBlocksAndTakesTheEscapeAnswer)
{
    QVScriptedPrompter script;
    // No buttons are passed, so Ok alone is offered and becomes the escape answer.
    EXPECT_EQ(QVPrompter::information(nullptr, QStringLiteral("Execute"), QStringLiteral("x")), QVPrompter::Ok);
    EXPECT_EQ(QVPrompter::question(nullptr, QStringLiteral("Q"), QStringLiteral("y"),
                                   QVPrompter::Yes | QVPrompter::No | QVPrompter::Cancel),
              QVPrompter::Cancel);
    EXPECT_EQ(script.current()->choice(nullptr, QVPrompter::NoIcon, "C", "T", {"a", "b"}, 0, 1), 1);
    // Starts as true so that the check below proves the call wrote false.
    bool ok = true;
    EXPECT_TRUE(QVPrompter::getText(nullptr, "t", "l", "d", &ok).isNull());
    EXPECT_FALSE(ok);
    EXPECT_EQ(script.unansweredCount(), 4);
}

TEST(Prompter, EscapeButtonPrefersCancelThenNoThenCloseThenAbortThenOk)
{
    // The first case shows Cancel winning over a default of Yes. The last offers none of the five
    // preferred buttons, so its default, YesToAll, comes back.
    struct Case {
        int buttons;
        int def;
        int escape;
    } cases[] = {
        {QVPrompter::Yes | QVPrompter::No | QVPrompter::Cancel, QVPrompter::Yes, QVPrompter::Cancel},
        {QVPrompter::Yes | QVPrompter::No, 0, QVPrompter::No},
        {QVPrompter::Ok | QVPrompter::Close, 0, QVPrompter::Close},
        {QVPrompter::Retry | QVPrompter::Abort | QVPrompter::Ignore, 0, QVPrompter::Abort},
        {QVPrompter::Ok, 0, QVPrompter::Ok},
        {QVPrompter::Yes | QVPrompter::YesToAll, QVPrompter::YesToAll, QVPrompter::YesToAll},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVPrompter::escapeButton(c.buttons, c.def), c.escape) << std::hex << c.buttons;
}

TEST(Prompter, NestedScriptsRestoreTheirPredecessor)
{
    QVScriptedPrompter outer;
    {
        QVScriptedPrompter inner;
        EXPECT_EQ(QVPrompter::current(), &inner);
    }
    EXPECT_EQ(QVPrompter::current(), &outer);
    // Raised after inner is gone, so outer must hold this one text and nothing else.
    QVPrompter::warning(nullptr, "W", "text");
    EXPECT_EQ(outer.texts(), QStringList{"text"});
}

TEST(Prompter, ColourQuestionTakesAColourOrACancel)
{
    QVScriptedPrompter script;
    script.answerColor(0xff102030u);
    script.answerCancel();
    script.answerText(QStringLiteral("not a colour"));
    bool ok = false;
    EXPECT_EQ(QVPrompter::getColor(nullptr, 0xff00ff00u, QStringLiteral("Waves color"), &ok), 0xff102030u);
    EXPECT_TRUE(ok);
    // Pass 0 takes the cancel, pass 1 the text, and pass 2 finds the queue empty. Only pass 2
    // counts as unanswered, so the four prompts end with a count of 1.
    for (int i = 0; i < 3; ++i) {
        // A cancel, an answer of another kind and no answer at all leave the colour unchosen.
        ok = true;
        EXPECT_EQ(QVPrompter::getColor(nullptr, 0xff00ff00u, QString(), &ok), 0u) << i;
        EXPECT_FALSE(ok) << i;
    }
    ASSERT_EQ(script.prompts().size(), 4);
    EXPECT_EQ(script.prompts()[0].kind, QVPrompter::Prompt::Color);
    EXPECT_EQ(script.prompts()[0].color, 0xff00ff00u);
    EXPECT_EQ(script.prompts()[0].caption, QStringLiteral("Waves color"));
    EXPECT_EQ(script.unansweredCount(), 1);
}
