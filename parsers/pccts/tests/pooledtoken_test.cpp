// Pooled tokens hold what the run time's tokens hold: type, line and text of any length, also in
// objects that come back from the list of released ones, across text changes and in threads of
// their own (whose lists are freed when they end: a leak check of the test run sees the rest).
enum ANTLRTokenType { NoToken = 0, EndOfFile, Word, Number };

#include "AToken.h"
#include "qvpccts/pooledtoken.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qvpccts::PooledToken;

constexpr std::size_t kInline = PooledToken::kInlineText;

std::unique_ptr<ANTLRAbstractToken> make(PooledToken &prototype, ANTLRTokenType type, const std::string &text, int line)
{
    std::string copy = text; // makeToken takes a modifiable text, as the lexer's buffer is
    return std::unique_ptr<ANTLRAbstractToken>(prototype.makeToken(type, copy.data(), line));
}

TEST(PooledToken, KeepsTypeLineAndTextOfEveryLengthThroughReuse)
{
    PooledToken prototype;
    EXPECT_STREQ(prototype.getText(), "");
    EXPECT_EQ(prototype.getType(), NoToken);
    const std::vector<std::size_t> lengths = {0, 1, kInline - 2, kInline - 1, kInline, kInline + 1, 5000};
    // Three rounds: the later ones take objects released by the earlier ones, in another order.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<ANTLRAbstractToken>> alive;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const std::size_t at = round == 1 ? lengths.size() - 1 - i : i;
            alive.push_back(make(prototype, Word, std::string(lengths[at], char('a' + at)), int(at) + 10 * round));
        }
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            const std::size_t at = round == 1 ? lengths.size() - 1 - i : i;
            SCOPED_TRACE(lengths[at]);
            EXPECT_EQ(alive[i]->getType(), Word);
            EXPECT_EQ(alive[i]->getLine(), int(at) + 10 * round);
            EXPECT_EQ(std::string(alive[i]->getText()), std::string(lengths[at], char('a' + at)));
        }
    }
}

TEST(PooledToken, TextChangesBetweenShortAndLongAndToItself)
{
    PooledToken prototype;
    auto token = make(prototype, Number, "12", 3);
    const std::string longText(kInline * 3, 'x');
    const std::vector<std::string> texts = {longText, "short", std::string(kInline - 1, 'y'), longText + "z", ""};
    for (const std::string &text : texts) {
        token->setText(text.c_str());
        EXPECT_EQ(std::string(token->getText()), text);
        token->setText(token->getText()); // the same text again changes nothing
        EXPECT_EQ(std::string(token->getText()), text);
    }
    token->setText(nullptr);
    EXPECT_STREQ(token->getText(), "");
    token->setType(EndOfFile);
    token->setLine(99);
    EXPECT_EQ(token->getType(), EndOfFile);
    EXPECT_EQ(token->getLine(), 99);
}

TEST(PooledToken, ThreadsReuseTheirOwnReleasedObjects)
{
    // More tokens alive at once than a list keeps, so that some go back to the heap.
    constexpr int kAlive = 400;
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &mismatches] {
            PooledToken prototype;
            for (int round = 0; round < 20; ++round) {
                std::vector<std::unique_ptr<ANTLRAbstractToken>> alive;
                for (int i = 0; i < kAlive; ++i)
                    alive.push_back(make(prototype, Word, std::to_string(t) + "/" + std::to_string(i), i));
                for (int i = 0; i < kAlive; ++i) {
                    if (std::string(alive[i]->getText()) != std::to_string(t) + "/" + std::to_string(i) ||
                        alive[i]->getLine() != i)
                        ++mismatches[t];
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
