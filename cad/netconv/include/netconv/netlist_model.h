/* Netlist model of the netlist converters: the converter context handed to a KXL writer library, the
 * device, pin, net and node records, and the operations that build, search and free them.
 *
 * The records cross library boundaries (the writer library reads them), so their field order is
 * fixed; the static assertions below hold the native 64-bit layout. Every device, pin, node and net
 * is one heap block: the record followed by copies of its strings, so one free releases both. */
#ifndef QV_NETCONV_NETLIST_MODEL_H
#define QV_NETCONV_NETLIST_MODEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of ConverterContext. */
#define CONVERTER_FLAG_CSV_PATH 0x400u          /* csvPath is valid */
#define CONVERTER_FLAG_EDIF_LIBRARY 0x10000u    /* set by the EDIF converter library */
#define CONVERTER_FLAG_DESCRIPTION 0x20000u     /* descriptionAttribute is valid */
#define CONVERTER_FLAG_CONSOLE 0x10000000u      /* set by the console converters */

/* Pin and node directions. */
#define NETLIST_DIR_OTHER 0
#define NETLIST_DIR_INPUT 1
#define NETLIST_DIR_OUTPUT 2
#define NETLIST_DIR_BIDIRECTIONAL 3

/* Head and tail of a device, pin or net list; the links run through each record's next field. */
typedef struct NetlistListHeader {
    int32_t count;
    void *head;
    void *tail;
} NetlistListHeader;

typedef struct NetlistPin {
    char *name;
    char *number;
    int32_t direction;
    struct NetlistPin *next;
} NetlistPin;

typedef struct NetlistDevice {
    char *reference;
    char *value;
    char *type;
    char *spare1;
    char *part;
    char *spare2;
    NetlistListHeader *pins; /* null until a reader attaches a pin list */
    struct NetlistDevice *next;
} NetlistDevice;

typedef struct NetlistNode {
    char *reference; /* the device reference */
    char *pinName;
    char *pinNumber;
    int32_t direction;
    /* the 4 bytes after direction hold the node's device word (NetlistNodeDevice) */
    struct NetlistNode *next;
} NetlistNode;

typedef struct NetlistNet {
    char *name;
    const char *type; /* stored as given, not copied; the console readers pass null */
    NetlistNode *nodes; /* first node of the chain (no header) */
    char *extra;
    struct NetlistNet *next;
} NetlistNet;

/* The record a converter fills and hands to the writer library. It owns nothing: its texts and lists
 * belong to whoever filled it. */
typedef struct ConverterContext {
    uint32_t flags;
    const char *inputPath;
    void *reserved8[2];
    const char *csvPath;
    const char *descriptionAttribute;
    void *reserved24;
    const char *outputPath;
    void *reserved32[2];
    const char *toolName;
    const char *years;
    const char *version;
    const char *date;
    const char *origin; /* always "UNKNOWN" */
    int32_t originNumber; /* always 0 */
    NetlistListHeader *devices;
    NetlistListHeader *nets;
    int32_t deviceCount;
    int32_t netCount;
    int32_t reserved80[3];
} ConverterContext;

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define QV_NC_ASSERT(c, m) static_assert(c, m)
#else
#define QV_NC_ASSERT(c, m) _Static_assert(c, m)
#endif
QV_NC_ASSERT(sizeof(NetlistListHeader) == 24, "NetlistListHeader layout");
QV_NC_ASSERT(offsetof(NetlistListHeader, head) == 8 && offsetof(NetlistListHeader, tail) == 16, "list header");
QV_NC_ASSERT(sizeof(NetlistPin) == 32 && offsetof(NetlistPin, direction) == 16 && offsetof(NetlistPin, next) == 24,
             "NetlistPin layout");
QV_NC_ASSERT(sizeof(NetlistDevice) == 64 && offsetof(NetlistDevice, part) == 32 && offsetof(NetlistDevice, pins) == 48 &&
                 offsetof(NetlistDevice, next) == 56,
             "NetlistDevice layout");
QV_NC_ASSERT(sizeof(NetlistNode) == 40 && offsetof(NetlistNode, direction) == 24 && offsetof(NetlistNode, next) == 32,
             "NetlistNode layout");
QV_NC_ASSERT(offsetof(NetlistNode, next) - offsetof(NetlistNode, direction) == 8, "room for the device word");
QV_NC_ASSERT(sizeof(NetlistNet) == 40 && offsetof(NetlistNet, nodes) == 16 && offsetof(NetlistNet, extra) == 24 &&
                 offsetof(NetlistNet, next) == 32,
             "NetlistNet layout");
QV_NC_ASSERT(offsetof(ConverterContext, inputPath) == 8 && offsetof(ConverterContext, csvPath) == 32 &&
                 offsetof(ConverterContext, descriptionAttribute) == 40 &&
                 offsetof(ConverterContext, outputPath) == 56 && offsetof(ConverterContext, toolName) == 80 &&
                 offsetof(ConverterContext, years) == 88 && offsetof(ConverterContext, version) == 96 &&
                 offsetof(ConverterContext, date) == 104 && offsetof(ConverterContext, origin) == 112 &&
                 offsetof(ConverterContext, originNumber) == 120 && offsetof(ConverterContext, devices) == 128 &&
                 offsetof(ConverterContext, nets) == 136 && offsetof(ConverterContext, deviceCount) == 144 &&
                 offsetof(ConverterContext, netCount) == 148 && sizeof(ConverterContext) == 168,
             "ConverterContext layout");
#undef QV_NC_ASSERT
#endif

/* The model operations have default visibility so that a library presenting them (the writer proxy)
 * can export them by name; a shared library that links this model lists its exports explicitly. */
#define NETCONV_MODEL_API __attribute__((visibility("default")))

/* ---- Devices ---- */
NETCONV_MODEL_API NetlistListHeader *CreateDevList(void);
NETCONV_MODEL_API NetlistDevice *CreateDevice(const char *reference, const char *value, const char *type,
                                              const char *spare1, const char *part, const char *spare2);
NETCONV_MODEL_API void DestroyDevice(NetlistDevice *device);
NETCONV_MODEL_API NetlistListHeader *AddDeviceToDeviceList(NetlistListHeader *list, NetlistDevice *device);
NETCONV_MODEL_API NetlistDevice *DeviceInDeviceList(NetlistListHeader *list, const char *reference);
NETCONV_MODEL_API NetlistListHeader *DestroyDeviceListStruct(NetlistListHeader *list);

/* ---- Pins ---- */
NETCONV_MODEL_API NetlistPin *CreatePin(const char *name, const char *number, int32_t direction);
NETCONV_MODEL_API NetlistListHeader *CreatePinList(void);
NETCONV_MODEL_API int32_t AddPinToPinList(NetlistListHeader *list, NetlistPin *pin);
NETCONV_MODEL_API void DestroyPinList(NetlistListHeader *list);
NETCONV_MODEL_API void DestroyPin(void *record);
NETCONV_MODEL_API void DestroyNode(void *record);

/* ---- Nodes and nets ---- */
NETCONV_MODEL_API NetlistNode *CreateNode(const char *reference, const char *pinName, const char *pinNumber,
                                          int32_t direction);
NETCONV_MODEL_API void DestroyNodeList(NetlistNode *first);
NETCONV_MODEL_API NetlistNet *CreateNet(const char *name, const char *type, const char *extra);
NETCONV_MODEL_API void DestroyNet(NetlistNet *net);
NETCONV_MODEL_API int32_t AddNetToNetList(NetlistListHeader *list, NetlistNet *net);
/* Links the node at the end of the net's chain unless an equal node (reference, pin name and pin
 * number) is there already; returns the node either way (null when an argument is null). A node
 * that was not linked stays the caller's. */
NETCONV_MODEL_API NetlistNode *NetAddNode(NetlistNet *net, NetlistNode *node);
NETCONV_MODEL_API NetlistNet *NetInNetList(NetlistListHeader *list, const char *name);
NETCONV_MODEL_API NetlistNet *NodeInNetList(NetlistListHeader *list, const char *reference, const char *pinName,
                                            const char *pinNumber);
NETCONV_MODEL_API NetlistListHeader *DestroyNetListStruct(NetlistListHeader *list);

#ifdef __cplusplus
}

/* A node's device word: the number + 1 of the device, in its device list, whose reference text the
 * node holds (the same text, not a copy), or 0 when that is not known. It lies in the 4 bytes the
 * layout leaves between direction and next, so the record stays what it is and no field changes.
 * The model's makers set it (0 unless given). A node made elsewhere may hold anything there, so a
 * writer takes the word as a hint, checked against the device it names; the KXL writer keeps its
 * own figure there once it has read the word. */
#include <cstring>
inline uint32_t NetlistNodeDevice(const NetlistNode *node)
{
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const char *>(node) + offsetof(NetlistNode, direction) + 4, 4);
    return word;
}
inline void SetNetlistNodeDevice(NetlistNode *node, uint32_t word)
{
    std::memcpy(reinterpret_cast<char *>(node) + offsetof(NetlistNode, direction) + 4, &word, 4);
}

/* For C++ callers of the model: NetAddNode that tells whether the node was linked (true) or an equal
 * node was there already (false; the caller still owns the node). */
bool NetAddNodeLinked(NetlistNet *net, NetlistNode *node);
/* The same for a net whose nodes hold texts kept once each (a reader's TextPool and device
 * references), so that two texts are equal exactly when their addresses are: the nodes are compared
 * by those addresses, without reading the texts. */
bool NetAddNodeLinkedByAddress(NetlistNet *net, NetlistNode *node);
/* Frees the side indexes that NetAddNode keeps of long node chains (made again when such a chain
 * grows): lists that are complete need them no more. */
void ReleaseNodeChainIndexes();

#include <cstdlib>
#include <vector>

#include "netconv/record_index.h"

/* Devices, nets and nodes of a netlist that is built whole and freed whole: the records (each with
 * its texts, as from CreateDevice, CreateNet and CreateNode) are carved one after another out of
 * blocks of 64 KiB, and the arena frees the blocks when it goes. A million nodes then cost neither a
 * heap call nor a header each, and their memory is not freed record by record. The blocks stay below
 * the size the heap maps fresh from the system, so they reuse room that earlier work freed. Records made here
 * never go to DestroyDevice, DestroyNet, DestroyNode, DestroyNodeList or free: ReleaseDevices and
 * ReleaseNets empty their lists (the pin lists of devices are the general heap's and are freed
 * there), and they are called before the arena goes.
 *
 * Records whose texts are shared (the *Sharing makers) hold the texts they are given, not copies:
 * texts kept here (KeepText, or a TextPool over the arena) or static ones, which live as long as the
 * records and which nothing frees or writes through. A reader that makes many records of one text
 * (the nodes of one device, the pins numbered "1") keeps it once. Those records and the texts lie in
 * blocks apart from the records with their own copies: nodes, other records, texts. */
class NetlistArena {
public:
    /* Blocks come from the general heap, or from the given pair of calls (an allocation that
     * answers null when there is no memory, and its release); a block is at most 64 KiB unless
     * one record needs more. */
    typedef void *(*BlockAllocate)(size_t size);
    typedef void (*BlockRelease)(void *block);
    NetlistArena() = default;
    NetlistArena(BlockAllocate allocate, BlockRelease release) : m_allocate(allocate), m_release(release) {}
    /* The same with blocks of `blockBytes` (header included) in place of 64 KiB. */
    NetlistArena(BlockAllocate allocate, BlockRelease release, size_t blockBytes)
        : m_allocate(allocate), m_release(release),
          m_blockRoom(blockBytes > sizeof(Block) + 64 ? blockBytes - sizeof(Block) : kBlockRoom)
    {
    }
    /* Blocks that start at `firstBytes` and double with each new block of a lane up to `blockBytes`
     * (headers included), so that a small netlist takes little and a large one few blocks. */
    NetlistArena(BlockAllocate allocate, BlockRelease release, size_t firstBytes, size_t blockBytes)
        : NetlistArena(allocate, release, blockBytes)
    {
        m_firstRoom = firstBytes > sizeof(Block) + 64 ? firstBytes - sizeof(Block) : m_blockRoom;
        if (m_firstRoom > m_blockRoom)
            m_firstRoom = m_blockRoom;
    }
    ~NetlistArena();
    NetlistArena(const NetlistArena &) = delete;
    NetlistArena &operator=(const NetlistArena &) = delete;

    NetlistDevice *CreateDevice(const char *reference, const char *value, const char *type, const char *spare1,
                                const char *part, const char *spare2)
    {
        return MakeDevice(this, reference, value, type, spare1, part, spare2);
    }
    NetlistNet *CreateNet(const char *name, const char *type, const char *extra)
    {
        return MakeNet(this, name, type, extra);
    }
    NetlistNode *CreateNode(const char *reference, const char *pinName, const char *pinNumber, int32_t direction)
    {
        return MakeNode(this, reference, pinName, pinNumber, direction);
    }
    /* Takes back a record that was not linked (a node NetAddNodeLinked said false to), when it is
     * the record made last, so that its room serves the next one. */
    void GiveBack(void *record);
    /* Empty the lists of records made here (the nets' node chains with them). */
    void ReleaseNets(NetlistListHeader *nets);
    void ReleaseDevices(NetlistListHeader *devices);

    /* Room for one record, aligned to 8; null when there is none. */
    void *Allocate(size_t size);

    /* A copy of the text (`length` bytes, a NUL added) among the arena's texts; null when there is
     * no room. */
    char *KeepText(const char *text, size_t length);
    /* Records that hold the texts as given (null as the empty text), with the debug lines of the
     * Create operations; null after "Out of memory." when there is no room. */
    NetlistDevice *DeviceSharing(char *reference, char *value, char *type, char *spare1, char *part, char *spare2);
    NetlistNet *NetSharing(char *name, const char *type, char *extra);
    /* `device`: the node's device word (NetlistNodeDevice). */
    NetlistNode *NodeSharing(char *reference, char *pinName, char *pinNumber, int32_t direction,
                             uint32_t device = 0);
    /* The empty text that shared records hold for an empty field. */
    static char *EmptyText();
    /* A net of that name, kept here, whose other texts are the empty text (as a reader's nets); null
     * after "Out of memory." when there is no room. */
    NetlistNet *NamedNet(const char *name, size_t length);
    /* Links a node made here at the end of the net's chain unless an equal node is there, and then
     * takes the node back (it must be the one made last). Nodes are compared by the addresses of
     * their texts while every text of the nets is kept once (`byAddress`), else by the texts. True
     * when the node was linked. */
    bool LinkNode(NetlistNet *net, NetlistNode *node, bool byAddress);

    /* The model's record makers, in the arena or (null) on the general heap. */
    static NetlistDevice *MakeDevice(NetlistArena *arena, const char *reference, const char *value, const char *type,
                                     const char *spare1, const char *part, const char *spare2);
    static NetlistNet *MakeNet(NetlistArena *arena, const char *name, const char *type, const char *extra);
    static NetlistNode *MakeNode(NetlistArena *arena, const char *reference, const char *pinName,
                                 const char *pinNumber, int32_t direction);

private:
    struct Block {
        Block *next;
        void *spare; /* the header takes 16 bytes, so that the first record is aligned as malloc aligns */
    };
    /* A run of blocks that records of one kind are carved from. */
    struct Lane {
        Block *blocks = nullptr;
        char *next = nullptr;
        char *end = nullptr;
        char *last = nullptr;
        size_t room = 0; /* of its last block */
    };
    static constexpr size_t kAlign = 8;
    static constexpr size_t kBlockRoom = (size_t{64} << 10) - sizeof(Block) - 64;
    void *AllocateIn(Lane &lane, size_t size, size_t align);
    void Release(Lane &lane);

    BlockAllocate m_allocate = std::malloc;
    BlockRelease m_release = std::free;
    size_t m_blockRoom = kBlockRoom;
    size_t m_firstRoom = 0; /* 0: every block m_blockRoom */
    Lane m_records; /* records with their own copies (the Create and Make operations) */
    Lane m_shared;  /* devices and nets that share their texts */
    Lane m_nodes;   /* nodes that share their texts */
    Lane m_texts;   /* kept texts, one after another */
};

/* Texts kept once in an arena and found again by their bytes: a reader's pin numbers, part values,
 * the references of its devices. The empty text is the arena's EmptyText(). */
class TextPool {
public:
    explicit TextPool(NetlistArena &arena) : m_arena(arena) {}
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;
    /* The kept text equal to `text` (`length` bytes), kept now when it is new; null when there is no
     * room. */
    char *Intern(const char *text, size_t length);

private:
    struct Kept {
        char *text; /* null: there was no room for it, and no key equals it */
        uint32_t length;
    };
    NetlistArena &m_arena;
    std::vector<Kept> m_kept;
    netconv::RecordIndex m_index;
};

/* While an object of this class lives, the records the model's Create operations make (devices,
 * pins, nodes, nets) are carved out of an arena of its own, and the Destroy operations leave their
 * memory to it (they still empty the lists and free the pin list headers, which stay on the heap):
 * the records of a whole run are released at once, when the object goes, instead of one by one. A
 * console converter keeps one for its run. Records made while it lives are destroyed, or left,
 * before it goes and are never passed to free; records made before it must not be destroyed while
 * it lives. */
class NetlistModelArena {
public:
    NetlistModelArena();
    ~NetlistModelArena();
    NetlistModelArena(const NetlistModelArena &) = delete;
    NetlistModelArena &operator=(const NetlistModelArena &) = delete;

    /* The arena of the model's records now (the innermost NetlistModelArena alive), or null: the
     * records are the general heap's, each with its own texts. A reader that shares texts among
     * its records does so only in an arena. */
    static NetlistArena *Current();

private:
    /* Its blocks start at 32 KiB and double up to 2 MiB: a small netlist then takes little, and one
     * of a million pins some dozens of blocks. */
    static void *GrowingBlock(size_t size);
    NetlistArena arena_{GrowingBlock, std::free, size_t{32} << 10, size_t{2} << 20};
    NetlistArena *previous_;
};
#endif

#endif
