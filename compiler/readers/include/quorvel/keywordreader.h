// The compiler's keyword reader: the one small word reader through which the GEN reader, the SENTHIK
// reader and the DATA compiler pull their tokens.
//
// State is process-wide: one line buffer (1024 bytes, filled 1023 characters a read), one word
// buffer, a one-word push-back, the current line number and one growing vector buffer. Only one file
// is read at a time; a reader that switches files calls reset_keyword_reader() (or saves and restores
// the line number itself, as the SENTHIK include does).
//
// Words: tabs and "=" count as blanks; a line whose first non-blank character is "!" is a comment, and
// a word that begins with "!" ends the line's words ("A!B" is one word). A word that begins with ";"
// is the word ";"; any other word is cut before its first ";". Lines longer than 1023 characters are
// read in pieces; a word is never longer than 1023 characters.
//
// Statuses: 0 done; 9 end of file; 5 read error of the file; 13 allocation failure (already
// reported); 100 a syntax error reported through quorvel/messages.h with the current line number.
// Callers pass every non-zero status up unchanged.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel {

// Statuses of the reader and its callers.
constexpr int kStatusEndOfFile = 9;
constexpr int kStatusReadError = 5;

// Keyword codes. Synonyms share one code (WAIT and WAIT_AFTER_UPDATE, L_SYNC and
// LOOP_SYNCHRONIZATION, T_SYNC and TEST_SYNCHRONIZATION, V_SYNC and VECTOR_SYNCHRONIZATION).
// None is a plain word.
enum class Keyword {
    None,
    // file structure
    SYNTAX_VERSION, DESIGN, REVISION, INCLUDE, TEST, FATAL_TEST,
    // GEN
    CHANNEL_DEF, END_DEF, SERIAL, PARALLEL, SERIAL_CHANNEL, PARALLEL_CHANNEL, END_CHANNEL, IR_LENGTH,
    IR_CAPTURE, BSREG, BPREG, IDREG, IREG, NOTRST, NONE, OFF,
    // instructions
    EXTEST, SAMPLE_PRELOAD, IDCODE, BYPASS, INTEST, HIGHZ, CLAMP, RUNBIST,
    // SENTHIK definitions
    CONFIG, END_CONFIG, ACCESS_DESCRIPTION, END_DESCRIPTION, ACCESS_TABLE, END_TABLE, USE, USE_CONFIG,
    TIMING, TMS, TMS_HEADER, TMS_TRAILER, ADDRESS_MAP, CONTROL_MAP, WRITE_CONTROL_MAP, IMAGE_DATA_MAP,
    STATUS_MAP, END_MAP, STATUS_WORDS, END_STATUS_WORDS, BIT,
    // cell types
    B, I, O, R, W,
    // DATA statements
    DATA, END_DATA, LOOP, END_LOOP, REPEAT, END_REPEAT, STOP, BREAK, ERROR, NOERROR, TIMEOUT, WAIT,
    OPERATION, END_OPERATION, BLOCK, END_BLOCK, GUARDING, END_GUARDING, SIGNATURE, L_SYNC, T_SYNC, V_SYNC,
    HOLD, HOLD_TIME, HOUSEKEEPING, COUNT, SEED, LEARN, RESET, RYBY, END_RYBY, VPPE, END_VPPE, WRITE,
    END_WRITE, SW_SEQ, UPDATE,
    // application kinds (CAPTURE and TRST have one code each, shared with their other uses)
    CAPTURE, CLUST, FLASH_PROGRAM, IDENT, INFRA, INTER, TRST,
    // punctuation
    OpenBracket, CloseBracket, Semicolon,
    // prefix keywords: words that begin with TAP, TCK, TDI, TDO (TRST and FREQ above / below)
    TAP, TCK, TDI, TDO, FREQ,
};

// The keyword code of a word (case-insensitive), with the prefix rules: a word beginning "TES" is
// TEST (TESTING, TESTNAME), except the synonym TEST_SYNCHRONIZATION; after all whole words, "TAP",
// "TCK", "TDI", "TDO" (three letters), "TRST" and "FREQ" (four letters) give their keywords.
Keyword classify_keyword(std::string_view word);
// The spelling of a keyword as the messages print it ("SAMPLE/PRELOAD", "END_CHANNEL", ...).
const char* keyword_name(Keyword keyword);

// ---- Words -------------------------------------------------------------------------------------------

// The next word of `file` into the word buffer. 0, 9 at end of file, 5 on a read error.
int read_word(std::FILE* file);
// read_word, then the keyword code of the word (the remembered code after a push-back).
int read_keyword(std::FILE* file, Keyword& code);
// The word buffer: the last word read (or pushed back).
const std::string& current_word();
// The keyword code of the last word read through read_keyword.
Keyword current_keyword();
// Pushes the last word back: the next read_word/read_keyword returns it again. One word only.
void push_back_word();
// True when the last word read was the first word of its line (the push-back keeps the mark).
bool word_starts_line();
// True when the line buffer holds no further word (the next read starts a new line).
bool line_used_up();
// Drops the rest of the current line (the remaining pieces of a long line too).
void skip_rest_of_line();
// Where the last word read stands: the piece of its line as the file has it (before tabs and "="
// become blanks; at most 1023 characters, no line end), the word's offset in it, and whether the
// piece ends the line (false: the line is longer than one read).
struct WordSource {
    std::string_view piece;
    std::size_t offset = 0;
    bool pieceEndsLine = true;
};
WordSource current_word_source();
// The last line skipped as a comment line (its first non-blank character "!"): its number (0 when
// none) and its text from the "!".
int last_comment_line(std::string& text);

// Line number of the current file: the number of the line the last word came from (lines are
// counted as they begin, comment and blank lines included).
int current_line();
void set_current_line(int line);

// Empties the line buffer and the push-back and sets the line number to 0 (before a new file).
void reset_keyword_reader();

// ---- Bracketed vectors -------------------------------------------------------------------------------

// Longest vector the buffer can be grown for: a requested length above this is an allocation failure.
constexpr int kMaxVectorLength = 65034;

// Reads "(" bits ")" into the vector buffer (words may run over several lines and are joined), then
// normalises it. `length` receives the number of characters (0 for "()"). Errors: 153 no opening
// bracket; 116 and 110 a first word longer than maxLength; 110 the bits exceed maxLength; 173 a bad
// value; 13 maxLength above kMaxVectorLength.
int read_bracketed_vector(std::FILE* file, int maxLength, bool allowX, int& length);
// Rewrites the vector buffer in place: letters upper-case, D/L -> 0, H/U -> 1, N -> X; X (and N) only
// when allowX, and then 1 under -defX=1. Anything else: error 173 " illegal vector value".
int normalise_vector_values(bool allowX);
// Skips a bracketed value: the first word must begin with "(" (error 153); words are skipped up to
// and including the first word that contains ")".
int skip_bracketed_value(std::FILE* file);
// The vector buffer's contents (the last vector read).
std::string_view vector_buffer();
// The vector buffer's current size in bytes (0 before first use): max(3025, n + 500) for the largest
// length n asked for.
std::size_t vector_buffer_capacity();
// Frees the vector buffer (the next vector allocates it anew).
void release_vector_buffer();
// Replaces the vector buffer's contents (for callers that normalise a text of their own).
void set_vector_buffer(std::string_view text);

// ---- Numbers -----------------------------------------------------------------------------------------

// The leading integer of a word as C's atoi reads it (0 when there is none), saturated to int.
int word_to_int(std::string_view word);
// A word that is exactly an optional sign and decimal digits; false otherwise. Saturated to int.
bool word_to_int_strict(std::string_view word, int& value);

} // namespace quorvel
