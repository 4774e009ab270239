/* The function table that the functional-test run time hands to Init of every processor library,
 * and the processor record that GetInfo hands out. The table has an 8-byte head whose first word is
 * the version; slot i lies at byte 8 + 8i. Texts are zero-ended; a status is 0 for success. */
#ifndef QV_TARGETS_RUNTIMESERVICES_H
#define QV_TARGETS_RUNTIMESERVICES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills a slot with no declared signature. It is a function pointer like the others, so the slots
   after it keep their offsets. */
typedef void (*RtsReserved)(void);

/* The position of a member is the contract between the run time and a library, so members can't be
   reordered, inserted or removed. No call takes the table as an argument, so the functions work on
   state the run time keeps itself. */
typedef struct RunTimeServices {
    /* Error messages that replace the whole text ask for the run time's wording only from version
       2 on. */
    int32_t version;
    /* Takes up the four bytes that put slot 0 at offset 8. */
    int32_t head; /* unused */
    int32_t (*SelectInstructionForAll)(const char *name);                                       /* 0 */
    RtsReserved slot1;
    /* The statuses 2227 and 2217 have their own Init codes when the first definition of a library
       fails with them. */
    int32_t (*DefineInstruction)(const char *scope, const char *device, const char *name, const char *opcode,
                                 int32_t registerLength, const char *registerName);             /* 2 */
    int32_t (*SelectInstruction)(const char *scope, const char *device, const char *name);    /* 3 */
    RtsReserved slot4, slot5, slot6, slot7;
    int32_t (*SetDeviceLine)(const char *scope, const char *device, int32_t line, int32_t level); /* 8 */
    RtsReserved slot9;
    /* Both arguments are full names: the frame puts scope and device before the cell range too. */
    int32_t (*DefineGroup)(const char *variable, const char *cells);                           /* 10 */
    int32_t (*DefineVariable)(const char *variable, const char *cells);                        /* 11 */
    /* The mode belongs to the run time and outlives a call, so code that changes it reads the old
       one with GetMode first and puts it back. */
    int32_t (*SetMode)(int32_t mode);                                                          /* 12 */
    int32_t (*GetMode)(void);                                                                  /* 13 */
    int32_t (*SetModeB)(int32_t mode);                                                         /* 14 */
    int32_t (*GetModeB)(void);                                                                 /* 15 */
    RtsReserved slot16;
    int32_t (*Scan)(void);                                                                     /* 17 */
    int32_t (*Service18)(void);                                                                /* 18 */
    void (*Service19)(void);                                                                   /* 19 */
    void (*Service20)(void);                                                                   /* 20 */
    int32_t (*Wait)(int32_t count);                                                            /* 21 */
    /* Eleven pointers, slots 22 to 32; one too few or too many would move every later call. */
    RtsReserved slot22, slot23, slot24, slot25, slot26, slot27, slot28, slot29, slot30, slot31, slot32;
    int32_t (*SetVariableInt)(const char *variable, int32_t value);                            /* 33 */
    RtsReserved slot34, slot35, slot36;
    int32_t (*SetVariableText)(const char *variable, const char *value);                       /* 37 */
    RtsReserved slot38, slot39;
    /* The return value is the variable's value, so a failure can be told only from status. The
       same holds for GetVariableText. */
    int32_t (*GetVariableInt)(const char *variable, int32_t *status);                          /* 40 */
    const char *(*GetVariableText)(const char *variable, int32_t *status);                     /* 41 */
    RtsReserved slot42, slot43, slot44;
    int32_t (*GetInstructionLength)(const char *scope, const char *device, int32_t *status);   /* 45 */
    RtsReserved slot46, slot47, slot48, slot49, slot50;
    void (*Service51)(int32_t *count, int32_t *status);                                        /* 51 */
    RtsReserved slot52, slot53, slot54, slot55, slot56, slot57, slot58;
    int32_t (*ScanWithOption)(int32_t option);                                                 /* 59 */
    RtsReserved slot60;
    int32_t (*Service61)(const char *scope, const char *device, int32_t bits);                 /* 61 */
    /* Gives the text of the captured instruction register, while status also reports a chain loss
       at an earlier scan. Asking takes that verdict, so a caller that ignores it hides the loss
       from the next check. */
    const char *(*Service62)(const char *scope, const char *device, int32_t *status);          /* 62 */
    int32_t (*SetModeC)(int32_t mode);                                                         /* 63 */
    int32_t (*GetModeC)(void);                                                                 /* 64 */
    int32_t (*SetModeD)(int32_t mode);                                                         /* 65 */
    int32_t (*GetModeD)(void);                                                                 /* 66 */
    int32_t (*Delay)(int32_t microseconds);                                                    /* 67 */
    int32_t (*ScanInstructionData)(const char *scope, const char *device, const char *name, const char *bits); /* 68 */
    /* No size is passed, so the buffer must hold RTS_ERROR_TEXT_SIZE bytes. */
    int32_t (*GetErrorText)(char *buffer, int32_t status);                                     /* 69 */
    RtsReserved slot70, slot71, slot72, slot73, slot74, slot75;
    int32_t (*Service76)(void *device);                                                        /* 76 */
    RtsReserved slot77;
    int32_t (*Service78)(void *device, int32_t option);                                        /* 78 */
    int32_t (*Service79)(void *device, int32_t option);                                        /* 79 */
    /* The handle is the return value, which leaves status to tell a failure. */
    void *(*GetDeviceHandle)(const char *scope, const char *device, int32_t *status);          /* 80 */
    int32_t (*Service81)(int32_t first, int32_t second);                                       /* 81 */
    int32_t (*Service82)(int32_t *first, int32_t *second);                                     /* 82 */
    int32_t (*Service83)(int32_t value);                                                       /* 83 */
} RunTimeServices;

/* The size of the buffer GetErrorText fills. */
enum { RTS_ERROR_TEXT_SIZE = 2048 };

/* One processor a library serves; GetInfo returns a null-ended table of pointers to them. */
typedef struct ProcessorRecord {
    /* Keeps key at offset 8, so it stays in the record although it carries nothing. */
    void *reserved; /* null */
    const char *key;
    const char *shortName;
    const char *description;
    const char *vendor;
    /* The two widths share the last eight bytes, which leaves the record without padding on a
       64-bit platform. */
    int32_t dataWidth;
    int32_t addressWidth;
} ProcessorRecord;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
/* The header is read by C and C++ alike, and the two languages spell a compile-time check
   differently. */
#define QV_RTS_ASSERT(c, m) static_assert(c, m)
#else
#define QV_RTS_ASSERT(c, m) _Static_assert(c, m)
#endif
/* The formula needs 8-byte pointers, hence the 64-bit condition around the checks. Scan in slot
   17, for example, must lie at 8 + 8 * 17 = 144. */
#define QV_RTS_SLOT(name, i) QV_RTS_ASSERT(offsetof(RunTimeServices, name) == 8 + 8 * (i), #name " is slot " #i)
/* Many of the checked slots come right after a run of reserved ones, where a miscount is easiest
   to make. A new named slot should replace its reserved pointer and get a line here. */
QV_RTS_SLOT(SelectInstructionForAll, 0);
QV_RTS_SLOT(DefineInstruction, 2);
QV_RTS_SLOT(SetDeviceLine, 8);
QV_RTS_SLOT(DefineGroup, 10);
QV_RTS_SLOT(Scan, 17);
QV_RTS_SLOT(Wait, 21);
QV_RTS_SLOT(SetVariableInt, 33);
QV_RTS_SLOT(SetVariableText, 37);
QV_RTS_SLOT(GetVariableText, 41);
QV_RTS_SLOT(GetInstructionLength, 45);
QV_RTS_SLOT(Service51, 51);
QV_RTS_SLOT(ScanWithOption, 59);
QV_RTS_SLOT(Service61, 61);
QV_RTS_SLOT(Delay, 67);
QV_RTS_SLOT(GetErrorText, 69);
QV_RTS_SLOT(Service76, 76);
QV_RTS_SLOT(GetDeviceHandle, 80);
QV_RTS_SLOT(Service83, 83);
/* The slots run from 0 to 83, so the table takes 8 + 672 = 680 bytes. A pointer added at the end
   passes the slot checks and is caught here. */
QV_RTS_ASSERT(sizeof(RunTimeServices) == 8 + 8 * 84, "84 slots");
QV_RTS_ASSERT(sizeof(ProcessorRecord) == 48, "five pointers and two 32-bit integers");
#endif

#ifdef __cplusplus
}
#endif

#endif
