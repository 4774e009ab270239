// The VexaSpi_ exports: creation and SS binding, the settings with their settings state, and the
// transfers, each locking its interface and releasing it (which puts the run time's modes back
// and hands over the message of a failure).
#include "spiengine.h"

#include <pelvarn/spi.h>

#include <new>

using namespace pelvarn;

namespace pelvarn {

// The function-local static is built on the first call, so every export shares one registry with
// one mutex, whatever the start-up order of other globals. The three '%s' texts are formats that
// expect the interface name.
RegistryBase &spiRegistry()
{
    static RegistryBase registry({"SPI", "VEXA Serial Protocol Extensions: illegal SPI interface name specification",
                                  "VEXA Serial Protocol Extensions: SPI interface name '%s' not found",
                                  "VEXA Serial Protocol Extensions: SPI interface '%s' in use / locked"});
    return registry;
}

} // namespace pelvarn

namespace {

// Works by joining adjacent literals, so `text` has to be a string literal and not a pointer. The
// result often serves as a format, so its placeholders must match the arguments that follow.
#define MSG(text) "VEXA Serial Protocol Extensions: " text

// The cast holds because creation below inserts nothing but SpiInterface records. A null from a
// failed lock stays null, and the callers then return 2 without a release.
SpiInterface *lockSpi(const char *name) { return static_cast<SpiInterface *>(spiRegistry().lock(name)); }
// The export's result: its own failure, else that of the scans the release flushes.
int releaseSpi(SpiInterface *d, int sync, int result = 0)
{
    // The release runs even when `result` is already a failure, otherwise the interface would stay
    // locked. A flush error is returned only when the call itself succeeded.
    const int flushed = spiRegistry().release(d, sync != 0);
    return result ? result : flushed;
}

// Stores the message while the lock is still held, then releases without a flush. The caller must
// return at once, since it no longer holds `d`.
int refuse(SpiInterface *d, const char *format, const char *name)
{
    setInterfaceError(&d->error, 2, format, name);
    releaseSpi(d, 0);
    return 2;
}

// The value comes before the name in the argument list, so `format` needs its %d ahead of its %s.
int refuseValue(SpiInterface *d, const char *format, int value, const char *name)
{
    setInterfaceError(&d->error, 2, format, value, name);
    releaseSpi(d, 0);
    return 2;
}

// The single-TAP request of an SS pin on `ssTap`: only when it shares a real TAP with the data pins
// (TAP 0 stands for "no common TAP" and never asks for single-TAP mode).
void requestForSs(SpiInterface &d, int ssTap)
{
    // With data pins on TAP 2, an SS pin on TAP 2 gives the request 1 / 2, and one on TAP 3 gives
    // 0 / 0. Equal zeros also give 0 / 0, which is why the second test is needed.
    const bool one = ssTap == d.dataPinsTap && d.dataPinsTap != 0;
    d.wantedSingleTapMode = one ? 1 : 0;
    d.wantedTap = one ? d.dataPinsTap : 0;
}

} // namespace

PELVARN_EXPORT int32_t VexaSpi_CreateInterface(const char *InterfaceName, const char *SckPin, const char *MisoPin,
                                               const char *MosiPin)
{
    // There is no interface record yet that could carry a message, so these argument failures are
    // reported directly and before the registry lock is taken.
    if (isBlankName(InterfaceName)) {
        reportError(2, MSG("illegal SPI interface name specification"));
        return 2;
    }
    if (isBlankName(SckPin)) {
        reportError(2, MSG("illegal SCK pin name specification"));
        return 2;
    }
    if (isBlankName(MisoPin) && isBlankName(MosiPin)) {
        reportError(2, MSG("no legal MISO and / or MOSI pin name specification(s)"));
        return 2;
    }
    // The registry lock is held for the whole creation; the message of a failure is handed to the
    // run time only after it has been left (the run time may call back into the library).
    InterfaceError failure;
    // Doubles as the success flag: it is set only right before the insertion, so null after the
    // lambda has run means that `failure` holds the reason.
    SpiInterface *created = nullptr;
    const Runtime &rt = runtime();
    {
        std::lock_guard<std::mutex> guard(spiRegistry().mutex());
        auto fail = [&](int code, const char *format, auto... args) {
            setInterfaceError(&failure, code, format, args...);
            return code;
        };
        auto run = [&]() -> int {
            // The name is tested under the same lock that covers the insertion, so two threads
            // creating the same name cannot both pass.
            if (spiRegistry().containsLocked(InterfaceName))
                return fail(2, MSG("redefinition of SPI interface '%s'"), InterfaceName);
            // Until the insertion the record belongs to this pointer, so each early return below
            // frees it. The nothrow form turns a lack of memory into a null that can be reported
            // by name.
            std::unique_ptr<SpiInterface> d(new (std::nothrow) SpiInterface);
            if (!d)
                return fail(2, MSG("memory allocation failed creating SPI interface '%s'"), InterfaceName);
            d->sckPin = SckPin;
            // A std::string cannot be assigned from a null pointer, so a missing pin is stored as
            // an empty name.
            d->misoPin = isBlankName(MisoPin) ? "" : MisoPin;
            d->mosiPin = isBlankName(MosiPin) ? "" : MosiPin;
            // Resolves a pin name to its system variable. The comparisons below use these
            // variables, because two different pin names can stand for the same one.
            auto variable = [&](const std::string &pin, std::string &out) {
                int r = 0;
                const char *text = rt.GetVarByAlias(pin.c_str(), &r);
                if (r)
                    keepRuntimeError(&failure, r);
                else
                    out = text ? text : "";
                return r;
            };
            if (int r = variable(d->sckPin, d->sckVariable))
                return r;
            if (d->hasMiso())
                if (int r = variable(d->misoPin, d->misoVariable))
                    return r;
            if (d->hasMosi())
                if (int r = variable(d->mosiPin, d->mosiVariable))
                    return r;
            // One bidirectional data pin: both state pointers now lead to the same value, so a
            // MOSI drive is also seen through `misoState`. The transfer relies on this to know
            // when a Read must release the pin.
            if (d->hasMiso() && d->hasMosi() && d->misoVariable == d->mosiVariable) {
                d->sharedDataPin = 1;
                d->misoState = d->mosiState;
            }
            if (d->hasMiso() && d->sckVariable == d->misoVariable)
                return fail(2, MSG("SCK pin '%s' and MISO pin '%s' are not allowed to evaluate to the same system variable '%s'"),
                            SckPin, MisoPin, d->sckVariable.c_str());
            if (d->hasMosi() && d->sckVariable == d->mosiVariable)
                return fail(2, MSG("SCK pin '%s' and MOSI pin '%s' are not allowed to evaluate to the same system variable '%s'"),
                            SckPin, MosiPin, d->sckVariable.c_str());
            int tap = 0;
            if (int r = pinTap(failure, d->sckVariable, tap))
                return r;
            // Starts with the TAP of SCK and falls to 0 as soon as a data pin compared with it
            // lies elsewhere: SCK on 1 and MISO on 1 keep 1, SCK on 1 and MISO on 2 give 0.
            d->dataPinsTap = tap;
            addChainTap(*d, tap);
            if (d->hasMiso()) {
                if (int r = pinTap(failure, d->misoVariable, tap))
                    return r;
                addChainTap(*d, tap);
                if (tap != d->dataPinsTap)
                    d->dataPinsTap = 0;
            }
            if (d->dataPinsTap != 0 && d->hasMosi()) {
                if (int r = pinTap(failure, d->mosiVariable, tap))
                    return r;
                addChainTap(*d, tap);
                if (tap != d->dataPinsTap)
                    d->dataPinsTap = 0;
            }
            d->name = InterfaceName;
            // The record enters the registry already marked as taken, so no other call can lock it
            // between the end of this block and the release below. The modes are saved by hand
            // because that release puts them back.
            d->inUse = 1;
            d->savedFastMode = rt.GetFastMode();
            d->savedIaMode = rt.GetIAMode();
            // The raw pointer must be taken before the move, which leaves `d` empty and the
            // registry as owner.
            created = d.get();
            spiRegistry().insertLocked(std::move(d));
            return 0;
        };
        run();
    }
    if (!created) {
        rt.SetLastError(failure.text.c_str(), failure.code);
        return failure.code;
    }
    releaseSpi(created, 0);
    return 0;
}

// The members that describe the SS pin are written only after the name has been resolved, compared
// with the other pins and given a TAP, so a refused call leaves the former SS pin in force.
PELVARN_EXPORT int32_t VexaSpi_SetDevice(const char *InterfaceName, const char *SsPin)
{
    SpiInterface *d = lockSpi(InterfaceName);
    if (!d)
        return 2;
    if (isBlankName(SsPin))
        return refuse(d, MSG("invalid SS pin name on SPI interface '%s'"), InterfaceName);
    int r = 0;
    const char *text = runtime().GetVarByAlias(SsPin, &r);
    if (r) {
        keepRuntimeError(&d->error, r);
        releaseSpi(d, 0);
        return r;
    }
    const std::string v = text ? text : "";
    const char *other = nullptr, *otherPin = nullptr;
    if (v == d->sckVariable)
        other = "SCK", otherPin = d->sckPin.c_str();
    else if (d->hasMiso() && v == d->misoVariable)
        other = "MISO", otherPin = d->misoPin.c_str();
    else if (d->hasMosi() && v == d->mosiVariable)
        other = "MOSI", otherPin = d->mosiPin.c_str();
    if (other) {
        setInterfaceError(&d->error, 2, MSG("SS pin '%s' and %s pin '%s' are not allowed to evaluate to the same system variable '%s'"),
                          SsPin, other, otherPin, v.c_str());
        releaseSpi(d, 0);
        return 2;
    }
    int tap = 0;
    if ((r = pinTap(d->error, v, tap))) {
        releaseSpi(d, 0);
        return r;
    }
    // In SS mode 4 the transfers do not drive SS, so its TAP has no say in the request. The TAP is
    // still remembered below, for SetSsMode to use when that mode is left.
    if (d->ssMode != 4)
        requestForSs(*d, tap);
    d->ssPin = SsPin;
    d->ssTap = tap;
    addChainTap(*d, tap);
    // Another name for the same variable replaces `ssPin` but does not count as a change, so no
    // new initialisation is asked for.
    if (v != d->ssVariable) {
        d->ssVariable = v;
        d->settingsChanged();
    }
    releaseSpi(d, 0);
    return 0;
}

PELVARN_EXPORT const char *VexaSpi_GetDevice(const char *InterfaceName, int32_t *RetVal)
{
    SpiInterface *d = lockSpi(InterfaceName);
    if (!d) {
        if (RetVal)
            *RetVal = 2;
        return nullptr;
    }
    if (!RetVal) {
        refuse(d, MSG("Invalid 'RetVal' parameter calling function 'VexaSpi_GetDevice()' with SPI interface '%s'"),
               InterfaceName);
        return nullptr;
    }
    if (d->ssPin.empty()) {
        // A missing SS pin is an error only in the modes that drive it. In mode 4 the answer is an
        // empty string with result 0.
        if (d->ssMode != 4) {
            *RetVal = 2;
            refuse(d, MSG("no SS pin name set on SPI interface '%s'"), InterfaceName);
            return nullptr;
        }
        releaseSpi(d, 0);
        *RetVal = 0;
        return "";
    }
    // The pointer leads into the record's own string: the caller must not free it, and it lasts
    // only until a later SetDevice changes the name or the interface is removed.
    const char *pin = d->ssPin.c_str();
    releaseSpi(d, 0);
    *RetVal = 0;
    return pin;
}

namespace {

// Common body of the mode setters: accepts 0 to `last` and calls `store` with the interface
// locked. `store` decides whether the new value also counts as changed settings. `message` takes
// the mode first, then the name.
template <class Store>
int32_t setMode(const char *name, int32_t mode, int32_t last, const char *message, Store store)
{
    SpiInterface *d = lockSpi(name);
    if (!d)
        return 2;
    if (mode < 0 || mode > last)
        return refuseValue(d, message, mode, name);
    store(*d, mode);
    releaseSpi(d, 0);
    return 0;
}

// The member pointer selects which setting is read, so the getters differ only in field and text.
// On failure `*out` is left as it was.
int32_t getMode(const char *name, int32_t *out, const char *message, int32_t SpiInterface::*field)
{
    SpiInterface *d = lockSpi(name);
    if (!d)
        return 2;
    if (!out)
        return refuse(d, message, name);
    *out = d->*field;
    releaseSpi(d, 0);
    return 0;
}

} // namespace

// Initialisation drives SCK to the level chosen by CPOL, so a new value makes the pin's present
// level wrong and has to be flagged. Setting the same value again changes nothing.
PELVARN_EXPORT int32_t VexaSpi_SetCpolMode(const char *InterfaceName, int32_t Mode)
{
    return setMode(InterfaceName, Mode, 1, MSG("invalid CPOL mode %d on SPI interface '%s'"), [](SpiInterface &d, int32_t m) {
        if (m != d.cpolMode) {
            d.cpolMode = m;
            d.settingsChanged();
        }
    });
}

// CPHA is looked at only while bits are shifted and affects no idle level, so the next transfer
// takes it up without a new initialisation.
PELVARN_EXPORT int32_t VexaSpi_SetCphaMode(const char *InterfaceName, int32_t Mode)
{
    return setMode(InterfaceName, Mode, 1, MSG("invalid CPHA mode %d on SPI interface '%s'"),
                   [](SpiInterface &d, int32_t m) { d.cphaMode = m; });
}

PELVARN_EXPORT int32_t VexaSpi_SetSsMode(const char *InterfaceName, int32_t Mode)
{
    return setMode(InterfaceName, Mode, 4, MSG("invalid SS mode %d on SPI interface '%s'"), [](SpiInterface &d, int32_t m) {
        const int32_t old = d.ssMode;
        if (m != 4) {
            // While mode 4 was set, the request followed the data pins alone. Leaving it brings
            // the remembered SS TAP back into the decision.
            if (old == 4 && !d.ssPin.empty())
                requestForSs(d, d.ssTap);
            if (m != old) {
                d.ssMode = m;
                // Two modes with the same idle level can be exchanged freely, as SS already rests
                // where the new one expects it. After mode 4 the pin's level cannot be relied on,
                // so that change always counts.
                if (old == 4 || ssIdleLevel(m) != ssIdleLevel(old))
                    d.settingsChanged();
            }
        } else {
            // Without a driven SS the data pins decide alone: a common TAP 2 requests single-TAP
            // mode on 2, and 0 requests none. No pin needs a new level, so the settings are not
            // flagged.
            if (old != 4) {
                d.wantedSingleTapMode = d.dataPinsTap != 0 ? 1 : 0;
                d.wantedTap = d.dataPinsTap;
            }
            d.ssMode = 4;
        }
    });
}

// Mode 1 shifts the highest bit first, mode 0 the lowest. A partial byte uses its low bits either
// way: 3 bits go through the masks 4, 2, 1 in mode 1 and 1, 2, 4 in mode 0.
PELVARN_EXPORT int32_t VexaSpi_SetBitMode(const char *InterfaceName, int32_t Mode)
{
    return setMode(InterfaceName, Mode, 1, MSG("invalid bit mode %d on SPI interface '%s'"),
                   [](SpiInterface &d, int32_t m) { d.bitMode = m; });
}

// The value is a pair of flags. Bit 0 leaves out MOSI drives that repeat the level and lets a
// clock edge's scan take the sample; bit 1 records the whole transfer and runs it as one
// multi-scan. Mode 3 does both.
PELVARN_EXPORT int32_t VexaSpi_SetOptimizeMode(const char *InterfaceName, int32_t Mode)
{
    return setMode(InterfaceName, Mode, 3, MSG("invalid optimize mode %d on SPI interface '%s'"),
                   [](SpiInterface &d, int32_t m) { d.optimizeMode = m; });
}

PELVARN_EXPORT int32_t VexaSpi_GetCpolMode(const char *InterfaceName, int32_t *Mode)
{
    return getMode(InterfaceName, Mode, MSG("illegal mode parameter getting CPOL mode on SPI interface '%s'"),
                   &SpiInterface::cpolMode);
}

PELVARN_EXPORT int32_t VexaSpi_GetCphaMode(const char *InterfaceName, int32_t *Mode)
{
    return getMode(InterfaceName, Mode, MSG("illegal Mode parameter getting CPHA mode on SPI interface '%s'"),
                   &SpiInterface::cphaMode);
}

PELVARN_EXPORT int32_t VexaSpi_GetSsMode(const char *InterfaceName, int32_t *Mode)
{
    return getMode(InterfaceName, Mode, MSG("illegal Mode parameter getting SS mode on SPI interface '%s'"),
                   &SpiInterface::ssMode);
}

PELVARN_EXPORT int32_t VexaSpi_GetBitMode(const char *InterfaceName, int32_t *Mode)
{
    return getMode(InterfaceName, Mode, MSG("illegal Mode parameter getting bit mode on SPI interface '%s'"),
                   &SpiInterface::bitMode);
}

PELVARN_EXPORT int32_t VexaSpi_GetOptimizeMode(const char *InterfaceName, int32_t *Mode)
{
    return getMode(InterfaceName, Mode, MSG("illegal Mode parameter getting optimize mode on SPI interface '%s'"),
                   &SpiInterface::optimizeMode);
}

PELVARN_EXPORT int32_t VexaSpi_RemoveInterface(const char *InterfaceName)
{
    InterfaceBase *d = spiRegistry().lock(InterfaceName);
    if (!d)
        return 2;
    // The record is gone after this call, so unlike the other exports this one ends without a
    // release.
    spiRegistry().remove(d);
    return 0;
}

PELVARN_EXPORT int32_t VexaSpi_SetParam(const char *InterfaceName, const char *ParamName, uint32_t ParamValue)
{
    return spiRegistry().setParam(InterfaceName, ParamName, ParamValue);
}

PELVARN_EXPORT int32_t VexaSpi_GetParam(const char *InterfaceName, const char *ParamName, uint32_t *ParamValue)
{
    return spiRegistry().getParam(InterfaceName, ParamName, ParamValue);
}

PELVARN_EXPORT int32_t VexaSpi_InitInterface(const char *InterfaceName)
{
    SpiInterface *d = lockSpi(InterfaceName);
    if (!d)
        return 2;
    // initSpiPins sets this once it is about to touch pins. A refusal before that point therefore
    // releases without a flush, while a failure part-way still flushes.
    int sync = 0;
    const int r = initSpiPins(*d, &sync);
    return releaseSpi(d, sync, r);
}

namespace {

enum class Transfer { Write, Read, WriteRead };

// Common path of the three transfers: check, bring the pins to a known state, select, shift,
// deselect, and in the recorded ways execute at the end. `r` carries the first failure, and each
// later step is skipped once it is set.
int32_t transfer(Transfer kind, const char *name, const uint8_t *out, uint8_t *in, int32_t bits)
{
    SpiInterface *d = lockSpi(name);
    if (!d)
        return 2;
    // Arguments, then pins.
    switch (kind) {
    case Transfer::Write:
        if (!out)
            return refuse(d, MSG("illegal ByteArray parameter writing on SPI interface '%s'"), name);
        if (bits < 1)
            return refuseValue(d, MSG("invalid bit count %d writing on SPI interface '%s'"), bits, name);
        if (!d->hasMosi())
            return refuse(d, MSG("write operations not supported on SPI interface '%s' without MOSI pin"), name);
        break;
    case Transfer::Read:
        if (!in)
            return refuse(d, MSG("illegal ByteArray parameter reading SPI interface '%s'"), name);
        if (bits < 1)
            return refuseValue(d, MSG("invalid bit count %d reading SPI interface '%s'"), bits, name);
        if (!d->hasMiso())
            return refuse(d, MSG("read operations not supported on SPI interface '%s' without MISO pin"), name);
        break;
    case Transfer::WriteRead:
        if (!out)
            return refuse(d, MSG("illegal ByteArrayOut parameter writing / reading SPI interface '%s'"), name);
        if (!in)
            return refuse(d, MSG("illegal ByteArrayIn parameter writing / reading SPI interface '%s'"), name);
        if (bits < 1)
            return refuseValue(d, MSG("invalid bit count %d writing / reading SPI interface '%s'"), bits, name);
        if (!d->hasMosi())
            return refuse(d, MSG("write / read operations not supported on SPI interface '%s' without MOSI pin"), name);
        if (!d->hasMiso())
            return refuse(d, MSG("write / read operations not supported on SPI interface '%s' without MISO pin"), name);
        // A shared pin cannot be driven by the master and show the slave's answer in the same bit.
        if (d->sharedDataPin)
            return refuse(d, MSG("write / read operations not supported on SPI interface '%s' with combined MOSI / MISO pin"),
                          name);
        break;
    }
    if (d->ssMode != 4 && d->ssPin.empty())
        return refuse(d,
                      MSG("required SS pin name not set on SPI interface '%s', please run 'VexaSpi_SetDevice' first"),
                      name);
    int sync = 0;
    // State 0 goes ahead and state 1 is initialised here on the caller's behalf. The remaining
    // states need an explicit VexaSpi_InitInterface, which sets the state back to 0.
    switch (d->settingsState) {
    case 0:
        break;
    case 1:
        if (int r = initSpiPins(*d, &sync))
            return releaseSpi(d, sync, r);
        break;
    case 2:
        return refuse(d, MSG("SPI interface '%s' settings changed from default, please run 'VexaSpi_InitInterface' first"),
                      name);
    default:
        return refuse(d, MSG("SPI interface '%s' settings changed, please run 'VexaSpi_InitInterface' again"), name);
    }
    // Bit 1 of the mode, so 2 and 3 record. Steps of an earlier transfer must be dropped first or
    // they would run again; the plan has three runs (SCK, MOSI, SS) and one sample list.
    const bool recorded = d->optimizeMode & 2;
    if (recorded)
        clearSteps(d->plan, 3, 1);
    if (int r = applySingleTap(*d, d->optimizeMode))
        return releaseSpi(d, sync, r);
    if (!recorded)
        sync = 1;
    int r = 0;
    // An earlier failure left the levels in doubt, so the lines are driven to their idle state
    // again before any edge is derived from them. The flag tells whether a shared data pin is to
    // be released or driven.
    if (d->pinsUnknown) {
        sync = 1;
        r = settlePins(*d, kind == Transfer::Read);
    }
    // A Read on one bidirectional data pin first releases it: a Write left it driven, and the
    // slave's answer could not be seen through the master's own level.
    if (!r && kind == Transfer::Read && d->sharedDataPin && *d->misoState != 2) {
        sync = 1;
        if ((r = runtime().HighZ(d->misoPin.c_str())))
            keepRuntimeError(&d->error, r);
        else
            *d->misoState = 2;
    }
    // Modes 0 and 3 are active low, modes 1 and 2 active high.
    const int active = d->ssMode == 0 || d->ssMode == 3 ? 0 : 1;
    // Has to follow the settling and the release above, because it notes the present line levels
    // as those that the first recorded step must show.
    beginLineChecks(*d);
    if (!r && d->ssMode != 4) {
        r = driveSs(*d, active);
        // Modes 2 and 3 only pulse SS ahead of the data: mode 2 drives 1 then 0, mode 3 drives 0
        // then 1. Modes 0 and 1 hold it active until the bits are through.
        if (!r && (d->ssMode == 2 || d->ssMode == 3))
            r = driveSs(*d, active ^ 1);
    }
    // 20 bits give two whole bytes and a rest of 4, so the third pass shifts 4 bits. With 16 bits
    // the rest is 0 and the loop ends before the byte behind the array is touched.
    const int whole = bits / 8, rest = bits % 8;
    for (int i = 0; !r && i <= whole; ++i) {
        const int n = i < whole ? 8 : rest;
        if (n == 0)
            break;
        switch (kind) {
        case Transfer::Write: r = shiftOutBits(*d, out[i], n); break;
        // In the recorded ways this only clears the byte and notes the sample steps; the bits
        // arrive with the execution. That clearing matters for a partial last byte in bit mode 1,
        // which the execution fills without zeroing it.
        case Transfer::Read: r = shiftInBits(*d, &in[i], n); break;
        case Transfer::WriteRead: r = shiftInOutBits(*d, out[i], &in[i], n); break;
        }
    }
    // In the immediate ways this may add a scan to compare levels not yet seen, so it comes while
    // SS is still selected. Recorded transfers are compared after their execution instead.
    if (!r)
        r = endLineChecks(*d);
    if (!r && (d->ssMode == 0 || d->ssMode == 1))
        r = driveSs(*d, active ^ 1);
    // Nothing recorded has reached the pins until here, the closing SS step included. A Write
    // passes no buffer, so no samples are evaluated, and the line levels are compared only after a
    // successful run.
    if (!r && recorded) {
        sync = 1;
        r = executeSpiSteps(*d, kind == Transfer::Write ? nullptr : in);
        if (!r)
            r = checkRecordedLines(*d);
    }
    if (!r)
        r = checkChains(*d);
    // A failure can come between any two edges, so the stored levels no longer prove where the
    // pins are. The next transfer settles them first.
    if (r)
        d->pinsUnknown = true;
    return releaseSpi(d, sync, r);
}

} // namespace

PELVARN_EXPORT int32_t VexaSpi_Write(const char *InterfaceName, const uint8_t *ByteArray, int32_t BitCount)
{
    return transfer(Transfer::Write, InterfaceName, ByteArray, nullptr, BitCount);
}

// The array must hold the bit count rounded up to whole bytes: 9 bits need 2.
PELVARN_EXPORT int32_t VexaSpi_Read(const char *InterfaceName, uint8_t *ByteArray, int32_t BitCount)
{
    return transfer(Transfer::Read, InterfaceName, nullptr, ByteArray, BitCount);
}

// Each outgoing byte is passed on by value before the incoming one is cleared, and recorded
// results are written after all output has been read, so one array can serve as both.
PELVARN_EXPORT int32_t VexaSpi_WriteRead(const char *InterfaceName, const uint8_t *ByteArrayOut, uint8_t *ByteArrayIn,
                                         int32_t BitCount)
{
    return transfer(Transfer::WriteRead, InterfaceName, ByteArrayOut, ByteArrayIn, BitCount);
}
