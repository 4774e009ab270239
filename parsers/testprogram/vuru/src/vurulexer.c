/* VURU lexer (see vurulexer.h). */
#define _GNU_SOURCE /* strtod_l, strtol_l */
#include "vurulexer.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "vurutree.h"
#include "vuruyy.tab.h"

VuruLexerState vuruLexer;

#define L vuruLexer

/* ---- Keywords ---- */

typedef struct VuruKeyword {
    const char *spelling;
    int code;
} VuruKeyword;

/* The keyword table: several spellings share one code and are one keyword to the grammar. */
static const VuruKeyword keywordTable[] = {
    {"@BPV", K_BPV},
    {"@CMT", K_CMT},
    {"@CNF", K_CNF},
    {"@DRS", K_DRS},
    {"@ITP", K_ITP},
    {"@PPA", K_PPA},
    {"@RST", K_RST},
    {"@TAP", K_TAP},
    {"@WTN", K_WTN},
    {"ALTERED_REGISTERS", K_ALTERED_REGISTERS},
    {"BIST_REGISTER", K_BIST_REGISTER},
    {"BOARD", K_BOARD},
    {"BOARD_LEVEL_CHAIN", K_BOARD_LEVEL_CHAIN},
    {"BOARD_LEVEL_TAP", K_BOARD_LEVEL_TAP},
    {"BOUNDARY_SCAN_REGISTER", K_BOUNDARY_SCAN_REGISTER},
    {"BPV", K_BPV},
    {"BYPASS", K_BYPASS},
    {"BYPASS_REGISTER", K_BYPASS_REGISTER},
    {"CAPTURE", K_CAPTURE},
    {"CAPTURE_STATUS_LIST", K_CAPTURE_STATUS_LIST},
    {"CELL", K_CELL},
    {"CHAIN_LIST", K_CHAIN_LIST},
    {"CHANGE_LOG", K_CHANGE_LOG},
    {"CLAMP", K_CLAMP},
    {"CLOCK", K_CLOCK},
    {"CLOCK_FREQUENCY", K_CLOCK_FREQUENCY},
    {"CMT", K_CMT},
    {"CNF", K_CNF},
    {"COMPONENT", K_COMPONENT},
    {"CONCATENATION", K_CONCATENATION},
    {"COVERAGE", K_COVERAGE},
    {"CREATION_LOG", K_CREATION_LOG},
    {"DATA_INPUTS", K_DATA_INPUTS},
    {"DATA_OUTPUTS", K_DATA_OUTPUTS},
    {"DATA_REGISTER", K_DATA_REGISTER},
    {"DATA_SELECT", K_DATA_SELECT},
    {"DRS", K_DRS},
    {"VURU", K_VURU},
    {"VURU_HEADER", K_VURU_HEADER},
    {"END", K_END},
    {"EXTERNAL", K_EXTERNAL},
    {"EXTEST", K_EXTEST},
    {"GLOBAL_FAMILY", K_GLOBAL_FAMILY},
    {"GND", K_GND},
    {"HIGHZ", K_HIGHZ},
    {"HIZ", K_HIZ},
    {"HOLD_TIME", K_HOLD_TIME},
    {"IDCODE", K_IDCODE},
    {"IDENTIFICATION_REGISTER", K_IDENTIFICATION_REGISTER},
    {"IEEE_1149.1-1990", K_IEEE_1149_1_1990},
    {"IEEE_1149.1_1990", K_IEEE_1149_1_1990},
    {"ILLEGAL_VECTORS", K_ILLEGAL_VECTORS},
    {"IN", K_IN},
    {"INIT_UPDATE", K_INIT_UPDATE},
    {"INPUT_CURRENT", K_INPUT_CURRENT},
    {"INPUT_VOLTAGE", K_INPUT_VOLTAGE},
    {"INSTRUCTION_LIST", K_INSTRUCTION_LIST},
    {"INSTRUCTION_REGISTER", K_INSTRUCTION_REGISTER},
    {"INTERNAL", K_INTERNAL},
    {"INTEST", K_INTEST},
    {"IO", K_IO},
    {"IOZ", K_IOZ},
    {"ITP", K_ITP},
    {"JTAG_V2.0", K_JTAG_V2_0},
    {"JTAG_V2_0", K_JTAG_V2_0},
    {"LENGTH", K_LENGTH},
    {"MANUFACTURER_IDCODE", K_MANUFACTURER_IDCODE},
    {"MIN_DURATION", K_MIN_DURATION},
    {"MODE_LIST", K_MODE_LIST},
    {"NC", K_NC},
    {"NETLIST_MAP", K_NETLIST_MAP},
    {"NO", K_NO},
    {"OUT", K_OUT},
    {"OUTPUT_CURRENT", K_OUTPUT_CURRENT},
    {"OUTPUT_VOLTAGE", K_OUTPUT_VOLTAGE},
    {"OUTZ", K_OUTZ},
    {"P", K_P},
    {"PARALLEL_OUTPUTS", K_PARALLEL_OUTPUTS},
    {"PARTNUMBER_IDCODE", K_PARTNUMBER_IDCODE},
    {"PART_CHAIN", K_PART_CHAIN},
    {"PIN_LIST", K_PIN_LIST},
    {"PIN_FAMILY", K_PIN_FAMILY},
    {"PPA", K_PPA},
    {"PRELOAD", K_PRELOAD},
    {"PRIVATE", K_PRIVATE},
    {"PURPOSE", K_PURPOSE},
    {"PWR", K_PWR},
    {"R0", K_R0},
    {"R1", K_R1},
    {"R2", K_R2},
    {"R3", K_R3},
    {"RST", K_RST},
    {"RUNBIST", K_RUNBIST},
    {"SAMPLE", K_SAMPLE},
    {"SAMPLE_PRELOAD", K_SAMPLE_PRELOAD},
    {"SELECT", K_SELECT},
    {"SETUP_TIME", K_SETUP_TIME},
    {"SI", K_SI},
    {"STANDARD", K_STANDARD},
    {"T", K_T},
    {"TAP", K_TAP},
    {"TCK", K_TCK},
    {"TCK_STOP_AT_ONE", K_TCK_STOP_AT_ONE},
    {"TDI", K_TDI},
    {"TDO", K_TDO},
    {"TEMPERATURE_RANGE", K_TEMPERATURE_RANGE},
    {"TEST_FREQUENCY", K_TEST_FREQUENCY},
    {"TEST_SEQUENCE", K_TEST_SEQUENCE},
    {"TMS", K_TMS},
    {"TPHL", K_TPHL},
    {"TPLH", K_TPLH},
    {"TRST", K_TRST},
    {"UNKNOWN", K_UNKNOWN},
    {"UPD", K_UPDATE},
    {"UPDATE", K_UPDATE},
    {"USERCODE", K_USERCODE},
    {"USERCODE_REGISTER", K_USERCODE_REGISTER},
    {"VCC_VOLTAGE", K_VCC_VOLTAGE},
    {"VERSION_IDCODE", K_VERSION_IDCODE},
    {"WHITESPACE", K_WHITESPACE},
    {"WTN", K_WTN},
    {"Z", K_Z},
    {"YES", K_YES},
    {"FLASH", K_FLASH},
};

enum { KeywordCount = (int)(sizeof(keywordTable) / sizeof(keywordTable[0])) };

/* The keywords by a hash of their spelling, built at the first lookup: open addressing in a table
 * of four times as many slots as spellings, so that a word is found (or found missing) after one
 * or two probes with one comparison of its bytes. */
enum { KeywordSlots = 512, KeywordLongest = 32 };
_Static_assert(KeywordSlots >= 4 * KeywordCount, "the keyword table stays sparse");

static const VuruKeyword *keywordSlots[KeywordSlots];
static uint8_t keywordLengths[KeywordSlots];
static int keywordsHashed;

static uint32_t keywordHash(const char *word, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ (unsigned char)word[i]) * 16777619u;
    return hash;
}

static void hashKeywords(void)
{
    for (int i = 0; i < KeywordCount; ++i) {
        const size_t length = strlen(keywordTable[i].spelling);
        uint32_t slot = keywordHash(keywordTable[i].spelling, length) % KeywordSlots;
        while (keywordSlots[slot])
            slot = (slot + 1) % KeywordSlots;
        keywordSlots[slot] = &keywordTable[i];
        keywordLengths[slot] = (uint8_t)length;
    }
    keywordsHashed = 1;
}

/* The code of the keyword spelled by the first length bytes of word, 0 when none. */
static int lookupKeyword(const char *word, size_t length)
{
    if (length > KeywordLongest)
        return 0;
    if (!keywordsHashed)
        hashKeywords();
    for (uint32_t slot = keywordHash(word, length) % KeywordSlots; keywordSlots[slot];
         slot = (slot + 1) % KeywordSlots) {
        if (keywordLengths[slot] == length && memcmp(keywordSlots[slot]->spelling, word, length) == 0)
            return keywordSlots[slot]->code;
    }
    return 0;
}

int VuruKeyword_Lookup(const char *word)
{
    return word ? lookupKeyword(word, strlen(word)) : 0;
}

/* ---- Number conversions ---- */

/* Reads the digits of a notation from text (after an optional minus sign) in unsigned arithmetic,
 * so that an oversized number wraps instead of overflowing. */
static int32_t convert(const char *text, uint32_t base, int (*digit)(int c))
{
    if (!text)
        return 0;
    int negative = 0;
    if (*text == '-') {
        negative = 1;
        ++text;
    }
    uint32_t value = 0;
    for (; *text; ++text) {
        const int d = digit((unsigned char)*text);
        if (d < 0)
            break;
        value = value * base + (uint32_t)d;
    }
    if (negative)
        value = 0u - value;
    return (int32_t)value;
}

static int binaryDigit(int c)
{
    return (c == '0' || c == '1') ? c - '0' : -1;
}

static int threeValuedDigit(int c)
{
    if (c == '0' || c == '1')
        return c - '0';
    return (c == 'x' || c == 'X') ? 2 : -1;
}

static int octalDigit(int c)
{
    return (c >= '0' && c <= '7') ? c - '0' : -1;
}

static int hexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int32_t VuruNumber_Binary(const char *text)
{
    return convert(text, 2, binaryDigit);
}

int32_t VuruNumber_ThreeValued(const char *text)
{
    return convert(text, 3, threeValuedDigit);
}

int32_t VuruNumber_Octal(const char *text)
{
    return convert(text, 8, octalDigit);
}

int32_t VuruNumber_Hex(const char *text)
{
    return convert(text, 16, hexDigit);
}

/* Reals and decimal integers are converted in the C locale, whatever the process's locale. */
static locale_t cLocale(void)
{
    static locale_t locale;
    if (!locale)
        locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return locale;
}

static double convertReal(const char *text)
{
    locale_t locale = cLocale();
    return locale ? strtod_l(text, NULL, locale) : strtod(text, NULL);
}

/* text: an optional minus sign and decimal digits (as the lexer keeps them). Up to 18 digits the
 * value fits in 64 bits and is summed here; longer texts go to the C library, which saturates. */
static int32_t convertDecimal(const char *text, int length)
{
    const int negative = text[0] == '-';
    if (length - negative <= 18) {
        int64_t value = 0;
        for (int i = negative; i < length; ++i)
            value = value * 10 + (text[i] - '0');
        if (negative)
            value = -value;
        return (int32_t)(uint32_t)(uint64_t)value;
    }
    locale_t locale = cLocale();
    const long long value = locale ? strtoll_l(text, NULL, 10, locale) : strtoll(text, NULL, 10);
    return (int32_t)(uint32_t)(unsigned long long)value;
}

/* ---- Characters ---- */

/* Character classes of the bytes 0 to 255: letters, digits, and the characters besides them that
 * continue a word. */
enum { Letter = 1, Digit = 2, WordPunct = 4 };
static const uint8_t charClass[256] = {
    ['a' ... 'z'] = Letter, ['A' ... 'Z'] = Letter, ['0' ... '9'] = Digit,
    ['_'] = WordPunct, ['.'] = WordPunct, ['!'] = WordPunct, ['#'] = WordPunct, ['%'] = WordPunct,
    ['&'] = WordPunct, ['/'] = WordPunct, ['='] = WordPunct, ['?'] = WordPunct, ['-'] = WordPunct,
    ['{'] = WordPunct, ['}'] = WordPunct, ['$'] = WordPunct, ['+'] = WordPunct, ['^'] = WordPunct,
    ['\''] = WordPunct, ['<'] = WordPunct, ['>'] = WordPunct, ['@'] = WordPunct, ['|'] = WordPunct,
    ['~'] = WordPunct, ['`'] = WordPunct, ['\\'] = WordPunct,
};

/* c: a character from readChar (0 to 255). */
static inline int isLetter(int c)
{
    return charClass[c] & Letter;
}

static inline int isDigit(int c)
{
    return charClass[c] & Digit;
}

/* Characters that continue a word: letters, digits and the word punctuation. */
static inline int isWordChar(int c)
{
    return charClass[c] != 0;
}

/* One byte of the current file: 0 at its end or at a NUL byte; CR LF reads as LF. The lexer's
   files are used by this parse alone (its state is the process's), so the stream's lock is not
   taken for every byte. */
static inline int rawRead(void)
{
    if (L.ended || !L.file)
        return 0;
    int c = getc_unlocked(L.file);
    if (c == EOF)
        return 0;
    if (c == '\r') {
        const int next = getc_unlocked(L.file);
        if (next == '\n')
            return '\n';
        if (next != EOF)
            ungetc(next, L.file);
    }
    return c;
}

/* The lexer's own reads (VuruLexer_ReadChar is the same for callers outside). */
static inline int readChar(void)
{
    int c;
    if (__builtin_expect(L.pushed, 0)) {
        L.pushed = 0;
        c = L.pushedChar;
    } else {
        c = rawRead();
    }
    if (c == '\n') {
        L.line++;
        L.column = 1;
    } else {
        L.column++;
    }
    return c;
}

static inline void pushBack(int c)
{
    L.pushed = 1;
    L.pushedChar = c;
    if (c == '\n') {
        L.line--;
        L.column = 1;
    } else {
        L.column--;
    }
}

int VuruLexer_ReadChar(void)
{
    return readChar();
}

void VuruLexer_PushBack(int c)
{
    pushBack(c);
}

/* ---- State ---- */

void VuruLexer_SetInput(EngineContext *context, FILE *mainFile)
{
    L.context = context;
    L.mainFile = mainFile;
    L.file = mainFile;
}

void VuruLexer_CloseIncludes(void)
{
    if (L.file && L.file != L.mainFile)
        fclose(L.file);
    while (L.frames) {
        VuruIncludeFrame *frame = L.frames;
        L.frames = frame->next;
        EngineContext_Free(L.context, frame->path);
        EngineContext_Free(L.context, frame);
    }
    L.depth = 0;
    L.file = L.mainFile;
    L.ended = 0;
}

void VuruLexer_Reset(void)
{
    VuruLexer_CloseIncludes();
    L.line = 1;
    L.column = 1;
    L.pushed = 0;
    L.pushedChar = 0;
    L.text[0] = '\0';
    L.nestingLimit = VuruLexer_NestingLimit;
    L.nameMode = 0;
    L.value.text = NULL;
}

void VuruLexer_FreeValue(int token, VuruTokenValue value)
{
    switch (token) {
    case V_NAME:
    case V_STRING:
        VuruPool_Free(L.context, value.text);
        break;
    case V_INTEGER:
        if (value.number) {
            VuruPool_Free(L.context, value.number->text);
            VuruPool_Free(L.context, value.number);
        }
        break;
    case V_REAL:
        VuruPool_Free(L.context, value.real);
        break;
    default:
        break;
    }
}

/* ---- Reports ---- */

static int overflow(void)
{
    EngineContext_Error(L.context, "syntax error >> line %d\n%*sString exceeds max length (%d characters)",
                        (int)L.line, 12, "", (int)VuruLexer_TextMax);
    return -1;
}

/* ---- Include files ---- */

/* Opens an included file and makes it current. 1 when reading goes on in it, 0 when the directive
 * was refused, -1 when memory ran out. */
static int pushInclude(const char *name, int32_t line)
{
    if (L.depth > L.nestingLimit) {
        EngineContext_Error(L.context, "syntax error >> line %d\n%*sFile nesting limit (%d) exceeded", (int)line, 12,
                            "", (int)L.nestingLimit);
        EngineContext_Error(L.context, "syntax error >> line %d\n%*sIgnoring #include directive", (int)line, 12, "");
        return 0;
    }
    /* Relative names are relative to the working directory; a backslash is a path separator. */
    char path[VuruLexer_DirectiveMax + 1];
    strcpy(path, name);
    for (char *p = path; *p; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    FILE *file = path[0] ? fopen(path, "r") : NULL;
    if (!file) {
        EngineContext_Error(L.context, "syntax error >> line %d\n%*sCouldn't open #include file %s", (int)line, 12, "",
                            name);
        EngineContext_Error(L.context, "syntax error >> line %d\n%*sIgnoring #include directive", (int)line, 12, "");
        return 0;
    }
    VuruIncludeFrame *frame = (VuruIncludeFrame *)EngineContext_Alloc(L.context, (int32_t)sizeof(VuruIncludeFrame));
    char *copy = frame ? EngineContext_StrDup(L.context, path) : NULL;
    if (!copy) {
        EngineContext_Free(L.context, frame);
        fclose(file);
        return -1;
    }
    frame->path = copy;
    if (L.depth > 0) {
        /* Only the main file and the innermost included file stay open. */
        L.frames->position = ftell(L.file);
        fclose(L.file);
    }
    frame->next = L.frames;
    L.frames = frame;
    L.file = file;
    L.depth++;
    L.line++;
    L.column = 1;
    return 1;
}

/* Ends the current included file. 1 when reading goes on in the outer file, 0 when the input ends
 * because the outer included file cannot be read again where it was left. */
static int popInclude(void)
{
    fclose(L.file);
    L.file = NULL;
    VuruIncludeFrame *frame = L.frames;
    L.frames = frame->next;
    EngineContext_Free(L.context, frame->path);
    EngineContext_Free(L.context, frame);
    if (L.depth == 1) {
        L.file = L.mainFile;
    } else {
        VuruIncludeFrame *outer = L.frames;
        FILE *file = fopen(outer->path, "r");
        if (!file || fseek(file, outer->position, SEEK_SET) != 0) {
            EngineContext_Error(L.context, "syntax error >> line %d\n%*s#include file %s has changed", (int)L.line, 12,
                                "", outer->path);
            if (file)
                fclose(file);
            L.depth--;
            VuruLexer_CloseIncludes();
            L.ended = 1;
            return 0;
        }
        L.file = file;
    }
    L.depth--;
    L.line++;
    L.column = 1;
    return 1;
}

/* A directive line; the "#" in column 1 has been read. Returns -1 when memory ran out. */
static int directive(void)
{
    const int32_t line = L.line;
    char word[VuruLexer_DirectiveMax + 1];
    char name[VuruLexer_DirectiveMax + 1];
    int wordLength = 0, nameLength = 0;
    int c = readChar();
    while (c == ' ' || c == '\t')
        c = readChar();
    while (isLetter(c)) {
        if (wordLength < VuruLexer_DirectiveMax)
            word[wordLength++] = (char)c;
        c = readChar();
    }
    word[wordLength] = '\0';
    while (c == ' ' || c == '\t')
        c = readChar();
    if (c == '"') {
        c = readChar();
        while (c != '"' && c != 0) {
            if (c == '\\') {
                c = readChar();
                if (c == 0)
                    break;
            }
            if (nameLength < VuruLexer_DirectiveMax)
                name[nameLength++] = (char)c;
            c = readChar();
        }
        if (c == '"')
            c = readChar();
    } else {
        while (c != ' ' && c != '\t' && c != '\n' && c != 0) {
            if (nameLength < VuruLexer_DirectiveMax)
                name[nameLength++] = (char)c;
            c = readChar();
        }
    }
    name[nameLength] = '\0';
    /* The rest of the line, its line feed included. */
    while (c != '\n' && c != 0)
        c = readChar();

    int result = 0;
    if (strcmp(word, "include") != 0)
        EngineContext_Error(L.context, "syntax error >> line %d\n%*sIllegal directive #%s - Ignoring", (int)line, 12,
                            "", word);
    else
        result = pushInclude(name, line);
    /* The end of the input seen on the directive line is seen again by the next read, unless
     * reading goes on in an included file (the outer file gives its end again when it is back). */
    if (c == 0 && result == 0)
        pushBack(0);
    return result < 0 ? -1 : 0;
}

/* ---- Tokens ---- */

/* Appends a character to the token text; 0 when the buffer is full. */
static int append(int *length, int c)
{
    if (*length >= VuruLexer_TextMax)
        return 0;
    L.text[(*length)++] = (char)c;
    return 1;
}

/* Reads digits of a class into the token text; returns the first character that is not one. */
static int appendDigits(int *length, int (*digit)(int), int *full)
{
    int c = readChar();
    while (c != 0 && digit(c) >= 0) {
        if (!append(length, c)) {
            *full = 1;
            return c;
        }
        c = readChar();
    }
    return c;
}

static int decimalDigit(int c)
{
    return isDigit(c) ? c - '0' : -1;
}

static int integerToken(int length, int32_t radix)
{
    L.text[length] = '\0';
    VuruNumber *number = (VuruNumber *)VuruPool_Alloc(L.context, (int32_t)sizeof(VuruNumber));
    char *text = number ? VuruPool_StrNDup(L.context, L.text, (size_t)length) : NULL;
    if (!text) {
        VuruPool_Free(L.context, number);
        return -1;
    }
    number->text = text;
    number->radix = radix;
    switch (radix) {
    case VuruRadix_Binary: number->value = VuruNumber_Binary(text); break;
    case VuruRadix_ThreeValued: number->value = VuruNumber_ThreeValued(text); break;
    case VuruRadix_Octal: number->value = VuruNumber_Octal(text); break;
    case VuruRadix_Hex: number->value = VuruNumber_Hex(text); break;
    default: number->value = convertDecimal(text, length); break;
    }
    L.value.number = number;
    return V_INTEGER;
}

static int realToken(int length)
{
    L.text[length] = '\0';
    double *real = (double *)VuruPool_Alloc(L.context, (int32_t)sizeof(double));
    if (!real)
        return -1;
    *real = convertReal(L.text);
    L.value.real = real;
    return V_REAL;
}

/* The rest of a real after its integer digits: the fraction (when c is '.') and the exponent. */
static int realRest(int length, int c)
{
    int full = 0;
    if (c == '.') {
        if (!append(&length, c))
            return overflow();
        c = appendDigits(&length, decimalDigit, &full);
        if (full)
            return overflow();
    }
    if (c == 'e' || c == 'E') {
        if (!append(&length, c))
            return overflow();
        c = readChar();
        if (c == '+' || c == '-') {
            if (!append(&length, c))
                return overflow();
            c = readChar();
        }
        while (isDigit(c)) {
            if (!append(&length, c))
                return overflow();
            c = readChar();
        }
    }
    pushBack(c);
    return realToken(length);
}

/* A number whose first character c (a digit) has been read; the text holds "-" when negative. */
static int number(int c, int length)
{
    int full = 0;
    if (c == '0') {
        const int next = readChar();
        if (next == 'x' || next == 'X' || next == 't' || next == 'T') {
            const int hex = next == 'x' || next == 'X';
            const int end = appendDigits(&length, hex ? hexDigit : threeValuedDigit, &full);
            if (full)
                return overflow();
            pushBack(end);
            return integerToken(length, hex ? VuruRadix_Hex : VuruRadix_ThreeValued);
        }
        pushBack(next);
    }
    if (!append(&length, c))
        return overflow();
    const int firstDigit = length - 1;
    c = appendDigits(&length, decimalDigit, &full);
    if (full)
        return overflow();
    if (c == 'b' || c == 'B')
        return integerToken(length, VuruRadix_Binary);
    if (c == '.' || c == 'e' || c == 'E')
        return realRest(length, c);
    pushBack(c);
    if (firstDigit == 0 && L.text[0] == '0')
        return integerToken(length, VuruRadix_Octal);
    return integerToken(length, VuruRadix_Decimal);
}

static int stringToken(void)
{
    int length = 0;
    for (;;) {
        int c = readChar();
        if (c == 0) {
            pushBack(0);
            break;
        }
        if (c == '"')
            break;
        if (c == '\\') {
            c = readChar();
            if (c == 0) {
                pushBack(0);
                break;
            }
        }
        if (!append(&length, c))
            return overflow();
    }
    L.text[length] = '\0';
    L.value.text = VuruPool_StrNDup(L.context, L.text, (size_t)length);
    return L.value.text ? V_STRING : -1;
}

static int wordToken(int c, int nameMode)
{
    /* The token text gets the word upper-cased (for the lookup and the reports); a name's value
     * keeps the case as written. */
    static char spelled[VuruLexer_TextMax + 1];
    int length = 0;
    while (c != 0 && isWordChar(c)) {
        if (length >= VuruLexer_TextMax)
            return overflow();
        spelled[length] = (char)c;
        L.text[length] = (char)((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
        ++length;
        c = readChar();
    }
    pushBack(c);
    L.text[length] = '\0';
    const int keyword = lookupKeyword(L.text, (size_t)length);
    if (keyword && (!nameMode || keyword == K_END))
        return keyword;
    L.value.text = VuruPool_StrNDup(L.context, spelled, (size_t)length);
    return L.value.text ? V_NAME : -1;
}

static int nextToken(int nameMode)
{
    for (;;) {
        const int32_t column = L.column;
        const int c = readChar();
        if (c == 0) {
            if (L.depth > 0 && popInclude())
                continue;
            return 0;
        }
        if (c == '\t' || c == '\n' || c == ' ')
            continue;
        if (c == '*') {
            int skipped = readChar();
            while (skipped != '\n' && skipped != 0)
                skipped = readChar();
            if (skipped == 0)
                pushBack(0);
            continue;
        }
        if (c == '#') {
            if (column == 1 && directive() < 0)
                return -1;
            continue;
        }
        if (c == '"')
            return stringToken();
        if (c == '-') {
            const int next = readChar();
            pushBack(next);
            if (!isDigit(next))
                return '-';
            L.text[0] = '-';
            return number(readChar(), 1);
        }
        if (isDigit(c))
            return number(c, 0);
        if (c == '.')
            return realRest(0, '.');
        if (isLetter(c) || c == '@')
            return wordToken(c, nameMode);
        return (unsigned char)c;
    }
}

int VuruLexer_NextToken(void)
{
    const int nameMode = L.nameMode;
    L.value.text = NULL;
    const int token = nextToken(nameMode);
    L.nameMode = 0;
    return token;
}
