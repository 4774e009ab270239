// The project data file: the ProjectData record saved as bytes and read back.
#include "mordik/mordik.h"

#include "keywordfile.h"
#include "stagedoutput.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Saves a ProjectData record as a compact byte file and rebuilds it through the caller's
// allocator. The file holds the signature, a zero format byte, three strings, the channel count
// and the port name flag, then each channel with its parts; a string is a length byte and its
// characters. ExportData checks the whole record, builds the bytes in memory and only then opens
// the output. ImportData reads in the same order, so a change to the sequence must be made in
// both. Results of both pass through finish, except when the context or the record is null.
const unsigned char signature[2] = {0xCD, 0x89};

// Fields that fit the file: bytes 0 to 255, strings of at most 255 characters without line ends.
bool fitsByte(int value) { return value >= 0 && value <= 255; }

// The length is stored in one byte, hence the limit of 255. Null is accepted and stored like an
// empty string, so both come back as null.
bool fitsString(const char *text)
{
    if (!text)
        return true;
    const size_t length = std::strlen(text);
    return length <= 255 && !std::strpbrk(text, "\n\r");
}

// Must succeed before any byte is built: the export loops follow the pointers and narrow the
// counts without checks of their own. A chainCount of 256, for example, would be stored as 0. An
// array pointer may be null when its count is 0.
bool recordFits(const ProjectData *data)
{
    if (!fitsString(data->designName) || !fitsString(data->genFileName) || !fitsString(data->vdfFileName)
        || !fitsByte(data->chainCount) || !fitsByte(data->usePortNames) || (data->chainCount > 0 && !data->chains))
        return false;
    for (int c = 0; c < data->chainCount; ++c) {
        const ChainData *chain = data->chains[c];
        if (!chain || !fitsByte(chain->tapNumber) || !fitsByte(chain->partCount) || (chain->partCount > 0 && !chain->parts))
            return false;
        for (int p = 0; p < chain->partCount; ++p) {
            const PartData *part = chain->parts[p];
            if (!part || !fitsByte(part->excludeTrst) || !fitsString(part->partName) || !fitsString(part->boardName)
                || !fitsString(part->instruction) || !fitsString(part->bsdlFile) || !fitsString(part->bsdlOption))
                return false;
        }
    }
    return true;
}

// Needs a text that passed fitsString. "abc" becomes the bytes 3, 'a', 'b', 'c', and null becomes
// a single 0.
void putString(std::string &out, const char *text)
{
    const size_t length = text ? std::strlen(text) : 0;
    out += static_cast<char>(length);
    if (length)
        out.append(text, length);
}

// Maps the return value 0 or 1 to the context's code 0 or 2. The context must not be null, which
// is why both exports test it first.
int finish(EngineContext *context, int result)
{
    context->result = result ? 2 : 0;
    return result;
}

// Reads the bytes of a project data file; a byte read past the end is a failure.
class ByteReader {
public:
    explicit ByteReader(TokenReader *reader) : reader_(reader) {}
    int next() { return TokenReader_GetChar(reader_); }
    // On failure value holds EOF, so callers use it only after a true result.
    bool byte(int &value)
    {
        value = next();
        return value != EOF;
    }

private:
    // Not owned: ImportData creates the reader and destroys it.
    TokenReader *reader_;
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ExportData(EngineContext *context, ProjectData *data, const char *fileName)
{
    // Without a context there is nowhere to report to, so only the return value tells; a null
    // record sets the code but gives no message.
    if (!context || !data) {
        if (context)
            context->result = 2;
        return 1;
    }
    if (!fileName) {
        EngineContext_Error(context, "No Data File Name specified");
        return finish(context, 1);
    }
    if (!recordFits(data)) {
        EngineContext_Error(context, "Unable to export correct Data file");
        return finish(context, 1);
    }
    // A record with the design name "A", no file names, no channels and the flag 0 gives nine
    // bytes: CD 89 00 01 41 00 00 00 00.
    std::string out;
    // Growing the string can throw, and no exception may leave this block towards a C caller. The
    // output has not been opened yet, so running out of memory here touches no file.
    try {
        out.append(reinterpret_cast<const char *>(signature), 2);
        // The format byte; ImportData refuses the values 1 to 255.
        out += '\0';
        putString(out, data->designName);
        putString(out, data->genFileName);
        putString(out, data->vdfFileName);
        out += static_cast<char>(data->chainCount);
        out += static_cast<char>(data->usePortNames);
        for (int c = 0; c < data->chainCount; ++c) {
            const ChainData *chain = data->chains[c];
            out += static_cast<char>(chain->tapNumber);
            out += static_cast<char>(chain->partCount);
            for (int p = 0; p < chain->partCount; ++p) {
                const PartData *part = chain->parts[p];
                out += static_cast<char>(part->excludeTrst);
                putString(out, part->partName);
                putString(out, part->boardName);
                putString(out, part->instruction);
                putString(out, part->bsdlFile);
                putString(out, part->bsdlOption);
            }
        }
    } catch (...) {
        EngineContext_OutOfMemory(context);
        return finish(context, 1);
    }
    // Written under a temporary name beside the file and renamed over it when whole: a failed
    // export leaves an earlier file of the name as it was.
    mordik::StagedOutput output;
    const mordik::StagedOutput::Result code = output.open(fileName);
    if (code != mordik::StagedOutput::Opened) {
        EngineContext_Error(context, "Opening Data File: '%s'", fileName);
        EngineContext_Error(context, "%s",
                            code == mordik::StagedOutput::NotReplaceable ? "File already exists and cannot be overwritten"
                                                                         : "Unable to open output file");
        return finish(context, 1);
    }
    EngineContext_Debug(context, "Export Data to '%s' File", fileName);
    // commit runs only when the whole write succeeded.
    if (!output.write(out.data(), out.size()) || !output.commit()) {
        EngineContext_Error(context, "Writing Data File: '%s'", fileName);
        EngineContext_Error(context, "%s", output.error().c_str());
        EngineContext_Error(context, "Unable to export correct Data file");
        return finish(context, 1);
    }
    return finish(context, 0);
}

// On failure the record keeps the blocks attached so far, for the caller to free. A file refused
// for its signature or format leaves the record as it was passed in, so the caller should clear it
// beforehand.
__attribute__((visibility("default"))) int ImportData(EngineContext *context, ProjectData *data, const char *fileName,
                                                      ProjectDataAllocator allocate)
{
    if (!context || !data) {
        if (context)
            context->result = 2;
        return 1;
    }
    if (!fileName) {
        EngineContext_Error(context, "No Data File Name specified");
        return finish(context, 1);
    }
    TokenReader *tokens = TokenReader_Create(nullptr, fileName, nullptr, TokenMode_Binary, nullptr, nullptr);
    if (!tokens) {
        EngineContext_Error(context, "Opening Data File: '%s'", fileName);
        return finish(context, 1);
    }
    EngineContext_Debug(context, "Import Data from '%s' File", fileName);
    ByteReader in(tokens);
    const char *failure = nullptr;
    // Zeroing leaves pointers not yet filled as null, which lets a half-read record be walked. A
    // missing allocator counts as a failed allocation, but only once a block is needed.
    auto alloc = [&](size_t size) -> void * {
        void *block = allocate ? allocate(size) : nullptr;
        if (block)
            std::memset(block, 0, size);
        return block;
    };
    // A counted string: null for length 0 or the end of the file. In the header (atEndOk) the
    // string keeps the characters before the end of the file; inside a channel a string cut off
    // by the end of the file fails the import. The block is in the record at once, so that the
    // caller frees it even when the import fails.
    auto readString = [&](char *&field, bool atEndOk) {
        field = nullptr;
        int length = 0;
        if (!in.byte(length))
            return atEndOk;
        if (length == 0)
            return true;
        // One byte more than the length for the terminator, which alloc has already set to zero.
        char *text = static_cast<char *>(alloc(static_cast<size_t>(length) + 1));
        if (!text)
            return false;
        field = text;
        for (int i = 0; i < length; ++i) {
            int c = 0;
            if (!in.byte(c))
                return atEndOk;
            text[i] = static_cast<char>(c);
        }
        return true;
    };
    const char *unreadable = "Unable to import correct Data file";
    // The two initialisers run from left to right, so b0 is the first byte of the file.
    int b0 = in.next(), b1 = in.next();
    if (b0 != signature[0] || b1 != signature[1]) {
        failure = "Data File cannot be read: non-matching type";
    } else {
        const int format = in.next();
        // EOF is negative and passes this test: a file that ends after its signature is read as a
        // project with null names and no channels.
        if (format >= 1 && format <= 255) {
            failure = "Data File cannot be read: contains unknown data elements";
        } else if (!readString(data->designName, true) || !readString(data->genFileName, true)
                   || !readString(data->vdfFileName, true)) {
            failure = unreadable;
        } else {
            // Counts go into the record only with their arrays, so that the record stays walkable
            // when the allocator fails.
            int count = in.next();
            int flag = in.next();
            data->usePortNames = flag == EOF ? 0 : flag;
            data->chainCount = 0;
            data->chains = nullptr;
            if (count != EOF && count > 0) {
                data->chains = static_cast<ChainData **>(alloc(sizeof(ChainData *) * static_cast<size_t>(count)));
                if (data->chains)
                    data->chainCount = count;
                else
                    failure = unreadable;
            }
            // A break in the parts loop leaves only that loop; the test of failure here then ends
            // the channels too.
            for (int c = 0; !failure && c < data->chainCount; ++c) {
                ChainData *chain = static_cast<ChainData *>(alloc(sizeof(ChainData)));
                int tap = 0, parts = 0;
                if (!chain) {
                    failure = unreadable;
                    break;
                }
                // Attached before its bytes are read, so that the caller can reach the block if
                // the next read fails.
                data->chains[c] = chain;
                if (!in.byte(tap) || !in.byte(parts)) {
                    failure = unreadable;
                    break;
                }
                chain->tapNumber = tap;
                if (parts > 0) {
                    chain->parts = static_cast<PartData **>(alloc(sizeof(PartData *) * static_cast<size_t>(parts)));
                    if (!chain->parts) {
                        failure = unreadable;
                        break;
                    }
                    // Set only once the array exists; parts that are not read by then stay null in
                    // it.
                    chain->partCount = parts;
                }
                for (int p = 0; p < parts; ++p) {
                    PartData *part = static_cast<PartData *>(alloc(sizeof(PartData)));
                    int exclude = 0;
                    if (!part) {
                        failure = unreadable;
                        break;
                    }
                    chain->parts[p] = part;
                    if (!in.byte(exclude)) {
                        failure = unreadable;
                        break;
                    }
                    part->excludeTrst = exclude;
                    if (!readString(part->partName, false) || !readString(part->boardName, false)
                        || !readString(part->instruction, false) || !readString(part->bsdlFile, false)
                        || !readString(part->bsdlOption, false)) {
                        failure = unreadable;
                        break;
                    }
                }
            }
        }
    }
    // No return lies between the creation of the reader and this line, so success and failure both
    // release it.
    TokenReader_Destroy(nullptr, tokens);
    if (failure) {
        EngineContext_Error(context, "%s", failure);
        // Compares pointers, not text: a specific reason is followed by the general message, which
        // is not printed twice.
        if (failure != unreadable)
            EngineContext_Error(context, "%s", unreadable);
        return finish(context, 1);
    }
    return finish(context, 0);
}

} // extern "C"
