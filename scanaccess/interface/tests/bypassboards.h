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

struct Shape
{
    const char *label;
    std::vector<Chain> taps;
    bool conPath = false; // a path device in BYPASS ahead of board TAP1 on tester TAP1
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
        {"CON path, processor at the TDI end", {{processor("P"), extest("A"), extest("B")}}, true},
        {"CON path, two TAPs", {{processor("P"), extest("A")}, {nothingToScan("N"), extest("B")}}, true},
    };
}

// Where a project of a shape goes; the CON file is written only for a shape with a CON path.
struct Files
{
    std::string gen, vdf, board, con;
};

// Writes the GEN and VDF files (variables named after pins, or after ports under the board name
// when one is given), the board file and the CON file. False when the writer failed; its messages
// go to the context when one is given.
inline bool writeProject(const Shape &shape, const Files &files, const char *boardName = nullptr,
                         EngineContext *context = nullptr)
{
    std::string board = boardName ? boardName : "";
    std::vector<std::vector<PartData>> parts;
    std::string text = "board bp\n";
    if (shape.conPath)
        text += "tap 1\n  device P9 " + kDeviceBsdl + "dev_b.bsd\n";
    for (size_t t = 0; t < shape.taps.size(); ++t) {
        if (!(shape.conPath && t == 0))
            text += "tap " + std::to_string(t + 1) + "\n";
        parts.emplace_back();
        // The writer lists a channel's parts from TDO to TDI.
        for (auto p = shape.taps[t].rbegin(); p != shape.taps[t].rend(); ++p)
            parts.back().push_back({0, const_cast<char *>(p->name.c_str()), boardName ? board.data() : nullptr,
                                    const_cast<char *>(p->instruction), const_cast<char *>(p->bsdl.c_str()), nullptr});
        for (const Part &p : shape.taps[t])
            text += "  device " + p.name + " " + p.bsdl + "\n";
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
    if (shape.conPath) {
        std::string con = "CON_SYNTAX_VERSION 1.0\nTRST_FREE\nTESTER_CHANNEL TAP1\nIR_SHIFT\nTAP1 111\n"
                          "END_IR_SHIFT\nDR_SHIFT\nTAP1 0\nEND_DR_SHIFT\nEND_TESTER_CHANNEL\n";
        for (size_t t = 2; t <= shape.taps.size(); ++t)
            con += "TESTER_CHANNEL TAP" + std::to_string(t) + "\nTAP" + std::to_string(t) + "\nEND_TESTER_CHANNEL\n";
        std::ofstream(files.con) << con;
    }
    return true;
}

} // namespace bypassboards
