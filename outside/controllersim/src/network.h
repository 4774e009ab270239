// The simulated controllers' network side: a loopback TCP server per TCP/IP controller.
#pragma once

#include <controllersim/controllersim.h>

#include <qvplatform/clock.h>

#include <cstdint>
#include <string>
#include <vector>

namespace controllersim {

class NetworkServer {
public:
    explicit NetworkServer(Simulator& sim) : sim_(sim) {}
    ~NetworkServer();

    int start(int port, std::string* error);
    bool pump();
    // The descriptors to wait on when serving on the real clock.
    std::vector<int> descriptors() const;

private:
    struct Listener {
        int fd = -1;
        Controller* controller = nullptr;
    };
    struct LateBytes {
        qvp::clock::Duration due{0};
        std::vector<std::uint8_t> bytes;
    };
    struct Connection {
        int fd = -1;
        Controller* controller = nullptr;
        std::vector<std::uint8_t> input;
        int writeKind = -1;           // memory kind of a write whose data is still arriving
        std::uint32_t writeLeft = 0;  // bytes of it still to come
        int updateIndex = -1;         // the controller's update whose image is still arriving
        std::uint32_t updateLeft = 0; // image bytes still to come
        std::vector<LateBytes> late;
        bool closed = false;
    };

    bool serve(Connection& c);
    bool handleMessage(Connection& c, const std::vector<std::uint8_t>& message);
    void answer(Connection& c, std::vector<std::uint8_t> bytes, const std::optional<Fault>& fault);
    void closeConnection(Connection& c);
    std::uint8_t readNetRegister(Controller& c, int reg);
    // The image of an update has arrived: check it and answer its status (unless the controller is
    // silent).
    void finishNetUpdate(Connection& c);

    Simulator& sim_;
    std::vector<Listener> listeners_;
    std::vector<Connection> connections_;
    int pumpId_ = 0;
};

} // namespace controllersim
