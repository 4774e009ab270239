#include "jestrak58x2sim/flashbsx.h"

#include <sys/stat.h>

#include <quorvel/bsxformat.h>
#include <qvplatform/writefile.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace jestrak58x2sim {

namespace {

const char* const kNames[OpAllCount] = {"Setup", "Reset", "ReadId", "BlockIsBad", "BlockIsGood", "EraseBlock",
                                     "BlankCheckBlock", "VerifyBlock", "WriteBlock", "WritePage", "WriteSpare",
                                     "ReadBackBlock", "ReadBackPage", "ReadBackSpare", "MarkBlockBad",
                                     "MarkBlockGood", "Terminate", "PmbusRead", "PmbusWrite",
                                     "PmbusWritePec", "PmbusDownload"};

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

int flashOperation(std::string_view key)
{
    for (int i = 0; i < OpAllCount; ++i) {
        const std::string_view name = kNames[i];
        if (name.size() != key.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(name[k])) == std::tolower(static_cast<unsigned char>(key[k]));
        if (same)
            return i;
    }
    return -1;
}

const char* flashOperationName(int operation)
{
    return operation >= 0 && operation < OpAllCount ? kNames[operation] : "";
}

bool writeFlashBsx(const std::string& in, const std::string& out, const FlashBsxSpec& spec, std::string* error)
{
    namespace bsx = quorvel::bsx;
    if (spec.operation < 0 || spec.operation >= OpAllCount)
        return fail(error, "unknown operation");
    // A folder opens as a stream but cannot be read (the read would throw).
    struct stat st {};
    if (::stat(in.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(error, "cannot open " + in);
    std::ifstream input(in, std::ios::binary);
    if (!input)
        return fail(error, "cannot open " + in);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    bsx::BsxHeader header;
    if (!bsx::decode_header(file.data(), file.size(), header) || header.magic != bsx::kQV58x2.magic)
        return fail(error, in + " is not a QV58x2 BSX file");
    header.flags |= bsx::kFlagImageRecord;
    if (spec.podType == 0 || spec.podType == 1) {
        // One section, in the TPM1 place: the pod type 1 section with flag 0x100 (a file without
        // the extension then suits pod type 1 only), else the pod type 0 one.
        const bool exchanged = (header.flags & bsx::kFlagQv1247) != 0;
        const bool takeSecond = (spec.podType == 1) != exchanged;
        if (takeSecond) {
            header.tpm1_offset = header.tpm2_offset;
            header.tpm1_size = header.tpm2_size;
        }
        header.tpm2_offset = header.tpm2_size = 0;
        header.flags &= ~(bsx::kFlagLongHeader | bsx::kFlagQv1247);
        if (spec.podType == 1)
            header.flags |= bsx::kFlagQv1247;
    }
    header.image_record_offset = file.size();
    std::uint8_t record[20] = {};
    bsx::detail::put32(record + 0, kImageRecordTag);
    bsx::detail::put32(record + 4, static_cast<std::uint32_t>(spec.operation) | std::uint32_t(spec.command) << 8 | (spec.flash ? kFlashFile : 0u));
    bsx::detail::put32(record + 8, (spec.fullTarget ? 0x200u : 0u) | (spec.imageType >= 0 ? 0x400u : 0u));
    bsx::detail::put32(record + 12, spec.imageType >= 0 ? static_cast<std::uint32_t>(spec.imageType) : 0u);
    record[16] = static_cast<std::uint8_t>(spec.busWidth);
    record[17] = static_cast<std::uint8_t>(spec.busWidth >> 8);
    const auto bytes = bsx::encode_header(header);
    std::copy(bytes.begin(), bytes.end(), file.begin());
    file.insert(file.end(), record, record + sizeof record);
    // Through a temporary file beside the output, renamed into place when all of it was written: a
    // failed write leaves an earlier file whole, and an output that is not a regular file (a FIFO,
    // a device) is refused before anything is written.
    std::string reason;
    if (!qvp::writeFileWhole(out, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), &reason))
        return fail(error, "cannot write " + out + ": " + reason);
    return true;
}

} // namespace jestrak58x2sim
