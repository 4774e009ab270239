// Netlist model: record blocks, list operations, node equality and the searches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "netconv/converter_messages.h"
#include "netconv/netlist_model.h"
#include "netconv/record_index.h"

namespace {

std::vector<std::string> nodeKeys(const NetlistNet *net)
{
    std::vector<std::string> keys;
    for (const NetlistNode *n = net->nodes; n; n = n->next)
        keys.push_back(std::string(n->reference) + "." + n->pinName + "." + n->pinNumber);
    return keys;
}

} // namespace

TEST(NetlistModel, DeviceIsOneBlockWithItsStringsBehindTheRecord)
{
    NetlistDevice *empty = CreateDevice("", "", "", "", "", "");
    ASSERT_NE(empty, nullptr);
    char *strings = reinterpret_cast<char *>(empty + 1);
    const std::vector<char *> fields = {empty->reference, empty->value, empty->type,
                                        empty->spare1,    empty->part,  empty->spare2};
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i], strings + i) << i; // six terminators right behind the record
    EXPECT_EQ(empty->pins, nullptr);
    EXPECT_EQ(empty->next, nullptr);
    DestroyDevice(empty);

    NetlistDevice *device = CreateDevice("R1", "10k", nullptr, "", "R", "x");
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->reference, "R1");
    EXPECT_EQ(device->value, device->reference + 3);
    EXPECT_STREQ(device->type, ""); // null texts become empty strings
    EXPECT_STREQ(device->part, "R");
    EXPECT_STREQ(device->spare2, "x");
    device->pins = CreatePinList();
    AddPinToPinList(device->pins, CreatePin("A", "1", NETLIST_DIR_INPUT));
    DestroyDevice(device); // frees the pins and their header too (the leak check sees it)
}

TEST(NetlistModel, DeviceListAddSearchAndDestroy)
{
    NetlistListHeader *list = CreateDevList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DeviceInDeviceList(list, "R1"), nullptr);
    NetlistDevice *stray = CreateDevice("X", "", "", "", "", "");
    EXPECT_EQ(AddDeviceToDeviceList(nullptr, stray), nullptr) << "null list";
    DestroyDevice(stray);
    EXPECT_EQ(AddDeviceToDeviceList(list, nullptr), list);
    EXPECT_EQ(list->count, 0);
    NetlistDevice *r1 = CreateDevice("R1", "1k", "", "", "", "");
    NetlistDevice *r2 = CreateDevice("R2", "2k", "", "", "", "");
    NetlistDevice *r1b = CreateDevice("R1", "3k", "", "", "", "");
    for (NetlistDevice *d : {r1, r2, r1b})
        AddDeviceToDeviceList(list, d);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->head, r1);
    EXPECT_EQ(list->tail, r1b);
    EXPECT_EQ(DeviceInDeviceList(list, "R1"), r1) << "the first in list order";
    EXPECT_EQ(DeviceInDeviceList(list, "r1"), nullptr) << "letter case counts";
    list->count = 1; // a count smaller than the chain bounds the walk
    EXPECT_EQ(DeviceInDeviceList(list, "R2"), nullptr);
    list->count = 3;
    EXPECT_EQ(DestroyDeviceListStruct(list), nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);

    NetlistListHeader untouched{5, nullptr, reinterpret_cast<void *>(0x10)};
    DestroyDeviceListStruct(&untouched); // empty head: nothing changes
    EXPECT_EQ(untouched.count, 5);
    EXPECT_EQ(untouched.tail, reinterpret_cast<void *>(0x10));
    std::free(list);
}

TEST(NetlistModel, PinListCountsAndStopsAtTheChainEnd)
{
    NetlistListHeader *pins = CreatePinList();
    EXPECT_EQ(AddPinToPinList(pins, nullptr), 0);
    NetlistPin *stray = CreatePin("x", "9", 0);
    EXPECT_EQ(AddPinToPinList(nullptr, stray), 0) << "the pin stays the caller's";
    DestroyPin(stray);
    EXPECT_EQ(AddPinToPinList(pins, CreatePin("A", "1", 1)), 1);
    EXPECT_EQ(AddPinToPinList(pins, CreatePin("B", "2", 3)), 2);
    EXPECT_STREQ(static_cast<NetlistPin *>(pins->tail)->name, "B");
    pins->count = 10; // more than the chain holds: the free stops at the null link
    DestroyPinList(pins);
    EXPECT_EQ(pins->count, 0);
    EXPECT_EQ(pins->head, nullptr);
    std::free(pins);
}

TEST(NetlistModel, NetAddNodeKeepsOneOfEqualNodes)
{
    NetlistNet *net = CreateNet("N1", nullptr, "");
    NetlistNode *first = CreateNode("U1", "A", "1", NETLIST_DIR_INPUT);
    EXPECT_EQ(NetAddNode(net, first), first);
    NetlistNode *equal = CreateNode("U1", "A", "1", NETLIST_DIR_OUTPUT); // other direction, still equal
    EXPECT_EQ(NetAddNode(net, equal), equal);
    EXPECT_EQ(nodeKeys(net), std::vector<std::string>{"U1.A.1"});
    EXPECT_EQ(net->nodes->direction, NETLIST_DIR_INPUT);
    DestroyNode(equal); // not linked: still the caller's
    NetlistNode *caseOnly = CreateNode("u1", "A", "1", 0);
    EXPECT_TRUE(NetAddNodeLinked(net, caseOnly));
    EXPECT_EQ(NetAddNode(nullptr, first), nullptr);
    EXPECT_EQ(NetAddNode(net, nullptr), nullptr);
    EXPECT_EQ(nodeKeys(net), (std::vector<std::string>{"U1.A.1", "u1.A.1"}));
    DestroyNet(net);
}

TEST(NetlistModel, LongNodeChainsKeepOrderAndFindEveryRepetition)
{
    NetlistNet *net = CreateNet("GND", nullptr, "");
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 100; ++i) {
            const std::string ref = "C" + std::to_string(i);
            NetlistNode *node = CreateNode(ref.c_str(), "~", "2", 0);
            const bool linked = NetAddNodeLinked(net, node);
            EXPECT_EQ(linked, round == 0) << ref;
            if (linked)
                expected.push_back(ref + ".~.2");
            else
                DestroyNode(node);
        }
    // a node linked by hand behind the last one is seen by the next offer
    NetlistNode *last = net->nodes;
    while (last->next)
        last = last->next;
    last->next = CreateNode("X1", "", "7", 0);
    expected.push_back("X1..7");
    NetlistNode *again = CreateNode("X1", "", "7", 0);
    EXPECT_FALSE(NetAddNodeLinked(net, again));
    DestroyNode(again);
    NetlistNode *fresh = CreateNode("X2", "", "7", 0);
    EXPECT_TRUE(NetAddNodeLinked(net, fresh));
    expected.push_back("X2..7");
    EXPECT_EQ(nodeKeys(net), expected);
    DestroyNet(net);
}

// Records found by their names in tables of any size: names alike in their first eight bytes or all
// but their last, shorter and longer than the one looked for, an empty name; each is found as the
// first record of its name, and a name that no record has is not found.
TEST(RecordIndexes, NamesAreFoundByTheirWholeText)
{
    const std::vector<std::string> names = {"",         "N",         "N1",        "NET0001",  "NET00012", "NET000123",
                                            "NET0001234", "NET00012345", "NET00012346", "U1",       "U10",
                                            "/sheet/clock_a", "/sheet/clock_b", "/sheet/clock",  "/sheet/clock_ab"};
    for (const size_t reserved : {size_t{0}, size_t{5}, size_t{13}, size_t{100}}) {
        SCOPED_TRACE(reserved);
        std::vector<NetlistNet> nets(names.size() * 2);
        std::vector<std::string> texts(nets.size());
        netconv::NamedRecords<NetlistNet, &NetlistNet::name> byName;
        std::map<std::string, NetlistNet *> firstOf;
        // every name twice, the second record refused by its name
        for (size_t i = 0; i < nets.size(); ++i) {
            texts[i] = names[(i * 7) % names.size()];
            nets[i].name = texts[i].data();
            const bool added = byName.add(&nets[i]);
            EXPECT_EQ(added, firstOf.emplace(texts[i], &nets[i]).second) << texts[i];
        }
        for (const std::string &name : names)
            EXPECT_EQ(byName.find(name), firstOf[name]) << name;
        for (const char *absent : {"NET000", "NET0001X", "NET00012345X", "NET000123456", "/sheet/clock_", "u1"}) {
            ASSERT_EQ(firstOf.count(absent), 0u) << absent;
            EXPECT_EQ(byName.find(absent), nullptr) << absent;
        }
    }
    // an index reserved for a number of records that is no power of two takes more as it grows
    for (const size_t reserved : {size_t{1}, size_t{17}, size_t{1000}}) {
        netconv::RecordIndex index;
        index.reserve(reserved);
        for (uint32_t n = 0; n < 3000; ++n)
            ASSERT_EQ(index.findOrAdd(netconv::hashText(std::to_string(n)), n, [](uint32_t) { return false; }),
                      netconv::RecordIndex::kNone);
        for (uint32_t n = 0; n < 3000; ++n)
            ASSERT_EQ(index.find(netconv::hashText(std::to_string(n)), [&](uint32_t r) { return r == n; }), n);
        EXPECT_EQ(index.size(), 3000u);
    }
}

namespace {

// Blocks for an arena that has room for `g_blocksLeft` more of them.
int g_blocksLeft = 0;
void *countedBlock(size_t size)
{
    if (g_blocksLeft <= 0)
        return nullptr;
    --g_blocksLeft;
    return std::malloc(size);
}

} // namespace

// A text pool keeps each text once: the same bytes give the same address however often and late
// they come (past the table's growth), texts alike but for a byte or their length stay apart, the
// empty text is the arena's. A text there was no room for gives null and is kept once when it comes
// again with room.
TEST(NetlistModel, TextPoolKeepsEachTextOnce)
{
    g_blocksLeft = 1000;
    NetlistArena arena(countedBlock, std::free, 256);
    TextPool pool(arena);
    std::map<std::string, const char *> first;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 500; ++i) {
            const std::string text = (i % 2 ? "P" : "PIN_") + std::to_string(i % 250) + (i % 3 ? "" : "x");
            const char *kept = pool.Intern(text.data(), text.size());
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(std::string(kept), text);
            const auto [at, made] = first.emplace(text, kept);
            EXPECT_EQ(at->second, kept) << text;
        }
    EXPECT_EQ(pool.Intern("", 0), NetlistArena::EmptyText());
    EXPECT_NE(pool.Intern("AB", 2), pool.Intern("AB\0", 3));
    EXPECT_NE(pool.Intern("AB", 2), pool.Intern("ABC", 2 + 1));

    g_blocksLeft = 0;
    std::string longText(300, 'z'); // needs a block of its own
    EXPECT_EQ(pool.Intern(longText.data(), longText.size()), nullptr);
    EXPECT_EQ(pool.Intern(longText.data(), longText.size()), nullptr);
    EXPECT_EQ(pool.Intern("P7", 2), first.at("P7")); // what is kept is still found
    g_blocksLeft = 10;
    const char *kept = pool.Intern(longText.data(), longText.size());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept), longText);
    EXPECT_EQ(pool.Intern(longText.data(), longText.size()), kept);
}

// Nodes whose texts are kept once each, offered to chains of every length around the one that gets
// an index: compared by the addresses of their texts they are kept and refused as the comparison
// of the texts keeps and refuses them, also when the two comparisons take turns on one net (an
// index made for one is not taken by the other).
TEST(NetlistModel, NodesOfKeptTextsAreComparedByAddressAsByText)
{
    NetlistArena arena;
    TextPool texts(arena);
    const auto kept = [&](const std::string &text) { return texts.Intern(text.data(), text.size()); };
    for (int length = 1; length <= 40; length += 3) {
        for (int turns = 0; turns < 3; ++turns) {
            SCOPED_TRACE("length " + std::to_string(length) + " turns " + std::to_string(turns));
            NetlistNet *byText = arena.CreateNet("T", nullptr, "");
            NetlistNet *byAddress = arena.CreateNet("A", nullptr, "");
            for (int i = 0; i < length * 3; ++i) {
                // references and pins that come again, in another order
                const int k = i < length ? i : (i * 7 + i / length) % length;
                char *reference = kept("U" + std::to_string(k % 5));
                char *pin = kept(std::to_string(k % 7));
                char *name = kept(k % 3 ? "" : "A");
                NetlistNode *a = arena.NodeSharing(reference, name, pin, 0);
                NetlistNode *b = arena.NodeSharing(reference, name, pin, 0);
                const bool address = turns == 0 || (turns == 2 && i % 4 != 0);
                EXPECT_EQ(address ? NetAddNodeLinkedByAddress(byAddress, a) : NetAddNodeLinked(byAddress, a),
                          NetAddNodeLinked(byText, b))
                    << i;
            }
            EXPECT_EQ(nodeKeys(byAddress), nodeKeys(byText));
        }
    }
}

// A run's records in a model arena: the Create and Destroy operations build and empty the lists as
// on the heap, the room of a node destroyed right after it was made serves the next node, and the
// arena takes everything when it goes. Chains of every length around the one that gets an index
// keep one of each node, whichever place the repetition comes from.
TEST(NetlistModel, ModelArenaRunBuildsTheListsAsTheHeapDoes)
{
    const auto build = [](NetlistListHeader *devices, NetlistListHeader *nets) {
        NetlistDevice *device = CreateDevice("U1", "IC", "", "", "", "");
        device->pins = CreatePinList();
        AddPinToPinList(device->pins, CreatePin("A", "1", NETLIST_DIR_INPUT));
        AddDeviceToDeviceList(devices, device);
        std::vector<std::vector<std::string>> keys;
        for (int length = 1; length <= 40; length += 3) {
            NetlistNet *net = CreateNet(("N" + std::to_string(length)).c_str(), nullptr, "");
            AddNetToNetList(nets, net);
            std::vector<std::string> expected;
            for (int i = 0; i < length * 2; ++i) {
                // pins 0 to length - 1, then each of them again in another order
                const int number = i < length ? i : (i * 7) % length;
                const std::string pin = std::to_string(number);
                NetlistNode *node = CreateNode("U1", "", pin.c_str(), 0);
                const bool linked = NetAddNodeLinked(net, node);
                EXPECT_EQ(linked, i < length) << length << " " << i;
                if (linked)
                    expected.push_back("U1.." + pin);
                else
                    DestroyNode(node);
            }
            EXPECT_EQ(nodeKeys(net), expected);
            keys.push_back(nodeKeys(net));
        }
        return keys;
    };
    NetlistListHeader heapDevices{}, heapNets{};
    const auto onHeap = build(&heapDevices, &heapNets);
    DestroyDeviceListStruct(&heapDevices);
    DestroyNetListStruct(&heapNets);
    {
        NetlistModelArena arena;
        NetlistListHeader devices{}, nets{};
        EXPECT_EQ(build(&devices, &nets), onHeap);
        NetlistNode *made = CreateNode("R9", "", "1", 0);
        DestroyNode(made);
        EXPECT_EQ(CreateNode("R9", "", "2", 0), made) << "the room of the last record serves the next";
        DestroyDeviceListStruct(&devices);
        DestroyNetListStruct(&nets);
        EXPECT_EQ(devices.head, nullptr);
        EXPECT_EQ(nets.count, 0);
    }
    NetlistNode *heap = CreateNode("R1", "", "1", 0); // the heap again once the arena is gone
    DestroyNode(heap);
}

// Records from an arena are laid out as the heap's (a converter's writer reads both alike); the room
// of a node that was not linked serves the next node; releasing empties the lists and frees the
// devices' pin lists, which stay on the general heap.
TEST(NetlistModel, ArenaRecordsAreLaidOutAsHeapRecordsAndReleasedWhole)
{
    NetlistArena arena;
    NetlistListHeader *devices = CreateDevList();
    NetlistListHeader *nets = CreateDevList();
    NetlistDevice *device = arena.CreateDevice("R1", "10k", nullptr, "", "R", "x");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->reference, reinterpret_cast<char *>(device + 1));
    EXPECT_EQ(device->value, device->reference + 3);
    EXPECT_STREQ(device->type, "");
    EXPECT_STREQ(device->spare2, "x");
    EXPECT_EQ(device->pins, nullptr);
    device->pins = CreatePinList();
    AddPinToPinList(device->pins, CreatePin("A", "1", NETLIST_DIR_INPUT));
    AddDeviceToDeviceList(devices, device);

    static const char kType[] = "POWER";
    NetlistNet *net = arena.CreateNet("GND", kType, nullptr);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->type, kType);
    EXPECT_STREQ(net->extra, "");
    EXPECT_EQ(net->nodes, nullptr);
    AddNetToNetList(nets, net);
    // Every node offered twice, past the length at which the chain gets its index: the repeat is
    // given back, and the next node takes its room.
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        const std::string ref = "C" + std::to_string(i % 10 == 9 ? i - 1 : i); // some refs come again
        NetlistNode *node = arena.CreateNode(ref.c_str(), "~", std::to_string(i).c_str(), NETLIST_DIR_OTHER);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->next, nullptr);
        ASSERT_TRUE(NetAddNodeLinked(net, node)) << i;
        expected.push_back(ref + ".~." + std::to_string(i));
        NetlistNode *repeat = arena.CreateNode(ref.c_str(), "~", std::to_string(i).c_str(), NETLIST_DIR_INPUT);
        EXPECT_FALSE(NetAddNodeLinked(net, repeat)) << i;
        arena.GiveBack(repeat);
        NetlistNode *probe = arena.CreateNode("P", "", "", 0);
        EXPECT_EQ(probe, repeat) << "the room given back serves the next node";
        arena.GiveBack(probe);
    }
    EXPECT_EQ(nodeKeys(net), expected);
    NetlistNode *kept = arena.CreateNode("K", "", "1", 0);
    NetlistNode *after = arena.CreateNode("L", "", "2", 0);
    arena.GiveBack(kept); // not the last record: its room stays taken
    NetlistNode *next = arena.CreateNode("M", "", "3", 0);
    EXPECT_NE(next, kept);
    EXPECT_STREQ(kept->reference, "K");
    EXPECT_STREQ(after->pinNumber, "2");

    arena.ReleaseDevices(devices); // the pin list goes back to the heap (the leak check sees it)
    arena.ReleaseNets(nets);
    EXPECT_EQ(devices->count, 0);
    EXPECT_EQ(devices->head, nullptr);
    EXPECT_EQ(nets->count, 0);
    EXPECT_EQ(nets->head, nullptr);
    std::free(devices);
    std::free(nets);
}

TEST(NetlistModel, NetSearches)
{
    NetlistListHeader *nets = CreateDevList();
    static const char kType[] = "POWER";
    NetlistNet *a = CreateNet("A", kType, "extra");
    NetlistNet *b = CreateNet("B", nullptr, "");
    NetlistNet *a2 = CreateNet("A", nullptr, "");
    EXPECT_EQ(a->type, kType) << "the type is stored, not copied";
    EXPECT_STREQ(a->extra, "extra");
    EXPECT_EQ(AddNetToNetList(nets, a), 1);
    EXPECT_EQ(AddNetToNetList(nets, b), 2);
    EXPECT_EQ(AddNetToNetList(nets, a2), 3);
    EXPECT_EQ(AddNetToNetList(nets, nullptr), 0);
    EXPECT_EQ(NetInNetList(nets, "A"), a);
    EXPECT_EQ(NetInNetList(nets, "a"), nullptr);
    EXPECT_EQ(NetInNetList(nets, nullptr), nullptr);
    NetAddNode(a, CreateNode("U1", "A", "1", 0));
    NetAddNode(b, CreateNode("U1", "3", "", 0));
    NetAddNode(b, CreateNode("U2", "B", "1", 0));

    struct Case {
        const char *reference, *pinName, *pinNumber;
        NetlistNet *expected;
    };
    const Case cases[] = {
        {"U1", nullptr, "1", a},  // by number
        {"U1", "3", "", b},       // empty number: by name only
        {"U1", "A", "", a},       // by name, whatever number the node has
        {"U1", "", "", nullptr},  // both empty: nothing matches
        {"U2", "x", "1", b},      // the number decides, not the name
        {"U3", "B", "1", nullptr},
        {nullptr, "A", "1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.reference ? c.reference : "(null)") + " " + (c.pinName ? c.pinName : "(null)") +
                     " " + c.pinNumber);
        EXPECT_EQ(NodeInNetList(nets, c.reference, c.pinName, c.pinNumber), c.expected);
    }
    EXPECT_EQ(DestroyNetListStruct(nets), nullptr);
    EXPECT_EQ(nets->count, 0);
    std::free(nets);
}

TEST(NetlistModel, TracesAreDebugLines)
{
    testing::internal::CaptureStdout();
    NetlistDevice *quiet = CreateDevice("R9", "1k", "", "", "", "");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    SetConverterDebug(1);
    testing::internal::CaptureStdout();
    NetlistDevice *device = CreateDevice("R1", "10k", "T", "", "", "");
    NetlistPin *pin = CreatePin("A", "1", 3);
    NetlistNode *node = CreateNode("R1", "A", "1", 0);
    NetlistNet *net = CreateNet("N", nullptr, "");
    DestroyDevice(device);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Debug,   - Line:1  -Create Device:R1, 10k, T\n"
              "Debug,   - Line:1  -Create Pin:[A 1 3]\n"
              "Debug,   - Line:1  -Create Node:[R1 A 1]\n"
              "Debug,   - Line:1  -CreateNet:[N]\n"
              "Debug,   - Line:1  -Destroying Device:R1\n");
    SetConverterDebug(0);
    DestroyPin(pin);
    DestroyNode(node);
    DestroyNet(net);
    DestroyDevice(quiet);
}
