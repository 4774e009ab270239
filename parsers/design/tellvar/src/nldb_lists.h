// Intrusive lists and registered links of the netlist database records.
#ifndef QV_NLDB_LISTS_H
#define QV_NLDB_LISTS_H

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "nldb_internal.h"

namespace nldb {

// A doubly linked list owned by a record: count, first and last live in the owner, prev and next
// in the element.
template <class O, class T, uint32_t O::*Count, T *O::*First, T *O::*Last> struct List {
    static void pushFront(O *o, T *t)
    {
        t->prev = nullptr;
        t->next = o->*First;
        if (o->*First)
            (o->*First)->prev = t;
        else
            o->*Last = t;
        o->*First = t;
        ++(o->*Count);
    }
    static void pushBack(O *o, T *t)
    {
        t->next = nullptr;
        t->prev = o->*Last;
        if (o->*Last)
            (o->*Last)->next = t;
        else
            o->*First = t;
        o->*Last = t;
        ++(o->*Count);
    }
    static void unlink(O *o, T *t)
    {
        if (t->prev)
            t->prev->next = t->next;
        else
            o->*First = t->next;
        if (t->next)
            t->next->prev = t->prev;
        else
            o->*Last = t->prev;
        t->prev = t->next = nullptr;
        --(o->*Count);
    }
};

using BoardList = List<NldbDatabase, NldbBoard, &NldbDatabase::boardCount, &NldbDatabase::firstBoard,
                       &NldbDatabase::lastBoard>;
using ComponentList = List<NldbBoard, NldbComponent, &NldbBoard::componentCount, &NldbBoard::firstComponent,
                           &NldbBoard::lastComponent>;
using PartList = List<NldbBoard, NldbPart, &NldbBoard::partCount, &NldbBoard::firstPart, &NldbBoard::lastPart>;
using NetList = List<NldbBoard, NldbNet, &NldbBoard::netCount, &NldbBoard::firstNet, &NldbBoard::lastNet>;
using PortList = List<NldbPart, NldbPPort, &NldbPart::pportCount, &NldbPart::firstPPort, &NldbPart::lastPPort>;
using CPortList =
    List<NldbComponent, NldbCPort, &NldbComponent::cportCount, &NldbComponent::firstCPort, &NldbComponent::lastCPort>;
using TerminalList =
    List<NldbNet, NldbTerminal, &NldbNet::terminalCount, &NldbNet::firstTerminal, &NldbNet::lastTerminal>;
using AliasList = List<NldbNet, NldbNetAlias, &NldbNet::aliasCount, &NldbNet::firstAlias, &NldbNet::lastAlias>;

// Where a registration is kept: a field of the record, or, for registrations that most records
// never need, a table beside the records (looked up by the record's address), so that the record
// carries no field for them. Every registration leaves the table when its link is cleared, and
// every record clears its links before it is freed, so the table holds only live records.
template <class R, class V, V R::*Field> struct InRecord {
    static V *find(const R *r) { return const_cast<V *>(&(r->*Field)); }
    static V &get(R *r) { return r->*Field; }
    static void drop(R *r) { r->*Field = V{}; }
};

// The tables live as long as the process (never destroyed), so that a database freed by a static
// object's destructor still finds them.
inline std::mutex &besideLock()
{
    static std::mutex *lock = new std::mutex;
    return *lock;
}

// The number of registrations kept beside the records, over all kinds (for the tests: none is
// left once every database is freed).
inline std::atomic<size_t> &besideEntries()
{
    static std::atomic<size_t> count{0};
    return count;
}

template <class R, class V, int Which> struct Beside {
    struct Table {
        std::unordered_map<const R *, V> entries;
        std::atomic<size_t> size{0}; // read without the lock: an empty table needs no look-up
    };
    static Table &table()
    {
        static Table *t = new Table;
        return *t;
    }
    static V *find(const R *r)
    {
        Table &t = table();
        if (t.size.load(std::memory_order_relaxed) == 0)
            return nullptr;
        std::lock_guard<std::mutex> guard(besideLock());
        auto it = t.entries.find(r);
        return it == t.entries.end() ? nullptr : &it->second;
    }
    // Elements of the map keep their place when others come and go, so the reference stays good
    // until this record's own entry is dropped.
    static V &get(R *r)
    {
        Table &t = table();
        std::lock_guard<std::mutex> guard(besideLock());
        const auto [it, added] = t.entries.try_emplace(r);
        if (added) {
            t.size.store(t.entries.size(), std::memory_order_relaxed);
            besideEntries().fetch_add(1, std::memory_order_relaxed);
        }
        return it->second;
    }
    static void drop(R *r)
    {
        Table &t = table();
        std::lock_guard<std::mutex> guard(besideLock());
        if (t.entries.erase(r)) {
            t.size.store(t.entries.size(), std::memory_order_relaxed);
            besideEntries().fetch_sub(1, std::memory_order_relaxed);
        }
    }
};

// Which links a target is told of. Every link by default; `AllButOwner`: not a link to the record that
// owns the source (a part's port naming its part, a net's terminal naming its net; see ownerOf):
// the owner's removal takes the source with it, so nothing is left to clear, and the common case
// costs neither the node's upkeep nor a visit to another record. Such a source must leave the
// link before its owner changes, and take it again after; and since its owner is read from that
// very link, the owner is kept apart while the link changes (see setOwnersLink in nldb_core.cpp).
struct EveryLink {
    template <class S, class T> static bool entered(const S *, const T *) { return true; }
};
struct AllButOwner {
    template <class S, class T> static bool entered(const S *s, const T *t) { return t != ownerOf(s); }
};
// `Mutual`: not a link that the target returns (a port and its terminal naming each other): the
// removal of either record clears the other's link through its own. Only a one-sided link is
// entered, so a change of either side may enter or leave the other side's link (see Link).
template <class PartnerLink, auto BackField> struct Mutual {
    using Partner = PartnerLink;
    static constexpr auto Back = BackField;
    template <class S, class T> static bool entered(const S *s, const T *t) { return t->*BackField != s; }
};
// `OwnComponent`: not a port's link to a component port of the component of the part that owns
// the port (every port of a part made from a component has one): the component port's removal
// clears those links through the component's parts (see removeCPort). A port leaves the list
// before its owner or its owner's component changes, and enters it again after (hide, show).
struct OwnComponent {
    static bool entered(const NldbPPort *s, const NldbCPort *t)
    {
        const NldbPart *owner = ownerOf(s);
        return !(owner && t->owner && owner->component == t->owner);
    }
};

// A link from a source record S to a target T that T knows of: the sources of one target form a
// list through the source's node and the target's head. `Rule` says which links
// are entered in that list.
template <class S, class T, T *S::*Target, class Node, class Head, class Rule = EveryLink> struct Link {
    using Source = S;
    static T *targetOf(const S *s) { return s->*Target; }
    static NldbRefNode<S> nodeOf(const S *s)
    {
        const NldbRefNode<S> *n = Node::find(s);
        return n ? *n : NldbRefNode<S>{};
    }
    static const S *firstOf(const T *t)
    {
        const auto *h = Head::find(t);
        return h ? h->first : nullptr;
    }
    static bool entered(const S *s, const T *t) { return Rule::entered(s, t); }
    static void set(S *s, T *t)
    {
        if (s->*Target == t)
            return;
        clear(s);
        if (!t)
            return;
        s->*Target = t;
        if constexpr (isMutual)
            if (!entered(s, t)) {
                // t's link to s stood alone until now
                Rule::Partner::leave(t, s);
                return;
            }
        if (entered(s, t))
            enter(s, t);
    }
    static void clear(S *s)
    {
        T *t = s->*Target;
        if (!t)
            return;
        s->*Target = nullptr;
        if constexpr (isMutual)
            if (t->*Rule::Back == s) {
                // t's link to s stands alone from now on
                Rule::Partner::enter(t, s);
                return;
            }
        if (entered(s, t))
            leave(s, t);
    }
    // Clears every link to `t` (for its removal).
    static void clearAll(T *t)
    {
        while (const S *s = firstOf(t))
            clear(const_cast<S *>(s));
        if constexpr (isMutual)
            if (S *s = t->*Rule::Back; s && s->*Target == t)
                clear(s);
    }

    // Takes `s` out of its target's list while the link stays, before a change of what `Rule`
    // reads, and puts it back after.
    static void hide(S *s)
    {
        if (T *t = s->*Target; t && entered(s, t))
            leave(s, t);
    }
    static void show(S *s)
    {
        if (T *t = s->*Target; t && entered(s, t))
            enter(s, t);
    }

    // Puts `s` at the front of the list of `t` (its link is already set) / takes it out.
    static void enter(S *s, T *t)
    {
        auto &h = Head::get(t);
        NldbRefNode<S> &n = Node::get(s);
        n.prev = nullptr;
        n.next = h.first;
        if (h.first)
            Node::get(h.first).prev = s;
        h.first = s;
    }
    static void leave(S *s, T *t)
    {
        auto &h = Head::get(t);
        NldbRefNode<S> &n = Node::get(s);
        if (n.prev)
            Node::get(n.prev).next = n.next;
        else
            h.first = n.next;
        if (n.next)
            Node::get(n.next).prev = n.prev;
        Node::drop(s);
        if (!h.first)
            Head::drop(t);
    }

private:
    static constexpr bool isMutual = requires { typename Rule::Partner; };
};

using PartComponentLink =
    Link<NldbPart, NldbComponent, &NldbPart::component, InRecord<NldbPart, NldbRefNode<NldbPart>, &NldbPart::componentRef>,
         InRecord<NldbComponent, NldbRefHead<NldbPart>, &NldbComponent::partRefs>>;
using PortCPortLink =
    Link<NldbPPort, NldbCPort, &NldbPPort::cport, Beside<NldbPPort, NldbRefNode<NldbPPort>, 2>,
         InRecord<NldbCPort, NldbRefHead<NldbPPort>, &NldbCPort::pportRefs>, OwnComponent>;
using PortPartLink = Link<NldbPPort, NldbPart, &NldbPPort::part, Beside<NldbPPort, NldbRefNode<NldbPPort>, 0>,
                          Beside<NldbPart, NldbRefHead<NldbPPort>, 0>,
                          AllButOwner>;
struct PortTerminalLink;
struct TerminalPortLink;
struct PortTerminalLink
    : Link<NldbPPort, NldbTerminal, &NldbPPort::terminal, Beside<NldbPPort, NldbRefNode<NldbPPort>, 1>,
           Beside<NldbTerminal, NldbRefHead<NldbPPort>, 0>, Mutual<TerminalPortLink, &NldbTerminal::port>> {};
struct TerminalPortLink
    : Link<NldbTerminal, NldbPPort, &NldbTerminal::port, Beside<NldbTerminal, NldbRefNode<NldbTerminal>, 1>,
           Beside<NldbPPort, NldbRefHead<NldbTerminal>, 2>, Mutual<PortTerminalLink, &NldbPPort::terminal>> {};
using TerminalNetLink =
    Link<NldbTerminal, NldbNet, &NldbTerminal::net, Beside<NldbTerminal, NldbRefNode<NldbTerminal>, 2>,
         Beside<NldbNet, NldbRefHead<NldbTerminal>, 0>, AllButOwner>;
using CPortComponentLink =
    Link<NldbCPort, NldbComponent, &NldbCPort::component,
         InRecord<NldbCPort, NldbRefNode<NldbCPort>, &NldbCPort::componentRef>,
         InRecord<NldbComponent, NldbRefHead<NldbCPort>, &NldbComponent::cportRefs>>;
using AliasNetLink =
    Link<NldbNetAlias, NldbNet, &NldbNetAlias::net, InRecord<NldbNetAlias, NldbRefNode<NldbNetAlias>, &NldbNetAlias::netRef>,
         InRecord<NldbNet, NldbRefHead<NldbNetAlias>, &NldbNet::aliasRefs>>;

// The owners of part ports and terminals whose link names another record (see ownerOf).
using PortOwnerApart = Beside<NldbPPort, NldbPart *, 0>;
using TerminalOwnerApart = Beside<NldbTerminal, NldbNet *, 0>;

} // namespace nldb

#endif
