// Console front end shared by the netlist converter programs: command line, output name, the two
// reader passes, the hand-over to the KXL writer library and the exit code.
#pragma once

#include <cstdio>
#include <string>

#include "netconv/converter_library.h"
#include "netconv/netlist_model.h"

// The KXL writer library's two write entries, both resolved before either is called. Once loaded,
// the writer stays loaded until the program ends: what its libraries set up when they were loaded
// stays reachable instead of being torn down half-way.
struct ConverterWriter {
    enum Status { Loaded, NotFound, EntryMissing } status = NotFound;
    std::string file;                  // the library's file name, for messages
    const char *missingEntry = nullptr; // with EntryMissing
    ConverterListEntry writeDevices = nullptr;
    ConverterListEntry writeNets = nullptr;
};
ConverterWriter LoadConverterWriter();

// The two passes of a reader. Each returns the number of records built, or -1 when the file cannot
// be converted (after reporting why); each leaves the file rewound and the tokenizer reset.
using ReadDevicesPass = int (*)(FILE *file, NetlistListHeader *devices);
using ReadNetsPass = int (*)(FILE *file, NetlistListHeader *nets, NetlistListHeader *devices);
// Both passes in one reading of the file: builds the device list as the device pass does, with the
// same messages and result, and the net list as the net pass would build it after it. *netsBuilt
// tells whether the net list is complete; when it is not (the file was refused, or a net record
// could not be made), the net list is left empty and the net pass is still to run.
using ReadBothPasses = int (*)(FILE *file, NetlistListHeader *devices, NetlistListHeader *nets, bool *netsBuilt);

struct ConverterProgram {
    // Identity written into the converter context and shown in the banner.
    const char *toolName;
    const char *years;
    const char *version;
    const char *date;
    const char *description; // first banner line
    // Tokenizer settings of the reader.
    const char *delimiters;
    int commentChar; // CommentChar_None for none
    ReadDevicesPass readDevices;
    ReadNetsPass readNets;
    // What option -x does.
    enum XOption { XShowsUsage, XCsvFile, XAccepted } xOption;
    // Backup of an existing KXL (".!XL"), the "already exists" check of -o and an output file created
    // by the front end before the writer runs.
    bool managesOutputFile;
    const char *deviceCountFormat; // "Number of component(s):%d"
    bool traceNetlistPath;         // debug "Main:01:%s"
    bool traceNetListCleaning;     // debug "Cleaning Net List."
    // Both passes at once, used when no debug lines are asked for (they come pass by pass); null:
    // the two passes each read the file.
    ReadBothPasses readBoth;
};

// Runs one conversion as the program's main() and returns its exit code.
int RunConverter(const ConverterProgram &program, int argc, char **argv);

// The file-name part after the last "/" or "\", cut before its first dot, in lower case.
std::string MakeBaseName(const char *path);

// Exit codes.
enum { ConverterExit_Done = 0, ConverterExit_Failed = 2 };
