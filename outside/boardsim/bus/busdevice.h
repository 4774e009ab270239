// A device on board nets (an I2C slave, a bus monitor): the board tells it every change of the
// levels of its lines (its nets, in the device's own order) at once, and it answers with what it
// drives on each line. A drive of 0 is an open-drain pull: a 0 driver on the net, wired-AND with
// everything else on it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace boardsim {

class BusDevice {
public:
    virtual ~BusDevice() = default;
    // The number of lines the device has.
    virtual size_t lineCount() const = 0;
    // The levels (0 or 1) of all its lines after one of them changed; the board reports the
    // changes of one update one line at a time, in the device's line order.
    virtual void linesChanged(const int *levels) = 0;
    // What the device drives on a line now: -1 nothing, 0 low, 1 high.
    virtual int lineDrive(size_t line) const = 0;
    // The board's transfer log, where a device that decodes traffic writes what it saw.
    void setTransferLog(std::vector<std::string> *log) { transferLog_ = log; }

protected:
    void logTransfer(const std::string &entry)
    {
        if (transferLog_)
            transferLog_->push_back(entry);
    }

private:
    std::vector<std::string> *transferLog_ = nullptr;
};

} // namespace boardsim
