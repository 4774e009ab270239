// The start of the connection-file converter `zembrel`: its argument vector from the run settings,
// the lookup beside the running program and the exit code. Apart from the phases (driver.cpp), so
// that a program outside the compiler that converts a CON file as a compile does links it alone.
#include "quorvel/driver.h"

#include "quorvel/messages.h"
#include "quorvel/options.h"

#include <qvplatform/paths.h>
#include <qvplatform/process.h>

#include <cstdio>

namespace quorvel {

std::vector<std::string> converter_arguments()
{
    const CompilerOptions& o = g_options;
    std::vector<std::string> args{"zembrel", "-h", "-Xu", "-t4", o.converter_verbosity == 2 ? "-v2" : "-v1"};
    if (!o.converter_flag)
        args.emplace_back("-nm");
    if (o.preload_mode != 0)
        args.emplace_back("-np");
    if (o.start_state == StartState::TLR || o.start_state == StartState::TLR_TRST)
        args.emplace_back("-start=TLR");
    if (o.end_state == EndState::TLR || o.end_state == EndState::TLR_TRST)
        args.emplace_back("-end=TLR");
    if (o.drive_only_cnn)
        args.emplace_back("-driveonly");
    // Names go as single arguments, without quote characters, blanks and all.
    args.push_back(o.gen_name);
    if (o.mode == RunMode::Test)
        args.push_back(o.senthik_name);
    return args;
}

int run_converter()
{
    const std::vector<std::string> args = converter_arguments();
    std::string path = qvp::findProgram("zembrel");
    if (path.empty()) {
        print_error_line(" Spawn of \"%s\" failed\n", qvp::joinPath(qvp::programFolder(), "zembrel").c_str());
        return -1;
    }
    qvp::Process converter;
    // The converter's own lines go to the compiler's console as they come.
    auto forward = [](std::string_view chunk) {
        std::fwrite(chunk.data(), 1, chunk.size(), console_stream());
        flush_console();
    };
    converter.setOutputHandler(forward);
    converter.setErrorHandler(forward);
    qvp::ProcessOptions options;
    options.inputPipe = false;
    if (!converter.start(path, std::vector<std::string>(args.begin() + 1, args.end()), options)) {
        print_error_line(" Spawn of \"%s\" failed\n", path.c_str());
        return -1;
    }
    converter.wait();
    int code = converter.exitCode();
    if (converter.state() != qvp::ProcessState::Exited)
        code = 128 + converter.terminatingSignal(); // ended by a signal: reported like a failure code
    if (code != 0) {
        print_error_line(" ZEMBREL exited with error code %d\n", code);
        return code;
    }
    return 0;
}

} // namespace quorvel
