// Netlist model of the netlist converters: records with their strings in one block, lists that grow
// at the tail, searches in list order.
#include "netconv/netlist_model.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netconv/converter_messages.h"
#include "netconv/record_index.h"

namespace {

// Lets null stand for an empty text, so that %s, strlen and strcmp in this file do not receive
// null.
const char *orEmpty(const char *text)
{
    return text ? text : "";
}

// Null and "" compare as equal here. nodeHash maps null to empty as well, because nodes that
// compare equal must also hash equal.
bool same(const char *a, const char *b)
{
    return std::strcmp(orEmpty(a), orEmpty(b)) == 0;
}

// A record of `header` bytes, cleared, followed by copies of the texts (null copies as empty) in one
// block of the general heap, or of `arena` when one is given; the copies' addresses go to `copies`
// in field order. Null after reporting when there is no room.
void *allocateRecord(size_t header, const char *const *texts, char **copies, int count,
                     NetlistArena *arena = nullptr)
{
    // The block is header first, then the texts back to back, each with its terminator. For a node
    // with "R1", "~" and "1" the lengths are 2, 1 and 1, so 3 + 2 + 2 = 7 bytes follow the header.
    // One free of the record therefore releases its texts too.
    size_t total = header;
    // Room for at most 8 texts; the callers here pass 2, 3 or 6. A record with more texts needs a
    // larger array.
    size_t lengths[8];
    for (int i = 0; i < count; ++i) {
        lengths[i] = std::strlen(orEmpty(texts[i]));
        total += lengths[i] + 1;
    }
    char *block = static_cast<char *>(arena ? arena->Allocate(total) : std::malloc(total));
    if (!block) {
        // Reported here once, so the makers just pass the null on without a message of their own.
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return nullptr;
    }
    std::memset(block, 0, header); // the texts' room is filled whole below
    char *cursor = block + header;
    for (int i = 0; i < count; ++i) {
        // Copies lengths[i] + 1 bytes to take the terminator along.
        std::memcpy(cursor, orEmpty(texts[i]), lengths[i] + 1);
        copies[i] = cursor;
        cursor += lengths[i] + 1;
    }
    return block;
}

// Side index of a long node chain: its first and last node and the keys of its nodes, so that
// NetAddNode neither walks nor compares the whole chain. It is trusted only while the chain still
// starts and ends where the index saw it, and only by the comparison it was made for; otherwise it
// is built again from the chain.
struct NodeChainIndex {
    // The first and last nodes are what addNodeLinked compares with the net before it uses the
    // index.
    NetlistNode *first = nullptr;
    NetlistNode *last = nullptr;
    bool byAddress = false; // keyed by the addresses of the texts, not by their bytes
    // A node's position in this vector is its number in `keys`, so both must grow together and in
    // the same order.
    std::vector<NetlistNode *> nodes; // the chain's nodes, found through keys by their texts
    netconv::RecordIndex keys;
};

// Number of nodes at which a chain gets an index. Up to 15 nodes are compared one by one; linking
// the 16th builds the index.
constexpr int kIndexThreshold = 16;

std::unordered_map<const NetlistNet *, NodeChainIndex> &chainIndexes()
{
    // An object, not a pointer to a heap block: it is destroyed when the library is unloaded,
    // so a library that links the model leaves nothing behind.
    static std::unordered_map<const NetlistNet *, NodeChainIndex> indexes;
    return indexes;
}

// Nodes compared by the bytes of their texts, or (ByAddress) by the addresses of texts kept once
// each.
template <bool ByAddress> uint32_t nodeHash(const NetlistNode *node)
{
    // Hashing addresses avoids reading the texts, but it finds duplicates only when equal texts
    // share one address, as those from TextPool::Intern do.
    if (ByAddress) {
        const auto mix = [](const void *p, uint64_t m) {
            // The product's upper half is folded into the lower one, because the cast to 32 bits
            // would otherwise drop it.
            const uint64_t h = reinterpret_cast<uintptr_t>(p) * m;
            return static_cast<uint32_t>(h ^ (h >> 32));
        };
        return mix(node->reference, 0x9E3779B97F4A7C15ull) * 31u + mix(node->pinName, 0xC2B2AE3D27D4EB4Full) * 17u +
               mix(node->pinNumber, 0x9FB21C651E98DF25ull);
    }
    // The different factors and second arguments make a text's position count, so a node whose pin
    // name and pin number are swapped does not hash alike by construction.
    return netconv::hashText(orEmpty(node->reference)) * 31u + netconv::hashText(orEmpty(node->pinName), 1) * 17u +
           netconv::hashText(orEmpty(node->pinNumber), 2);
}

// Must run whenever a net's address stops standing for its old chain, since the map is keyed by
// that address. Erasing a net without an index does nothing.
void forgetChain(const NetlistNet *net)
{
    chainIndexes().erase(net);
}

template <bool ByAddress> bool equalNodes(const NetlistNode *a, const NetlistNode *b)
{
    // Must use the same notion of equality as nodeHash with the same ByAddress; mixing the two
    // would miss duplicates.
    if (ByAddress)
        return a->reference == b->reference && a->pinName == b->pinName && a->pinNumber == b->pinNumber;
    return same(a->reference, b->reference) && same(a->pinName, b->pinName) && same(a->pinNumber, b->pinNumber);
}

// Enters the node unless an equal one is in the index; true when entered.
template <bool ByAddress> bool addKey(NodeChainIndex &index, NetlistNode *node)
{
    // The number the node gets if it is new, equal to the position that push_back gives it below.
    const uint32_t number = static_cast<uint32_t>(index.nodes.size());
    // kNone means that no equal node was found and `number` has been entered; any other result is
    // the number of the equal node.
    if (index.keys.findOrAdd(nodeHash<ByAddress>(node), number, [&](uint32_t n) {
            return equalNodes<ByAddress>(index.nodes[n], node);
        }) != netconv::RecordIndex::kNone)
        return false;
    index.nodes.push_back(node);
    return true;
}

// Indexes the net's chain, whose last node is `last`.
template <bool ByAddress> void indexChain(const NetlistNet *net, NetlistNode *last)
{
    NodeChainIndex index;
    index.first = net->nodes;
    index.last = last;
    index.byAddress = ByAddress;
    // The result of addKey is not needed: a node equal to an earlier one stays in the chain and is
    // represented in the index by the first.
    for (NetlistNode *n = net->nodes; n; n = n->next)
        addKey<ByAddress>(index, n);
    chainIndexes()[net] = std::move(index);
}

// Declared ahead because the two functions below call it before its definition.
template <bool ByAddress> bool addNodeLinked(NetlistNet *net, NetlistNode *node);

// The arena that the model's records come from while a NetlistModelArena is alive (null: the
// general heap).
NetlistArena *g_modelArena = nullptr;

} // namespace

// Appends the node unless the chain has one with the same three texts, compared by bytes. On false
// the node was not linked and still belongs to the caller, who has to destroy it or give it back.
bool NetAddNodeLinked(NetlistNet *net, NetlistNode *node)
{
    return addNodeLinked<false>(net, node);
}

// Like NetAddNodeLinked, but two nodes are equal only when their text pointers are. Use it for
// nodes whose texts are kept once each; equal texts at different addresses count as different
// nodes.
bool NetAddNodeLinkedByAddress(NetlistNet *net, NetlistNode *node)
{
    return addNodeLinked<true>(net, node);
}

// Swapping with an empty map also releases the bucket array, which clear() may keep. The nets stay
// usable: the next node added to a long chain walks it and builds a new index.
void ReleaseNodeChainIndexes()
{
    std::unordered_map<const NetlistNet *, NodeChainIndex>().swap(chainIndexes());
}

namespace {

// Works in three stages: a short chain is compared directly, a long one through its index when
// that still fits, and otherwise the whole chain is walked and indexed anew. The node's `next`
// must already be null, as the makers leave it, because nothing here clears it.
template <bool ByAddress> bool addNodeLinked(NetlistNet *net, NetlistNode *node)
{
    if (!net || !node)
        return false;
    if (!net->nodes) {
        // An index still held for this net describes a chain that is gone.
        forgetChain(net);
        net->nodes = node;
        return true;
    }
    {
        // A chain shorter than an indexed one is compared whole, with no index looked up.
        int length = 0;
        NetlistNode *last = nullptr;
        NetlistNode *n = net->nodes;
        // Stops after 15 nodes. If n is null by then the whole chain has been compared; if not,
        // the chain has at least 16 nodes and the index is worth looking up.
        for (; n && length < kIndexThreshold - 1; n = n->next) {
            if (equalNodes<ByAddress>(n, node))
                return false;
            last = n;
            ++length;
        }
        // The chain is not empty, so the loop ran at least once and `last` is set. With 15 nodes
        // present, length is 15 and 15 + 1 reaches the threshold, so the index is built; with 14
        // it is not.
        if (!n) {
            last->next = node;
            if (length + 1 >= kIndexThreshold)
                indexChain<ByAddress>(net, node);
            return true;
        }
    }
    auto &indexes = chainIndexes();
    auto found = indexes.find(net);
    if (found != indexes.end()) {
        NodeChainIndex &index = found->second;
        // A different first node, a node hung behind the last one, or an index made for the other
        // comparison means that the index no longer describes the chain. Reading index.last
        // requires that nodes of an indexed chain are not freed while the index stands.
        if (index.first == net->nodes && index.last && !index.last->next && index.byAddress == ByAddress) {
            if (!addKey<ByAddress>(index, node))
                return false;
            // Both the chain and the index's `last` must move on, or the next call would take the
            // index for outdated.
            index.last->next = node;
            index.last = node;
            return true;
        }
        // Dropped before the walk, so an early return on a duplicate leaves no outdated index
        // behind.
        indexes.erase(found);
    }
    int length = 0;
    NetlistNode *last = nullptr;
    // At least 16 nodes are here, so `last` is set after the walk.
    for (NetlistNode *n = net->nodes; n; n = n->next) {
        if (equalNodes<ByAddress>(n, node))
            return false;
        last = n;
        ++length;
    }
    last->next = node;
    if (length + 1 >= kIndexThreshold)
        indexChain<ByAddress>(net, node);
    return true;
}

} // namespace

extern "C" {

// The cleared header is an empty list. It comes from the general heap even while a model arena is
// alive, so its owner releases it with free. The same header serves device and net lists.
NetlistListHeader *CreateDevList(void)
{
    return static_cast<NetlistListHeader *>(std::calloc(1, sizeof(NetlistListHeader)));
}

NetlistDevice *CreateDevice(const char *reference, const char *value, const char *type, const char *spare1,
                            const char *part, const char *spare2)
{
    return NetlistArena::MakeDevice(g_modelArena, reference, value, type, spare1, part, spare2);
}

} // extern "C"

// With a null arena the record comes from the general heap. Null texts become empty copies, so a
// finished device has no null text; `pins` and `next` are null from the cleared header.
NetlistDevice *NetlistArena::MakeDevice(NetlistArena *arena, const char *reference, const char *value,
                                        const char *type, const char *spare1, const char *part, const char *spare2)
{
    FormatConverterMessage(ConverterMessage_Debug, "Create Device:%s, %s, %s", orEmpty(reference), orEmpty(value),
                           orEmpty(type));
    const char *texts[6] = {reference, value, type, spare1, part, spare2};
    char *copies[6];
    auto *device = static_cast<NetlistDevice *>(allocateRecord(sizeof(NetlistDevice), texts, copies, 6, arena));
    if (!device)
        return nullptr;
    // The copies come back in the order of `texts`; the two lists must be changed together.
    device->reference = copies[0];
    device->value = copies[1];
    device->type = copies[2];
    device->spare1 = copies[3];
    device->part = copies[4];
    device->spare2 = copies[5];
    return device;
}

extern "C" {

// The arena in force must be the same as when the device was made, because g_modelArena alone
// decides whether the record is freed.
void DestroyDevice(NetlistDevice *device)
{
    if (!device)
        return;
    FormatConverterMessage(ConverterMessage_Debug, "Destroying Device:%s", orEmpty(device->reference));
    // The pin list's header is on the general heap in either case, so it is freed even when the
    // pins and the device belong to an arena.
    if (device->pins) {
        DestroyPinList(device->pins);
        std::free(device->pins);
    }
    if (!g_modelArena)
        std::free(device);
}

// Appends in constant time through `tail`. Null arguments leave the list as it is, so the result
// of CreateDevice can be passed on unchecked.
NetlistListHeader *AddDeviceToDeviceList(NetlistListHeader *list, NetlistDevice *device)
{
    if (!list || !device)
        return list;
    // Cuts off whatever followed the device, so a device that is already in a list must not be
    // added again.
    device->next = nullptr;
    if (!list->head) {
        list->head = list->tail = device;
        list->count = 1;
    } else {
        static_cast<NetlistDevice *>(list->tail)->next = device;
        list->tail = device;
        ++list->count;
    }
    return list;
}

// Returns the first match in list order. The walk ends at `count` or at the end of the chain,
// whichever comes first; a null reference finds a device with an empty one.
NetlistDevice *DeviceInDeviceList(NetlistListHeader *list, const char *reference)
{
    if (!list || !list->head)
        return nullptr;
    NetlistDevice *device = static_cast<NetlistDevice *>(list->head);
    for (int32_t i = 0; device && i < list->count; ++i, device = device->next)
        if (same(device->reference, reference))
            return device;
    return nullptr;
}

// Destroys the devices but not the header, which is left empty and still belongs to the caller.
// The result is null in every case.
NetlistListHeader *DestroyDeviceListStruct(NetlistListHeader *list)
{
    if (!list || !list->head)
        return nullptr;
    NetlistDevice *device = static_cast<NetlistDevice *>(list->head);
    while (device) {
        // Read before DestroyDevice, which may free the record that holds it.
        NetlistDevice *next = device->next;
        DestroyDevice(device);
        device = next;
    }
    list->count = 0;
    list->head = list->tail = nullptr;
    return nullptr;
}

NetlistPin *CreatePin(const char *name, const char *number, int32_t direction)
{
    FormatConverterMessage(ConverterMessage_Debug, "Create Pin:[%s %s %d]", orEmpty(name), orEmpty(number),
                           direction);
    const char *texts[2] = {name, number};
    char *copies[2];
    // Name and number are copied, so the caller's texts may go after the call.
    auto *pin = static_cast<NetlistPin *>(allocateRecord(sizeof(NetlistPin), texts, copies, 2, g_modelArena));
    if (!pin)
        return nullptr;
    pin->name = copies[0];
    pin->number = copies[1];
    pin->direction = direction;
    return pin;
}

// The header is on the general heap even while a model arena is alive; DestroyDevice relies on
// that when it frees device->pins.
NetlistListHeader *CreatePinList(void)
{
    FormatConverterMessage(ConverterMessage_Debug, "Create PinList");
    auto *list = static_cast<NetlistListHeader *>(std::calloc(1, sizeof(NetlistListHeader)));
    if (!list)
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
    return list;
}

// Returns the new number of pins, or 0 when list or pin is null.
int32_t AddPinToPinList(NetlistListHeader *list, NetlistPin *pin)
{
    if (!list || !pin)
        return 0;
    pin->next = nullptr;
    if (!list->head) {
        list->head = list->tail = pin;
        list->count = 1;
    } else {
        static_cast<NetlistPin *>(list->tail)->next = pin;
        list->tail = pin;
        ++list->count;
    }
    return list->count;
}

void DestroyPinList(NetlistListHeader *list)
{
    if (!list)
        return;
    NetlistPin *pin = static_cast<NetlistPin *>(list->head);
    // With a model arena the loop does not run, since the pins lie in the arena's blocks; the list
    // is just emptied. The header is left to the caller in both cases.
    for (int32_t i = 0; pin && i < list->count && !g_modelArena; ++i) {
        NetlistPin *next = pin->next;
        std::free(pin);
        pin = next;
    }
    list->count = 0;
    list->head = list->tail = nullptr;
}

// In an arena the room is regained just when the pin is the latest record of its lane; otherwise
// it stays taken until the arena goes.
void DestroyPin(void *record)
{
    if (g_modelArena)
        g_modelArena->GiveBack(record);
    else
        std::free(record);
}

// Meant for a node that was not linked: a node still in a chain would leave a pointer to freed or
// reused room.
void DestroyNode(void *record)
{
    if (g_modelArena)
        g_modelArena->GiveBack(record);
    else
        std::free(record);
}

NetlistNode *CreateNode(const char *reference, const char *pinName, const char *pinNumber, int32_t direction)
{
    return NetlistArena::MakeNode(g_modelArena, reference, pinName, pinNumber, direction);
}

} // extern "C"

NetlistNode *NetlistArena::MakeNode(NetlistArena *arena, const char *reference, const char *pinName,
                                    const char *pinNumber, int32_t direction)
{
    FormatConverterMessage(ConverterMessage_Debug, "Create Node:[%s %s %s]", orEmpty(reference), orEmpty(pinName),
                           orEmpty(pinNumber));
    const char *texts[3] = {reference, pinName, pinNumber};
    char *copies[3];
    auto *node = static_cast<NetlistNode *>(allocateRecord(sizeof(NetlistNode), texts, copies, 3, arena));
    if (!node)
        return nullptr;
    node->reference = copies[0];
    node->pinName = copies[1];
    node->pinNumber = copies[2];
    node->direction = direction;
    return node;
}

extern "C" {

// Frees the nodes without touching the net's `nodes` or its index; DestroyNet drops the index
// first.
void DestroyNodeList(NetlistNode *first)
{
    if (g_modelArena)
        return; // the arena's memory goes with it
    while (first) {
        NetlistNode *next = first->next;
        std::free(first);
        first = next;
    }
}

NetlistNet *CreateNet(const char *name, const char *type, const char *extra)
{
    return NetlistArena::MakeNet(g_modelArena, name, type, extra);
}

} // extern "C"

NetlistNet *NetlistArena::MakeNet(NetlistArena *arena, const char *name, const char *type, const char *extra)
{
    FormatConverterMessage(ConverterMessage_Debug, "CreateNet:[%s]", orEmpty(name));
    // Just the name and the extra text are copied; `type` is kept as the caller's pointer and must
    // outlive the net.
    const char *texts[2] = {name, extra};
    char *copies[2];
    auto *net = static_cast<NetlistNet *>(allocateRecord(sizeof(NetlistNet), texts, copies, 2, arena));
    if (!net)
        return nullptr;
    net->name = copies[0];
    net->type = type;
    net->extra = copies[1];
    forgetChain(net); // a new net at the address of a freed one starts without an index
    return net;
}

extern "C" {

void DestroyNet(NetlistNet *net)
{
    if (!net)
        return;
    // Done before the arena check, because the index lies outside the arena and would otherwise
    // remain under the address of a destroyed net.
    forgetChain(net);
    if (g_modelArena)
        return;
    DestroyNodeList(net->nodes);
    std::free(net);
}

// Returns the new number of nets, or 0 on null. Names are not compared, so two nets of one name
// can stand in the list.
int32_t AddNetToNetList(NetlistListHeader *list, NetlistNet *net)
{
    if (!list || !net)
        return 0;
    net->next = nullptr;
    if (!list->head) {
        list->head = list->tail = net;
        list->count = 1;
    } else {
        static_cast<NetlistNet *>(list->tail)->next = net;
        list->tail = net;
        ++list->count;
    }
    return list->count;
}

// Returns the node even when an equal one kept it from being linked. A caller that must know
// whether to destroy the node needs NetAddNodeLinked.
NetlistNode *NetAddNode(NetlistNet *net, NetlistNode *node)
{
    if (!net || !node)
        return nullptr;
    NetAddNodeLinked(net, node);
    return node;
}

// The first net of that name in list order. Unlike DeviceInDeviceList, a null name finds nothing
// and the walk follows the chain alone, not the count.
NetlistNet *NetInNetList(NetlistListHeader *list, const char *name)
{
    if (!list || !name)
        return nullptr;
    for (NetlistNet *net = static_cast<NetlistNet *>(list->head); net; net = net->next)
        if (same(net->name, name))
            return net;
    return nullptr;
}

NetlistNet *NodeInNetList(NetlistListHeader *list, const char *reference, const char *pinName,
                          const char *pinNumber)
{
    if (!list || !reference)
        return nullptr;
    // The number decides whenever there is one, and the name counts just without it: for "U1",
    // "VCC", "14" a node U1 with number 14 matches whatever its name. With neither, nothing can
    // match.
    const bool byNumber = pinNumber && *pinNumber;
    const bool byName = !byNumber && pinName && *pinName;
    if (!byNumber && !byName)
        return nullptr;
    for (NetlistNet *net = static_cast<NetlistNet *>(list->head); net; net = net->next)
        for (NetlistNode *node = net->nodes; node; node = node->next) {
            if (!same(node->reference, reference))
                continue;
            if (byNumber ? same(node->pinNumber, pinNumber) : same(node->pinName, pinName))
                return net;
        }
    return nullptr;
}

// Like DestroyDeviceListStruct, it leaves the emptied header to the caller and returns null.
NetlistListHeader *DestroyNetListStruct(NetlistListHeader *list)
{
    if (!list || !list->head)
        return nullptr;
    NetlistNet *net = static_cast<NetlistNet *>(list->head);
    while (net) {
        NetlistNet *next = net->next;
        DestroyNet(net);
        net = next;
    }
    list->count = 0;
    list->head = list->tail = nullptr;
    return nullptr;
}

} // extern "C"

// ---- Records in blocks ----

NetlistArena::~NetlistArena()
{
    Release(m_records);
    Release(m_shared);
    Release(m_nodes);
    Release(m_texts);
}

void NetlistArena::Release(Lane &lane)
{
    while (lane.blocks) {
        // Read first, since the link lies in the block being released.
        Block *next = lane.blocks->next;
        m_release(lane.blocks);
        lane.blocks = next;
    }
}

// Hands out room by moving lane.next forward and takes a new block when the rest is too small. The
// bytes are not cleared, so callers fill the whole record.
void *NetlistArena::AllocateIn(Lane &lane, size_t size, size_t align)
{
    // Rounds up to the next multiple of `align`, which must be a power of two: with align 16,
    // 0x1009 + 15 = 0x1018, masked to 0x1010.
    char *at = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(lane.next) + align - 1) & ~(uintptr_t{align} - 1));
    if (!lane.next || size > static_cast<size_t>(lane.end - at)) {
        // Under AddressSanitizer each record is a block of its own, so that the sanitizer sees a
        // read past its end.
#if defined(__SANITIZE_ADDRESS__)
        const size_t room = (size + kAlign - 1) & ~(kAlign - 1);
#else
        // A lane's blocks grow from the first size to the full one, each twice the one before.
        size_t grown = m_blockRoom;
        if (m_firstRoom) {
            // Doubles the block including its header: with a header of 16 bytes, room 4080 gives
            // (4080 + 16) * 2 - 16 = 8176, so the whole block goes from 4096 to 8192 bytes.
            grown = lane.room ? (lane.room + sizeof(Block)) * 2 - sizeof(Block) : m_firstRoom;
            if (grown > m_blockRoom)
                grown = m_blockRoom;
        }
        // A request larger than the planned block gets a block of its own size.
        const size_t room = size > grown ? size : grown;
#endif
        auto *block = static_cast<Block *>(m_allocate(sizeof(Block) + room));
        // The lane has not been changed yet, so its earlier records stay valid and a smaller
        // request may still fit.
        if (!block)
            return nullptr;
        block->next = lane.blocks;
        lane.blocks = block;
        lane.room = room;
        at = reinterpret_cast<char *>(block + 1);
        lane.end = at + room;
    }
    // Remembered for GiveBack, which can take back just this latest piece.
    lane.last = at;
    lane.next = at + size;
    return at;
}

void *NetlistArena::Allocate(size_t size)
{
    // The size is rounded up too, so the lane's next position stays aligned; with kAlign 16 a
    // request of 41 bytes takes 48.
    return AllocateIn(m_records, (size + kAlign - 1) & ~(kAlign - 1), kAlign);
}

// `length` excludes the terminator, and the text need not have one. Texts are packed without
// alignment. A failure is not reported here but left to the caller.
char *NetlistArena::KeepText(const char *text, size_t length)
{
    char *copy = static_cast<char *>(AllocateIn(m_texts, length + 1, 1));
    if (!copy)
        return nullptr;
    // An empty text may come with a null pointer, which memcpy must not get even for 0 bytes.
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// One address for all empty texts, so that comparison by address finds them equal. The array holds
// the terminator alone and must not be written to.
char *NetlistArena::EmptyText()
{
    static char empty[1] = "";
    return empty;
}

// Unlike MakeDevice, it stores the given pointers instead of copying, so the texts must live as
// long as the device. Null becomes the shared empty text.
NetlistDevice *NetlistArena::DeviceSharing(char *reference, char *value, char *type, char *spare1, char *part,
                                           char *spare2)
{
    FormatConverterMessage(ConverterMessage_Debug, "Create Device:%s, %s, %s", orEmpty(reference), orEmpty(value),
                           orEmpty(type));
    auto *device = static_cast<NetlistDevice *>(AllocateIn(m_shared, sizeof(NetlistDevice), kAlign));
    if (!device) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return nullptr;
    }
    char *const empty = EmptyText();
    *device = NetlistDevice{reference ? reference : empty, value ? value : empty, type ? type : empty,
                            spare1 ? spare1 : empty,       part ? part : empty,   spare2 ? spare2 : empty,
                            nullptr,                       nullptr};
    return device;
}

NetlistNet *NetlistArena::NetSharing(char *name, const char *type, char *extra)
{
    FormatConverterMessage(ConverterMessage_Debug, "CreateNet:[%s]", orEmpty(name));
    auto *net = static_cast<NetlistNet *>(AllocateIn(m_shared, sizeof(NetlistNet), kAlign));
    if (!net) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return nullptr;
    }
    *net = NetlistNet{name ? name : EmptyText(), type, nullptr, extra ? extra : EmptyText(), nullptr};
    // The room may have held an earlier net whose index is still in the map.
    forgetChain(net);
    return net;
}

// The texts are shared, not copied. Null becomes EmptyText's one address, which keeps such nodes
// comparable by address.
NetlistNode *NetlistArena::NodeSharing(char *reference, char *pinName, char *pinNumber, int32_t direction,
                                       uint32_t device)
{
    FormatConverterMessage(ConverterMessage_Debug, "Create Node:[%s %s %s]", orEmpty(reference), orEmpty(pinName),
                           orEmpty(pinNumber));
    auto *node = static_cast<NetlistNode *>(AllocateIn(m_nodes, sizeof(NetlistNode), kAlign));
    if (!node) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return nullptr;
    }
    char *const empty = EmptyText();
    *node = NetlistNode{reference ? reference : empty, pinName ? pinName : empty, pinNumber ? pinNumber : empty,
                        direction, nullptr};
    // Comes after the assignment above, which writes the whole record.
    SetNetlistNodeDevice(node, device);
    return node;
}

// Keeps its own copy of the name, which needs no terminator. The type stays null and the extra
// text empty.
NetlistNet *NetlistArena::NamedNet(const char *name, size_t length)
{
    char *kept = KeepText(name, length);
    if (!kept) {
        FormatConverterMessage(ConverterMessage_Error, "Out of memory.");
        return nullptr;
    }
    return NetSharing(kept, nullptr, EmptyText());
}

// On false the node has been handed to GiveBack and must not be used again, as its room may go to
// the next record. `byAddress` should stay the same for one net, since a change makes a long
// chain's index be built again.
bool NetlistArena::LinkNode(NetlistNet *net, NetlistNode *node, bool byAddress)
{
    if (byAddress ? NetAddNodeLinkedByAddress(net, node) : NetAddNodeLinked(net, node))
        return true;
    GiveBack(node);
    return false;
}

void NetlistArena::GiveBack(void *node)
{
    // Needed because lane->last may be null too: a null node would then match and set lane.next to
    // null, giving up the rest of the block.
    if (!node)
        return;
    // A record that is not the latest of its lane matches nothing and stays until the arena goes.
    // The text lane is left out, as kept texts may be shared.
    for (Lane *lane : {&m_records, &m_nodes, &m_shared})
        if (static_cast<char *>(node) == lane->last) {
            lane->next = lane->last;
            // A second call with the same address then finds nothing to take back.
            lane->last = nullptr;
            return;
        }
}

// Drops the indexes and empties the list without freeing a net, as their room belongs to the
// arena. Call it before the arena is destroyed, because it walks the nets.
void NetlistArena::ReleaseNets(NetlistListHeader *nets)
{
    if (!nets)
        return;
    for (auto *net = static_cast<NetlistNet *>(nets->head); net; net = net->next)
        forgetChain(net);
    nets->count = 0;
    nets->head = nets->tail = nullptr;
}

void NetlistArena::ReleaseDevices(NetlistListHeader *devices)
{
    if (!devices)
        return;
    for (auto *device = static_cast<NetlistDevice *>(devices->head); device; device = device->next) {
        FormatConverterMessage(ConverterMessage_Debug, "Destroying Device:%s", orEmpty(device->reference));
        if (device->pins) {
            // The pin list lives outside this arena's device records, so it is released here; the
            // pins themselves are freed unless a model arena is in force.
            DestroyPinList(device->pins);
            std::free(device->pins);
            // The device record stays readable in the arena, so it must not keep a pointer to the
            // freed list.
            device->pins = nullptr;
        }
    }
    devices->count = 0;
    devices->head = devices->tail = nullptr;
}

// ---- Kept texts found by their bytes ----

char *TextPool::Intern(const char *text, size_t length)
{
    // Empty texts take no room and no number, and all get the same address.
    if (length == 0)
        return NetlistArena::EmptyText();
    const std::string_view key(text, length);
    std::vector<Kept> &kept = m_kept;
    try {
        // With room reserved, the push_back below cannot throw after the index has taken the
        // number. Capacity goes 16, 32, 64 and on.
        if (kept.size() == kept.capacity()) // grown before the index takes the number
            kept.reserve(kept.empty() ? 16 : kept.size() * 2);
        const uint32_t number = static_cast<uint32_t>(kept.size());
        // Looks up and enters in one step. The length is compared along with the bytes, so a text
        // is not mistaken for a longer one that begins with it.
        const uint32_t found = m_index.findOrAdd(netconv::hashText(key), number, [&](uint32_t k) {
            return kept[k].text && std::string_view(kept[k].text, kept[k].length) == key;
        });
        if (found != netconv::RecordIndex::kNone)
            return kept[found].text;
        // Without room the number entered leads to no text, which no key equals.
        char *copy = m_arena.KeepText(text, length);
        // Entered even when the copy failed, since each number in the index needs its place in
        // `kept`.
        kept.push_back({copy, copy ? static_cast<uint32_t>(length) : 0});
        return copy;
    } catch (const std::bad_alloc &) {
        // Reached when the vector or the index finds no memory. As with a failed copy, the caller
        // gets null and no message.
        return nullptr;
    }
}

// ---- The model's records of one run in an arena ----

void *NetlistModelArena::GrowingBlock(size_t size)
{
    // Small pages only: a huge page is resident whole once touched, and the unused end of each
    // lane's last block would then weigh on the run's peak; the blocks of 2 MiB already keep the
    // number of blocks small.
    return std::malloc(size);
}

// Remembers the arena in force so that these objects can nest; they must end in the reverse order
// of their creation.
NetlistModelArena::NetlistModelArena() : previous_(g_modelArena)
{
    // From here on the Create functions take their records from arena_. The pointer is one global
    // for the process, not one per thread.
    g_modelArena = &arena_;
}

NetlistModelArena::~NetlistModelArena()
{
    // Runs before the member arena_ is destroyed, so no new record can come from an arena that is
    // going. Records made in it end with it.
    g_modelArena = previous_;
}

// Null when no NetlistModelArena is alive and the records come from the general heap.
NetlistArena *NetlistModelArena::Current()
{
    return g_modelArena;
}
