// The infrastructure tests: given a GEN file alone (and the connection model of the CNN file or the
// default map), the compiler writes five controller programs into the GEN folder, each with its BRC
// result-check file:
//
//   infra    IR capture with flush pattern, IDCODE read and TRST check in one program
//   ident    IDCODE read (devices in their reset state)
//   capture  IR capture with flush pattern
//   trst     TRST check (only when the TRST test is possible)
//   bsreg    boundary-scan register length of every device
//
// Every program is a flat program of the serializer (quorvel/serializer.h): the init sequences of the
// cascade and multidrop tester TAPs, the scans of its parts, the terminate sequences and the stop.
// Every compared scan leaves one expected-memory block per BRC record, in record order, so that the
// result decoder finds one result block per record.
#pragma once

namespace quorvel {

// Generates the five infrastructure programs with their BRC files. 0, or an internal code: 1 a name
// too long, 2 a BRC header or end line that cannot be written, 4 a file that cannot be opened, 5 a
// temporary file that cannot be read back, 11 a BSX header that cannot be written, 12 an internal
// error of the connection data, 13 memory.
int generate_infrastructure_tests();

// The test frequency of the infrastructure programs in kHz: the family's rule (lowest positive
// channel frequency of the GEN file below 40000 kHz; QV5820 below 25000 kHz, truncated to a multiple of
// 100 kHz) over the defined board TAPs, computed and reported once per run (" Actual test frequency
// for infra is %d kHz").
unsigned test_frequency_infra();

// A TDIO vector on tester TAP k, on both program streams: the tester TAP's select (0xDC M(Sk) M(Sk)),
// the n TDI bits of `bits` (from its last character: 0x01 for "1", else 0x00) and ten TMS-0 clocks.
void Quorvel_bsxd_write_tdio(int k, const char* bits, int n);

} // namespace quorvel
