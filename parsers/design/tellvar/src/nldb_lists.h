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
// list through the source's node and the target's head.
template <class S, class T, T *S::*Target, NldbRefNode<S> S::*Node, NldbRefHead<S> T::*Head> struct Link {
    static void set(S *s, T *t)
    {
        if (s->*Target == t)
            return;
        clear(s);
        if (!t)
            return;
        s->*Target = t;
        NldbRefNode<S> &n = s->*Node;
        NldbRefHead<S> &h = t->*Head;
        n.prev = nullptr;
        n.next = h.first;
        if (h.first)
            (h.first->*Node).prev = s;
        h.first = s;
        ++h.count;
    }
    static void clear(S *s)
    {
        T *t = s->*Target;
        if (!t)
            return;
        NldbRefNode<S> &n = s->*Node;
        NldbRefHead<S> &h = t->*Head;
        if (n.prev)
            (n.prev->*Node).next = n.next;
        else
            h.first = n.next;
        if (n.next)
            (n.next->*Node).prev = n.prev;
        n.prev = n.next = nullptr;
        --h.count;
        s->*Target = nullptr;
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
using PortPartLink = Link<NldbPPort, NldbPart, &NldbPPort::part, &NldbPPort::partRef, &NldbPart::portRefs>;
using PortTerminalLink =
    Link<NldbPPort, NldbTerminal, &NldbPPort::terminal, &NldbPPort::terminalRef, &NldbTerminal::portRefs>;
using TerminalPortLink =
    Link<NldbTerminal, NldbPPort, &NldbTerminal::port, &NldbTerminal::portRef, &NldbPPort::terminalRefs>;
using TerminalNetLink = Link<NldbTerminal, NldbNet, &NldbTerminal::net, &NldbTerminal::netRef, &NldbNet::terminalRefs>;
using CPortComponentLink =
    Link<NldbCPort, NldbComponent, &NldbCPort::component, &NldbCPort::componentRef, &NldbComponent::cportRefs>;
using AliasNetLink = Link<NldbNetAlias, NldbNet, &NldbNetAlias::net, &NldbNetAlias::netRef, &NldbNet::aliasRefs>;

} // namespace nldb

#endif
