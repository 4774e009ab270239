// The command line of lurmex and its path checks.
#pragma once

#include <xnf/xstring.h>

struct CConverterOptions {
    CConverterOptions();

    // True when the conversion may start; every rejection has printed its message.
    bool ParseCommandLine(int argc, char **argv);

    Xnf::CString m_input;
    Xnf::CString m_output;
    Xnf::CString m_log;
    Xnf::CString m_baseName;
    Xnf::CString m_currentDirectory;
    Xnf::CString m_stepName;
    bool m_quiet = false;
    bool m_force = false;
    bool m_keepComponentNames = false;
    bool m_stepGiven = false;
};

void PrintUsage();
// 1 no absolute form, 2 exists, 3 its folder is missing, 4 its folder is not a folder, 0 fine (the
// absolute folder in `directory`).
int CheckNewFilePath(const char *path, Xnf::CString &directory);
// 1 no absolute form, 2 empty name, 0 fine (the name behind the last "/").
int GetFileNamePart(const char *path, Xnf::CString &name);
Xnf::CString StripExtension(const char *name);
