/* The PLD family data library: entry points the runner plug-ins resolve by name. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The data file that a YOSTREL program runs and the key of the JRF line that names it. keyBuffer and
   dataBuffer point to the caller's buffers of CRESVAN_TEXT_SIZE bytes; on 0 both hold NUL-terminated
   texts. Non-zero: the YOSTREL file cannot be read, names no reference, or a text does not fit. */
#define CRESVAN_TEXT_SIZE 261
int Cresvan_GetDataReference(const char* yostrelFile, const char* jrfFile, char** keyBuffer, char** dataBuffer);

#ifdef __cplusplus
}
#endif
