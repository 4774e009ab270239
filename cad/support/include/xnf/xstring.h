// Texts and indexed lists of the CAD export support library.
//
// CString is an 8-bit, NUL-terminated, byte-compared text with its own growth rule (a string never
// shrinks; growth leaves four bytes of slack). A text whose capacity is at most kLocalRoom bytes is
// kept inside the object (most names of a model are that short), a longer one in a pooled buffer:
// either way it reads and grows the same. A text made as a view of another long text reads that
// text's characters until it is first written (see ViewTag). CList is a doubly linked list that is
// walked by index: a cursor kept inside the list makes ascending and descending index loops cost one
// step per element.
// The first node's back link is the last node (the list keeps no pointer of its own to it), and the
// last node's forward link is null.
// Every element kind (object pointers, texts, int32 values, points) uses the same list layout.
#ifndef XNF_XSTRING_H
#define XNF_XSTRING_H

#include <xnf/pool.h>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Xnf {

class CString {
public:
    CString();
    CString(const CString &other, int extra = 0);
    CString(const char *text, int extra = 0);
    explicit CString(int value);
    // A view of the other's text: it reads as a copy would (the same text and capacity) without a
    // buffer of its own, and becomes such a copy when it is first written (any call that hands out a
    // writable pointer included). The other text must outlive the view and keep its characters while
    // it is viewed. A text short enough to be kept in place is copied.
    struct ViewTag {};
    CString(const CString &other, ViewTag);
    ~CString();

    CString &operator=(const CString &other);
    CString &operator=(const char *text);

    // Replaces (append false) or appends (append true); a null text empties the string when
    // replacing and changes nothing when appending.
    void Set(const char *text, bool append);
    void SetInt(int value);

    CString &operator+=(const CString &other);
    CString &operator+=(const char *text);
    CString &operator+=(int value);
    CString &operator+=(char c);

    CString operator+(const char *text) const;
    CString operator+(const CString &other) const;
    CString operator+(int value) const;

    bool operator==(const CString &other) const;
    bool operator==(const char *text) const;
    bool EqualsNoCase(const char *text) const;
    // Three-way comparison; a null text counts as empty. caseSensitive compares unsigned bytes,
    // otherwise letters compare without regard to case.
    int Compare(const char *text, bool caseSensitive) const;

    // Pointer into the buffer for 0 <= index < capacity-1 (past the terminator too); any other index
    // gives the shared NUL character, which callers only read.
    char *operator[](int index);

    // Stores NUL at capacity-1 and returns the buffer: the C-text view, never null.
    char *GetBuffer();
    const char *c_str() const
    {
        if (IsLocal())
            return m_local.text;
        return m_heap.buffer ? m_heap.buffer : "";
    }
    int GetLength() const;
    bool IsEmpty() const { return c_str()[0] == '\0'; }
    void Empty();
    // Lowers the ASCII letters A-Z in place; every other byte stays.
    void MakeLower();
    // Raises the ASCII letters a-z in place; every other byte stays.
    void MakeUpper();
    // Removes the character from the end as often as it stands there; answers how many went.
    int StripTrailing(char c);

    int32_t GetCapacity() const { return IsLocal() ? m_local.capacity : m_heap.capacity; }

    // The largest capacity kept inside the object.
    static constexpr int32_t kLocalRoom = 15;

private:
    static constexpr uint8_t kHeapTag = 0xFF;
    static constexpr uint8_t kViewTag = 0xFE;
    // A capacity above kLocalRoom: the buffer is made on the first write. A view's buffer is the
    // viewed text, which it never writes or frees.
    struct Heap {
        uint8_t tag; // kHeapTag or kViewTag
        int32_t capacity;
        char *buffer;
    };
    // A capacity of at most kLocalRoom: the text is in place (always written, "" at first).
    struct Local {
        uint8_t capacity;
        char text[kLocalRoom];
    };

    bool IsLocal() const { return m_local.capacity <= kLocalRoom; }
    bool IsView() const { return m_local.capacity == kViewTag; }
    bool OwnsBuffer() const { return m_local.capacity == kHeapTag; }
    // The writable buffer (a view becomes a copy first), null only for a long text not yet written.
    char *Data()
    {
        if (IsView())
            Own();
        return IsLocal() ? m_local.text : m_heap.buffer;
    }
    // Turns a view into a copy of the text in a buffer of its own, of the same capacity.
    void Own();
    // Empty text of that capacity (at least 1), in place when it fits.
    void Init(int32_t capacity);
    void Grow(int length, bool keep);

    union {
        Local m_local;
        Heap m_heap;
    };
};
static_assert(sizeof(CString) == 16, "a text takes two words");

CString operator+(const char *text, const CString &string);

struct CPoint {
    double x = 0.0;
    double y = 0.0;
};

// An object held in a pointer list begins with its name; the name searches read it.
struct CNamed : CPooled {
    CNamed() = default;
    explicit CNamed(const char *name) : m_name(name) {}
    explicit CNamed(const CString &name) : m_name(name) {}
    CNamed(const CString &name, CString::ViewTag view) : m_name(name, view) {}
    CString m_name;
};

// The two links of a list node. A record that derives from them is its own node in the list that
// holds it (see CList), two words where a node of its own would take three: for the records that a
// model holds by the hundred thousand, each in one list. Such a record is in at most one list at a
// time; a copy of it is in none.
struct CListNode {
    CListNode() = default;
    CListNode(const CListNode &) {}
    CListNode &operator=(const CListNode &) { return *this; }
    CListNode *next = nullptr;
    CListNode *previous = nullptr;
};

// Two texts: a net terminal (symbol, pin) or a netlist member (sheet, net); its own list node.
struct CNamePair : CNamed, CListNode {
    CNamePair(const char *first, const char *second) : CNamed(first), m_second(second) {}
    // The first text a view of the given one (see CString::ViewTag).
    CNamePair(const CString &first, CString::ViewTag view, const char *second)
        : CNamed(first, view), m_second(second)
    {
    }
    CString m_second;
};

// The node handling shared by every element kind: links, count and the cursor walk.
class CListBase {
public:
    int32_t GetCount() const { return m_count; }
    // Node at an index, null when index < 0 or index >= count; leaves the cursor on it.
    CListNode *NodeAt(int32_t index);
    // Node steps the last NodeAt of any list took (a seam for tests of the walk, read right after the
    // walk; kept outside the lists, which a model holds by the hundred thousand).
    static int32_t LastWalkSteps() { return s_lastSteps.load(std::memory_order_relaxed); }
    int32_t CursorIndex() const { return m_cursorIndex; }
    bool HasCursor() const { return m_cursor != nullptr; }

protected:
    CListBase() = default;
    CListBase(const CListBase &) = delete;
    CListBase &operator=(const CListBase &) = delete;
    void LinkLast(CListNode *node);
    // Links node in as the first; the cursor stays on its element (its index goes up by one).
    void LinkFirst(CListNode *node);
    // Links node in before the node at index (0 <= index < count).
    void LinkBefore(int32_t index, CListNode *node);
    // Unlinks the node at index with the cursor upkeep; null for an invalid index.
    CListNode *Unlink(int32_t index);
    void Reset();

    CListNode *LastNode() const { return m_first ? m_first->previous : nullptr; }

    CListNode *m_first = nullptr;
    CListNode *m_cursor = nullptr;
    int32_t m_cursorIndex = 0;
    int32_t m_count = 0;

    static std::atomic<int32_t> s_lastSteps;
};

static_assert(sizeof(CListBase) == 24, "a list takes three words");

template <typename T>
concept NamedPointer = std::is_pointer_v<T> && std::derived_from<std::remove_cv_t<std::remove_pointer_t<T>>, CNamed>;

// Whether the elements of a list of T are their own nodes (pointers to records with the links).
template <typename T>
inline constexpr bool kElementIsNode =
    std::is_pointer_v<T> && std::derived_from<std::remove_cv_t<std::remove_pointer_t<T>>, CListNode>;

// The list proper. T is the element: an object pointer, CString, int32_t or CPoint. A record with
// the links (CListNode) is linked in itself; any other element gets a node of its own, which takes
// the pool's tight classes (a node of two links and an 8-byte element is 24 bytes). Element access
// answers a reference to the element a node holds, and the pointer itself for a record that is its
// own node.
template <typename T>
class CList : public CListBase {
    struct Node : CListNode, CPooled {
        explicit Node(const T &v) : value(v) {}
        T value;
    };
    static CListNode *NodeOf(const T &element)
    {
        if constexpr (kElementIsNode<T>)
            return element;
        else
            return new Node(element);
    }
    // Decided where used, not where the list type is declared: a record may hold a list of its own
    // kind while it is still incomplete.
    static decltype(auto) ElementOf(CListNode *node)
    {
        if constexpr (kElementIsNode<T>)
            return static_cast<T>(node);
        else
            return (static_cast<Node *>(node)->value);
    }
    static void FreeNode(CListNode *node)
    {
        if constexpr (!kElementIsNode<T>)
            delete static_cast<Node *>(node);
    }

public:
    CList() = default;
    ~CList() { RemoveAllNodes(); }

    // Appends a new node at the end; answers the new count.
    int32_t Append(const T &element)
    {
        LinkLast(NodeOf(element));
        return m_count;
    }
    T AddIfNotNull(T element)
        requires std::is_pointer_v<T>
    {
        if (element)
            Append(element);
        return element;
    }
    // Links a non-null element in before the first; the cursor stays on its element.
    T AddFront(T element)
        requires std::is_pointer_v<T>
    {
        if (!element)
            return element;
        LinkFirst(NodeOf(element));
        return element;
    }
    int32_t AppendValue(const T &value) { return Append(value); }

    // The element at a valid index.
    decltype(auto) ElementAt(int32_t index) { return ElementOf(NodeAt(index)); }
    // The element, or null at or past the end.
    T GetAt(int32_t index)
        requires std::is_pointer_v<T>
    {
        CListNode *node = NodeAt(index);
        return node ? ElementOf(node) : nullptr;
    }
    decltype(auto) Last() { return ElementOf(LastNode()); }

    // Links element in so that it takes index n (0 <= n < count); n == count appends; any other n
    // inserts nothing.
    bool InsertAt(int32_t index, const T &element)
    {
        if (index == m_count)
            Append(element);
        else if (index >= 0 && index < m_count)
            LinkBefore(index, NodeOf(element));
        return true;
    }

    // Unlinks and frees the node, not the element; false for an invalid index.
    bool RemoveAt(int32_t index)
    {
        CListNode *node = Unlink(index);
        if (node)
            FreeNode(node);
        return node != nullptr;
    }
    // Text lists: the node's text goes with the node.
    bool RemoveValueAt(int32_t index) { return RemoveAt(index); }

    // Forgets every element (records that are their own nodes are not read: they may be gone).
    void RemoveAllNodes()
    {
        if constexpr (!kElementIsNode<T>) {
            for (CListNode *node = m_first; node;) {
                CListNode *next = node->next;
                FreeNode(node);
                node = next;
            }
        }
        Reset();
    }

    // Empties the list and appends a copy of each value of the other list, in order.
    void CopyValues(CList &other)
        requires(!std::is_pointer_v<T>)
    {
        RemoveAllNodes();
        for (int32_t i = 0; i < other.GetCount(); ++i)
            Append(other.ElementAt(i));
    }

    // Index of the first element whose leading name equals the name byte for byte; -1 when none.
    int32_t FindIndex(const char *name)
        requires NamedPointer<T> || std::same_as<T, CString>
    {
        const char *wanted = name ? name : "";
        for (int32_t i = 0; i < m_count; ++i) {
            if (LeadingName(ElementAt(i)) == wanted)
                return i;
        }
        return -1;
    }
    int32_t FindIndex(CString name)
        requires NamedPointer<T> || std::same_as<T, CString>
    {
        return FindIndex(name.GetBuffer());
    }
    T FindByName(const char *name)
        requires NamedPointer<T>
    {
        int32_t index = FindIndex(name);
        return index < 0 ? nullptr : ElementAt(index);
    }
    T FindByName(CString name)
        requires NamedPointer<T>
    {
        return FindByName(name.GetBuffer());
    }

    // Pair lists: whether some pair holds both texts (byte for byte).
    bool ContainsPair(const char *first, const char *second)
        requires std::same_as<T, CNamePair *>
    {
        for (int32_t i = 0; i < m_count; ++i) {
            CNamePair *pair = ElementAt(i);
            if (pair->m_name == first && pair->m_second == second)
                return true;
        }
        return false;
    }
    // Pair lists: appends a copy of the pair; null adds nothing.
    CNamePair *AddPairCopy(const CNamePair *pair)
        requires std::same_as<T, CNamePair *>
    {
        if (!pair)
            return nullptr;
        auto *copy = new CNamePair(pair->m_name.c_str(), pair->m_second.c_str());
        Append(copy);
        return copy;
    }
    void AddPairCopies(CList &other)
        requires std::same_as<T, CNamePair *>
    {
        for (int32_t i = 0; i < other.GetCount(); ++i)
            AddPairCopy(other.ElementAt(i));
    }

    // Appends, in order, a deep copy (the element's copy constructor) of every element of the other
    // list; answers this list.
    CList &AppendAll(CList &other)
        requires std::is_pointer_v<T>
    {
        for (int32_t i = 0; i < other.GetCount(); ++i)
            Append(new std::remove_cv_t<std::remove_pointer_t<T>>(*other.ElementAt(i)));
        return *this;
    }

private:
    static const CString &LeadingName(const T &element)
    {
        if constexpr (std::same_as<T, CString>)
            return element;
        else
            return element->m_name;
    }
};

// A pointer list that owns its elements: they are deleted with the list.
template <typename T>
class COwnedList : public CList<T *> {
public:
    COwnedList() = default;
    ~COwnedList() { Clear(); }
    void Clear() { DeleteElements(*this); }
    // Removes and deletes the element at a valid index.
    void DeleteAt(int32_t index)
    {
        T *element = this->GetAt(index);
        if (this->RemoveAt(index))
            delete element;
    }
};

// Deletes every element of a pointer list the caller owns, then its nodes; in list order. A record
// that is its own node is unlinked before it goes.
template <typename T>
void DeleteElements(CList<T *> &list)
{
    if constexpr (kElementIsNode<T *>) {
        while (list.GetCount() > 0) {
            T *element = list.GetAt(0);
            list.RemoveAt(0);
            delete element;
        }
        return;
    }
    for (int32_t i = 0; i < list.GetCount(); ++i)
        delete list.ElementAt(i);
    list.RemoveAllNodes();
}

// Removes and deletes the element at a valid index of an owned pointer list.
template <typename T>
void DeleteAt(CList<T *> &list, int32_t index)
{
    T *element = list.GetAt(index);
    if (list.RemoveAt(index))
        delete element;
}

} // namespace Xnf

#endif
