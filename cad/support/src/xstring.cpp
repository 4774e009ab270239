#include <xnf/xstring.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Xnf {

namespace {

// The character handed out for indices outside the buffer. Callers only read it; it is set back to
// NUL on every hand-out so that a stray write never shows through.
char g_sharedNul = '\0';

// A text buffer needs no alignment: it takes the pool's next size that is a multiple of 8 (an odd
// number of words has a class of its own), not of 16.
char *Allocate(int32_t capacity)
{
    const size_t size = (static_cast<size_t>(capacity) + 7) & ~size_t{7};
    auto *buffer = static_cast<char *>(PoolAllocateTight(size));
    buffer[0] = '\0';
    return buffer;
}

const char *Decimal(int value, char (&digits)[16])
{
    std::snprintf(digits, sizeof digits, "%d", value);
    return digits;
}

} // namespace

// A long text's buffer is made on the first write: an empty text reads the same without one.
void CString::Init(int32_t capacity)
{
    if (capacity <= kLocalRoom) {
        m_local.capacity = static_cast<uint8_t>(capacity);
        m_local.text[0] = '\0';
    } else {
        m_heap.tag = kHeapTag;
        m_heap.capacity = capacity;
        m_heap.buffer = nullptr;
    }
}

CString::CString()
{
    Init(4);
}

CString::CString(const CString &other, int extra)
{
    Init((extra < 0 ? -extra : extra) + 1);
    Set(other.c_str(), false);
}

CString::CString(const char *text, int extra)
{
    Init((extra < 0 ? -extra : extra) + 1);
    Set(text, false);
}

CString::CString(int value) : CString()
{
    SetInt(value);
}

// The capacity is the one a copy gets (CString(text): capacity 1, grown to the length + 4).
CString::CString(const CString &other, ViewTag)
{
    const int32_t length = other.GetLength();
    if (length + 4 <= kLocalRoom) {
        Init(1);
        Set(other.c_str(), false);
        return;
    }
    m_heap.tag = kViewTag;
    m_heap.capacity = length + 4;
    m_heap.buffer = const_cast<char *>(other.c_str());
}

CString::~CString()
{
    if (OwnsBuffer())
        PoolFree(m_heap.buffer);
}

void CString::Own()
{
    const char *viewed = m_heap.buffer;
    char *buffer = Allocate(m_heap.capacity);
    std::memcpy(buffer, viewed, std::strlen(viewed) + 1);
    m_heap.tag = kHeapTag;
    m_heap.buffer = buffer;
}

CString &CString::operator=(const CString &other)
{
    if (this != &other)
        Set(other.c_str(), false);
    return *this;
}

CString &CString::operator=(const char *text)
{
    if (text != Data())
        Set(text, false);
    return *this;
}

void CString::Grow(int length, bool keep)
{
    const int32_t capacity = GetCapacity();
    if (IsView())
        Own();
    if (length < capacity) {
        // The capacity a string was given holds until it must grow, whether or not it has a buffer.
        if (!IsLocal() && !m_heap.buffer)
            m_heap.buffer = Allocate(capacity);
        return;
    }
    const int32_t grown = length + 4;
    if (grown <= kLocalRoom) {
        // Only a text in place has a capacity below kLocalRoom: it stays there.
        m_local.capacity = static_cast<uint8_t>(grown);
        return;
    }
    char *buffer = Allocate(grown);
    if (keep)
        std::memcpy(buffer, c_str(), std::strlen(c_str()) + 1);
    if (OwnsBuffer())
        PoolFree(m_heap.buffer);
    m_heap.tag = kHeapTag;
    m_heap.capacity = grown;
    m_heap.buffer = buffer;
}

void CString::Set(const char *text, bool append)
{
    if (!text) {
        if (!append)
            Empty();
        return;
    }
    size_t addLength = std::strlen(text);
    size_t keepLength = append ? static_cast<size_t>(GetLength()) : 0;
    char *buffer = Data();
    if (addLength == 0 && (append || !buffer))
        return; // nothing to add, or empty already
    if (buffer && text >= buffer && text < buffer + GetCapacity()) {
        // The source lies in our own buffer (s += s): copy it first.
        CString copy(text);
        Set(copy.c_str(), append);
        return;
    }
    Grow(static_cast<int>(keepLength + addLength), append);
    buffer = Data();
    std::memcpy(buffer + keepLength, text, addLength);
    buffer[keepLength + addLength] = '\0';
}

void CString::SetInt(int value)
{
    char digits[16];
    Set(Decimal(value, digits), false);
}

CString &CString::operator+=(const CString &other)
{
    Set(other.c_str(), true);
    return *this;
}

CString &CString::operator+=(const char *text)
{
    Set(text, true);
    return *this;
}

CString &CString::operator+=(int value)
{
    char digits[16];
    Set(Decimal(value, digits), true);
    return *this;
}

CString &CString::operator+=(char c)
{
    const char text[2] = {c, '\0'};
    Set(text, true);
    return *this;
}

CString CString::operator+(const char *text) const
{
    CString result(*this, GetLength() + (text ? static_cast<int>(std::strlen(text)) : 0));
    result += text;
    return result;
}

CString CString::operator+(const CString &other) const
{
    return *this + other.c_str();
}

CString CString::operator+(int value) const
{
    char digits[16];
    return *this + Decimal(value, digits);
}

CString operator+(const char *text, const CString &string)
{
    CString result(text, (text ? static_cast<int>(std::strlen(text)) : 0) + string.GetLength());
    result += string;
    return result;
}

bool CString::operator==(const CString &other) const
{
    return std::strcmp(c_str(), other.c_str()) == 0;
}

bool CString::operator==(const char *text) const
{
    return std::strcmp(c_str(), text ? text : "") == 0;
}

bool CString::EqualsNoCase(const char *text) const
{
    return strcasecmp(c_str(), text ? text : "") == 0;
}

char *CString::operator[](int index)
{
    if (index >= 0 && index < GetCapacity() - 1) {
        if (!IsLocal() && !m_heap.buffer)
            m_heap.buffer = Allocate(m_heap.capacity);
        return Data() + index;
    }
    g_sharedNul = '\0';
    return &g_sharedNul;
}

char *CString::GetBuffer()
{
    if (!IsLocal() && !m_heap.buffer)
        m_heap.buffer = Allocate(m_heap.capacity);
    char *buffer = Data();
    buffer[GetCapacity() - 1] = '\0';
    return buffer;
}

int CString::GetLength() const
{
    return static_cast<int>(std::strlen(c_str()));
}

void CString::Empty()
{
    if (char *buffer = Data())
        buffer[0] = '\0';
}

void CString::MakeLower()
{
    for (char *p = Data(); p && *p; ++p) {
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
}

void CString::MakeUpper()
{
    for (char *p = Data(); p && *p; ++p) {
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    }
}

int CString::StripTrailing(char c)
{
    char *buffer = Data();
    if (!buffer)
        return 0;
    int length = GetLength();
    int removed = 0;
    while (length > 0 && buffer[length - 1] == c) {
        buffer[--length] = '\0';
        ++removed;
    }
    return removed;
}

int CString::Compare(const char *text, bool caseSensitive) const
{
    const char *other = text ? text : "";
    bool mineEmpty = IsEmpty();
    bool otherEmpty = *other == '\0';
    if (mineEmpty || otherEmpty)
        return mineEmpty == otherEmpty ? 0 : (mineEmpty ? -1 : 1);
    int result = caseSensitive ? std::strcmp(c_str(), other) : strcasecmp(c_str(), other);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// ---- list ----

std::atomic<int32_t> CListBase::s_lastSteps{0};

CListNode *CListBase::NodeAt(int32_t index)
{
    if (index < 0 || index >= m_count) {
        s_lastSteps.store(0, std::memory_order_relaxed);
        return nullptr;
    }
    if (!m_cursor) {
        m_cursor = m_first;
        m_cursorIndex = 0;
    }
    int32_t steps = 0;
    CListNode *node = m_cursor;
    if (index == m_cursorIndex) {
        // the cursor node itself
    } else if (index == m_cursorIndex - 1) {
        node = m_cursor->previous;
        steps = 1;
    } else if (index == m_cursorIndex + 1) {
        node = m_cursor->next;
        steps = 1;
    } else {
        int32_t d = index > m_cursorIndex ? index - m_cursorIndex : m_cursorIndex - index;
        int32_t e = m_count - index - 1;
        if (d < index && d < e) {
            for (int32_t i = 0; i < d; ++i)
                node = index > m_cursorIndex ? node->next : node->previous;
            steps = d;
        } else if (index < d && index < e) {
            node = m_first;
            for (int32_t i = 0; i < index; ++i)
                node = node->next;
            steps = index;
        } else {
            node = LastNode();
            for (int32_t i = 0; i < e; ++i)
                node = node->previous;
            steps = e;
        }
    }
    m_cursor = node;
    m_cursorIndex = index;
    s_lastSteps.store(steps, std::memory_order_relaxed);
    return node;
}

void CListBase::LinkLast(CListNode *node)
{
    node->next = nullptr;
    if (m_first) {
        CListNode *last = m_first->previous;
        last->next = node;
        node->previous = last;
    } else {
        m_first = node;
    }
    m_first->previous = node;
    ++m_count;
}

void CListBase::LinkFirst(CListNode *node)
{
    node->next = m_first;
    node->previous = m_first ? m_first->previous : node;
    if (m_first)
        m_first->previous = node;
    m_first = node;
    ++m_count;
    if (m_cursor)
        ++m_cursorIndex;
}

void CListBase::LinkBefore(int32_t index, CListNode *node)
{
    CListNode *at = NodeAt(index);
    node->next = at;
    node->previous = at->previous; // the last node when at is the first
    if (at == m_first)
        m_first = node;
    else
        at->previous->next = node;
    at->previous = node;
    ++m_count;
    // The cursor stays on the element that was at index, which has moved one up.
    m_cursor = at;
    m_cursorIndex = index + 1;
}

CListNode *CListBase::Unlink(int32_t index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    // Find the node without moving the cursor, then keep the cursor on its element.
    CListNode *savedCursor = m_cursor;
    int32_t savedIndex = m_cursorIndex;
    CListNode *node = NodeAt(index);
    m_cursor = savedCursor;
    m_cursorIndex = savedIndex;
    if (m_cursor && index < m_cursorIndex) {
        --m_cursorIndex;
    } else if (node == m_cursor) {
        if (node->next) {
            m_cursor = node->next;
        } else if (node != m_first) {
            m_cursor = node->previous;
            m_cursorIndex = index - 1;
        } else {
            m_cursor = nullptr;
            m_cursorIndex = 0;
        }
    }
    if (node == m_first) {
        m_first = node->next;
        if (m_first)
            m_first->previous = node->previous; // the last node
    } else {
        node->previous->next = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            m_first->previous = node->previous; // a new last node
    }
    --m_count;
    // A record that is its own node leaves in no list.
    node->next = node->previous = nullptr;
    return node;
}

void CListBase::Reset()
{
    m_first = m_cursor = nullptr;
    m_cursorIndex = 0;
    m_count = 0;
}

} // namespace Xnf
