/* The scan-function library stand-in pirrel (libpirrel_64.so, also libpirrel.so): the binding of
 * the scan-function table (scanfunction/sfl.h) over the simulated board, and the hooks through
 * which tests look at and steer the simulation.
 *
 * Binding: SflInit, SflLastError, SflExit, IsSfl, as the table's callers use them.
 * Hooks (PirrelSim_*): the call log, injected operation errors, faults and nets of the board. */
#ifndef QV_PIRREL_PIRRELSIM_H
#define QV_PIRREL_PIRRELSIM_H

#include <scanfunction/sfl.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

SflHandle SflInit(const char *controllerKind, int32_t reserved);
/* Copies the reason of the last failed SflInit (at most length - 1 characters) and answers its
 * number: 0 none, 1 no controller kind given, 2 no back-end serves the kind, 5 the table serves
 * another kind, 10 memory, or what PirrelSim_FailNextInit set. */
int32_t SflLastError(char *buffer, int32_t length);
void SflExit(SflHandle table);
int32_t IsSfl(SflHandle table);

/* The next SflInit gives no table; SflLastError then answers number and text. */
void PirrelSim_FailNextInit(int32_t number, const char *text);

/* The file version of this library file (major << 16 | minor), which gates its operations. */
uint32_t PirrelSim_FileVersion(void);

/* Call log: one line per table operation, "name(arguments) = result". Off until switched on
 * here or by the environment variable PIRREL_CALL_LOG naming a file. */
void PirrelSim_SetCallLog(int32_t on);
int32_t PirrelSim_CallLogIsOn(void);
int32_t PirrelSim_CallLogCount(void);
const char *PirrelSim_CallLogLine(int32_t index); /* valid until the log changes */
void PirrelSim_ClearCallLog(void);

/* The (skip + 1)-th next call of the operation answers result (1 or another value) with the error
 * number. 0 when set, 1 for an unknown operation name. */
int32_t PirrelSim_InjectError(const char *operation, int32_t result, int32_t errorNumber, int32_t skip);
void PirrelSim_ClearInjections(void);
/* While set, every call of the operation answers 2 (not offered) without running. 0 done, 1 for
 * an unknown operation name. */
int32_t PirrelSim_SetNotOffered(const char *operation, int32_t notOffered);

/* The board of the session (after open_sfl or resume_sfl, until SflExit). */
int32_t PirrelSim_AddFault(const char *fault); /* board-file fault syntax; 0 done, 1 refused */
/* Once the (skip + 1)-th next call of the operation has run, the fault is set on the session's
 * board ("clear" takes every fault away), so a test can change the board between two calls of a
 * program it runs. 0 when armed; 1 for an unknown operation name, no board, or a fault the board
 * does not take (PirrelSim_BoardError says why). Cleared by PirrelSim_ClearInjections, SflExit and
 * a board opened afresh. */
int32_t PirrelSim_FaultAfter(const char *operation, int32_t skip, const char *fault);
/* The (skip + 1)-th next call of the operation runs with the fault set on the session's board; once
 * it has run the fault is taken away again and the board's other faults stay as they were (a TDO
 * lost for that one scan: "broken U2", "broken U2 0"). Armed, refused and cleared as
 * PirrelSim_FaultAfter. */
int32_t PirrelSim_FaultDuring(const char *operation, int32_t skip, const char *fault);
int32_t PirrelSim_ClearFaults(void);
int32_t PirrelSim_NetLevel(const char *net);  /* 0, 1; -1 unknown net or no board */
int32_t PirrelSim_PinLevel(const char *pin);  /* "U1.PA0"; -1 unknown */
int32_t PirrelSim_SetNetDrive(const char *net, int32_t value); /* -1 releases; 0 done */
int32_t PirrelSim_TapState(uint32_t tap); /* the board's own TAP state (0..15, boardsim order); -1 */
/* The controller-information record that sfl_get_controller_info hands out, for tests to change
 * what the controller reports (flags, types, frequencies, capabilities); null without an open
 * session. open_sfl fills it afresh; set_scan_frequency keeps its current TCK. */
SflControllerInfo *PirrelSim_ControllerInfo(void);
/* The controller type that sfl_get_controller_type and the controller record report from now on
 * (the kinds give 0 to 3; other controllers report -1, 4, 5, 8, 9, 12, 13), until SflInit of a kind
 * sets the kind's type again. */
int32_t PirrelSim_SetControllerType(uint32_t type);
/* Pod pins that the controller already holds (get_pio_pins reports them as in use): mask and
 * levels, bit 0 for pin 1. The controller drives a held pin's wired net at its level. Cleared by
 * open_sfl. 0 done, 1 without a board or for a bad pod or mask. */
int32_t PirrelSim_SetPioPinsInUse(uint32_t pod, uint32_t mask, uint32_t levels);
/* For stand-ins that model further hardware on the simulated board (processor access): the
 * session's board (a boardsim::Board) and, when table is not null, the session's table in *table.
 * Null without an open board. Valid until the board is dropped (open_sfl, resume_sfl of another
 * board, the last SflExit). */
void *PirrelSim_SessionBoard(SflHandle *table);
/* The ISC devices of the board (board file "isc"): a word of the device's array as it reads
 * (stuck bits applied; its low 32 bits), -1 for no such device or word; the whole word as
 * hexadecimal digits, most significant first (null for no such device or word; valid until the
 * next call in the thread); whether it is in ISC mode (1, 0; -1). */
int64_t PirrelSim_IscWord(const char *device, uint32_t address);
const char *PirrelSim_IscRow(const char *device, uint32_t address);
int32_t PirrelSim_IscMode(const char *device);
/* Bus devices of the board (board files "i2c", "spi"): what the bus monitors and the SPI flashes
 * logged ("S", "Sr", "P", "0xA0", "ACK", "NACK"; "0x9F/0x5A" for a byte in and out), in order,
 * kept until cleared or the board is dropped. */
int32_t PirrelSim_TransferLogCount(void);
const char *PirrelSim_TransferLogLine(int32_t index); /* valid until the log changes */
void PirrelSim_ClearTransferLog(void);
/* Writes the levels of the comma-separated nets to file as a VCD trace, one time step per board
 * update that changes one of them; a null or empty file ends the trace (and closes the file).
 * 0 done, 1 without a board, for an unknown net or a file that cannot be written. */
int32_t PirrelSim_TraceVcd(const char *file, const char *nets);
/* A byte of a bus EEPROM's or SPI flash's memory (-1: no such device or address); setting it (0
 * done, 1 not);
 * the general-call resets it has seen (-1: no such device). */
int32_t PirrelSim_BusByte(const char *device, uint32_t address);
int32_t PirrelSim_SetBusByte(const char *device, uint32_t address, uint32_t value);
int32_t PirrelSim_BusResets(const char *device);
/* Text of the last board-load failure of open_sfl or resume_sfl. */
const char *PirrelSim_BoardError(void);

#ifdef __cplusplus
}
#endif

#endif
