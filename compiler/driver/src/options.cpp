// The run settings, the family of this build, and the input-name records with their derived names.
#include "quorvel/options.h"

#include "quorvel/messages.h"

#include <cctype>

#if defined(QV_FAMILY_58X2) == defined(QV_FAMILY_5820)
#error "define exactly one of QV_FAMILY_58X2 and QV_FAMILY_5820"
#endif

namespace quorvel {

CompilerOptions g_options;

void reset_compiler_options()
{
    // Replacing the whole object returns each member to its default, so no setting from an earlier
    // run in the same process survives.
    g_options = CompilerOptions{};
}

Family compiler_family()
{
#ifdef QV_FAMILY_5820
    // The check above admits exactly one of the two macros, so the other branch can only mean the
    // 58x2 build.
    return Family::QV5820;
#else
    return Family::QV58x2;
#endif
}

const char* program_file_name()
{
    return compiler_family() == Family::QV5820 ? "quorvel5820" : "quorvel58x2";
}

const char* program_title_name()
{
    return compiler_family() == Family::QV5820 ? "QUORVEL5820" : "QUORVEL58x2";
}

std::string program_version_text()
{
    return std::string(program_title_name()) + " 2.1.3.10 - 20210709 " + "Win32" + "/QX";
}

namespace {

bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const std::size_t n = std::char_traits<char>::length(suffix);
    // This test must come before the loop: with a shorter text the unsigned subtraction below
    // would wrap and index outside the string.
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        // tolower accepts only unsigned char values or EOF, so a negative plain char must be
        // converted first.
        const auto a = static_cast<unsigned char>(text[text.size() - n + i]);
        const auto b = static_cast<unsigned char>(suffix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

void nameTooLong()
{
    print_error_line(" Error : maximum filename length is 255 characters\n");
}

} // namespace

int split_command_line_file(const std::string& argument, const char* extension, CommandLineFile& out)
{
    // Cleared first, so a refused argument leaves nothing of an earlier name behind.
    out = CommandLineFile{};
    if (argument.size() > kMaxFileName) {
        nameTooLong();
        return 1;
    }
    out.quoted = argument.find(' ') != std::string::npos;
    std::string name = argument;
    // One trailing extension is removed, in any letter case: with .gen, board.gen.gen keeps
    // board.gen. A name without it must leave room for it, so 252 characters count as 256 and are
    // refused.
    if (endsWithNoCase(name, extension))
        name.resize(name.size() - std::char_traits<char>::length(extension));
    else if (name.size() + std::char_traits<char>::length(extension) > kMaxFileName) {
        nameTooLong();
        return 1;
    }
    // Both "\" and "/" separate folders; the folder keeps its separators as written.
    const std::size_t cut = name.find_last_of("\\/");
    if (cut == std::string::npos)
        out.base = name;
    else {
        out.directory = name.substr(0, cut + 1);
        out.base = name.substr(cut + 1);
    }
    out.present = true;
    return 0;
}

int build_file_name(const CommandLineFile& file, std::string& out, const char* extension, const char* name, bool quote)
{
    const std::string base = name ? std::string(name) : file.base;
    const std::string ext = extension ? std::string(extension) : std::string();
    // The two quotes count whenever the argument held a blank, even if they are not written, so a
    // name accepted here also fits in its quoted form.
    const std::size_t length = file.directory.size() + base.size() + ext.size() + (file.quoted ? 2 : 0);
    if (length > kMaxFileName) {
        out.clear();
        report_general_error(1);
        return 1;
    }
    const bool quoted = file.quoted && quote;
    out.clear();
    out.reserve(length);
    if (quoted)
        out += '"';
    out += file.directory;
    out += base;
    out += ext;
    if (quoted)
        out += '"';
    return 0;
}

} // namespace quorvel
