/* The PLD family data library: entry points the runner plug-ins resolve by name. Every entry point
   answers 0 when done and non-zero otherwise. The arrays and texts it hands out belong to the library:
   they stay readable until the library is unloaded and are never freed by the caller. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The data file that a YOSTREL program runs and the key of the JRF line that names it. keyBuffer and
   dataBuffer point to the caller's buffers of CRESVAN_TEXT_SIZE bytes; on 0 both hold NUL-terminated
   texts. Non-zero: the YOSTREL file cannot be read, names no reference, or a text does not fit. */
#define CRESVAN_TEXT_SIZE 261
int Cresvan_GetDataReference(const char* yostrelFile, const char* jrfFile, char** keyBuffer, char** dataBuffer);

/* One procedure of an action: its name, its value (the letters of the procedure on the programmer's
   command line) and its flag word. A list of them ends with a record whose name is null. */
typedef struct CresvanProcedure {
    const char* name;
    const char* value;
    int flags;
} CresvanProcedure;

/* One program option of a family: its name and value. A list ends with a record whose name is null. */
typedef struct CresvanOption {
    const char* name;
    const char* value;
} CresvanOption;

/* Family 11 (SVF targets): the actions and the procedures of an action, read from the SVF data file.
   *actions receives an array of action names ended by a null pointer. */
int Cresvan_fam11Actions(const char* svfFile, const char*** actions);
int Cresvan_fam11ActionProcedures(const char* svfFile, const char* action, const CresvanProcedure** procedures);

/* The other families, by family identifier ("04", "30", ...). */
int Cresvan_familyProgramOptions(const char* famId, const CresvanOption** options);
int Cresvan_familyActions(const char* famId, const char*** actions);
int Cresvan_familyActionProcedures(const char* famId, const char* action, const CresvanProcedure** procedures);

#ifdef __cplusplus
}
#endif
