// The reader's message routine, its totals, and the root.
#include "edif_test_support.h"

using namespace ediftest;

namespace {

// Exercises message layout, the totals and the root's list with the real scanner and pool, while a
// Context collects what is delivered. Totals, scanner line, pool and root outlive a single test,
// so the tests that check totals reset them first, and those that build nodes free the pool, which
// also empties the root. The constant is the report expected for a null argument; it has no
// newline, unlike lines from edif_message.
const Message kNullPointer{EngineMessage_Error, 1, "Internal error EDIF_NULL_POINTER_SPECIFIED"};

// Moves the scanner to the given line by reading a file with that many lines.
void scanToLine(EngineContext *context, const Folder &folder, int line)
{
    FILE *file = std::fopen(folder.write("lines.edf", std::string(line - 1, '\n') + "x").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    edif_scanner_start(context);
    edif_scanner_input(file);
    EXPECT_EQ(eKit_lex(context), TK_IDENTIFIER);
    EXPECT_EQ(edif_scanner_line(), line);
    // The scanner is finished while its file is still open.
    edif_scanner_finish(context);
    std::fclose(file);
}

TEST(EdifMessage, LinesKindsAndTotals)
{
    Context c;
    Folder folder;
    scanToLine(&c, folder, 12);
    edif_reset_totals();
    c.clear();

    edif_message(&c, 2, "text", 1, 3);
    edif_message(&c, 2, "text", 0, 2);
    // Kind 1 is a continuation line, so the requested line number is dropped and the warning is
    // not counted.
    edif_message(&c, 3, "text", 1, 1);
    edif_message(&c, 3, "warned", 1, 3);
    edif_message(&c, 1, "fatal", 0, 3);
    edif_message(&c, 4, "note", 0, 3);
    edif_message(&c, 2, "continued", 0, 0);
    EXPECT_EQ(c.messages, (std::vector<Message>{{EngineMessage_Error, 1, "line 12: text\n"},
                                                {EngineMessage_Error, 1, "text\n"},
                                                {EngineMessage_Warning, 2, "     text\n"},
                                                {EngineMessage_Warning, 2, "line 12: warned\n"},
                                                {EngineMessage_Error, 1, "fatal\n"},
                                                {EngineMessage_Progress, 4, "note\n"},
                                                {EngineMessage_Error, 1, "     continued\n"}}));
    // The three are both "text" errors of kinds 3 and 2 and the fatal one; "continued" has kind 0
    // and does not count.
    EXPECT_EQ(edif_error_total(), 3);
    EXPECT_EQ(edif_warning_total(), 1);

    // Totals count main lines whatever the verbosity lets through.
    Context quiet(0);
    edif_message(&quiet, 2, "unseen", 1, 3);
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_EQ(edif_error_total(), 4);
    edif_reset_totals();
    EXPECT_EQ(edif_error_total(), 0);
    EXPECT_EQ(edif_warning_total(), 0);
}

TEST(EdifMessage, LongQuotesAreCut)
{
    Context c;
    const std::string token(5000, 't');
    // The 5000-character token overfills the text buffer, so the construct name and the newline
    // are both cut off, leaving 1023 characters and the terminator.
    edif_messagef(&c, 2, 0, 3, "Syntax error, \"%s\" in construct '%s'", token.c_str(), "cell");
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0].text.size(), 1023u);
    EXPECT_EQ(c.messages[0].text.rfind("Syntax error, \"ttt", 0), 0u);
}

TEST(EdifRoot, NullArgumentsAreReportedAndChangeNothing)
{
    Context c;
    edif_reset_totals();
    EISRoot *root = retrieve_EISRoot(&c);
    ASSERT_NE(root, nullptr);
    // A null tree and a null next are valid contents of a node, so this reports nothing.
    EISRoot_SEQ *node = store_EISRoot_SEQ(&c, nullptr, nullptr);
    fill_EISRoot_EISRoot_SEQ(&c, root, node);

    EXPECT_EQ(retrieve_EISRoot_EISRoot_SEQ(&c, nullptr), nullptr);
    fill_EISRoot_EISRoot_SEQ(&c, nullptr, nullptr);
    fill_EISRoot_SEQ_edif(&c, nullptr, nullptr);
    fill_EISRoot_SEQ_EISRoot_SEQ(&c, nullptr, node);
    // One report for the retrieve and one for each of the three fills.
    EXPECT_EQ(c.messages, std::vector<Message>(4, kNullPointer));
    EXPECT_EQ(retrieve_EISRoot_EISRoot_SEQ(&c, root), node);
    // Internal errors bypass edif_message, so four reports leave the total at 0.
    EXPECT_EQ(edif_error_total(), 0);
    edif_free_all(&c);
}

TEST(EdifRoot, NewestTreeFirstUntilThePoolIsFreed)
{
    Context c;
    EISRoot *root = retrieve_EISRoot(&c);
    EXPECT_EQ(retrieve_EISRoot_EISRoot_SEQ(&c, root), nullptr);
    EIS_edif *first = store_edif(&c, nullptr, nullptr, nullptr, nullptr, nullptr);
    EIS_edif *second = store_edif(&c, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The old head is read as an argument before the root is overwritten, which is what links the
    // earlier tree behind the new one.
    fill_EISRoot_EISRoot_SEQ(&c, root, store_EISRoot_SEQ(&c, first, retrieve_EISRoot_EISRoot_SEQ(&c, root)));
    fill_EISRoot_EISRoot_SEQ(&c, root, store_EISRoot_SEQ(&c, second, retrieve_EISRoot_EISRoot_SEQ(&c, root)));
    EISRoot_SEQ *head = retrieve_EISRoot_EISRoot_SEQ(&c, root);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->edif, second);
    EXPECT_EQ(head->next->edif, first);
    EXPECT_EQ(head->next->next, nullptr);

    // A node that cannot be had: reported, nothing filled.
    edif_free_all(&c);
    EXPECT_EQ(retrieve_EISRoot_EISRoot_SEQ(&c, root), nullptr);
    // The pool was just emptied, so the next request must open a block, and that is the one made
    // to fail.
    edif_pool_fail_next_block();
    EXPECT_EQ(store_EISRoot_SEQ(&c, first, nullptr), nullptr);
    // The pool reports twice, the memory error and then EDIF_CANNOT_ALLOCATE, and
    // allocate_EISRoot_SEQ adds its own report.
    EXPECT_EQ(c.messages.size(), 3u);
}

} // namespace
