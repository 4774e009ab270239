// Reads the construct table of the EDIF reader and writes what the reader's C sources need of it:
//   ediftree.h    token kinds, type codes, record layouts and builder declarations
//   ediftables.c  the names of token kinds and type codes, the keyword and constant tables
//   tstore.c      every store_* builder
//   edifScanner.l the scanner, from a template whose @KEYWORD_RULES@ and @CONSTANT_RULES@ lines
//                 receive one rule per keyword and constant, and whose @KEYWORD_TABLE@ line the
//                 keywords of those rules as table entries
//   edifParser.y  the grammar, from a template whose @TOKENS@ and @RULES@ lines receive the token
//                 declarations and one family of rules per construct
//
// Usage: edifgen <constructs.txt> <output folder> <scanner template> <parser template>
#include <qvplatform/fileidentity.h>
#include <qvplatform/stopcleanup.h>
#include <qvplatform/writefile.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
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
    bool hasErrorConstant = false;
    int errorConstant = 0;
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
        if (std::filesystem::is_directory(path))
            throw std::runtime_error(path + " is a folder, not a construct table");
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
        if (entries.empty())
            throw std::runtime_error(path + " holds no constructs");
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
            else if (option.rfind("@error=", 0) == 0) {
                e.hasErrorConstant = true;
                e.errorConstant = std::stoi(option.substr(7));
            } else if (option.rfind("@seq=", 0) == 0)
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
            store = "record->uval.text = edif_keep_text(context, value.text);";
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
            // Texts are kept or copied after the record has been had; a failed copy leaves the field NULL.
            for (const Part &p : e.parts) {
                if (p.kind == Part::Single && (p.alts[0] == "STRING" || p.alts[0] == "IDENT"))
                    o.store << "    record->" << p.field << " = edif_keep_text(context, " << p.field << ");\n";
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
                        o.store << "    record->uval = edif_keep_text(context, value);\n";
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

// The token kinds in their order (numbered from 258 on): the scanner's token values, the keywords,
// the constants and the name kinds.
std::vector<std::string> tokenNames(const Table &t)
{
    std::vector<std::string> tokens = {"IDENTIFIER", "STRING", "INTEGER", "EDIF_ERROR", "EDIF_ERROR_CONSTANT",
                                       "ENDMARKER"};
    for (const std::string &k : t.keywords)
        tokens.push_back(k);
    for (const std::string &c : t.constants)
        tokens.push_back(upper(c));
    for (const std::string &n : t.names)
        tokens.push_back(n);
    return tokens;
}

void writeTokens(const Table &t, Outputs &o)
{
    const std::vector<std::string> tokens = tokenNames(t);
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

// The start condition a keyword leaves the scanner in: the constant after it, or the next token.
std::string nextCondition(const std::string &keyword)
{
    const std::set<std::string> constantTaking = {"cellType", "cornerType", "derivation", "direction", "endType",
                                                  "justify", "orientation", "unit", "viewType"};
    return constantTaking.count(keyword) ? "CONSTANT" : "NORMAL";
}

// The keywords of the scanner's rules as a table for its direct path: text, length, kind, next
// condition.
std::string scannerKeywordTable(const Table &t)
{
    std::ostringstream out;
    for (const std::string &k : t.keywords)
        if (k != "form")
            out << "    {\"" << k << "\", " << k.size() << ", TK_" << k << ", " << nextCondition(k) << "},\n";
    return out.str();
}

std::string scannerRules(const Table &t, bool keywords)
{
    std::ostringstream out;
    if (keywords) {
        for (const std::string &k : t.keywords) {
            if (k == "form")
                continue;
            const std::string next = nextCondition(k);
            out << "<KEYWORD>" << k << " { return scan_keyword(TK_" << k << ", " << next << "); }\n";
            // The usual case, "(" and the keyword with nothing between them, after blanks or none, is
            // one match.
            out << "<NORMAL>[ \\t]*\"(\"" << k << " { keep_last(" << k.size() << "); return scan_keyword(TK_" << k
                << ", " << next << "); }\n";
        }
    } else {
        for (const std::string &c : t.constants)
            out << "<CONSTANT>" << c << " { BEGIN(NORMAL); return TK_" << upper(c) << "; }\n";
    }
    return out.str();
}

const Codes *g_codes = nullptr;
std::string typeConstantOf(const std::string &name) { return typeConstant(*g_codes, name); }

// --- Grammar -------------------------------------------------------------------------------------

// The name kind (token name without TK_) of a name definition or reference form, or "".
std::string nameKind(const Table &t, const std::string &form, const char *suffixText)
{
    const std::string suffixString = suffixText;
    if (form.size() <= suffixString.size() || form.compare(form.size() - suffixString.size(), suffixString.size(), suffixString) != 0)
        return "";
    const std::string kind = form.substr(0, form.size() - suffixString.size()) + "Name";
    if (kind == "keywordName") // keyword names are checked against the keyword and alias tables
        return "";
    return std::find(t.names.begin(), t.names.end(), kind) != t.names.end() ? kind : "";
}

// Plain name references resolved in the current scope, by the constructs that hold them.
const std::map<std::string, std::set<std::string>> kPlainReferences = {
    {"portNameRef", {"follow", "logicAssign", "logicInput", "logicOutput", "maintain", "match", "steady",
                     "portImplementation", "portInstance", "portList", "portGroup"}},
    {"logicNameRef", {"becomes", "logicList", "match", "transition", "strong", "weak", "figureGroupOverride"}},
    {"figureGroupNameRef", {"display", "figure", "figureGroupObject", "fabricate"}},
    {"netNameRef", {"netGroup"}},
    {"valueNameRef", {"parameterAssign", "parameterDisplay"}},
    {"propertyNameRef", {"propertyDisplay"}},
};

// Constructs whose item list opens a name scope, and those whose properties get an anonymous one.
const std::set<std::string> kScopeConstructs = {"edif", "external", "library", "cell", "view", "design",
                                                "instance", "net", "netBundle", "port", "portBundle",
                                                "offPageConnector", "page", "figureGroup", "logicPort",
                                                "logicValue", "simulate", "property"};
const std::set<std::string> kAnonymousPropertyOwners = {
    "circle", "dot", "openShape", "path", "physicalDesignRule", "polygon", "figureGroupOverride",
    "commentGraphics", "instanceBackAnnotate", "interface", "netBackAnnotate", "portBackAnnotate",
    "portImplementation", "portInstance", "protectionFrame", "rectangle", "shape", "symbol", "written"};
// Qualified reference constructs: the name check resolves them when they are reduced.
const std::set<std::string> kQualifiedReferences = {"libraryRef", "cellRef", "viewRef", "instanceRef",
                                                    "portRef", "netRef", "logicRef", "figureGroupRef"};

std::string symbol(const std::string &name)
{
    return isToken(name) ? (name == "IDENT" ? "T_IDENTIFIER" : "T_" + name) : name;
}

std::string value(const Table &t, const std::string &name, int position)
{
    const std::string slot = "$" + std::to_string(position);
    if (name == "INTEGER" || (!isToken(name) && t.isConstants(name)))
        return "(int32_t)" + slot + ".value";
    if (isToken(name))
        return slot + ".text";
    return slot + ".ref";
}

// The action statement that resolves a plain reference held directly by construct `owner`.
std::string plainResolve(const std::string &owner, const std::string &alternative)
{
    auto it = kPlainReferences.find(alternative);
    if (it == kPlainReferences.end() || !it->second.count(owner))
        return "";
    return " edif_resolve_plain(EDIF_CONTEXT, TK_" + alternative.substr(0, alternative.size() - 7) + "Name);";
}

void writeGrammar(const Table &t, std::ostream &tokens, std::ostream &rules)
{
    const std::vector<std::string> names = tokenNames(t);
    for (size_t i = 0; i < names.size(); ++i)
        tokens << "%token T_" << names[i] << " " << 258 + i << "\n";

    auto builderCall = [&](const Entry &e, const std::string &args) {
        return "$$.ref = " + e.builder + "(EDIF_CONTEXT" + args + "); if (!$$.ref) EDIF_ABORT;";
    };
    // A name reference form around a nameRef: the one made around the same shared nameRef before,
    // else a new one, recorded for the next reference.
    auto sharedForm = [&](const Entry &e, int holder, const std::string &args) {
        const std::string h = std::to_string(holder);
        return "$$.ref = edif_shared_form($1.ref, " + h + "); if (!$$.ref) { " + builderCall(e, args) +
               " edif_share_form($1.ref, " + h + ", $$.ref); }";
    };

    for (const Entry &e : t.entries) {
        const std::string X = e.name;
        const std::string B = e.base();
        // Constant groups: the constant's position is the value.
        if (t.isConstants(X)) {
            rules << X << "\n    : T_" << X << " " << X << "_VALUE T_ENDMARKER { $$ = $2; }\n";
            if (!e.noError)
                rules << "    | T_" << X << " error { YYABORT; }\n";
            rules << "    ;\n" << X << "_VALUE\n";
            const std::vector<std::string> &cs = e.parts[0].alts;
            for (size_t i = 0; i < cs.size(); ++i)
                rules << (i ? "    | " : "    : ") << "T_" << upper(cs[i]) << " { $$.value = " << i << "; }\n";
            if (e.hasErrorConstant)
                rules << "    | T_EDIF_ERROR_CONSTANT { $$.value = " << e.errorConstant << "; }\n";
            rules << "    ;\n\n";
            continue;
        }
        // Forms that are choices: one builder call per alternative.
        if (t.isChoiceConstruct(e)) {
            rules << X << "\n";
            const std::string kindDef = nameKind(t, X, "NameDef"), kindRef = nameKind(t, X, "NameRef");
            for (size_t i = 0; i < e.parts[0].alts.size(); ++i) {
                const std::string &a = e.parts[0].alts[i];
                rules << (i ? "    | " : "    : ") << symbol(a) << " { ";
                if (X == "nameRef" && a == "IDENT")
                    rules << "$$.ref = edif_shared_nameRef(EDIF_CONTEXT, $1.text); if (!$$.ref) EDIF_ABORT;";
                else if (!kindRef.empty() && a == "nameRef")
                    rules << sharedForm(e, 0, ", " + typeConstantOf(a) + ", $1");
                else
                    rules << builderCall(e, ", " + typeConstantOf(a) + ", $1");
                if (X == "nameDef")
                    rules << " edif_remember_definition($$.ref);";
                if (X == "nameRef")
                    rules << " edif_remember_reference($$.ref);";
                if (!kindDef.empty() && X != "instanceNameDef")
                    rules << " edif_define(EDIF_CONTEXT, TK_" << kindDef << ");";
                if (!kindRef.empty())
                    rules << " edif_reference(TK_" << kindRef << ");";
                rules << " }\n";
            }
            rules << "    ;\n\n";
            continue;
        }
        // Other forms: a builder around their parts, or the part itself.
        if (e.form) {
            const std::string &a = e.parts.at(0).alts.at(0);
            rules << X << "\n    : " << symbol(a) << " { ";
            const std::string kindDef = nameKind(t, X, "NameDef"), kindRef = nameKind(t, X, "NameRef");
            if (e.builder.empty())
                rules << "$$ = $1;";
            else if (!kindRef.empty() && a == "nameRef")
                rules << sharedForm(e, 1, ", " + value(t, a, 1));
            else
                rules << builderCall(e, ", " + value(t, a, 1));
            if (!kindDef.empty())
                rules << " edif_define(EDIF_CONTEXT, TK_" << kindDef << ");";
            if (!kindRef.empty())
                rules << " edif_reference(TK_" << kindRef << ");";
            if (X == "keywordNameRef")
                rules << " edif_check_keyword_reference(EDIF_CONTEXT, $1.text);";
            rules << " }\n    ;\n\n";
            continue;
        }
        // A construct: keyword, fixed parts, item list, closing parenthesis.
        std::vector<std::string> rhs = {"T_" + X};
        std::string args;
        std::string resolves;
        for (const Part &p : e.parts) {
            if (p.kind == Part::Single) {
                rhs.push_back(symbol(p.alts[0]));
                resolves += plainResolve(X, p.alts[0]);
            } else {
                rhs.push_back(B + (p.kind == Part::Choice ? suffix("_ASS", p.position) : suffix("_OPTIONAL", p.position)));
            }
        }
        int startPosition = 0;
        if (e.hasList) {
            if (X == "userData")
                rhs.push_back("userData_FORM");
            // A construct that opens a name scope opens it right after its name (an instance after
            // the view it names), so that the definitions in its other fixed parts belong to it.
            size_t at = rhs.size();
            if (kScopeConstructs.count(X) && !e.parts.empty())
                at = X == "instance" ? 3 : 2;
            rhs.insert(rhs.begin() + static_cast<long>(at), B + "_START");
            startPosition = static_cast<int>(at) + 1;
            rhs.push_back(B + "_SEQ");
            if (X == "userData")
                rhs.push_back("userData_NORMAL");
        }
        rhs.push_back("T_ENDMARKER");
        // The builder's arguments: the parts, then the list, by their positions in the rule.
        {
            size_t position = 1;
            for (const Part &p : e.parts) {
                ++position;
                if (rhs[position - 1].size() > 6 && rhs[position - 1].compare(rhs[position - 1].size() - 6, 6, "_START") == 0)
                    ++position;
                if (p.kind == Part::Single)
                    args += ", " + value(t, p.alts[0], static_cast<int>(position));
                else
                    args += ", $" + std::to_string(position) + ".ref";
            }
            if (e.hasList)
                for (size_t i = 0; i < rhs.size(); ++i)
                    if (rhs[i] == B + "_SEQ")
                        args += ", $" + std::to_string(i + 1) + ".ref";
        }
        rules << X << "\n    :";
        for (const std::string &r : rhs)
            rules << " " << r;
        rules << "\n        {";
        if (startPosition)
            rules << " edif_end_items(EDIF_CONTEXT, EDIF_TYPE_" << X << ", $" << startPosition << ".value);";
        if (X == "edifVersion")
            rules << " if (edif_check_version(EDIF_CONTEXT, $2.value, $3.value, $4.value)) EDIF_ABORT;";
        if (X == "edifLevel")
            rules << " if (edif_check_level(EDIF_CONTEXT, $2.value)) EDIF_ABORT;";
        if (X == "keywordLevel")
            rules << " if (edif_check_keyword_level(EDIF_CONTEXT, $2.value)) EDIF_ABORT;";
        if (e.builder.empty()) {
            if (X == "keywordAlias")
                rules << " edif_keyword_alias(EDIF_CONTEXT, $2.text, $3.ref);";
            rules << " $$.ref = NULL;";
        } else {
            rules << " " << builderCall(e, args);
        }
        rules << resolves;
        if (kQualifiedReferences.count(X))
            rules << " edif_resolve_qualified(EDIF_CONTEXT, EDIF_TYPE_" << X << ", $$.ref);";
        if (X == "edif")
            rules << " edif_result = edif_store_root(EDIF_CONTEXT, $$.ref); YYACCEPT;";
        rules << " }\n";
        if (!e.noError)
            rules << "    | T_" << X << " error { YYABORT; }\n";
        rules << "    ;\n\n";

        // Choices and optional positions.
        for (const Part &p : e.parts) {
            if (p.kind == Part::Single)
                continue;
            const bool choice = p.kind == Part::Choice;
            const std::string nt = B + (choice ? suffix("_ASS", p.position) : suffix("_OPTIONAL", p.position));
            const std::string builder = "store_" + p.field;
            rules << nt << "\n";
            bool first = true;
            if (!choice) {
                rules << "    : %empty { $$.ref = NULL; }\n";
                first = false;
            }
            for (const std::string &a : p.alts) {
                rules << (first ? "    : " : "    | ") << symbol(a) << " { $$.ref = " << builder << "(EDIF_CONTEXT, ";
                if (choice || p.alts.size() > 1)
                    rules << typeConstantOf(a) << ", $1";
                else
                    rules << value(t, a, 1);
                rules << "); if (!$$.ref) EDIF_ABORT;" << plainResolve(X, a) << " }\n";
                first = false;
            }
            rules << "    ;\n\n";
        }

        if (!e.hasList)
            continue;
        // The item list with its markers.
        rules << B << "_START\n    : %empty {"
              << (X == "instance" ? " edif_define_instance(EDIF_CONTEXT, $0.ref);" : "")
              << " $$.value = edif_start_items(EDIF_CONTEXT, EDIF_TYPE_" << X << "); }\n    ;\n\n";
        if (X == "userData") {
            rules << "userData_FORM\n    : %empty { edif_scanner_form(1); }\n    ;\n\n";
            rules << "userData_NORMAL\n    : %empty { edif_scanner_form(0); }\n    ;\n\n";
        }
        // The list: one alternative per item, each of which takes its item (its value in `item`), makes
        // its checks and adds it (so an item costs the parser one reduction, not two or three).
        const bool typed = t.typedList(e);
        const std::string seqBuilder = e.seqBuilder.empty() ? "store_" + B + "_SEQ" : e.seqBuilder;
        std::string add;
        if (X == "edif" || X == "library")
            add += " edif_check_duplicate(EDIF_CONTEXT, EDIF_TYPE_" + X + ", edif_item_type, item.ref, $1.ref);";
        if (typed) {
            add += " $$.ref = " + seqBuilder + "(EDIF_CONTEXT, edif_item_type, item, $1.ref);";
        } else {
            const std::string only = t.listAlternatives(e).at(0);
            add += " $$.ref = " + seqBuilder + "(EDIF_CONTEXT, " +
                   (only == "STRING" || only == "IDENT" ? "item.text" : only == "INTEGER" ? "(int32_t)item.value" : "item.ref") +
                   ", $1.ref);";
        }
        add += " if (!$$.ref) EDIF_ABORT;";
        rules << B << "_SEQ\n    : %empty { $$.ref = NULL; }\n";
        int once = 0;
        for (const Item &item : e.items) {
            if (!t.hasValue(item.name)) {
                rules << "    | " << B << "_SEQ " << symbol(item.name) << " { $$.ref = NULL; }\n";
                continue;
            }
            const std::string type = typeConstantOf(item.name);
            std::string body;
            if (item.once)
                body += " edif_once(EDIF_CONTEXT, EDIF_TYPE_" + X + ", " + std::to_string(once++) + ", \"" + item.name +
                        "\", \"" + X + "\");";
            body += " edif_item_type = " + type + ";";
            std::string rhsText = symbol(item.name);
            int valuePosition = 2;
            if (item.name == "property" && kAnonymousPropertyOwners.count(X)) {
                rhsText = B + "_PROPERTY_SCOPE property";
                valuePosition = 3;
                body += " edif_anonymous_close(EDIF_CONTEXT);";
            }
            if (item.name == "instance" && X == "net") {
                rhsText = "net_INSTANCE_SCOPE instance";
                valuePosition = 3;
                body += " edif_net_instance_close(EDIF_CONTEXT);";
            }
            if (!isToken(item.name) && t.isConstants(item.name))
                body += " item.ref = edif_box(EDIF_CONTEXT, (int32_t)$" + std::to_string(valuePosition) +
                        ".value); if (!item.ref) EDIF_ABORT;";
            else
                body += " item = $" + std::to_string(valuePosition) + ";";
            body += plainResolve(X, item.name);
            rules << "    | " << B << "_SEQ " << rhsText << "\n        { EdifWord item;" << body << add << " }\n";
        }
        rules << "    ;\n\n";
        const bool ownsProperties = std::any_of(e.items.begin(), e.items.end(),
                                                [](const Item &item) { return item.name == "property"; });
        if (kAnonymousPropertyOwners.count(X) && ownsProperties)
            rules << B << "_PROPERTY_SCOPE\n    : %empty { edif_anonymous_open(EDIF_CONTEXT, TK_" << X << "); }\n    ;\n\n";
        if (X == "net")
            rules << "net_INSTANCE_SCOPE\n    : %empty { edif_net_instance_open(EDIF_CONTEXT); }\n    ;\n\n";
    }
}

void writeFile(const std::string &path, const std::string &content)
{
    // An output that is not a regular file (a FIFO would block the read below), or a link that is
    // not followed, is refused.
    if (const std::string refusal = qvp::outputRefusal(path); !refusal.empty() && refusal != "write-protected")
        throw std::runtime_error("cannot write " + path + ": " + refusal);
    // Leave an unchanged file alone so that its dependents are not rebuilt.
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::stringstream s;
        s << old.rdbuf();
        if (s.str() == content)
            return;
    }
    // Through a temporary file beside it: a failed write (a full disk) leaves the earlier file
    // whole, never a cut one under its name.
    std::string reason;
    if (!qvp::writeFileWhole(path, content, &reason))
        throw std::runtime_error("cannot write " + path + ": " + reason);
}

} // namespace

int main(int argc, char **argv)
{
    // Past a file-size limit (a full disk) a write then fails with an error that is reported, and the
    // earlier output kept, instead of the signal ending the program midway.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run stopped by Ctrl-C, SIGTERM or SIGHUP removes the temporaries of what it writes.
    qvp::installStopCleanup();
    const char *usage = "usage: edifgen <constructs.txt> <output folder> <scanner template> <parser template>\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << usage;
        return 0;
    }
    if (argc != 5) {
        std::cerr << usage;
        return 2;
    }
    // No output may be one of the three files read (a template in the output folder under an
    // output's name, a link to one): refused before anything is written. The inputs are regular
    // files (a FIFO would hold the read).
    {
        const std::string dir = argv[2];
        qvp::RunFiles files;
        for (int i : {1, 3, 4}) {
            if (const std::string why = qvp::inputRefusal(argv[i]); why == "not a regular file") {
                std::cerr << "edifgen: cannot open " << argv[i] << ": " << why << "\n";
                return 1;
            }
            files.input(argv[i]);
        }
        for (const char *name : {"ediftree.h", "ediftables.c", "tstore.c", "edifScanner.l", "edifParser.y"})
            files.output(dir + "/" + name);
        if (const std::string clash = files.clash(); !clash.empty()) {
            std::cerr << "edifgen: " << clash << "\n";
            return 2;
        }
    }
    try {
        Table table;
        table.read(argv[1]);
        const Codes codes = numberTypes(table);
        g_codes = &codes;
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

        std::ostringstream tokens, rules;
        writeGrammar(table, tokens, rules);
        const std::map<std::string, std::string> fills = {{"@KEYWORD_RULES@", scannerRules(table, true)},
                                                          {"@CONSTANT_RULES@", scannerRules(table, false)},
                                                          {"@KEYWORD_TABLE@", scannerKeywordTable(table)},
                                                          {"@TOKENS@", tokens.str()},
                                                          {"@RULES@", rules.str()}};
        const std::pair<const char *, const char *> templates[] = {{argv[3], "edifScanner.l"},
                                                                   {argv[4], "edifParser.y"}};
        for (const auto &[from, to] : templates) {
            std::ifstream in(from);
            if (!in)
                throw std::runtime_error(std::string("cannot open ") + from);
            std::ostringstream out;
            std::string line;
            while (std::getline(in, line)) {
                auto fill = fills.find(line);
                out << (fill != fills.end() ? fill->second : line + "\n");
            }
            writeFile(dir + "/" + to, out.str());
        }
    } catch (const std::exception &error) {
        std::cerr << "edifgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
