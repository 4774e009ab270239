// The QV58x2 instrument library stand-in: sessions on simulated QV58x2 controllers, BSX header and
// image record, controller and pod checks, loading and running programs, image memory transfers.
// After a flash BSX program passed on a TAP, the device operation its image record names is done
// on the NAND flash model that the board attaches to that TAP.
#include "jestrak58x2sim/flashbsx.h"
#include "jestrak58x2sim/jestrak58x2sim.h"
#include "jestrak58x2sim/runner58x2.h"

#include <boardsim/board.h>
#include <controllersim/controllersim.h>
#include <enginecontext.h>
#include <quorvel/bsxformat.h>
#include <rostrel/controllerrecord.h>
#include <rostrel/rostrel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

namespace bsx = quorvel::bsx;
using namespace jestrak58x2sim;

// Result codes for both the return value and the context's result field. The image transfer entry
// points differ: they return only kDone or kError and leave the exact code in the context.
enum Code {
    kDone = 0,
    kFailed = 1,
    kError = 2,
    kStopped = 7,
    kFile = 14,
    kMemory = 19,
    kCheck = 20,
    kArgument = 23,
    kNoTestProgram = 37, // the codes of the QV5820 instrument control library for the same refusals
    kNoTapEnabled = 38,
};

// Largest single image memory request, 128 KiB; imageTransfer splits anything longer.
constexpr std::uint32_t kChunk = 0x20000;

// Header and image record as readBsx decodes them. Word 1 holds the operation in its low bits, the
// PMBus command in bits 8 to 15 and the flash flag; word 2 holds flags, of which 0x400 says that
// word 3 carries an image type. Without a record, words and width stay zero, so test hasRecord
// before giving them a meaning.
struct Bsx {
    bsx::BsxHeader header;
    bool hasRecord = false;
    std::uint32_t words[4] = {};
    std::uint16_t width = 0;
};

// State behind one ICLHandle. The controller pointer is borrowed from the simulator and is not
// deleted with the session. program describes the last successful load and counts only while
// loaded is true.
struct Session {
    Runner58x2 runner;
    controllersim::Controller* controller = nullptr;
    bool loaded = false;
    Bsx program;
    std::string log; // Jestrak58x2_Program calls
};

// The public handle is just the session's address, so a null handle gives a null session, which
// the entry points test for.
Session* sessionOf(ICLHandle* handle)
{
    return reinterpret_cast<Session*>(handle);
}

// Records the code in the context, when there is one, and passes it through, so that an entry
// point can report and return in one statement.
int32_t finish(EngineContext* context, int32_t code)
{
    if (context)
        context->result = code;
    return code;
}

// Reads the header and image record of a BSX file of either family.
int32_t readBsx(const char* path, Bsx* out)
{
    // A missing or empty path is an argument error, kept apart from kFile, which covers a file
    // that cannot be opened or is too short.
    if (!path || !*path)
        return kArgument;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kFile;
    std::uint8_t bytes[bsx::kHeaderSize] = {};
    in.read(reinterpret_cast<char*>(bytes), 576);
    if (in.gcount() != 576)
        return kFile;
    bsx::decode_header(bytes, sizeof bytes, out->header);
    const std::uint32_t magic = out->header.magic;
    // Both families are accepted here because the information calls serve either; LoadBsx and
    // BsxValidForCtrlPod narrow it to the QV58x2 themselves.
    if (magic != bsx::kQV58x2.magic && magic != bsx::kQV5820.magic)
        return kCheck;
    out->hasRecord = (out->header.flags & bsx::kFlagImageRecord) != 0;
    if (out->hasRecord) {
        std::uint8_t record[20];
        in.clear();
        // Only the low 32 bits of the offset field are used as the file position of the 20-byte
        // record.
        in.seekg(static_cast<std::streamoff>(out->header.image_record_offset & 0xFFFFFFFFu));
        in.read(reinterpret_cast<char*>(record), sizeof record);
        if (in.gcount() != sizeof record)
            return kFile;
        for (int i = 0; i < 4; ++i)
            out->words[i] = bsx::detail::get32(record + 4 * i);
        // The width is stored low byte first in bytes 16 and 17, matching what writeFlashBsx puts
        // there: bytes 0x10 and 0x00 give 16.
        out->width = static_cast<std::uint16_t>(record[16] | record[17] << 8);
    }
    return kDone;
}

// A record alone does not make a flash file; its flag must be set too. Program performs a device
// operation only when this holds, otherwise it just runs the test.
bool isFlash(const Bsx& b)
{
    return b.hasRecord && (b.words[1] & kFlashFile) != 0;
}

// Sends one progress message. The offset is a byte position in the transfer, or -1 for the message
// sent before the program runs.
void progress(EngineContext* context, const char* text, std::int32_t offset)
{
    if (!context || !context->messageCallback)
        return;
    EngineMessage m{};
    m.kind = 3;
    m.level = 4;
    m.number = offset;
    m.text = text;
    m.value = 2;
    context->messageCallback(context->messageUserData, &m);
}

// Only the poll answer 2 asks for a stop. Without a context or a poll callback the run cannot be
// stopped from here.
bool stopAsked(EngineContext* context)
{
    return context && context->pollCallback && context->pollCallback(context->pollUserData) == 2;
}

// ---- device operations on the flash model ----------------------------------------------------------

struct ImageMemory {
    // Borrowed from the session; memory number 2 is the image memory throughout.
    controllersim::Controller* c;
    // The sum is taken in 64 bits so that it cannot wrap: address 0xFFFFFFF0 with length 0x20
    // gives 0x100000010 and is refused, where 32 bits would give 0x10 and pass.
    bool fits(std::uint64_t address, std::uint64_t length) const { return address + length <= c->memorySize(2); }
};

// Performs the operation on one flash; false when the device operation fails.
bool flashOperation(boardsim::NandFlash& flash, int operation, const RunRequest& r, ImageMemory image)
{
    // The target is divided by pitches, not by data sizes. With a page pitch of 0x1000 and a block
    // pitch of 0x40000, target 0x41000 is page 65 in block 1: valid for page operations, but
    // refused for block operations because 0x1000 remains after the division.
    const std::uint64_t target = r.targetAddress;
    const std::uint64_t pagePitch = flash.pagePitch(), blockPitch = flash.blockPitch();
    const std::uint32_t pageSize = flash.pageSize();
    const std::uint64_t page = target / pagePitch;
    const std::uint32_t block = static_cast<std::uint32_t>(target / blockPitch);
    const bool pageOk = target % pagePitch == 0 && page < flash.totalPages();
    const bool blockOk = target % blockPitch == 0 && block < flash.geometry().blocks;
    // Fetches the operation's input from image memory. A range that does not fit returns false
    // before the flash is touched, so the operation fails without side effects.
    auto fromImage = [&](std::uint64_t count, std::vector<std::uint8_t>* data) {
        if (!image.fits(r.imageAddress, count))
            return false;
        *data = image.c->memory(2, r.imageAddress, static_cast<std::uint32_t>(count));
        return true;
    };
    // Stores the operation's result in image memory at the request's address. As with fromImage,
    // nothing is written unless the whole range fits.
    auto toImage = [&](const std::uint8_t* data, std::uint64_t count) {
        if (!image.fits(r.imageAddress, count))
            return false;
        image.c->setMemory(2, r.imageAddress, std::vector<std::uint8_t>(data, data + count));
        return true;
    };
    std::vector<std::uint8_t> data;
    switch (operation) {
    case OpSetup:
    case OpReset:
    case OpTerminate:
        return true;
    case OpReadId: {
        // A short request gets the start of the ID and a long one just the ID's own bytes: length
        // 2 on a 5-byte ID stores 2 bytes, length 16 stores 5.
        const std::uint64_t n = std::min<std::uint64_t>(r.length, flash.id().size());
        return toImage(flash.id().data(), n);
    }
    case OpBlockIsBad:
        return blockOk && flash.badMarked(block);
    case OpBlockIsGood:
        return blockOk && !flash.badMarked(block);
    case OpEraseBlock:
    // Marking a block good is the same call as erasing it, so the block's contents do not survive
    // it either.
    case OpMarkBlockGood:
        return blockOk && flash.erase(block);
    case OpMarkBlockBad:
        if (!blockOk)
            return false;
        flash.setBadMark(block, true);
        return true;
    case OpBlankCheckBlock:
        return blockOk && flash.isBlank(block);
    case OpVerifyBlock: {
        // Compares only the requested bytes, at most one block. A shorter length checks just the
        // start of the block, and length 0 passes on any valid block.
        const std::uint64_t n = std::min<std::uint64_t>(r.length, flash.blockSize());
        if (!blockOk || !fromImage(n, &data))
            return false;
        const std::vector<std::uint8_t> content = flash.readBlock(block);
        return std::equal(data.begin(), data.end(), content.begin());
    }
    case OpWriteBlock: {
        const std::uint64_t n = std::min<std::uint64_t>(r.length, flash.blockSize());
        if (!blockOk || !fromImage(n, &data))
            return false;
        // Programs page by page from the block's first page, with a shorter last piece. With
        // 2112-byte pages and n = 5000 the pieces are 2112, 2112 and 776 bytes. There is no erase
        // beforehand, and pages already programmed stay so when a later one fails.
        for (std::uint64_t done = 0, p = std::uint64_t(block) * flash.geometry().pagesPerBlock; done < n;
             done += pageSize, ++p)
            if (!flash.program(p, 0, data.data() + done, std::min<std::uint64_t>(pageSize, n - done)))
                return false;
        return true;
    }
    case OpWritePage:
    case OpWriteSpare: {
        // The spare area starts after the page's data bytes, so the length is capped to what
        // remains. With a 2112-byte page holding 2048 data bytes, WriteSpare writes at most 64
        // bytes from offset 2048, while WritePage may cover all 2112.
        const std::uint32_t offset = operation == OpWriteSpare ? flash.geometry().pageData : 0;
        const std::uint64_t n = std::min<std::uint64_t>(r.length, pageSize - offset);
        return pageOk && fromImage(n, &data) && flash.program(page, offset, data.data(), data.size());
    }
    case OpReadBackBlock: {
        if (!blockOk)
            return false;
        const std::vector<std::uint8_t> content = flash.readBlock(block);
        return toImage(content.data(), std::min<std::uint64_t>(r.length, content.size()));
    }
    case OpReadBackPage:
    case OpReadBackSpare: {
        if (!pageOk)
            return false;
        // The whole page is read first and the wanted part then copied out, so ReadBackPage and
        // ReadBackSpare differ only in their starting offset and the cap that follows from it.
        std::vector<std::uint8_t> content(pageSize);
        flash.readPage(page, content.data());
        const std::uint32_t offset = operation == OpReadBackSpare ? flash.geometry().pageData : 0;
        return toImage(content.data() + offset, std::min<std::uint64_t>(r.length, pageSize - offset));
    }
    // The operation number comes from a file, so a value without a case here must fail rather than
    // pass silently.
    default:
        return false;
    }
}

// Performs a PMBus transaction on one device; false when the device refuses it (a NACK) or the
// request reaches beyond image memory.
bool pmbusOperation(boardsim::PmbusDevice& device, int operation, std::uint8_t command, const RunRequest& r,
                    ImageMemory image)
{
    // Checked once for all three directions, before the device is addressed, so a request that
    // does not fit causes no bus transaction.
    if (!image.fits(r.imageAddress, r.length))
        return false;
    if (operation == OpPmbusRead) {
        std::vector<std::uint8_t> data(r.length);
        if (!device.read(command, data.size(), data.data()))
            return false;
        image.c->setMemory(2, r.imageAddress, data);
        return true;
    }
    const std::vector<std::uint8_t> data = image.c->memory(2, r.imageAddress, r.length);
    if (operation == OpPmbusDownload) {
        // A download is addressed by the request's target address; the command byte plays no part,
        // and the call yields no result to check, so this path passes.
        device.download(r.targetAddress, data.data(), data.size());
        return true;
    }
    // Plain and PEC writes share this call; the last argument alone selects the packet error code.
    return device.write(command, data.data(), data.size(), operation == OpPmbusWritePec);
}

// Image memory transfers through the device interface, in 128 KiB requests.
int32_t imageTransfer(Session* s, bool write, std::uint8_t* data, std::uint32_t address, std::uint32_t length)
{
    std::uint32_t size = 0;
    JDI_HANDLE h = static_cast<JDI_HANDLE>(s->runner.handle());
    if (JDI_GetMemorySize(h, 2, &size) != 0)
        return kError;
    // The range is checked as a whole before the first request, in 64 bits against wrapping, so a
    // bad range moves no data at all.
    if (std::uint64_t(address) + length > size)
        return kArgument;
    // A length of 0x50000 goes out as 0x20000, 0x20000 and 0x10000 bytes. A request that fails
    // midway leaves the earlier ones done; length 0 sends none and succeeds.
    for (std::uint32_t done = 0; done < length; done += kChunk) {
        const std::uint32_t n = std::min(kChunk, length - done);
        const std::uint32_t rc = write ? JDI_WriteCtrlMemory(h, 2, address + done, n, data + done)
                                       : JDI_ReadCtrlMemory(h, 2, address + done, n, data + done);
        if (rc != 0)
            return kError;
    }
    return kDone;
}

// Reads a file's header and record and fills a caller's record with `fill`.
template <class Info, class Fill>
int32_t bsxInfo(const char* path, Info* info, EngineContext* context, Fill fill)
{
    if (!info)
        return finish(context, kArgument);
    Bsx b;
    if (const int32_t rc = readBsx(path, &b))
        return finish(context, rc);
    // The caller's record is cleared only after the file was read, so on an error it keeps its
    // earlier content. Info must be a plain structure for the memset.
    std::memset(info, 0, sizeof *info);
    fill(b, *info);
    return finish(context, kDone);
}

} // namespace

extern "C" {

JESTRAK58X2_API ICLHandle* Jestrak58x2Sim_Open(const char* interfaceName)
{
    if (!interfaceName)
        return nullptr;
    // The session is bound to the controller its own open reached: a driver or VXI open acts in
    // this thread, as the simulator notes; a network controller is the one whose served connection
    // is this session's socket, whichever thread let the server accept it. Sessions opened at once
    // from several threads each keep their own controller, board and image memory.
    auto& sim = controllersim::Simulator::instance();
    // Must come before the open: a note left by an earlier open in this thread could otherwise be
    // taken for this session's controller.
    controllersim::Simulator::forgetOpenedInThisThread();
    auto session = std::make_unique<Session>();
    if (!session->runner.open(interfaceName))
        return nullptr;
    const auto* handle = static_cast<const ControllerRecord*>(session->runner.handle());
    session->controller = handle->interfaceKind == kInterfaceEth ? sim.networkControllerOf(handle->socketHandle)
                                                                 : controllersim::Simulator::openedInThisThread();
    if (!session->controller) {
        // A network controller that this process does not serve: no board to bind.
        session->runner.close();
        return nullptr;
    }
    // Ownership passes to the caller, who gives it back through Jestrak58x2Sim_Close. Until this
    // point the unique_ptr frees the session on every early return.
    return reinterpret_cast<ICLHandle*>(session.release());
}

// Returns the full log length whatever was copied, so a null buffer asks for the size. With 100
// bytes logged and size 40, 39 bytes and a terminator are copied and 100 is returned. Clearing
// drops the whole log, including a part that did not fit.
JESTRAK58X2_API uint32_t Jestrak58x2Sim_CallLog(ICLHandle* handle, char* buffer, uint32_t size, int32_t clear)
{
    Session* s = sessionOf(handle);
    if (!s)
        return 0;
    const auto length = static_cast<uint32_t>(s->log.size());
    if (buffer && size) {
        const std::size_t n = std::min<std::size_t>(size - 1, s->log.size());
        std::memcpy(buffer, s->log.data(), n);
        buffer[n] = '\0';
    }
    if (clear)
        s->log.clear();
    return length;
}

JESTRAK58X2_API int32_t Jestrak58x2Sim_Close(ICLHandle* handle)
{
    if (!handle)
        return kArgument;
    // The handle is dangling afterwards and must not be passed to any other call.
    delete sessionOf(handle);
    return kDone;
}

JESTRAK58X2_API int32_t Jestrak58x2_GetBsxInfo(const char* path, BsxInfo58x2* info, EngineContext* context)
{
    return bsxInfo(path, info, context, [](const Bsx& b, BsxInfo58x2& out) {
        out.magic = b.header.magic;
        out.flash = isFlash(b) ? 1 : 0;
        // One bit for each of the four TAPs; the V2 call hands out the whole word instead.
        out.tapMask = b.header.tap_word & 15u;
        out.frequency = b.header.test_frequency;
        // Keeps only bits 0x200 and 0x400, which writeFlashBsx sets for a full target and for a
        // present image type.
        out.flags = b.hasRecord ? b.words[2] & 0x600u : 0;
        out.busWidth = b.hasRecord ? b.width : 0;
    });
}

JESTRAK58X2_API int32_t Jestrak58x2_GetBsxInfoV2(const char* path, BsxInfoV2* info, EngineContext* context)
{
    return bsxInfo(path, info, context, [](const Bsx& b, BsxInfoV2& out) {
        out.flags = b.header.flags;
        out.kind = isFlash(b) ? 1 : 0;
        out.tapWord = b.header.tap_word;
        out.frequency = b.header.test_frequency;
        out.imageWord = b.hasRecord ? b.words[1] : 0;
    });
}

JESTRAK58X2_API int32_t Jestrak58x2_GetBsxImageType(const char* path, int32_t* type, EngineContext* context)
{
    if (!type)
        return finish(context, kArgument);
    Bsx b;
    if (const int32_t rc = readBsx(path, &b))
        return finish(context, rc);
    // Bit 0x400 separates a stored image type of 0 from none at all. Without it the result is
    // kCheck and the caller's value stays untouched.
    if (!b.hasRecord || !(b.words[2] & 0x400u))
        return finish(context, kCheck);
    *type = static_cast<int32_t>(b.words[3]);
    return finish(context, kDone);
}

// Tells whether a file suits this session's controller and pod. An unsuitable file is still a
// successful call, with kDone and 0 in valid; the value is an answer only when the result is
// kDone.
JESTRAK58X2_API int32_t Jestrak58x2_BsxValidForCtrlPod(ICLHandle* handle, const char* path, int32_t* valid,
                                                       EngineContext* context)
{
    Session* s = sessionOf(handle);
    if (!s || !valid)
        return finish(context, kArgument);
    Bsx b;
    if (const int32_t rc = readBsx(path, &b))
        return finish(context, rc);
    JDI_HANDLE h = static_cast<JDI_HANDLE>(s->runner.handle());
    *valid = 1;
    if (b.header.magic != bsx::kQV58x2.magic) {
        *valid = 0;
        return finish(context, kDone);
    }
    // The controller type matters only for files with an image record: type 1 does not take them,
    // while a plain program goes on to the pod check.
    if (b.hasRecord) {
        int32_t type = -1;
        if (JDI_GetControllerType(h, &type) != 0)
            return finish(context, kError);
        if (type == 1) {
            *valid = 0;
            return finish(context, kDone);
        }
    }
    // A long header suits either pod type, so the pod need not be queried. writeFlashBsx clears
    // this flag when it reduces a file to one section.
    if (b.header.flags & bsx::kFlagLongHeader)
        return finish(context, kDone);
    int32_t pod = -1;
    if (JDI_GetPodType(h, &pod) != 0)
        return finish(context, kError);
    // With a single section the flag decides: set means pod type 1 only, clear means pod type 0
    // only.
    const bool exchanged = (b.header.flags & bsx::kFlagQv1247) != 0;
    if (pod == 0)
        *valid = exchanged ? 0 : 1;
    else if (pod == 1)
        *valid = exchanged ? 1 : 0;
    else
        return finish(context, kCheck); // no pod, or a pod of another type
    return finish(context, kDone);
}

// Answers only what the request bits ask for. A failed query does not fail the call; it leaves its
// bit out of valid, so callers must test that bit before using a field.
JESTRAK58X2_API int32_t Jestrak58x2_GetCtrlInfo(ICLHandle* handle, CtrlInfo58x2* info, EngineContext* context)
{
    Session* s = sessionOf(handle);
    if (!s || !info)
        return finish(context, kArgument);
    JDI_HANDLE h = static_cast<JDI_HANDLE>(s->runner.handle());
    const std::uint32_t request = info->request;
    std::uint32_t valid = 0;
    info->controllerType = info->podType = info->imageMemoryMB = -1;
    for (int32_t& t : info->tapInterface)
        t = -1;
    if ((request & CtrlInfo58x2_Type) && JDI_GetControllerType(h, &info->controllerType) == 0)
        valid |= CtrlInfo58x2_Type;
    if ((request & CtrlInfo58x2_Pod) && JDI_GetPodType(h, &info->podType) == 0)
        valid |= CtrlInfo58x2_Pod;
    for (int tap = 0; tap < 4; ++tap) {
        // Request bits count TAPs from 0 by shifting, while the device interface numbers them from
        // 1: tap 2 tests the Tap1 bit shifted by 2 and queries TAP 3.
        const std::uint32_t bit = CtrlInfo58x2_Tap1 << tap;
        int32_t kind = -1;
        if ((request & bit) && JDI_GetTapType(h, tap + 1, &kind) == 0) {
            info->tapInterface[tap] = kind;
            valid |= bit;
        }
    }
    std::uint32_t bytes = 0;
    if ((request & CtrlInfo58x2_ImageMemory) && JDI_GetMemorySize(h, 2, &bytes) == 0) {
        // Bytes to whole mebibytes, rounding down: 0x8000000 becomes 128.
        info->imageMemoryMB = static_cast<int32_t>(bytes >> 20);
        valid |= CtrlInfo58x2_ImageMemory;
    }
    info->valid = valid;
    return finish(context, kDone);
}

JESTRAK58X2_API int32_t Jestrak58x2_LoadBsx(ICLHandle* handle, const char* path, EngineContext* context)
{
    Session* s = sessionOf(handle);
    if (!s)
        return finish(context, kArgument);
    // Dropped first, so that after any failed load Program refuses with kCheck instead of running
    // the previous program under a new name.
    s->loaded = false;
    Bsx b;
    if (const int32_t rc = readBsx(path, &b))
        return finish(context, rc);
    if (b.header.magic != bsx::kQV58x2.magic)
        return finish(context, kCheck);
    // Only the refusal for a missing test program keeps its own code; every other load failure
    // becomes kError.
    if (!s->runner.load(path))
        return finish(context, s->runner.refusal() == kNoTestProgram ? kNoTestProgram : kError);
    s->program = b;
    s->loaded = true;
    return finish(context, kDone);
}

// Runs the loaded program on the requested TAPs, then does the recorded device operation on each
// TAP that passed. A TAP ends up in failingTaps if either part fails, and one such TAP makes the
// result kFailed while the others still complete their operation.
JESTRAK58X2_API int32_t Jestrak58x2_Program(ICLHandle* handle, RunRequest* request, EngineContext* context)
{
    Session* s = sessionOf(handle);
    if (!s || !request)
        return finish(context, kArgument);
    if (!s->loaded)
        return finish(context, kCheck);
    request->failingTaps = 0;
    // -1 stands for a program without a device operation. For a flash file whose word 1 has the
    // low 16 bits 0x2112, the operation is 0x12, that is 18 or PmbusWrite, and the command taken
    // further down is 0x21.
    const int operation = isFlash(s->program) ? static_cast<int>(s->program.words[1] & 0x1Fu) : -1;
    char line[160];
    std::snprintf(line, sizeof line, "%s mode=%u taps=%u readback=%u image=%u length=%u target=%u\n",
                  operation >= 0 ? flashOperationName(operation) : "-", request->mode, request->tapMask,
                  request->readBack, request->imageAddress, request->length, request->targetAddress);
    // Logged before the TAP and stop checks, so calls refused by those still appear; calls without
    // a loaded program do not.
    s->log += line;
    // No TAP to run on: a run would pass without testing anything.
    if ((request->tapMask & 15u) == 0)
        return finish(context, kNoTapEnabled);
    if (stopAsked(context))
        return finish(context, kStopped);
    progress(context, flashOperationName(operation), -1);
    // The check captures this call's context, so it is removed again right after the test; left in
    // place, it would poll a context that may no longer exist.
    s->runner.setStopCheck([context] { return stopAsked(context); });
    std::uint32_t failing = 0;
    // A request frequency of 0 selects 10000.
    const bool ran = s->runner.test(request->tapMask & 15u, request->frequency ? request->frequency : 10000, 1, &failing);
    s->runner.setStopCheck(nullptr);
    if (!ran)
        return finish(context, s->runner.stopped() ? kStopped : kError);
    failing &= request->tapMask;
    // The watchdog ends the controller's program on every TAP at once: whatever failing TAPs the
    // error value names beside it, the program completed on none, so none takes its device operation.
    if (s->runner.watchdog())
        failing = request->tapMask & 15u;
    // PMBus operations have the highest numbers, so this comparison separates them from the NAND
    // ones handled in the other branch.
    if (operation >= OpPmbusRead && s->controller) {
        boardsim::Board* board = s->controller->board();
        const auto command = static_cast<std::uint8_t>(s->program.words[1] >> 8);
        for (int tap = 0; tap < 4; ++tap) {
            const std::uint32_t bit = 1u << tap;
            if (!(request->tapMask & bit) || (failing & bit))
                continue;
            // The operation goes to the device on the board TAP that this controller TAP is wired
            // to, which need not have the same number.
            const int boardTap = s->controller->config().wiring[static_cast<std::size_t>(tap)];
            boardsim::PmbusDevice* device = board ? board->pmbus(boardTap) : nullptr;
            // A missing board or device counts as a failure of this TAP, not of the call.
            if (!device || !pmbusOperation(*device, operation, command, *request, ImageMemory{s->controller}))
                failing |= bit;
        }
    } else if (operation >= 0 && s->controller) {
        boardsim::Board* board = s->controller->board();
        for (int tap = 0; tap < 4; ++tap) {
            const std::uint32_t bit = 1u << tap;
            if (!(request->tapMask & bit) || (failing & bit))
                continue;
            const int boardTap = s->controller->config().wiring[static_cast<std::size_t>(tap)];
            boardsim::NandFlash* flash = board ? board->nand(boardTap) : nullptr;
            // Setup, Reset and Terminate do nothing; they serve a PMBus device as well.
            const bool neutral = operation == OpSetup || operation == OpReset || operation == OpTerminate;
            // Lets these three pass on a TAP that has a PMBus device and no NAND flash; with
            // neither attached the TAP fails below.
            if (neutral && !flash && board && board->pmbus(boardTap))
                continue;
            if (!flash || !flashOperation(*flash, operation, *request, ImageMemory{s->controller}))
                failing |= bit;
        }
        // Progress of the transfer by byte offset.
        const bool transfer = operation == OpVerifyBlock || operation == OpWriteBlock || operation == OpWritePage ||
                              operation == OpWriteSpare || operation >= OpReadBackBlock;
        // The upper bound leaves out the operations numbered after the read-backs, which move no
        // image data. Messages come after the work, one per 0x10000 bytes: length 0x28000 reports
        // offsets 0, 0x10000 and 0x20000.
        if (transfer && operation <= OpReadBackSpare)
            for (std::uint32_t offset = 0; offset < request->length; offset += 0x10000)
                progress(context, flashOperationName(operation), static_cast<std::int32_t>(offset));
    }
    request->failingTaps = failing;
    return finish(context, failing ? kFailed : kDone);
}

JESTRAK58X2_API int32_t Jestrak58x2_LoadImage(ICLHandle* handle, const char* file, uint32_t imageAddress,
                                              uint32_t length, uint32_t fileOffset, void*, EngineContext* context)
{
    Session* s = sessionOf(handle);
    // The comma first records the precise code in the context and then returns the general kError,
    // as do the other failures in the image calls.
    if (!s || !file)
        return finish(context, kArgument), kError;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return finish(context, kFile), kError;
    std::vector<std::uint8_t> data;
    // Caught here because an exception must not leave a C interface; a length too large to
    // allocate becomes kMemory.
    try {
        data.resize(length);
    } catch (const std::bad_alloc&) {
        return finish(context, kMemory), kError;
    }
    in.seekg(fileOffset);
    in.read(reinterpret_cast<char*>(data.data()), length);
    // The file part is read completely before any transfer, so a file too short for offset plus
    // length leaves image memory unchanged.
    if (static_cast<std::uint32_t>(in.gcount()) != length)
        return finish(context, kFile), kError;
    const int32_t rc = imageTransfer(s, true, data.data(), imageAddress, length);
    return finish(context, rc), rc ? kError : kDone;
}

JESTRAK58X2_API int32_t Jestrak58x2_LoadImageFromBuffer(ICLHandle* handle, const void* buffer, uint32_t imageAddress,
                                                        uint32_t length, void*, int32_t, EngineContext* context)
{
    Session* s = sessionOf(handle);
    // A null buffer is accepted with length 0, where nothing is read from it.
    if (!s || (!buffer && length))
        return finish(context, kArgument), kError;
    // The cast only fits the pointer type that imageTransfer shares between both directions; when
    // writing, it reads from the buffer.
    const int32_t rc = imageTransfer(s, true, static_cast<std::uint8_t*>(const_cast<void*>(buffer)), imageAddress, length);
    return finish(context, rc), rc ? kError : kDone;
}

JESTRAK58X2_API int32_t Jestrak58x2_SaveImageToBuf(ICLHandle* handle, void* buffer, uint32_t imageAddress,
                                                   uint32_t length, void*, int32_t, EngineContext* context)
{
    Session* s = sessionOf(handle);
    if (!s || (!buffer && length))
        return finish(context, kArgument), kError;
    // Same path with the direction reversed: the buffer must hold length bytes, and after a
    // failure midway its first chunks may already be overwritten.
    const int32_t rc = imageTransfer(s, false, static_cast<std::uint8_t*>(buffer), imageAddress, length);
    return finish(context, rc), rc ? kError : kDone;
}

} // extern "C"
