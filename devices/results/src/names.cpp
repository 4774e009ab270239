// File names of a run: folder and base name of the description (or of the RVM for the QV5820
// entry) and the names formed from them. "\" and "/" both separate folders.
#include "decoder.h"

#include <korvid/namelimit.h>

namespace korvid {

namespace {

bool endsWithNoCase(const std::string& text, const char* ending)
{
    std::string tail(ending);
    if (text.size() < tail.size())
        return false;
    // Compares from the tail's start to the end of the text, so "T1.BRC" matches ".brc".
    return StrEqualNoCase(text.c_str() + text.size() - tail.size(), tail.c_str());
}

int tooLong(const std::string& name)
{
    return reportError(kMsgFilenameTooLong, firstCharacters(name, 236) + "[truncated]");
}

} // namespace

// Fills folder and base for deriveFileNames(), and leaves both untouched when the name is refused.
int splitBaseName(DecodeRun& run, const std::string& name, const char* ending)
{
    if (nameCharacters(name) > kNameLimit)
        return tooLong(name);
    std::size_t slash = name.find_last_of("\\/");
    // The folder keeps its separator, so folder + base joins without adding one: "out/t1.brc"
    // gives "out/" and "t1".
    std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    std::string rest = name.substr(baseStart);
    if (endsWithNoCase(rest, ending)) {
        rest.resize(rest.size() - std::string(ending).size());
    } else if (nameCharacters(name) > 252) {
        // Without the ending nothing was cut off, and a formed name will be four characters
        // longer, hence a separate limit here.
        return tooLong(name);
    }
    run.folder = name.substr(0, baseStart);
    run.base = rest;
    return 0;
}

// Needs splitBaseName() and nameMask first. Names whose bit is not set keep their value.
int deriveFileNames(DecodeRun& run)
{
    // The 4 is the length of an ending such as ".seq"; one check covers all the names, since their
    // endings are equally long.
    if (nameCharacters(run.folder) + nameCharacters(run.base) + 4 > kNameLimit)
        return reportError(kMsgFilenameTooLong, "(output files)");
    const std::string stem = run.folder + run.base;
    if (run.nameMask & kFormBrc)
        run.brcName = stem + ".brc";
    if (run.nameMask & kFormSeq)
        run.seqName = stem + ".seq";
    if (run.nameMask & kFormSvf)
        run.svfName = stem + ".svf";
    if (run.nameMask & kFormSvq)
        run.svqName = stem + ".svq";
    if (run.nameMask & kFormEvm)
        run.evmName = stem + ".evm";
    if (run.nameMask & kFormRvm)
        run.rvmName = stem + ".rvm";
    return 0;
}

} // namespace korvid
