/* Parallel-pin execution control for QV5820 controllers (libwendrak5820.so): its records, the
 * tester plug-in block and the exports. Records keep their field order in the native 64-bit layout;
 * texts are pointers to NUL-terminated 8-bit strings. */
#ifndef WENDRAK_WENDRAK5820_H
#define WENDRAK_WENDRAK5820_H

#include <jestrak/jestrak.h>
#include <jestrak58x2/jestrak58x2.h>

#include <enginecontext.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WENDRAK_API __attribute__((visibility("default")))

/* BecData flags. */
enum {
    BecFlag_NoReset = 0x1,
    BecFlag_LeaveOn = 0x2,
    BecFlag_ErrorFile = 0x4,
    BecFlag_Diagnosis = 0x8,
    BecFlag_OnlyFailed = 0x10,
    BecFlag_ImageProgram = 0x20,
    BecFlag_ImageLoad = 0x40,
    BecFlag_ImageSave = 0x80,
    BecFlag_ImageCompare = 0x100,
    BecFlag_ImagePreset0 = 0x200,
    BecFlag_ImagePreset1 = 0x400,
    BecFlag_Diagnosis2 = 0x2000,
    BecFlag_SingleStep = 0x4000,
    BecFlag_BytesProcessed = 0x8000,
    BecFlag_SourceAddress = 0x10000,
    BecFlag_DestinationAddress = 0x20000,
    BecFlag_PluginOption1 = 0x40000,
    BecFlag_TruthTable = 0x80000,
    BecFlag_StepOnError = 0x100000,
    BecFlag_FailingTapsBit31 = 0x200000
};

/* The caller's record of one run. Words 27 to 54 are pointer-sized (some carry texts). */
typedef struct BecData {
    const char *interfaceName; /* 1 */
    const char *bsxFile;       /* 2 */
    uint32_t testerNumber;     /* 3: 0 means 1 */
    uint32_t pluginValue;      /* 4 */
    uint32_t tapMask;          /* 5 */
    uint32_t podVoltage;       /* 6: decivolts, 0, 33 or 50 */
    uint32_t tapVoltageMask;   /* 7 */
    uint32_t tapVoltage[4];    /* 8 to 11 */
    uint32_t tapThreshold[4];  /* 12 to 15 */
    uint32_t frequency;        /* 16: kHz, 0 takes the BSX file's */
    uint32_t clockMode;        /* 17 */
    const char *fileName;      /* 18: image file or BSD output file */
    uint32_t imageSkip;        /* 19 */
    uint32_t imageAddress;     /* 20 */
    uint32_t imageSize;        /* 21 */
    uint32_t flashImageAddress; /* 22 */
    uint32_t immediateAddress; /* 23 */
    uint32_t flags;            /* 24 */
    uint32_t result;           /* 25: failing-TAP word (out) */
    const char *errorFile;     /* 26 */
    uintptr_t diagnosis[11];   /* 27 to 37 */
    uintptr_t word38;          /* 38: not read */
    uintptr_t diagnosis2[8];   /* 39 to 46 */
    uintptr_t truthTable[2];   /* 47, 48 */
    uintptr_t truthTableMask;  /* 49: low 5 bits */
    uintptr_t truthTable2[5];  /* 50 to 54 */
} BecData;

/* The caller's record of a parallel-pin test on its own session. */
typedef struct ParPinTestData {
    const char *bsxFile;
    const char *testerName;
    uint32_t pluginValue;
    uint32_t tapMask;
    uint32_t frequency;
    uint32_t clockMode;
    uint32_t flags;
    uint32_t result; /* out */
    const char *errorFile;
} ParPinTestData;

typedef int32_t (*CmdExecMessageFn)(void *userData, const EngineMessage *message);
/* 0 go on, 2 stop, anything else: keep waiting. */
typedef int32_t (*CmdExecActionFn)(void *userData);

/* The caller's callbacks (optional). */
typedef struct CmdExec {
    void *reserved0;
    void *reserved1;
    CmdExecMessageFn message;
    CmdExecActionFn action;
    void *reserved4;
    void *messageUserData;
    void *actionUserData;
    int32_t level; /* messages of a higher level are not sent */
} CmdExec;

/* The header of a DPC file. */
typedef struct DpcInfo {
    char *syntaxVersion;
    char *testerType;
    char *flyingProbeType;
    uint32_t flyingProbeCount;
    uint32_t versionNumber; /* 100 x major + 10 x first minor digit + second minor digit */
} DpcInfo;

/* A tester's information as a plug-in gives it (copied by the module). */
typedef struct ParPinTesterInfo {
    char *text1;
    char *text2;
    char *text3;
    uint32_t value1;
    uint32_t value2;
    uint32_t testerType; /* the plug-in number */
    uint32_t value4;
    char *text4;
    int32_t value5;
    char *text5;
    char *text6;
    uint32_t valueCount;
    uint32_t *values; /* valueCount entries */
    int32_t value6;
} ParPinTesterInfo;

typedef struct QvPrPnBlock QvPrPnBlock;

/* Services of the module and functions of the plug-in; every plug-in function answers 0 for success. */
typedef int32_t (*QvPrPnMessageFn)(QvPrPnBlock *block, const char *format, ...);
typedef int32_t (*QvPrPnFailureFn)(QvPrPnBlock *block, const char *pin, const char *second);
typedef int32_t (*QvPrPnInputFn)(QvPrPnBlock *block, const char *pin);
typedef int32_t (*QvPrPnOutputFn)(QvPrPnBlock *block, const char *pin, const char *second, int32_t *failed);
typedef int32_t (*QvPrPnBlockFn)(QvPrPnBlock *block);
typedef int32_t (*QvPrPnTextFn)(QvPrPnBlock *block, const char *text);
typedef int32_t (*QvPrPnDpcHeaderFn)(QvPrPnBlock *block, const DpcInfo *header);
typedef int32_t (*QvPrPnBsxHeaderFn)(QvPrPnBlock *block, uint32_t zero, const BsxInfoV2 *info, uint32_t zero2);

enum { QvPrPn_InterfaceVersion = 0x10000 };

/* Bits of the block's options (field 2) and of the plug-in's options (field 11). */
enum {
    QvPrPnOption_Option1 = 1,      /* BecData flag 0x40000 */
    QvPrPnOption_NoReset = 4,      /* BecData flag 0x1 */
    QvPrPnOption_LeaveOn = 8,      /* BecData flag 0x2 */
    QvPrPnPluginOption_FlyingProbe = 2
};

struct QvPrPnBlock {
    uint32_t interfaceVersion;   /* 1: QvPrPn_InterfaceVersion */
    uint32_t options;            /* 2 */
    uint32_t dpcStep;            /* 3: 0x80000000 before the first step label */
    uint32_t dpcLine;            /* 4: lines read */
    ICLHandle *session;          /* 5 */
    uint32_t value;              /* 6: BecData word 4 */
    uintptr_t pluginValue;       /* 7: the plug-in's field 15 after its initialisation */
    QvPrPnMessageFn message;     /* 8: reports an error of the run */
    QvPrPnFailureFn failure;     /* 9: records a parallel-pin failure */
    uint32_t reserved10;         /* 10: from here on filled by the plug-in */
    uint32_t pluginOptions;      /* 11 */
    uint32_t testerType;         /* 12 */
    uint32_t reserved13[3];      /* 13 */
    const char *dpcFile;         /* 14 */
    uintptr_t value15;           /* 15 */
    QvPrPnInputFn IH;            /* 16 */
    QvPrPnInputFn IL;
    QvPrPnInputFn IZ;
    QvPrPnBlockFn IStrobe;
    QvPrPnOutputFn OH;           /* 20 */
    QvPrPnOutputFn OL;
    QvPrPnOutputFn OX;
    QvPrPnBlockFn OStrobe;
    QvPrPnTextFn SetProbePosition;
    QvPrPnDpcHeaderFn CheckDpcHeader; /* 25 */
    QvPrPnBsxHeaderFn CheckBsxHeader;
    QvPrPnBlockFn ExitPlugin;    /* 27 */
    uint32_t testerNumber;       /* 28 */
    const char *fileNamePart;    /* 29: the file name inside field 30 */
    char fileName[1024];         /* 30 */
};

typedef int32_t (*QvPrPn_InitPluginFn)(QvPrPnBlock *block, void *field10);
typedef int32_t (*QvPrPn_GetControllerNamesFn)(char ***names, uint32_t *count);
typedef int32_t (*QvPrPn_GetControllerInfoFn)(const char *name, ParPinTesterInfo **info);

/* 0 passed, 1 failed, 2 error. */
WENDRAK_API int32_t Wendrak5820_Execute(BecData *bec);
WENDRAK_API int32_t Wendrak5820_ExecuteEx(BecData *bec, CmdExec *cmd);
/* A parallel-pin test on the caller's open session (neither reset, switched off nor closed). */
WENDRAK_API int32_t Wendrak5820_ParPinTest(ICLHandle *session, ParPinTestData *data, CmdExec *cmd);

/* 0 done, 2 error (the message is kept as the last error). */
WENDRAK_API int32_t Wendrak5820_GetLastErrorMsg(char *buffer, int32_t length);
WENDRAK_API int32_t Wendrak5820_GetControllerNames(char ***ControllerNames, uint32_t *ControllerNamesCnt);
WENDRAK_API int32_t Wendrak5820_FreeControllerNames(char **names);
WENDRAK_API int32_t Wendrak5820_GetControllerInfo(const char *ControllerName, ParPinTesterInfo **CtrlInfo);
WENDRAK_API int32_t Wendrak5820_FreeControllerInfo(ParPinTesterInfo *info);
WENDRAK_API int32_t Wendrak5820_GetDpcInfo(const char *dpcFile, DpcInfo **info);
WENDRAK_API int32_t Wendrak5820_FreeDpcInfo(DpcInfo *info);

#ifdef __cplusplus
}
#endif

#endif
