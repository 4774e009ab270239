// A full text dump of what a KXL read leaves behind (result, messages, every record field the
// reader sets, list orders, links and cursors), and generated netlists large enough that parts,
// components and the board hold long keyed lists. Used to compare reads of the same files over
// time: the digest of a dump stands for the whole dump.
#ifndef QV_KXL_MODEL_DUMP_H
#define QV_KXL_MODEL_DUMP_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "nldb.h"
#include "nldb_internal.h"

namespace kxldump {

inline std::string text(const char *t)
{
    return t ? "\"" + std::string(t) + "\"" : std::string("~");
}

inline std::string num(uint64_t v)
{
    return std::to_string(v);
}

// Positions of records in their lists, so that links are shown by where their targets sit.
struct Positions {
    std::unordered_map<const void *, long> at;
    template <class T> void add(const T *first)
    {
        long i = 0;
        for (const T *p = first; p; p = p->next)
            at[p] = i++;
    }
    long of(const void *x) const
    {
        auto it = at.find(x);
        return x && it != at.end() ? it->second : -1;
    }
};

inline std::string portRef(const NldbBoard *b, const Positions &pos, const NldbPPort *q)
{
    if (!q)
        return "~";
    if (!q->part)
        return "bp" + std::to_string(pos.of(q)) + (nldb::ownerOf(q) == &b->ports ? "" : "?");
    return "p" + std::to_string(pos.of(q->part)) + "." + std::to_string(pos.of(q));
}

inline std::string dumpDatabase(const NldbDatabase *db)
{
    std::string out;
    const NldbBoard *cur = db->curBoard;
    for (const NldbBoard *b = db->firstBoard; b; b = b->next) {
        Positions pos;
        pos.add(b->firstComponent);
        pos.add(b->firstPart);
        pos.add(b->firstNet);
        pos.add(b->ports.firstPPort);
        for (const NldbComponent *c = b->firstComponent; c; c = c->next)
            pos.add(c->firstCPort);
        for (const NldbPart *p = b->firstPart; p; p = p->next)
            pos.add(p->firstPPort);
        out += "B " + text(b->ID) + " rev " + text(b->designRevision) + " src " + text(b->sourceFile) + " type " +
               num(b->netlistType) + " counts " + num(b->componentCount) + "/" + num(b->partCount) + "/" +
               num(b->netCount) + "/" + num(b->ports.pportCount) + "\n";
        for (const NldbComponent *c = b->firstComponent; c; c = c->next) {
            out += "C " + text(c->ID) + " " + text(c->ID2) + " t" + num(c->type) + " n" + num(c->cportCount) + "\n";
            for (const NldbCPort *p = c->firstCPort; p; p = p->next)
                out += " c " + text(p->ID) + " " + text(p->NR) + " d" + num(p->direction) + " t" + num(p->type) +
                       " s" + num(p->selfSensing) + (p->component == c ? "" : " foreign") + "\n";
        }
        for (const NldbPart *p = b->firstPart; p; p = p->next) {
            out += "P " + text(p->ID) + " " + text(p->ID2) + " t" + num(p->type) + " comp " +
                   std::to_string(pos.of(p->component)) + " n" + num(p->pportCount) + "\n";
            for (const NldbPPort *q = p->firstPPort; q; q = q->next) {
                const bool ownCPort = q->cport && p->component && q->cport->owner == p->component;
                out += " q " + text(q->ID) + " " + text(q->NR) + " d" + num(q->direction) + " t" + num(q->type) +
                       " s" + num(q->selfSensing) + " cp " + (ownCPort ? std::to_string(pos.of(q->cport)) : "~") +
                       (q->part == p ? "" : " nopart") + " term " +
                       (q->terminal ? text(q->terminal->net ? q->terminal->net->ID : nullptr) : "~") + "\n";
            }
        }
        for (const NldbPPort *q = b->ports.firstPPort; q; q = q->next)
            out += "BP " + text(q->ID) + " " + text(q->NR) + " d" + num(q->direction) + " t" + num(q->type) + " term " +
                   (q->terminal ? text(q->terminal->net ? q->terminal->net->ID : nullptr) : "~") + "\n";
        for (const NldbNet *n = b->firstNet; n; n = n->next) {
            out += "N " + text(n->ID) + " " + text(n->ID2) + " t" + num(n->type) + " m" + num(n->merged) + " n" +
                   num(n->terminalCount) + (n->firstAlias ? " aliases" : "") + ":";
            for (const NldbTerminal *t = n->firstTerminal; t; t = t->next)
                out += std::string(" ").append(portRef(b, pos, t->port)) + (t->type ? "t" + num(t->type) : "") +
                       (t->net == n ? "" : "!");
            out += "\n";
        }
        if (b == cur) {
            out += "cursors: comp " + std::to_string(pos.of(db->curComponent)) + " part " +
                   std::to_string(pos.of(db->curPart)) + " net " + std::to_string(pos.of(db->curNet)) + " pport " +
                   portRef(b, pos, db->curPPort) + " bport " + portRef(b, pos, db->curBPort) + " cport " +
                   std::to_string(pos.of(db->curCPort)) + " terminal " +
                   (db->curTerminal ? portRef(b, pos, db->curTerminal->port) : "~") + (db->curAlias ? " alias" : "") +
                   "\n";
        }
    }
    return out;
}

// The head of a read's dump: result, counts, then one line per message.
inline std::string resultLine(int32_t result, const NldbContext &ctx)
{
    return "rc " + std::to_string(result) + " errors " + std::to_string(ctx.errorCount) + " warnings " +
           std::to_string(ctx.warningCount) + "\n";
}

inline std::string messageLine(int32_t kind, int32_t level, const char *message)
{
    return std::to_string(kind) + "/" + std::to_string(level) + " " + (message ? message : "") + "\n";
}

// The dump with every occurrence of the file's path replaced by FILE, so that it does not depend
// on where the file was read from.
inline std::string withoutPath(std::string dump, const std::string &path)
{
    for (size_t at = dump.find(path); at != std::string::npos; at = dump.find(path, at + 4))
        dump.replace(at, path.size(), "FILE");
    return dump;
}

inline uint64_t digest(const std::string &s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Deterministic pseudo-random numbers (the same on every platform).
struct Lcg {
    uint64_t state;
    explicit Lcg(uint64_t seed) : state(seed) {}
    uint32_t next(uint32_t n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % n);
    }
};

// A KXL 2.0 netlist of `parts` ten-pin parts, one part BIG whose pins are named only, and `nets`
// nets of up to six terminals: pins by number or by name ("-" for the missing one), names that
// differ only in case, the same pin twice in a net, board ports by name or by number, directions,
// net kinds and nets without terminals. Every pin is used in one net only; with `clash` set, two
// nets at the end share a pin.
inline std::string generatedKxl20(int parts, int nets, bool clash, uint64_t seed)
{
    Lcg r(seed);
    std::string t = "KXL_SYNTAX_VERSION \"2.0\";\n! generated\nDESIGN \"GEN\"\nDESIGN_REVISION \"r1\";\nPART_LIST\n";
    for (int p = 0; p < parts; ++p)
        t += "  \"U" + std::to_string(p) + "\" \"COMP" + std::to_string(p % 7) + "\";\n";
    t += "  BIG BGA;\nEND_PART_LIST\nNET_LIST\n";
    const char *dirs[] = {"", "", " INPUT", " OUTPUT", " INOUT"};
    const char *kinds[] = {"", "", "", " POWER", " GROUND", " POWER_NEG", " POWER_REF"};
    const long pins = parts * 10L;
    long partPin = 0, bigPin = 0;
    for (int n = 0; n < nets; ++n) {
        t += "  \"N" + std::to_string(n) + "\"" + kinds[r.next(7)] + ":";
        const int terminals = static_cast<int>(r.next(7));
        std::string previous;
        for (int k = 0; k < terminals; ++k) {
            std::string term;
            const uint32_t what = r.next(10);
            if (what == 0) {
                term = r.next(2) ? "- J" + std::to_string(n) + " -" : "- - " + std::to_string(n + 100000);
            } else if (what == 1 && !previous.empty()) {
                term = previous; // the same pin again
            } else if (what < 4 || partPin >= pins) {
                // names A1 and a1 are different pins
                const long pin = bigPin++;
                term = "BIG " + std::string(pin % 2 ? "a" : "A") + std::to_string(pin / 2) + " -";
            } else {
                const long pin = partPin++ * 7919 % pins;
                const std::string nr = std::to_string(pin % 10 + 1);
                term = "U" + std::to_string(pin / 10) + " " + (r.next(4) ? "P" + nr : "-") + " " + nr;
            }
            previous = term;
            t += std::string(k ? "," : "") + "\n    " + term + dirs[r.next(5)];
        }
        t += ";\n";
    }
    if (clash)
        t += "  CLASH1: U0 P1 1;\n  CLASH2: U0 P1 1;\n";
    return t + "END_NET_LIST\nEND_DESIGN\n";
}

// The same netlist with CR LF line ends, a tab before every fifth line and a comment (holding
// quotes and break characters) behind every seventh.
inline std::string withCrLfAndComments(const std::string &text)
{
    std::string out;
    size_t line = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (line % 5 == 1)
            out += '\t';
        out.append(text, at, end - at);
        if (line % 7 == 3)
            out += " ! comment \"x\" ; , : END_DESIGN";
        if (end < text.size())
            out += "\r\n";
        at = end + 1;
        ++line;
    }
    return out;
}

} // namespace kxldump

#endif
