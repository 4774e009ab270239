// Intrusive lists and registered links of the netlist database records.
#ifndef QV_NLDB_LISTS_H
#define QV_NLDB_LISTS_H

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

// A link from a source record S to a target T that T knows of: the sources of one target form a
// list through the source's node and the target's head (which counts them only where the count
// is asked for: a count in every head would cost every record its size). With `Owner`, a source
// whose target is the record that owns it (a part's port naming its part, a net's terminal naming
// its net) is not entered: the owner's removal takes the source with it, so nothing is left to
// clear, and the common case costs neither the node's upkeep nor a visit to another record. Such
// a source must leave the link before its owner changes, and take it again after.
template <class S, class T, T *S::*Target, NldbRefNode<S> S::*Node, auto Head, T *S::*Owner = nullptr>
struct Link {
    using Source = S;
    static T *targetOf(const S *s) { return s->*Target; }
    static const NldbRefNode<S> &nodeOf(const S *s) { return s->*Node; }
    static const S *firstOf(const T *t) { return (t->*Head).first; }
    static constexpr bool counted = requires(T *t) { (t->*Head).count; };
    static uint32_t countOf(const T *t)
    {
        if constexpr (counted)
            return (t->*Head).count;
        else
            return 0;
    }
    // Whether a link from `s` to `t` is entered in t's list.
    static bool entered(const S *s, const T *t)
    {
        if constexpr (Owner != nullptr)
            return t != s->*Owner;
        else
            return true;
    }
    static void set(S *s, T *t)
    {
        if (s->*Target == t)
            return;
        clear(s);
        if (!t)
            return;
        s->*Target = t;
        if (!entered(s, t))
            return;
        NldbRefNode<S> &n = s->*Node;
        auto &h = t->*Head;
        n.prev = nullptr;
        n.next = h.first;
        if (h.first)
            (h.first->*Node).prev = s;
        h.first = s;
        if constexpr (requires { h.count; })
            ++h.count;
    }
    static void clear(S *s)
    {
        T *t = s->*Target;
        if (!t)
            return;
        s->*Target = nullptr;
        if (!entered(s, t))
            return;
        NldbRefNode<S> &n = s->*Node;
        auto &h = t->*Head;
        if (n.prev)
            (n.prev->*Node).next = n.next;
        else
            h.first = n.next;
        if (n.next)
            (n.next->*Node).prev = n.prev;
        n.prev = n.next = nullptr;
        if constexpr (requires { h.count; })
            --h.count;
    }
    static void clearAll(T *t)
    {
        while ((t->*Head).first)
            clear((t->*Head).first);
    }
};

using PartComponentLink =
    Link<NldbPart, NldbComponent, &NldbPart::component, &NldbPart::componentRef, &NldbComponent::partRefs>;
using PortCPortLink = Link<NldbPPort, NldbCPort, &NldbPPort::cport, &NldbPPort::cportRef, &NldbCPort::pportRefs>;
using PortPartLink =
    Link<NldbPPort, NldbPart, &NldbPPort::part, &NldbPPort::partRef, &NldbPart::portRefs, &NldbPPort::owner>;
using PortTerminalLink =
    Link<NldbPPort, NldbTerminal, &NldbPPort::terminal, &NldbPPort::terminalRef, &NldbTerminal::portRefs>;
using TerminalPortLink =
    Link<NldbTerminal, NldbPPort, &NldbTerminal::port, &NldbTerminal::portRef, &NldbPPort::terminalRefs>;
using TerminalNetLink =
    Link<NldbTerminal, NldbNet, &NldbTerminal::net, &NldbTerminal::netRef, &NldbNet::terminalRefs, &NldbTerminal::owner>;
using CPortComponentLink =
    Link<NldbCPort, NldbComponent, &NldbCPort::component, &NldbCPort::componentRef, &NldbComponent::cportRefs>;
using AliasNetLink = Link<NldbNetAlias, NldbNet, &NldbNetAlias::net, &NldbNetAlias::netRef, &NldbNet::aliasRefs>;

} // namespace nldb

#endif
