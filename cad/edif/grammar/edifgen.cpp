// Reads the construct table of the EDIF reader and writes what the reader's C sources need of it:
//   ediftree.h    token kinds, type codes, record layouts and builder declarations
//   ediftables.c  the names of token kinds and type codes, the keyword and constant tables
//   tstore.c      every store_* builder
//   <scanner>.l   the scanner, from a template whose @KEYWORD_RULES@ and @CONSTANT_RULES@ lines
//                 receive one rule per keyword and constant
//
// Usage: edifgen <constructs.txt> <output folder> <scanner template> <scanner file name>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Part {
    enum Kind { Single, Choice, Optional, Constants } kind = Single;
    std::vector<std::string> alts; // token names (INTEGER, STRING, IDENT) or entry names
    int position = 0;              // 1 for _ASS/_OPT, 2 for _ASS2/_OPT2, ...
    std::string field;
};

struct Item {
    std::string name;
    bool once = false;
};

struct Entry {
    std::string name;
    bool form = false;
    std::string builder; // empty: no builder
    std::string seqBuilder;
    bool noError = false;
    std::vector<Part> parts;
    bool hasList = false;
    std::vector<Item> items;
    int line = 0;

    std::string base() const { return builder.empty() ? name : builder.substr(6); }
};

bool isToken(const std::string &name) { return name == "INTEGER" || name == "STRING" || name == "IDENT"; }

std::string suffix(const char *what, int position)
{
    return std::string(what) + (position > 1 ? std::to_string(position) : "");
}

class Table {
public:
    std::vector<std::string> keywords, constants, names;
    std::vector<Entry> entries;
    std::map<std::string, size_t> byName;

    void read(const std::string &path)
    {
        std::ifstream in(path);
        if (!in)
            throw std::runtime_error("cannot open " + path);
        std::string line, section;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (auto hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::vector<std::string> words = split(line);
            if (words.empty())
                continue;
            if (words[0][0] == '%') {
                section = words[0];
                continue;
            }
            if (section == "%keywords")
                keywords.insert(keywords.end(), words.begin(), words.end());
            else if (section == "%constants")
                constants.insert(constants.end(), words.begin(), words.end());
            else if (section == "%names")
                names.insert(names.end(), words.begin(), words.end());
            else if (section == "%constructs")
                entries.push_back(parseEntry(words, number));
            else
                fail(number, "text outside a section");
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!byName.emplace(entries[i].name, i).second)
                fail(entries[i].line, "entry " + entries[i].name + " twice");
        }
        check();
    }

    const Entry &entry(const std::string &name) const { return entries.at(byName.at(name)); }
    bool isConstants(const std::string &name) const
    {
        return !isToken(name) && entry(name).parts.size() == 1 && entry(name).parts[0].kind == Part::Constants;
    }
    bool isFlag(const Entry &e) const { return e.parts.empty() && !e.hasList; }
    bool isChoiceConstruct(const Entry &e) const
    {
        return e.form && !e.hasList && e.parts.size() == 1 && e.parts[0].kind == Part::Choice;
    }
    bool hasRecord(const Entry &e) const { return !e.builder.empty() && !isConstants(e.name); }
    // An item or alternative that has a value in the tree: tokens, constants and stored constructs.
    bool hasValue(const std::string &name) const
    {
        return isToken(name) || isConstants(name) || !entry(name).builder.empty();
    }
    std::vector<std::string> listAlternatives(const Entry &e) const
    {
        std::vector<std::string> out;
        for (const Item &item : e.items)
            if (hasValue(item.name))
                out.push_back(item.name);
        return out;
    }
    bool typedList(const Entry &e) const { return listAlternatives(e).size() > 1; }

    // Whether the entry is built by the builder of another entry (and shares its record).
    bool sharesBuilder(const Entry &e) const
    {
        return e.builder != "store_" + e.name && byName.count(e.builder.substr(6));
    }
    // The struct that holds the record of a stored construct or form.
    std::string structOf(const std::string &name) const { return "EIS_" + entry(name).base(); }
    // C type of a word that holds the value of an alternative.
    std::string fieldType(const std::string &name) const
    {
        if (name == "INTEGER" || isConstants(name))
            return "intptr_t";
        if (isToken(name))
            return "char *";
        return structOf(name) + " *";
    }
    std::string paramType(const std::string &name) const
    {
        if (name == "INTEGER" || isConstants(name))
            return "int32_t";
        if (isToken(name))
            return "const char *";
        return structOf(name) + " *";
    }

private:
    [[noreturn]] static void fail(int line, const std::string &what)
    {
        throw std::runtime_error("constructs.txt:" + std::to_string(line) + ": " + what);
    }

    static std::vector<std::string> split(const std::string &line)
    {
        std::vector<std::string> out;
        std::string word;
        auto flush = [&] {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        };
        for (char c : line) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                flush();
            } else if (std::string("()[]{}|:;").find(c) != std::string::npos) {
                flush();
                out.push_back(std::string(1, c));
            } else {
                word += c;
            }
        }
        flush();
        return out;
    }

    Entry parseEntry(const std::vector<std::string> &words, int line)
    {
        Entry e;
        e.line = line;
        size_t i = 0;
        e.name = words[i++];
        if (e.name[0] == '=') {
            e.form = true;
            e.name.erase(0, 1);
        }
        e.builder = "store_" + e.name;
        for (; i < words.size() && words[i][0] == '@'; ++i) {
            const std::string &option = words[i];
            if (option == "@-")
                e.builder.clear();
            else if (option == "@noerror")
                e.noError = true;
            else if (option.rfind("@seq=", 0) == 0)
                e.seqBuilder = option.substr(5);
            else if (option.rfind("@store_", 0) == 0)
                e.builder = option.substr(1);
            else
                fail(line, "unknown option " + option);
        }
        if (i >= words.size() || words[i] != ":")
            fail(line, "':' expected after " + e.name);
        ++i;
        int choices = 0, optionals = 0;
        while (i < words.size() && words[i] != ";") {
            Part p;
            const std::string &w = words[i];
            if (w == "(" || w == "[" || w == "{") {
                const std::string close = w == "(" ? ")" : w == "[" ? "]" : "}";
                p.kind = w == "(" ? Part::Choice : w == "[" ? Part::Optional : Part::Constants;
                for (++i; i < words.size() && words[i] != close; ++i)
                    if (words[i] != "|")
                        p.alts.push_back(words[i]);
                if (i >= words.size())
                    fail(line, "'" + close + "' missing");
                ++i;
                if (p.kind == Part::Choice)
                    p.position = ++choices;
                else if (p.kind == Part::Optional)
                    p.position = ++optionals;
            } else {
                p.alts.push_back(w);
                ++i;
            }
            e.parts.push_back(p);
        }
        if (i < words.size()) {
            e.hasList = true;
            for (++i; i < words.size(); ++i) {
                Item item;
                item.name = words[i];
                if (item.name.back() == '!') {
                    item.once = true;
                    item.name.pop_back();
                }
                e.items.push_back(item);
            }
        }
        return e;
    }

    void check()
    {
        std::set<std::string> known;
        for (const Entry &e : entries)
            known.insert(e.name);
        for (const Entry &e : entries) {
            if (!e.form && std::find(keywords.begin(), keywords.end(), e.name) == keywords.end())
                fail(e.line, e.name + " is not a keyword");
            for (const Part &p : e.parts)
                for (const std::string &a : p.alts)
                    if (p.kind != Part::Constants && !isToken(a) && !known.count(a))
                        fail(e.line, "unknown part " + a);
                    else if (p.kind == Part::Constants &&
                             std::find(constants.begin(), constants.end(), a) == constants.end())
                        fail(e.line, "unknown constant " + a);
            for (const Item &item : e.items)
                if (!isToken(item.name) && !known.count(item.name))
                    fail(e.line, "unknown item " + item.name);
        }
        for (const std::string &k : keywords)
            if (!known.count(k))
                throw std::runtime_error("keyword " + k + " has no entry");
        // Field names: the part's name, numbered when it recurs.
        for (Entry &e : entries) {
            std::map<std::string, int> seen;
            for (Part &p : e.parts) {
                std::string name;
                if (p.kind == Part::Choice)
                    name = e.base() + suffix("_ASS", p.position);
                else if (p.kind == Part::Optional)
                    name = e.base() + suffix("_OPT", p.position);
                else if (p.alts[0] == "INTEGER")
                    name = "integer";
                else if (p.alts[0] == "STRING")
                    name = "text";
                else if (p.alts[0] == "IDENT")
                    name = "identifier";
                else
                    name = p.alts[0];
                int n = ++seen[name];
                p.field = n > 1 ? name + std::to_string(n) : name;
            }
        }
    }
};

// One numbering of constructs, forms and their auxiliary forms, in table order.
struct Codes {
    std::vector<std::string> names;
    std::map<std::string, int> code;
    void add(const std::string &name)
    {
        code[name] = static_cast<int>(names.size());
        names.push_back(name);
    }
};

Codes numberTypes(const Table &t)
{
    Codes c;
    for (const Entry &e : t.entries) {
        c.add(e.name);
        for (const Part &p : e.parts)
            if (p.kind == Part::Choice && !t.isChoiceConstruct(e))
                c.add(e.base() + suffix("_ASS", p.position));
        for (const Part &p : e.parts)
            if (p.kind == Part::Optional)
                c.add(e.base() + suffix("_OPT", p.position));
        if (e.hasList)
            c.add(e.base() + "_SEQ");
    }
    return c;
}

std::string typeConstant(const Codes &codes, const std::string &name)
{
    if (isToken(name))
        return name == "INTEGER" ? "EDIF_TYPE_INTEGER" : name == "STRING" ? "EDIF_TYPE_STRING" : "EDIF_TYPE_IDENTIFIER";
    if (!codes.code.count(name))
        throw std::runtime_error("no type code for " + name);
    return "EDIF_TYPE_" + name;
}

// Statements that store `value` (an EdifWord) into record->uval for each alternative.
void writeUvalSwitch(std::ostream &out, const Codes &codes, const std::vector<std::string> &alts)
{
    out << "    switch (type) {\n";
    std::map<std::string, std::vector<std::string>> byStore;
    for (const std::string &a : alts) {
        std::string store;
        if (a == "INTEGER")
            store = "record->uval.value = value.value;";
        else if (isToken(a))
            store = "record->uval.text = strsave(context, value.text);";
        else
            store = "record->uval.ref = value.ref;";
        byStore[store].push_back(typeConstant(codes, a));
    }
    for (const auto &[store, cases] : byStore) {
        for (const std::string &c : cases)
            out << "    case " << c << ":\n";
        out << "        " << store << "\n        break;\n";
    }
    out << "    default:\n        break;\n    }\n";
}

struct Outputs {
    std::ostringstream header, tables, store;
};

void writeStructsAndBuilders(const Table &t, const Codes &codes, Outputs &o)
{
    std::ostringstream decls, defs, protos;
    std::set<std::string> declared;
    auto declare = [&](const std::string &s) {
        if (declared.insert(s).second)
            decls << "typedef struct " << s << " " << s << ";\n";
    };
    auto builderHead = [&](const std::string &ret, const std::string &name, const std::string &params) {
        std::string head = ret + " *" + name + "(EngineContext *context" + params + ")";
        protos << head << ";\n";
        return head;
    };
    auto carve = [&](const std::string &type) {
        return "    " + type + " *record = (" + type + " *)edif_carve(context, sizeof *record);\n"
               "    if (!record)\n        return NULL;\n";
    };
    auto choiceShape = [&](const std::string &s, const std::vector<std::string> &alts, const std::string &builder) {
        declare(s);
        defs << "struct " << s << " {\n    intptr_t utype;\n    EdifWord uval;\n};\n\n";
        std::string head = builderHead(s, builder, ", int32_t type, EdifWord value");
        o.store << head << "\n{\n" << carve(s) << "    record->utype = type;\n";
        writeUvalSwitch(o.store, codes, alts);
        o.store << "    return record;\n}\n\n";
    };

    for (const Entry &e : t.entries) {
        if (!t.hasRecord(e))
            continue;
        const std::string s = t.structOf(e.name);
        const bool own = !t.sharesBuilder(e);
        if (t.isChoiceConstruct(e)) {
            choiceShape(s, e.parts[0].alts, e.builder);
            continue;
        }
        if (own) {
            declare(s);
            defs << "struct " << s << " {\n";
            if (t.isFlag(e))
                defs << "    intptr_t flag;\n";
            for (const Part &p : e.parts) {
                std::string type;
                if (p.kind == Part::Single)
                    type = t.fieldType(p.alts[0]);
                else
                    type = "EIS_" + p.field + " *";
                defs << "    " << type << (type.back() == '*' ? "" : " ") << p.field << ";\n";
            }
            if (e.hasList)
                defs << "    EIS_" << e.base() << "_SEQ *" << e.base() << "_SEQ;\n";
            defs << "};\n\n";
            // Builder of the construct record.
            std::string params;
            for (const Part &p : e.parts) {
                std::string type = p.kind == Part::Single ? t.paramType(p.alts[0]) : "EIS_" + p.field + " *";
                params += ", " + type + (type.back() == '*' ? "" : " ") + p.field;
            }
            if (e.hasList)
                params += ", EIS_" + e.base() + "_SEQ *" + e.base() + "_SEQ";
            o.store << builderHead(s, e.builder, params) << "\n{\n" << carve(s);
            // Texts are copied after the record has been had; a failed copy leaves the field NULL.
            for (const Part &p : e.parts) {
                if (p.kind == Part::Single && (p.alts[0] == "STRING" || p.alts[0] == "IDENT"))
                    o.store << "    record->" << p.field << " = strsave(context, " << p.field << ");\n";
                else
                    o.store << "    record->" << p.field << " = " << p.field << ";\n";
            }
            if (e.hasList)
                o.store << "    record->" << e.base() << "_SEQ = " << e.base() << "_SEQ;\n";
            o.store << "    return record;\n}\n\n";
        }
        // Auxiliary forms: choices, optional holders, the list.
        for (const Part &p : e.parts) {
            if (p.kind == Part::Choice) {
                choiceShape("EIS_" + p.field, p.alts, "store_" + p.field);
            } else if (p.kind == Part::Optional && p.alts.size() > 1) {
                choiceShape("EIS_" + p.field, p.alts, "store_" + p.field);
            } else if (p.kind == Part::Optional) {
                const std::string h = "EIS_" + p.field;
                const std::string ft = t.fieldType(p.alts[0]);
                declare(h);
                defs << "struct " << h << " {\n    " << ft << (ft.back() == '*' ? "" : " ") << p.alts[0]
                     << ";\n};\n\n";
                const std::string pt = t.paramType(p.alts[0]);
                o.store << builderHead(h, "store_" + p.field, ", " + pt + (pt.back() == '*' ? "" : " ") + p.alts[0])
                        << "\n{\n" << carve(h) << "    record->" << p.alts[0] << " = " << p.alts[0]
                        << ";\n    return record;\n}\n\n";
            }
        }
        if (e.hasList) {
            const std::string l = "EIS_" + e.base() + "_SEQ";
            const std::vector<std::string> alts = t.listAlternatives(e);
            declare(l);
            if (t.typedList(e)) {
                defs << "struct " << l << " {\n    intptr_t utype;\n    EdifWord uval;\n    " << l << " *next;\n};\n\n";
                o.store << builderHead(l, "store_" + e.base() + "_SEQ",
                                       ", int32_t type, EdifWord value, " + l + " *next")
                        << "\n{\n" << carve(l) << "    record->utype = type;\n";
                writeUvalSwitch(o.store, codes, alts);
                o.store << "    record->next = next;\n    return record;\n}\n\n";
            } else {
                const std::string ft = alts.empty() ? "void *" : t.fieldType(alts[0]);
                defs << "struct " << l << " {\n    " << ft << (ft.back() == '*' ? "" : " ") << "uval;\n    " << l
                     << " *next;\n};\n\n";
                if (e.seqBuilder.empty() && !alts.empty()) {
                    const std::string pt = t.paramType(alts[0]);
                    o.store << builderHead(l, "store_" + e.base() + "_SEQ",
                                           ", " + pt + (pt.back() == '*' ? "" : " ") + "value, " + l + " *next")
                            << "\n{\n" << carve(l);
                    if (alts[0] == "STRING" || alts[0] == "IDENT")
                        o.store << "    record->uval = strsave(context, value);\n";
                    else
                        o.store << "    record->uval = value;\n";
                    o.store << "    record->next = next;\n    return record;\n}\n\n";
                }
            }
        }
    }
    o.header << "/* Records. A field of a record is one tree word. */\n" << decls.str() << "\n" << defs.str()
             << "/* Builders: each gives its new record from the tree pool, or NULL after reporting. */\n"
             << protos.str() << "\n";
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void writeTokens(const Table &t, Outputs &o)
{
    std::vector<std::string> tokens = {"IDENTIFIER", "STRING", "INTEGER", "EDIF_ERROR", "EDIF_ERROR_CONSTANT",
                                       "ENDMARKER"};
    for (const std::string &k : t.keywords)
        tokens.push_back(k);
    for (const std::string &c : t.constants)
        tokens.push_back(upper(c));
    for (const std::string &n : t.names)
        tokens.push_back(n);
    o.header << "/* Token kinds of the scanner (the parser's terminal symbols); end of input is 0. */\n"
             << "enum {\n    TK_FIRST = " << 258 << ",\n";
    for (size_t i = 0; i < tokens.size(); ++i)
        o.header << "    TK_" << tokens[i] << " = " << 258 + i << ",\n";
    o.header << "    TK_LAST = " << 258 + tokens.size() - 1 << "\n};\n\n";
    o.header << "#define EDIF_KEYWORD_COUNT " << t.keywords.size() << "\n#define EDIF_CONSTANT_COUNT "
             << t.constants.size() << "\n#define EDIF_FIRST_KEYWORD TK_" << t.keywords.front()
             << "\n#define EDIF_FIRST_CONSTANT TK_" << upper(t.constants.front()) << "\n\n";
    o.header << "/* The token kind's name (\"TK_cell\"), or NULL for a kind outside the table. */\n"
                "const char *edif_token_name(int kind);\n"
                "/* The scanner's keyword and constant tables, each ending in an empty word. */\n"
                "extern const char *const edif_keyword_table[EDIF_KEYWORD_COUNT + 1];\n"
                "extern const char *const edif_constant_table[EDIF_CONSTANT_COUNT + 1];\n\n";
    o.tables << "static const char *const token_names[] = {\n";
    for (const std::string &tok : tokens)
        o.tables << "    \"TK_" << tok << "\",\n";
    o.tables << "};\n\nconst char *edif_token_name(int kind)\n{\n"
                "    if (kind < TK_FIRST || kind > TK_LAST)\n        return NULL;\n"
                "    return token_names[kind - TK_FIRST];\n}\n\n";
    o.tables << "const char *const edif_keyword_table[EDIF_KEYWORD_COUNT + 1] = {\n";
    for (const std::string &k : t.keywords)
        o.tables << "    \"" << k << "\",\n";
    o.tables << "    \"\"};\n\nconst char *const edif_constant_table[EDIF_CONSTANT_COUNT + 1] = {\n";
    for (const std::string &c : t.constants)
        o.tables << "    \"" << c << "\",\n";
    o.tables << "    \"\"};\n\n";
}

void writeTypeCodes(const Codes &codes, Outputs &o)
{
    o.header << "/* Type codes: -1 integer token, -2 string token, -3 identifier; constructs and their\n"
                " * auxiliary forms from 0 up. */\nenum {\n    EDIF_TYPE_INTEGER = -1,\n    EDIF_TYPE_STRING = -2,\n"
                "    EDIF_TYPE_IDENTIFIER = -3,\n";
    for (size_t i = 0; i < codes.names.size(); ++i)
        o.header << "    EDIF_TYPE_" << codes.names[i] << " = " << i << ",\n";
    o.header << "    EDIF_TYPE_COUNT = " << codes.names.size() << "\n};\n\n"
             << "/* The name of a type code (\"cell\", \"cell_SEQ\"), or NULL outside the numbering. */\n"
                "const char *edif_type_name(int code);\n\n";
    o.tables << "static const char *const type_names[] = {\n";
    for (const std::string &n : codes.names)
        o.tables << "    \"" << n << "\",\n";
    o.tables << "};\n\nconst char *edif_type_name(int code)\n{\n"
                "    if (code < 0 || code >= EDIF_TYPE_COUNT)\n        return NULL;\n"
                "    return type_names[code];\n}\n";
}

std::string scannerRules(const Table &t, bool keywords)
{
    std::ostringstream out;
    if (keywords) {
        const std::set<std::string> constantTaking = {"cellType", "cornerType", "derivation", "direction", "endType",
                                                      "justify", "orientation", "unit", "viewType"};
        for (const std::string &k : t.keywords) {
            if (k == "form")
                continue;
            out << "<KEYWORD>" << k << " { return scan_keyword(TK_" << k << ", "
                << (constantTaking.count(k) ? "CONSTANT" : "NORMAL") << "); }\n";
        }
    } else {
        for (const std::string &c : t.constants)
            out << "<CONSTANT>" << c << " { BEGIN(NORMAL); return TK_" << upper(c) << "; }\n";
    }
    return out.str();
}

void writeFile(const std::string &path, const std::string &content)
{
    // Leave an unchanged file alone so that its dependents are not rebuilt.
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::stringstream s;
        s << old.rdbuf();
        if (s.str() == content)
            return;
    }
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::cerr << "usage: edifgen <constructs.txt> <output folder> <scanner template> <scanner file name>\n";
        return 2;
    }
    try {
        Table table;
        table.read(argv[1]);
        const Codes codes = numberTypes(table);
        const std::string dir = argv[2];
        Outputs o;
        const char *banner = "/* Generated by edifgen from constructs.txt: do not edit. */\n";
        o.header << banner << "#ifndef EDIF_TREE_H\n#define EDIF_TREE_H\n\n#include \"edifword.h\"\n\n"
                 << "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
        writeTokens(table, o);
        writeTypeCodes(codes, o);
        o.store << banner << "#include \"ediftree.h\"\n#include \"edifpool.h\"\n\n";
        writeStructsAndBuilders(table, codes, o);
        o.header << "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
        o.tables.str(std::string(banner) + "#include \"ediftree.h\"\n\n#include <stddef.h>\n\n" + o.tables.str());
        writeFile(dir + "/ediftree.h", o.header.str());
        writeFile(dir + "/ediftables.c", o.tables.str());
        writeFile(dir + "/tstore.c", o.store.str());

        std::ifstream tin(argv[3]);
        if (!tin)
            throw std::runtime_error(std::string("cannot open ") + argv[3]);
        std::ostringstream scanner;
        std::string line;
        while (std::getline(tin, line)) {
            if (line == "@KEYWORD_RULES@")
                scanner << scannerRules(table, true);
            else if (line == "@CONSTANT_RULES@")
                scanner << scannerRules(table, false);
            else
                scanner << line << "\n";
        }
        writeFile(dir + "/" + argv[4], scanner.str());
    } catch (const std::exception &error) {
        std::cerr << "edifgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
