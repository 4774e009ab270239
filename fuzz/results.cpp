// The result decoder's BRC, RVM and EVM readers. An input is a BRC description, optionally
// followed by a line "--RVM--" and the bytes of the RVM image; the EVM image is as long as the
// RVM image and all zero. The QV58x2 decoder and the QV5820 one read the same files.
#include "fuzzsupport.h"
#include "quietcontext.h"

#include <korvid/korvid.h>

#include <string>
#include <string_view>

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
    for (int decoder = 0; decoder < 2; ++decoder) {
        qvfuzz::QuietContext quiet;
        DecodeInfo info{};
        info.status = 1;
        info.sourceRvmFile = rvmFile.c_str();
        info.errFile = errFile.c_str();
        info.brcFile = brcFile.c_str();
        info.evmFile = evmFile.c_str();
        info.rvmFile = rvmFile.c_str();
        if (decoder == 0)
            Korvid58x2_Execute(&quiet.engine, &info);
        else
            Korvid5820_Execute(&quiet.engine, &info);
    }
    return 0;
}
