// Tokens of the SVF statement reader, shared with the PIO statements.
#pragma once

#include "svfrun.h"

#include <cstddef>
#include <string>

namespace svf {

enum Keyword {
    K_SIR, K_SDR, K_HIR, K_HDR, K_TIR, K_TDR, K_ENDIR, K_ENDDR, K_STATE, K_RUNTEST, K_TRST, K_FREQUENCY, K_CLOCK,
    K_PIO, K_PIOMAP, K_FLAG, K_CORRECTION, K_TDI, K_TDO, K_MASK, K_SMASK,
    K_RESET, K_IDLE, K_DRSELECT, K_DRCAPTURE, K_DRSHIFT, K_DRPAUSE, K_DREXIT1, K_DREXIT2, K_DRUPDATE,
    K_IRSELECT, K_IRCAPTURE, K_IRSHIFT, K_IRPAUSE, K_IREXIT1, K_IREXIT2, K_IRUPDATE,
    K_ENDSTATE, K_MAXIMUM, K_TCK, K_SCK, K_SEC, K_MSEC, K_USEC, K_US, K_HZ, K_KHZ, K_MHZ, K_ON, K_OFF, K_Z,
    K_ABSENT, K_IN, K_OUT, K_INOUT, K_LPAREN, K_RPAREN, K_SEMI,
    K_NUMBER, // a token that begins with a digit
    K_WORD    // any other word
};

struct Token {
    const char *p = nullptr;
    size_t n = 0;
    int kw = K_WORD;
    std::string text() const { return std::string(p, n); }
    bool isDigitStart() const { return n > 0 && p[0] >= '0' && p[0] <= '9'; }
};

// The next token: 0, 2 the file cannot be read, 5 end of text, 10 line too long, 32 aborted. With raw set, a word that is
// not a keyword does not end a comment-mode line (values and patterns).
int nextSvfToken(Run &run, Token &tok, bool raw = false);

// The TAP state of a state keyword, or NO_STATE.
int stateOfKeyword(int kw);

// Digits, optionally "." and digits, optionally E, sign and digits; nothing else.
bool parseSvfNumber(const char *text, size_t n, double &value);

} // namespace svf
