// TCP/IP controllers: the connection, whole-message sends and the receive loop. Every wait runs on
// the suite's clock.
#include "internal.h"

#include <qvplatform/clock.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rostrel {

namespace clk = qvp::clock;

namespace {

constexpr std::uint16_t kControllerPort = 5802;

// The controller port, or the one QV_ROSTREL_TCP_PORT names (tests run the simulated controller on a
// free port of the loopback interface).
std::uint16_t controllerPort()
{
    const char* text = std::getenv("QV_ROSTREL_TCP_PORT");
    if (text && *text) {
        char* end = nullptr;
        const unsigned long port = std::strtoul(text, &end, 10);
        if (*end == 0 && port > 0 && port <= 65535)
            return static_cast<std::uint16_t>(port);
    }
    return kControllerPort;
}

} // namespace

namespace {

// Connects a fresh socket to the record's peer address.
int connectNetwork(ControllerRecord& r)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&r.peerAddress), sizeof r.peerAddress);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return 1;
    }
    // Commands are small and answered in turn: send each at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    r.socketHandle = fd;
    r.answerLost = false;
    clk::sleepMs(1);
    return 0;
}

} // namespace

int openNetwork(ControllerRecord& r, const char* address)
{
    std::memset(&r.peerAddress, 0, sizeof r.peerAddress);
    r.peerAddress.sin_family = AF_INET;
    r.peerAddress.sin_port = htons(controllerPort());
    if (::inet_pton(AF_INET, address, &r.peerAddress.sin_addr) != 1)
        return 1;
    return connectNetwork(r);
}

void closeNetwork(ControllerRecord& r)
{
    if (r.socketHandle >= 0) {
        ::close(r.socketHandle);
        r.socketHandle = -1;
    }
}

int sendMessage(ControllerRecord& r, const void* data, std::uint32_t size)
{
    if (r.socketHandle < 0)
        return 1;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size) {
        const ssize_t n = ::send(r.socketHandle, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        p += n;
        size -= static_cast<std::uint32_t>(n);
    }
    return 0;
}

int beginCommand(ControllerRecord& r)
{
    if (r.socketHandle < 0)
        return 1;
    if (r.answerLost) {
        // Nothing on this connection can be matched to its command any more: the rest of the answer
        // given up may still come, before or after the next command goes out.
        closeNetwork(r);
        if (connectNetwork(r))
            return 1;
    }
    std::uint8_t scrap[512];
    // Bytes that are already waiting belong to an answer given up before: they are not the answer
    // to the command about to be sent.
    while (clk::waitReadable(r.socketHandle, clk::Duration::zero())) {
        const ssize_t n = ::recv(r.socketHandle, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n <= 0)
            break;
    }
    return 0;
}

int receiveExact(ControllerRecord& r, void* buffer, std::uint32_t* count)
{
    const std::uint32_t wanted = *count;
    std::uint32_t got = 0;
    bool broken = r.socketHandle < 0;
    int idleWaits = 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (!broken && got < wanted) {
        if (!clk::waitReadable(r.socketHandle, std::chrono::seconds(5))) {
            clk::sleepMs(25);
            if (++idleWaits >= 4)
                break;
            continue;
        }
        const ssize_t n = ::recv(r.socketHandle, p + got, wanted - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) { // an error or a closed connection
            broken = true;
            break;
        }
        got += static_cast<std::uint32_t>(n);
    }
    *count = got;
    // A short answer is a failure: its missing bytes would be taken from the next answer. A closed
    // connection stays closed; one that is still open has lost its place in the answers.
    if (!broken && got < wanted)
        r.answerLost = true;
    return (broken || got < wanted) ? 1 : 0;
}

int exchangeRegisterCommand(ControllerRecord& r, std::uint8_t command[12])
{
    if (beginCommand(r) || sendMessage(r, command, 12))
        return 1;
    std::uint8_t answer[12] = {};
    std::uint32_t count = 12;
    if (receiveExact(r, answer, &count))
        return 1;
    std::memcpy(command, answer, 12);
    return 0;
}

int sendRegisterCommand(ControllerRecord& r, const std::uint8_t command[12])
{
    return beginCommand(r) || sendMessage(r, command, 12) ? 1 : 0;
}

} // namespace rostrel
