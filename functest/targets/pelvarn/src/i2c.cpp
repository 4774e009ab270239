// The VexaI2c_ exports: every one but create starts by locking its interface and ends by
// releasing it, which puts the run time's modes back and hands over the message of a failure.
#include "i2cengine.h"

#include <pelvarn/i2c.h>

#include <new>

using namespace pelvarn;

namespace pelvarn {

// The one registry of the I2C interfaces, built on the first call; C++ makes that construction
// happen once even when threads race for it. The four texts follow the field order of FamilyTexts.
RegistryBase &i2cRegistry()
{
    static RegistryBase registry({"I2C", "VEXA Serial Protocol Extensions: illegal I2C interface name specification",
                                  "VEXA Serial Protocol Extensions: '%s' is not a valid I2C interface name",
                                  "VEXA Serial Protocol Extensions: I2C interface '%s' in use / locked"});
    return registry;
}

} // namespace pelvarn

namespace {

// The cast holds because VexaI2c_CreateInterface inserts I2cInterface records into this registry.
// Null means that the failure has been reported already, so callers just return 2.
I2cInterface *lockI2c(const char *name) { return static_cast<I2cInterface *>(i2cRegistry().lock(name)); }
// Once this has run, another caller may lock the record, so nothing may use `d` afterwards unless
// it locks it again.
int releaseI2c(I2cInterface *d, bool sync) { return i2cRegistry().release(d, sync); }

// Ends an export before it touches the bus: the message goes into the record first, because the
// release is what hands it over. `format` must hold exactly one %s, for the name.
int refuse(I2cInterface *d, const char *format, const char *name)
{
    setInterfaceError(&d->error, 2, format, name);
    releaseI2c(d, false);
    return 2;
}

// Like refuse, for a message that also shows the rejected value: `format` takes an integer
// conversion first and then %s for the name.
int refuseValue(I2cInterface *d, const char *format, int value, const char *name)
{
    setInterfaceError(&d->error, 2, format, value, name);
    releaseI2c(d, false);
    return 2;
}

// Marks the lines undetermined, clears the plan and applies single-TAP mode; on failure the record
// is released and the transfer, which sent nothing, reports no acknowledge.
int preamble(I2cInterface *d, uint8_t *acknowledged = nullptr)
{
    // -1 counts as neither low nor high, so the first action on each line is carried out even when
    // optimizing, whatever the previous transfer left behind.
    d->sclState = d->sdaState = -1;
    d->lineChecks.clear();
    d->bitChecks.clear();
    // Set anew for each transfer; VexaI2c_ClearBus switches it off after this call for the part
    // that must tolerate a held line.
    d->checkBus = true;
    if (d->optimizeMode & 2)
        clearSteps(d->plan, 2, 2);
    const int r = applySingleTap(*d, d->optimizeMode);
    if (r) {
        // The record is given back here, so a caller that gets a non-zero code must return at once
        // and not go through finish, which would release it a second time.
        releaseI2c(d, false);
        if (acknowledged)
            *acknowledged = 0;
    }
    return r;
}

// The end of a transfer: the chain check, the release; a transfer that failed (a bus error, a
// failed scan, a lost chain) reports no acknowledge, whatever acknowledges it had read before.
int finish(I2cInterface *d, int result, uint8_t *acknowledged = nullptr)
{
    // The chains are checked only after a transfer that went through; an earlier error keeps its
    // code and message.
    if (!result)
        result = checkChains(*d);
    // The release comes on success and on failure alike. With sync it flushes the pending scans,
    // and a failure there fails a transfer that looked good until now.
    const int flushed = releaseI2c(d, true);
    if (!result)
        result = flushed;
    if (result && acknowledged)
        *acknowledged = 0;
    return result;
}

// Acknowledges accumulate: the export sets the flag to 1, and one missing acknowledge lowers it to
// 0 for good. In recorded mode writeByte has no sample yet and reports 0, so the flag drops here
// and executeI2cSteps sets it afresh from the samples.
void noteAck(uint8_t *acknowledged, uint8_t ack)
{
    if (acknowledged && !ack)
        *acknowledged = 0;
}

// Sends the device address with the write bit (0). A 7-bit address 0x50 goes out as 0xA0. A 10-bit
// address 0x2A5 goes out as two bytes: 0xF4, which carries the top two bits, and then 0xA5. A
// missing acknowledge is noted but does not end the transfer.
int deviceAddressWrite(I2cInterface &d, uint8_t *acknowledged)
{
    int r = 0;
    uint8_t ack = 1;
    if (d.deviceAddressMode == 10) {
        if ((r = writeByte(d, static_cast<uint8_t>(0xF0 | ((d.deviceAddress >> 7) & 0x06)), &ack)))
            return r;
        noteAck(acknowledged, ack);
        if ((r = writeByte(d, static_cast<uint8_t>(d.deviceAddress & 0xFF), &ack)))
            return r;
    } else if ((r = writeByte(d, static_cast<uint8_t>((d.deviceAddress << 1) & 0xFE), &ack))) {
        return r;
    }
    noteAck(acknowledged, ack);
    return 0;
}

// Sends the register address with its highest byte first, as many bytes as the mode has. In mode
// 16 the address 0x1234 goes out as 0x12 and 0x34; in mode 0 the loop does not run and nothing is
// sent.
int registerAddress(I2cInterface &d, uint8_t *acknowledged)
{
    for (int i = d.registerAddressMode / 8 - 1; i >= 0; --i) {
        uint8_t ack = 1;
        if (int r = writeByte(d, static_cast<uint8_t>(d.firstRegisterAddress >> (8 * i)), &ack))
            return r;
        noteAck(acknowledged, ack);
    }
    return 0;
}

// A setter of a mode with a fixed set of accepted values.
template <class Accept>
int32_t setMode(const char *name, int32_t value, int32_t I2cInterface::*field, const char *message, Accept accept)
{
    // The lock comes before the value check, so that a rejected value can be reported through the
    // record.
    I2cInterface *d = lockI2c(name);
    if (!d)
        return 2;
    // Unsigned modes arrive here cast to int32_t, so huge ones show up as negative and are refused
    // before `accept` sees them.
    if (value < 0 || !accept(value))
        return refuseValue(d, message, value, name);
    d->*field = value;
    releaseI2c(d, false);
    return 0;
}

// Shared body of the getters: `value` reads from the locked record, and the result is converted to
// the caller's type. A null `out` is refused with `message`, which takes the interface name.
template <class T, class Value>
int32_t getValue(const char *name, T *out, const char *message, Value value)
{
    I2cInterface *d = lockI2c(name);
    if (!d)
        return 2;
    if (!out)
        return refuse(d, message, name);
    *out = static_cast<T>(value(*d));
    releaseI2c(d, false);
    return 0;
}

// Joins the prefix to the text at compile time, so `text` must be a string literal.
#define MSG(text) "VEXA Serial Protocol Extensions: " text

} // namespace

// Checks the names and resolves both pins before a record exists, so failures up to the insertion
// go straight to the run time. The record is then registered as in use and released like after any
// other export.
PELVARN_EXPORT int32_t VexaI2c_CreateInterface(const char *InterfaceName, const char *SclPin, const char *SdaPin)
{
    if (isBlankName(InterfaceName)) {
        reportError(2, MSG("illegal I2C interface name specification"));
        return 2;
    }
    if (isBlankName(SclPin)) {
        reportError(2, MSG("illegal SCL pin name specification"));
        return 2;
    }
    if (isBlankName(SdaPin)) {
        reportError(2, MSG("illegal SDA pin name specification"));
        return 2;
    }
    std::string sclVariable, sdaVariable;
    if (int r = pinVariable(SclPin, sclVariable))
        return r;
    if (int r = pinVariable(SdaPin, sdaVariable))
        return r;
    // Compares the resolved system variables and not the given names, so two different names for
    // the same pin are caught as well.
    if (sclVariable == sdaVariable) {
        reportError(2, MSG("SCL pin '%s' and SDA pin '%s' are not allowed to evaluate to the same system variable '%s'"),
                    SclPin, SdaPin, sclVariable.c_str());
        return 2;
    }
    // pinTap keeps its message in an error record, and there is no interface yet: this local one
    // takes it, and the text is passed to the run time below.
    InterfaceError error;
    int sclTap = 0, sdaTap = 0;
    int r = pinTap(error, sclVariable, sclTap);
    if (!r)
        r = pinTap(error, sdaVariable, sdaTap);
    if (r) {
        runtime().SetLastError(error.text.c_str(), error.code);
        return r;
    }
    std::unique_ptr<I2cInterface> record(new (std::nothrow) I2cInterface);
    if (!record) {
        reportError(2, MSG("memory allocation failed creating I2C interface '%s'"), InterfaceName);
        return 2;
    }
    record->name = InterfaceName;
    record->sclPin = SclPin;
    record->sdaPin = SdaPin;
    addChainTap(*record, sclTap);
    addChainTap(*record, sdaTap);
    // Single-TAP mode is wanted only when both pins sit on the same TAP and its number is not 0;
    // otherwise wantedTap stays 0 and scans go over the whole board.
    record->wantedSingleTapMode = sclTap == sdaTap && sclTap != 0 ? 1 : 0;
    record->wantedTap = record->wantedSingleTapMode ? sclTap : 0;
    // The new record must look as if lock had returned it: marked in use and holding the current
    // modes, because releaseI2c below puts the saved modes back.
    record->inUse = 1;
    record->savedFastMode = runtime().GetFastMode();
    record->savedIaMode = runtime().GetIAMode();
    // Taken before the move empties `record`. It is valid only if the insertion succeeds; a
    // refused record is destroyed, which is why the message below uses InterfaceName.
    I2cInterface *d = record.get();
    if (!i2cRegistry().insert(std::move(record))) {
        reportError(2, MSG("redefinition of I2C interface '%s'"), InterfaceName);
        return 2;
    }
    releaseI2c(d, false);
    return 0;
}

// Removal locks first, so an interface that another call is using is refused. The registry's
// remove then takes the place of the release: it restores the modes and frees the record, and `d`
// is gone.
PELVARN_EXPORT int32_t VexaI2c_RemoveInterface(const char *InterfaceName)
{
    InterfaceBase *d = i2cRegistry().lock(InterfaceName);
    if (!d)
        return 2;
    i2cRegistry().remove(d);
    return 0;
}

// Sends START, device address, register address, the data bytes and STOP. A missing acknowledge
// neither stops the transfer nor changes the return value; only Acknowledged shows it.
PELVARN_EXPORT int32_t VexaI2c_WriteRegisters(const char *InterfaceName, const uint8_t *ByteArray, int32_t ByteCount,
                                              uint8_t *Acknowledged)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d)
        return 2;
    // A null array is accepted with a count of 0: such a call sends just the address bytes, and
    // Acknowledged tells whether they were answered.
    if (!ByteArray && ByteCount > 0)
        return refuse(d, MSG("illegal ByteArray parameter writing to I2C interface '%s'"), InterfaceName);
    if (ByteCount < 0)
        return refuseValue(d, MSG("invalid byte count %d writing to I2C interface '%s'"), ByteCount, InterfaceName);
    if (int r = preamble(d, Acknowledged))
        return r;
    // Set only after preamble, which has written 0 itself if it failed; from here on noteAck can
    // only lower it.
    if (Acknowledged)
        *Acknowledged = 1;
    int r = sendStart(*d, false);
    if (!r)
        r = deviceAddressWrite(*d, Acknowledged);
    if (!r)
        r = registerAddress(*d, Acknowledged);
    for (int32_t i = 0; !r && i < ByteCount; ++i) {
        uint8_t ack = 1;
        r = writeByte(*d, ByteArray[i], &ack);
        if (!r)
            noteAck(Acknowledged, ack);
    }
    if (!r)
        r = sendStop(*d);
    // In recorded mode nothing has reached the pins so far: this call runs the plan and works out
    // the acknowledges.
    if (!r && (d->optimizeMode & 2))
        r = executeI2cSteps(*d, nullptr, Acknowledged, false);
    return finish(d, r, Acknowledged);
}

// Writes the register address first, if there is one, then sends a repeated START and the device
// address with the read bit, and reads ByteCount bytes. In recorded mode ByteArray gets its data
// only from executeI2cSteps.
PELVARN_EXPORT int32_t VexaI2c_ReadRegisters(const char *InterfaceName, uint8_t *ByteArray, int32_t ByteCount,
                                             uint8_t *Acknowledged)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d)
        return 2;
    if (!ByteArray)
        return refuse(d, MSG("illegal ByteArray parameter reading from I2C interface '%s'"), InterfaceName);
    if (ByteCount <= 0)
        return refuseValue(d, MSG("invalid byte count %d reading from I2C interface '%s'"), ByteCount, InterfaceName);
    if (int r = preamble(d, Acknowledged))
        return r;
    if (Acknowledged)
        *Acknowledged = 1;
    int r = sendStart(*d, false);
    // With register address mode 0 there is no write phase: the read address follows the first
    // START directly.
    if (!r && d->registerAddressMode != 0) {
        r = deviceAddressWrite(*d, Acknowledged);
        if (!r)
            r = registerAddress(*d, Acknowledged);
        if (!r) {
            // A repeated START without the START byte procedure.
            const int32_t procedure = d->startProcedureMode;
            d->startProcedureMode = 0;
            r = sendStart(*d, true);
            d->startProcedureMode = procedure;
        }
    }
    if (!r) {
        uint8_t ack = 1;
        // The same address bytes as for writing, but with the read bit set: the 7-bit address 0x50
        // gives 0xA1, the 10-bit address 0x2A5 gives 0xF5.
        const uint8_t address = d->deviceAddressMode == 10
                                    ? static_cast<uint8_t>(0xF1 | ((d->deviceAddress >> 7) & 0x06))
                                    : static_cast<uint8_t>((d->deviceAddress << 1) | 0x01);
        r = writeByte(*d, address, &ack);
        if (!r)
            noteAck(Acknowledged, ack);
    }
    // Each byte but the last is acknowledged; the missing acknowledge on the last one tells the
    // slave to let go of SDA, so that the STOP can be made. For three bytes the answers are 1, 1,
    // 0.
    for (int32_t i = 0; !r && i < ByteCount; ++i)
        r = readByte(*d, &ByteArray[i], i < ByteCount - 1 ? 1 : 0);
    if (!r)
        r = sendStop(*d);
    if (!r && (d->optimizeMode & 2))
        r = executeI2cSteps(*d, ByteArray, Acknowledged, false);
    return finish(d, r, Acknowledged);
}

// Sends the general call address 0x00 and then 0x06, the reset command of the I2C standard. The
// acknowledges are not looked at, so a bus on which no device answers still gives 0.
PELVARN_EXPORT int32_t VexaI2c_SoftwareReset(const char *InterfaceName)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d)
        return 2;
    if (int r = preamble(d))
        return r;
    int r = sendStart(*d, false);
    if (!r)
        r = writeByte(*d, 0x00, nullptr);
    if (!r)
        r = writeByte(*d, 0x06, nullptr);
    if (!r)
        r = sendStop(*d);
    if (!r && (d->optimizeMode & 2))
        r = executeI2cSteps(*d, nullptr, nullptr, false);
    return finish(d, r);
}

// Clocks a slave that is stuck in the middle of a byte until it lets go of SDA: START, nine clocks
// with SDA released, START, STOP.
PELVARN_EXPORT int32_t VexaI2c_ClearBus(const char *InterfaceName)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d)
        return 2;
    // Both modes are overridden for this sequence: no START byte may be added, and SDA must be
    // released and not driven high against a slave that holds it low.
    const int32_t procedure = d->startProcedureMode, sdaMode = d->sdaMode;
    d->startProcedureMode = 0;
    d->sdaMode = 0;
    int r = preamble(d);
    // preamble has already released the record, so the caller's modes go back here and not at the
    // common end.
    if (r) {
        d->startProcedureMode = procedure;
        d->sdaMode = sdaMode;
        return r;
    }
    // The first START and the nine clocks go to a bus that a slave may hold low: only the START
    // after them and the STOP must find the lines free.
    d->checkBus = false;
    r = sendStart(*d, false);
    // Eight released bits and the acknowledge clock of writeByte make up the nine clocks.
    if (!r)
        r = writeByte(*d, 0xFF, nullptr);
    d->checkBus = true;
    if (!r)
        r = sendStart(*d, false);
    if (!r)
        r = sendStop(*d);
    // The modes can go back before a recorded plan runs, because its steps hold pin levels already
    // and no longer depend on them.
    d->startProcedureMode = procedure;
    d->sdaMode = sdaMode;
    if (!r && (d->optimizeMode & 2))
        r = executeI2cSteps(*d, nullptr, nullptr, false);
    return finish(d, r);
}

// Probes each address with a START and its address bytes, and returns those that were
// acknowledged. The array belongs to the interface: the next discovery overwrites it and removing
// the interface frees it. Null with *RetVal 0 means that no slave answered.
PELVARN_EXPORT uint16_t *VexaI2c_SlaveDiscovery(const char *InterfaceName, uint32_t *DiscoveredSlaves, uint32_t *RetVal)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d) {
        if (RetVal)
            *RetVal = 2;
        return nullptr;
    }
    // refuse would do but for RetVal, which may be null here too and gets its code only if it is
    // there.
    if (!DiscoveredSlaves) {
        setInterfaceError(&d->error, 2, MSG("illegal DiscoveredSlaves parameter discovering slaves on I2C interface '%s'"),
                          InterfaceName);
        if (RetVal)
            *RetVal = 2;
        releaseI2c(d, false);
        return nullptr;
    }
    if (!RetVal) {
        refuse(d, MSG("illegal RetVal parameter discovering slaves on I2C interface '%s'"), InterfaceName);
        return nullptr;
    }
    // A discovery that fails anywhere, its set-up included, found no slave.
    *DiscoveredSlaves = 0;
    int r = preamble(d);
    *RetVal = static_cast<uint32_t>(r);
    if (r)
        return nullptr;
    const bool tenBit = d->deviceAddressMode == 10;
    // The 7-bit range leaves out the addresses that the I2C standard reserves at both ends. 0x08
    // to 0x77 are 112 addresses, the number that executeI2cSteps expects, so the two must change
    // together.
    const unsigned first = tenBit ? 0 : 8, last = tenBit ? 1023 : 0x77;
    d->discoveredSlaves.clear();
    for (unsigned a = first; !r && a <= last; ++a) {
        // ack2 starts at 1 so that a 7-bit probe, which sends no second byte, depends on `ack`
        // alone.
        uint8_t ack = 0, ack2 = 1;
        // No STOP between the probes: the next START ends the previous one, and a single STOP
        // follows the loop.
        r = sendStart(*d, false);
        if (!r)
            r = tenBit ? writeByte(*d, static_cast<uint8_t>(0xF0 | ((a >> 7) & 0x06)), &ack)
                       : writeByte(*d, static_cast<uint8_t>(a << 1), &ack);
        if (!r && tenBit)
            r = writeByte(*d, static_cast<uint8_t>(a & 0xFF), &ack2);
        // In recorded mode the acknowledges are not known yet; executeI2cSteps fills the list
        // after the plan has run.
        if (!r && !(d->optimizeMode & 2) && ack && ack2)
            d->discoveredSlaves.push_back(static_cast<uint16_t>(a));
    }
    if (!r)
        r = sendStop(*d);
    if (!r && (d->optimizeMode & 2))
        r = executeI2cSteps(*d, nullptr, nullptr, true);
    if (!r)
        r = checkChains(*d);
    // Count and pointer are taken while the record is still locked; after the release another call
    // may change the list.
    const uint32_t count = r ? 0 : static_cast<uint32_t>(d->discoveredSlaves.size());
    uint16_t *result = count ? d->discoveredSlaves.data() : nullptr;
    // The release runs in every case, but its code counts only when nothing failed earlier; then
    // the slaves found are withdrawn as well.
    if (const int flushed = releaseI2c(d, true); !r && flushed) {
        r = flushed;
        result = nullptr;
    }
    *RetVal = static_cast<uint32_t>(r);
    if (!r)
        *DiscoveredSlaves = count;
    return result;
}

PELVARN_EXPORT int32_t VexaI2c_SetDevice(const char *InterfaceName, uint16_t DeviceAddress)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d)
        return 2;
    // The limit follows the mode set at this moment, so for an address above 127 the 10-bit mode
    // must be set first.
    if (DeviceAddress > (d->deviceAddressMode == 10 ? 1023 : 127))
        return refuseValue(d, MSG("device address 0x%03X out of range setting device on I2C interface '%s'"),
                           DeviceAddress, InterfaceName);
    d->deviceAddress = DeviceAddress;
    releaseI2c(d, false);
    return 0;
}

// Masks the stored address to the current mode, since changing the mode leaves it as it is. 0x2A5
// stored in 10-bit mode reads as 0x25 in 7-bit mode, the same address that deviceAddressWrite then
// sends as 0x4A.
PELVARN_EXPORT int32_t VexaI2c_GetDevice(const char *InterfaceName, uint16_t *DeviceAddress)
{
    return getValue(InterfaceName, DeviceAddress,
                    MSG("illegal DeviceAddress parameter getting device on I2C interface '%s'"),
                    [](const I2cInterface &d) { return d.deviceAddress & (d.deviceAddressMode == 10 ? 0x3FF : 0x7F); });
}

PELVARN_EXPORT int32_t VexaI2c_SetDeviceAddressMode(const char *InterfaceName, uint32_t Mode)
{
    return setMode(InterfaceName, static_cast<int32_t>(Mode), &I2cInterface::deviceAddressMode,
                   MSG("invalid device address mode %d on I2C interface '%s'"), [](int32_t m) { return m == 7 || m == 10; });
}

PELVARN_EXPORT int32_t VexaI2c_GetDeviceAddressMode(const char *InterfaceName, uint32_t *Mode)
{
    return getValue(InterfaceName, Mode, MSG("illegal Mode parameter getting device address mode on I2C interface '%s'"),
                    [](const I2cInterface &d) { return d.deviceAddressMode; });
}

// Does not go through setMode because a narrower mode also cuts the stored register address:
// 0x12345 becomes 0x2345 when 16 is set.
PELVARN_EXPORT int32_t VexaI2c_SetRegisterAddressMode(const char *InterfaceName, uint32_t Mode)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d)
        return 2;
    const int32_t mode = static_cast<int32_t>(Mode);
    if (mode != 0 && mode != 8 && mode != 16 && mode != 24 && mode != 32)
        return refuseValue(d, MSG("invalid register address mode %d on I2C interface '%s'"), mode, InterfaceName);
    d->registerAddressMode = mode;
    if (mode == 0)
        d->firstRegisterAddress = 0;
    else if (mode < 32)
        d->firstRegisterAddress &= (1u << mode) - 1;
    releaseI2c(d, false);
    return 0;
}

PELVARN_EXPORT int32_t VexaI2c_GetRegisterAddressMode(const char *InterfaceName, uint32_t *Mode)
{
    return getValue(InterfaceName, Mode, MSG("illegal Mode parameter getting register address mode on I2C interface '%s'"),
                    [](const I2cInterface &d) { return d.registerAddressMode; });
}

// Stores the address whole, whatever the mode; registerAddress picks the bytes to send.
PELVARN_EXPORT int32_t VexaI2c_SetFirstRegisterAddress(const char *InterfaceName, uint32_t RegisterAddress)
{
    I2cInterface *d = lockI2c(InterfaceName);
    if (!d)
        return 2;
    d->firstRegisterAddress = RegisterAddress;
    releaseI2c(d, false);
    return 0;
}

PELVARN_EXPORT int32_t VexaI2c_GetFirstRegisterAddress(const char *InterfaceName, uint32_t *RegisterAddress)
{
    return getValue(InterfaceName, RegisterAddress,
                    MSG("illegal RegisterAddress parameter getting first regsiter address on I2C interface '%s'"),
                    [](const I2cInterface &d) { return d.firstRegisterAddress; });
}

namespace {
bool zeroOrOne(int32_t m) { return m == 0 || m == 1; }
} // namespace

// Defines the setter and getter of one mode field. The setter's text needs %d and %s, the getter's
// just %s. `accept` is a macro argument, so a lambda passed there must not have a comma outside
// parentheses.
#define PELVARN_MODE_PAIR(Name, field, setText, getText, accept)                                                     \
    PELVARN_EXPORT int32_t VexaI2c_Set##Name(const char *InterfaceName, int32_t Mode)                                 \
    {                                                                                                                 \
        return setMode(InterfaceName, Mode, &I2cInterface::field, MSG(setText), accept);                              \
    }                                                                                                                 \
    PELVARN_EXPORT int32_t VexaI2c_Get##Name(const char *InterfaceName, uint32_t *Mode)                               \
    {                                                                                                                 \
        return getValue(InterfaceName, Mode, MSG(getText), [](const I2cInterface &d) { return d.field; });            \
    }

PELVARN_MODE_PAIR(StartProcedureMode, startProcedureMode, "invalid start procedure mode %d on I2C interface '%s'",
                  "illegal Mode parameter getting start procedure mode from I2C interface '%s'", zeroOrOne)
PELVARN_MODE_PAIR(SclMode, sclMode, "invalid SCL pin mode %d on I2C interface '%s'",
                  "illegal Mode parameter getting SCL pin mode on I2C interface '%s'", zeroOrOne)
PELVARN_MODE_PAIR(SdaMode, sdaMode, "invalid SDA pin mode %d on I2C interface '%s'",
                  "illegal Mode Parameter getting SDA pin mode on I2C interface '%s'", zeroOrOne)
PELVARN_MODE_PAIR(BitMode, bitMode, "invalid bit mode %d on I2C interface '%s'",
                  "illegal Mode parameter getting bit mode on I2C interface '%s'", zeroOrOne)
PELVARN_MODE_PAIR(OptimizeMode, optimizeMode, "invalid optimize mode %d on I2C interface '%s'",
                  "illegal Mode parameter getting optimize mode on I2C interface '%s'",
                  [](int32_t m) { return m >= 0 && m <= 3; })
PELVARN_MODE_PAIR(RepeatedStartMode, repeatedStartMode, "invalid repeated start mode %d on I2C interface '%s'",
                  "illegal Mode parameter getting repeated start mode on I2C interface '%s'", zeroOrOne)

PELVARN_EXPORT int32_t VexaI2c_SetParam(const char *InterfaceName, const char *ParamName, uint32_t ParamValue)
{
    // The registry finds the interface by its name itself, so no record is locked here.
    return i2cRegistry().setParam(InterfaceName, ParamName, ParamValue);
}

PELVARN_EXPORT int32_t VexaI2c_GetParam(const char *InterfaceName, const char *ParamName, uint32_t *ParamValue)
{
    return i2cRegistry().getParam(InterfaceName, ParamName, ParamValue);
}
