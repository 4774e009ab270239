// The Cerberus IO client shared by the C166 library (kelstrin) and the TriCore library (solvarn):
// the instructions and variables of each library, the bit texts, the command words, the read
// requests and the decoding of their answers, and the operations built on the run time's services.
#pragma once

#include "targets/frame.h"

#include <cstdint>
#include <string>

namespace cerberus {

// The library whose column of instructions, variables and word layouts is in use.
enum class Column { Kelstrin, Solvarn };

// The handle of both libraries: the frame's head and the full names of the run-time variables.
struct Handle : qvtarget::DebugHandle {
    Column column = Column::Kelstrin;
    std::string idcodeChain, cconfChain, bypassChain, iopathChain, ioInsr, ioData, io64, io32, io16, io24, io56;
    // Set by an EnterDebug that reached the debug system, cleared by one that did not: without it
    // every answer would be whatever the chain shifts out (all zeros from a device in BYPASS).
    bool entered = false;
    // The code of a read that gets no answer (kelstrin: also one whose wait bits never end, a
    // faulting bus access); 0 leaves such a read with no code of its own.
    int32_t noAnswerCode = 0;
};

// The operations on the target: 0 after a successful EnterDebug, else the library's code.
inline int32_t requireEntered(Handle &h, int32_t code) { return h.entered ? qvtarget::kDone : h.fail(code); }

// Init's definitions of the column: the variables (15 when one fails), then the instructions (the
// first one's status translated, a later failure 2).
int32_t defineAll(Handle &h);

// "0b" and the n low bits of the value (n at most 32).
std::string BinaryText(uint32_t value, int n);
// "0b" and n digits of the 64-bit value high:low; digits above bit 63 are "0".
std::string BinaryText64(uint32_t low, uint32_t high, int n);
// A '1' at position i of a text of L characters sets bit L-1-i; every other character is 0.
uint32_t BinaryTextValue(const char *text);
// The digits after the first two characters, the last one bit 0.
uint64_t capturedValue64(const char *text);

// Command words: kelstrin's 32-bit word, solvarn's 56 digits after "0b" with a value of width bits.
uint32_t kelstrinCommandWord(int code, uint32_t value);
std::string solvarnCommandText(int code, uint32_t value, int width);
// Read requests: the code with all other bits set (36, 68 and 56 digits).
std::string kelstrinRequest32(int code);
std::string kelstrinRequest64(int code);
std::string solvarnRequest(int code);

// Answers. The kelstrin decoders give false when the wait bits never end (the reads below then
// fail with the handle's noAnswerCode).
bool decodeKelstrin32(const char *captured, uint32_t &value);
bool decodeKelstrin64(const char *captured, uint32_t &value);
enum class Decoded { Value, TooManyWaitBits, TooLong };
// solvarn's decoder; a text of 65 characters or more prints its message on the standard output.
Decoded ConvertBigParameterToInt32(const char *captured, uint32_t &value);

// The end of a read: the chain still answers (the IO instruction's capture, loaded again, ends in
// 01), else 2 with the handle's noAnswerCode: all zeros from a TDO held low decode as a value.
int32_t answered(Handle &h);

// Operations: 0, or 2 with the run-time status kept in the handle.
int32_t selectInstruction(Handle &h, const char *instruction);
int32_t setText(Handle &h, const std::string &variable, const std::string &text);
int32_t scan(Handle &h);
int32_t capture(Handle &h, const std::string &variable, const char *&text);

// Sets the command word into the IO chain (kelstrin CERBERUS_IO_32, solvarn CERBERUS_IO_56 with a
// value of width bits) and scans.
int32_t CerberusCommand(Handle &h, int code, uint32_t value, int width = 0);
// A read with the code: kelstrin's 32-bit-chain read, solvarn's read (too many wait bits: errorCode
// 1004). 2 when the read fails.
int32_t CerberusRead(Handle &h, int code, uint32_t &value);
// kelstrin's 64-bit-chain read: the 64-bit IO instruction for the read, then the 32-bit one again.
int32_t CerberusRead64(Handle &h, int code, uint32_t &value);
// kelstrin's write of a value of width bits at an address (32: two halfwords, 9-16: code 2, up to 8: code 8).
int32_t CerberusWrite(Handle &h, uint32_t address, uint32_t value, int width);
// Selects the IO path ("0x2" kelstrin, "0x1" solvarn).
int32_t selectIoPath(Handle &h);
// The IDCODE instruction, a scan, the whole capture of CERBERUS_IO_32 as a value.
int32_t readIdentification(Handle &h, uint32_t &id);
// A read with code 11; its low 16 bits are the value.
int32_t code11Read(Handle &h, uint32_t *value = nullptr);
// A write's completion: a write command has no answer of its own, so the status read after it
// (code 11) tells whether its bus access faulted (bit 1, cleared by the read). 0 when it was done;
// 2 with the code when it faulted, 2 when the status cannot be read.
int32_t writeCompleted(Handle &h, int32_t code);

} // namespace cerberus
