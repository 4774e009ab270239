// The DIF generator: passive devices of a board classified by what their terminals connect to.
#include "wolvark/wolvark.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include "netconv/converter_messages.h"
#include "qvplatform/writefile.h"

namespace {

// ---- messages ----

enum class Line { Progress, Error, Warning };

// Formats the text (at most 2047 characters), wraps it by its kind and hands it to the callback in
// a zero-filled record.
void send(EngineContext *context, Line line, const char *format, ...) __attribute__((format(printf, 3, 4)));
void send(EngineContext *context, Line line, const char *format, ...)
{
    // vsnprintf cuts a longer text at 2047 characters and still ends it with a NUL, so a long path
    // shortens the message and cannot overrun the buffer.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!context->messageCallback)
        return;
    // The 16 extra bytes hold the longest wrapping: "Warning - " is 10 characters, so 10 + 2047 +
    // the line end + the NUL make 2059 of the 2064 bytes.
    char wrapped[2048 + 16];
    int kind = EngineMessage_Log;
    switch (line) {
    case Line::Error:
        std::snprintf(wrapped, sizeof wrapped, "Error - %s\n", text);
        kind = EngineMessage_Error;
        break;
    case Line::Warning:
        std::snprintf(wrapped, sizeof wrapped, "Warning - %s\n", text);
        kind = EngineMessage_Warning;
        break;
    case Line::Progress:
        std::snprintf(wrapped, sizeof wrapped, "%s\n", text);
        break;
    }
    EngineMessage message;
    // Fields that are not set below must reach the callback as zero; the tests check this for
    // level, number and value.
    std::memset(&message, 0, sizeof message);
    message.kind = kind;
    // The text lies in this function's stack frame, so a callback that wants to keep it has to
    // copy it before returning.
    message.text = wrapped;
    context->messageCallback(context->messageUserData, &message);
}

// ---- tokens ----

enum {
    Pcf_Passives = 1,
    Pcf_EndPassives,
    Pcf_PowerNets,
    Pcf_EndPowerNets,
    Pcf_BstComponents,
    Pcf_EndBstComponents,
    Pcf_R,
    Pcf_C
};
// The order of the entries is free, because each word carries its own code. A new section needs
// both its opening and its closing word here, since readPcf leaves a section only at the closing
// code or at the end of the file.
const KeywordEntry kPcfTable[] = {{"PASSIVES", Pcf_Passives},           {"END_PASSIVES", Pcf_EndPassives},
                                  {"POWER_NETS", Pcf_PowerNets},        {"END_POWER_NETS", Pcf_EndPowerNets},
                                  {"BST_COMPONENTS", Pcf_BstComponents}, {"END_BST_COMPONENTS", Pcf_EndBstComponents},
                                  {"R", Pcf_R},                         {"C", Pcf_C}};

// The quote can be an entry of its own because it is also a delimiter, so it arrives as a separate
// token even when it touches the name.
enum { Vuru_Vuru = 1001, Vuru_Quote, Vuru_Component };
const KeywordEntry kVuruTable[] = {{"VURU", Vuru_Vuru}, {"\"", Vuru_Quote}, {"COMPONENT", Vuru_Component}};

enum {
    Kxl_Design = 1001,
    Kxl_PartList,
    Kxl_EndPartList,
    Kxl_Netlist,
    Kxl_EndNetlist,
    Kxl_Inout,
    Kxl_Input,
    Kxl_Output,
    Kxl_Semicolon,
    Kxl_EndDesign
};
const KeywordEntry kKxlTable[] = {{"DESIGN", Kxl_Design},       {"PART_LIST", Kxl_PartList},
                                  {"END_PART_LIST", Kxl_EndPartList}, {"NETLIST", Kxl_Netlist},
                                  {"END_NETLIST", Kxl_EndNetlist}, {"INOUT", Kxl_Inout},
                                  {"INPUT", Kxl_Input},         {"OUTPUT", Kxl_Output},
                                  {";", Kxl_Semicolon},         {"END_DESIGN", Kxl_EndDesign}};

// Takes the length from the array type, so a table that has decayed to a pointer does not compile
// instead of giving a wrong count.
template <size_t N>
constexpr int countOf(const KeywordEntry (&)[N])
{
    return static_cast<int>(N);
}

// These characters end a word without a blank before them and come back as tokens of their own:
// "2;" in a net gives the pin 2 and then the semicolon that closes the net.
const char kDelimiters[] = "!\";";
// Includes the closing NUL, so the longest word accepted has 255 characters.
constexpr int kTokenCapacity = 256;

// A word that cannot be taken as it stands ends the call; it has been reported.
struct RefusedWord {};

// One token of a file. A word that runs directly into the end of the file is still a word: it is
// looked up, and the end of the file comes with the next read (so a last keyword without a line end
// counts). A word with a NUL byte in it, or longer than a token holds, is an error: taken as it
// comes, it would be cut short or split into two names.
struct Reader {
    EngineContext *context;
    FILE *file;
    const KeywordEntry *table;
    int count;
    // Overwritten by each next(), so a caller that still needs a word after the following read
    // copies it into a string first.
    char text[kTokenCapacity];

    int next()
    {
        // The line counter and the tokenizer's state are shared by all readers, not kept per
        // Reader. Whoever starts on another file resets them, and readSelect puts its line number
        // back after each VURU file.
        const int code = NextTokenWith(file, text, kTokenCapacity, table, count, kDelimiters);
        switch (LastTokenFault()) {
        case TokenFault_Nul:
            send(context, Line::Error, "%d:Illegal NUL character in a word.", GetLineCounter());
            throw RefusedWord();
        case TokenFault_TooLong:
            send(context, Line::Error, "%d:Word longer than %d characters.", GetLineCounter(), kTokenCapacity - 1);
            throw RefusedWord();
        default:
            break;
        }
        if (code == Keyword_EndOfFile && text[0] != '\0')
            return LookupKeyword(table, count, text);
        return code;
    }
};

// Closes the file on every way out of the scope, including the RefusedWord exception that next()
// throws through the parsing functions.
struct FileCloser {
    FILE *file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// ---- model ----

enum NetClass { Net_Ordinary = 0, Net_Scan = 1, Net_Power = 2 };

// netClass holds a NetClass value as a number because classify adds the classes of a resistor's
// terminals. The value can still rise from ordinary to scan after the terminal is stored.
struct Terminal {
    std::string pin;
    std::string net;
    int netClass;
};

// mark is 0 for blank, 1 for P and 2 for T. Capacitors are created with 1, resistors with 0, and
// classify settles the resistors.
struct Instance {
    std::string designator;
    int mark;
    std::vector<Terminal> terminals;
};

// The instances are kept in a deque because readKxl works with pointers to them, and adding at the
// end of a deque leaves pointers to its elements valid.
struct PassiveType {
    char cls; // 'C' or 'R'
    std::string name;
    std::deque<Instance> instances;
};

struct BstComponent {
    std::string name;
    std::vector<std::string> instances;
};

// Filled in the order PCF, VURU files, KXL; then classify sets the marks and writeDif prints them.
// The DIF follows the order of the passive types in the PCF and, within a type, the order of the
// part list.
struct Model {
    std::deque<PassiveType> passives;
    std::vector<std::string> powerNets;
    std::deque<BstComponent> bst;
};

// ---- PCF ----

int readPcf(EngineContext *context, FILE *file, Model &model)
{
    Reader reader{context, file, kPcfTable, countOf(kPcfTable), {}};
    // Words outside a section are passed over, and sections may come in any order or more than
    // once, each adding to the model. An empty file gives an empty model and no error.
    for (int code = reader.next(); code != Keyword_EndOfFile; code = reader.next()) {
        if (code == Pcf_Passives) {
            for (;;) {
                int nameCode = reader.next();
                if (nameCode == Keyword_EndOfFile || nameCode == Pcf_EndPassives)
                    break;
                const std::string name = reader.text;
                // A name at the very end of the file with no class after it is dropped. The test
                // on the text keeps a class letter that runs directly into the end of the file.
                if (reader.next() == Keyword_EndOfFile && reader.text[0] == '\0')
                    break;
                char cls;
                // The class is compared as text because P is accepted too and has no entry in the
                // keyword table. P and C both become class 'C', which writeDif lists among the
                // declared passive devices.
                if (std::strcmp(reader.text, "C") == 0 || std::strcmp(reader.text, "P") == 0) {
                    cls = 'C';
                } else if (std::strcmp(reader.text, "R") == 0) {
                    cls = 'R';
                } else {
                    send(context, Line::Error, "Illegal keyword '%s' found. Expecting 'R', 'C', or 'P'", reader.text);
                    return -1;
                }
                try {
                    model.passives.push_back(PassiveType{cls, name, {}});
                } catch (const std::bad_alloc &) {
                    send(context, Line::Error, "%d:unable to create passive component:%s.", GetLineCounter(),
                         reader.text);
                    return -1;
                }
            }
        } else if (code == Pcf_PowerNets) {
            // Every word up to the closing keyword is taken as a net name, even one that is a
            // keyword elsewhere, such as R or PASSIVES. A missing closing keyword therefore makes
            // the rest of the file net names.
            for (int c = reader.next(); c != Keyword_EndOfFile && c != Pcf_EndPowerNets; c = reader.next()) {
                try {
                    model.powerNets.emplace_back(reader.text);
                } catch (const std::bad_alloc &) {
                    send(context, Line::Error, "%d:unable to create Power Net element:%s", GetLineCounter(),
                         reader.text);
                    return -1;
                }
            }
        } else if (code == Pcf_BstComponents) {
            for (int c = reader.next(); c != Keyword_EndOfFile && c != Pcf_EndBstComponents; c = reader.next()) {
                try {
                    model.bst.push_back(BstComponent{reader.text, {}});
                } catch (const std::bad_alloc &) {
                    send(context, Line::Error, "%d:unable to create BST component:%s", GetLineCounter(),
                         reader.text);
                    return -1;
                }
            }
        }
    }
    return 0;
}

// ---- select file and VURU files ----

// The part type named by one VURU file's COMPONENT; false (with its warning) when there is none.
int readVuru(EngineContext *context, const std::string &name, Model &model)
{
    // A file that cannot be opened, or that lacks its keywords, costs only a warning and returns
    // 0, so the run goes on with the other part types. -1 is returned only when memory runs out.
    FILE *file = std::fopen(name.c_str(), "rb");
    if (!file) {
        send(context, Line::Warning, "unable to open %s for reading\n", name.c_str());
        return 0;
    }
    FileCloser closer{file};
    // send adds a line end of its own, so this text arrives with two of them, unlike the other
    // "Reading" lines.
    send(context, Line::Progress, "Reading %s\n", name.c_str());
    ResetTokenizer();
    ResetLineCounter();
    Reader reader{context, file, kVuruTable, countOf(kVuruTable), {}};
    int code;
    // COMPONENT counts only after VURU: a file holding just "COMPONENT X;" is read to its end here
    // and ignored with the warning.
    while ((code = reader.next()) != Vuru_Vuru) {
        if (code == Keyword_EndOfFile) {
            send(context, Line::Warning, "(%s) ignored. 'VURU' keyword not found.\n", name.c_str());
            return 0;
        }
    }
    while ((code = reader.next()) != Vuru_Component) {
        if (code == Keyword_EndOfFile) {
            send(context, Line::Warning, "I\n");
            return 0;
        }
    }
    // The name may be quoted or bare. COMPONENT "XY"; arrives as a quote, XY, a quote and a
    // semicolon, so one more read reaches XY; in COMPONENT XY; the first read already has it.
    if (reader.next() == Vuru_Quote)
        reader.next();
    try {
        // The type joins those of the PCF's BST_COMPONENTS section, and from here on the two
        // sources are treated alike.
        model.bst.push_back(BstComponent{reader.text, {}});
    } catch (const std::bad_alloc &) {
        send(context, Line::Error, "%d:unable to create BstComponent:%s", GetLineCounter(), reader.text);
        return -1;
    }
    return 0;
}

int readSelect(EngineContext *context, FILE *file, Model &model)
{
    // Each word is a file name here. The VURU table only fills the reader's place for a table; of
    // the codes, just the end of the file matters.
    Reader reader{context, file, kVuruTable, countOf(kVuruTable), {}};
    int code = reader.next();
    for (;;) {
        const std::string name = reader.text;
        // readVuru starts the shared line counter afresh for its own file. Without saving and
        // restoring it, a later message about the select file would carry a line number from the
        // VURU file.
        const int line = GetLineCounter();
        const int result = readVuru(context, name, model);
        SetLineCounter(line);
        // The tokenizer last read from the VURU file, so its state must not carry over into the
        // next read of the select file.
        ResetTokenizer();
        if (result < 0)
            return -1;
        if (code == Keyword_EndOfFile)
            return 0;
        code = reader.next();
        // The line end after the last name leads to an empty read here, which must not be taken as
        // one more file to open.
        if (code == Keyword_EndOfFile && reader.text[0] == '\0')
            return 0;
    }
}

// ---- KXL ----

int readKxl(EngineContext *context, FILE *file, Model &model)
{
    ResetTokenizer();
    ResetLineCounter();
    Reader reader{context, file, kKxlTable, countOf(kKxlTable), {}};
    // Only syntax 1.0 begins with DESIGN. A 2.0 file begins with KXL_SYNTAX_VERSION and is refused
    // at its first word.
    if (reader.next() != Kxl_Design) {
        send(context, Line::Error, "%d:Keyword \"DESIG\" expected, found \"%s\"\n", GetLineCounter(), reader.text);
        return -1;
    }
    reader.next(); // the design name
    if (reader.next() != Kxl_PartList) {
        send(context, Line::Error, "%d:Keyword \"PART_LIST\" expected, found \"%s\"\n", GetLineCounter(),
             reader.text);
        return -1;
    }

    // Part types by name (the first of a name, as a search in list order finds it).
    std::unordered_map<std::string, BstComponent *> bstByName;
    // The maps keep pointers into the model's deques, so no type may be removed from the model
    // while the netlist is read.
    for (BstComponent &b : model.bst)
        bstByName.emplace(b.name, &b);
    std::unordered_map<std::string, PassiveType *> passiveByName;
    for (PassiveType &p : model.passives)
        passiveByName.emplace(p.name, &p);

    for (;;) {
        const int code = reader.next();
        if (code == Kxl_EndPartList || code == Keyword_EndOfFile)
            break;
        // The part list is pairs of designator and part type; the designator is copied because
        // reading the type overwrites the reader's text.
        const std::string designator = reader.text;
        if (reader.next() == Keyword_EndOfFile && reader.text[0] == '\0')
            break;
        // The scan types are asked first, so a type declared both ways counts as boundary scan and
        // its parts do not appear in the DIF. A type declared in neither list is passed over.
        // Capacitors get mark 1 at once, which makes classify leave them alone.
        if (auto b = bstByName.find(reader.text); b != bstByName.end())
            b->second->instances.push_back(designator);
        else if (auto p = passiveByName.find(reader.text); p != passiveByName.end())
            p->second->instances.push_back(Instance{designator, p->second->cls == 'C' ? 1 : 0, {}});
    }

    // Designators of boundary-scan parts, and passive instances (the first in list order).
    std::unordered_set<std::string> bstDesignators;
    for (const BstComponent &b : model.bst)
        bstDesignators.insert(b.instances.begin(), b.instances.end());
    // Built only after the part list is complete, when no instance is added any more.
    std::unordered_map<std::string, Instance *> passiveByDesignator;
    for (PassiveType &p : model.passives)
        for (Instance &i : p.instances)
            passiveByDesignator.emplace(i.designator, &i);
    const std::unordered_set<std::string> powerNets(model.powerNets.begin(), model.powerNets.end());
    // The terminals on each net name, for raising them when the net turns out to reach a scan part.
    std::unordered_map<std::string, std::vector<std::pair<Instance *, size_t>>> terminalsOfNet;

    if (reader.next() != Kxl_Netlist) {
        send(context, Line::Error, "Keyword \"NETLIST\" expected, found \"%s\"\n", reader.text);
        return -1;
    }
    for (;;) {
        // At this point a net statement begins, the netlist ends, or the file stops. END_DESIGN
        // must follow END_NETLIST directly; a file without it is taken as cut short and refused.
        // Anything after END_DESIGN is not read.
        int code = reader.next();
        if (code == Kxl_EndNetlist || code == Keyword_EndOfFile) {
            if (code == Keyword_EndOfFile || reader.next() != Kxl_EndDesign) {
                send(context, Line::Error, "Keyword \"END_DESIGN\" expected, found \"%s\"\n", reader.text);
                return -1;
            }
            return 0;
        }
        const std::string net = reader.text;
        const bool power = powerNets.count(net) != 0;
        bool reachesScan = false;
        code = reader.next();
        // At the top of each round the reader already stands on the next node's designator or on
        // the semicolon, so the body reads ahead by one word and the loop itself reads nothing.
        while (code != Kxl_Semicolon) {
            if (code == Keyword_EndOfFile) {
                send(context, Line::Error, "unexpected EOF.");
                return -1;
            }
            const std::string designator = reader.text;
            code = reader.next();
            if (code == Keyword_EndOfFile) {
                send(context, Line::Error, "unexpected EOF.");
                return -1;
            }
            if (code == Kxl_Semicolon) // a node without its pin ends the net
                break;
            const std::string pin = reader.text;
            // The direction after a pin is optional. In "U1 1 INOUT R1 2;" it is skipped, while in
            // "U1 1 R1 2;" this read already gives R1, the next node.
            code = reader.next();
            if (code == Kxl_Inout || code == Kxl_Input || code == Kxl_Output)
                code = reader.next();
            // A scan part leaves no terminal behind; it only marks the net. Designators that are
            // neither scan parts nor declared passives, such as connectors, are passed over.
            if (bstDesignators.count(designator)) {
                reachesScan = true;
            } else if (auto found = passiveByDesignator.find(designator); found != passiveByDesignator.end()) {
                Instance *instance = found->second;
                try {
                    // Power is tested first, so a power net keeps its class even when a scan part
                    // sits on it. Otherwise the class is what is known so far: in "N1 R1 2 U1 1;"
                    // R1 is stored as ordinary because U1 comes later, and is raised after the
                    // semicolon.
                    instance->terminals.push_back(
                        Terminal{pin, net, power ? Net_Power : reachesScan ? Net_Scan : Net_Ordinary});
                    // An index is kept instead of a pointer, because the instance's vector may
                    // move its terminals when a later net adds one.
                    terminalsOfNet[net].emplace_back(instance, instance->terminals.size() - 1);
                } catch (const std::bad_alloc &) {
                    send(context, Line::Error, "%d:unable to create pin:%s.", GetLineCounter(), pin.c_str());
                    return -1;
                }
            }
        }
        // Raises only ordinary terminals, so power stays power. The list goes by net name, so
        // terminals from an earlier statement with the same name are raised as well.
        if (reachesScan)
            if (auto found = terminalsOfNet.find(net); found != terminalsOfNet.end())
                for (const auto &[instance, index] : found->second)
                    if (instance->terminals[index].netClass == Net_Ordinary)
                        instance->terminals[index].netClass = Net_Scan;
    }
}

// ---- classification and output ----

void classify(EngineContext *context, Model &model, bool pullOption)
{
    for (PassiveType &type : model.passives)
        for (Instance &instance : type.instances) {
            if (instance.mark != 0)
                continue;
            // Such a part keeps mark 0: its line in the DIF is still written, with a blank mark.
            if (instance.terminals.size() > 2) {
                send(context, Line::Warning, "Reference[%s] of component [%s] has more than 2 terminals.",
                     instance.designator.c_str(), type.name.c_str());
                continue;
            }
            // Without a power net the sum counts the terminals on scan nets: 0 for two ordinary
            // nets, 1 for scan and ordinary, 2 for two scan nets. Since 2 is also the mark for T,
            // two scan nets need no further step.
            int mark = 0;
            bool onPower = false;
            for (const Terminal &t : instance.terminals) {
                mark += t.netClass;
                onPower = onPower || t.netClass == Net_Power;
            }
            // One scan net and no power: T by default, while with the option the 1 stays and means
            // P. The power test must come after this step, or its 1 would be turned into T.
            if (!pullOption && mark == 1)
                mark = 2;
            // A terminal on a power net decides alone and replaces the sum, which would be 3 for
            // power and scan or 2 for power and ordinary. Both become P, with or without the
            // option.
            if (onPower)
                mark = 1;
            instance.mark = mark;
        }
}

bool writeDif(FILE *file, const Model &model, const char *toolName, bool pullOption)
{
    std::fprintf(file, "! Created by %s, libwolvark.so Version\"1.0\"%s", toolName,
                 pullOption ? " -b option used\n\n" : "\n\n");
    std::fputs("! Declared Passive devices.\n\n", file);
    for (const PassiveType &type : model.passives)
        if (type.cls == 'C')
            for (const Instance &instance : type.instances)
                if (instance.mark == 1)
                    std::fprintf(file, "P instance %s;\n", instance.designator.c_str());
    std::fputs("\n! Resistors.\n\n", file);
    for (const PassiveType &type : model.passives)
        if (type.cls == 'R')
            for (const Instance &instance : type.instances) {
                // A resistor without a class still gets its line. The blank stands in the place of
                // the letter, so the line begins with two spaces: "  instance R9;".
                const char *mark = instance.mark == 2 ? "T" : instance.mark == 1 ? "P" : " ";
                std::fprintf(file, "%s instance %s;\n", mark, instance.designator.c_str());
            }
    // The stream's error flag stays set once a write fails, so one test at the end covers all the
    // prints. Bytes still in the buffer are covered by the caller's fflush.
    return !std::ferror(file);
}

// The PCF path with its file name cut before the first dot that is not leading.
std::string baseNameOf(const std::string &pcfPath)
{
    // The search starts behind the last slash, so a dot in a folder name never cuts the path:
    // /a/v1.2/board.x.pcf gives /a/v1.2/board.
    const size_t slash = pcfPath.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Leading dots belong to the name: .x.pcf gives .x and not an empty name.
    while (start < pcfPath.size() && pcfPath[start] == '.')
        ++start;
    const size_t dot = pcfPath.find('.', start);
    return dot == std::string::npos ? pcfPath : pcfPath.substr(0, dot);
}

int createDif(const DifInfo &info, EngineContext *context)
{
    const bool pullOption = (info.flags & DifFlag_PullOption) != 0;
    Model model;
    send(context, Line::Progress, "\nCreating dif file");
    send(context, Line::Progress, "Reading %s", info.pcfPath);
    {
        FILE *pcf = std::fopen(info.pcfPath, "rb");
        if (!pcf) {
            send(context, Line::Error, "opening file %s", info.pcfPath);
            return -1;
        }
        FileCloser closer{pcf};
        // Set once, before the first read, and used for all the files of the run.
        SetCommentChar('!');
        ResetTokenizer();
        ResetLineCounter();
        if (readPcf(context, pcf, model) < 0)
            return -1;
    }

    const std::string base = baseNameOf(info.pcfPath);
    const std::string selPath = base + ".sel";
    const std::string kxlPath = base + ".kxl";
    const std::string difPath = base + ".dif";
    const std::string backupPath = base + ".!if";

    if (FILE *sel = std::fopen(selPath.c_str(), "rb")) {
        FileCloser closer{sel};
        send(context, Line::Progress, "Reading %s", selPath.c_str());
        ResetTokenizer();
        ResetLineCounter();
        if (readSelect(context, sel, model) < 0)
            return -1;
    } else {
        send(context, Line::Warning, "Select file not found. Using 'BST_COMPONENTS' from .PCF file only.");
    }

    {
        FILE *kxl = std::fopen(kxlPath.c_str(), "rb");
        if (!kxl) {
            send(context, Line::Error, "%s Netlist file no found.", kxlPath.c_str());
            return -1;
        }
        FileCloser closer{kxl};
        send(context, Line::Progress, "Reading %s", kxlPath.c_str());
        if (readKxl(context, kxl, model) < 0)
            return -1;
    }

    classify(context, model, pullOption);

    // The DIF is written whole into a temporary beside it first, so that no moment of a run (a
    // kill, a full disk) leaves a cut DIF under its name. Then the previous DIF becomes the backup in
    // one move, replacing an older backup (a linked DIF stays a link: the backup is a copy of the
    // file it names), and one rename puts the new DIF in its place. When the write or the move
    // fails, the previous DIF stays as it is.
    send(context, Line::Progress, "Creating %s", difPath.c_str());
    qvp::StreamBeside dif(difPath);
    if (!dif.get()) {
        send(context, Line::Error, "opening file %s", difPath.c_str());
        return -1;
    }
    // The flush belongs to the test: a small DIF may sit wholly in the stream's buffer, and a full
    // disk would show only when it is written out.
    if (!writeDif(dif.get(), model, info.toolName ? info.toolName : "", pullOption) || std::fflush(dif.get()) != 0) {
        send(context, Line::Error, "opening file %s", difPath.c_str());
        return -1;
    }
    struct stat st;
    // stat follows a link, so a link whose target is gone counts as no earlier DIF.
    const bool earlier = ::stat(difPath.c_str(), &st) == 0;
    // A previous DIF that is no link is moved to the backup name; a linked one stays in place.
    const bool movedAway = earlier && ::lstat(difPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
    // Done only once the new DIF is complete, so that a failed write never touches the previous
    // one or its backup.
    if (earlier && !qvp::moveAside(difPath, backupPath)) {
        send(context, Line::Error, "unable to create a backup file %s. ", backupPath.c_str());
        return -1;
    }
    if (!dif.commit()) {
        if (movedAway)
            std::rename(backupPath.c_str(), difPath.c_str()); // the previous DIF back under its name
        send(context, Line::Error, "opening file %s", difPath.c_str());
        return -1;
    }
    // With no previous DIF, a backup left from some older run would look like the predecessor of
    // this DIF, so it is removed. That there is usually none to remove is no error.
    if (!earlier)
        std::remove(backupPath.c_str());
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int CreateDif(DifInfo *info, EngineContext *context)
{
    // Without a context there is nobody to tell, so these refusals return -1 with no message.
    if (!info || !info->pcfPath || !context)
        return -1;
    try {
        return createDif(*info, context);
    } catch (const RefusedWord &) {
        // The reader has already sent the message for this word.
        return -1;
    } catch (...) {
        // Keeps exceptions from crossing the C interface. Running out of memory outside the
        // parsers' own handlers ends here, with -1 and no message.
        return -1;
    }
}
