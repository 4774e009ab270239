/* The image converter yandric: turns Intel hexadecimal and Motorola S-record files into a binary
 * image. One entry, ToBin_Execute, with the caller's engine context and a parameter record.
 *
 * ToBinParameters keeps its field order in the native layout; ToBinParameters_Pack gives the
 * 36-byte little-endian form in which the record is documented (32-bit fields, 4-byte pointer
 * slots written as 0). */
#ifndef YANDRIC_TOBIN_H
#define YANDRIC_TOBIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct EngineContext;

/* Option bits of ToBinParameters.options (the low byte; the three bytes above it stay 0). */
enum {
    ToBin_CheckChecksums = 0x01,   /* a record whose checksum is wrong is an error */
    ToBin_SwapBytes = 0x02,        /* swap the bytes of each 16-bit word of the image */
    ToBin_OutputNamed = 0x04,      /* the image goes to outputFile (else to the input's name with ".bin") */
    ToBin_FillGaps = 0x08,         /* gaps take fillByte (else 0xFF) */
    ToBin_LimitSize = 0x10,        /* an image larger than maxSize is an error (else no limit) */
    ToBin_StartAtLowest = 0x20,    /* the image starts at the lowest address (else at address 0) */
    ToBin_AllowOverlap = 0x40,     /* a byte given twice with two values keeps the last (else error) */
    ToBin_CheckSyntax = 0x80       /* a line that is no record is an error (else it is skipped) */
};

/* Input formats. */
enum { ToBin_FormatBinary = 1, ToBin_FormatIntelHex = 2, ToBin_FormatSRecord = 3 };

typedef struct ToBinParameters {
    uint32_t options;       /* offset 0: ToBin_* bits, 0xBD as the flash runner passes them */
    const char *inputFile;  /* offset 4: 8-bit file name */
    int32_t format;         /* offset 8: ToBin_Format* */
    int32_t rangeStart;     /* offset 12: the range's first address (a range is given when either is not 0) */
    int32_t rangeLength;    /* offset 16: the range's bytes from rangeStart (0: up to the highest address) */
    int32_t fillByte;       /* offset 20: the gap byte (low 8 bits) */
    const char *outputFile; /* offset 24: 8-bit file name */
    int32_t outputKind;     /* offset 28: 1, a plain binary file (the only kind) */
    int32_t maxSize;        /* offset 32: the largest image in bytes, with ToBin_LimitSize */
} ToBinParameters;

/* The entry: 0 on success with the output file written; otherwise an error code, a kind 0 message
 * through the context naming the file and line, and no output file. The context's result word
 * receives the same code. */
int ToBin_Execute(struct EngineContext *context, ToBinParameters *parameters);
typedef int (*ToBin_ExecuteFunction)(struct EngineContext *context, ToBinParameters *parameters);

/* The documented 36-byte form of a record: each field little-endian at its offset, the two pointer
 * slots 0. */
static inline void ToBinParameters_Pack(const ToBinParameters *p, unsigned char out[36])
{
    const uint32_t words[9] = {p->options & 0xFFu, 0u, (uint32_t)p->format, (uint32_t)p->rangeStart,
                               (uint32_t)p->rangeLength, (uint32_t)p->fillByte, 0u, (uint32_t)p->outputKind,
                               (uint32_t)p->maxSize};
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b)
            out[i * 4 + b] = (unsigned char)(words[i] >> (8 * b));
}

#ifdef __cplusplus
}
#endif

#endif
