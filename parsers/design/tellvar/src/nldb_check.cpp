// Invariant check of a netlist database (used by the tests).
#include <cstdarg>
#include <cstdio>

#include "nldb_index.h"
#include "nldb_lists.h"

namespace nldb {

namespace {

// Walks a whole netlist database read-only and stops at the first broken rule, leaving a formatted
// message in the caller's buffer. Control runs top down from checkInvariants through each board to
// its components, parts, ports and nets, with one Checker passed along to carry the buffer and the
// failure state. At each level the lists are verified first, because the later table, link and
// record checks walk those same lists with no count of their own. Links are tested from both ends:
// source() from the record holding the link, target() from the record it names.
struct Checker {
    char *problem;
    size_t size;
    bool ok = true;

    // Returns false in every case, so a caller can report and leave in one statement. The text is
    // written just for the first failure and only if a buffer was given; vsnprintf cuts it to size
    // and terminates it.
    bool fail(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (ok && problem && size) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(problem, size, format, args);
            va_end(args);
        }
        ok = false;
        return false;
    }

    // count, ends and back links of a list
    template <class T> bool list(const char *what, T *first, T *last, uint32_t count)
    {
        uint32_t n = 0;
        T *prev = nullptr;
        // A next pointer that loops back ends the walk here: the revisited record's prev can match
        // only one predecessor, and the first record must have a null prev.
        for (T *x = first; x; x = x->next) {
            if (x->prev != prev)
                return fail("%s: broken prev link", what);
            prev = x;
            // Stops at the first surplus record: with count 2, the third record makes n 3 and
            // fails. The comparison after the loop therefore only meets lists that are too short.
            if (++n > count)
                return fail("%s: more records than its count %u", what, count);
        }
        if (n != count)
            return fail("%s: count %u but %u records", what, count, n);
        // For an empty list prev is still null, so last must be null too.
        if (last != prev)
            return fail("%s: last record is not the end of the list", what);
        return true;
    }

    // a key table holds the entries of its list's records and nothing else
    template <class T> bool tableHolds(const char *what, uint8_t kind, const NldbIndexTable *table, const T *first)
    {
        // Compares totals only, since a record may account for a number of keys other than one:
        // records with 1, 1 and 0 keys need 2 entries. The callers also run indexHolds on each
        // record; together the two checks leave no room for a leftover entry.
        uint64_t expected = 0;
        for (const T *x = first; x; x = x->next)
            expected += indexKeysEntered(kind, x);
        if (indexEntryCount(table) != expected)
            return fail("%s: %llu key entries for records with %llu keys", what,
                        static_cast<unsigned long long>(indexEntryCount(table)),
                        static_cast<unsigned long long>(expected));
        return true;
    }

    // a registered link: the source sits in its target's list of sources, unless the link names
    // the source's owner or the target names the source (see Link)
    template <class L> bool source(const char *what, const typename L::Source *s)
    {
        const auto *t = L::targetOf(s);
        const auto n = L::nodeOf(s);
        // With no target, or a link exempt from entry, the node must be unchained. Null prev and
        // next are not enough to show that, because a sole source in a list has both null as well,
        // hence the extra comparison with the target's first source.
        if (!t || !L::entered(s, t))
            return (n.prev || n.next || (t && L::firstOf(t) == s)) ? fail("%s: source chained but not entered", what)
                                                                     : true;
        // The neighbour before s must lead to it: the previous source's next, or the target's list
        // head when there is no previous one.
        if (n.prev ? L::nodeOf(n.prev).next != s : L::firstOf(t) != s)
            return fail("%s: link not registered with its target", what);
        return true;
    }
    // The reverse of source(): walks what the target has registered and rejects sources that name
    // another target or need no entry.
    template <class L, class T> bool target(const char *what, const T *t)
    {
        for (const auto *s = L::firstOf(t); s; s = L::nodeOf(s).next) {
            if (L::targetOf(s) != t)
                return fail("%s: registered source points elsewhere", what);
            if (!L::entered(s, t))
                return fail("%s: a source that needs no entry is entered", what);
        }
        return true;
    }
};


// The owner is a part, or the board's holder for board ports. Strict mode adds rules on the part
// link to those that hold in both modes.
bool checkPort(Checker &c, const NldbPPort *p, const NldbPart *owner, bool strict)
{
    if (ownerOf(p) != owner)
        return c.fail("port '%s': wrong owner", p->ID ? p->ID : "");
    // A port's owner is kept apart only when the part link does not already name it.
    if (p->ownerApart && p->part == owner)
        return c.fail("port '%s': owner kept apart while its part link names it", p->ID ? p->ID : "");
    if (!indexHolds(NldbKindPort, p))
        return c.fail("port '%s': index entry wrong", p->ID ? p->ID : "");
    if (!c.source<PortTerminalLink>(
            "port->terminal", p) ||
        !c.source<PortCPortLink>(
            "port->cport", p) ||
        !c.source<PortPartLink>("port->part",
                                                                                                    p) ||
        !c.target<TerminalPortLink>(
            "terminals of port", p))
        return false;
    // This direction holds in both modes; the converse, a terminal whose port does not point back,
    // is tested by checkNet in strict mode only.
    if (p->terminal && p->terminal->port != p)
        return c.fail("port '%s': its terminal does not point back", p->ID ? p->ID : "");
    // Board ports must have no part. Ports of a real part may have a null part link, but otherwise
    // it must name their owner.
    if (strict) {
        if (owner->isHolder && p->part)
            return c.fail("board port '%s' has a part", p->ID ? p->ID : "");
        if (!owner->isHolder && p->part && p->part != owner)
            return c.fail("port '%s': part link is not its part", p->ID ? p->ID : "");
    }
    return true;
}

// Checks a net with its terminals and alias entries, then its merge group. The list and null
// checks come first because the merge rules dereference the first alias and its net without
// testing them.
bool checkNet(Checker &c, const NldbNet *n, const NldbBoard *b, bool strict)
{
    const char *id = n->ID ? n->ID : "";
    if (n->owner != b)
        return c.fail("net '%s': wrong owner", id);
    if (!indexHolds(NldbKindNet, n))
        return c.fail("net '%s': index entry wrong", id);
    if (!c.list("terminals", n->firstTerminal, n->lastTerminal, n->terminalCount) ||
        !c.list("alias entries", n->firstAlias, n->lastAlias, n->aliasCount))
        return false;
    if (!c.target<TerminalNetLink>(
            "terminals naming net", n) ||
        !c.target<AliasNetLink>(
            "alias entries naming net", n))
        return false;
    for (const NldbTerminal *t = n->firstTerminal; t; t = t->next) {
        if (ownerOf(t) != n)
            return c.fail("net '%s': terminal with wrong owner", id);
        if (t->ownerApart && t->net == n)
            return c.fail("net '%s': terminal's owner kept apart while its net link names it", id);
        if (!c.source<TerminalPortLink>(
                "terminal->port", t) ||
            !c.source<TerminalNetLink>(
                "terminal->net", t) ||
            !c.target<PortTerminalLink>("ports naming terminal", t))
            return false;
        // Outside strict mode a terminal may sit in this net's list while its net link names
        // another net or none.
        if (strict && t->net != n)
            return c.fail("net '%s': terminal whose net link is another net", id);
        if (strict && t->port && t->port->terminal != t)
            return c.fail("net '%s': terminal whose port does not point back", id);
    }
    for (const NldbNetAlias *e = n->firstAlias; e; e = e->next) {
        if (e->owner != n)
            return c.fail("net '%s': alias entry with wrong owner", id);
        if (!c.source<AliasNetLink>(
                "alias->net", e))
            return false;
        if (!e->net)
            return c.fail("net '%s': alias entry without net", id);
    }
    // merge groups
    if (n->merged) {
        // Groups are one level deep. If B and C are merged into A, then B and C each hold one
        // alias entry naming A, while A is unmerged and holds one entry for B and one for C.
        if (n->aliasCount != 1)
            return c.fail("merged net '%s' has %u alias entries", id, n->aliasCount);
        const NldbNet *s = n->firstAlias->net;
        if (s->merged)
            return c.fail("merged net '%s' points to a merged net", id);
        unsigned seen = 0;
        // Counts entries instead of stopping at the first match, so a duplicate entry fails just
        // as a missing one does.
        for (const NldbNetAlias *e = s->firstAlias; e; e = e->next)
            seen += e->net == n;
        if (seen != 1)
            return c.fail("survivor of '%s' lists it %u times", id, seen);
        if (s->type != n->type)
            return c.fail("merged net '%s' differs in type from its survivor", id);
    } else {
        // Checks the same group from the survivor's side. An unmerged net without aliases passes,
        // as the loop has nothing to visit.
        for (const NldbNetAlias *e = n->firstAlias; e; e = e->next) {
            const NldbNet *m = e->net;
            if (!m->merged || m->aliasCount != 1 || m->firstAlias->net != n)
                return c.fail("alias '%s' of survivor '%s' does not point back", m->ID ? m->ID : "", id);
            if (m->type != n->type)
                return c.fail("alias '%s' of survivor '%s' differs in type", m->ID ? m->ID : "", id);
        }
    }
    return true;
}

bool checkBoard(Checker &c, const NldbBoard *b, const NldbDatabase *db, bool strict)
{
    if (b->owner != db)
        return c.fail("board with wrong owner");
    if (!c.list("components", b->firstComponent, b->lastComponent, b->componentCount) ||
        !c.list("parts", b->firstPart, b->lastPart, b->partCount) ||
        !c.list("nets", b->firstNet, b->lastNet, b->netCount) ||
        !c.list("board ports", b->ports.firstPPort, b->ports.lastPPort, b->ports.pportCount))
        return false;
    // The holder is a part record embedded in the board that owns the board ports. Its flag is
    // verified before checkPort relies on it to choose the strict rule.
    if (b->ports.owner != b || !b->ports.isHolder)
        return c.fail("board-port holder broken");
    if (!c.tableHolds("components", NldbKindComponent, b->componentIndex, b->firstComponent) ||
        !c.tableHolds("parts", NldbKindPart, b->index, b->firstPart) ||
        !c.tableHolds("nets", NldbKindNet, b->netIndex, b->firstNet) ||
        !c.tableHolds("board ports", NldbKindPort, b->ports.index, b->ports.firstPPort))
        return false;
    for (const NldbComponent *k = b->firstComponent; k; k = k->next) {
        if (k->owner != b || !indexHolds(NldbKindComponent, k))
            return c.fail("component '%s': owner or index entry wrong", k->ID ? k->ID : "");
        if (!c.list("component ports", k->firstCPort, k->lastCPort, k->cportCount) ||
            !c.tableHolds("component ports", NldbKindCPort, k->index, k->firstCPort))
            return false;
        if (!c.target<PartComponentLink>("parts naming component", k) ||
            !c.target<CPortComponentLink>("cports naming component", k))
            return false;
        for (const NldbCPort *p = k->firstCPort; p; p = p->next) {
            if (p->owner != k || !indexHolds(NldbKindCPort, p))
                return c.fail("component port '%s': owner or index entry wrong", p->ID ? p->ID : "");
            if (!c.source<CPortComponentLink>("cport->component", p) ||
                !c.target<PortCPortLink>(
                    "ports naming cport", p))
                return false;
        }
    }
    for (const NldbPart *p = b->firstPart; p; p = p->next) {
        // A holder must not appear among the ordinary parts.
        if (p->owner != b || p->isHolder || !indexHolds(NldbKindPart, p))
            return c.fail("part '%s': owner or index entry wrong", p->ID ? p->ID : "");
        if (!c.list("part ports", p->firstPPort, p->lastPPort, p->pportCount) ||
            !c.tableHolds("part ports", NldbKindPort, p->index, p->firstPPort))
            return false;
        if (!c.source<PartComponentLink>("part->component", p) ||
            !c.target<PortPartLink>(
                "ports naming part", p))
            return false;
        for (const NldbPPort *q = p->firstPPort; q; q = q->next)
            if (!checkPort(c, q, p, strict))
                return false;
    }
    // Board ports go through the same check as part ports, with the holder standing in as owner.
    for (const NldbPPort *q = b->ports.firstPPort; q; q = q->next)
        if (!checkPort(c, q, &b->ports, strict))
            return false;
    for (const NldbNet *n = b->firstNet; n; n = n->next)
        if (!checkNet(c, n, b, strict))
            return false;
    return true;
}

} // namespace

// Returns true if every rule holds, and then leaves the problem buffer untouched, so callers
// should read it only after false. strictPortLinks turns on the extra port and terminal link
// rules. A null database fails, while one without boards passes if its count is 0 and both list
// ends are null.
bool checkInvariants(const NldbDatabase *db, bool strictPortLinks, char *problem, size_t problemSize)
{
    Checker c{problem, problemSize};
    if (!db)
        return c.fail("no database");
    if (!c.list("boards", db->firstBoard, db->lastBoard, db->boardCount))
        return false;
    for (const NldbBoard *b = db->firstBoard; b; b = b->next)
        if (!checkBoard(c, b, db, strictPortLinks))
            return false;
    return true;
}

} // namespace nldb
