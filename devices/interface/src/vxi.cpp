// VXI controllers: binding the VXI library nordavel (session generation or the older one) and the
// calls made through it.
#include "internal.h"

#include <nordavel.h>

#include <qvplatform/library.h>
#include <qvplatform/sync.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace rostrel {

namespace {

// The single-open tokens shared by the processes of one machine: 16 bytes, four u32 tokens (USB,
// PCI, older VXI library, ISA), each 1 when free. Only the older VXI library uses its token here.
// The block is made when first needed; QV_ROSTREL_TOKEN_BLOCK names another block (for tests).
constexpr std::size_t kVxiToken = 2;

// Maps the shared block on first use and returns the same mapping afterwards. A failure isn't
// remembered, so the next call tries again.
std::uint32_t* tokenBlock()
{
    static std::mutex mutex;
    static qvp::SharedMemory* block = nullptr;
    // Held through creation and set-up, so two threads of this process can't map the block twice
    // or see it half prepared. Between processes only the atomic operations on the tokens count.
    std::lock_guard<std::mutex> lock(mutex);
    if (!block) {
        const char* name = std::getenv("QV_ROSTREL_TOKEN_BLOCK");
        auto* memory = new (std::nothrow) qvp::SharedMemory;
        if (!memory)
            return nullptr;
        // An unset or empty variable selects the built-in name. The name and the size of 16 bytes
        // are shared with the other processes and can't be changed in one of them alone.
        if (!memory->create((name && *name) ? name : "dllmemfilemap", 16) || memory->size() < 16) {
            delete memory;
            return nullptr;
        }
        // Only the process that made the block fills in the ones. Doing so for an existing block
        // would free tokens that other processes hold.
        if (!memory->alreadyExisted()) {
            auto* tokens = static_cast<std::uint32_t*>(memory->data());
            for (int i = 0; i < 4; ++i)
                __atomic_store_n(&tokens[i], 1u, __ATOMIC_SEQ_CST);
        }
        block = memory; // kept for the life of the process
    }
    return static_cast<std::uint32_t*>(block->data());
}

// Never waits: the caller gets the token now or false. A token block that can't be mapped also
// gives false.
bool takeToken(std::size_t index)
{
    std::uint32_t* tokens = tokenBlock();
    if (!tokens)
        return false;
    // The subtraction returns the value before it, so exactly one caller sees 1 and leaves 0
    // behind. A later caller sees 0, wraps the token to 0xFFFFFFFF, and the addition below brings
    // it back to 0.
    if (__atomic_fetch_sub(&tokens[index], 1u, __ATOMIC_SEQ_CST) == 1)
        return true;
    __atomic_fetch_add(&tokens[index], 1u, __ATOMIC_SEQ_CST);
    return false;
}

// Must be called once for each successful takeToken and by the holder only; an extra call would
// raise the token to 2. The tokenTaken flag in the binding guards this.
void giveToken(std::size_t index)
{
    if (std::uint32_t* tokens = tokenBlock())
        __atomic_fetch_add(&tokens[index], 1u, __ATOMIC_SEQ_CST);
}

// An unsigned decimal number after optional white space.
bool parseNumber(const char*& p, std::uint32_t* value)
{
    // White space is skipped only before the number. On success p stands just behind the last
    // digit, which is how parseVxiText finds the comma or the end.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    std::uint64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + std::uint64_t(*p - '0');
        // Tested after every digit, so the 64-bit sum can't overflow however long the text is:
        // 4294967295 passes and 4294967296 fails.
        if (v > 0xFFFFFFFFull)
            return false;
        ++p;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

// Index and logical address from the text after "VXIPCI": empty (0, 8), "index" (index, 8),
// "index,address" or ",address" (0, address). False for anything else.
bool parseVxiText(const char* text, std::uint32_t* index, std::uint32_t* address)
{
    const char* p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p) {
        *index = 0;
        *address = 8;
        return true;
    }
    p = text;
    if (*p == ',') {
        ++p;
        *index = 0;
        // Nothing may follow the address, not even a blank. Ranges aren't checked here; bindVxi
        // does that.
        return parseNumber(p, address) && !*p;
    }
    if (!parseNumber(p, index))
        return false;
    if (!*p) {
        *address = 8;
        return true;
    }
    if (*p != ',')
        return false;
    ++p;
    return parseNumber(p, address) && !*p;
}

// Releases what the binding holds at any stage of bindVxi, but doesn't close a session or a board;
// unbindVxi does that first.
void freeBinding(ControllerRecord& r)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return;
    if (b->tokenTaken)
        giveToken(kVxiToken);
    // The library object came from new and the binding from calloc, so each goes back its own way.
    // Deleting a null library is fine when its allocation failed.
    delete b->library;
    std::free(b);
    r.vxiBinding = nullptr;
}

template <class T>
T fn(void* p)
{
    // Turns a stored entry point into its function type. Nothing checks that T matches the name it
    // was resolved from, so each call must name the type that belongs to that field and
    // generation.
    return reinterpret_cast<T>(p);
}

} // namespace

// Returns 0 when bound, 10 for unusable text, 11 when memory runs out, 1 when the library or one
// of its entries is missing or can't serve the index, and 12 when the controller can't be opened.
// The record must hold no binding yet, because its pointer is overwritten.
std::uint32_t bindVxi(ControllerRecord& r, const char* text)
{
    std::uint32_t index = 0, address = 0;
    // The ranges are index 0 to 199 and address 1 to 255, so both fit the 16-bit fields. Text such
    // as "3,12" gives index 3 and address 12.
    if (!parseVxiText(text, &index, &address) || index > 199 || address < 1 || address > 255)
        return 10;
    // Zeroed memory lets freeBinding run after any later failure: the library is null and
    // tokenTaken is false until each is really acquired.
    auto* b = static_cast<VxiBinding*>(std::calloc(1, sizeof(VxiBinding)));
    if (!b)
        return 11;
    r.vxiBinding = b;
    b->logicalAddress = static_cast<std::uint16_t>(address);
    b->interfaceIndex = static_cast<std::uint16_t>(index);
    b->library = new (std::nothrow) qvp::Library;
    if (!b->library) {
        freeBinding(r);
        return 11;
    }
    if (!b->library->load("nordavel")) {
        freeBinding(r);
        return 1;
    }
    qvp::Library& lib = *b->library;
    // The presence of this entry decides the generation, and with it which set of function
    // pointers is filled and used by all the calls below.
    b->openSession = lib.resolve("OpenSession");
    if (b->openSession) {
        b->generation = 1;
        // Targets and names are matched by position. An entry added or moved in one list must be
        // added or moved in the other, or a call would reach the wrong function.
        void** targets[] = {&b->sesSetAddress,   &b->sesReadRegister, &b->sesWriteRegister, &b->sesWriteImmAddr,
                            &b->sesReadImmAddr,  &b->sesWriteMemory,  &b->sesReadMemory,    &b->sesPresetImmMem,
                            &b->sesBoardValid,   &b->closeSession};
        const char* names[] = {"DrvSetAddress",  "DrvReadRegister", "DrvWriteRegister", "DrvWriteImmAddr",
                               "DrvReadImmAddr", "DrvWriteMemory",  "DrvReadMemory",    "DrvPresetImmMem",
                               "DrvBoardValid",  "CloseSession"};
        // All entries are required and are resolved before the controller is opened, so a library
        // with a gap is refused with nothing to close.
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (!(*targets[i] = lib.resolve(names[i]))) {
                freeBinding(r);
                return 1;
            }
        }
        b->session = fn<NordavelOpenSession>(b->openSession)(b->interfaceIndex, b->logicalAddress);
        if (!b->session) {
            freeBinding(r);
            return 12;
        }
    } else {
        b->generation = 0;
        if (index != 0) { // the older library serves interface 0 only
            freeBinding(r);
            return 1;
        }
        void** targets[] = {&b->oldSetAddress,  &b->oldReadRegister, &b->oldWriteRegister, &b->oldWriteImmAddr,
                            &b->oldReadImmAddr, &b->oldWriteMemory,  &b->oldReadMemory,    &b->oldPresetImmMem,
                            &b->oldBoardValid,  &b->setVxiAddress,   &b->closeBoard};
        const char* names[] = {"DrvSetAddress",  "DrvReadRegister", "DrvWriteRegister", "DrvWriteImmAddr",
                               "DrvReadImmAddr", "DrvWriteMemory",  "DrvReadMemory",    "DrvPresetImmMem",
                               "DrvBoardValid",  "set_vxi_address", "close_board"};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (!(*targets[i] = lib.resolve(names[i]))) {
                freeBinding(r);
                return 1;
            }
        }
        // Taken before the first call that addresses the board, since the older library serves one
        // opener at a time on the machine.
        if (!takeToken(kVxiToken)) {
            freeBinding(r);
            return 12;
        }
        // Set at once, so that freeBinding returns the token if the next step fails.
        b->tokenTaken = true;
        if (fn<NordavelSetVxiAddress>(b->setVxiAddress)(b->logicalAddress) != 0) {
            freeBinding(r);
            return 12;
        }
    }
    // A marker and not a real handle: driverRequest recognises it and refuses to use it as a
    // device. It is set only when everything above has succeeded.
    r.deviceHandle = kVxiDeviceHandle;
    return 0;
}

// Without a binding this does nothing, so it may be called twice.
void unbindVxi(ControllerRecord& r)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return;
    // Closing has to come before freeBinding, which deletes the library that holds the close
    // functions. For the older library it also means that the board is closed before another
    // process can take the token.
    if (b->library && b->library->isLoaded()) {
        if (b->generation == 0)
            fn<NordavelCloseBoard>(b->closeBoard)();
        else
            fn<NordavelCloseSession>(b->closeSession)(b->session);
    }
    freeBinding(r); // gives the older library's token back, so the controller can be opened again
}

// This and the calls below share one pattern: the generation picks the session entry, which also
// takes the session, or the older one, and any nonzero library result becomes 1.
int vxiReadRegister(ControllerRecord& r, std::uint32_t reg, std::uint32_t* value)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    // The request carries the register in and the value out, so the caller's variable stays
    // untouched when the call fails.
    NordavelRegisterRequest request{reg, 0};
    const int rc = b->generation ? fn<NordavelSessionReadRegister>(b->sesReadRegister)(b->session, &request)
                                 : fn<NordavelReadRegister>(b->oldReadRegister)(&request);
    if (rc != 0)
        return 1;
    *value = request.value;
    return 0;
}

int vxiWriteRegister(ControllerRecord& r, std::uint32_t reg, std::uint32_t value)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    // The value is the whole 16-bit register with both logical halves; writeRegister puts them
    // together before it calls this.
    NordavelRegisterRequest request{reg, value};
    const int rc = b->generation ? fn<NordavelSessionWriteRegister>(b->sesWriteRegister)(b->session, &request)
                                 : fn<NordavelWriteRegister>(b->oldWriteRegister)(&request);
    return rc != 0 ? 1 : 0;
}

int vxiSetAddress(ControllerRecord& r, std::uint32_t code, std::uint32_t value)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    NordavelAddressRequest request{code, value};
    const int rc = b->generation ? fn<NordavelSessionSetAddress>(b->sesSetAddress)(b->session, &request)
                                 : fn<NordavelSetAddress>(b->oldSetAddress)(&request);
    return rc != 0 ? 1 : 0;
}

int vxiWriteImmAddr(ControllerRecord& r, std::uint32_t value)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    const int rc = b->generation ? fn<NordavelSessionWriteImmAddr>(b->sesWriteImmAddr)(b->session, value)
                                 : fn<NordavelWriteImmAddr>(b->oldWriteImmAddr)(value);
    return rc != 0 ? 1 : 0;
}

int vxiReadImmAddr(ControllerRecord& r, std::uint32_t* value)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    // Here the library writes directly through the caller's pointer, without a request structure
    // in between.
    const int rc = b->generation ? fn<NordavelSessionReadImmAddr>(b->sesReadImmAddr)(b->session, value)
                                 : fn<NordavelReadImmAddr>(b->oldReadImmAddr)(value);
    return rc != 0 ? 1 : 0;
}

// The block is laid out by writeMemoryData: bank at offset 0, length at 8 and data from 12. No
// size is passed, so the length field alone tells the library how much to take.
int vxiWriteMemory(ControllerRecord& r, void* block)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    const int rc = b->generation ? fn<NordavelSessionWriteMemory>(b->sesWriteMemory)(b->session, block)
                                 : fn<NordavelWriteMemory>(b->oldWriteMemory)(block);
    return rc != 0 ? 1 : 0;
}

// The block is used in both directions: the caller fills in bank and length, and the data comes
// back from offset 12. It must have room for the length it asks for.
int vxiReadMemory(ControllerRecord& r, void* block)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    const int rc = b->generation ? fn<NordavelSessionReadMemory>(b->sesReadMemory)(b->session, block)
                                 : fn<NordavelReadMemory>(b->oldReadMemory)(block);
    return rc != 0 ? 1 : 0;
}

} // namespace rostrel

namespace rostrel {

// The return value tells only whether the call worked; the answer about the board is in *valid and
// should be read only after a 0.
int vxiBoardValid(ControllerRecord& r, std::uint32_t* valid)
{
    VxiBinding* b = r.vxiBinding;
    if (!b)
        return 1;
    const int rc = b->generation ? fn<NordavelSessionBoardValid>(b->sesBoardValid)(b->session, valid)
                                 : fn<NordavelBoardValid>(b->oldBoardValid)(valid, 0);
    return rc != 0 ? 1 : 0;
}

} // namespace rostrel
