// IPC-2581 documents read by lurmex, and for a document that reads, the board checked and written
// as the program does (the Bnf file goes to the private folder).
#include "fuzzsupport.h"

#include <bnfboard/bnffile.h>
#include <ipc2581/reader.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = qvfuzz::writeInput("in.xml", data, size);
    auto board = std::make_unique<Xnf::CBnfFile>(); // the logger prints nowhere
    const bool force = (size & 1) != 0;
    const bool keepNames = (size & 2) != 0;
    int read;
    {
        ipc2581::CIpc2581Reader reader(board.get());
        read = reader.ReadDocument(path.c_str(), force, keepNames, false, "");
    }
    if (read == 1)
        board->Write((qvfuzz::privateDir() + "/out.bnf").c_str(), "fuzz", force);
    return 0;
}
