// SenthikList: the singly linked list that holds the records of a SenthikData model.
#pragma once

#include <cstdlib>

// How a list item is released: records with delete, texts (malloc'd C strings) with free.
inline void senthikListRelease(char* text)
{
    std::free(text);
}

template <typename T>
inline void senthikListRelease(T* item)
{
    delete item;
}

// Keeps insertion order and owns its items. Appending is O(1). first() and next() walk the list
// through one stored position, so two walks of the same list cannot be nested.
template <typename T>
class SenthikList
{
public:
    SenthikList() = default;
    SenthikList(const SenthikList&) = delete;
    SenthikList& operator=(const SenthikList&) = delete;
    ~SenthikList() { clear(); }

    // Sets the position to the first node; its item, or null for an empty list.
    T* first()
    {
        m_current = m_head;
        return m_current ? m_current->item : nullptr;
    }

    // Moves the position on; the item there, or null at the end.
    T* next()
    {
        if (m_current)
            m_current = m_current->next;
        return m_current ? m_current->item : nullptr;
    }

    void append(T* item)
    {
        Node* node = new Node{item, nullptr};
        if (m_tail)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
    }

    // Moves every item of other to the end of this list; other is left empty.
    void takeAll(SenthikList& other)
    {
        if (&other == this || !other.m_head)
            return;
        if (m_tail)
            m_tail->next = other.m_head;
        else
            m_head = other.m_head;
        m_tail = other.m_tail;
        m_count += other.m_count;
        other.m_head = other.m_tail = other.m_current = nullptr;
        other.m_count = 0;
    }

    unsigned count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // Releases every item.
    void clear()
    {
        Node* node = m_head;
        while (node) {
            Node* following = node->next;
            senthikListRelease(node->item);
            delete node;
            node = following;
        }
        m_head = m_tail = m_current = nullptr;
        m_count = 0;
    }

private:
    struct Node {
        T* item;
        Node* next;
    };
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    Node* m_current = nullptr;
    unsigned m_count = 0;
};
