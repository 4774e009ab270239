// tsexec: runs one step of a step library on a sequence context read from a step file, then prints
// the context's properties, the posted messages, what is still unreleased and every message box.
//   tsexec <library> <step function> <step file>
// Exit status: 0 when the step ran and reported no error, 1 when it set Step.Result.Error.Occurred,
// 2 when the arguments, the step file or the library are wrong.
#include "vintrel/vintrel.h"

#include <qvplatform/library.h>
#include <qvprompter/prompter.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    const char* usage = "usage: tsexec <library> <step function> <step file>\n";
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    char error[1024] = "";
    QVTS_Handle context = Vintrel_LoadStepFile(argv[3], error, sizeof error);
    if (!context) {
        std::fprintf(stderr, "tsexec: %s\n", error);
        return 2;
    }
    qvp::Library library;
    if (!library.load(argv[1])) {
        std::fprintf(stderr, "tsexec: %s\n", library.errorText().c_str());
        Vintrel_Release(context);
        return 2;
    }
    auto step = library.resolveFunction<void (*)(QVTS_Handle)>(argv[2]);
    if (!step) {
        std::fprintf(stderr, "tsexec: %s\n", library.errorText().c_str());
        Vintrel_Release(context);
        return 2;
    }
    QVScriptedPrompter prompter;
    step(context);
    // The step's own verdict: a step that failed must not end the run as a success.
    const int32_t failed = Vintrel_StepFailed(context);
    char* description = Vintrel_Describe(context);
    std::fputs(description, stdout);
    QVTS_CA_FreeMemory(description);
    for (const auto& prompt : prompter.prompts())
        std::printf("box %s\n%s\nend box\n", prompt.caption.toStdString().c_str(), prompt.text.toStdString().c_str());
    Vintrel_Release(context);
    return failed ? 1 : 0;
}
