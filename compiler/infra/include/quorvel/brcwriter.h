// The BRC result-check file of an application test (syntax version 5): the header with the TAP list
// and every configuration's access-ids with their cell lines, and the flying-probe tester line.
//
// The file is registered as incomplete output while it is open, so that a fatal exit deletes it.
#pragma once

#include <string>

namespace quorvel {

class OutputFile;

// Writes SENTHIK folder + base + ".brc" up to the access data (the file stays open for the records
// that follow). 0; 1 name too long; 4 cannot open; 12 a multidrop tester TAP without drops.
int write_brc_header_senthik();
// Writes "FPTESTER " and the flying-probe tester kind.
void write_brc_fptester();
// The open test BRC file (null when none is open), and its closing.
OutputFile* brc_file();
void close_brc_file();

} // namespace quorvel
