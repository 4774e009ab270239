// The CNN reader: one CNN file through the generated lexer and parser into a Cnn_data.
#include "cnn/cnndata.h"
#include "cnnreaderstate.h"

#include <vdfflat.h>

#pragma push_macro("emit")
#undef emit
extern "C" {
#include "cnnLexer.h"
#include "cnnParser.h"
}
#pragma pop_macro("emit")

#include <cstdio>
#include <string>

namespace {

// The run time's recovery from a mismatched token: when neither deleting nor inserting a token
// mends the input, its exception does not tell the token that was expected; this keeps it.
void *(*runtimeRecover)(pANTLR3_BASE_RECOGNIZER, ANTLR3_UINT32, pANTLR3_BITSET_LIST) = nullptr;

// The run time's own recovery runs first; afterwards only a gap is filled, so an expected token
// already recorded stays. Viz_ParseCnnFile must set runtimeRecover before installing this
// function, or the call goes through a null pointer.
void *recoverKeepingExpected(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 type, pANTLR3_BITSET_LIST follow)
{
    void *token = runtimeRecover(recognizer, type, follow);
    if (recognizer->state->exception && recognizer->state->exception->expecting == 0)
        recognizer->state->exception->expecting = type;
    return token;
}

// One of these lives on the stack of Viz_ParseCnnFile during a read. Lexer and parser both reach
// it through userp, so their errors share one list, owned by the caller's Cnn_data, and one count.
struct ErrorCollector
{
    QString path;
    QStringList *messages;
    int count = 0;
};

// What a failing decision says of itself, by decision number of the generated recognizers.
const char *decisionDescription(bool parser, ANTLR3_UINT32 decision)
{
    // Lexer and parser number their decisions separately, hence the flag. A grammar change that
    // renumbers them calls for new entries here. On a null result displayError leaves the
    // description out.
    if (parser) {
        switch (decision) {
        case 14: return "109:5: ( (ifaceDescStat= static_config ) | (ifaceDescDrop= mdrop_config ) )";
        case 34:
            return "386:5: ( (sh_op= shift_op (patternList= pattern )? ) | (sh_op= shift_op_state stableState= "
                   "stable_state ) )";
        case 35:
            return "403:2: ( ( 'IR' ) | ( 'IRP' ) | ( 'DR' ) | ( 'DRP' ) | ( 'SP' ) | ( 'VECP' ) | ( 'VEC' ) | ( 'EX' ) "
                   "| ( 'DRCYCLE' ) | ( 'TDIO' ) | ( 'CP' ) | ( 'ID' ) )";
        case 36: return "420:2: ( ( 'MV' ) | ( 'DR_STOP_STATE' ) | ( 'IR_STOP_STATE' ) )";
        case 37: return "428:2: ( ( 'PDR' ) | ( 'RTI' ) | ( 'TLR' ) | ( 'PIR' ) )";
        case 77: return "525:1: ( ( 'TRST_RESTRICTED' ) | ( 'TRST_FREE' ) )";
        default: return nullptr;
        }
    }
    switch (decision) {
    case 7: return "NL : ( '\\r' '\\n' ( '\\r' '\\n' )* | '\\n' '\\r' ( '\\n' '\\r' )* | '\\r' ( '\\r' )* | '\\n' ( '\\n' )* )";
    case 9: return "1:1: Tokens : ( T__8 .. T__77 | TOKEN | WS | NL | COMMENT )";
    default: return nullptr;
    }
}

QString tokenName(pANTLR3_UINT8 *tokenNames, ANTLR3_UINT32 type)
{
    if (type == ANTLR3_TOKEN_EOF)
        return QStringLiteral("<EOF>");
    // 78 is one past the last token type (T__77 in the lexer's Tokens decision) and keeps the read
    // inside the name table. EOF is tested before, as its type lies far outside; other types
    // beyond the table show as numbers.
    if (tokenNames && type < 78)
        return QString::fromLatin1(reinterpret_cast<const char *>(tokenNames[type]));
    return QString::number(type);
}

// The error display: the kind of error, where, what was found and expected (by token name) and, for
// a decision without a fitting alternative, the decision's description. Printed on the error output
// and kept as the reader's failure text.
void displayError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *tokenNames)
{
    auto *collector = static_cast<ErrorCollector *>(recognizer->state->userp);
    pANTLR3_EXCEPTION ex = recognizer->state->exception;
    if (!ex)
        return;
    const bool parser = recognizer->type == ANTLR3_TYPE_PARSER;
    QString text;
    switch (ex->type) {
    case ANTLR3_MISMATCHED_TOKEN_EXCEPTION:
        text = QStringLiteral("Mismatched token, expecting %1").arg(tokenName(tokenNames, ex->expecting));
        break;
    case ANTLR3_MISSING_TOKEN_EXCEPTION:
        text = QStringLiteral("Missing token %1").arg(tokenName(tokenNames, ex->expecting));
        break;
    case ANTLR3_UNWANTED_TOKEN_EXCEPTION:
        text = QStringLiteral("Extraneous input, expecting %1").arg(tokenName(tokenNames, ex->expecting));
        break;
    case ANTLR3_MISMATCHED_SET_EXCEPTION:
    case ANTLR3_MISMATCHED_TREE_NODE_EXCEPTION:
        text = QStringLiteral("Mismatched set");
        break;
    case ANTLR3_EARLY_EXIT_EXCEPTION:
        text = QStringLiteral("Early exit");
        break;
    case ANTLR3_NO_VIABLE_ALT_EXCEPTION: {
        text = QStringLiteral("No viable alternative");
        if (const char *d = decisionDescription(parser, ex->decisionNum))
            text += QStringLiteral(" at decision ") + QString::fromLatin1(d);
        break;
    }
    // recoverKeepingExpected has put the expected type into such an exception. ANTLR's grammar
    // tokens start at type 4, so 0 (nothing recorded) or a type outside the table falls back to
    // the exception's own name.
    default:
        // A mismatch that neither deleting nor inserting a token mends.
        if (ex->expecting >= 4 && ex->expecting < 78)
            text = QStringLiteral("Mismatched token, expecting %1").arg(tokenName(tokenNames, ex->expecting));
        else
            text = QString::fromLatin1(ex->name ? static_cast<const char *>(ex->name) : "Recognition error");
        break;
    }
    if (parser) {
        // A missing token's exception holds the token made up in its place: show what follows.
        auto *token = static_cast<pANTLR3_COMMON_TOKEN>(ex->token);
        if (ex->type == ANTLR3_MISSING_TOKEN_EXCEPTION) {
            pANTLR3_TOKEN_STREAM tokens = static_cast<pANTLR3_PARSER>(recognizer->super)->tstream;
            // _LT(1) looks at the next token without consuming it, so reporting does not move the
            // parse. For the missing END_IR_SHIFT in viz_ir_shift.cnn it is the 'DR_SHIFT' that
            // follows.
            token = tokens->_LT(tokens, 1);
        }
        if (token && token->type != ANTLR3_TOKEN_EOF) {
            pANTLR3_STRING s = token->getText(token);
            // Both values go in with one arg call, so a percent sign in the token's text is not
            // taken for a place marker.
            text += QStringLiteral(", found %1 '%2'")
                        .arg(tokenName(tokenNames, token->type),
                             QString::fromLatin1(s ? reinterpret_cast<const char *>(s->chars) : ""));
        } else {
            text += QStringLiteral(", found <EOF>");
        }
    } else {
        // The lexer has a character to show, not a token: printable ASCII (32 to 126) as itself,
        // anything else as two hex digits of its low byte, so a tab comes out as 0x09.
        const int c = static_cast<int>(ex->c);
        text += c >= 32 && c < 127 ? QStringLiteral(", character '%1'").arg(QChar(c))
                                   : QStringLiteral(", character 0x%1").arg(c & 0xFF, 2, 16, QLatin1Char('0'));
    }
    std::fprintf(stderr, "%s(%u) : error : %s\n", collector ? collector->path.toLocal8Bit().constData() : "cnn",
                 static_cast<unsigned>(ex->line), text.toLocal8Bit().constData());
    if (collector) {
        ++collector->count;
        collector->messages->append(
            QStringLiteral("CNN File %1, line %2: %3\n").arg(collector->path).arg(ex->line).arg(text));
    }
}

} // namespace

// Returns 1 for any reported error, even one the parser mended, and 0 otherwise; records read
// despite errors stay in data. The recovery pointer, crash flag and error list are shared by the
// whole process, so two reads must not run at once.
int Viz_ParseCnnFile(Cnn_data *data, const char *path)
{
    if (!data)
        return 1;
    const QString name = QString::fromLocal8Bit(path ? path : "");
    // Tries the file first, so that one that cannot be opened gets its own message; a null path
    // goes the same way with an empty name.
    FILE *probe = path ? std::fopen(path, "rb") : nullptr;
    if (!probe) {
        data->messages.append(QStringLiteral("Failed to open file %1 - exit with code %2\n").arg(name).arg(-2));
        return 1;
    }
    std::fclose(probe);
    pANTLR3_INPUT_STREAM input =
        antlr3AsciiFileStreamNew(reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(path)));
    if (!input) {
        data->messages.append(QStringLiteral("Unable to open file %1 due to malloc() failure1\n").arg(name));
        return 1;
    }
    // Each stage reads from the one made before it: input, lexer, token stream, parser. A failure
    // from here on therefore frees what exists so far, newest first.
    pcnnLexer lexer = cnnLexerNew(input);
    if (!lexer) {
        data->messages.append(QStringLiteral("Out of memory trying to allocate CNN lexer\n"));
        input->close(input);
        return 1;
    }
    pANTLR3_COMMON_TOKEN_STREAM tokens = antlr3CommonTokenStreamSourceNew(1025, TOKENSOURCE(lexer));
    if (!tokens) {
        data->messages.append(QStringLiteral("Out of memory trying to allocate token stream\n"));
        lexer->free(lexer);
        input->close(input);
        return 1;
    }
    pcnnParser parser = cnnParserNew(tokens);
    if (!parser) {
        data->messages.append(QStringLiteral("Out of memory trying to allocate CNN parser\n"));
        tokens->free(tokens);
        lexer->free(lexer);
        input->close(input);
        return 1;
    }
    // Must outlive cnn_file, since both recognizers keep its address. The hooks have to be in
    // place before parsing starts, or errors would go to the run time's own display.
    ErrorCollector collector{name, &data->messages};
    lexer->pLexer->rec->state->userp = &collector;
    lexer->pLexer->rec->displayRecognitionError = displayError;
    parser->pParser->rec->state->userp = &collector;
    parser->pParser->rec->displayRecognitionError = displayError;
    // Each new parser arrives with the run time's function, so the saved pointer is never
    // recoverKeepingExpected itself, which would then call itself without end.
    runtimeRecover = parser->pParser->rec->recoverFromMismatchedToken;
    parser->pParser->rec->recoverFromMismatchedToken = recoverKeepingExpected;

    cnnReaderCrashed() = false;
    cnnReaderErrors().clear();
    parser->cnn_file(parser, data);
    cnnReaderReleasePending();
    const bool crashed = cnnReaderCrashed();
    cnnReaderCrashed() = false;
    // These come after the lexer's and parser's messages, whatever their line, and count the same:
    // a second block for a tester TAP makes the read return 1.
    for (const auto &[line, text] : cnnReaderErrors()) {
        std::fprintf(stderr, "%s(%d) : error : %s\n", name.toLocal8Bit().constData(), line, text.toLocal8Bit().constData());
        ++collector.count;
        data->messages.append(QStringLiteral("CNN File %1, line %2: %3\n").arg(name).arg(line).arg(text));
    }
    cnnReaderErrors().clear();

    // Newest first again, and before the crash test, so that both ways out release everything.
    parser->free(parser);
    tokens->free(tokens);
    lexer->free(lexer);
    input->close(input);
    if (crashed) {
        data->messages.append(QStringLiteral("Cnn parser crash, parsing aborted.\n"));
        return 1;
    }
    return collector.count > 0 ? 1 : 0;
}
