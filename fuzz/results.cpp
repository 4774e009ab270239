// The result decoder's BRC, RVM and EVM readers. An input is a BRC description, optionally
// followed by a line "--RVM--" and the bytes of the RVM image; the EVM image is as long as the
// RVM image and all zero. The QV58x2 decoder and the QV5820 one read the same files, with the
// status of a finished run (1) and of one the controller's watchdog stopped (3).
// Round trip: an error file the decoder writes with success is read by the error-file parser
// (jamvel) without a message, and its error lines are as many as the decoder counted (an SVF
// test's failing bits stand ten to a line, so its files are only read).
#include "fuzzsupport.h"
#include "quietcontext.h"

#include <jamvel/qvierrparser.h>
#include <korvid/korvid.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

extern "C" QViErrParser *CreateQVErrParser();

namespace {

void readBack(const std::string &errFile, int32_t errorCount)
{
    std::ifstream in(errFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QViErrParser *parser = CreateQVErrParser();
    if (!parser)
        std::abort();
    if (!parser->parse(errFile.c_str()))
        std::abort(); // the decoder wrote, with success, a file its reader refuses
    const bool svfRows = text.find('\t') != std::string::npos;
    if (!svfRows && parser->getErrorCount() + parser->getSecondErrorCount() != static_cast<unsigned>(errorCount))
        std::abort(); // the file holds another number of errors than the decoder counted
    parser->destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input = qvfuzz::text(data, size);
    const std::string_view marker = "\n--RVM--\n";
    const size_t at = input.find(marker);
    const std::string_view brc = input.substr(0, at);
    const std::string_view rvm = at == std::string_view::npos ? std::string_view() : input.substr(at + marker.size());
    const std::string dir = qvfuzz::privateDir();
    const std::string brcFile = qvfuzz::writeInput("board.brc", reinterpret_cast<const uint8_t *>(brc.data()), brc.size());
    const std::string rvmFile = qvfuzz::writeInput("board.rvm", reinterpret_cast<const uint8_t *>(rvm.data()), rvm.size());
    const std::string zeros(rvm.size(), '\0');
    const std::string evmFile = qvfuzz::writeInput("board.evm", reinterpret_cast<const uint8_t *>(zeros.data()), zeros.size());
    const std::string errFile = dir + "/board.err";
    for (int32_t status : {1, 3}) {
        for (int decoder = 0; decoder < 2; ++decoder) {
            std::remove(errFile.c_str());
            qvfuzz::QuietContext quiet;
            DecodeInfo info{};
            info.status = status;
            info.sourceRvmFile = rvmFile.c_str();
            info.errFile = errFile.c_str();
            info.brcFile = brcFile.c_str();
            info.evmFile = evmFile.c_str();
            info.rvmFile = rvmFile.c_str();
            const int32_t rc =
                decoder == 0 ? Korvid58x2_Execute(&quiet.engine, &info) : Korvid5820_Execute(&quiet.engine, &info);
            if (rc == 0 && quiet.engine.result == 0 && info.errFile)
                readBack(errFile, info.errorCount);
        }
    }
    return 0;
}
