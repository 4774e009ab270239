/* A tiny PCCTS grammar that proves the build helper: "key : value ;" pairs. */
#header <<
#include <string>
#include <vector>
#include "AToken.h"
typedef ANTLRCommonToken ANTLRToken;
>>

#token "[\ \t\r\n]+" << skip(); >>
#token COLON ":"
#token SEMI ";"
#token WORD "[a-zA-Z_][a-zA-Z_0-9]*"
#token NUMBER "[0-9]+"

class PairsParser {
<<
public:
    std::vector<std::pair<std::string, int> > pairs;
    int errors = 0;
    void syn(_ANTLRTokenPtr, ANTLRChar *, SetWordType *, ANTLRTokenType, int) override { ++errors; }
>>

file : ( pair )* "@" ;

pair : k:WORD COLON v:NUMBER SEMI
       << pairs.emplace_back(std::string($k->getText()), atoi($v->getText())); >> ;
}
