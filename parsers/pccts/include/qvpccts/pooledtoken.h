// A token for the PCCTS recognizers that costs no heap call per token.
//
// The run time's ANTLRCommonToken allocates the object and a copy of its text for every token the
// lexer makes, and frees both once the parser has passed it: two allocations and two releases per
// token, a large part of a reader's time. A PooledToken keeps texts of up to kInlineText - 1
// bytes inside the object and takes its memory from a small per-thread list of released tokens,
// so a parse reuses the same few objects (only a handful of tokens are alive at a time). Types,
// texts and lines are those ANTLRCommonToken would hold.
//
// Use it as the lexer's prototype, where the run time's token would go:
//
//     qvpccts::PooledToken prototype;
//     lexer.setToken(&prototype);
//
// Include after the grammar's tokens header and AToken.h.
#ifndef QVPCCTS_POOLEDTOKEN_H
#define QVPCCTS_POOLEDTOKEN_H

#include <cstddef>
#include <cstring>
#include <new>

namespace qvpccts {

// Memory of one token object from the calling thread's list of released ones (or the heap), and
// its return there; a list holds at most a few hundred objects, the rest go back to the heap.
void *takeTokenMemory(std::size_t size);
void releaseTokenMemory(void *memory, std::size_t size) noexcept;

class PooledToken : public ANTLRRefCountToken
{
public:
    static constexpr std::size_t kInlineText = 40;

    PooledToken() { setText(""); }
    PooledToken(ANTLRTokenType type, const ANTLRChar *text, int line) : m_type(type), m_line(line) { setText(text); }
    PooledToken(const PooledToken &) = delete;
    PooledToken &operator=(const PooledToken &) = delete;
    ~PooledToken() override { dropText(); }

    ANTLRTokenType getType() const override { return m_type; }
    void setType(ANTLRTokenType type) override { m_type = type; }
    int getLine() const override { return m_line; }
    void setLine(int line) override { m_line = line; }
    ANTLRChar *getText() const override { return m_text; }
    void setText(const ANTLRChar *text) override
    {
        if (text == m_text)
            return;
        if (!text)
            text = "";
        const std::size_t size = std::strlen(text) + 1;
        ANTLRChar *target = size <= kInlineText ? m_inline : new ANTLRChar[size];
        std::memcpy(target, text, size);
        dropText();
        m_text = target;
    }

    ANTLRAbstractToken *makeToken(ANTLRTokenType type, ANTLRChar *text, int line) override
    {
        return new PooledToken(type, text, line);
    }

    static void *operator new(std::size_t size) { return takeTokenMemory(size); }
    static void operator delete(void *memory, std::size_t size) noexcept { releaseTokenMemory(memory, size); }

private:
    void dropText()
    {
        if (m_text != m_inline)
            delete[] m_text;
        m_text = m_inline;
    }

    ANTLRTokenType m_type = ANTLRTokenType(0);
    int m_line = 0;
    ANTLRChar *m_text = m_inline;
    ANTLRChar m_inline[kInlineText]; // written by setText() before it is read
};

} // namespace qvpccts

#endif
