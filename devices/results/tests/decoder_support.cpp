/*
 * Gives the decoder tests their surroundings: a message log behind an engine context, a temporary
 * folder, fixture files, decode records and the expected header text. A test usually puts files
 * into a Scratch, names them in an Info, passes get() and the log's context to the decoder, and
 * then compares files and message codes. The log and the record hold pointers into themselves, so
 * both must stay in place while the decoder uses them.
 */
#include "decoder_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace korvidtest {

namespace {
int capture(void* userData, const EngineMessage* message)
{
    auto* log = static_cast<MessageLog*>(userData);
    // Copies the text, with null as empty, and reads busy now, because its value during the call
    // is what the tests want to see.
    log->messages.push_back(Message{message->kind, message->level, message->number,
                                    message->text ? message->text : "", message->value, log->context.busy});
    return 0;
}
} // namespace

MessageLog::MessageLog()
{
    context.messageCallback = capture;
    // The context points back at this object, so a copied or moved log would still send its
    // messages to the old one.
    context.messageUserData = this;
    context.verbosity = -5; // the decoder sends whatever the verbosity
    context.result = -1;
}

bool MessageLog::has(int32_t code) const
{
    for (const Message& m : messages)
        if (m.value == code)
            return true;
    return false;
}

std::string MessageLog::codes() const
{
    std::string out;
    for (const Message& m : messages)
        out += (out.empty() ? "" : " ") + std::to_string(m.value);
    return out;
}

Scratch::Scratch()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "korvidXXXXXX").string();
    // mkdtemp puts the real name over the six X in place, so the pattern has to be a writable
    // string.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    dir_ = pattern;
}

Scratch::~Scratch()
{
    std::error_code ec;
    // The error code overload does not throw on a file system error, which would end the program
    // if it left a destructor.
    std::filesystem::remove_all(dir_, ec);
}

std::string Scratch::path(const std::string& name) const
{
    return (dir_ / name).string();
}

std::string Scratch::write(const std::string& name, const std::string& text) const
{
    // Binary, so that line ends reach the file as given. The stream closes on return, before the
    // caller can use the path.
    std::ofstream out(path(name), std::ios::binary);
    out << text;
    return path(name);
}

std::string Scratch::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path(name);
}

std::string Scratch::copyFixture(const std::string& fixtureName, const std::string& name) const
{
    return write(name.empty() ? fixtureName : name, readFile(fixture(fixtureName)));
}

std::string Scratch::read(const std::string& name) const
{
    return readFile(path(name));
}

bool Scratch::exists(const std::string& name) const
{
    return std::filesystem::exists(path(name));
}

std::string fixture(const std::string& name)
{
    return std::string(KORVID_FIXTURES) + "/" + name;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The marker text makes a comparison fail with the path in view, where an empty string could
    // pass for an empty file.
    if (!in)
        return "<missing " + path + ">";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fills the record afresh from the fields, so set them first. An empty name becomes null; the
// others point into this object's strings and go stale when those change.
DecodeInfo* Info::get()
{
    auto name = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    info = DecodeInfo{};
    info.flags = flags;
    info.sourceRvmFile = name(source);
    info.errFile = name(err);
    info.status = status;
    // Not a possible count, so a 0 seen later was put there by the decode.
    info.errorCount = -1;
    info.brcFile = name(brc);
    info.evmFile = name(evm);
    info.rvmFile = name(rvm);
    info.rppFile = name(rpp);
    return &info;
}

// Ends before the ERRORS line, which the test adds. Each flag needs its trailing blank, as in
// "+TEST_FAILED ", and the four blanks after the test name are what the writer leaves without
// NO_FLAG and partial results.
std::string headerV5(const std::string& flags, const std::string& design, const std::string& test,
                     const std::string& gen, const std::string& senthik, const std::string& cnn)
{
    return "! korvid58x2 result decoder 1.0\n"
           "! FLAGS " + flags + "\n"
           "SYNTAX_VERSION 1.3\n"
           "DESIGN  " + design + "\n"
           "TEST    " + test + "    \n"
           "\n"
           "INPUT_FILES\n"
           "GEN_FILE " + gen + "\n"
           "SENTHIK_FILE " + senthik + "\n"
           "CNN_FILE " + cnn + "\n"
           "END_INPUT_FILES\n"
           "\n";
}

} // namespace korvidtest
