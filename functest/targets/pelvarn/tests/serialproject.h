// The project of the board data/serial.board (B1: U1 on TAP 1, U2 on TAP 2) written by the GEN/VDF
// writer into a folder, so that the run time opens it with the board as its controller.
#pragma once

#include <mordik/mordik.h>

#include <string>

namespace pelvarntest {

// Writes serialboard.gen and serialboard.vdf into dir; true when both were written. With
// debugPartAhead, TAP 1 also holds U9, a debug-only part (which the writer keeps in BYPASS), between
// TDI and U1.
inline bool writeSerialProject(const std::string &dir, const std::string &sharedData, bool debugPartAhead = false)
{
    std::string u1 = "U1", u2 = "U2", u9 = "U9", board = "B1";
    std::string bsdl1 = sharedData + "/bsdl/STM32L431_433_443_LQFP64.bsdl";
    std::string bsdl2 = sharedData + "/bsdl/STM32U575_U585_LQFP64.bsd";
    std::string bsdl9 = sharedData + "/bsdl/CortexMx.bsd";
    PartData p1{0, u1.data(), board.data(), nullptr, bsdl1.data(), nullptr};
    PartData p2{0, u2.data(), board.data(), nullptr, bsdl2.data(), nullptr};
    PartData p9{0, u9.data(), board.data(), nullptr, bsdl9.data(), nullptr};
    // A channel's parts are listed from TDO to TDI.
    PartData *parts1[] = {&p1, &p9}, *parts2[] = {&p2};
    ChainData c1{debugPartAhead ? 2 : 1, parts1, 1}, c2{1, parts2, 2};
    ChainData *chains[] = {&c1, &c2};
    std::string design = "serialboard", gen = dir + "/serialboard.gen", vdf = dir + "/serialboard.vdf";
    ProjectData project{design.data(), gen.data(), vdf.data(), 2, chains, 1};
    EngineContext quiet{};
    return WriteAllFile(&quiet, &project) == 0;
}

} // namespace pelvarntest
