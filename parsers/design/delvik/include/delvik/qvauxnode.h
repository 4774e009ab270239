// qvAuxNode: the node of a parser object's item list, as handed out by itemsBegin() and its kin.
//
// A node gives its item, the previous node and the next node. The null node ends every walk:
//
//     for (auto node = parser->itemsBegin(); node != parser->itemsEnd(); node = node.next())
//         use(node.item());
//
// Nodes refer to the list by position, so they stay valid while the parser object lives, also
// when a further parse appends to the list.
#ifndef DELVIK_QVAUXNODE_H
#define DELVIK_QVAUXNODE_H

#include <QtCore/QList>

template <class T>
class qvAuxNode
{
public:
    constexpr qvAuxNode() noexcept = default;
    qvAuxNode(const QList<T *> *list, qsizetype index) noexcept
    {
        if (list && index >= 0 && index < list->size()) {
            m_list = list;
            m_index = index;
        }
    }

    bool isNull() const noexcept { return m_list == nullptr; }
    explicit operator bool() const noexcept { return m_list != nullptr; }

    // The item of the node; null for the null node.
    T *item() const noexcept { return m_list ? m_list->at(m_index) : nullptr; }
    T *operator->() const noexcept { return item(); }

    qvAuxNode next() const noexcept { return m_list ? qvAuxNode(m_list, m_index + 1) : qvAuxNode(); }
    qvAuxNode prev() const noexcept { return m_list ? qvAuxNode(m_list, m_index - 1) : qvAuxNode(); }

    friend bool operator==(const qvAuxNode &a, const qvAuxNode &b) noexcept
    {
        return a.m_list == b.m_list && a.m_index == b.m_index;
    }
    friend bool operator!=(const qvAuxNode &a, const qvAuxNode &b) noexcept { return !(a == b); }

private:
    const QList<T *> *m_list = nullptr;
    qsizetype m_index = 0;
};

#endif // DELVIK_QVAUXNODE_H
