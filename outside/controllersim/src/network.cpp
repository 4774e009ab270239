/*
 * Serves simulated controllers over TCP on loopback addresses, one listening socket per Ethernet
 * controller and one open connection per controller. Work is done by pump(), under the simulator's
 * mutex: it serves existing connections, accepts waiting clients, then serves again. For a
 * connection, bytes go from the socket into an input buffer, are cut into 12- or 16-byte messages,
 * change or read the controller, and leave through an output buffer that is flushed without
 * blocking. Memory writes and updates have a data stream after their header, so the connection
 * remembers how many bytes are still owed before the next message starts. The Simulator functions
 * at the end own the server, and serveNetwork() drives it in a loop around poll().
 */
#include "network.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace controllersim {

namespace clk = qvp::clock;

namespace {

// Keeps the descriptor's other flags. The accept loop in pump() depends on this: it ends when
// accept() fails because nobody is waiting, where a blocking listener would hang with the mutex
// held.
void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Memory kind of a network memory code.
int kindOfCode(std::uint8_t code)
{
    // An unknown code gives -1, which the callers must test: a memory read is then refused, and a
    // memory write closes the connection.
    switch (code) {
    case 0x0C: return 0;
    case 0x14: return 1;
    case 0x1C: return 2;
    case 0x24: return 3;
    case 0x28: return 4;
    case 0x2C: return 5;
    default: return -1;
    }
}

// Six bits of the value per byte, in bits 1-6, lowest group first.
std::uint8_t sixBitByte(std::uint32_t value, int k)
{
    // For 0x1234 the bytes are 0x68, 0x10, 0x02, 0x00: the groups 0x34, 8, 1 and 0, each doubled
    // to leave bit 0 free.
    if (k < 4)
        return static_cast<std::uint8_t>(((value >> (6 * k)) & 0x3F) * 2);
    if (k == 4)
        return static_cast<std::uint8_t>(((value >> 24) & 0x3F) * 2);
    // Five groups cover bits 0-29, so the sixth byte has just the two top bits of the 32-bit
    // value.
    return static_cast<std::uint8_t>(((value >> 30) & 3) * 2);
}

// The inverse of sixBitByte: 0x68, 0x10, 0x02, 0x00 give 0x34 + (8 << 6) + (1 << 12) = 0x1234.
// Bits 0 and 7 of a byte are ignored. Four bytes give a 24-bit value, six a full 32-bit one.
std::uint32_t decodeSixBit(const std::uint8_t* bytes, int count)
{
    std::uint32_t v = 0;
    for (int k = 0; k < count && k < 4; ++k)
        v |= std::uint32_t((bytes[k] >> 1) & 0x3F) << (6 * k);
    if (count > 4)
        v |= std::uint32_t((bytes[4] >> 1) & 0x3F) << 24;
    if (count > 5)
        v |= std::uint32_t((bytes[5] >> 1) & 3) << 30;
    return v;
}

} // namespace

NetworkServer::~NetworkServer()
{
    // The pump goes first, because its callback holds `this` and uses the sockets closed below.
    if (pumpId_)
        clk::removePump(pumpId_);
    for (auto& c : connections_)
        if (c.fd >= 0)
            ::close(c.fd);
    for (auto& l : listeners_)
        ::close(l.fd);
}

// Opens the listeners and returns their common port, or 0 with `error` filled in. A failure
// part-way leaves the listeners opened so far in listeners_, where the destructor closes them, so
// a server whose start failed is to be discarded.
int NetworkServer::start(int port, std::string* error)
{
    int chosen = port;
    for (Controller* c : sim_.controllers()) {
        if (c->config().transport != Transport::Ethernet)
            continue;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        if (::inet_pton(AF_INET, c->config().address.c_str(), &addr.sin_addr) != 1
            || (ntohl(addr.sin_addr.s_addr) >> 24) != 127) {
            if (error)
                *error = "controller '" + c->name() + "': '" + c->config().address + "' is not a loopback address";
            return 0;
        }
        addr.sin_port = htons(static_cast<std::uint16_t>(chosen));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
            // The message is built before close(), which may change errno.
            if (error)
                *error = "controller '" + c->name() + "': cannot listen: " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return 0;
        }
        // With port 0 the system picks a port for the first controller. The later ones then bind
        // that same number on their own addresses, so clients tell the controllers apart by
        // address alone.
        if (chosen == 0) {
            socklen_t len = sizeof addr;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
            chosen = ntohs(addr.sin_port);
        }
        setNonBlocking(fd);
        listeners_.push_back({fd, c});
    }
    if (listeners_.empty()) {
        if (error)
            *error = "no TCP/IP controller is configured";
        return 0;
    }
    // Registered last, once the listeners are complete. A pumpId_ of 0 tells the destructor that
    // there is no pump to remove.
    pumpId_ = clk::addPump([this] { return pump(); });
    return chosen;
}

// Builds the poll set from the current state, so it has to be rebuilt before each wait. Its
// entries don't map back to connections; pump() tries them all anyway.
std::vector<pollfd> NetworkServer::descriptors() const
{
    std::vector<pollfd> fds;
    for (const auto& l : listeners_)
        fds.push_back({l.fd, POLLIN, 0});
    for (const auto& c : connections_)
        if (c.fd >= 0) {
            // A client whose answers pile up is not read from until it takes them.
            const std::size_t pending = c.output.size() - c.outputSent;
            // A full input buffer stops reading too: its commands must be consumed before more is
            // taken. The client is then held back by TCP flow control.
            short events = pending >= kPendingLimit || c.input.size() >= kPendingLimit ? 0 : POLLIN;
            // Asked for only with bytes pending. An idle socket is nearly always writable, and
            // poll() would return at once, over and over.
            if (pending)
                events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
        }
    return fds;
}

// Appends the bytes and tries to send at once, so a short answer need not wait for the next pump.
// The flush may close the connection, so callers that go on using `c` must look at c.closed.
void NetworkServer::queue(Connection& c, const std::uint8_t* data, std::size_t size)
{
    if (c.closed || !size)
        return;
    if (c.outputSent == c.output.size()) {
        c.output.clear();
        c.outputSent = 0;
        c.lastTaken = clk::now(); // the stall is counted from the first answer left waiting
    }
    c.output.insert(c.output.end(), data, data + size);
    flush(c);
}

// Sends what the socket takes without waiting and returns whether any byte left. MSG_NOSIGNAL
// turns a write to a vanished peer into an error instead of a SIGPIPE that would end the process.
bool NetworkServer::flush(Connection& c)
{
    bool sent = false;
    while (!c.closed && c.outputSent < c.output.size()) {
        const ssize_t n = ::send(c.fd, c.output.data() + c.outputSent, c.output.size() - c.outputSent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.outputSent += static_cast<std::size_t>(n);
            c.lastTaken = clk::now();
            sent = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket buffer is full: the rest stays in output, with outputSent marking where to
        // resume.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeConnection(c); // the peer is gone
    }
    if (c.outputSent == c.output.size()) {
        c.output.clear();
        c.outputSent = 0;
    }
    return sent;
}

// Can be called twice: the fd test makes the socket close and closeDevice() happen once. The entry
// itself stays in connections_, because callers hold references into it or are looping over it;
// pump() erases it later.
void NetworkServer::closeConnection(Connection& c)
{
    if (c.fd >= 0) {
        ::close(c.fd);
        c.fd = -1;
        sim_.closeDevice(c.controller);
    }
    c.closed = true;
}

// Takes ownership of `fd` and closes it, so the caller must no longer use it or leave it in a
// connection.
void NetworkServer::refuse(int fd, const char* why)
{
    // Sent without waiting: a new connection's socket buffer takes a line. The line is shorter
    // than any answer of the protocol's register commands (12 bytes), so a client that reads it
    // where it waits for an answer gets a short answer and the closed connection, never an answer.
    const std::string line = std::string(why) + "\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

// The pointer leads into connections_ and is good only until an entry is added or erased there.
// Null when no open connection has this controller.
NetworkServer::Connection* NetworkServer::holder(const Controller* controller)
{
    for (auto& c : connections_)
        if (!c.closed && c.controller == controller)
            return &c;
    return nullptr;
}

// Matches the client's own address and port, both in network byte order, with the peer address
// that accept() reported for the connection.
Controller* NetworkServer::controllerOfClient(const sockaddr_in& client) const
{
    for (const auto& c : connections_)
        if (!c.closed && c.client.sin_port == client.sin_port && c.client.sin_addr.s_addr == client.sin_addr.s_addr)
            return c.controller;
    return nullptr;
}

bool NetworkServer::pump()
{
    // The mutex is recursive, as pumpNetwork() and networkControllerOf() call in here with it
    // already held.
    std::lock_guard<std::recursive_mutex> lock(sim_.mutex_);
    // In the loops, serve() stands to the left of ||, so that it runs for each connection even
    // when `worked` is already true.
    bool worked = false;
    // Connections first: a client that closed its connection and connects again finds its controller
    // free, as the controller notices the close before the new connection.
    for (auto& c : connections_)
        worked = serve(c) || worked;
    // Closed entries are removed here, outside the loops over connections_, where erasing would
    // invalidate the iteration.
    std::erase_if(connections_, [](const Connection& c) { return c.closed; });
    for (auto& l : listeners_) {
        for (;;) {
            sockaddr_in client{};
            socklen_t clientSize = sizeof client;
            const int fd = ::accept(l.fd, reinterpret_cast<sockaddr*>(&client), &clientSize);
            if (fd < 0)
                break;
            worked = true;
            Request r;
            r.device = l.controller->name();
            r.transport = Transport::Ethernet;
            r.operation = "open";
            r.action = Action::Open;
            if (l.controller->open_) { // one connection at a time
                // `h` is used only before the push_back below, which may move the entries. A
                // silent holder is put out only here, when another client wants its controller;
                // otherwise it may stay silent.
                Connection* h = holder(l.controller);
                // The holder may have closed its connection just before this one came (a client
                // that closes and connects again at once, or one accepted in this same round that
                // sent its commands and closed before it was served): its commands and its close
                // are read first.
                if (h)
                    serve(*h);
                // A holder that has sent nothing for the limit gives the controller up.
                if (h && !h->closed && clk::now() - h->lastHeard >= kSilenceLimit)
                    closeConnection(*h);
                // Tested again, because serving or closing the holder may have freed the
                // controller. If it did, the newcomer goes on as the new holder.
                if (l.controller->open_) {
                    r.refused = true;
                    sim_.log(r);
                    refuse(fd, "in use");
                    continue;
                }
            }
            l.controller->open_ = true;
            sim_.log(r);
            // Answers are small (often 12 bytes) and the client waits for each; without
            // TCP_NODELAY the system could hold them back to gather more data.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            setNonBlocking(fd);
            Connection c;
            c.fd = fd;
            c.controller = l.controller;
            c.client = client;
            // The silence limit counts from the accept, so a client that connects and sends
            // nothing can be displaced as well.
            c.lastHeard = clk::now();
            connections_.push_back(std::move(c));
        }
    }
    // Clients accepted just now may have sent commands already; they are served in this same
    // round.
    for (auto& c : connections_)
        worked = serve(c) || worked;
    std::erase_if(connections_, [](const Connection& c) { return c.closed; });
    return worked;
}

// One round for a connection: send what is pending, release late answers, read, carry out the
// commands that are complete, drop the consumed input. Returns whether anything happened. It may
// close the connection but never erases it.
bool NetworkServer::serve(Connection& c)
{
    if (c.closed)
        return false;
    // Flushed before the stall test, so that a client that has just made room is not taken for
    // stalled.
    bool worked = flush(c);
    if (c.closed)
        return true;
    if (!c.output.empty() && clk::now() - c.lastTaken >= kStallLimit) {
        closeConnection(c); // the client stopped taking its answers
        return true;
    }
    // Late answers whose time has come.
    for (auto it = c.late.begin(); it != c.late.end();) {
        // Each late part has its own due time and holds nothing else back, so answers to later
        // commands may overtake it.
        if (clk::now() >= it->due) {
            queue(c, it->bytes.data(), it->bytes.size());
            it = c.late.erase(it);
            worked = true;
        } else {
            ++it;
        }
    }
    // A client that does not take its answers gets no more of them until it does.
    if (c.closed || c.output.size() - c.outputSent >= kPendingLimit)
        return worked;
    std::uint8_t buffer[16384];
    // A client that closed its connection (or reset it, closing with answers unread) is gone once the
    // commands it sent before are carried out: the controller received them, as a real one does.
    bool gone = false;
    // The limit is tested before each read, so the buffer can exceed it by up to 16383 bytes. With
    // a full buffer nothing is read, and a close by the client is noticed in a later round.
    while (c.input.size() < kPendingLimit) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            c.input.insert(c.input.end(), buffer, buffer + n);
            c.lastHeard = clk::now();
            worked = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is an orderly close; errno has a meaning only for a negative result, hence the order
        // of the tests.
        gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        worked = worked || gone;
        break;
    }
    std::size_t pos = 0;
    // `pos` moves through the input, which is cut once after the loop instead of after each
    // command. The loop also stops when answers pile up; the remaining commands then wait for a
    // later round.
    while (!c.closed && c.output.size() - c.outputSent < kPendingLimit) {
        // Bytes owed to a memory write come before any new message. With writeLeft 100 and 60
        // bytes at hand, 60 are written and 40 stay owed; if the next round brings 50, 40 finish
        // the write and the 41st is the next op. writeLeft and updateLeft are never both set,
        // since a new message is read only when both are 0.
        if (c.writeLeft) {
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(c.writeLeft, c.input.size() - pos));
            if (!n)
                break;
            // Bytes beyond the memory are dropped, as the controller would ignore them.
            c.controller->writeAtCounter(c.writeKind, c.input.data() + pos, n);
            pos += n;
            c.writeLeft -= n;
            continue;
        }
        if (c.updateLeft) {
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(c.updateLeft, c.input.size() - pos));
            if (!n)
                break;
            // Looked up by index each time, as the data may arrive over many rounds and the
            // records can grow in number meanwhile.
            UpdateRecord& u = c.controller->updates_[std::size_t(c.updateIndex)];
            c.controller->appendUpdateImage(u, c.input.data() + pos, n);
            pos += n;
            c.updateLeft -= n;
            if (!c.updateLeft)
                finishNetUpdate(c);
            continue;
        }
        if (pos >= c.input.size())
            break;
        const std::uint8_t op = c.input[pos];
        std::size_t need;
        if (op == 0 || op == 1 || op == 2 || op == 4 || op == 8) // 0: parameter blocks and updates
            need = 12;
        else if (op == 16 || op == 32)
            need = 16;
        else {
            // The length of an unknown message is unknown too, so the start of the next one can't
            // be found and the connection can't go on.
            Request r;
            r.device = c.controller->name();
            r.transport = Transport::Ethernet;
            r.operation = "message";
            r.code = op;
            r.refused = true;
            // Its first bytes show what was sent; the rest (it may be megabytes) is not kept.
            r.input.assign(c.input.begin() + long(pos),
                           c.input.begin() + long(pos + std::min(c.input.size() - pos, kRefusedBytesKept)));
            sim_.log(r);
            // Not the controller's protocol: the client is told, then the connection closes.
            const int fd = c.fd;
            // The socket is taken out of the connection before refuse() closes it. Otherwise
            // closeConnection() below could close the same number again, which may by then belong
            // to another socket.
            c.fd = -1;
            sim_.closeDevice(c.controller);
            c.closed = true;
            refuse(fd, "bad op");
            break;
        }
        // An incomplete message stays in the input until the rest of it arrives.
        if (c.input.size() - pos < need)
            break;
        const std::vector<std::uint8_t> message(c.input.begin() + long(pos), c.input.begin() + long(pos + need));
        pos += need;
        // The result is not used: a refused command gets no answer, and the connection usually
        // stays open for the next.
        handleMessage(c, message);
    }
    c.input.erase(c.input.begin(), c.input.begin() + long(std::min(pos, c.input.size())));
    if (gone)
        closeConnection(c); // what is left is no whole command (or answers that nobody takes)
    return worked;
}

// Maps the network's register numbers to the controller. Counter 4 is read as plain bytes
// (0x012345 gives 0x45, 0x23, 0x01 at 8, 9, 10), the other counters as six-bit groups. Numbers in
// the gaps read 0, so a read of 8 from 0x10 gives four groups and four zeros.
std::uint8_t NetworkServer::readNetRegister(Controller& c, int reg)
{
    if (reg <= 7 || reg == 11)
        return c.readRegister(reg);
    if (reg >= 8 && reg <= 10)
        return static_cast<std::uint8_t>(c.counter(4) >> (8 * (reg - 8)));
    if (reg >= 0x10 && reg <= 0x13)
        return sixBitByte(c.counter(0), reg - 0x10);
    if (reg >= 0x18 && reg <= 0x1B)
        return sixBitByte(c.counter(1), reg - 0x18);
    if (reg >= 0x20 && reg <= 0x23)
        return sixBitByte(c.counter(2), reg - 0x20);
    if (reg >= 0x30 && reg <= 0x33)
        return sixBitByte(c.counter(3), reg - 0x30);
    if (reg >= 0x34 && reg <= 0x39)
        return sixBitByte(c.counter(5), reg - 0x34);
    return 0;
}

// Sends an answer as the injected fault shapes it. The command has been carried out by then; a
// silent fault hides the answer, not the effect.
void NetworkServer::answer(Connection& c, std::vector<std::uint8_t> bytes, const std::optional<Fault>& fault)
{
    if (fault) {
        switch (fault->kind) {
        case FaultKind::Refuse:
        case FaultKind::Silent:
            return;
        case FaultKind::ClosePeer:
            closeConnection(c);
            return;
        case FaultKind::ShortAnswer:
            // The minimum keeps resize() from lengthening the answer with zeros.
            bytes.resize(std::min<std::size_t>(bytes.size(), fault->bytes));
            break;
        case FaultKind::LateAnswer: {
            // A 12-byte answer with fault->bytes 4 sends 4 bytes now and 8 after the delay. With 0
            // nothing goes now, as queue() ignores an empty block.
            const std::size_t now = std::min<std::size_t>(bytes.size(), fault->bytes);
            c.late.push_back({clk::now() + fault->delay, std::vector<std::uint8_t>(bytes.begin() + long(now), bytes.end())});
            bytes.resize(now);
            break;
        }
        }
    }
    queue(c, bytes.data(), bytes.size());
}

// Carries out one message, which must have at least 12 bytes; serve() ensures this. Returns false
// if it was refused or had no effect.
bool NetworkServer::handleMessage(Connection& c, const std::vector<std::uint8_t>& m)
{
    Controller& ctl = *c.controller;
    Request r;
    r.device = ctl.name();
    r.transport = Transport::Ethernet;
    r.operation = "message";
    r.code = m[0];
    r.input = m;
    r.index = m[2];
    // Least significant byte first: 00 10 00 00 is 0x1000, or 4096.
    const std::uint32_t value = std::uint32_t(m[4]) | std::uint32_t(m[5]) << 8 | std::uint32_t(m[6]) << 16
                                | std::uint32_t(m[7]) << 24;
    // Taken for each message, answered or not. A closing fault acts before the command, which is
    // then not carried out; the other kinds are applied when the answer is sent.
    const std::optional<Fault> fault = sim_.takeFault("message", m[0], m[2]);
    if (fault && fault->kind == FaultKind::ClosePeer) {
        r.refused = true;
        sim_.log(r);
        closeConnection(c);
        return false;
    }
    switch (m[0]) {
    case 0: { // parameter blocks (0x4000 set, 0x2000 get) and updates (0x8000)
        r.action = Action::Other;
        r.code = std::uint32_t(m[0]) | std::uint32_t(m[1]) << 8;
        r.index = m[2] | m[3] << 8;
        r.value = value;
        sim_.log(r);
        if (ctl.config().type == ControllerType::QV5820)
            return false;
        if (r.code == 0x8000) {
            std::uint8_t header[12];
            std::memcpy(header, m.data(), 12);
            ctl.beginUpdate(Transport::Ethernet, header);
            // The record just begun is the last one.
            c.updateIndex = static_cast<int>(ctl.updates_.size() - 1);
            c.updateLeft = ctl.updates_.back().length;
            // Kept until the data is complete, since the answer is sent only then.
            c.updateFault = fault;
            // Without data serve() would never reach the end of the update, so it is finished
            // here.
            if (!c.updateLeft)
                finishNetUpdate(c);
            return true;
        }
        // A copy, because parameterBlock() works on the block in place and the get command answers
        // with the result.
        std::uint8_t block[12];
        std::memcpy(block, m.data(), 12);
        if (!ctl.parameterBlock(block))
            return false;
        if (r.code == 0x2000)
            answer(c, std::vector<std::uint8_t>(block, block + 12), fault);
        return true;
    }
    case 1:   // read registers
    case 4: { // read a counter
        // The reply has room for 8 values, in bytes 4-11; a larger count would write past its end.
        const int count = std::min<int>(m[3], 8);
        r.action = m[0] == 1 ? Action::ReadRegister : Action::ReadCounter;
        r.count = static_cast<std::uint32_t>(count);
        std::vector<std::uint8_t> reply = m;
        std::memset(reply.data() + 4, 0, 8);
        for (int i = 0; i < count; ++i)
            reply[4 + i] = readNetRegister(ctl, m[2] + i);
        r.value = std::uint32_t(reply[4]) | std::uint32_t(reply[5]) << 8 | std::uint32_t(reply[6]) << 16
                  | std::uint32_t(reply[7]) << 24;
        sim_.log(r);
        answer(c, reply, fault);
        return true;
    }
    case 2: { // write registers
        r.action = Action::WriteRegister;
        r.value = value;
        r.count = m[3];
        // Registers 4 and 5 are the one pair that can be written together, 4 first. Other writes
        // take a single register; anything else is logged as refused and changes nothing.
        if (m[2] == 4 && m[3] == 2) {
            ctl.writeRegister(4, m[4]);
            ctl.writeRegister(5, m[5]);
        } else if (m[3] == 1 && (m[2] <= 7 || m[2] == 11)) {
            ctl.writeRegister(m[2], m[4]);
        } else {
            r.refused = true;
        }
        sim_.log(r);
        return !r.refused;
    }
    case 8: { // write a counter
        r.action = Action::WriteCounter;
        r.value = value;
        r.count = m[3];
        const std::uint8_t* data = m.data() + 4;
        // The start register and the byte count must both match, so a partial counter write is
        // refused instead of setting half a value. Counter 4 comes as plain bytes, the others as
        // six-bit groups.
        if (m[2] == 0x08 && m[3] == 3)
            ctl.setCounter(4, value & 0xFFFFFF);
        else if (m[2] == 0x10 && m[3] == 4)
            ctl.setCounter(0, decodeSixBit(data, 4));
        else if (m[2] == 0x18 && m[3] == 4)
            ctl.setCounter(1, decodeSixBit(data, 4));
        else if (m[2] == 0x20 && m[3] == 4)
            ctl.setCounter(2, decodeSixBit(data, 4));
        else if (m[2] == 0x30 && m[3] == 4)
            ctl.setCounter(3, decodeSixBit(data, 4));
        else if (m[2] == 0x34 && m[3] == 6)
            ctl.setCounter(5, decodeSixBit(data, 6));
        else
            r.refused = true;
        sim_.log(r);
        return !r.refused;
    }
    case 16: { // read memory: the data of the chunk is the answer
        const int kind = kindOfCode(m[2]);
        r.action = Action::ReadMemory;
        r.index = kind;
        r.count = value;
        // Capped at 16 MiB (1 << 24) before allocating, as the size comes from the client. A
        // larger request leaves the vector empty, and the same test below keeps readAtCounter()
        // from filling it.
        std::vector<std::uint8_t> data(value <= (1u << 24) ? value : 0);
        const bool ok = kind >= 0 && value <= (1u << 24) && ctl.readAtCounter(kind, data.data(), value);
        r.refused = !ok;
        sim_.log(r);
        if (ok)
            answer(c, std::move(data), fault);
        return ok;
    }
    case 32: { // write memory: the data follows the header
        const int kind = kindOfCode(m[2]);
        r.action = Action::WriteMemory;
        r.index = kind;
        r.count = value;
        sim_.log(r);
        // The data that follows has nowhere to go and would be read as commands, so the connection
        // is closed.
        if (kind < 0) {
            closeConnection(c);
            return false;
        }
        // Nothing is written yet: serve() passes the next `value` bytes to this memory as they
        // arrive. With 0 the next byte is already a new message.
        c.writeKind = kind;
        c.writeLeft = value;
        return true;
    }
    default:
        return false;
    }
}

// Called once the last data byte is in, or at once for an update without data. The status is read
// after finishUpdate(), so the answer reports the finished update.
void NetworkServer::finishNetUpdate(Connection& c)
{
    Controller& ctl = *c.controller;
    UpdateRecord& u = ctl.updates_[std::size_t(c.updateIndex)];
    ctl.finishUpdate(u);
    c.updateIndex = -1;
    if (ctl.config().updateSilent)
        return;
    std::vector<std::uint8_t> reply(12, 0);
    // Bytes 0 and 1 repeat the command code 0x8000, low byte first; target and status follow in
    // the same order.
    reply[1] = 0x80;
    reply[2] = static_cast<std::uint8_t>(u.target);
    reply[3] = static_cast<std::uint8_t>(u.target >> 8);
    for (int i = 0; i < 4; ++i)
        reply[std::size_t(4 + i)] = static_cast<std::uint8_t>(u.status >> (8 * i));
    std::optional<Fault> fault;
    // The swap leaves the connection without a fault, so it applies to this answer alone.
    fault.swap(c.updateFault);
    answer(c, std::move(reply), fault);
}

// ---- Simulator side ---------------------------------------------------------------------------

int Simulator::startNetwork(int port, std::string* error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The old server goes first, so that its port can be bound again. If the new start fails, no
    // server is left running.
    stopNetwork();
    auto server = std::make_unique<NetworkServer>(*this);
    const int chosen = server->start(port, error);
    // On failure `server` is destroyed on return, which closes the listeners it had opened.
    if (chosen)
        network_ = std::move(server);
    return chosen;
}

void Simulator::stopNetwork()
{
    // The lock keeps the server from being destroyed while another thread is inside pump().
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    network_.reset();
}

bool Simulator::pumpNetwork()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return network_ && network_->pump();
}

Controller* Simulator::networkControllerOf(int clientSocket)
{
    // The client socket's own address is what the server sees as its peer, which is how the two
    // ends are matched.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(clientSocket, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!network_)
        return nullptr;
    // The connection may still wait in the listener's queue: this thread takes it in first.
    network_->pump();
    return network_->controllerOfClient(local);
}

void Simulator::serveNetwork(const std::function<bool()>& stop)
{
    // The descriptors are copied under the lock, but poll() runs without it, so that other threads
    // can use the simulator meanwhile. Its results are not read, so a descriptor closed in between
    // does no harm. The 100 ms limit bounds how long `stop`, late answers and stalled clients go
    // unnoticed on a quiet network.
    while (!stop()) {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (!network_)
                return;
            fds = network_->descriptors();
        }
        ::poll(fds.data(), fds.size(), 100);
        pumpNetwork();
    }
}

} // namespace controllersim
