// The Snf model and file object: the written layout, name-to-index resolution, the netlist rules, the
// integrity check with its messages and repairs, and failed writes.
#include "xnftest.h"

#include <xnf/snf.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Xnf;
using xnftest::Kept;
using xnftest::Bytes;
using xnftest::ReadBytes;
using xnftest::TempDir;

namespace {


// Reads a written file's frame; `at` is left on the first byte of the contents.
struct Frame {
    explicit Frame(Bytes data) : bytes(std::move(data)) {}
    Bytes bytes;
    size_t at = 0;
    int32_t i32()
    {
        int32_t v = 0;
        EXPECT_LE(at + 4, bytes.size());
        if (at + 4 <= bytes.size())
            std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    }
    double f64()
    {
        double v = 0;
        if (at + 8 <= bytes.size())
            std::memcpy(&v, bytes.data() + at, 8);
        at += 8;
        return v;
    }
    int u8() { return at < bytes.size() ? bytes[at++] : -1; }
    std::string text()
    {
        int32_t n = i32();
        std::string t(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        at += static_cast<size_t>(n);
        return t;
    }
    std::string magic, producer, library, time;
    std::vector<std::string> header;
    void ReadFrame()
    {
        magic.assign(bytes.begin(), bytes.begin() + 8);
        at = 8;
        EXPECT_EQ(i32(), 10);
        uint32_t stored = static_cast<uint32_t>(i32());
        uint32_t sum = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            sum += (i < 12 || i > 15) ? bytes[i] : 0;
        EXPECT_EQ(stored, sum);
        EXPECT_EQ(i32(), 0);
        producer = text();
        library = text();
        time = text();
        for (int n = i32(); n > 0; --n)
            header.push_back(text());
    }
};

Frame ReadFile(const std::string &path)
{
    Frame frame(ReadBytes(path));
    frame.ReadFrame();
    return frame;
}

CAttribute *Attr(int kind, const char *name, const char *value = "")
{
    return new CAttribute(0, 0, 0, 0, 0, 33, 0, kind, -1, name, value);
}

} // namespace

TEST(XnfSnf, EmptyModelAndTopSheet)
{
    TempDir dir;
    CSnfFile file;
    file.m_headerLines.AppendValue(CString("first line"));
    ASSERT_TRUE(file.Write(dir.file("e.snf").c_str(), "Producer 1.0", false));
    Frame frame = ReadFile(dir.file("e.snf"));
    EXPECT_EQ(frame.magic, "Snf_File");
    EXPECT_EQ(frame.producer, "Producer 1.0");
    EXPECT_EQ(frame.library, "Snf/Bnf Support Library version 1.0.1.4");
    EXPECT_EQ(frame.header, std::vector<std::string>{"first line"});
    EXPECT_EQ(frame.u8(), 0);  // flag
    EXPECT_EQ(frame.u8(), 0);  // header flag
    EXPECT_EQ(frame.i32(), 0); // top sheet
    EXPECT_EQ(frame.i32(), 0);
    EXPECT_EQ(frame.i32(), 0);
    EXPECT_EQ(frame.i32(), 0);
    EXPECT_EQ(frame.at, frame.bytes.size());

    struct Case {
        const char *top;
        int32_t index;
    };
    for (Case c : {Case{"", 0}, Case{"B", 1}, Case{"Z", -1}}) {
        CSnfFile model;
        model.m_sheets.Append(new CSheet("A"));
        model.m_sheets.Append(new CSheet("B"));
        model.m_topSheet = c.top;
        model.m_headerFlag = 0x101;
        ASSERT_TRUE(model.Write(dir.file("t.snf").c_str(), "p", true));
        Frame top = ReadFile(dir.file("t.snf"));
        EXPECT_EQ(top.u8(), 1);
        EXPECT_EQ(top.u8(), 1); // low byte
        EXPECT_EQ(top.i32(), c.index) << c.top;
    }
}

TEST(XnfSnf, TimestampUsesCMonthNames)
{
    // Month names stay those of the C locale where it exists; the locale is put back for the tests
    // that run after this one in the same process.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    CString text;
    CSnfFile::Timestamp(text);
    std::setlocale(LC_ALL, previous.c_str());
    std::string t = text.GetBuffer();
    ASSERT_EQ(t.size(), 22u) << t; // 2022-Jan-12 - 14:03:59
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool known = false;
    for (const char *m : kMonths)
        known = known || t.substr(5, 3) == m;
    EXPECT_TRUE(known) << t;
    EXPECT_EQ(t.substr(11, 3), " - ");
    EXPECT_EQ(t[16], ':');
}

TEST(XnfSnf, NetlistMembers)
{
    CSnfFile file;
    CNlNet *gnd = file.AddNetlistMember("GND", "S1", "GND");
    ASSERT_NE(gnd, nullptr);
    EXPECT_EQ(file.AddNetlistMember("GND", "S2", "G"), gnd);
    EXPECT_EQ(file.AddNetlistMember("OTHER", "S2", "G"), nullptr); // held by another netlist net
    EXPECT_EQ(file.m_nlNets.GetCount(), 1);
    ASSERT_EQ(gnd->m_members.GetCount(), 2);
    EXPECT_STREQ(gnd->m_members.ElementAt(1)->m_name.GetBuffer(), "S2");
    EXPECT_STREQ(gnd->m_members.ElementAt(1)->m_second.GetBuffer(), "G");
}

TEST(XnfSnf, CheckRepairsAndReportsWithLabels)
{
    CSnfFile file;
    file.Logger().SetKeep(true);
    auto *def = new CSymbolDef("DEF");
    def->m_attributes.Append(Attr(1, "VALUE", "10k"));
    def->m_attributes.Append(Attr(2, "ID", "R?"));
    def->m_box = CBox(0, 0, 2, 3);
    def->m_graphic.Add(new CCircle(0, 0, 0)); // invalid
    auto *defPin = new CPinDef("1");
    defPin->m_attributes.Append(Attr(2, "PINID", "1"));
    defPin->m_attributes.Append(Attr(2, "ALTID", "1")); // both taken over: two IDs
    def->m_pins.Append(defPin);
    file.m_symbolDefs.Append(def);

    auto *sheet = new CSheet("S", "s.sch");
    file.m_sheets.Append(sheet);
    auto *r1 = new CSymbol("R1", "DEF", "", 10, 20, 0, 3);
    r1->m_attributes.Append(Attr(1, "VALUE", "1k"));
    CSymbolPin *p1 = r1->AddPin("1");
    p1->RefPins().AppendValue(CString("2"));
    p1->RefPins().AppendValue(CString("9"));
    CSymbolPin *p2 = r1->AddPin("2");
    p2->Attributes().Append(Attr(2, "PINID", "2"));
    sheet->m_symbols.Append(r1);
    auto *u1 = new CSymbol("U1", "NODEF", "");
    u1->AddPin("A");
    sheet->m_symbols.Append(u1);
    auto *block = new CSymbol("B1", "", "MISSING");
    block->m_kind = 0;
    sheet->m_symbols.Append(block);

    auto *n1 = new CNet("N1");
    n1->AddTerminal("R1", "1");
    n1->AddTerminal("X9", "1");
    n1->AddTerminal("R1", "7");
    n1->m_attributes.Append(Attr(3, "DEV", "d"));
    n1->RefNets().AppendValue(CString("N2"));
    n1->RefNets().AppendValue(CString("NX"));
    sheet->m_nets.Append(n1);
    sheet->m_nets.Append(new CNet("N2"));

    file.AddNetlistMember("ALONE", "S", "N2");
    EXPECT_EQ(file.AddNetlistMember("NL", "S", "N2"), nullptr); // held by ALONE
    file.AddNetlistMember("NL", "S", "N1"); // a bus
    file.AddNetlistMember("NL", "Q", "N2");
    file.AddNetlistMember("NL", "S", "NONE");

    file.CheckIntegrity();
    const std::vector<std::string> expected = {
        "LOG: Starting integrity check",
        "ERR: Sheet(\"S\"),Symbol(\"R1\")[\"DEF\"],Pin(\"1\"): More than one ID attribute found",
        "ERR: Sheet (\"S\"),Symbol(\"R1\"),Pin(\"1\"): RefPin(\"9\") not present",
        "ERR: Sheet(\"S\"),Symbol(\"U1\"): No ID Attr defined.",
        "ERR: Sheet(\"S\"),Symbol(\"U1\")[\"NODEF\"],Pin(\"A\"): No ID Attr defined.",
        "ERR: Sheet(\"S\"),Symbol(\"B1\"): SheetBelow(\"MISSING\") not found",
        "ERR: Sheet(\"S\"),Net(\"N1\"): NetTerminal Symbol(\"X9\") not found",
        "ERR: Sheet(\"S\"),Net(\"N1\"): NetTerminal Symbol(\"R1\") SymbolPin(\"7\") not found",
        "ERR: Sheet(\"S\"),Net(\"N1\"): No device attribute allowed",
        "ERR: Sheet(\"S\"),Net(\"N1\"):RefNet(\"NX\") not found",
        "ERR: NlNet(\"NL\"),Sheet(\"S\"): Net(\"N1\") Busses are not allowed in netlist",
        "ERR: NlNet(\"NL\"):Sheet(\"Q\") not found",
        "ERR: NlNet(\"NL\"),Sheet(\"S\"): Net(\"NONE\") not found",
        "LOG: Finished integrity check",
    };
    EXPECT_EQ(Kept(file.Logger()), expected);
    EXPECT_EQ(file.Logger().GetErrorCount(), 12);
    EXPECT_TRUE(file.IsChecked());

    // Repairs: the symbol took the definition's ID, not its VALUE; pins found their definition pin.
    ASSERT_EQ(r1->InheritedCount(), 1);
    EXPECT_EQ(r1->Inherited().ElementAt(0), 1);
    EXPECT_EQ(p1->m_defPinIndex, 0);
    EXPECT_EQ(p1->InheritedCount(), 2);
    EXPECT_EQ(p2->m_defPinIndex, -1); // no definition pin of that name: its own ID only
    EXPECT_EQ(p2->InheritedCount(), 0);
    EXPECT_FALSE(p2->HasExtras()); // nothing inherited: no parts made for it
    EXPECT_EQ(u1->PinAt(0)->m_defPinIndex, -1);
    EXPECT_EQ(r1->m_x, 14); // mirror 3 with a 2 x 3 box
    EXPECT_EQ(r1->m_y, 26);
    EXPECT_EQ(p1->RefPins().GetCount(), 1);
    EXPECT_EQ(n1->m_terminals.GetCount(), 1);
    EXPECT_EQ(n1->RefNetCount(), 1);
    EXPECT_EQ(def->m_graphic.GetCount(), 0);
    ASSERT_EQ(file.m_nlNets.GetCount(), 1); // the one-member net went without a message
    EXPECT_STREQ(file.m_nlNets.ElementAt(0)->m_name.GetBuffer(), "NL");
    EXPECT_EQ(file.m_nlNets.ElementAt(0)->m_members.GetCount(), 0); // emptied by the check, kept
}

TEST(XnfSnf, InheritanceModes)
{
    struct Case {
        int mode;
        int inherited;
    };
    // Definition: an ID, a plain attribute the symbol has, a nameless one.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
        CSnfFile file;
        file.m_inheritanceMode = c.mode;
        auto *def = new CSymbolDef("D");
        def->m_attributes.Append(Attr(2, "ID", "U?"));
        def->m_attributes.Append(Attr(1, "VALUE"));
        def->m_attributes.Append(Attr(1, ""));
        file.m_symbolDefs.Append(def);
        auto *sheet = new CSheet("S");
        auto *symbol = new CSymbol("U1", "D");
        symbol->m_attributes.Append(Attr(1, "VALUE", "x"));
        symbol->m_attributes.Append(Attr(1, "", "nameless"));
        sheet->m_symbols.Append(symbol);
        file.m_sheets.Append(sheet);
        file.CheckIntegrity();
        EXPECT_EQ(symbol->InheritedCount(), c.inherited) << c.mode;
        EXPECT_EQ(file.Logger().GetErrorCount(), c.mode == 0 ? 1 : 0) << c.mode;
    }
}

TEST(XnfSnf, RecordsResolveNamesToIndices)
{
    TempDir dir;
    CSnfFile file;
    auto *def = new CSymbolDef("D");
    def->m_pins.Append(new CPinDef("P"));
    file.m_symbolDefs.Append(def);
    auto *top = new CSheet("TOP", "top.sch");
    auto *sub = new CSheet("SUB");
    file.m_sheets.Append(top);
    file.m_sheets.Append(sub);
    auto *u = new CSymbol("U", "D");
    u->m_attributes.Append(Attr(2, "ID", "U"));
    CSymbolPin *pin = u->AddPin("P");
    pin->Attributes().Append(Attr(2, "ID", "P"));
    top->m_symbols.Append(u);
    auto *s = new CSymbol("S", "", "SUB");
    s->m_kind = 0;
    top->m_symbols.Append(s);
    auto *port = new CSymbol("PORT", "", "");
    port->m_kind = -2;
    top->m_symbols.Append(port);
    auto *net = new CNet("N");
    net->AddTerminal("U", "P");
    net->m_kind = 3;
    top->m_nets.Append(net);

    ASSERT_TRUE(file.Write(dir.file("r.snf").c_str(), "p", false));
    EXPECT_EQ(file.Logger().GetErrorCount(), 0);
    Frame f = ReadFile(dir.file("r.snf"));
    f.at += 2;
    EXPECT_EQ(f.i32(), 0); // top
    EXPECT_EQ(f.i32(), 1); // definitions
    EXPECT_EQ(f.i32(), 2); // sheets
    EXPECT_EQ(f.i32(), 0); // netlist nets
    // definition D: empty graphic and attributes, one pin with both empty
    for (int v : {0, 0, 1, 0, 0})
        EXPECT_EQ(f.i32(), v);
    // sheet TOP
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.f64(), 0.0);
    EXPECT_EQ(f.f64(), 1.0);
    EXPECT_EQ(f.text(), "top.sch");
    EXPECT_EQ(f.i32(), 0);
    EXPECT_EQ(f.i32(), -1);
    EXPECT_EQ(f.i32(), 0); // border
    EXPECT_EQ(f.i32(), 3); // symbols
    // U: definition 0, placement, kind -1, graphic, one attribute, no inherited, one pin
    EXPECT_EQ(f.i32(), 0);
    f.at += 24;
    EXPECT_EQ(f.i32(), 0);
    EXPECT_EQ(f.f64(), 1.0);
    EXPECT_EQ(f.i32(), -1);
    EXPECT_EQ(f.i32(), 0);
    EXPECT_EQ(f.i32(), 1);
    EXPECT_EQ(f.text(), "ID");
    EXPECT_EQ(f.text(), "U");
    f.at += 2;
    EXPECT_EQ(f.i32(), 0); // inherited
    EXPECT_EQ(f.i32(), 1); // pins
    EXPECT_EQ(f.i32(), 0); // pin graphic
    EXPECT_EQ(f.i32(), 0); // definition pin index
    EXPECT_EQ(f.i32(), 1);
    f.text();
    f.text();
    f.at += 2;
    EXPECT_EQ(f.i32(), 0); // inherited
    EXPECT_EQ(f.i32(), 0); // RefPins
    // S: no definition, sheet symbol: kind becomes the index of SUB
    EXPECT_EQ(f.i32(), -1);
    f.at += 24 + 4 + 8;
    EXPECT_EQ(f.i32(), 1);
    f.at += 4 * 4; // graphic, attributes, inherited, pins
    EXPECT_EQ(f.i32(), -1);
    f.at += 24 + 4 + 8;
    EXPECT_EQ(f.i32(), -2); // kept as it is
    f.at += 4 * 4;
    EXPECT_EQ(f.i32(), 1); // nets
    EXPECT_EQ(f.u8(), 3);
    EXPECT_EQ(f.i32(), 1);
    EXPECT_EQ(f.i32(), 0); // symbol U
    EXPECT_EQ(f.i32(), 0); // pin P
}

TEST(XnfSnf, SecondWriteSkipsTheCheck)
{
    TempDir dir;
    CSnfFile file;
    file.Logger().SetKeep(true);
    auto *def = new CSymbolDef("D");
    def->m_attributes.Append(Attr(2, "ID", "U?"));
    file.m_symbolDefs.Append(def);
    auto *sheet = new CSheet("S");
    auto *symbol = new CSymbol("U1", "D");
    sheet->m_symbols.Append(symbol);
    file.m_sheets.Append(sheet);
    ASSERT_TRUE(file.Write(dir.file("a.snf").c_str(), "p", false));
    ASSERT_TRUE(file.Write(dir.file("b.snf").c_str(), "p", false));
    int checks = 0;
    for (const std::string &line : Kept(file.Logger()))
        checks += line == "LOG: Starting integrity check";
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(symbol->InheritedCount(), 1);
    Frame a = ReadFile(dir.file("a.snf")), b = ReadFile(dir.file("b.snf"));
    EXPECT_EQ(Bytes(a.bytes.begin() + static_cast<long>(a.at), a.bytes.end()),
              Bytes(b.bytes.begin() + static_cast<long>(b.at), b.bytes.end()));
    EXPECT_EQ(Kept(file.Logger()).back(), "LOG: Writing " + dir.file("b.snf"));
}

// A pin's drawing, referenced pins and properties, and a symbol's drawing and inherited marks, are
// made on first use: a pin or symbol that never had them writes the same record as one whose parts
// were made and left empty, and one whose parts hold something writes them.
TEST(XnfSnf, PinsAndSymbolsWithoutTheirPartsWriteAsEmptyParts)
{
    TempDir dir;
    enum { kUntouched, kMadeEmpty, kFilled };
    Bytes contents[3];
    for (int form : {kUntouched, kMadeEmpty, kFilled}) {
        CSnfFile file;
        // The definition pins give nothing to inherit: B has its own ID.
        auto *definition = new CSymbolDef("D");
        definition->m_pins.Append(new CPinDef("A"));
        definition->m_pins.Append(new CPinDef("B"));
        definition->m_pins.GetAt(1)->m_attributes.Append(Attr(2, "ID", "9"));
        file.m_symbolDefs.Append(definition);
        auto *sheet = new CSheet("S");
        auto *symbol = new CSymbol("U1", "D");
        symbol->AddPin("A");
        CSymbolPin *pin = symbol->AddPin("B");
        pin->Attributes().Append(Attr(2, "ID", "2"));
        if (form != kUntouched) {
            pin->Graphic();
            pin->Properties();
            pin->RefPins();
            symbol->Graphic();
        }
        if (form == kFilled) {
            pin->Graphic().Add(new CDot(1, 2));
            pin->RefPins().AppendValue(CString("A"));
            symbol->Graphic().Add(new CDot(3, 4));
        }
        EXPECT_EQ(pin->HasExtras(), form != kUntouched);
        sheet->m_symbols.Append(symbol);
        file.m_sheets.Append(sheet);
        const std::string path = dir.file(std::to_string(form) + ".snf");
        ASSERT_TRUE(file.Write(path.c_str(), "p", false));
        EXPECT_EQ(pin->HasExtras(), form != kUntouched); // checking and writing made nothing
        EXPECT_FALSE(symbol->PinAt(0)->HasExtras());
        EXPECT_EQ(symbol->HasExtras(), form != kUntouched);
        Frame frame = ReadFile(path);
        contents[form] = Bytes(frame.bytes.begin() + static_cast<long>(frame.at), frame.bytes.end());
    }
    EXPECT_EQ(contents[kUntouched], contents[kMadeEmpty]);
    EXPECT_NE(contents[kUntouched], contents[kFilled]);
    EXPECT_GT(contents[kFilled].size(), contents[kUntouched].size());
}

TEST(XnfSnf, FailedWritesLeaveThePreviousFile)
{
    TempDir dir;
    std::string path = dir.file("out.snf");
    {
        std::ofstream old(path);
        old << "previous";
    }
    CSnfFile file;
    file.Logger().SetKeep(true);
    EXPECT_FALSE(file.Write(dir.file("no/such/folder.snf").c_str(), "p", false));
    EXPECT_EQ(file.Logger().KeptMessages().GetCount(), 0); // silent

    for (int i = 0; i < 2000; ++i)
        file.m_headerLines.AppendValue(CString("a header line long enough to fill the file quickly"));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = file.Write(path.c_str(), "p", false);
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(written);
    EXPECT_EQ(Kept(file.Logger()).back(), "FTL: Error occured while writing outputfile.");
    EXPECT_EQ(file.Logger().GetFatalCount(), 1);
    EXPECT_EQ(xnftest::ReadText(path), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no leftovers

    ASSERT_TRUE(file.Write(path.c_str(), "p", false)); // the file object stays usable
    EXPECT_GT(ReadBytes(path).size(), 100000u);
}

// Sheets, symbols, nets and pins are looked up by name once per terminal, pin and member: in lists
// long enough to be indexed the first element of a name is still the one found, and a name that is
// missing is still reported.
TEST(XnfSnf, LongListsFindTheFirstOfEachName)
{
    TempDir dir;
    CSnfFile file;
    file.Logger().SetKeep(true);
    auto *def = new CSymbolDef("D");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "P" + std::to_string(i);
        auto *pin = new CPinDef(name.c_str());
        pin->m_attributes.Append(Attr(2, "PINID", name.c_str()));
        def->m_pins.Append(pin);
    }
    def->m_pins.Append(new CPinDef("P7")); // a second P7: pins inherit from the first
    file.m_symbolDefs.Append(def);

    auto symbol = [](const std::string &name, int pins) {
        auto *s = new CSymbol(name.c_str(), "D", "");
        s->m_attributes.Append(Attr(2, "ID", name.c_str()));
        for (int i = 0; i < pins; ++i)
            s->AddPin(("P" + std::to_string(i)).c_str());
        return s;
    };
    auto *sheet = new CSheet("S");
    file.m_sheets.Append(sheet);
    for (int i = 0; i < 40; ++i)
        sheet->m_symbols.Append(symbol("U" + std::to_string(i), i == 0 ? 20 : 2));
    CSymbol *second = symbol("U5", 20); // a second U5, with the pins the first lacks
    sheet->m_symbols.Append(second);
    for (int i = 0; i < 20; ++i)
        sheet->m_nets.Append(new CNet(("N" + std::to_string(i)).c_str()));
    CNet *net = sheet->m_nets.ElementAt(0);
    net->AddTerminal("U39", "P1");
    net->AddTerminal("U5", "P19"); // the first U5 has two pins only
    net->AddTerminal("U77", "P1");
    net->AddTerminal("U0", "P19");
    net->AddTerminal("U0", "P25");
    net->RefNets().AppendValue(CString("N19"));
    net->RefNets().AppendValue(CString("N50"));
    // Twenty sheets more, T3 twice: only the second holds the net the netlist names.
    for (int i = 0; i < 20; ++i)
        file.m_sheets.Append(new CSheet(("T" + std::to_string(i)).c_str()));
    auto *again = new CSheet("T3");
    again->m_nets.Append(new CNet("NA"));
    file.m_sheets.Append(again);
    file.AddNetlistMember("NL", "S", "N19");
    file.AddNetlistMember("NL", "T3", "NA");
    file.AddNetlistMember("NL", "S", "N7");

    file.CheckIntegrity();
    const std::vector<std::string> expected = {
        "LOG: Starting integrity check",
        "ERR: Sheet(\"S\"),Net(\"N0\"): NetTerminal Symbol(\"U5\") SymbolPin(\"P19\") not found",
        "ERR: Sheet(\"S\"),Net(\"N0\"): NetTerminal Symbol(\"U77\") not found",
        "ERR: Sheet(\"S\"),Net(\"N0\"): NetTerminal Symbol(\"U0\") SymbolPin(\"P25\") not found",
        "ERR: Sheet(\"S\"),Net(\"N0\"):RefNet(\"N50\") not found",
        "ERR: NlNet(\"NL\"),Sheet(\"T3\"): Net(\"NA\") not found",
        "LOG: Finished integrity check",
    };
    EXPECT_EQ(Kept(file.Logger()), expected);
    EXPECT_EQ(net->m_terminals.GetCount(), 2);
    EXPECT_EQ(net->RefNetCount(), 1);
    CSymbol *u0 = sheet->m_symbols.ElementAt(0);
    EXPECT_EQ(u0->m_pins.ElementAt(7)->m_defPinIndex, 7);
    EXPECT_EQ(u0->m_pins.ElementAt(19)->m_defPinIndex, 19);
    EXPECT_EQ(second->m_pins.ElementAt(7)->m_defPinIndex, 7);
    ASSERT_TRUE(file.Write(dir.file("long.snf").c_str(), "p", false));
}

TEST(XnfSnf, PinIdMarkReadsChecksAndWritesAsItsRecord)
{
    TempDir dir;
    Bytes contents[2];
    std::vector<std::string> messages[2];
    for (bool marked : {false, true}) {
        CSnfFile file;
        file.Logger().SetConsoleOutput(false);
        file.Logger().SetKeep(true);
        file.m_symbolDefs.Append(new CSymbolDef("D"));
        auto *sheet = new CSheet("S");
        auto *symbol = new CSymbol("U1", "D");
        symbol->m_attributes.Append(Attr(2, "ID", "U1"));
        // A: the name attribute only; B: then an ID; C: an ID first, then the name attribute.
        CSymbolPin *pins[3] = {symbol->AddPin("A"), symbol->AddPin("B"), symbol->AddPin("C")};
        pins[2]->Attributes().Append(Attr(2, "ID", "3"));
        for (CSymbolPin *pin : pins) {
            if (marked) {
                pin->AddPinId();
            } else {
                auto *id = new CAttribute();
                id->m_name = "PinID";
                id->m_value = pin->m_name;
                id->m_kind = eATTR_PINNAME;
                id->m_display = 0;
                pin->Attributes().Append(id);
            }
        }
        EXPECT_EQ(pins[0]->HasPinIdMark(), marked);
        EXPECT_FALSE(pins[2]->HasPinIdMark()); // not the first attribute: made at once
        EXPECT_STREQ(pins[0]->FirstValueOfKind(eATTR_PINNAME), "A");
        EXPECT_EQ(pins[0]->FirstValueOfKind(eATTR_ID), nullptr);
        EXPECT_EQ(pins[0]->HasPinIdMark(), marked); // answered without making the record
        pins[1]->Attributes().Append(Attr(2, "ID", "2"));
        EXPECT_FALSE(pins[1]->HasPinIdMark());
        ASSERT_EQ(pins[1]->Attributes().GetCount(), 2);
        EXPECT_STREQ(pins[1]->Attributes().GetAt(0)->m_name.c_str(), "PinID");
        EXPECT_STREQ(pins[1]->FirstValueOfKind(eATTR_ID), "2");
        EXPECT_STREQ(pins[2]->FirstValueOfKind(eATTR_PINNAME), "C");
        sheet->m_symbols.Append(symbol);
        file.m_sheets.Append(sheet);
        const std::string path = dir.file("pins.snf");
        ASSERT_TRUE(file.Write(path.c_str(), "p", false));
        EXPECT_FALSE(pins[0]->HasPinIdMark());
        Frame frame = ReadFile(path);
        contents[marked] = Bytes(frame.bytes.begin() + static_cast<long>(frame.at), frame.bytes.end());
        messages[marked] = Kept(file.Logger());
    }
    EXPECT_EQ(contents[true], contents[false]);
    EXPECT_EQ(messages[true], messages[false]);
    EXPECT_FALSE(messages[true].empty()); // pin A has no ID: the check reports it in both forms
}
