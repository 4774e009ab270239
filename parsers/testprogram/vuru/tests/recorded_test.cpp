// Reading gives the trees, result codes and reports recorded in recorded.txt (beside this file):
// the fixtures (parsed and checked), a large generated file with every notation of the language,
// and sweeps of cut and altered fixtures that reach the error paths. Each case is kept as a hash of its result
// code, its messages and its tree dump, so any change in a value, a message or a line number shows.
//
// Running the test with VURU_RECORD=<file> writes the hashes to that file instead of comparing.
#include "vurutest.h"

#include <cinttypes>
#include <cstring>
#include <map>

using namespace vurutest;

namespace {

uint64_t fnv(uint64_t hash, const std::string &text)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

constexpr uint64_t kFnvStart = 14695981039346656037ull;

// The messages of a context as one text, with the file's path replaced.
std::string reports(const Context &context, const std::string &path)
{
    std::string out;
    for (const Message &m : context.messages) {
        std::string text = m.text;
        for (size_t at = text.find(path); at != std::string::npos; at = text.find(path))
            text.replace(at, path.size(), "<file>");
        out += std::to_string(m.kind) + "/" + std::to_string(m.level) + ":" + text + "\n";
    }
    return out;
}

// Parses a file (and checks it when asked); the hash of everything the caller can see.
uint64_t readAndHash(const std::string &path, bool check)
{
    Context context(4);
    VuruInitialize(&context);
    std::string seen = "parse " + std::to_string(VuruParse(&context, path.c_str())) + "\n";
    seen += std::to_string(VuruGetSyntaxErrors()) + "\n";
    seen += dump(VuruGetInfo()) + "\n";
    if (check) {
        seen += "check " + std::to_string(VuruCheck(&context)) + "\n";
        seen += dump(VuruGetInfo()) + "\n";
    }
    seen += reports(context, path);
    VuruDestroy(&context);
    return fnv(kFnvStart, seen);
}

// A deterministic generator of the numbers the large file is made from.
struct Sequence {
    uint64_t state = 88172645463325252ull;
    uint32_t next(uint32_t below)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state % below);
    }
};

// A word in one of the integer notations, or a name or a string in one of their forms.
std::string word(Sequence &random)
{
    static const char *const forms[] = {"%u",    "0x%X",  "0t1x%u", "%ub",      "0%o",          "-%u",   "N%u",
                                        "a-b%u", "IO.%u", "bc_%u",  "\"s %u\"", "\"q\\\"%u\"", "In%u", "@x%u"};
    char text[64];
    const char *form = forms[random.next(sizeof forms / sizeof forms[0])];
    // A three-valued number ends at its first digit other than 0, 1 or x.
    std::snprintf(text, sizeof text, form, random.next(std::strcmp(form, "0t1x%u") == 0 ? 2 : 4000));
    return text;
}

// A number in one of the real and integer notations.
std::string real(Sequence &random)
{
    static const char *const forms[] = {"%u.5", ".%u", "%ue3", "1E-%u", "-%u.25", "%u", "0x%X"};
    char text[64];
    std::snprintf(text, sizeof text, forms[random.next(sizeof forms / sizeof forms[0])], random.next(4000));
    return text;
}

// Components with every construct (the full fixture's component under new names), long
// boundary-scan chains and test sequences of mixed notations, comments, CR LF line ends and
// lower-case keywords, and a board whose netlist map names every component.
std::string generated(int components)
{
    const std::string full = readFile(fixture("full.vuru"));
    const size_t begin = full.find("COMPONENT BYPASS\n") + std::string("COMPONENT BYPASS\n").size();
    const std::string body = full.substr(begin, full.find("END COMPONENT\n", begin) - begin);
    Sequence random;
    std::string out = "* generated\nVURU\nVURU_HEADER CREATION_LOG \"d\" \"a\" \"t\" \"generated\" END VURU_HEADER\n";
    for (int c = 0; c < components; ++c) {
        const std::string eol = c % 3 == 0 ? "\r\n" : "\n";
        out += (c % 2 ? "component U" : "COMPONENT U") + std::to_string(c) + eol + body;
        out += "boundary_scan_register BSR" + std::to_string(c) + " length " + std::to_string(c) + " chain_list" + eol;
        for (int b = 0; b < 60; ++b) {
            out += "  " + std::to_string(b) + " BC_" + std::to_string(b % 7) + " P" + std::to_string(b / 2);
            if (b % 5 == 0)
                out += "(" + std::to_string(b) + ")";
            out += " [PI " + word(random) + "] " + word(random) + " FN " + std::to_string(b % 2) + " " +
                   (b % 4 ? "0" : "x");
            out += (b % 9 == 0 ? " * cell " + word(random) : std::string()) + eol;
        }
        out += "END CHAIN_LIST END BOUNDARY_SCAN_REGISTER" + eol + "TEST_SEQUENCE S" + std::to_string(c) + eol;
        for (int s = 0; s < 12; ++s)
            out += "  drs(T1, " + std::to_string(s) + ", 0101 HLX" + std::to_string(s) + " " + word(random) +
                   "; T2, 4, 0x1F)" + eol + "  @WTN(T" + std::to_string(s) + ", " + std::to_string(s * 10) + ")" +
                   eol + "  CMT(\"c" + std::to_string(s) + "\")" + eol;
        out += "END TEST_SEQUENCE" + eol + "PIN_FAMILY F" + std::to_string(c) + " SETUP_TIME " + real(random) +
               " TPLH " + real(random) + " - " + real(random) + eol + " INPUT_VOLTAGE: " + real(random) + " " +
               real(random) + eol + "END PIN_FAMILY" + eol + "END COMPONENT" + eol;
    }
    out += "BOARD B NETLIST_MAP\n";
    for (int c = 0; c < components; ++c)
        for (int p = 0; p < 8; ++p)
            out += "  U" + std::to_string(c) + " P(" + std::to_string(p) + ":" + std::to_string(p + 2) + ") [N" +
                   std::to_string(p) + ", M " + word(random) + "]\n";
    out += "END NETLIST_MAP END BOARD\nEND VURU\n";
    return out;
}

class Recorded : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/recorded.txt");
        std::string name, hash;
        while (in >> name >> hash)
            expected()[name] = hash;
    }
    static void TearDownTestSuite()
    {
        const char *out = std::getenv("VURU_RECORD");
        if (!out)
            return;
        std::ofstream file(out);
        for (const auto &[name, hash] : actual())
            file << name << " " << hash << "\n";
    }
    static std::map<std::string, std::string> &expected()
    {
        static std::map<std::string, std::string> cases;
        return cases;
    }
    static std::map<std::string, std::string> &actual()
    {
        static std::map<std::string, std::string> cases;
        return cases;
    }
    static void record(const std::string &name, uint64_t hash)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%016" PRIx64, hash);
        actual()[name] = text;
        if (std::getenv("VURU_RECORD"))
            return;
        auto found = expected().find(name);
        ASSERT_NE(found, expected().end()) << "no recorded result for " << name;
        EXPECT_EQ(found->second, text) << name;
    }
    // Parses the variants of a fixture that change() makes at every step-th position, in groups of
    // 300 positions with one hash each (a differing group names the region of the file).
    template <typename Change>
    void sweep(const std::string &prefix, const std::string &base, size_t step, Change change)
    {
        Folder folder;
        const std::string path = folder.write("case.vuru", "");
        uint64_t hash = kFnvStart;
        for (size_t at = 0; at < base.size(); at += step) {
            const std::string content = change(base, at);
            std::FILE *file = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(file);
            std::fwrite(content.data(), 1, content.size(), file);
            std::fclose(file);
            hash = fnv(hash, std::to_string(readAndHash(path, false)));
            if (at / 300 != (at + step) / 300 || at + step >= base.size()) {
                record(prefix + std::to_string(at / 300), hash);
                hash = kFnvStart;
            }
        }
    }
};

TEST_F(Recorded, FixturesParsedAndChecked)
{
    for (const char *name : {"full.vuru", "valid.vuru"})
        record(name, readAndHash(fixture(name), true));
}

TEST_F(Recorded, LargeGeneratedFile)
{
    Folder folder;
    const std::string content = generated(400);
    const std::string path = folder.write("big.vuru", content);
    {
        Context context;
        ASSERT_EQ(VuruParse(&context, path.c_str()), 0) << ::testing::PrintToString(context.texts());
        VuruDestroy(&context);
    }
    record("generated", readAndHash(path, true));
    // A syntax error after megabytes: its line number and token text.
    std::string bad = content;
    bad.insert(bad.rfind("END VURU"), "COMPONENT Z PIN_LIST 1 A IO - 2 B FOO - END PIN_LIST END COMPONENT\n");
    record("generated-error", readAndHash(folder.write("bad.vuru", bad), false));
}

TEST_F(Recorded, CutFixtures)
{
    for (const char *name : {"full.vuru", "valid.vuru"})
        sweep(std::string("cut-") + name + "-", readFile(fixture(name)), 2,
              [](const std::string &base, size_t at) { return base.substr(0, at); });
}

TEST_F(Recorded, AlteredFixtures)
{
    // Each byte in turn replaced by characters that start or end tokens, strings and comments.
    const std::string base = readFile(fixture("full.vuru"));
    for (char by : std::string("\"-*#0.\r\\") + std::string(1, '\0'))
        sweep(std::string("alter-") + std::to_string(static_cast<int>(by)) + "-", base, 5,
              [by](const std::string &text, size_t at) {
                  std::string changed = text;
                  changed[at] = by;
                  return changed;
              });
}

} // namespace
