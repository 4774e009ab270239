#include "vdfparse.h"

#include "vdfflat.h"

#pragma push_macro("emit")
#undef emit
extern "C" {
#include "VdfLexer.h"
#include "VdfParser.h"
}
#include <antlr3window.h>
#pragma pop_macro("emit")

#include <QString>

#include <string>
#include <vector>

VdfTokenStreamNew vdfTokenStreamNew = antlr3WindowTokenStreamNew;

// The buffers behind vdfTokenText: the actions hold at most two words at once (a cell entry). The
// lines of words that hold a NUL byte are noted: as a C text such a word would be cut at the NUL
// (one that starts with it would be an empty word), so the file is refused.
struct VdfWordTexts {
    std::string buffers[4];
    unsigned next = 0;
    std::vector<unsigned> nulLines;
};

extern "C" const char *vdfTokenText(void *texts, pANTLR3_COMMON_TOKEN token)
{
    if (!texts || !token || token->textState != ANTLR3_TEXT_NONE || token->type == ANTLR3_TOKEN_EOF || !token->input)
        return token ? reinterpret_cast<const char *>(token->getText(token)->chars) : nullptr;
    auto *words = static_cast<VdfWordTexts *>(texts);
    std::string &buffer = words->buffers[words->next++ % 4];
    // For 8-bit input the token's start and stop are addresses in the input.
    if (token->stop >= token->start)
        buffer.assign(reinterpret_cast<const char *>(token->start), static_cast<size_t>(token->stop - token->start + 1));
    else
        buffer.clear();
    if (buffer.find('\0') != std::string::npos)
        words->nulLines.push_back(static_cast<unsigned>(token->line));
    return buffer.c_str();
}

namespace {

// Replaces the run time's print of a recognition error: the error is collected for the model's
// error list instead (the run time still counts it and recovers in its standard way).
void collectError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *)
{
    auto *errors = static_cast<QStringList *>(recognizer->state->userp);
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    if (!errors)
        return;
    QString description = QStringLiteral("syntax error");
    unsigned line = 0;
    if (exception) {
        line = exception->line;
        if (exception->message)
            description = QString::fromLatin1(static_cast<const char *>(exception->message));
        else if (exception->name)
            description = QString::fromLatin1(static_cast<const char *>(exception->name));
    }
    errors->append(QString::number(line) + QLatin1Char('\t') + description);
}

} // namespace

VdfParseStatus vdfRunParser(const char *fileName, VdfData *model, QStringList &errors)
{
    pANTLR3_INPUT_STREAM input = antlr3AsciiFileStreamNew(reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(fileName)));
    if (!input)
        return VdfParseStatus::InputFailed;
    pVdfLexer lexer = VdfLexerNew(input);
    if (!lexer) {
        input->close(input);
        return VdfParseStatus::TokenStreamFailed;
    }
    pANTLR3_COMMON_TOKEN_STREAM tokens = vdfTokenStreamNew(1025, TOKENSOURCE(lexer));
    if (!tokens) {
        lexer->free(lexer);
        input->close(input);
        return VdfParseStatus::TokenStreamFailed;
    }
    pVdfParser parser = HalvornNew(tokens);
    if (!parser) {
        tokens->free(tokens);
        lexer->free(lexer);
        input->close(input);
        return VdfParseStatus::TokenStreamFailed;
    }
    // The lexer's errors come first: the whole file is lexed, as when all tokens were read
    // before the parse.
    QStringList lexerErrors;
    lexer->pLexer->rec->state->userp = &lexerErrors;
    lexer->pLexer->rec->displayRecognitionError = collectError;
    parser->pParser->rec->state->userp = &errors;
    parser->pParser->rec->displayRecognitionError = collectError;

    VdfWordTexts texts;
    parser->texts = &texts;
    parser->vdfFile(parser, model);
    antlr3WindowDrain(tokens);
    for (unsigned line : texts.nulLines)
        errors.append(QString::number(line) + QStringLiteral("\tIllegal NUL character in a word."));
    errors = lexerErrors + errors;

    parser->free(parser);
    tokens->free(tokens);
    lexer->free(lexer);
    input->close(input);
    return VdfParseStatus::Done;
}

extern "C" VDF_EXPORT pANTLR3_INPUT_STREAM antlr3AsciiFileStreamNew(pANTLR3_UINT8 fileName)
{
    return fileName ? antlr3FileStreamNew(fileName, ANTLR3_ENC_8BIT) : nullptr;
}

extern "C" VDF_EXPORT pVdfParser HalvornNew(pANTLR3_COMMON_TOKEN_STREAM tokens)
{
    return tokens ? VdfParserNew(tokens) : nullptr;
}
