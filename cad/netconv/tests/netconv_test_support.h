// Helpers of the netlist converter tests: scratch folders, files, a KXL read back through the netlist
// database, and an s-expression reading of KiCad netlists of its own that the converter's results
// are compared with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "nldb.h"

namespace nctest {

// A file that cannot be opened reads as an empty string, just like an empty file, so a caller that
// cares must tell the two apart itself.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string &path, const std::string &content)
{
    // Truncation replaces earlier content whole, and binary mode keeps line ends as given. The
    // folder must already exist, since opening a stream does not create one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string dataFile(const std::string &name)
{
    // QV_SOURCE_DIR must be defined by the build as a narrow string.
    return std::string(QV_SOURCE_DIR) + "/data/" + name;
}

struct ScratchDir {
    std::string path;
    ScratchDir()
    {
        // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/netconvtest.XXXXXX";
        const char *made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto &entry : std::filesystem::directory_iterator(path))
            result.push_back(entry.path().filename().string());
        // directory_iterator gives entries in no specified order; sorting lets a test compare the
        // names with a fixed list.
        std::sort(result.begin(), result.end());
        return result;
    }
};

// ---- a netlist as parts, nets and terminals ----

struct Terminal {
    std::string part, number, name;
    // 0 is no known direction, 1 input, 2 output, 3 bidirectional; both readers below use this
    // coding.
    unsigned direction = 0;
    bool operator==(const Terminal &o) const
    {
        return std::tie(part, number, name, direction) == std::tie(o.part, o.number, o.name, o.direction);
    }
};

// Found by argument-dependent lookup, so GoogleTest prints a differing terminal by its fields
// instead of as raw bytes.
inline std::ostream &operator<<(std::ostream &os, const Terminal &t)
{
    return os << "{" << t.part << " " << t.number << " " << t.name << " " << t.direction << "}";
}

// Both lists keep the order in which their source gave the entries, so comparing them directly
// also compares order.
struct Netlist {
    std::vector<std::pair<std::string, std::string>> parts; // reference, component
    std::vector<std::pair<std::string, std::vector<Terminal>>> nets;
};

inline std::string orEmpty(const char *text)
{
    // Building a std::string from a null pointer is undefined, hence the test before the
    // conversion.
    return text ? text : "";
}

// Reads a KXL file through the netlist database; the result of NLDB_KxlParse goes to *result.
inline Netlist readKxl(const std::string &path, int32_t *result, std::vector<std::string> *messages = nullptr)
{
    struct Sink {
        static int callback(void *user, const EngineMessage *m)
        {
            // The text is copied into the vector, so the collected messages do not depend on how
            // long the engine keeps its own.
            if (user && m && m->text)
                static_cast<std::vector<std::string> *>(user)->push_back(m->text);
            return 0;
        }
    };
    std::vector<std::string> ignored;
    EngineContext engine{};
    engine.messageCallback = Sink::callback;
    engine.messageUserData = messages ? messages : &ignored;
    // At this level the database reports errors and warnings but not its notes.
    engine.verbosity = 3;
    NldbContext context{&engine, 0, 0, 1};
    NldbDatabase *db = NLDB_InitDatabase(&context);
    *result = NLDB_KxlParse(&context, db, path.c_str(), 0);
    // The walk below runs whatever *result holds, so a caller must check *result before relying on
    // the netlist.
    Netlist netlist;
    // The database keeps a current record that the Select calls move and the GetCurrent calls
    // read; the returned pointer only ends the loop.
    for (NldbPart *p = NLDB_SelectFirstPart(db); p; p = NLDB_SelectNextPart(db))
        netlist.parts.emplace_back(orEmpty(NLDB_GetCurrentPartID(db)), orEmpty(NLDB_GetCurrentPartComponentID(db)));
    for (NldbNet *n = NLDB_SelectFirstNet(db); n; n = NLDB_SelectNextNet(db)) {
        std::vector<Terminal> terminals;
        for (NldbTerminal *t = NLDB_SelectFirstTerminal(db); t; t = NLDB_SelectNextTerminal(db))
            terminals.push_back({orEmpty(NLDB_GetCurrentTerminalPortPartID(db)), orEmpty(NLDB_GetCurrentTerminalPortNR(db)),
                                 orEmpty(NLDB_GetCurrentTerminalPortID(db)), NLDB_GetCurrentTerminalPortDirection(db)});
        // The net's name is read after its terminals were walked, which relies on that walk
        // leaving the current net selected.
        netlist.nets.emplace_back(orEmpty(NLDB_GetCurrentNetID(db)), std::move(terminals));
    }
    // Everything was copied into std::string by now, so the netlist outlives the database.
    NLDB_FreeDatabase(&context, &db);
    return netlist;
}

// ---- s-expressions ----

struct SExpr {
    // False marks an atom, quoted or bare alike, with its text in atom; true marks a list, whose
    // entries, head included, are in items.
    bool list = false;
    std::string atom;
    std::vector<std::unique_ptr<SExpr>> items;

    // The atom after the head of a (head value) entry, "" when none.
    std::string value() const { return items.size() > 1 && !items[1]->list ? items[1]->atom : std::string(); }
    bool is(const char *head) const { return list && !items.empty() && !items[0]->list && items[0]->atom == head; }
    // Looks at direct entries only. The pointers belong to the tree and are valid only while its
    // root lives.
    std::vector<const SExpr *> children(const char *head) const
    {
        std::vector<const SExpr *> result;
        for (const auto &item : items)
            if (item->is(head))
                result.push_back(item.get());
        return result;
    }
    const SExpr *child(const char *head) const
    {
        auto found = children(head);
        return found.empty() ? nullptr : found.front();
    }
};

// The root is a list without a head that holds the top-level entries. For (net (name "GND")),
// root->child("net")->child("name")->value() gives GND.
inline std::unique_ptr<SExpr> parseSExpr(const std::string &text)
{
    auto root = std::make_unique<SExpr>();
    root->list = true;
    // The lists still open, innermost last. Raw pointers stay good while items grows, because each
    // node is allocated on its own.
    std::vector<SExpr *> stack{root.get()};
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(') {
            auto item = std::make_unique<SExpr>();
            item->list = true;
            // Taken before the move, which leaves item null.
            SExpr *raw = item.get();
            stack.back()->items.push_back(std::move(item));
            stack.push_back(raw);
            ++i;
        } else if (c == ')') {
            // The root is never popped, so a surplus ")" is ignored and stack.back() stays valid.
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
        } else if (c == '"') {
            auto item = std::make_unique<SExpr>();
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
                    ++i;
                item->atom.push_back(text[i]);
            }
            // Steps over the closing quote. Without one, the atom has taken the rest of the text
            // and the outer loop ends.
            ++i;
            stack.back()->items.push_back(std::move(item));
        } else {
            auto item = std::make_unique<SExpr>();
            // The first character is no delimiter here, so at least one is consumed and the outer
            // loop advances; the delimiter itself is left for it.
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '(' &&
                   text[i] != ')' && text[i] != '"')
                item->atom.push_back(text[i++]);
            stack.back()->items.push_back(std::move(item));
        }
    }
    return root;
}

// The match is exact and case-sensitive; other types, such as passive, give 0.
inline unsigned kicadDirection(const std::string &type)
{
    if (type == "input")
        return 1;
    if (type == "output")
        return 2;
    if (type == "BiDi" || type == "bidirectional")
        return 3;
    return 0;
}

// What a KiCad netlist says: parts with their value as component, nets with their terminals, pin
// names and directions from the library part of each component (by part or alias).
inline Netlist expectedFromKiCad(const std::string &path)
{
    const auto root = parseSExpr(readFile(path));
    const SExpr *exportEntry = root->child("export");
    Netlist netlist;
    if (!exportEntry)
        return netlist;
    // Reference to library part name, kept so that the nets can find the pins of each node's
    // component.
    std::map<std::string, std::string> partOf;
    if (const SExpr *components = exportEntry->child("components"))
        for (const SExpr *comp : components->children("comp")) {
            const SExpr *ref = comp->child("ref");
            const SExpr *value = comp->child("value");
            if (!ref || !value)
                continue;
            std::string part;
            if (const SExpr *source = comp->child("libsource"))
                if (const SExpr *p = source->child("part"))
                    part = p->value();
            // With value 10k and part R the component is 10k; with an empty value it is R; with
            // neither it is the reference, such as R1.
            netlist.parts.emplace_back(ref->value(), !value->value().empty() ? value->value()
                                                      : !part.empty() ? part : ref->value());
            partOf[ref->value()] = part;
        }
    // Part or alias name, then pin number, to pin name and direction.
    std::map<std::string, std::map<std::string, std::pair<std::string, unsigned>>> pinsOfPart;
    if (const SExpr *libparts = exportEntry->child("libparts"))
        for (const SExpr *libpart : libparts->children("libpart")) {
            std::vector<std::string> names;
            if (const SExpr *p = libpart->child("part"))
                names.push_back(p->value());
            if (const SExpr *aliases = libpart->child("aliases"))
                for (const SExpr *alias : aliases->children("alias"))
                    names.push_back(alias->value());
            std::map<std::string, std::pair<std::string, unsigned>> pins;
            if (const SExpr *pinList = libpart->child("pins"))
                for (const SExpr *pin : pinList->children("pin")) {
                    const SExpr *num = pin->child("num");
                    const SExpr *name = pin->child("name");
                    const SExpr *type = pin->child("type");
                    if (num && name && type)
                        pins[num->value()] = {name->value(), kicadDirection(type->value())};
                }
            // Aliases have no pin list of their own here, so each name gets a copy of the part's
            // pins.
            for (const std::string &name : names)
                pinsOfPart[name] = pins;
        }
    if (const SExpr *nets = exportEntry->child("nets"))
        for (const SExpr *net : nets->children("net")) {
            const SExpr *name = net->child("name");
            if (!name)
                continue;
            std::vector<Terminal> terminals;
            // Made anew for each net: R1 pin 1 listed twice in one net counts once, but in two
            // nets it appears in both.
            std::set<std::pair<std::string, std::string>> seen;
            for (const SExpr *node : net->children("node")) {
                const SExpr *ref = node->child("ref");
                const SExpr *pin = node->child("pin");
                // The order matters: ref and pin are tested for null before insert reads them, and
                // insert reports false for a repeated pair.
                if (!ref || !pin || !seen.insert({ref->value(), pin->value()}).second)
                    continue;
                Terminal t{ref->value(), pin->value(), "", 0};
                // A reference that no component gave gets an empty part name here. When no library
                // pin is found, the terminal is still kept, with an empty name and direction 0.
                auto pins = pinsOfPart.find(partOf[ref->value()]);
                if (pins != pinsOfPart.end()) {
                    auto found = pins->second.find(pin->value());
                    if (found != pins->second.end()) {
                        t.name = found->second.first;
                        t.direction = found->second.second;
                    }
                }
                terminals.push_back(t);
            }
            // A net without usable nodes is still listed, with no terminals.
            netlist.nets.emplace_back(name->value(), std::move(terminals));
        }
    return netlist;
}

} // namespace nctest
