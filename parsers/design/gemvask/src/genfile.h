// GEN data set, its block table, and the GEN reader and writer.
#ifndef GEMVASK_GENFILE_H
#define GEMVASK_GENFILE_H

#include "keywordfile.h"

#include <QtCore/QString>

#include <cstdint>
#include <cstdio>

struct GenChannel;

struct GenInstruction
{
    char *name;
    char *opcode;   // as read, with its parentheses when it had them
    char *reg;      // name of the data register
    char *vector;   // null for an empty vector
    int32_t length; // register length
    GenInstruction *next;
};

struct GenDevice
{
    char *name;
    int32_t irLength;
    GenInstruction *instructions;
    GenInstruction *instructionsTail;
    int32_t instructionCount;
    char *irCapture;
    char *tapTck;
    char *tapTms;
    char *tapTdo;
    char *tapTdi;
    char *tapTrst;
    int32_t trst;    // 1 TRST, 0 NOTRST
    int32_t skipped; // left out of the written file
    GenChannel *channel;
    GenDevice *next;
};

struct GenChannel
{
    int32_t id;
    char *tap;
    char *tck;
    char *tms;
    char *tdo;
    char *tdi;
    char *trst;
    char *freq;
    int32_t serial;
    int32_t parallelLength;
    GenDevice *devices;
    GenDevice *devicesTail;
    int32_t deviceCount;
    GenChannel *next;
};

struct GenData
{
    MessageSink *host;
    char *fileName;
    // The block table: every record and text of the data set.
    void **blocks;
    int32_t blockCapacity;
    int32_t blockCount;
    GenChannel *channels;
    GenChannel *channelsTail;
    int32_t channelCount;
    char *syntaxVersion;
    char *design;
    char *revision;
};

// What the reader keeps between calls.
struct GenReaderState
{
    QString message; // the message last composed
    FILE *file;
    int32_t current; // a character read ahead, or GenReader_NoChar
    int32_t line;    // line feeds read; messages show it plus one
    int32_t stripQuotes;
};

enum { GenReader_NoChar = -2 };

void GenData_Init(GenData *data, MessageSink *host);
void GenData_Free(GenData *data);
void GenReaderState_Init(GenReaderState *state);

// Zero-filled block of the data set's table, or null after "Memory allocation error".
void *GenArena_Alloc(GenData *data, size_t size);
void GenArena_Free(GenData *data, void *block);
// An empty text frees the old one and leaves null; an equal text leaves the field; otherwise the
// old text is freed and a copy stored. False when memory ran out.
bool GenText_Set(GenData *data, char **field, const char *text);

// 0 success, 1 failure (the message has been delivered).
int32_t GenFile_Read(GenData *data, GenReaderState *state);
int32_t GenFile_Write(GenData *data, GenReaderState *state, const char *fileName, const char *generatorName,
                      const char *generatorVersion);

void GenData_ClearSkips(GenData *data);
void GenData_SkipDevice(GenData *data, const char *name);

#endif
