// The simulated controllers' network side: a loopback TCP server per TCP/IP controller.
#pragma once

#include <controllersim/controllersim.h>

#include <qvplatform/clock.h>

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace controllersim {

class NetworkServer {
public:
    explicit NetworkServer(Simulator& sim) : sim_(sim) {}
    ~NetworkServer();

    int start(int port, std::string* error);
    bool pump();
    // The descriptors to wait on when serving on the real clock: readable for every one, writable
    // too for a connection with answers still to send.
    std::vector<pollfd> descriptors() const;
    // The controller whose open connection has this client address at its far end, or null.
    Controller* controllerOfClient(const sockaddr_in& client) const;

    // A client that has taken none of its pending answers for this long is dropped, so that one
    // stalled client cannot hold the server.
    static constexpr std::chrono::seconds kStallLimit{10};
    // While this many answer bytes wait, no further requests of that client are read.
    static constexpr std::size_t kPendingLimit = 1u << 20;
    // A client that has sent nothing for this long gives its controller up to another client that
    // asks for it (it is dropped), so that a client that connects and stays silent cannot hold a
    // controller for good.
    static constexpr std::chrono::seconds kSilenceLimit{10};
    // The bytes of a refused message that its request log entry keeps.
    static constexpr std::size_t kRefusedBytesKept = 64;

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
        sockaddr_in client{};             // the client's end of the connection
        std::vector<std::uint8_t> input;
        int writeKind = -1;           // memory kind of a write whose data is still arriving
        std::uint32_t writeLeft = 0;  // bytes of it still to come
        int updateIndex = -1;         // the controller's update whose image is still arriving
        std::uint32_t updateLeft = 0; // image bytes still to come
        std::optional<Fault> updateFault; // how the update's answer is given, once its image is in
        std::vector<LateBytes> late;
        std::vector<std::uint8_t> output; // answer bytes the client has not taken yet
        std::size_t outputSent = 0;       // of them already sent
        qvp::clock::Duration lastTaken{0}; // when the client last took answer bytes
        qvp::clock::Duration lastHeard{0}; // when the client connected or last sent bytes
        bool closed = false;
    };

    bool serve(Connection& c);
    bool handleMessage(Connection& c, const std::vector<std::uint8_t>& message);
    void answer(Connection& c, std::vector<std::uint8_t> bytes, const std::optional<Fault>& fault);
    void closeConnection(Connection& c);
    // Tells a client in one short line why it is turned away, then closes the connection.
    void refuse(int fd, const char* why);
    // The connection that holds the controller, or null.
    Connection* holder(const Controller* controller);
    // Queues answer bytes and sends what the socket takes now; never waits.
    void queue(Connection& c, const std::uint8_t* data, std::size_t size);
    // Sends pending answer bytes as far as the socket takes them. True when any went out.
    bool flush(Connection& c);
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
