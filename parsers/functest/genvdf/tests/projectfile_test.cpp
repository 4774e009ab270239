// The project data file: exact bytes, export and import field by field, refusals and cut files.
#include "writertestsupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

namespace {

// The caller's allocator of ImportData: every block is kept to be freed by the test; after
// `budget` blocks it answers null.
struct Blocks {
    static std::vector<void *> &all()
    {
        static std::vector<void *> v;
        return v;
    }
    static long &budget()
    {
        static long b = -1;
        return b;
    }
    static void *allocate(size_t size)
    {
        if (budget() == 0)
            return nullptr;
        if (budget() > 0)
            --budget();
        void *block = std::malloc(size);
        std::memset(block, 0x5A, size); // the import must clear what it relies on
        all().push_back(block);
        return block;
    }
    static void freeAll()
    {
        for (void *b : all())
            std::free(b);
        all().clear();
        budget() = -1;
    }
};

class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { Blocks::freeAll(); }
    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }
    int import(const std::string &file, ProjectData &out, Capture &cap)
    {
        // Every field holds a value before the import, as a reused record does: what the file
        // leaves empty must come back null, not as it was.
        static char stale[] = "stale";
        static ChainData *staleChains[1] = {};
        out = ProjectData{};
        out.designName = out.genFileName = out.vdfFileName = stale;
        out.chains = staleChains;
        out.usePortNames = 7;
        return ImportData(&cap.engine, &out, file.c_str(), &Blocks::allocate);
    }
    static void writeBytes(const std::string &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

    QTemporaryDir dir;
    Capture capture;
};

std::string s(const char *text) { return text ? text : "<null>"; }

// A record that uses every field: names of 255 characters, null and empty strings, bytes 0 and 255,
// a channel without parts.
Project fullProject()
{
    Project p;
    p.design = std::string(255, 'd');
    p.gen = "/tmp/a b/board.gen";
    p.vdf = "board.vdf";
    p.usePortNames = 255;
    p.chains.push_back({1, {part("U1", "B1", "x.bsd", "SCRATCH"), part("U2", nullptr, "y.bsd")}});
    p.chains.push_back({255, {}});
    p.chains.push_back({0, {part("U3", "", "z.bsd", "")}});
    p.chains[0].parts[0].excludeTrst = 1;
    p.chains[0].parts[1].excludeTrst = 255;
    p.chains[0].parts[1].file = std::string(255, 'f');
    p.chains[2].parts[0].part = "\xE4\xF6\xFC"; // 8-bit names survive
    return p;
}

TEST_F(ProjectFile, RecordWithoutChannelsGivesTheShortLayout)
{
    Project p;
    p.design = "D1";
    p.vdf.clear();
    p.gen = "";
    p.usePortNames = 0;
    ProjectData *record = p.build();
    record->chainCount = 0;
    const std::string file = path("empty.dat");
    ASSERT_EQ(ExportData(&capture.engine, record, file.c_str()), 0);
    EXPECT_EQ(capture.engine.result, 0);
    EXPECT_EQ(capture.texts(3), std::vector<std::string>{"Export Data to '" + file + "' File"});
    EXPECT_EQ(readFile(file), std::string("\xCD\x89\x00\x02" "D1\x00\x00\x00\x00", 10));

    ProjectData back;
    ASSERT_EQ(import(file, back, capture), 0);
    EXPECT_EQ(capture.engine.result, 0);
    EXPECT_EQ(capture.texts(3).back(), "Import Data from '" + file + "' File");
    EXPECT_EQ(s(back.designName), "D1");
    EXPECT_EQ(back.genFileName, nullptr);
    EXPECT_EQ(back.vdfFileName, nullptr);
    EXPECT_EQ(back.chainCount, 0);
    EXPECT_EQ(back.chains, nullptr);
    EXPECT_EQ(back.usePortNames, 0);
}

TEST_F(ProjectFile, FullRecordSurvivesExportAndImport)
{
    Project p = fullProject();
    const std::string file = path("full.dat");
    ASSERT_EQ(ExportData(&capture.engine, p.build(), file.c_str()), 0) << ::testing::PrintToString(capture.messages);

    ProjectData back;
    ASSERT_EQ(import(file, back, capture), 0) << ::testing::PrintToString(capture.messages);
    EXPECT_TRUE(capture.texts(0).empty());
    EXPECT_EQ(s(back.designName), p.design);
    EXPECT_EQ(s(back.genFileName), p.gen);
    EXPECT_EQ(s(back.vdfFileName), p.vdf);
    EXPECT_EQ(back.usePortNames, 255);
    ASSERT_EQ(back.chainCount, 3);
    ASSERT_NE(back.chains, nullptr);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const Project::Chain &want = p.chains[c];
        const ChainData *got = back.chains[c];
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->tapNumber, want.tap);
        ASSERT_EQ(got->partCount, static_cast<int>(want.parts.size()));
        if (want.parts.empty()) {
            EXPECT_EQ(got->parts, nullptr);
        }
        for (size_t i = 0; i < want.parts.size(); ++i) {
            SCOPED_TRACE(i);
            const Project::Part &w = want.parts[i];
            const PartData *g = got->parts[i];
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->excludeTrst, w.excludeTrst);
            EXPECT_EQ(s(g->partName), w.part);
            // Null and empty strings both come back null.
            EXPECT_EQ(s(g->boardName), w.board.empty() ? "<null>" : w.board);
            EXPECT_EQ(s(g->instruction), w.instruction.empty() ? "<null>" : w.instruction);
            EXPECT_EQ(s(g->bsdlFile), w.file);
            EXPECT_EQ(g->bsdlOption, nullptr);
        }
    }

    // The imported record writes the same file again.
    const std::string again = path("again.dat");
    ASSERT_EQ(ExportData(&capture.engine, &back, again.c_str()), 0);
    EXPECT_EQ(readFile(again), readFile(file));
}

TEST_F(ProjectFile, ExportRefusesRecordsBeyondTheFileLimits)
{
    struct Case {
        const char *name;
        std::function<void(ProjectData *)> spoil;
    };
    const std::vector<Case> cases = {
        {"256 channels", [](ProjectData *d) { d->chainCount = 256; }},
        {"negative flag", [](ProjectData *d) { d->usePortNames = -1; }},
        {"TAP number 256", [](ProjectData *d) { d->chains[0]->tapNumber = 256; }},
        {"excludeTrst 256", [](ProjectData *d) { d->chains[0]->parts[1]->excludeTrst = 256; }},
        {"null channel", [](ProjectData *d) { d->chains[1] = nullptr; }},
        {"null part", [](ProjectData *d) { d->chains[0]->parts[0] = nullptr; }},
        {"line feed", [](ProjectData *d) { d->chains[0]->parts[0]->partName[1] = '\n'; }},
        {"carriage return", [](ProjectData *d) { d->genFileName[0] = '\r'; }},
    };
    const std::string file = path("kept.dat");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, "old");
        Project p = fullProject();
        ProjectData *record = p.build();
        c.spoil(record);
        Capture cap;
        EXPECT_EQ(ExportData(&cap.engine, record, file.c_str()), 1);
        EXPECT_EQ(cap.engine.result, 2);
        EXPECT_EQ(cap.texts(0), std::vector<std::string>{"Unable to export correct Data file"});
        EXPECT_EQ(readFile(file), "old");
    }
    // A string of 256 characters.
    Project p = fullProject();
    p.design += "x";
    Capture cap;
    EXPECT_EQ(ExportData(&cap.engine, p.build(), path("long.dat").c_str()), 1);
    EXPECT_FALSE(fileExists(path("long.dat")));
}

TEST_F(ProjectFile, ArgumentsAndFilesThatCannotBeUsed)
{
    Project p = fullProject();
    ProjectData *record = p.build();
    EXPECT_EQ(ExportData(nullptr, record, path("x.dat").c_str()), 1);
    EXPECT_EQ(ImportData(nullptr, record, path("x.dat").c_str(), &Blocks::allocate), 1);
    EXPECT_EQ(ExportData(&capture.engine, nullptr, path("x.dat").c_str()), 1);
    EXPECT_EQ(capture.engine.result, 2);
    capture.engine.result = 0;
    EXPECT_EQ(ImportData(&capture.engine, nullptr, path("x.dat").c_str(), &Blocks::allocate), 1);
    EXPECT_EQ(capture.engine.result, 2);
    EXPECT_FALSE(fileExists(path("x.dat")));

    EXPECT_EQ(ExportData(&capture.engine, record, nullptr), 1);
    EXPECT_EQ(ImportData(&capture.engine, record, nullptr, &Blocks::allocate), 1);
    const std::string missing = path("no/such/dir.dat");
    EXPECT_EQ(ExportData(&capture.engine, record, missing.c_str()), 1);
    EXPECT_EQ(ImportData(&capture.engine, record, missing.c_str(), &Blocks::allocate), 1);
    const std::string readOnly = path("ro.dat");
    writeBytes(readOnly, "old");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    EXPECT_EQ(ExportData(&capture.engine, record, readOnly.c_str()), 1);
    EXPECT_EQ(readFile(readOnly), "old");
    EXPECT_EQ(capture.texts(0),
              (std::vector<std::string>{"No Data File Name specified", "No Data File Name specified",
                                        "Opening Data File: '" + missing + "'", "Unable to open output file",
                                        "Opening Data File: '" + missing + "'", "Opening Data File: '" + readOnly + "'",
                                        "File already exists and cannot be overwritten"}));
    EXPECT_EQ(capture.counters.errorCount, 7);
    EXPECT_EQ(capture.engine.result, 2);
}

TEST_F(ProjectFile, ImportRefusesOtherFilesAndLeavesThemAlone)
{
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::string> errors;
    };
    const std::string unknown = "Data File cannot be read: contains unknown data elements";
    const std::string unreadable = "Unable to import correct Data file";
    const std::vector<Case> cases = {
        {"GEN file", readFile(std::string(QV_SOURCE_DIR) + "/data/sample.gen"),
         {"Data File cannot be read: non-matching type", unreadable}},
        {"empty file", "", {"Data File cannot be read: non-matching type", unreadable}},
        {"format byte 1", std::string("\xCD\x89\x01\x00\x00\x00\x00\x00", 8), {unknown, unreadable}},
        {"format byte 255", std::string("\xCD\x89\xFF", 3), {unknown, unreadable}},
    };
    const std::string file = path("other.dat");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, c.bytes);
        Capture cap;
        ProjectData back;
        EXPECT_EQ(import(file, back, cap), 1);
        EXPECT_EQ(cap.engine.result, 2);
        EXPECT_EQ(cap.texts(0), c.errors);
        EXPECT_EQ(readFile(file), c.bytes);
    }
}

TEST_F(ProjectFile, CutFilesFailInsideChannelsAndNeverOverrun)
{
    Project p = fullProject();
    p.design = "DESIGN"; // every prefix is tried: short strings keep the file small
    p.chains[0].parts[1].file = "f.bsd";
    const std::string full = path("full.dat");
    ASSERT_EQ(ExportData(&capture.engine, p.build(), full.c_str()), 0);
    const std::string bytes = readFile(full);
    // Signature, format byte, three strings, then the channel count.
    const size_t countAt = 3 + (1 + p.design.size()) + (1 + p.gen.size()) + (1 + p.vdf.size());
    ASSERT_EQ(static_cast<unsigned char>(bytes[countAt]), 3u);
    const std::string cut = path("cut.dat");
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        writeBytes(cut, bytes.substr(0, n));
        Capture cap;
        ProjectData back;
        const int result = import(cut, back, cap);
        if (n < 2) {
            EXPECT_EQ(result, 1);
        } else if (n <= countAt) {
            // The end of the file in the header ends the record: strings keep what they have.
            EXPECT_EQ(result, 0) << ::testing::PrintToString(cap.messages);
            EXPECT_EQ(back.chainCount, 0);
            EXPECT_EQ(s(back.designName), n <= 3 ? "<null>" : p.design.substr(0, std::min(n - 4, p.design.size())));
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(cap.texts(0), std::vector<std::string>{"Unable to import correct Data file"});
            // What was filled stays, and the record can be walked by its counts.
            EXPECT_EQ(s(back.designName), p.design);
            ASSERT_EQ(back.chainCount, 3);
            for (int c = 0; c < back.chainCount; ++c)
                for (int i = 0; back.chains[c] && i < back.chains[c]->partCount; ++i)
                    if (const PartData *part = back.chains[c]->parts[i]) {
                        EXPECT_TRUE(!part->partName || std::strlen(part->partName) <= 255);
                    }
        }
        EXPECT_EQ(readFile(cut), bytes.substr(0, n));
        Blocks::freeAll();
    }
}

TEST_F(ProjectFile, AllocatorRunningOutFailsCleanly)
{
    Project p = fullProject();
    const std::string full = path("full.dat");
    ASSERT_EQ(ExportData(&capture.engine, p.build(), full.c_str()), 0);
    ProjectData back;
    ASSERT_EQ(import(full, back, capture), 0);
    const long needed = static_cast<long>(Blocks::all().size());
    Blocks::freeAll();
    for (long budget = 0; budget < needed; ++budget) {
        SCOPED_TRACE(budget);
        Blocks::budget() = budget;
        Capture cap;
        EXPECT_EQ(import(full, back, cap), 1);
        EXPECT_EQ(cap.texts(0), std::vector<std::string>{"Unable to import correct Data file"});
        for (int c = 0; c < back.chainCount; ++c) {
            ASSERT_NE(back.chains, nullptr);
            if (back.chains[c] && back.chains[c]->partCount > 0) {
                EXPECT_NE(back.chains[c]->parts, nullptr);
            }
        }
        Blocks::freeAll();
    }
    EXPECT_EQ(ImportData(&capture.engine, &back, full.c_str(), nullptr), 1);
}

} // namespace
