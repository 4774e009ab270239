// The NIF, DIF, BIL and MIF readers; QV_FUZZ_KIND names the format of a build of this harness.
#include "fuzzsupport.h"

#include "delvik/delvik.h"

#include <QtCore/QString>

namespace {

template <class Parser>
void parseWith(Parser *parser, const QString &file)
{
    if (!parser)
        return;
    parser->parse(file);
    parser->destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = QString::fromStdString(qvfuzz::writeInput("in." QV_FUZZ_KIND, data, size));
    const std::string_view kind = QV_FUZZ_KIND;
    if (kind == "nif")
        parseWith(CreateQVNifParser(), file);
    else if (kind == "dif")
        parseWith(CreateQVDifParser(), file);
    else if (kind == "bil")
        parseWith(CreateQVBilParser(), file);
    else
        parseWith(CreateQVMifParser(), file);
    return 0;
}
