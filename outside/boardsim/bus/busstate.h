// The board's bus devices, transfer log and VCD trace (private to the board's sources).
#pragma once

#include "busdevice.h"

#include <boardsim/board.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace boardsim {

struct Board::BusState {
    struct Attached {
        std::string name;
        std::unique_ptr<BusDevice> device;
        std::vector<int> nets;
        std::vector<int> seen;   // the levels last told to the device (empty: not told yet)
        std::vector<int> drives; // its drives as the electrical model has them
    };
    std::vector<Attached> devices;
    std::vector<std::string> transferLog;
    bool settling = false;

    std::FILE *vcd = nullptr;
    std::vector<int> traceNets;
    std::vector<int> traceSeen;
    uint64_t time = 0;

    ~BusState()
    {
        if (vcd)
            std::fclose(vcd);
    }
};

} // namespace boardsim
