// A token stream for generated parsers that holds only a window of tokens.
//
// The run time's common token stream lexes the whole file before the parser starts and keeps
// every token (hidden ones too) until the parse ends: some twenty bytes of tokens for each byte
// of a file of short words. This stream pulls tokens from the lexer as the parser looks ahead,
// keeps the on-channel ones in a ring, and, when the ring needs room, drops consumed tokens more
// than kKeepBehind tokens behind the parser. The grammars that use it look a few tokens ahead
// and never backtrack, and their actions take a token's text right after matching it, so the
// window is always enough; mark and rewind still work inside it.
//
// The lexer's tokens are made in the ring itself: the lexer's token factory is given a
// newToken that hands out the ring's next slot, so no token is copied and the factory's pools
// never grow. For a lexer with the run time's own nextToken, the stream runs that loop itself
// (lexNext) and does not make the tokens it would drop unread. Token types, lines, positions and
// texts are those of the common token stream.
#include "antlr3window.h"

#include "antlr3direct.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Consumed tokens kept behind the parser (LT(-k), actions that read a token just matched).
constexpr ANTLR3_MARKER kKeepBehind = 64;
// Slots of the ring at first: the tokens kept behind, the lookahead and room to spare.
constexpr size_t kInitialSlots = 128;

struct Window;

// The lexer's factory as the lexer sees it, followed by what the replacement newToken needs.
struct WindowFactory {
    ANTLR3_TOKEN_FACTORY base; // first: the lexer calls through a pointer to it
    pANTLR3_TOKEN_FACTORY ownFactory;
    Window* window;
};

// On-channel tokens [first, end) by their number among the on-channel tokens; token i is in
// slot i % ring.size(). The lexer makes each new token in slot end; a hidden token is left
// there and overwritten by the next one.
struct Window {
    pANTLR3_COMMON_TOKEN_STREAM cts = nullptr;
    pANTLR3_TOKEN_SOURCE source = nullptr;
    WindowFactory* factory = nullptr;
    void (*freeStream)(pANTLR3_COMMON_TOKEN_STREAM) = nullptr;
    std::vector<ANTLR3_COMMON_TOKEN> ring;
    pANTLR3_COMMON_TOKEN slots = nullptr; // ring.data()
    size_t mask = 0;                      // ring.size() - 1, a power of two less one
    ANTLR3_MARKER first = 0;
    ANTLR3_MARKER end = 0;
    ANTLR3_MARKER pos = 0;     // the next token to consume
    ANTLR3_MARKER pinned = -1; // a mark still to be rewound to: nothing from it on is dropped
    ANTLR3_MARKER lexed = 0;   // tokens taken from the lexer, hidden ones too (token index)
    bool atEof = false;
    // The run time's own nextToken and getCharIndex of a lexer (see lexNext).
    pANTLR3_COMMON_TOKEN (*runtimeNextToken)(pANTLR3_TOKEN_SOURCE) = nullptr;
    ANTLR3_MARKER (*runtimeGetCharIndex)(pANTLR3_LEXER) = nullptr;

    pANTLR3_COMMON_TOKEN slot(ANTLR3_MARKER i) { return slots + (static_cast<size_t>(i) & mask); }
    void useRing()
    {
        slots = ring.data();
        mask = ring.size() - 1;
    }
};

Window* windowOf(pANTLR3_TOKEN_STREAM ts)
{
    return static_cast<Window*>(static_cast<pANTLR3_COMMON_TOKEN_STREAM>(ts->super)->super);
}

Window* windowOf(pANTLR3_INT_STREAM is)
{
    return windowOf(static_cast<pANTLR3_TOKEN_STREAM>(is->super));
}

// Drops consumed tokens that are far enough behind the parser and not under a mark.
void trim(Window* w)
{
    ANTLR3_MARKER keepFrom = w->pos - kKeepBehind;
    if (w->pinned >= 0 && w->pinned < keepFrom)
        keepFrom = w->pinned;
    if (w->first < keepFrom)
        w->first = keepFrom;
}

// Makes room for token end: consumed tokens are dropped only when the ring is full. Only a mark
// held far back fills the ring then; it doubles, keeping every token at its number (the parser
// holds no token pointer across a mark).
void makeRoom(Window* w)
{
    if (static_cast<size_t>(w->end - w->first) <= w->mask)
        return;
    trim(w);
    if (static_cast<size_t>(w->end - w->first) <= w->mask)
        return;
    std::vector<ANTLR3_COMMON_TOKEN> bigger(w->ring.size() * 2);
    for (ANTLR3_MARKER i = w->first; i < w->end; ++i)
        std::memcpy(static_cast<void*>(&bigger[static_cast<size_t>(i) & (bigger.size() - 1)]), w->slot(i),
                    sizeof(ANTLR3_COMMON_TOKEN));
    w->ring.swap(bigger);
    w->useRing();
}

// The lexer's newToken: slot end, set up as the run time's factory sets up a token.
pANTLR3_COMMON_TOKEN newSlotToken(pANTLR3_TOKEN_FACTORY factory)
{
    WindowFactory* wf = reinterpret_cast<WindowFactory*>(factory);
    Window* w = wf->window;
    makeRoom(w);
    pANTLR3_COMMON_TOKEN token = w->slot(w->end);
    const ANTLR3_COMMON_TOKEN& model = wf->ownFactory->unTruc;
    if (model.getLine) {
        // A slot used before already has the model's functions (nothing here sets them
        // otherwise): only its fields are set again.
        if (token->getText == model.getText)
            std::memcpy(static_cast<void*>(token), &model, offsetof(ANTLR3_COMMON_TOKEN, getText));
        else
            std::memcpy(static_cast<void*>(token), &model, sizeof(ANTLR3_COMMON_TOKEN));
    } else {
        std::memset(static_cast<void*>(token), 0, sizeof(ANTLR3_COMMON_TOKEN));
        antlr3SetTokenAPI(token);
        token->input = wf->ownFactory->input;
        token->strFactory = token->input ? token->input->strFactory : nullptr;
    }
    token->factoryMade = ANTLR3_TRUE;
    return token;
}

void resetFactory(pANTLR3_TOKEN_FACTORY)
{
}

void setFactoryInput(pANTLR3_TOKEN_FACTORY factory, pANTLR3_INPUT_STREAM input)
{
    WindowFactory* wf = reinterpret_cast<WindowFactory*>(factory);
    wf->ownFactory->setInputStream(wf->ownFactory, input);
}

// Called by the lexer's free, after the stream is gone: closes the lexer's own factory.
void closeFactory(pANTLR3_TOKEN_FACTORY factory)
{
    WindowFactory* wf = reinterpret_cast<WindowFactory*>(factory);
    wf->ownFactory->close(wf->ownFactory);
    delete wf;
}

// The run time's own nextToken and getCharIndex of a lexer, taken from a lexer it makes (they are
// not exported by name).
struct RuntimeLexer {
    pANTLR3_COMMON_TOKEN (*nextToken)(pANTLR3_TOKEN_SOURCE) = nullptr;
    ANTLR3_MARKER (*getCharIndex)(pANTLR3_LEXER) = nullptr;
};

const RuntimeLexer& runtimeLexer()
{
    static const RuntimeLexer found = [] {
        RuntimeLexer functions;
        static ANTLR3_UINT8 byte[] = {' '};
        static ANTLR3_UINT8 name[] = "probe";
        pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(byte, ANTLR3_ENC_8BIT, 1, name);
        if (!input)
            return functions;
        if (pANTLR3_LEXER lexer = antlr3LexerNewStream(ANTLR3_SIZE_HINT, input, nullptr)) {
            functions.nextToken = lexer->rec->state->tokSource->nextToken;
            functions.getCharIndex = lexer->getCharIndex;
            lexer->free(lexer);
        }
        input->close(input);
        return functions;
    }();
    return found;
}

// The lexer's next token as the run time's nextToken makes it, for a lexer with the run time's
// own nextToken: its loop over the generated token rule, with the run time's recovery after a
// lexical error, skipped tokens and the end-of-file token, and the token made as its emit makes
// it. The differences are only in what nobody sees: the token is made in slot end without the
// calls through function pointers, and a token off the parser's channel, which the window would
// drop unread, is not made at all: it is only counted, and the next token is read.
pANTLR3_COMMON_TOKEN lexNext(Window* w)
{
    pANTLR3_TOKEN_SOURCE source = w->source;
    pANTLR3_LEXER lexer = static_cast<pANTLR3_LEXER>(source->super);
    pANTLR3_RECOGNIZER_SHARED_STATE state = lexer->rec->state;
    for (;;) { // one call of the run time's nextToken
        pANTLR3_INPUT_STREAM input = lexer->input;
        pANTLR3_INT_STREAM istream = input->istream;
        // The buffer's address is the character index when the stream is the plain 8-bit one.
        const bool direct = antlr3DirectInput(input) && istream->index == antlr3Plain8Bit.index &&
                            lexer->getCharIndex == w->runtimeGetCharIndex;
        state->token = nullptr;
        state->error = ANTLR3_FALSE;
        state->failed = ANTLR3_FALSE;
        bool dropped = false;
        while (!dropped) {
            state->channel = ANTLR3_TOKEN_DEFAULT_CHANNEL;
            state->tokenStartCharIndex = reinterpret_cast<ANTLR3_MARKER>(input->nextChar);
            state->tokenStartCharPositionInLine = input->charPositionInLine;
            state->tokenStartLine = input->line;
            state->text = nullptr;
            state->custom = nullptr;
            state->user1 = 0;
            state->user2 = 0;
            state->user3 = 0;
            const ANTLR3_UCHAR next = direct ? antlr3DirectLA(input, 1) : istream->_LA(istream, 1);
            if (next == ANTLR3_CHARSTREAM_EOF) {
                pANTLR3_COMMON_TOKEN eof = &source->eofToken;
                eof->setStartIndex(eof, lexer->getCharIndex(lexer));
                eof->setStopIndex(eof, lexer->getCharIndex(lexer));
                eof->setLine(eof, lexer->getLine(lexer));
                eof->factoryMade = ANTLR3_TRUE;
                return eof;
            }
            state->token = nullptr;
            state->error = ANTLR3_FALSE;
            state->failed = ANTLR3_FALSE;
            lexer->mTokens(lexer->ctx);
            if (state->error == ANTLR3_TRUE) {
                state->failed = ANTLR3_TRUE;
                lexer->rec->reportError(lexer->rec);
                lexer->recover(lexer);
                continue;
            }
            if (state->token == &source->skipToken)
                continue;
            if (state->token)
                return state->token; // made by the rule's own action
            if (state->channel != w->cts->channel) {
                ++w->lexed; // its token number
                dropped = true;
                continue;
            }
            pANTLR3_COMMON_TOKEN token = newSlotToken(state->tokFactory);
            token->type = state->type;
            token->channel = state->channel;
            token->start = state->tokenStartCharIndex;
            token->stop =
                (direct ? reinterpret_cast<ANTLR3_MARKER>(input->nextChar) : lexer->getCharIndex(lexer)) - 1;
            token->line = state->tokenStartLine;
            token->charPosition = state->tokenStartCharPositionInLine;
            if (state->text) {
                token->textState = ANTLR3_TEXT_STRING;
                token->tokText.text = state->text;
            } else {
                token->textState = ANTLR3_TEXT_NONE;
            }
            token->lineStart = input->currentLine;
            token->user1 = state->user1;
            token->user2 = state->user2;
            token->user3 = state->user3;
            token->custom = state->custom;
            state->token = token;
            return token;
        }
    }
}

// The lexer's next token through its own nextToken, or through lexNext when that is the run
// time's; lexNext's end of file goes on in the character streams the lexer pushed, as the run
// time's nextToken does.
pANTLR3_COMMON_TOKEN nextToken(Window* w)
{
    pANTLR3_TOKEN_SOURCE source = w->source;
    if (!w->runtimeNextToken || source->nextToken != w->runtimeNextToken || w->factory->base.newToken != newSlotToken ||
        static_cast<pANTLR3_LEXER>(source->super)->rec->state->tokFactory != &w->factory->base)
        return source->nextToken(source);
    pANTLR3_COMMON_TOKEN token = lexNext(w);
    for (;;) {
        if (token->type != ANTLR3_TOKEN_EOF)
            return token;
        pANTLR3_LEXER lexer = static_cast<pANTLR3_LEXER>(source->super);
        pANTLR3_STACK streams = lexer->rec->state->streams;
        if (!streams || streams->size(streams) == 0)
            return token;
        lexer->popCharStream(lexer);
        token = lexNext(w);
    }
}

// Takes the next on-channel token from the lexer into the ring; false at the end of input.
bool pull(Window* w)
{
    while (!w->atEof) {
        pANTLR3_COMMON_TOKEN token = nextToken(w);
        if (!token || token->type == ANTLR3_TOKEN_EOF) {
            w->atEof = true;
            return false;
        }
        if (token != w->slot(w->end)) {
            // A token the factory did not make (none in this lexer): copied into the ring.
            makeRoom(w);
            std::memcpy(static_cast<void*>(w->slot(w->end)), token, sizeof(ANTLR3_COMMON_TOKEN));
            token = w->slot(w->end);
        }
        // The run time's token functions only set and get these fields.
        token->index = w->lexed++;
        if (token->channel == w->cts->channel) {
            ++w->end;
            return true;
        }
    }
    return false;
}

pANTLR3_COMMON_TOKEN tokenAt(Window* w, ANTLR3_MARKER i)
{
    if (i < w->first)
        return nullptr;
    while (i >= w->end)
        if (!pull(w))
            return &w->source->eofToken;
    return w->slot(i);
}

pANTLR3_COMMON_TOKEN windowLT(pANTLR3_TOKEN_STREAM ts, ANTLR3_INT32 k)
{
    Window* w = windowOf(ts);
    if (k > 0 && w->pos + k - 1 < w->end)
        return w->slot(w->pos + k - 1);
    if (k == 0)
        return nullptr;
    if (k < 0)
        return w->pos + k < 0 ? nullptr : tokenAt(w, w->pos + k);
    return tokenAt(w, w->pos + k - 1);
}

pANTLR3_COMMON_TOKEN windowGet(pANTLR3_TOKEN_STREAM ts, ANTLR3_UINT32 i)
{
    Window* w = windowOf(ts);
    const ANTLR3_MARKER at = static_cast<ANTLR3_MARKER>(i);
    if (at < w->first || at >= w->end)
        return nullptr;
    return w->slot(at);
}

pANTLR3_STRING noText(pANTLR3_TOKEN_STREAM)
{
    return nullptr;
}

pANTLR3_STRING noTextSS(pANTLR3_TOKEN_STREAM, ANTLR3_UINT32, ANTLR3_UINT32)
{
    return nullptr;
}

pANTLR3_STRING noTextTT(pANTLR3_TOKEN_STREAM, pANTLR3_COMMON_TOKEN, pANTLR3_COMMON_TOKEN)
{
    return nullptr;
}

ANTLR3_UINT32 windowLA(pANTLR3_INT_STREAM is, ANTLR3_INT32 i)
{
    // The parser asks for the next few tokens many times each: those already read are answered
    // at once.
    if (i > 0) {
        Window* w = windowOf(is);
        const ANTLR3_MARKER at = w->pos + i - 1;
        if (at < w->end)
            return w->slot(at)->type;
    }
    pANTLR3_COMMON_TOKEN token = windowLT(static_cast<pANTLR3_TOKEN_STREAM>(is->super), i);
    return token ? token->type : ANTLR3_TOKEN_INVALID;
}

void windowConsume(pANTLR3_INT_STREAM is)
{
    Window* w = windowOf(is);
    if ((w->pos < w->end ? w->slot(w->pos) : tokenAt(w, w->pos))->type != ANTLR3_TOKEN_EOF)
        ++w->pos;
}

ANTLR3_MARKER windowIndex(pANTLR3_INT_STREAM is)
{
    return windowOf(is)->pos;
}

ANTLR3_MARKER windowMark(pANTLR3_INT_STREAM is)
{
    Window* w = windowOf(is);
    is->lastMarker = w->pos;
    if (w->pinned < 0 || w->pos < w->pinned)
        w->pinned = w->pos;
    return is->lastMarker;
}

void windowSeek(pANTLR3_INT_STREAM is, ANTLR3_MARKER index)
{
    Window* w = windowOf(is);
    if (index >= w->first)
        w->pos = index;
}

void windowRewind(pANTLR3_INT_STREAM is, ANTLR3_MARKER marker)
{
    Window* w = windowOf(is);
    windowSeek(is, marker);
    if (marker <= w->pinned)
        w->pinned = -1;
}

void windowRewindLast(pANTLR3_INT_STREAM is)
{
    windowRewind(is, is->lastMarker);
}

void windowRelease(pANTLR3_INT_STREAM is, ANTLR3_MARKER marker)
{
    Window* w = windowOf(is);
    if (marker <= w->pinned)
        w->pinned = -1;
}

// Only the tokens read so far: the size of the whole stream is not known before its end.
ANTLR3_UINT32 windowSize(pANTLR3_INT_STREAM is)
{
    return static_cast<ANTLR3_UINT32>(windowOf(is)->end);
}

void windowFree(pANTLR3_COMMON_TOKEN_STREAM cts)
{
    Window* w = static_cast<Window*>(cts->super);
    cts->super = nullptr;
    void (*freeStream)(pANTLR3_COMMON_TOKEN_STREAM) = w->freeStream;
    // The lexer keeps the factory until it is freed; the factory's slots were this stream's.
    if (w->factory)
        w->factory->window = nullptr;
    delete w;
    freeStream(cts);
}

} // namespace

void antlr3WindowDrain(pANTLR3_COMMON_TOKEN_STREAM stream)
{
    if (!stream || stream->free != windowFree)
        return;
    Window* w = static_cast<Window*>(stream->super);
    // Each token is dropped as soon as it is read: the ring never grows.
    w->pinned = -1;
    while (pull(w)) {
        w->first = w->end;
        w->pos = w->end;
    }
}

pANTLR3_COMMON_TOKEN_STREAM antlr3WindowTokenStreamNew(ANTLR3_UINT32 hint, pANTLR3_TOKEN_SOURCE source)
{
    if (!source || !source->super)
        return nullptr;
    pANTLR3_LEXER lexer = static_cast<pANTLR3_LEXER>(source->super);
    pANTLR3_TOKEN_FACTORY ownFactory = lexer->rec->state->tokFactory;
    if (!ownFactory)
        return nullptr;
    pANTLR3_COMMON_TOKEN_STREAM cts = antlr3CommonTokenStreamSourceNew(hint, source);
    if (!cts)
        return nullptr;
    Window* w = new (std::nothrow) Window;
    WindowFactory* wf = new (std::nothrow) WindowFactory;
    if (w) {
        try {
            w->ring.resize(kInitialSlots);
            w->useRing();
        } catch (...) {
            delete w;
            w = nullptr;
        }
    }
    if (!w || !wf) {
        delete w;
        delete wf;
        cts->free(cts);
        return nullptr;
    }
    std::memcpy(static_cast<void*>(&wf->base), ownFactory, sizeof(ANTLR3_TOKEN_FACTORY));
    wf->base.newToken = newSlotToken;
    wf->base.reset = resetFactory;
    wf->base.setInputStream = setFactoryInput;
    wf->base.close = closeFactory;
    wf->ownFactory = ownFactory;
    wf->window = w;
    lexer->rec->state->tokFactory = &wf->base;

    w->cts = cts;
    w->source = source;
    w->runtimeNextToken = runtimeLexer().nextToken;
    w->runtimeGetCharIndex = runtimeLexer().getCharIndex;
    w->factory = wf;
    w->freeStream = cts->free;
    cts->super = w;
    cts->free = windowFree;

    pANTLR3_TOKEN_STREAM ts = cts->tstream;
    ts->_LT = windowLT;
    ts->get = windowGet;
    ts->toString = noText;
    ts->toStringSS = noTextSS;
    ts->toStringTT = noTextTT;

    pANTLR3_INT_STREAM is = ts->istream;
    is->_LA = windowLA;
    is->consume = windowConsume;
    is->index = windowIndex;
    is->mark = windowMark;
    is->seek = windowSeek;
    is->rewind = windowRewind;
    is->rewindLast = windowRewindLast;
    is->release = windowRelease;
    is->size = windowSize;
    return cts;
}
