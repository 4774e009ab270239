// Boards whose chains hold devices kept in BYPASS beside two devices A and B that do the
// boundary-scan work (DEV_A: output Q, input A), written by the GEN/VDF writer from BSDL files, and
// the simulated board with the nets A.Q-B.A ("NAB") and B.Q-A.A ("NBA"), both floating to 1.
#pragma once

#include <mordik/mordik.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bypassboards {

inline const std::string kDeviceBsdl = QV_BYPASS_BSDL_DIR "/";

inline std::string sharedBsdl(const char *file)
{
    const char *shared = std::getenv("QV_SHARED_DATA_DIR");
    return std::string(shared ? shared : "") + "/bsdl/" + file;
}

// One part of a chain: its name, BSDL file and the instruction the writer is told (none: its own).
struct Part
{
    std::string name, bsdl;
    const char *instruction = nullptr;
};

// The two EXTEST devices and the parts kept in BYPASS: a processor told BYPASS, a part with nothing
// to scan and a debug-only part the writer puts in BYPASS itself.
inline Part extest(const char *name) { return {name, kDeviceBsdl + "dev_a.bsd"}; }
inline Part processor(const char *name) { return {name, sharedBsdl("STM32L431_433_443_LQFP64.bsdl"), "BYPASS"}; }
inline Part nothingToScan(const char *name) { return {name, kDeviceBsdl + "dev_b.bsd"}; }
inline Part debugOnly(const char *name) { return {name, sharedBsdl("CortexMx.bsd")}; }

using Chain = std::vector<Part>; // TDI first

// A device of a connection path, which the GEN file does not describe: the CON file's literals hold
// it in an instruction (its opcode as the BSDL writes it, the bit nearest TDO last) whose register
// is dataLength bits long. What its instruction register and that register capture, written alike
// ('X' where nothing is known; empty: nothing), is what the digit form of the literals expects.
struct PathDevice
{
    std::string name, bsdl, opcode;
    size_t dataLength = 1;
    std::string irCapture = {}, dataCapture = {};
};

// A DEV_B (IR 3) held in BYPASS.
inline PathDevice pathBypass(const char *name) { return {name, kDeviceBsdl + "dev_b.bsd", "111", 1, "X01", "0"}; }

// How the CON file writes its literal bits: with H and L (drive 1 and 0, nothing expected), or with
// digits, each bit's drive together with what it expects: 0 and 1 drive 0 and expect 0 and 1, 8
// and 9 drive 1 and expect 0 and 1, 4 and 5 drive 0 and 1 and expect nothing.
enum class Literals { HL, Digits };

// A literal in the form asked for: drive bits (as written) with the expected bits beside them.
inline std::string literalText(const std::string &drive, const std::string &expected, Literals literals)
{
    std::string text;
    for (size_t i = 0; i < drive.size(); ++i) {
        const bool one = drive[i] == '1';
        const char e = i < expected.size() ? expected[i] : 'X';
        if (literals == Literals::HL)
            text += one ? 'H' : 'L';
        else
            text += e == '0' ? (one ? '8' : '0') : e == '1' ? (one ? '9' : '1') : (one ? '5' : '4');
    }
    return text;
}

struct Shape
{
    const char *label;
    std::vector<Chain> taps;
    // Board TAP1 reached on tester TAP1 through a connection path with these devices (TDI first)
    // ahead of it and behind it; the other board TAPs direct. None: no CON file.
    std::vector<PathDevice> ahead = {}, behind = {};
    bool conPath() const { return !ahead.empty() || !behind.empty(); }
};

// Each device of a TAP in turn kept in BYPASS, one and two TAPs, with and without a CON path.
inline std::vector<Shape> shapes()
{
    return {
        {"no device in BYPASS", {{extest("A"), extest("B")}}},
        {"processor at the TDI end", {{processor("P"), extest("A"), extest("B")}}},
        {"processor at the TDO end", {{extest("A"), extest("B"), processor("P")}}},
        {"processor between the two", {{extest("A"), processor("P"), extest("B")}}},
        {"two of them", {{processor("P"), extest("A"), nothingToScan("N"), extest("B")}}},
        {"a debug-only part", {{debugOnly("D"), extest("A"), extest("B")}}},
        {"two TAPs, processor ahead of A", {{processor("P"), extest("A")}, {extest("B")}}},
        {"two TAPs, processor behind A", {{extest("A"), processor("P")}, {extest("B")}}},
        {"two TAPs, debug-only part ahead of B", {{extest("A")}, {debugOnly("D"), extest("B")}}},
        {"CON path, processor at the TDI end", {{processor("P"), extest("A"), extest("B")}}, {pathBypass("P9")}},
        {"CON path, two TAPs", {{processor("P"), extest("A")}, {nothingToScan("N"), extest("B")}}, {pathBypass("P9")}},
    };
}

// Where a project of a shape goes; the CON file is written only for a shape with a CON path.
struct Files
{
    std::string gen, vdf, board, con;
};

// The IR_SHIFT or DR_SHIFT items of a shape's connection path from TDI to TDO: each device's
// literal (its opcode, or its register's bits driven 0), then board TAP1, then the devices behind.
inline std::string pathItems(const Shape &shape, bool ir, Literals literals)
{
    auto literal = [&](const PathDevice &d) {
        return ir ? literalText(d.opcode, d.irCapture, literals)
                  : literalText(std::string(d.dataLength, '0'), d.dataCapture, literals);
    };
    std::string items;
    for (const PathDevice &d : shape.ahead)
        items += literal(d) + " ";
    items += "TAP1";
    for (const PathDevice &d : shape.behind)
        items += " " + literal(d);
    return items;
}

// Writes the GEN and VDF files (variables named after pins, or after ports under the board name
// when one is given), the board file and the CON file. False when the writer failed; its messages
// go to the context when one is given.
inline bool writeProject(const Shape &shape, const Files &files, const char *boardName = nullptr,
                         Literals literals = Literals::HL, EngineContext *context = nullptr)
{
    std::string board = boardName ? boardName : "";
    std::vector<std::vector<PartData>> parts;
    std::string text = "board bp\n";
    for (size_t t = 0; t < shape.taps.size(); ++t) {
        text += "tap " + std::to_string(t + 1) + "\n";
        if (t == 0)
            for (const PathDevice &d : shape.ahead)
                text += "  device " + d.name + " " + d.bsdl + "\n";
        parts.emplace_back();
        // The writer lists a channel's parts from TDO to TDI.
        for (auto p = shape.taps[t].rbegin(); p != shape.taps[t].rend(); ++p)
            parts.back().push_back({0, const_cast<char *>(p->name.c_str()), boardName ? board.data() : nullptr,
                                    const_cast<char *>(p->instruction), const_cast<char *>(p->bsdl.c_str()), nullptr});
        for (const Part &p : shape.taps[t])
            text += "  device " + p.name + " " + p.bsdl + "\n";
        if (t == 0)
            for (const PathDevice &d : shape.behind)
                text += "  device " + d.name + " " + d.bsdl + "\n";
    }
    std::vector<std::vector<PartData *>> pointers;
    std::vector<ChainData> chains;
    for (size_t t = 0; t < parts.size(); ++t) {
        pointers.emplace_back();
        for (PartData &p : parts[t])
            pointers.back().push_back(&p);
        chains.push_back({static_cast<int>(parts[t].size()), pointers.back().data(), static_cast<int>(t + 1)});
    }
    std::vector<ChainData *> chainPointers;
    for (ChainData &c : chains)
        chainPointers.push_back(&c);
    std::string design = "bp", gen = files.gen, vdf = files.vdf;
    ProjectData project{design.data(), gen.data(), vdf.data(), static_cast<int>(chains.size()), chainPointers.data(),
                        boardName ? 1 : 0};
    EngineContext quiet{};
    if (WriteAllFile(context ? context : &quiet, &project) != 0)
        return false;
    text += "net NAB A.Q B.A\nnet NBA B.Q A.A\n";
    std::ofstream(files.board) << text;
    if (shape.conPath()) {
        std::string con = "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nIR_SHIFT\n" +
                          pathItems(shape, true, literals) + "\nEND_IR_SHIFT\nDR_SHIFT\n" +
                          pathItems(shape, false, literals) + "\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n";
        for (size_t t = 2; t <= shape.taps.size(); ++t)
            con += "TESTER_CHANNEL TAP" + std::to_string(t) + "\nTAP" + std::to_string(t) + "\nEND_TESTER_CHANNEL\n";
        std::ofstream(files.con) << con;
    }
    return true;
}

} // namespace bypassboards
