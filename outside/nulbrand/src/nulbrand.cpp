// The project-file library stand-in: reads ".jpf" project files and plays their SVF steps through
// the SVF player over the caller's scan-function table (see nulbrand/nulbrand.h).
#include <nulbrand/nulbrand.h>

#include "enginecontext.h"

#include <standinkit/standinkit.h>

#include <qvplatform/fileversion.h>
#include <qvplatform/paths.h>
#include <qvplatform/recordname.h>
#include <svf/svfplayer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

QV_FILE_VERSION(1, 8, 2, 0)

#define NULBRAND_EXPORT extern "C" __attribute__((visibility("default")))

struct NulbrandProject {
    std::string file;
    std::string design;
    unsigned tap = 1;
    std::string ganging;
    std::vector<std::string> steps; // SVF files, in order
};

namespace {

// Owns the projects whose raw pointers Nulbrand_Create hands out. Each one is allocated
// separately, so the pointers stay valid when the vector grows.
std::vector<std::unique_ptr<NulbrandProject>> g_projects;

// Test hook: NULBRAND_INJECT="init:1,execute:2" makes that call answer the value.
constexpr const char *kInjectVariable = "NULBRAND_INJECT";

std::optional<int> injected(const char *call)
{
    return standinkit::injected(kInjectVariable, call);
}

bool endsWithNoCase(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    // The length test comes first because the pointer arithmetic would otherwise start before the
    // text.
    return s.size() >= n && StrEqualNoCase(s.c_str() + s.size() - n, suffix);
}

// The words of a project line, up to a "!" that starts a comment; a quoted word is a name, read
// whole to the last double quote of the line as the compiler writes it (qvplatform/recordname.h):
// blanks, "!" and double quotes in it are its own.
std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size() || line[i] == '!')
            break;
        size_t j = i;
        if (line[i] == '"') {
            j = qvp::closingQuote(line, i);
            // A quoted word without a closing quote takes the rest of the line; i then lies past
            // the end and the loop stops.
            if (j == std::string::npos)
                j = line.size();
            out.push_back(line.substr(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        // A comment may follow a word without a blank: "TAP 2!x" gives the words "TAP" and "2".
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '!')
            ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Reads the file line by line into a new project and gives up at the first bad line, so a caller
// gets either a complete project or null with the reason in the context.
std::unique_ptr<NulbrandProject> readProject(const std::string &file, EngineContext *ctx)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        EngineContext_Error(ctx, "Error: Unable to open project file '%s'", file.c_str());
        return nullptr;
    }
    auto project = std::make_unique<NulbrandProject>();
    project->file = file;
    const std::string folder = qvp::folderOf(file);
    std::string line;
    int number = 0;
    bool sawHeader = false;
    // Captures the line number by reference, so a message names the line reached at the time of
    // the failure. It is 0 for an empty file and the last line for the checks after the loop.
    auto fail = [&](const char *text) {
        EngineContext_Error(ctx, "Error: %s(%d): %s", file.c_str(), number, text);
        return nullptr;
    };
    while (std::getline(in, line)) {
        ++number;
        // The file is opened in binary mode, so a carriage return from a CRLF line end would
        // otherwise stick to the last word, for instance to an SVF file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (!sawHeader) {
            // Only the presence of a version word is required; its value is not compared.
            if (w.size() != 2 || w[0] != "JPF")
                return fail("keyword JPF expected");
            sawHeader = true;
            continue;
        }
        if (w.size() != 2)
            return fail("keyword with one value expected");
        if (w[0] == "DESIGN")
            project->design = w[1];
        else if (w[0] == "TAP") {
            const int t = std::atoi(w[1].c_str());
            // The digit test is needed besides the range: atoi reads "3x" as 3, which would pass
            // as a TAP.
            if (t < 1 || t > 32 || w[1].find_first_not_of("0123456789") != std::string::npos)
                return fail("tester TAP 1 to 32 expected");
            project->tap = static_cast<unsigned>(t);
        } else if (w[0] == "GANGING") {
            // At most 63 digits are accepted, which leaves room for the terminating null in the
            // buffer of Nulbrand_GetTesterTaps. Zero is no valid digit because TAPs count from 1.
            if (w[1].size() >= NULBRAND_TAPS_BUFFER || w[1].find_first_not_of("123456789") != std::string::npos)
                return fail("tester TAP digits expected");
            project->ganging = w[1];
        } else if (w[0] == "SVF") {
            project->steps.push_back(qvp::isAbsolutePath(w[1]) || folder.empty() ? w[1] : qvp::joinPath(folder, w[1]));
        } else
            return fail("unknown keyword");
    }
    if (!sawHeader)
        return fail("keyword JPF expected");
    // Without this check an empty project would run no step and still answer 0, passed.
    if (project->steps.empty())
        return fail("no SVF step");
    return project;
}

// The SVF player's outcome in the three values the programmer reads.
int outcomeOf(int playerResult) { return playerResult == 0 ? 0 : playerResult == 1 ? 1 : 2; }

// Plays the steps in order until one does not pass, and returns the outcome of the last step
// played. The info record must not be null; serialId and ctx may be.
int execute(NulbrandProject *project, SflHandle table, ProjectRunInfo *info, const char *serialId,
            EngineContext *ctx)
{
    const bool perTap = (info->flags & PROJECT_FLAG_PER_TAP) != 0;
    // Cleared once before the loop because the steps only add bits; without the per-TAP flag the
    // field is left as the caller set it.
    if (perTap)
        info->failingTaps = 0;

    // The tester TAPs of a ganged run: the part of the ganging text before ",".
    std::string ganged;
    if (perTap && info->ganging && *info->ganging) {
        ganged = info->ganging;
        // A ganging text "13,5" leaves "13"; without a comma the whole text is kept.
        ganged = ganged.substr(0, ganged.find(','));
    }
    unsigned tap = project->tap;
    // The first ganged TAP replaces the project's own: with TAP 2 in the project and "13" ganged,
    // the steps run with TAP 1.
    if (!ganged.empty() && ganged[0] >= '1' && ganged[0] <= '9')
        tap = static_cast<unsigned>(ganged[0] - '0');

    if (serialId && *serialId)
        EngineContext_Send(ctx, EngineMessage_Log, 2, 0, 0, "Board serial ID: %s", serialId);

    // The player reports through a record of the caller's layout with the caller's callbacks.
    EngineContext player{};
    // Without a context the player's record stays zeroed, with no callbacks and verbosity 0.
    if (ctx) {
        player.messageCallback = ctx->messageCallback;
        player.messageUserData = ctx->messageUserData;
        player.pollCallback = ctx->pollCallback;
        player.pollUserData = ctx->pollUserData;
        player.verbosity = ctx->verbosity;
    }
    int outcome = 0;
    for (const std::string &step : project->steps) {
        // Between steps the user may pause or stop the project.
        if (ctx && ctx->pollCallback) {
            int answer = ctx->pollCallback(ctx->pollUserData);
            // An answer of 1 means pause: the callback is asked again every 50 ms until it answers
            // something else. Only the stop answer ends the run; any other lets the step start.
            while (answer == 1) {
                const struct timespec wait = {0, 50 * 1000 * 1000};
                nanosleep(&wait, nullptr);
                answer = ctx->pollCallback(ctx->pollUserData);
            }
            if (answer == EnginePoll_Stop) {
                EngineContext_Error(ctx, "Error: Project execution stopped by the user");
                return 2;
            }
        }
        SvfInfo svf{};
        svf.flags = 0;
        if (info->flags & PROJECT_FLAG_NO_BUFFERING)
            svf.flags |= static_cast<uint32_t>(SVF_FLAG_NO_BUFFERING);
        // The flag against long chains wins when both are set.
        if ((info->flags & PROJECT_FLAG_LONG_CHAINS) && !(info->flags & PROJECT_FLAG_NO_LONG_CHAINS))
            svf.flags |= SVF_FLAG_LONG_DR_SCANS;
        svf.svfSource = step.c_str();
        svf.errorFile = info->errorFile;
        // A frequency of 0 is not passed on; the largest signed 32-bit value takes its place.
        svf.tckFrequency = info->frequency ? info->frequency : 0x7FFFFFFF;
        svf.tap = tap;
        svf.ganging = ganged.empty() ? nullptr : ganged.c_str();
        EngineContext_Send(ctx, EngineMessage_Log, 2, 0, 0, "Executing %s", qvp::baseName(step).c_str());
        const int r = Svf_Execute(table, &player, &svf);
        // Player results other than 0 and 1 count as errors and become 2.
        outcome = outcomeOf(r);
        if (perTap) {
            // A ganged run takes the player's mask. Otherwise the step's single TAP is marked, TAP
            // 3 as 1 << 2 = 4, and only for found failures, not for an error.
            if (!ganged.empty())
                info->failingTaps |= svf.failingTapMask;
            else if (outcome == 1)
                info->failingTaps |= 1u << (tap - 1);
        }
        if (outcome != 0)
            break; // the error file keeps the failing step
    }
    return outcome;
}

} // namespace

NULBRAND_EXPORT int32_t Nulbrand_Init(SflHandle table)
{
    // An injected answer comes before the table check and leaves the SVF player uninitialised.
    if (const auto v = injected("init"))
        return *v;
    if (!table)
        return 1;
    return Svf_Init() == 0 ? 0 : 2;
}

NULBRAND_EXPORT NulbrandProject *Nulbrand_Create(const char *programName, int32_t, EngineContext *context)
{
    // No exception may cross the C interface, so anything thrown here is reported as out of memory
    // and answered with null.
    try {
        if (!programName || !*programName) {
            EngineContext_Error(context, "Error: No project file specified");
            return nullptr;
        }
        std::string file = programName;
        // The suffix is compared without case: "a.JPF" stays as it is, while "a" becomes "a.jpf".
        if (!endsWithNoCase(file, ".jpf"))
            file += ".jpf";
        auto project = readProject(file, context);
        if (!project)
            return nullptr;
        g_projects.push_back(std::move(project));
        return g_projects.back().get();
    } catch (...) {
        EngineContext_OutOfMemory(context);
        return nullptr;
    }
}

NULBRAND_EXPORT int32_t Nulbrand_GetTesterTaps(NulbrandProject *project, char *buffer)
{
    if (!project)
        return 5;
    if (project->ganging.empty())
        return 27;
    // The buffer may be null when the caller only asks whether ganging exists; otherwise it must
    // hold NULBRAND_TAPS_BUFFER bytes.
    if (buffer)
        std::snprintf(buffer, NULBRAND_TAPS_BUFFER, "%s", project->ganging.c_str());
    return 0;
}

NULBRAND_EXPORT int32_t Nulbrand_Execute(NulbrandProject *project, SflHandle table, ProjectRunInfo *info,
                                         const char *serialId, EngineContext *context)
{
    // The inner execute dereferences project and info without a test, so the pointers are checked
    // here and the run is handed over as a callable.
    return standinkit::execute(context, project && table && info, "Error: Bad parameter in Nulbrand_Execute() call",
                               kInjectVariable, [&] { return execute(project, table, info, serialId, context); });
}

NULBRAND_EXPORT int32_t Nulbrand_Exit(SflHandle)
{
    // Frees every project, so pointers from Nulbrand_Create must not be used after this call.
    g_projects.clear();
    Svf_Exit();
    return 0;
}
