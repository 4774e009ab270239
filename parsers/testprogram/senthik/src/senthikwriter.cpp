// SenthikData::write: the model back to a SENTHIK file.
//
// The whole file is built in memory and written with one call, so that a short write, a failed
// flush or a failed close is seen and answered with false.
#include <qvplatform/writefile.h>
#include "senthikdata.h"
#include "senthikhidden.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects the output as one string and offers the column helpers. Nothing reaches the disk from
// here; Writer::run hands the finished text over.
class Out
{
public:
    std::string text;

    // Null adds nothing, so optional texts of the model can be passed without a test.
    void put(const char* s)
    {
        if (s)
            text.append(s);
    }
    void put(char c) { text.push_back(c); }
    void put(const std::string& s) { text.append(s); }
    void lf() { text.push_back('\n'); }
    void blank() { text.append("\n\n"); }
    void spaces(size_t n) { text.append(n, ' '); }
    // Left-justified to the width.
    void padded(const char* s, size_t width)
    {
        // A text longer than the width is written in full and pushes the rest of its line to the
        // right: "U1" at width 5 gets three blanks, "U123456" gets none.
        const size_t length = s ? std::strlen(s) : 0;
        put(s);
        if (length < width)
            spaces(width - length);
    }
    // The counterpart of padded, used for numbers and pins: "7" at width 3 becomes two blanks and
    // "7".
    void rightAligned(const char* s, size_t width)
    {
        const size_t length = s ? std::strlen(s) : 0;
        if (length < width)
            spaces(width - length);
        put(s);
    }
    void number(long long value)
    {
        // The longest 64-bit value takes 20 characters with its sign, so the buffer has room to
        // spare.
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld", value);
        put(buffer);
    }
    // Cuts the text into chunks of the width: the first follows on the current line, each
    // further one on a new line after indent blanks.
    void wrapped(const char* s, size_t length, size_t width, size_t indent)
    {
        // With width 40, a text of 95 characters gives pieces of 40, 40 and 15. The width must not
        // be 0, or the position would not advance. An empty text writes nothing, not even a line
        // end.
        for (size_t at = 0; at < length; at += width) {
            if (at) {
                lf();
                spaces(indent);
            }
            text.append(s + at, std::min(width, length - at));
        }
    }
};

size_t textLength(const char* s)
{
    return s ? std::strlen(s) : 0;
}

bool nonEmpty(const char* s)
{
    return s && s[0];
}

// The same form as Out::number, as a string whose length can be measured for a column.
std::string decimal(long long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    return buffer;
}

// The title line of the header, chosen by exact and case-sensitive comparison. A missing test name
// gives the general title; a name found in neither table gives the logic test.
const char* titleOf(const char* test)
{
    if (!nonEmpty(test))
        return "! Test";
    static const char* const memory[] = {"RAM", "SRAM", "DRAM", "SDRAM", "FIFO", "REGISTER", "INV_REGISTER"};
    for (const char* kind : memory)
        if (std::strcmp(test, kind) == 0)
            return "! Memory Test";
    static const struct {
        const char* test;
        const char* title;
    } titles[] = {
        {"FLASH_TEST", "! Flash Test"},
        {"INTER_NOPUD", "! Interconnect Test"},
        {"INTER", "! Interconnect Test"},
        {"INTER_DOT6", "! Dot6 Test"},
        {"INTER_PULLUD", "! Pull-up\\Pull-down Test"},
        {"FLASH_PROGRAM", "! Flash Program"},
        {"PROGRAM", "! PLD Program"},
    };
    for (const auto& entry : titles)
        if (std::strcmp(test, entry.test) == 0)
            return entry.title;
    return "! Logic Test";
}

// Column widths of access lines (access table or control map).
struct LineWidths {
    // Set by the callers from the net or entry names; add() sees lines and knows no names.
    size_t net = 0;
    size_t part = 0;
    size_t ids = 0;
    // The widths of the two number columns come from the largest value, so cells 7 and 120 give
    // width 3. They start at 1 for a table that has no such number.
    size_t tap = 1;
    size_t cell = 1;
    size_t pin = 0;
    // Tells a first value from the initial 0. Without the flag, a lone pioPin of -1 would lose
    // against 0 and give width 1 instead of 2.
    bool anyTap = false;
    long long largestTap = 0;
    bool anyCell = false;
    long long largestCell = 0;

    // Must choose the same fields as writeLines, or the columns would be measured on texts that
    // are not written. Hidden lines are not written and so must not widen a column.
    void add(const SenthikAccessLine* line)
    {
        if (line->hidden)
            return;
        const bool converted = senthikLineConverted(line);
        part = std::max(part, textLength(converted ? line->pioDevice : line->partName));
        ids = std::max(ids, textLength(converted ? line->convertedAccessIds : line->accessIds));
        const long long cellValue = converted ? line->pioPin : static_cast<long long>(line->cellNumber);
        if (!anyCell || cellValue > largestCell)
            largestCell = cellValue;
        anyCell = true;
        // A converted line prints neither a TAP number nor its pin text, so it has no say in those
        // two widths.
        if (!converted) {
            // A line read as parallel prints PAR without a number, but its pin text is still
            // written.
            if (line->channel != 0xFFFFFFFFu) {
                // Signed, as writeLines prints it.
                const long long channel = static_cast<int32_t>(line->channel);
                if (!anyTap || channel > largestTap)
                    largestTap = channel;
                anyTap = true;
            }
            pin = std::max(pin, textLength(line->pin));
        }
    }
    void addAll(SenthikList<SenthikAccessLine>* lines)
    {
        if (!lines)
            return;
        for (SenthikAccessLine* line = lines->first(); line; line = lines->next())
            add(line);
    }
    // Turns the largest values into widths. Call it after the last add() and before the first
    // writeLines; until then both widths stay at 1.
    void finish()
    {
        if (anyTap)
            tap = std::max<size_t>(1, decimal(largestTap).size());
        if (anyCell)
            cell = std::max<size_t>(1, decimal(largestCell).size());
    }
};

// The visible lines of a net or control entry after its name (steps 4 and 5 of the table).
void writeLines(Out& out, SenthikList<SenthikAccessLine>* lines, const LineWidths& w, size_t indent)
{
    // Gathered first because the last visible line carries the ";" that ends the entry. The caller
    // must have checked with senthikLinesHidden that a visible line exists, which also rules out a
    // null list.
    std::vector<const SenthikAccessLine*> visible;
    for (SenthikAccessLine* line = lines->first(); line; line = lines->next())
        if (!line->hidden)
            visible.push_back(line);
    for (size_t i = 0; i < visible.size(); ++i) {
        const SenthikAccessLine* line = visible[i];
        // The first line follows the name already written; further ones start under it, with
        // blanks in place of the name.
        if (i)
            out.spaces(indent);
        out.put(line->kind == SenthikAccessData ? "  DATA  " : line->kind == SenthikAccessCtrl ? "  CTRL  " : "  ");
        out.padded(senthikLineIds(line), w.ids);
        out.spaces(2);
        const char type = senthikAccessTypeChar(line->accessType);
        // For a converted line the parallel device and its pin number take the columns of part and
        // cell, and the old pin text is left out.
        if (senthikLineConverted(line)) {
            out.put("PAR");
            // Fills the place of the TAP number and its two blanks: at tap width 1, "PAR" with
            // three blanks is as wide as "TAP1" with two.
            out.spaces(w.tap + 2);
            out.padded(line->pioDevice, w.part);
            out.spaces(2);
            out.rightAligned(decimal(line->pioPin).c_str(), w.cell);
            out.spaces(2);
            // An unknown access type prints nothing, not even a blank.
            if (type)
                out.put(type);
        } else {
            if (line->channel == 0xFFFFFFFFu) {
                out.put("PAR");
                out.spaces(w.tap + 2);
            } else {
                out.put("TAP");
                out.padded(decimal(static_cast<int32_t>(line->channel)).c_str(), w.tap);
                out.spaces(2);
            }
            out.padded(line->partName, w.part);
            out.spaces(2);
            out.rightAligned(decimal(line->cellNumber).c_str(), w.cell);
            out.spaces(2);
            if (type)
                out.put(type);
            if (nonEmpty(line->pin)) {
                out.spaces(2);
                out.rightAligned(line->pin, w.pin);
            }
        }
        const bool remark = nonEmpty(line->remark);
        // The ";" on the last line and the blank on the others take one column each, which keeps
        // the remark column level between lines that end alike.
        if (i + 1 == visible.size())
            out.put(';');
        else if (remark)
            out.put(' ');
        if (remark) {
            out.spaces(w.pin + 4);
            out.put("!! ");
            out.put(line->remark);
        }
        out.lf();
    }
}

// Leaves a net that has no visible line in the file as a comment line, so its name is not lost.
// The width is that of the name column in the surrounding table.
void writeHiddenNet(Out& out, const char* name, size_t width)
{
    out.put("! ");
    out.padded(name, width);
    out.put("! No valid configuration could be found to access this net");
    out.lf();
}

// One used net of a USE_CONFIG block: which identifiers its lines serve, and whether it is
// wholly hidden.
struct UsedNet {
    // Indexed by the identifier as unsigned char. Hidden lines are included, because vectors still
    // hold characters for them.
    bool ids[256] = {};
    // A hidden net keeps its column in the vectors, filled with a blank.
    bool hidden = false;
};

// Writes one model once, section by section, into its own buffer. The walks move the positions
// held in the model's lists, so no caller may be in the middle of walking one of them.
class Writer
{
public:
    explicit Writer(SenthikData& model) : m(model) {}

    std::string run(const QByteArray& generator, const QByteArray& version)
    {
        // A model with include files is written as its include lines and its data section. Header,
        // configs, tables and maps are left out in that case.
        if (!m.includeFiles->isEmpty()) {
            for (auto* include = m.includeFiles->first(); include; include = m.includeFiles->next()) {
                if (!nonEmpty(include->includeName))
                    continue;
                out.put("include \"");
                out.put(include->includeName);
                out.put('"');
                out.blank();
            }
        } else {
            if (m.header)
                header(generator, version);
            configBlocks();
            accessDescription();
            accessTable();
            // The maps go before the merged nets: the reader takes them in that order and
            // would stop at a map that follows the merged nets, losing the rest of the file.
            map(m.addressMap, SenthikAddressMap, "ADDRESS_MAP", true);
            map(m.imageDataMap, SenthikImageDataMap, "IMAGE_DATA_MAP", false);
            mergedNets();
            controlMaps();
        }
        // Written in both cases, since the data does not depend on where the tables came from.
        dataSection();
        // The buffer is a member, so a plain return would copy it. After the move the Writer is
        // spent and must not run again.
        return std::move(out.text);
    }

private:
    SenthikData& m;
    Out out;

    // Writes the header fields that hold a text, then the fixed comment lines and the title.
    void header(const QByteArray& generator, const QByteArray& version)
    {
        const SenthikHeader* h = m.header;
        const struct {
            const char* label;
            const char* text;
        } lines[] = {{"SYNTAX_VERSION  ", h->syntaxVersion},
                     {"DESIGN          ", h->design},
                     {"REVISION        ", h->revision},
                     {"TEST            ", h->test}};
        for (const auto& line : lines) {
            if (nonEmpty(line.text)) {
                out.put(line.label);
                out.put(line.text);
                out.lf();
            }
        }
        // A keyword without a value: its presence is the whole information.
        if (h->fatalTest) {
            out.put("FATAL_TEST");
            out.lf();
        }
        out.put("! TOOL          Vantrex");
        out.blank();
        out.put(titleOf(h->test));
        // The version is written after a generator name and is ignored without one.
        if (!generator.isEmpty()) {
            out.put(" generated by ");
            out.put(generator.constData());
            if (!version.isEmpty()) {
                out.put(' ');
                out.put(version.constData());
            }
        }
        out.blank();
        out.put("! Some comment lines in this file contain information");
        out.lf();
        out.put("! relevant for Veltrane' diagnostic tools.");
        out.lf();
        out.put("! Please do not remove nor modify these comment lines.");
        out.blank();
    }

    void configBlocks()
    {
        // Configs that are wholly hidden are left out. accessDescription and dataSection leave out
        // blocks by the same definition, so no block refers to a config dropped here for that
        // reason. A config without a channel list does not count as hidden and is written with its
        // frequency alone.
        for (SenthikConfig* config = m.configs->first(); config; config = m.configs->next()) {
            if (!nonEmpty(config->name) || senthikConfigHidden(config))
                continue;
            out.put("CONFIG ");
            out.put(config->name);
            out.lf();
            out.put("    FREQ = ");
            out.number(static_cast<int32_t>(config->frequency));
            out.put(" ! kHz");
            out.blank();
            auto* channels = config->serialChannels;
            // Widths of part name and instruction over all channels of the config, measured before
            // the first channel is written so that their columns line up.
            size_t w1 = 0, w2 = 0;
            if (channels) {
                for (auto* channel = channels->first(); channel; channel = channels->next()) {
                    // Also covers a channel without a device list: an absent list counts as
                    // hidden, so the loop below has a list to walk.
                    if (senthikDevicesHidden(channel->devices))
                        continue;
                    for (auto* device = channel->devices->first(); device; device = channel->devices->next()) {
                        if (device->hidden)
                            continue;
                        w1 = std::max(w1, textLength(device->partName));
                        w2 = std::max(w2, textLength(device->instruction));
                    }
                }
                for (auto* channel = channels->first(); channel; channel = channels->next()) {
                    // Channels numbered 0 or below are not written, though their devices have
                    // counted in the widths.
                    if (channel->channelNumber <= 0 || senthikDevicesHidden(channel->devices))
                        continue;
                    out.put("    SERIAL_CHANNEL TAP");
                    out.number(channel->channelNumber);
                    out.lf();
                    for (auto* device = channel->devices->first(); device; device = channel->devices->next()) {
                        if (device->hidden || !nonEmpty(device->partName))
                            continue;
                        out.spaces(8);
                        out.padded(device->partName, w1);
                        out.spaces(2);
                        out.padded(device->instruction, w2);
                        out.put("  (");
                        // Further pieces of the code start right under the first one: 8 blanks,
                        // w1, 2 blanks, w2 and the 3 characters of "  (" add up to w1 + w2 + 13.
                        out.wrapped(device->instructionCode, textLength(device->instructionCode), 40, w1 + w2 + 13);
                        out.put(')');
                        out.lf();
                    }
                    out.put("    END_CHANNEL");
                    out.blank();
                }
            }
            out.put("END_CONFIG");
            out.blank();
        }
    }

    // Writes one CONFIG block for each named description, with one USE line per identifier.
    void accessDescription()
    {
        if (m.accessDescriptions->isEmpty())
            return;
        out.put("ACCESS_DESCRIPTION");
        out.lf();
        for (auto* block = m.accessDescriptions->first(); block; block = m.accessDescriptions->next()) {
            // A description whose name has no config is kept; one whose config is wholly hidden
            // goes, as the config itself does.
            if (!nonEmpty(block->name) || senthikConfigNamedHidden(m.configs, block->name))
                continue;
            out.put("    CONFIG ");
            out.put(block->name);
            out.lf();
            if (block->items) {
                for (SenthikUse* use = block->items->first(); use; use = block->items->next()) {
                    out.put("        USE ");
                    out.put(use->accessId);
                    if (nonEmpty(use->comment)) {
                        out.put("  ! ");
                        out.put(use->comment);
                    }
                    out.lf();
                }
            }
            out.put("    END_CONFIG");
            out.lf();
        }
        out.put("END_DESCRIPTION");
        out.blank();
    }

    // Goes over the table twice: first to measure the columns, then to write with the finished
    // widths.
    void accessTable()
    {
        if (m.accessTable->isEmpty())
            return;
        LineWidths w;
        for (auto* net = m.accessTable->first(); net; net = m.accessTable->next()) {
            // A hidden net does not widen the name column, although its comment line is padded to
            // it. A longer name there just moves the text behind it.
            if (senthikLinesHidden(net->items))
                continue;
            w.net = std::max(w.net, textLength(net->name));
            w.addAll(net->items);
        }
        w.finish();
        out.put("ACCESS_TABLE");
        out.lf();
        // The heading goes once before the first control-cell group, even when that group turns
        // out to be hidden. Nets that follow it stay below the heading, since the table order is
        // kept.
        bool groupsSeen = false;
        for (auto* net = m.accessTable->first(); net; net = m.accessTable->next()) {
            if (!groupsSeen && senthikControlCellGroup(net->name)) {
                groupsSeen = true;
                out.lf();
                out.put("! Control cell groups");
                out.blank();
            }
            if (!nonEmpty(net->name))
                continue;
            // This test also catches a net without a line list, which writeLines could not take.
            if (senthikLinesHidden(net->items)) {
                writeHiddenNet(out, net->name, w.net);
                continue;
            }
            out.padded(net->name, w.net);
            writeLines(out, net->items, w, w.net);
        }
        out.put("END_TABLE");
        out.blank();
    }

    // Every line of this block begins with "!", so it stands in the file as comment lines. It is
    // left out when there are no groups.
    void mergedNets()
    {
        if (!m.mergedNets || m.mergedNets->isEmpty())
            return;
        out.put("! Added for diagnostics compatibility only");
        out.lf();
        out.put("!! MERGED_NETS_DEF");
        out.lf();
        size_t width = 0;
        for (auto* group = m.mergedNets->first(); group; group = m.mergedNets->next())
            width = std::max(width, textLength(group->name));
        for (auto* group = m.mergedNets->first(); group; group = m.mergedNets->next()) {
            if (!nonEmpty(group->name))
                continue;
            out.put("!! ");
            out.padded(group->name, width);
            out.put(' ');
            // Members follow the padded name with one blank each. A group without a member list is
            // still written, as its name and the ";".
            if (group->members) {
                for (char* member = group->members->first(); member; member = group->members->next()) {
                    out.put(' ');
                    out.put(member);
                }
            }
            out.put(';');
            out.lf();
        }
        out.put("!! END_DEF");
        out.blank();
    }

    // Serves both maps: the caller gives the list, the kind that entries must have, and the
    // keyword. The flag adds the note on alignment, which belongs to the address map.
    void map(SenthikList<SenthikMapEntry>* entries, uint32_t kind, const char* keyword, bool comment)
    {
        if (!entries || entries->isEmpty())
            return;
        if (comment) {
            out.put("! Address map is Byte aligned");
            out.blank();
        }
        out.put(keyword);
        out.lf();
        for (SenthikMapEntry* entry = entries->first(); entry; entry = entries->next()) {
            // Entries of another kind are passed over, even if they stand in this list.
            if (!nonEmpty(entry->name) || entry->mapKind != kind)
                continue;
            out.put("BIT  ");
            // Four columns, so bit 12 is written with two blanks before it; a number of more
            // digits is not cut.
            out.rightAligned(decimal(static_cast<int32_t>(entry->bit)).c_str(), 4);
            out.put("  ");
            out.put(entry->name);
            out.lf();
        }
        out.put("END_MAP");
        out.blank();
    }

    void controlEntries(uint32_t kind, const char* keyword, const char* endKeyword, const LineWidths& w)
    {
        // A block needs a named entry with a visible line to be read back; a block without one
        // is written as comment lines, keyword and SW_SEQ included.
        bool anyVisible = false;
        // An entry without a line list counts as hidden, so it cannot make the block visible.
        for (auto* entry = m.controlMap->first(); entry; entry = m.controlMap->next())
            if (entry->kind == kind && nonEmpty(entry->name) && !senthikLinesHidden(entry->accessLines))
                anyVisible = true;
        const char* prefix = anyVisible ? "" : "! ";
        out.put(prefix);
        out.put(keyword);
        out.lf();
        for (auto* entry = m.controlMap->first(); entry; entry = m.controlMap->next()) {
            if (entry->kind != kind)
                continue;
            // An entry without a name writes no lines of its own but may still bring a SW_SEQ,
            // which is tested separately below.
            if (nonEmpty(entry->name)) {
                // An entry whose lines are all hidden becomes a comment line, so that the next
                // keyword still starts a line of its own.
                if (senthikLinesHidden(entry->accessLines)) {
                    writeHiddenNet(out, entry->name, w.net);
                } else {
                    out.padded(entry->name, w.net);
                    writeLines(out, entry->accessLines, w, w.net);
                }
            }
            if (nonEmpty(entry->swSeq)) {
                // When the block has no visible entry, the prefix turns this line into a comment
                // like the keyword lines around it.
                out.put(prefix);
                out.put("SW_SEQ = ");
                out.put(entry->swSeq);
                out.lf();
            }
        }
        out.put(prefix);
        out.put(endKeyword);
        out.blank();
    }

    // Writes one CONTROL_MAP for four of the kinds and a STATUS_MAP for the remaining one. Both
    // share the column widths, which are measured over the whole control map.
    void controlMaps()
    {
        bool kinds[6] = {};
        LineWidths w;
        for (auto* entry = m.controlMap->first(); entry; entry = m.controlMap->next()) {
            // Kinds are used as an index here, so larger values are kept out; such entries appear
            // in neither map.
            if (entry->kind < 6)
                kinds[entry->kind] = true;
            // Unlike in the access table, hidden entries count in the name width too.
            w.net = std::max(w.net, textLength(entry->name));
            w.addAll(entry->accessLines);
        }
        w.finish();
        // These numbers must agree with the kinds listed in sections below, and index 3 with the
        // kind of the RYBY block. If the constants change, the tests here change with them.
        if (kinds[1] || kinds[2] || kinds[4] || kinds[5]) {
            out.put("CONTROL_MAP");
            out.blank();
            static const struct {
                uint32_t kind;
                const char* keyword;
                const char* end;
            } sections[] = {{SenthikControlWrite, "WRITE", "END_WRITE"},
                            {SenthikControlVppe, "VPPE", "END_VPPE"},
                            {SenthikControlUsr0, "USR0", "END_USR0"},
                            {SenthikControlUsr1, "USR1", "END_USR1"}};
            for (const auto& section : sections)
                if (kinds[section.kind])
                    controlEntries(section.kind, section.keyword, section.end, w);
            out.put("END_MAP");
            out.blank();
        }
        if (kinds[3]) {
            out.put("STATUS_MAP");
            out.blank();
            controlEntries(SenthikControlRyby, "RYBY", "END_RYBY", w);
            out.put("END_MAP");
            out.blank();
        }
    }

    // Left out when the model has neither an operation nor USE_CONFIG blocks. Otherwise the
    // operation comes first, then the blocks in list order.
    void dataSection()
    {
        if (!m.operation && m.useConfigs->isEmpty())
            return;
        out.put("DATA");
        out.blank();
        operationBlock();
        // Computed once for every block: whether some net is wholly hidden.
        bool anyNetHidden = false;
        // Nets outside a block's config count as well. A hit there merely sends the vectors of
        // that block through the column alignment instead of the direct copy.
        for (auto* net = m.accessTable->first(); net; net = m.accessTable->next())
            if (senthikLinesHidden(net->items))
                anyNetHidden = true;
        for (auto* block = m.useConfigs->first(); block; block = m.useConfigs->next()) {
            // Blocks of a wholly hidden config go together with their config and its access
            // description.
            if (!nonEmpty(block->name) || senthikConfigNamedHidden(m.configs, block->name))
                continue;
            useConfig(block, anyNetHidden);
        }
        out.put("END_DATA");
        out.lf();
    }

    // An operation without a name writes nothing, whatever else it holds.
    void operationBlock()
    {
        const SenthikOperation* op = m.operation;
        if (!op || !nonEmpty(op->name))
            return;
        out.put("OPERATION ");
        out.put(op->name);
        out.lf();
        if (op->ranges && !op->ranges->isEmpty()) {
            out.put("    RANGE");
            // A blank goes before the first range and a comma before the others: texts "0-3" and
            // "8" give "RANGE 0-3,8".
            bool firstItem = true;
            for (SenthikRange* range = op->ranges->first(); range; range = op->ranges->next()) {
                out.put(firstItem ? ' ' : ',');
                out.put(range->text);
                firstItem = false;
            }
            out.lf();
        }
        if (nonEmpty(op->className)) {
            out.put("    CLASS ");
            out.put(op->className);
            out.lf();
        }
        // The description is written as one piece between its two keywords.
        if (nonEmpty(op->description)) {
            out.put("    DESCRIPTION");
            out.lf();
            out.put("    ");
            out.put(op->description);
            out.lf();
            out.put("    END_DESCRIPTION");
            out.lf();
        }
        out.put("END_OPERATION");
        out.blank();
    }

    // The nets of the access table that the block's config uses, in table order.
    std::vector<UsedNet> usedNets(const char* configName)
    {
        // Collected from all description blocks of that name, not just the first.
        bool uses[256] = {};
        bool any = false;
        for (auto* block = m.accessDescriptions->first(); block; block = m.accessDescriptions->next()) {
            if (!block->name || std::strcmp(block->name, configName) != 0 || !block->items)
                continue;
            for (SenthikUse* use = block->items->first(); use; use = block->items->next()) {
                uses[static_cast<unsigned char>(use->accessId)] = true;
                any = true;
            }
        }
        std::vector<UsedNet> nets;
        // An empty result tells vector() that there are no columns to align, and it writes the
        // data as read.
        if (!any)
            return nets;
        for (auto* net = m.accessTable->first(); net; net = m.accessTable->next()) {
            UsedNet used;
            bool isUsed = false;
            if (net->items) {
                for (SenthikAccessLine* line = net->items->first(); line; line = net->items->next()) {
                    // Hidden lines are looked at too. A net dropped here because its lines are
                    // hidden would shift the later characters of a vector to the wrong nets.
                    for (const char* id = senthikLineIds(line); id && *id; ++id) {
                        used.ids[static_cast<unsigned char>(*id)] = true;
                        if (uses[static_cast<unsigned char>(*id)])
                            isUsed = true;
                    }
                }
            }
            // One identifier used by the config is enough. The place in the result is the column
            // in the vectors, so the table order must be kept.
            if (isUsed) {
                used.hidden = senthikLinesHidden(net->items);
                nets.push_back(used);
            }
        }
        return nets;
    }

    // The net list is worked out once for the block, since its vectors share it. The string
    // aligned is a work buffer that the vectors reuse.
    void useConfig(SenthikNamedList<SenthikDataLine>* block, bool anyNetHidden)
    {
        out.put("USE_CONFIG ");
        out.put(block->name);
        out.blank();
        const std::vector<UsedNet> nets = usedNets(block->name);
        std::string aligned;
        if (block->items) {
            for (SenthikDataLine* line = block->items->first(); line; line = block->items->next())
                dataLine(line, nets, anyNetHidden, aligned);
        }
        out.lf();
        out.put("END_CONFIG");
        out.blank();
    }

    // The unit word of a timed line (WAIT, HOLD_TIME, the TIMEOUT of WAIT_RYBY and LOOP), which the
    // grammar requires: a unit the reader did not know (code 0) is written as "?", which reads back
    // as such and which the compilers refuse as they refused the unit read. Left out, the next word
    // of the file would be read as the unit, and a TIMEOUT loop (which the compilers refuse) would
    // become a loop without a time-out.
    void unitPart(const SenthikDataLine* line)
    {
        // An unknown code gives an empty text here, not null, so its first character can be
        // tested.
        const char* text = senthikUnitText(line->unit);
        out.put(' ');
        out.put(*text ? text : "?");
    }

    // Writes ERROR for condition 1 and NOERROR for 2; any other value writes nothing, not even the
    // keyword. The keyword brings its own blanks and "=".
    void exitPart(const SenthikDataLine* line, const char* keyword)
    {
        if (line->exitCondition == 1 || line->exitCondition == 2) {
            out.put(keyword);
            out.put(line->exitCondition == 1 ? "ERROR" : "NOERROR");
        }
    }

    // The unit has to follow the number directly, so both are written together.
    void timeoutPart(const SenthikDataLine* line)
    {
        out.put(" TIMEOUT = ");
        out.number(static_cast<int32_t>(line->value));
        unitPart(line);
    }

    // Writes one vector: number, identifier, option and the data in brackets. The data must not be
    // null, which dataLine has checked.
    void vector(const SenthikTestVector* v, const std::vector<UsedNet>& nets, bool anyNetHidden, std::string& aligned)
    {
        char head[64];
        const char* option = senthikVectorOptionText(v->option);
        if (v->number >= 10000000)
            std::snprintf(head, sizeof head, "%d USE %c %2s (", v->number, v->accessId, option);
        else
            std::snprintf(head, sizeof head, "%-7d USE %c %2s (", v->number, v->accessId, option);
        out.put(head);
        const size_t length = std::strlen(v->data);
        const size_t n = nets.size();
        const char* text = v->data;
        size_t textSize = length;
        // The data is written as read when the config uses no nets, or when no net is hidden and
        // there is already one character per net. Otherwise it is spread over one column per used
        // net.
        if (!(n == 0 || (!anyNetHidden && length == n))) {
            aligned.assign(n, ' ');
            const unsigned char id = static_cast<unsigned char>(v->accessId);
            // Position in the data as read; it advances for nets that the vector's identifier
            // serves. With four nets, A serving columns 0, 2 and 3, column 2 hidden and data
            // "101": column 0 gets "1", column 1 stays blank, the "0" is taken but not shown, and
            // column 3 gets "1", which gives "1  1".
            size_t next = 0;
            for (size_t column = 0; column < n && next < length; ++column) {
                if (!nets[column].ids[id])
                    continue;
                if (!nets[column].hidden)
                    aligned[column] = v->data[next];
                // Advances for a hidden net too, because its character is still in the data.
                // Without this, the nets after it would show their neighbour's value.
                ++next;
            }
            // Points into aligned, which must stay unchanged until wrapped has copied the
            // characters out.
            text = aligned.data();
            textSize = n;
        }
        // The head is 18 characters wide for numbers of up to seven digits: 7 for the number, 5
        // for " USE ", 1 for the identifier, 3 for a blank and the option, 2 for " (". Further
        // pieces therefore start under the first one.
        out.wrapped(text, textSize, 60, 18);
        out.put(')');
        out.lf();
    }

    // Writes one line of a USE_CONFIG block. The kind decides which fields count: value and unit
    // for times, count for repeats and loops, level for signals, testVector for vectors.
    void dataLine(const SenthikDataLine* line, const std::vector<UsedNet>& nets, bool anyNetHidden, std::string& aligned)
    {
        switch (line->kind) {
        case SenthikLineVector:
            // A vector without data leaves no line behind.
            if (line->testVector && nonEmpty(line->testVector->data))
                vector(line->testVector, nets, anyNetHidden, aligned);
            break;
        case SenthikLineWait:
        case SenthikLineHoldTime:
            out.put(line->kind == SenthikLineWait ? "WAIT = " : "HOLD_TIME = ");
            out.number(static_cast<int32_t>(line->value));
            unitPart(line);
            out.blank();
            break;
        case SenthikLineHold:
            out.put("HOLD");
            out.blank();
            break;
        case SenthikLineWaitRyby:
            out.put("WAIT_RYBY = ");
            out.put(line->level);
            timeoutPart(line);
            out.blank();
            break;
        case SenthikLineSetVppe:
        case SenthikLineSetUsr0:
        case SenthikLineSetUsr1:
            out.put(line->kind == SenthikLineSetVppe ? "SET VPPE = " : line->kind == SenthikLineSetUsr0 ? "SET USR0 = " : "SET USR1 = ");
            out.put(line->level);
            out.blank();
            break;
        case SenthikLineRepeat:
            out.put("REPEAT = ");
            out.number(static_cast<int32_t>(line->count));
            // BREAK is the word for the exit condition of a REPEAT, STOP the one for both forms of
            // LOOP.
            exitPart(line, " BREAK = ");
            out.blank();
            break;
        case SenthikLineEndRepeat:
            // Vector lines end with a single line end, so this one sets the closing keyword apart
            // from them.
            out.lf();
            out.put("END_REPEAT");
            out.blank();
            break;
        case SenthikLineLoop:
            // A count of 0 is a loop read without one (LOOP STOP NOERROR, a bare LOOP): it is
            // written without one, as "LOOP = 0" is a count that no compiler takes.
            out.put("LOOP");
            if (line->count != 0) {
                out.put(" = ");
                out.number(static_cast<int32_t>(line->count));
            }
            exitPart(line, " STOP = ");
            out.blank();
            break;
        // Writes no count; the exit condition goes before the time-out.
        case SenthikLineLoopTimeout:
            out.put("LOOP");
            exitPart(line, " STOP = ");
            timeoutPart(line);
            out.blank();
            break;
        case SenthikLineEndLoop:
            out.lf();
            out.put("END_LOOP");
            out.blank();
            break;
        // A line of any other kind is passed over and nothing is written for it.
        default:
            break;
        }
    }
};

} // namespace

// False for an empty file name, before any text is built. Otherwise the result is that of the file
// write.
bool SenthikData::write(const QString& fileName, const QString& generator, const QString& generatorVersion)
{
    if (fileName.isEmpty())
        return false;
    // The text is complete before the file is touched, so an exception while building it leaves an
    // earlier file alone.
    const std::string text = Writer(*this).run(generator.toUtf8(), generatorVersion.toUtf8());
    // Turns the name into the byte form that the platform uses for file names.
    const QByteArray path = QFile::encodeName(fileName);
    // Written whole or not at all: a write that fails (a full disk) leaves an earlier file as it was.
    return qvp::writeFileWhole(std::string(path.constData(), static_cast<std::size_t>(path.size())), text);
}
