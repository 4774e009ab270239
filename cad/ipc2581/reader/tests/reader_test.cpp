// The IPC-2581 reader: support operations, root and revision checks, prefix stripping, layer
// functions, BOM, steps, datum and nets, each on a small document written here.
#include "xnftest.h"

#include <ipc2581/reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Xnf;
using ipc2581::CIpc2581Reader;
using xnftest::Kept;

namespace {

// What one read leaves behind. The board is on the heap, so pointers into it stay good when a Read
// is returned or moved; they end with the Read that owns the board.
struct Read {
    std::unique_ptr<CBnfFile> board = std::make_unique<CBnfFile>();
    int result = 0;
    std::vector<std::string> messages;
    // Matches a whole message, severity prefix, blanks and punctuation included; a part of a line
    // is not found.
    bool Has(const std::string &line) const
    {
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }
    CBnfComponent *Component(const char *name) { return board->m_components.FindByName(name); }
};

// Reads a document given as text (the root element is added around `body` unless `whole`).
Read ReadText(const std::string &body, bool force = false, bool keep = true, const char *step = nullptr,
              bool whole = false)
{
    // Each call writes its own file and fills its own board, so no layers, nets or messages carry
    // over from one read to the next.
    xnftest::TempDir dir;
    std::string path = dir.file("doc.xml");
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before the reader opens it.
    std::ofstream(path) << (whole ? body : "<IPC-2581 revision=\"B\">" + body + "</IPC-2581>");
    Read read;
    // Must come before the read, since the messages are fetched from this logger afterwards.
    read.board->GetLogger().SetKeep(true);
    // The reader only borrows the board and is gone when this function returns, while the board
    // lives on in the result.
    CIpc2581Reader reader(read.board.get());
    // A null step means that no step is selected; the flag is then false and an empty name is
    // passed in place of a null pointer.
    read.result = reader.ReadDocument(path.c_str(), force, keep, step != nullptr, step ? step : "");
    read.messages = Kept(read.board->GetLogger());
    return read;
}

// The arguments are pasted in as they are, so the name must be valid inside an attribute and the
// children must be well-formed XML.
std::string Step(const std::string &name, const std::string &children)
{
    return "<Ecad name=\"e\"><CadData><Step name=\"" + name + "\">" + children + "</Step></CadData></Ecad>";
}

} // namespace

TEST(Ipc2581Support, ParsingAndTexts)
{
    // With a decimal comma in force, a plain strtod would take "2,5" and stop at the dot of "2.5".
    // If this locale is not installed, setlocale changes nothing and the checks below run in the
    // current one. The setting is not undone here, so it also holds for tests run later in the
    // same process.
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // numbers stay in the C locale
    struct Case {
        const char *text;
        double value;
        bool success;
    };
    // Plain decimals, and what only strtod reads: blanks, a plus sign, hexadecimal, values out of range.
    const Case doubles[] = {{"2.5", 2.5, true},       {"2,5", 0, false},     {"", 0, true},
                            {"1.5 x", 1.5, true},     {"1.5x", 0, false},    {"nan", 0, false},
                            {"inf", 0, false},        {"-3e2", -300, true},  {"1.", 1, true},
                            {"-.5", -0.5, true},      {" 2", 2, true},       {"+2.25", 2.25, true},
                            {"0x10", 16, true},       {"1e400", 0, false},   {"1e-400", 0, true},
                            {"0.1", 0.1, true},       {"-", 0, false},       {"1.5e", 0, false},
                            {"4.9e-324", 4.9e-324, true}, {"1.7976931348623157e308", 1.7976931348623157e308, true}};
    for (const Case &c : doubles) {
        // Starts as the opposite of what is expected, so a parser that forgets to set the flag
        // fails the check.
        bool success = !c.success;
        // The comparison is exact, so "0.1" must give the very double the compiler makes of 0.1. A
        // refused text gives 0. Empty text and an underflow such as 1e-400 also give 0 but count
        // as success, and a blank ends the number: "1.5 x" is 1.5 while "1.5x" is refused.
        EXPECT_EQ(CIpc2581Reader::ParseDouble(c.text, success), c.value) << c.text;
        EXPECT_EQ(success, c.success) << c.text;
    }
    struct IntCase {
        const char *text;
        int32_t value;
        bool success;
    };
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4. A value beyond 32 bits such as
    // 1e12 is refused and gives 0, while 2147483647, the largest int32_t, still passes.
    const IntCase ints[] = {{"3.9", 3, true}, {"-3.9", -3, true}, {"1e12", 0, false}, {"2147483647", 2147483647, true}};
    for (const IntCase &c : ints) {
        bool success = !c.success;
        EXPECT_EQ(CIpc2581Reader::ParseInt(c.text, success), c.value) << c.text;
        EXPECT_EQ(success, c.success) << c.text;
    }
    // The pattern is given in lower case and the text in any case; an empty pattern is found even
    // in empty text.
    EXPECT_TRUE(CIpc2581Reader::ContainsNoCase(CString("BOTTOM"), "bot"));
    EXPECT_TRUE(CIpc2581Reader::ContainsNoCase(CString("Layer_Bot"), "bot"));
    EXPECT_FALSE(CIpc2581Reader::ContainsNoCase(CString("TOP"), "bot"));
    EXPECT_TRUE(CIpc2581Reader::ContainsNoCase(CString(""), ""));
    EXPECT_STREQ(CIpc2581Reader::TextBeforeDot(CString("U1.12")).GetBuffer(), "U1");
    EXPECT_STREQ(CIpc2581Reader::TextAfterDot(CString("U1.12")).GetBuffer(), "12");
    // Without a dot both halves are empty; the whole name is returned by neither function.
    EXPECT_STREQ(CIpc2581Reader::TextBeforeDot(CString("U1")).GetBuffer(), "");
    EXPECT_STREQ(CIpc2581Reader::TextAfterDot(CString("U1")).GetBuffer(), "");

    CBnfFile board;
    CIpc2581Reader reader(&board);
    CGraphic *graphic = board.AddGraphic("G");
    graphic->AddCircle(0, 0, 1);
    graphic->AddRect(0, 0, 1, 1, 0);
    reader.FillGraphicByName("G");
    // A name that no graphic has must be accepted quietly; the count of 4 below shows that G was
    // not filled a second time.
    reader.FillGraphicByName("NONE");
    // Filling doubles the drawings: the circle and the rectangle stay and a copy of each is added.
    // This is an ASSERT because the loop below indexes up to 3.
    ASSERT_EQ(graphic->GetCount(), 4);
    // Originals and copies alike must carry the solid fill; the mask keeps other flag bits out of
    // the comparison.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(graphic->DrawingAt(i)->m_flags & kFillBits, eSOLIDFILL) << i;
    // The order is circle, rectangle, copied rectangle, copied circle, so index 2 holds the
    // rectangle.
    EXPECT_EQ(graphic->DrawingAt(2)->TypeId(), eXNF_RECT); // copies from the last drawing back
    ipc2581::PinPlacement placement;
    reader.GetPinPlacement("U1_1", placement);
    // A scale of -1 is how a caller sees that no placement is stored for the pin.
    EXPECT_EQ(placement.scale, -1.0);
    reader.SetPinPlacement("U1_1", {90, 2, 1, 3, 4});
    reader.GetPinPlacement("U1_1", placement);
    EXPECT_EQ(placement.rotation, 90);
    // The pin already has a placement at this point, yet its padstack is still null: the two are
    // set independently of each other.
    EXPECT_EQ(reader.GetPinPadstack("U1_1"), nullptr);
    reader.SetPinPadstack("U1_1", "PAD");
    EXPECT_STREQ(reader.GetPinPadstack("U1_1"), "PAD");
    // No BOM has been read by this reader, so no component can come from one.
    EXPECT_EQ(reader.IsBomComponent("R1"), 0);
}

TEST(Ipc2581Support, PinKeyTable)
{
    // Entries stay where they were made while the table grows; a key is matched by its length and
    // bytes, so that a prefix or a longer key is another entry.
    ipc2581::CPinKeys keys;
    // Keeps the address each entry had when it was made, to compare with what later lookups
    // return.
    std::vector<std::pair<std::string, ipc2581::PinKeyEntry *>> made;
    for (int i = 0; i < 5000; ++i) {
        // The running number makes each key unique; i = 1 gives U1_1, and i = 4999 gives U4999_1
        // because 4999 = 7 * 714 + 1. Both are looked up again below.
        std::string key = "U" + std::to_string(i) + "_" + std::to_string(i % 7);
        made.emplace_back(key, &keys.Get(key));
    }
    for (const auto &[key, entry] : made) {
        ASSERT_EQ(keys.Find(key), entry) << key;
        // Get on a known key must return the existing entry and not make a second one.
        ASSERT_EQ(&keys.Get(key), entry) << key;
        ASSERT_STREQ(entry->Key(), key.c_str());
        // A new entry has neither padstack nor placement; null here means "not set yet", which
        // differs from the empty name tested further down.
        ASSERT_EQ(entry->padstack, nullptr);
        ASSERT_EQ(entry->placement, nullptr);
    }
    // Room made for more keys moves no entry.
    keys.Reserve(50000);
    for (const auto &[key, entry] : made)
        ASSERT_EQ(keys.Find(key), entry) << key;
    // U1_1 is in the table, so a lookup that compared only the shorter length would wrongly find
    // it for U1_ or U1_10.
    for (const char *other : {"U1_", "U1_10", ""})
        EXPECT_EQ(keys.Find(other), nullptr) << other;
    // The view is five bytes long and ends in a NUL. A comparison that stops at the NUL, as strcmp
    // does, would take it for U1_1.
    EXPECT_EQ(keys.Find(std::string_view("U1_1\0", 5)), nullptr);

    // A key longer than a block; padstack names: the key itself, another name, none ("").
    const std::string longKey(300000, 'K');
    ipc2581::PinKeyEntry &entry = keys.Get(longKey);
    EXPECT_EQ(keys.Find(longKey), &entry);
    keys.SetPadstack(entry, longKey.c_str());
    // Compares pointers, not text: a padstack named like its key points at the key's own
    // characters, so the long name is not stored twice.
    EXPECT_EQ(entry.padstack, entry.Key());
    keys.SetPadstack(entry, "PAD");
    EXPECT_STREQ(entry.padstack, "PAD");
    // Null is recorded as an empty name, so an entry whose padstack was set to none can be told
    // from one never set, where the pointer is null.
    keys.SetPadstack(entry, nullptr);
    EXPECT_STREQ(entry.padstack, "");
    keys.SetPlacement(entry, {90, 2, 1, 3, 4});
    // The second placement replaces the first: the checks below see 45 and 6, not 90 and 4.
    keys.SetPlacement(entry, {45, 0, 2, 5, 6});
    ASSERT_NE(entry.placement, nullptr);
    EXPECT_EQ(entry.placement->rotation, 45);
    EXPECT_EQ(entry.placement->y, 6);
    // The oversized key and the names stored since have not disturbed the entries made earlier.
    EXPECT_EQ(keys.Find("U4999_1"), made.back().second);

    // Cleared, the table knows no key and takes new ones.
    keys.Clear();
    EXPECT_EQ(keys.Count(), 0u);
    EXPECT_EQ(keys.Find("U4999_1"), nullptr);
    EXPECT_EQ(keys.Find(longKey), nullptr);
    // U1_1 was a key before the clearing, so this also shows that an old key can be entered again
    // as a new, empty entry.
    ipc2581::PinKeyEntry &again = keys.Get("U1_1");
    EXPECT_EQ(again.padstack, nullptr);
    EXPECT_EQ(keys.Find("U1_1"), &again);
}

TEST(Ipc2581Dom, TextsBecomeLatin1)
{
    // Each two-byte UTF-8 sequence becomes one byte: C3 84 turns into C4 and C3 BF into FF.
    EXPECT_STREQ(ipc2581::ToLatin1("A\xC3\x84\xC3\xBF").GetBuffer(), "A\xC4\xFF"); // U+00C4, U+00FF
    // A character outside Latin-1 is escaped, the same way each time; a malformed byte becomes "?".
    bool escaped = false;
    // The bytes E2 82 AC encode U+20AC and F0 9F 98 80 encode U+1F600; FF cannot occur in UTF-8 at
    // all and so becomes a question mark.
    EXPECT_STREQ(ipc2581::ToLatin1("\xE2\x82\xAC|\xF0\x9F\x98\x80|\xFF", &escaped).GetBuffer(),
                 "<U+20AC>|<U+1F600>|?");
    EXPECT_TRUE(escaped);
    // The flag is still true from the call before, so the function has to reset it. A malformed
    // byte does not count as an escaped character.
    EXPECT_STREQ(ipc2581::ToLatin1("A\xC3\x84|\xFF", &escaped).GetBuffer(), "A\xC4|?");
    EXPECT_FALSE(escaped);
    // Names that differ only outside Latin-1 stay two components; each such name is warned once.
    Read read = ReadText("<Bom name=\"b\"><BomItem internalPartNumber=\"\xE2\x82\xAC" "5\">"
                         "<RefDes name=\"R\xC3\x84\" layerRef=\"TOP\"/><RefDes name=\"U\xE4\xB8\xAD\" layerRef=\"TOP\"/>"
                         "<RefDes name=\"U\xE6\x96\x87\" layerRef=\"TOP\"/><RefDes name=\"U\xE4\xB8\xAD\" layerRef=\"TOP\"/>"
                         "</BomItem></Bom>");
    // Components are found by their converted name, so the lookup uses the single byte C4 and not
    // the two bytes of the document.
    CBnfComponent *component = read.Component("R\xC4");
    ASSERT_NE(component, nullptr);
    EXPECT_STREQ(component->m_attributes.ElementAt(0)->m_value.GetBuffer(), "<U+20AC>5");
    // Four RefDes give three components: one U name occurs twice and is one component, while the
    // other differs from it only in the escaped code.
    ASSERT_EQ(read.board->m_components.GetCount(), 3);
    EXPECT_NE(read.Component("U<U+4E2D>"), nullptr);
    EXPECT_NE(read.Component("U<U+6587>"), nullptr);
    std::vector<std::string> warnings;
    // Picks the messages that start with the severity prefix. The whole list is compared below, so
    // an extra warning, a repeated one or another order fails. The R name gives none because it
    // fits Latin-1.
    for (const std::string &m : read.messages)
        if (m.rfind("WAR: ", 0) == 0)
            warnings.push_back(m);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "WAR: Name <U+20AC>5: characters outside Latin-1 are written as <U+code>",
                            "WAR: Name U<U+4E2D>: characters outside Latin-1 are written as <U+code>",
                            "WAR: Name U<U+6587>: characters outside Latin-1 are written as <U+code>"}));
}

TEST(Ipc2581Reader, RootRevisionAndChildren)
{
    struct Case {
        const char *document;
        bool force;
        int result;
        const char *message;
    };
    const Case cases[] = {
        {"<IPC-2581 revision=\"B\"><Other/></IPC-2581>", false, 1, "LOG: XML document is: ipc-2581"},
        {"<ipc2581 revision=\"B\"><Other/></ipc2581>", false, 0, "FTL: XML document is not a IPC2581 document"},
        {"<IPC-2581 revision=\"a\"><Other/></IPC-2581>", false, 0,
         "FTL: Unsupported Revision. Revision must be 'A' or 'B'. Try -f option."},
        {"<IPC-2581 revision=\"a\"><Other/></IPC-2581>", true, 1, nullptr},
        {"<IPC-2581><Other/></IPC-2581>", false, 0, "WAR: No revision attribute found, assuming Initial Revision \"0\""},
        {"<IPC-2581><Other/></IPC-2581>", true, 1, nullptr},
        {"<IPC-2581 revision=\"\"><Other/></IPC-2581>", false, 0, "LOG: \trevision: Empty string"},
        {"<IPC-2581 revision=\"\"><Other/></IPC-2581>", true, 1, nullptr},
        {"<IPC-2581 revision=\"B\"></IPC-2581>", false, 0, "FTL: pXMLDom->get_childNodes function failed"},
        {"<IPC-2581 revision=\"B\"><unclosed></IPC-2581>", false, 0, "FTL: pXMLDom->load function failed"},
        {"<IPC-2581 revision=\"B\"><!-- note --><Other/>text</IPC-2581>", false, 1,
         "WAR: Reading top nodes, found #comment, not implemented."},
        {"<IPC-2581 revision=\"B\"><!-- note --><Other/>text</IPC-2581>", false, 1,
         "WAR: Reading top nodes, found #text, not implemented."},
    };
    for (const Case &c : cases) {
        // The cases carry their own root element, so the text is passed as a whole document.
        Read read = ReadText(c.document, c.force, true, nullptr, true);
        EXPECT_EQ(read.result, c.result) << c.document;
        // The forced cases have no message to look for; only their result counts.
        if (c.message) {
            EXPECT_TRUE(read.Has(c.message)) << c.document << " lacks " << c.message;
        }
    }
    // Child names are compared lowered (ASCII letters only), short or long, as converted to Latin-1.
    for (size_t length : {1, 31, 32, 40, 1000}) {
        std::string tag;
        for (size_t i = 0; i < length; ++i)
            tag += i % 2 ? 'b' : 'A';
        std::string lowered = tag;
        for (char &c : lowered)
            c = c == 'A' ? 'a' : c;
        Read read = ReadText("<" + tag + "/>", false, true, nullptr);
        EXPECT_TRUE(read.Has("WAR: Reading top nodes, found " + lowered + ", not implemented.")) << length;
    }
    // Only ASCII letters are lowered, so the byte DC stays as it is. Lowering comes after the
    // conversion, which is why the escape itself shows up as u+4e2d. A tag that merely begins with
    // BOM is not taken for the Bom section.
    for (auto [tag, shown] : {std::pair<const char *, const char *>{"\xC3\x9CNTER", "\xDCnter"},
                              {"BOM_\xE4\xB8\xADX", "bom_<u+4e2d>x"}}) {
        Read read = ReadText(std::string("<") + tag + "/>", false, true, nullptr);
        EXPECT_TRUE(read.Has(std::string("WAR: Reading top nodes, found ") + shown + ", not implemented.")) << shown;
    }

    Read plain = ReadText("<Other/>");
    // The document declares no layer; the reader supplies these three itself, numbered 0 to 2, so
    // the first layer of a document gets number 3.
    ASSERT_EQ(plain.board->m_layers.GetCount(), 3);
    const char *names[] = {"HOLELAYER", "comp_top", "comp_bottom"};
    const char *functions[] = {"<UNKNOWN>", "TOP COMPONENTS", "BOTTOM COMPONENTS"};
    for (int i = 0; i < 3; ++i) {
        CBnfLayer *layer = plain.board->m_layers.ElementAt(i);
        EXPECT_STREQ(layer->m_name.GetBuffer(), names[i]);
        EXPECT_STREQ(layer->m_title.GetBuffer(), names[i]);
        EXPECT_STREQ(layer->m_function.GetBuffer(), functions[i]);
        // Type 4 is what the function DRILL yields and type 2 what COMPONENT_TOP yields in the
        // layer function test below.
        EXPECT_EQ(layer->m_type, i == 0 ? 4 : 2);
        EXPECT_EQ(layer->m_number, i);
    }

    // A failing section is reported and the sections after it are still read.
    Read failing = ReadText("<Bom name=\"b\"/><Ecad name=\"e\"><CadData><Layer name=\"L1\" layerFunction=\"SIGNAL\"/>"
                            "</CadData></Ecad>");
    // The Bom element has no children, which is enough to make the section fail, but such an error
    // does not turn the result to 0.
    EXPECT_EQ(failing.result, 1);
    EXPECT_TRUE(failing.Has("ERR: Reading bom failed"));
    EXPECT_NE(failing.board->m_layers.FindByName("L1"), nullptr);
}

TEST(Ipc2581Reader, NothingButCommentsMayStandBesideTheDocument)
{
    // The declaration and its line break take 22 characters (21 + 1), so doc.substr(22) in the
    // cases below starts at the root element. Changing the first line of this text means changing
    // that number.
    const std::string doc = "<?xml version=\"1.0\"?>\n<IPC-2581 revision=\"B\"><Other/></IPC-2581>\n";
    struct Case {
        const char *name;
        std::string text;
        const char *found; // what the error names; null: the document reads
        bool before = false; // found before the document element
    };
    // The error quotes only the start of what was found: a tag up to its name, text up to the end
    // of its line, with leading white space skipped. In the doubled document the second XML
    // declaration is passed over and the second root is named.
    const Case cases[] = {
        {"two documents in one file", doc + doc, "<IPC-2581"},
        {"a second element", doc + "<Other/>", "<Other"},
        {"text", doc + "\n  junk after\nthe end\n", "junk after"},
        {"character data", doc + "<![CDATA[x]]>", "<![CDATA["},
        {"white space, comments, instructions", doc + " \r\n<!-- c -->\n<?pi x?>\t\n", nullptr},
        {"a DOS end-of-file byte", doc + "\x1a", nullptr},
        {"a byte-order mark before the document", "\xEF\xBB\xBF" + doc, nullptr},
        {"comments and white space before it", "<?xml version=\"1.0\"?>\n<!-- c -->\n \t<?pi x?>\n" + doc.substr(22), nullptr},
        {"text before it", "<?xml version=\"1.0\"?>\nstray words\n" + doc.substr(22), "stray words", true},
        {"character data before it", "<![CDATA[x]]>" + doc.substr(22), "<![CDATA[", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read read = ReadText(c.text, false, true, nullptr, true);
        // Reaching the Other element proves that the document itself was read, not just that
        // loading raised no error.
        if (!c.found) {
            EXPECT_EQ(read.result, 1);
            EXPECT_TRUE(read.Has("WAR: Reading top nodes, found other, not implemented."));
            continue;
        }
        EXPECT_EQ(read.result, 0);
        EXPECT_TRUE(read.Has(std::string(c.before ? "FTL: Document element expected, found \""
                                                  : "FTL: End of file expected, found \"") + c.found + "\""))
            << testing::PrintToString(read.messages);
        // The specific message is followed by the general load failure, so both must be in the
        // log.
        EXPECT_TRUE(read.Has("FTL: pXMLDom->load function failed"));
        // Not even the three layers the reader supplies itself are there, so the read stops before
        // the board is touched.
        EXPECT_EQ(read.board->m_layers.GetCount(), 0) << "nothing of the first document is read";
    }
    // the same check for documents held in memory
    ipc2581::XmlDocument document;
    EXPECT_FALSE(document.LoadText((doc + "<b/>").c_str()));
    EXPECT_EQ(document.TrailingContent(), "<b");
    // Fails as malformed XML, not because of trailing content; the "<b" of the previous load must
    // be gone.
    EXPECT_FALSE(document.LoadText("<a>"));
    EXPECT_EQ(document.TrailingContent(), "");
    // White space alone has no document element, so there is nothing to load.
    EXPECT_FALSE(document.LoadText(" "));
    EXPECT_FALSE(document.LoadText(("x" + doc.substr(22)).c_str()));
    // The two texts are kept apart: content before the element is reported here and leaves the
    // trailing text empty.
    EXPECT_EQ(document.LeadingContent(), "x");
    EXPECT_EQ(document.TrailingContent(), "");
}

TEST(Ipc2581Reader, PrefixStripping)
{
    struct Case {
        std::vector<const char *> names;
        bool keep;
        const char *prefix; // null: none
        std::vector<const char *> after;
    };
    // In these cases the prefix is the longest shared one that leaves the shortest name two
    // characters. R10 and R11 share R1 but lose only R; U123 alone loses U1; R1 and R22 share R,
    // but removing it would leave a single character, so nothing is stripped.
    const Case cases[] = {
        {{"BRD1_R10", "BRD1_U7"}, false, "BRD1_", {"R10", "U7"}},
        {{"R10", "R11"}, false, "R", {"10", "11"}},
        {{"U123"}, false, "U1", {"23"}},
        {{"R1", "R22"}, false, nullptr, {"R1", "R22"}},
        {{"BRD1_R10", "BRD1_U7"}, true, nullptr, {"BRD1_R10", "BRD1_U7"}},
    };
    for (const Case &c : cases) {
        std::string bom = "<Bom name=\"b\"><BomItem internalPartNumber=\"P\">";
        std::string nets;
        // Each name goes into both the BOM and the net, because stripping has to change the
        // component and the pin references alike.
        for (const char *name : c.names) {
            bom += std::string("<RefDes name=\"") + name + "\" layerRef=\"TOP\"/>";
            nets += std::string("<PinRef componentRef=\"") + name + "\" pin=\"1\"/>";
        }
        bom += "</BomItem></Bom>";
        Read read = ReadText(bom + Step("S", "<LogicalNet name=\"N\">" + nets + "</LogicalNet>"), false, c.keep);
        std::string message = c.prefix ? std::string("LOG: Stripping \"") + c.prefix +
                                             "\" from component names. Use option -n to prevent any component name "
                                             "changes."
                                       : "";
        // Looks for a stripping message with whatever prefix, so a wrong prefix is noticed also
        // where none is expected.
        bool stripped = std::any_of(read.messages.begin(), read.messages.end(),
                                    [](const std::string &m) { return m.rfind("LOG: Stripping", 0) == 0; });
        EXPECT_EQ(stripped, c.prefix != nullptr) << c.names[0];
        if (c.prefix) {
            EXPECT_TRUE(read.Has(message));
        }
        CBnfNet *net = read.board->m_nets.ElementAt(0);
        for (size_t i = 0; i < c.after.size(); ++i) {
            // Components are taken by position, which relies on the board keeping them in BOM
            // order.
            CBnfComponent *component = read.board->m_components.ElementAt(static_cast<int32_t>(i));
            EXPECT_STREQ(component->m_name.GetBuffer(), c.after[i]);
            // The REFERENCE attribute holds a second copy of the name and must follow the change.
            EXPECT_STREQ(CBnfAttribute::Find(component->m_attributes, "REFERENCE", nullptr)->m_value.GetBuffer(),
                         c.after[i]);
            // A reference left with the old name would point to a component the board no longer
            // has.
            EXPECT_STREQ(net->m_pinRefs.ElementAt(static_cast<int32_t>(i))->m_component.GetBuffer(), c.after[i]);
        }
        // Padstack names keep the prefix.
        std::string padstack = std::string(c.names[0]) + "_1";
        EXPECT_NE(read.board->m_padstacks.FindByName(padstack.c_str()), nullptr);
    }
}

TEST(Ipc2581Reader, LayerFunctions)
{
    struct Case {
        const char *function; // null: no attribute
        int32_t type;
        const char *text;
        bool warned;
    };
    // Upper and lower case make no difference. Type and text are separate results: DIELCORE and
    // Silkscreen share a text but have types 5 and 3. An unknown or absent function falls back to
    // type 2 with a warning.
    const Case cases[] = {
        {"signal", 1, "CONDUCTIVE", false},          {"PLANE", 1, "POWER_PLANE", false},
        {"MIXED", 1, "MIXED PLANE", false},          {"DIELCORE", 5, "NON CONDUCTIVE", false},
        {"Silkscreen", 3, "NON CONDUCTIVE", false},  {"DRILL", 4, "THROUGHHOLES", false},
        {"BOARD_OUTLINE", 2, "ROUTE OUTLINE", false}, {"COMPONENT_TOP", 2, "COMPONENT", false},
        {"ASSEMBLY", 2, "DOCUMENT", true},           {nullptr, 2, "DOCUMENT", true},
    };
    for (const Case &c : cases) {
        std::string attribute = c.function ? std::string(" layerFunction=\"") + c.function + "\"" : "";
        Read read = ReadText("<Ecad name=\"e\"><CadData><Layer name=\"L\"" + attribute +
                             "/><Layer name=\"comp_top\" layerFunction=\"SIGNAL\"/></CadData></Ecad>");
        CBnfLayer *layer = read.board->m_layers.FindByName("L");
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->m_type, c.type) << c.function;
        EXPECT_STREQ(layer->m_function.GetBuffer(), c.text);
        // Numbers 0 to 2 belong to the layers the reader supplies.
        EXPECT_EQ(layer->m_number, 3);
        // With no attribute the value in the message is empty, which leaves two blanks in a row
        // before "found".
        std::string warning = std::string("WAR: Layer L: Unknown layertype ") + (c.function ? c.function : "") +
                              " found, using layertype Document";
        EXPECT_EQ(read.Has(warning), c.warned) << c.function;
        CBnfLayer *updated = read.board->m_layers.FindByName("comp_top"); // an existing layer is updated
        // The layer comp_top started with type 2, so type 1 shows that the document's function
        // replaced it.
        EXPECT_EQ(updated->m_type, 1);
        // The three supplied layers plus L; declaring comp_top added no second layer of that name.
        EXPECT_EQ(read.board->m_layers.GetCount(), 4);
    }
}

TEST(Ipc2581Reader, BillOfMaterials)
{
    Read read = ReadText("<Bom name=\"BOM1\"><BomHeader assembly=\"A1\" revision=\"2\"><StepRef name=\"S\"/></BomHeader>"
                         "<BomItem internalPartNumber=\"RES\"><RefDes name=\"R1\" layerRef=\"BOTTOM\"/>"
                         "<RefDes name=\"R2\" layerRef=\"TOP\"/><Characteristics/></BomItem>"
                         "<BomItem internalPartNumber=\"RES2\" description=\"x\"><RefDes name=\"R1\" layerref=\"Layer_Bot\"/>"
                         "<RefDes name=\"\"/><Other/></BomItem></Bom>");
    EXPECT_EQ(read.result, 1);
    EXPECT_TRUE(read.Has("LOG: Assembly: \"A1\"; Revision: \"2\"; Step Name: \"S\""));
    EXPECT_TRUE(read.Has("WAR: Component name is empty"));
    // Element names appear lowered in messages, hence "other" for the element Other.
    EXPECT_TRUE(read.Has("WAR: ReadBomItem unknown keyword: other"));
    // The total counts components, not RefDes elements: four elements give two, as R1 is named
    // twice and the empty name makes none.
    EXPECT_TRUE(read.Has("LOG: Reading in total 2 components in BOM  \"BOM1\" "));
    ASSERT_EQ(read.board->m_components.GetCount(), 2);
    CBnfComponent *r1 = read.Component("R1");
    // Both layer names given for R1, BOTTOM and Layer_Bot, contain "bot" when case is ignored; the
    // second is in an attribute spelled layerref.
    EXPECT_TRUE(r1->m_bottom);
    EXPECT_FALSE(read.Component("R2")->m_bottom);
    // R1 is in two items: two partType and two REFERENCE attributes.
    ASSERT_EQ(r1->m_attributes.GetCount(), 4);
    EXPECT_STREQ(r1->m_attributes.ElementAt(0)->m_value.GetBuffer(), "RES");
    EXPECT_EQ(r1->m_attributes.ElementAt(0)->m_kind, eATTR_DEVICE);
    CBnfAttribute *reference = r1->m_attributes.ElementAt(1);
    EXPECT_STREQ(reference->m_name.GetBuffer(), "REFERENCE");
    EXPECT_EQ(reference->m_kind, eATTR_ID);
    EXPECT_EQ(reference->m_placed, -1);
    EXPECT_EQ(reference->Alignment(), 0x21);
    EXPECT_STREQ(r1->m_attributes.ElementAt(2)->m_value.GetBuffer(), "RES2");
    EXPECT_EQ(read.Component("R2")->m_attributes.GetCount(), 2);
}

TEST(Ipc2581Reader, StepsDatumAndNets)
{
    // Step A mixes faulty and valid children, so that each fault can be seen not to stop what
    // follows it. Net N occurs as a logical net in A, as a physical net in A and as a logical net
    // in B.
    std::string steps = "<Ecad name=\"e\"><CadData>"
                        "<Step name=\"A\"><LayerRef layerRef=\"NEW\"/><Route/><Datum x=\"1,5\" y=\"2\"/>"
                        "<LogicalNet name=\"N\"><PinRef componentRef=\"U1\" pin=\"5\"/>"
                        "<PinRef componentRef=\"U1\" pin=\"5\"/><PinRef componentRef=\"U2\"/></LogicalNet>"
                        "<LogicalNet><PinRef componentRef=\"U3\" pin=\"1\"/></LogicalNet>"
                        "<LogicalNet name=\"M\"><PinRef componentRef=\"U1\" pin=\"5\"/></LogicalNet>"
                        "<PhyNetGroup><PhyNet name=\"N\"/><PhyNet name=\"P\"><PhyNetPoint/></PhyNet><Bad/></PhyNetGroup>"
                        "</Step>"
                        "<Step name=\"B\"><LogicalNet name=\"N\"><PinRef componentRef=\"U1\" pin=\"6\"/></LogicalNet>"
                        "</Step>"
                        "<Step name=\"C\"><LogicalNet name=\"Q\"/></Step>"
                        "</CadData></Ecad>";
    Read all = ReadText(steps);
    // Not even the FTL line of the datum below makes the read fail as a whole.
    EXPECT_EQ(all.result, 1);
    EXPECT_TRUE(all.Has("WAR: ReadCadDataStep could not find layer NEW"));
    EXPECT_TRUE(all.Has("WAR: ReadRoute not implemented"));
    // The message quotes the x text, which is refused because of its comma.
    EXPECT_TRUE(all.Has("FTL: datum x,y: 1,5 could not be converted"));
    EXPECT_TRUE(all.Has("ERR: ReadDatum function failed"));
    EXPECT_TRUE(all.Has("ERR: ReadLogicalNet function failed")); // the nameless net; reading goes on
    EXPECT_TRUE(all.Has("WAR: ReadPhyNetGroup unknown keyword: bad"));
    CBnfLayer *added = all.board->m_layers.FindByName("NEW");
    // The undeclared layer is warned about and then added, as a document layer with the next free
    // number.
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->m_type, 2);
    EXPECT_EQ(added->m_number, 3);
    // The nameless net adds nothing, and its reference to U3 makes no net either.
    ASSERT_EQ(all.board->m_nets.GetCount(), 4); // N, M, P, Q
    CBnfNet *n = all.board->m_nets.FindByName("N");
    ASSERT_EQ(n->m_attributes.GetCount(), 1); // one ID, though N is read three times
    EXPECT_STREQ(n->m_attributes.ElementAt(0)->m_value.GetBuffer(), "N");
    // The pin U1/5 stands twice in N and is kept once; a reference without a pin is kept with an
    // empty pin name.
    ASSERT_EQ(n->m_pinRefs.GetCount(), 3); // U1/5 once, U2/"", U1/6 from step B
    EXPECT_STREQ(n->m_pinRefs.ElementAt(1)->m_pin.GetBuffer(), "");
    // Duplicates are dropped within one net only: M keeps U1/5 although N has it too.
    EXPECT_EQ(all.board->m_nets.FindByName("M")->m_pinRefs.GetCount(), 1);
    // P exists only as a physical net, and its PhyNetPoint adds no pin reference.
    EXPECT_EQ(all.board->m_nets.FindByName("P")->m_pinRefs.GetCount(), 0);
    // U1/5 is referenced three times across N and M, yet only one padstack may be made for it;
    // each match adds 1 to the sum.
    int u15 = 0;
    for (int i = 0; i < all.board->m_padstacks.GetCount(); ++i)
        u15 += all.board->m_padstacks.ElementAt(i)->m_name == "U1_5";
    EXPECT_EQ(u15, 1);
    EXPECT_NE(all.board->m_padstacks.FindByName("U2_"), nullptr);
    // The totals follow each step with the running board counts.
    EXPECT_EQ(std::count(all.messages.begin(), all.messages.end(), "LOG: Created in total 3 nets"), 2);
    EXPECT_EQ(std::count(all.messages.begin(), all.messages.end(), "LOG: Created in total 4 nets"), 1);

    // Steps that were not selected are still announced in the log, but their nets are not read.
    Read onlyC = ReadText(steps, false, true, "C");
    EXPECT_TRUE(onlyC.Has("LOG: Ecad->CadData->Step \"A\""));
    EXPECT_TRUE(onlyC.Has("LOG: Ecad->CadData->Step \"B\""));
    ASSERT_EQ(onlyC.board->m_nets.GetCount(), 1);
    EXPECT_STREQ(onlyC.board->m_nets.ElementAt(0)->m_name.GetBuffer(), "Q");

    // A step name that no step has fails the read, naming the step; so does one that differs in case.
    for (const char *missing : {"D", "c"}) {
        Read none = ReadText(steps, false, true, missing);
        EXPECT_EQ(none.result, 0) << missing;
        EXPECT_TRUE(none.Has("FTL: Step \"" + std::string(missing) + "\" not found in the document")) << missing;
    }
    // A name outside ASCII matches as given on the command line (UTF-8) as well as read (Latin-1).
    const std::string latin = "<Ecad name=\"e\"><CadData><Step name=\"\xC3\x84\"><LogicalNet name=\"N\"/></Step>"
                              "</CadData></Ecad>";
    // The step's name is the byte C4 once converted; the first call passes the UTF-8 form C3 84,
    // the second that single byte. The result alone is enough to check, since an unmatched step
    // gives 0.
    EXPECT_EQ(ReadText(latin, false, true, "\xC3\x84").result, 1);
    EXPECT_EQ(ReadText(latin, false, true, "\xC4").result, 1);
}
