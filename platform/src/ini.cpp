/*
 * Reads, queries and edits INI text held as a list of parsed lines. Each line keeps its own text
 * beside the parsed name and value, so comments, broken lines and order survive an edit and a
 * save. Lookups first turn a section name into index ranges over that list and then scan those
 * ranges, ignoring ASCII case. The profile functions at the end hold no state between calls: a
 * read parses the file afresh, while a write takes the folder's hold, loads, changes and saves.
 * Ranges are plain indices, so a change to the list makes those computed before it stale.
 */
#include <qvplatform/ini.h>
#include <qvplatform/folderhold.h>
#include <qvplatform/paths.h>
#include <qvplatform/writefile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace qvp {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds A to Z only, whatever the locale: bytes outside ASCII must match exactly in section and
// key names.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Takes off one pair of matching quotes, so blanks inside them survive the earlier trim: "  a " in
// quotes reads with its blanks. The size check keeps a value that is a single quote character from
// being taken as a pair; unequal quotes stay as they are.
std::string readerValue(const std::string& stored)
{
    if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') && stored.back() == stored.front())
        return stored.substr(1, stored.size() - 2);
    return stored;
}

// A default loses its trailing spaces only: tabs and leading blanks stay, and quotes are not
// removed.
std::string defaultText(std::string_view def)
{
    while (!def.empty() && def.back() == ' ')
        def.remove_suffix(1);
    return std::string(def);
}

} // namespace

IniFile::Line IniFile::parseLine(std::string_view raw)
{
    Line line;
    // The text is kept untrimmed, since text() writes it back; only the name and value below are
    // trimmed.
    line.text = std::string(raw);
    const std::string_view t = trim(raw);
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (t.front() == ';') {
        line.kind = Kind::Comment;
    } else if (t.front() == '[') {
        // The last bracket closes the header, so "[a]b] x" names the section "a]b" and what
        // follows is dropped from the name. As the first character is '[', close is at least 1 and
        // the length close - 1 cannot wrap; "[]" gives an empty name.
        const std::size_t close = t.rfind(']');
        if (close == std::string_view::npos) {
            line.kind = Kind::Other; // a broken header is ignored, as the Windows reader does
        } else {
            line.kind = Kind::Section;
            line.name = std::string(trim(t.substr(1, close - 1)));
        }
    } else {
        // The first '=' splits the line: "a=b=c" is key "a" with value "b=c". Without one, eq is
        // npos and the whole line becomes the name of a key that has no value; "=x" has no name
        // and is kept as Other.
        const std::size_t eq = t.find('=');
        const std::string_view name = trim(t.substr(0, eq));
        if (name.empty()) {
            line.kind = Kind::Other;
        } else {
            line.kind = Kind::Key;
            line.name = std::string(name);
            if (eq != std::string_view::npos) {
                line.hasValue = true;
                // Quotes stay in the stored value; value() removes them when it answers, while
                // entries() hands them out.
                line.value = std::string(trim(t.substr(eq + 1)));
            }
        }
    }
    return line;
}

// A newline ends a line rather than starting another, so "a\n" gives one line and "a\n\n" gives
// two, the second blank. One '\r' before the newline is dropped, which means CRLF text is written
// back with plain newlines.
IniFile IniFile::fromText(std::string_view text)
{
    IniFile ini;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        ini.lines_.push_back(parseLine(raw));
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return ini;
}

// The last line gets a newline too, even when the text read had none.
std::string IniFile::text() const
{
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += '\n';
    }
    return out;
}

// The old lines go before the file is opened, so a failed load leaves an empty object with the
// reason in error_, never the former content.
bool IniFile::load(const std::string& path)
{
    lines_.clear();
    error_.clear();
    // What is read is a file: a FIFO or a device under the name would block the open or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error_ = "Cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the answer is about the very file that is
    // read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error_ = "Cannot read '" + path + "': not a regular file";
        return false;
    }
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        error_ = "Cannot read '" + path + "': larger than an INI file can be";
        return false;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
        // The size checked above was that of one moment: a file that grows while it is read is
        // stopped here.
        if (content.size() > static_cast<std::size_t>(kMaxFileBytes)) {
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed) {
        error_ = "Cannot read '" + path + "'";
        return false;
    }
    *this = fromText(content);
    return true;
}

bool IniFile::save(const std::string& path) const
{
    return writeFileWhole(path, text());
}

// The index just past the section's last line. Only a proper header ends a section; a broken one
// is of kind Other, so the keys below it still belong to the section above.
std::size_t IniFile::sectionEnd(std::size_t header) const
{
    std::size_t end = header + 1;
    while (end < lines_.size() && lines_[end].kind != Kind::Section)
        ++end;
    return end;
}

// Half-open ranges of the lines below each matching header, in file order; the header itself is at
// first - 1. For the lines [A], x=1, [B], [A], y=2, section A gives (1,2) and (4,5). Keys above
// the first header fall in no range and so are not found by any lookup.
std::vector<std::pair<std::size_t, std::size_t>> IniFile::sectionRanges(std::string_view section) const
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::string_view wanted = trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, wanted))
            ranges.emplace_back(i + 1, sectionEnd(i));
    return ranges;
}

// The first matching key decides, across repeated sections too.
std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const std::string_view wanted = trim(key);
    if (wanted.empty())
        return std::nullopt;
    for (const auto& [begin, end] : sectionRanges(section))
        for (std::size_t i = begin; i < end; ++i)
            if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, wanted)) {
                // A key without '=' counts as not found and ends the search, even if a later line
                // gives the same key a value.
                if (!lines_[i].hasValue)
                    return std::nullopt;
                return readerValue(lines_[i].value);
            }
    return std::nullopt;
}

std::string IniFile::value(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::optional<std::string> v = value(section, key);
    // The default stands in for a missing key only: "k=" yields an empty string.
    return v ? *v : defaultText(defaultValue);
}

bool IniFile::hasSection(std::string_view section) const { return !sectionRanges(section).empty(); }

// Sections that differ only in ASCII case are listed once, in the spelling met first.
std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != Kind::Section)
            continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || sameName(n, line.name);
        if (!seen)
            names.push_back(line.name);
    }
    return names;
}

// Repeated keys are listed as often as they occur, and keys without '=' are included.
std::vector<std::string> IniFile::keyNames(std::string_view section) const
{
    std::vector<std::string> names;
    for (const auto& [begin, end] : sectionRanges(section))
        for (std::size_t i = begin; i < end; ++i)
            if (lines_[i].kind == Kind::Key)
                names.push_back(lines_[i].name);
    return names;
}

// Values come as stored, with any quotes still around them; a key without '=' has an empty value.
std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& [begin, end] : sectionRanges(section))
        for (std::size_t i = begin; i < end; ++i)
            if (lines_[i].kind == Kind::Key)
                result.emplace_back(lines_[i].name, lines_[i].value);
    return result;
}

// Rewrites the first matching key, the one value() finds, and leaves later duplicates alone.
// Otherwise the key joins the first section of that name, or a new section at the end.
void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(key);
    const auto ranges = sectionRanges(sectionName);
    for (const auto& [begin, end] : ranges)
        for (std::size_t i = begin; i < end; ++i)
            if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, keyName)) {
                Line& line = lines_[i];
                // The key keeps the file's spelling, but blanks around '=' are lost. The text
                // takes the value untrimmed while line.value is trimmed, just as parsing that text
                // would give.
                line.text = line.name + "=" + std::string(value);
                line.value = std::string(trim(value));
                line.hasValue = true;
                return;
            }
    const Line newKey = parseLine(std::string(keyName) + "=" + std::string(value));
    if (!ranges.empty()) {
        // After the last line of the first such section that is not blank, so blank separator
        // lines stay between the sections.
        std::size_t at = ranges.front().second;
        // With [A], a=1, a blank line and [B], the range is (1,3): at steps from 3 to 2 and the
        // key lands before the blank line. In a section of blank lines only, it lands right below
        // the header.
        while (at > ranges.front().first && lines_[at - 1].kind == Kind::Blank)
            --at;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), newKey);
        return;
    }
    if (!lines_.empty() && lines_.back().kind != Kind::Blank)
        lines_.push_back(parseLine(""));
    lines_.push_back(parseLine("[" + std::string(sectionName) + "]"));
    lines_.push_back(newKey);
}

// Removes the first match only, so a later duplicate then becomes the one value() finds. It
// returns at once because the erase shifts the indices in the remaining ranges.
bool IniFile::removeKey(std::string_view section, std::string_view key)
{
    const std::string_view keyName = trim(key);
    for (const auto& [begin, end] : sectionRanges(section))
        for (std::size_t i = begin; i < end; ++i)
            if (lines_[i].kind == Kind::Key && sameName(lines_[i].name, keyName)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
    return false;
}

// Removes each section of that name with its header, and with it the comments and blank lines up
// to the next header.
bool IniFile::removeSection(std::string_view section)
{
    const auto ranges = sectionRanges(section);
    // Back to front so the earlier ranges stay valid.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(it->first - 1),
                     lines_.begin() + static_cast<std::ptrdiff_t>(it->second));
    return !ranges.empty();
}

namespace {

// The result of load() is dropped on purpose of the readers below: a file that is missing or
// cannot be read looks like an empty one, and they answer with defaults or empty lists.
IniFile loadOrEmpty(const std::string& file)
{
    IniFile ini;
    ini.load(file);
    return ini;
}

// The reading of RtlUnicodeStringToInteger in base 10 that the Windows reader applies.
int leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned, so too many digits wrap modulo 2^32 instead of being undefined: "4294967295" gives
    // -1. Reading stops at the first character that is no digit: " -12abc" gives -12.
    std::uint32_t result = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        result = result * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        result = 0u - result;
    return static_cast<int>(result);
}

} // namespace

std::string readProfileString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    return loadOrEmpty(file).value(section, key, defaultValue);
}

int readProfileInt(const std::string& file, std::string_view section, std::string_view key, int defaultValue)
{
    const std::optional<std::string> v = loadOrEmpty(file).value(section, key);
    // The default covers a missing or empty value, including a pair of quotes with nothing inside.
    // Text without a leading number, such as "abc", gives 0 instead.
    if (!v || v->empty())
        return defaultValue;
    return leadingInteger(*v);
}

namespace {

// Writers of one INI file take turns: its read, change and save are one step under the folder's
// hold for INI writes (the folder that holds the file, links followed), waited for. A folder that
// can hold no lock file at all (read-only, none there) leaves the writer unlocked, as does a
// missing folder (the save then fails on its own). Anything else that keeps the hold from being
// taken refuses the write: a link, folder or FIFO planted at the lock name would otherwise leave
// every writer unlocked, silently.
bool holdProfileFolder(FolderHold& hold, const std::string& folder)
{
    return FolderHold::letsWriterGoOn(hold.take(folder, FolderWork::ProfileWrite, WhenHeld::Wait), folder);
}

// Reads the file (none yet is an empty one), lets `change` change it and saves it when `change`
// says it changed, all under the lock. False when the folder refuses its hold or the file cannot
// be read or written.
template <class Change>
bool changeProfile(const std::string& file, Change change)
{
    FolderHold hold;
    if (!holdProfileFolder(hold, folderOf(outputFile(file))))
        return false;
    IniFile ini;
    struct stat st {};
    // load() fails alike for a missing and an unreadable file, so stat() tells them apart first.
    // Only a missing file may start out empty; any other error must stop here, or the save would
    // replace existing content with just the new change.
    if (::stat(file.c_str(), &st) == 0) {
        if (!ini.load(file))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // When nothing changed, this is a success without a save: removing a key that is not there
    // returns true and creates no file.
    return !change(ini) || ini.save(file);
}

} // namespace

// No key removes the whole section, whatever the value; a key without a value removes that key. An
// absent key differs from a blank one, which is refused before the file is touched.
bool writeProfileString(const std::string& file, std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value)
{
    if (trim(section).empty() || (key && trim(*key).empty()))
        return false;
    return changeProfile(file, [&](IniFile& ini) {
        if (!key)
            return ini.removeSection(section);
        if (!value)
            return ini.removeKey(section, *key);
        ini.setValue(section, *key, *value);
        return true;
    });
}

bool writeProfileStrings(const std::string& file, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values)
{
    if (trim(section).empty())
        return false;
    // Names are checked before anything is changed, so one blank key refuses the whole list.
    for (const auto& [key, value] : values)
        if (trim(key).empty())
            return false;
    // The values go in under one hold with one load and one save. They are set in order, so the
    // last of a repeated key wins.
    return changeProfile(file, [&](IniFile& ini) {
        for (const auto& [key, value] : values)
            ini.setValue(section, key, value);
        return !values.empty();
    });
}

std::vector<std::string> profileSectionNames(const std::string& file) { return loadOrEmpty(file).sectionNames(); }

std::vector<std::string> profileKeyNames(const std::string& file, std::string_view section)
{
    return loadOrEmpty(file).keyNames(section);
}

std::vector<std::pair<std::string, std::string>> readProfileSection(const std::string& file, std::string_view section)
{
    return loadOrEmpty(file).entries(section);
}

} // namespace qvp
