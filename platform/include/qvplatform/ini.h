// Private-profile INI files, answering as a Windows private-profile reader does:
//  - section and key names match without regard to ASCII case, and surrounding blanks are ignored;
//  - a value is trimmed of surrounding blanks, may contain '=' and blanks, and loses one pair of
//    matching surrounding quotes (" or ') when read as a string;
//  - a missing file, section or key gives the default (trailing blanks of the default removed);
//  - lines starting with ';' are comments; they and every other line are kept when the file is
//    rewritten; a header without ']' is ignored;
//  - LF and CR LF are read; the file is written with LF.
// The file's bytes are taken as they are (no encoding is applied); binary junk is read without harm.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvp {

// An INI file held in memory, with its lines, comments and order kept for rewriting.
class IniFile {
public:
    IniFile() = default;

    // The largest file load() reads.
    static constexpr long long kMaxFileBytes = 64LL << 20;

    // Reads a file. A missing file, one that is not a regular file (a FIFO or a device is never
    // opened for long or read), or one larger than kMaxFileBytes gives an empty profile and false;
    // errorText() says why.
    bool load(const std::string& path);
    // Writes the profile (LF line ends) whole through a temporary beside the file (writeFileWhole):
    // a write that fails leaves the earlier file as it was.
    bool save(const std::string& path) const;

    static IniFile fromText(std::string_view text);
    std::string text() const;

    // The value of a key as a reader sees it (trimmed, one pair of surrounding quotes removed);
    // nullopt when the section or key is missing or the key line has no '='.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string value(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    bool hasSection(std::string_view section) const;
    // Section names in file order (a name repeated in the file is listed once).
    std::vector<std::string> sectionNames() const;
    // Key names of a section in file order.
    std::vector<std::string> keyNames(std::string_view section) const;
    // The key/value pairs of a section as stored (trimmed, quotes kept).
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // Sets a value: an existing key is changed in place, a new key goes at the end of its section,
    // a new section goes at the end of the file.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes a key; false when it was not there.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes a section with all its lines; false when it was not there.
    bool removeSection(std::string_view section);

    std::string errorText() const { return error_; }

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        Kind kind = Kind::Other;
        std::string text; // the line as read (without its line end)
        std::string name; // section or key name, trimmed
        std::string value; // key value, trimmed
        bool hasValue = false;
    };
    static Line parseLine(std::string_view raw);
    // [begin, end) line ranges of every section with this name (below its header).
    std::vector<std::pair<std::size_t, std::size_t>> sectionRanges(std::string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;

    std::vector<Line> lines_;
    std::string error_;
};

// GetPrivateProfileString: the value of a key, or the default.
std::string readProfileString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue = {});

// GetPrivateProfileInt: the leading decimal number of the value (optional sign, digits up to the
// first other character, 0 when there are none); the default when the key is missing or empty.
int readProfileInt(const std::string& file, std::string_view section, std::string_view key, int defaultValue);

// WritePrivateProfileString: writes a value, creating the file and section as needed. A null value
// deletes the key; a null key deletes the whole section. False when the file cannot be written.
// Reading, changing and saving are one step under a lock of the file's folder, so writers at once
// (threads or processes) each keep their change; the file is written whole (IniFile::save), and a
// write that fails leaves it byte for byte as it was. A folder whose lock name is no regular file
// (a link, a folder) refuses the write; one that can hold no lock file (read-only) is written
// unlocked.
bool writeProfileString(const std::string& file, std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value);

// Writes several keys of one section in one such step: every value is written, or none when the
// file cannot be written (a write that fails leaves it byte for byte as it was). False as well for
// a blank section or key.
bool writeProfileStrings(const std::string& file, std::string_view section,
                         const std::vector<std::pair<std::string, std::string>>& values);

// GetPrivateProfileSectionNames / the key list of a section / GetPrivateProfileSection.
std::vector<std::string> profileSectionNames(const std::string& file);
std::vector<std::string> profileKeyNames(const std::string& file, std::string_view section);
std::vector<std::pair<std::string, std::string>> readProfileSection(const std::string& file, std::string_view section);

} // namespace qvp
