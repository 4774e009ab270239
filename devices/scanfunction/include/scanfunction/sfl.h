/* The scan-function table: the one interface through which the execution engines, the
 * command-line programmer, the scan-access core and the pattern module drive a TAP.
 *
 * A table is an array of plain function pointers created by the scan-function library
 * (SflInit), checked by IsSfl and released by SflExit. Callers reach operation i as
 * table[i] and never write into the table. No operation takes a handle: a table serves one
 * controller. Operations on one TAP take the TAP number (1 for the first TAP) first.
 *
 * Results of every operation: 0 done; 1 failed, the reason readable through sfl_error_nbr and
 * sfl_error_msg until the next operation; any other value: not supported by this controller.
 * Every operation clears the error number when it starts.
 *
 * Scan data are arrays of 16-bit words: bit n of a scan (the n-th bit shifted, from 0) is bit
 * n % 16 of word n / 16, so a scan of L bits takes (L + 15) / 16 words. A null TDO pointer means
 * no TDO wanted; a null expected or mask pointer means no compare. In a compare scan a mask bit 1
 * selects the bit for compare; a selected bit whose TDO differs from the expected bit sets the
 * session's compare-error flag (read by get_cmp_errors, cleared by clear_cmp_errors), it does
 * not change the scan's own result.
 *
 * The short scans take an unsigned 16-bit bit count; a longer scan is sent as pieces of
 * SFL_SCAN_PIECE_BITS bits through the matching to-pause operation (each pointer advanced by
 * SFL_SCAN_PIECE_BITS / 16 words) and the rest through the plain operation. scanLdr, scanLir and
 * scanLto_pause_dr take a signed 32-bit count.
 *
 * This header is shared by every caller and every implementer of the table, in C and C++. */
#ifndef QV_SCANFUNCTION_SFL_H
#define QV_SCANFUNCTION_SFL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- TAP states (move_to_state, scan_set_stop_state, scan_assume_state, scan_get_state) ---- */
enum {
    SFL_STATE_UNKNOWN = 0, /* no reset or assumption since the open; never accepted as a target */
    SFL_STATE_TLR = 1,     /* Test-Logic-Reset */
    SFL_STATE_RTI = 2,     /* Run-Test/Idle */
    SFL_STATE_PAUSE_DR = 3,
    SFL_STATE_PAUSE_IR = 4
};

/* ---- results ---- */
enum { SFL_DONE = 0, SFL_FAILED = 1, SFL_NOT_SUPPORTED = 2 };

/* ---- error numbers (sfl_error_nbr) ---- */
enum {
    SFL_ERR_OK = 0,
    SFL_ERR_LOCKED = 4,             /* a second open while a session is open */
    SFL_ERR_WRONG_PARAMETER = 5,
    SFL_ERR_NO_MEMORY = 10,
    SFL_ERR_INTERNAL = 11,
    SFL_ERR_OUT_OF_RANGE = 12,
    SFL_ERR_ILLEGAL_TAP = 22,
    SFL_ERR_OPTION_NOT_SUPPORTED = 27,
    SFL_ERR_STABLE_STATE_EXPECTED = 45,
    SFL_ERR_EXECUTION_HANDLE = 61,  /* no controller open */
    SFL_ERR_GANGING_OFF = 64,       /* ganging switched off while it was off */
    SFL_ERR_CSE = 100,
    SFL_ERR_CONTROLLER_ACCESS = 308,
    SFL_ERR_ILLEGAL_POD_VOLTAGE = 317,
    SFL_ERR_NOT_IMPLEMENTED = 318,  /* the library's own "not implemented" */
    SFL_ERR_BAD_UNIT = 321,         /* bad unit or mode argument */
    SFL_ERR_CONTROLLER_TIMEOUT = 327
};

/* ---- wait_time units ---- */
enum { SFL_UNIT_S = 0, SFL_UNIT_MS = 1, SFL_UNIT_US = 2, SFL_UNIT_NS = 3 };

/* ---- scan_set_buffering modes ---- */
enum {
    SFL_BUFFERING_OFF = 0,
    SFL_BUFFERING_ON = 1,
    SFL_BUFFERING_FLUSH_WAIT = 2,
    SFL_BUFFERING_FLUSH_WAIT2 = 3,
    SFL_BUFFERING_FLUSH = 4,
    SFL_BUFFERING_PROBE = 9,
    SFL_BUFFERING_ASK = 128 /* answer 0xFFFFFFFF: switch buffering on with mode 1 */
};

/* ---- scan_set_tck_idle_state modes ---- */
enum { SFL_TCK_FREE_RUNNING = 0, SFL_TCK_STOPPED_LOW = 1, SFL_TCK_RESTORE = 2 };

/* ---- set_pod_signal signals ---- */
enum { SFL_POD_USER0 = 0, SFL_POD_USER1 = 1, SFL_POD_VPP_E = 2 };

/* The TAP argument that stands for all TAPs where an operation allows it. */
#define SFL_ALL_TAPS 0xFFFFFFFFu
/* The threshold argument that stands for "no threshold". */
#define SFL_NO_THRESHOLD 0x7FFFFFFF
/* Long scans are split into pieces of this many bits (8,160 bytes). */
#define SFL_SCAN_PIECE_BITS 65280u
/* The longest bit count of the short scans. */
#define SFL_SHORT_SCAN_MAX 65535u

/* ---- library versions (major << 16 | minor) that gate positions ---- */
#define SFL_VERSION_GANGING 0x10006u      /* set_ganging: from 1.6 */
#define SFL_VERSION_POD_SIGNAL_TAP 0x10007u /* set_pod_signal(TAP, signal, level), PIO pins: from 1.7 */
#define SFL_VERSION_LONG_SCANS 0x10009u   /* scanLdr, scanLir, scanLto_pause_dr: from 1.9 */
#define SFL_VERSION_MILLIVOLT 0x20000u    /* millivolt operations: above 2.0 */
#define SFL_VERSION_TRST_LEVEL 0x20002u   /* set_trst_level: from 2.2 */
#define SFL_VERSION_TAP_VOLTAGE 0x10003u  /* set_tap_voltage: above 1.3 */

/* ---- controller information (sfl_get_controller_info) ----
 * The record belongs to the library and stays valid while the session is open. */
enum {
    SFL_INFO_CONTROLLER_TYPE_VALID = 0x1,
    SFL_INFO_MAX_TCK_VALID = 0x4,
    SFL_INFO_CURRENT_TCK_VALID = 0x10000,
    SFL_INFO_CAPABILITIES_VALID = 0x20000 /* bit 1 in both capability words: long DR scans */
};

typedef struct SflControllerInfo {
    uint32_t flags;           /* SFL_INFO_* bits */
    uint32_t zero;
    uint32_t secondType;      /* a second type number of the library */
    uint32_t controllerType;  /* the same value as sfl_get_controller_type */
    uint32_t maxTck;          /* kHz, valid with SFL_INFO_MAX_TCK_VALID */
    uint32_t minTck;          /* kHz */
    uint32_t zeros[6];
    uint32_t podType;         /* the same value as sfl_get_pod_type */
    uint32_t tapCount;
    const uint32_t *tapTypes; /* one TAP type per TAP */
    const void *pointers[3];
    uint32_t currentTck;      /* kHz, valid with SFL_INFO_CURRENT_TCK_VALID */
    uint32_t capabilities1;   /* valid with SFL_INFO_CAPABILITIES_VALID */
    uint32_t capabilities2;
    uint32_t tail[41];        /* zeros to the end of the record */
} SflControllerInfo;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define QV_SFL_ASSERT(c, m) static_assert(c, m)
#else
#define QV_SFL_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_SFL_ASSERT(offsetof(SflControllerInfo, controllerType) == 12, "controller type at 12");
QV_SFL_ASSERT(offsetof(SflControllerInfo, maxTck) == 16, "maximum TCK at 16");
QV_SFL_ASSERT(offsetof(SflControllerInfo, podType) == 48, "pod type at 48");
QV_SFL_ASSERT(offsetof(SflControllerInfo, tapTypes) == 56, "TAP types at 56");
QV_SFL_ASSERT(offsetof(SflControllerInfo, currentTck) == 88, "current TCK at 88");
QV_SFL_ASSERT(offsetof(SflControllerInfo, capabilities1) == 92, "capabilities at 92");
QV_SFL_ASSERT(offsetof(SflControllerInfo, capabilities2) == 96, "capabilities at 96");
QV_SFL_ASSERT(sizeof(SflControllerInfo) == 264, "the record is 264 bytes");
#undef QV_SFL_ASSERT
#endif

/* ---- the table ---- */
typedef void (*SflFunction)(void);
typedef const SflFunction *SflHandle;

/* Positions. */
enum {
    SFL_POS_sfl_get_version = 0,
    SFL_POS_sfl_handle = 1,
    SFL_POS_sfl_reset_controller = 2,
    SFL_POS_scan_protocol = 3,
    SFL_POS_open_sfl = 4,
    SFL_POS_close_sfl = 5,
    SFL_POS_sfl_error_msg = 6,
    SFL_POS_sfl_error_nbr = 7,
    SFL_POS_tms_reset = 8,
    SFL_POS_trst_reset = 9,
    SFL_POS_move_to_state = 10,
    SFL_POS_scan_dr = 11,
    SFL_POS_scan_ir = 12,
    SFL_POS_scan_to_pause_dr = 13,
    SFL_POS_scan_to_pause_ir = 14,
    SFL_POS_scan_tdio = 15,
    SFL_POS_scan_tdio_cmp = 16,
    SFL_POS_multi_scan_dr = 17,
    SFL_POS_wait_tck = 18,
    SFL_POS_scan_set_stop_state = 19,
    SFL_POS_set_scan_frequency = 20,
    SFL_POS_set_voltage = 21,
    SFL_POS_multi_scan_ir = 22,
    SFL_POS_scan_set_tck_idle_state = 23,
    SFL_POS_wait_time = 24,
    SFL_POS_scan_set_buffering = 25,
    SFL_POS_set_tap_voltage = 26,
    SFL_POS_scan_flag_length = 27,
    SFL_POS_resume_sfl = 28,
    SFL_POS_suspend_sfl = 29,
    SFL_POS_sfl_get_tap_type = 30,
    SFL_POS_get_pio_pins = 31,
    SFL_POS_sfl_runtest = 32,
    SFL_POS_scan_get_state = 33,
    SFL_POS_scan_assume_state = 34,
    SFL_POS_sfl_get_controller_type = 35,
    SFL_POS_sfl_get_interface_type = 36,
    SFL_POS_sfl_get_pod_type = 37,
    SFL_POS_assume_state_5820 = 38,
    SFL_POS_set_ganging = 39,
    SFL_POS_scan_dr_cmp = 40,
    SFL_POS_scan_ir_cmp = 41,
    SFL_POS_scan_to_pause_dr_cmp = 42,
    SFL_POS_scan_to_pause_ir_cmp = 43,
    /* 44: not used */
    SFL_POS_get_cmp_errors = 45,
    SFL_POS_clear_cmp_errors = 46,
    SFL_POS_set_pio_pins = 47,
    SFL_POS_sfl_get_controller_info = 48,
    SFL_POS_set_pod_signal = 49,
    /* 50, 51: not used */
    SFL_POS_scanLdr = 52,
    SFL_POS_scanLir = 53,
    SFL_POS_scanLto_pause_dr = 54,
    SFL_POS_set_tap_millivoltage = 55,
    /* 56: not used */
    SFL_POS_set_trst_level = 57,
    SFL_POS_set_multi_tap_millivoltage = 58,
    SFL_TABLE_SIZE = 59 /* positions 0 .. 58; unused positions answer SFL_NOT_SUPPORTED */
};

/* Function types, one per operation (Sfl_<operation>_fn). */
typedef const char *(*Sfl_sfl_get_version_fn)(void);
typedef int32_t (*Sfl_sfl_handle_fn)(void); /* 1 while a controller is open */
typedef int32_t (*Sfl_sfl_reset_controller_fn)(void);
typedef int32_t (*Sfl_scan_protocol_fn)(uint32_t code, uint32_t type);
typedef int32_t (*Sfl_open_sfl_fn)(const char *interfaceText);
typedef int32_t (*Sfl_close_sfl_fn)(void);
typedef const char *(*Sfl_sfl_error_msg_fn)(void);
typedef int32_t (*Sfl_sfl_error_nbr_fn)(void);
typedef int32_t (*Sfl_tms_reset_fn)(uint32_t tap);
typedef int32_t (*Sfl_trst_reset_fn)(uint32_t tap);
typedef int32_t (*Sfl_move_to_state_fn)(uint32_t tap, uint32_t state);
typedef int32_t (*Sfl_scan_dr_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo);
typedef int32_t (*Sfl_scan_ir_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo);
typedef int32_t (*Sfl_scan_to_pause_dr_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo);
typedef int32_t (*Sfl_scan_to_pause_ir_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo);
typedef int32_t (*Sfl_scan_tdio_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo);
typedef int32_t (*Sfl_scan_tdio_cmp_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo,
                                        const uint16_t *expected, const uint16_t *mask);
typedef int32_t (*Sfl_multi_scan_dr_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint32_t count,
                                        uint16_t *tdo);
typedef int32_t (*Sfl_wait_tck_fn)(uint32_t count);
typedef int32_t (*Sfl_scan_set_stop_state_fn)(uint32_t state, uint32_t registerSelector);
typedef int32_t (*Sfl_set_scan_frequency_fn)(uint32_t kHz);
typedef int32_t (*Sfl_set_voltage_fn)(int32_t tenthsOfVolt);
typedef int32_t (*Sfl_multi_scan_ir_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint32_t count);
typedef int32_t (*Sfl_scan_set_tck_idle_state_fn)(uint32_t mode);
typedef int32_t (*Sfl_wait_time_fn)(uint32_t value, uint32_t unit);
typedef int32_t (*Sfl_scan_set_buffering_fn)(uint32_t mode);
typedef int32_t (*Sfl_set_tap_voltage_fn)(uint32_t tap, int32_t level, int32_t threshold); /* 100 mV units */
typedef int32_t (*Sfl_scan_flag_length_fn)(uint32_t tap, uint32_t length);
typedef int32_t (*Sfl_resume_sfl_fn)(const char *interfaceText);
typedef int32_t (*Sfl_suspend_sfl_fn)(void);
typedef int32_t (*Sfl_sfl_get_tap_type_fn)(uint32_t tap, uint32_t *type);
typedef int32_t (*Sfl_get_pio_pins_fn)(uint32_t tap, uint32_t *validMask, uint32_t *levels);
typedef int32_t (*Sfl_sfl_runtest_fn)(uint32_t tap, uint32_t runState, uint32_t count, uint32_t mode,
                                      uint32_t endState);
typedef int32_t (*Sfl_scan_get_state_fn)(uint32_t tap, uint32_t *state);
typedef int32_t (*Sfl_scan_assume_state_fn)(uint32_t tap, uint32_t state);
typedef int32_t (*Sfl_sfl_get_controller_type_fn)(uint32_t *type);
typedef int32_t (*Sfl_sfl_get_interface_type_fn)(uint32_t *type, uint32_t *number, uint32_t *third);
typedef int32_t (*Sfl_sfl_get_pod_type_fn)(uint32_t *type);
typedef int32_t (*Sfl_assume_state_5820_fn)(uint32_t tap, uint32_t state);
typedef int32_t (*Sfl_set_ganging_fn)(uint32_t tap, uint32_t tapMask);
typedef int32_t (*Sfl_scan_dr_cmp_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo,
                                      const uint16_t *expected, const uint16_t *mask);
typedef int32_t (*Sfl_scan_ir_cmp_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo,
                                      const uint16_t *expected, const uint16_t *mask);
typedef int32_t (*Sfl_scan_to_pause_dr_cmp_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo,
                                               const uint16_t *expected, const uint16_t *mask);
typedef int32_t (*Sfl_scan_to_pause_ir_cmp_fn)(uint32_t tap, const uint16_t *tdi, uint16_t length, uint16_t *tdo,
                                               const uint16_t *expected, const uint16_t *mask);
typedef int32_t (*Sfl_get_cmp_errors_fn)(uint32_t *count);
typedef int32_t (*Sfl_clear_cmp_errors_fn)(void);
typedef int32_t (*Sfl_set_pio_pins_fn)(uint32_t pod, uint32_t usedMask, uint32_t drivenMask, uint32_t levelMask,
                                       uint32_t *sensedLevels);
typedef int32_t (*Sfl_sfl_get_controller_info_fn)(const SflControllerInfo **info);
/* From library version 1.7: (TAP, signal, level); before it: (signal, level, 0). */
typedef int32_t (*Sfl_set_pod_signal_fn)(uint32_t tapOrSignal, uint32_t signalOrLevel, uint32_t level);
typedef int32_t (*Sfl_scanLdr_fn)(uint32_t tap, const uint16_t *tdi, int32_t length, uint16_t *tdo,
                                  const uint16_t *expected, const uint16_t *mask);
typedef int32_t (*Sfl_scanLir_fn)(uint32_t tap, const uint16_t *tdi, int32_t length, uint16_t *tdo,
                                  const uint16_t *expected, const uint16_t *mask);
typedef int32_t (*Sfl_scanLto_pause_dr_fn)(uint32_t tap, const uint16_t *tdi, int32_t length, uint16_t *tdo,
                                           const uint16_t *expected, const uint16_t *mask);
/* tap may be SFL_ALL_TAPS; threshold SFL_NO_THRESHOLD for none. */
typedef int32_t (*Sfl_set_tap_millivoltage_fn)(uint32_t tap, int32_t millivolt, int32_t thresholdMillivolt);
typedef int32_t (*Sfl_set_trst_level_fn)(uint32_t tap, uint32_t level); /* 0 asserts TRST, 1 releases */
typedef int32_t (*Sfl_set_multi_tap_millivoltage_fn)(const int32_t *taps, const int32_t *millivolts,
                                                     const int32_t *thresholds, int32_t count);

/* The operation at its position, typed: SFL_OP(table, scan_dr)(1, tdi, 32, tdo). */
#define SFL_OP(table, name) ((Sfl_##name##_fn)((table)[SFL_POS_##name]))

/* ---- binding of the scan-function library (exported by pirrel) ---- */
typedef SflHandle (*SflInit_fn)(const char *controllerKind, int32_t reserved);
typedef int32_t (*SflLastError_fn)(char *buffer, int32_t length);
typedef void (*SflExit_fn)(SflHandle table);
typedef int32_t (*IsSfl_fn)(SflHandle table);

#ifdef __cplusplus
}
#endif

#endif
