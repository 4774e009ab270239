// Generate: paths from the dialog, the logger's outputs, the output check, the reader and the write.
#include "pendrak.h"

#include <qvplatform/fileidentity.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Pendrak {

int PanelSink(void *messageManager, const Xnf::LogMessage *message)
{
    if (!message || !message->text)
        return 0;
    const char *tag;
    int image;
    switch (message->kind) {
    case 0:
        tag = message->fatal ? "[Fatal] || ImageIndex = " : "[Error] || ImageIndex = ";
        image = message->fatal ? 9 : 8;
        break;
    case 1: tag = "[Warning]|| ImageIndex = "; image = 7; break;
    case 2: tag = "[Report]|| ImageIndex = "; image = 6; break;
    case 3: tag = "[Progress]|| ImageIndex = "; image = 6; break;
    case 4: tag = "[Status]|| ImageIndex = "; image = 6; break;
    default: tag = "[Unknown]|| ImageIndex = "; image = 110; break;
    }
    std::string parameter = kSinkPrefix;
    parameter += tag;
    parameter += std::to_string(image);
    parameter += " || Text = ";
    parameter += message->text;
    if (messageManager) {
        auto *manager = static_cast<Dxp::Object *>(messageManager);
        manager->Call("BeginUpdate");
        manager->Call("AddMessage", {Dxp::Value(Dxp::Utf16(parameter)), Dxp::Value(std::u16string())});
        manager->Call("EndUpdate");
    }
    return 0;
}

std::string ProjectBase(const std::string &path)
{
    std::string folder;
    // The folder: a separator in the last position is not taken.
    for (size_t i = path.size() >= 2 ? path.size() - 1 : 0; i-- > 0;) {
        if (path[i] == '\\' || path[i] == '/') {
            folder = path.substr(0, i + 1);
            break;
        }
    }
    const size_t last = path.find_last_of("\\/");
    const std::string name = last == std::string::npos ? path : path.substr(last + 1);
    const size_t begin = name.find_first_not_of('.');
    std::string stem;
    if (begin != std::string::npos)
        stem = name.substr(begin, name.find('.', begin) - begin);
    return folder + stem;
}

namespace {

// Whether the output can be written, without changing an existing file: an existing one must be a
// regular file with a write permission bit that opens for appending; a new one must be creatable in
// its folder (made and removed again).
bool OutputWritable(const char *path)
{
    struct stat info;
    if (stat(path, &info) == 0) {
        if (!S_ISREG(info.st_mode) || !(info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
            return false;
        const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
    if (!*path)
        return false;
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    close(fd);
    unlink(path);
    return true;
}

} // namespace

void Generate(const GenerateOptions &options, ReportFields &fields)
{
    fields.projectBase = ProjectBase(Dxp::Utf8(options.projectPath)).c_str();
    fields.outputPath = (std::string(fields.projectBase.c_str()) + ".snf").c_str();
    fields.logPath = (std::string(fields.projectBase.c_str()) + ".log").c_str();
    if (options.quiet) {
        fields.quiet = 1;
        fields.logFile = 0;
    }
    if (options.logfile) {
        ToText(options.logEdit, fields.logPath);
        fields.logFile = 1;
    }
    if (options.outputfile)
        ToText(options.outputEdit, fields.outputPath);
    if (options.doNotCompile)
        fields.compile = 0;

    Xnf::LogSink sink;
    sink.callback = &PanelSink;
    Xnf::CSnfFile file(&sink);
    CReader reader(file);
    Xnf::CLogger &logger = file.Logger();

    Dxp::ObjectPtr workspace = Workspace();
    if (!workspace)
        return;
    Dxp::ObjectPtr manager = AskObject(workspace, "MessageManager");
    if (!manager) {
        logger.SetConsoleOutput(false);
        logger.Print(Xnf::LogError, "Error while receiving handle to log window");
        return;
    }
    sink.userData = manager.get();
    manager->Call("BeginRun");
    workspace->Call("Prepare");
    Dxp::ObjectPtr project = AskObject(workspace, "FocusedProject");
    if (!project) {
        // Shown in the panel unless quiet, so that the user learns why nothing happened.
        logger.SetConsoleOutput(!fields.quiet);
        logger.Print(Xnf::LogFatal, "Error while opening current project");
        return;
    }
    logger.SetConsoleOutput(!fields.quiet);
    // Neither the Snf file nor the log may be the project file or each other (a link, another name
    // of it): refused before anything is opened for writing.
    {
        qvp::RunFiles files;
        files.input(Dxp::Utf8(options.projectPath)).output(fields.outputPath.c_str());
        if (fields.logFile)
            files.output(fields.logPath.c_str());
        if (const std::string clash = files.clash(); !clash.empty()) {
            logger.Print(Xnf::LogFatal, "%s", clash.c_str());
            logger.PrintTotals();
            return;
        }
        // Nor a file the host has open (the project's own file, a document of it), whatever the
        // project's path says: the host is asked by the name the file would be written under.
        std::vector<std::string> outputs{fields.outputPath.c_str()};
        if (fields.logFile)
            outputs.emplace_back(fields.logPath.c_str());
        for (const std::string &output : outputs)
            if (Ask(Dxp::Client(), "IsDocumentOpen", {Dxp::Value(Dxp::Utf16(output))}).ToBool()) {
                logger.Print(Xnf::LogFatal, "cannot write %s: it is a file of the open project", output.c_str());
                logger.PrintTotals();
                return;
            }
    }
    logger.SetFileOutput(fields.logFile == 1);
    if (fields.logFile) {
        if (!logger.OpenFile(fields.logPath.c_str())) {
            logger.Print(Xnf::LogFatal, "Logfile (%s) could not be opened for writing", fields.logPath.c_str());
            logger.PrintTotals();
            return;
        }
        logger.WriteBannerToFile(kTitle, kVersion, kSupported, 2022);
    }
    if (!OutputWritable(fields.outputPath.c_str())) {
        logger.Print(Xnf::LogFatal, "Output file \"%s\" could not be opened for writing", fields.outputPath.c_str());
        logger.PrintTotals();
        return;
    }
    if (reader.ReadProject(project, fields.compile == 1)) {
        logger.PrintTotals();
        return;
    }
    const int32_t fatals = logger.GetFatalCount();
    if (!file.Write(fields.outputPath.c_str(), kProducer, false) && logger.GetFatalCount() == fatals)
        logger.Print(Xnf::LogFatal, "Output file \"%s\" could not be opened for writing", fields.outputPath.c_str());
    logger.PrintTotals();
}

} // namespace Pendrak
