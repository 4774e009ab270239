// Helpers of the interpretation tests: a reader context, a model whose logger sink records what it
// is sent, and small EDIF files written into a private folder.
#pragma once

#include <dxedif/dxedif.h>

#include "edif_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace interptest {

inline std::string FixturePath(const std::string &name)
{
    return std::string(QV_EDIF_FIXTURES) + "/" + name;
}

struct Line {
    int kind;
    int fatal;
    std::string text;
};

// One conversion: the reader's context, the model with a recording sink, the interpreter.
struct Conversion {
    EngineContext context{};
    Xnf::LogSink sink{};
    std::vector<Line> lines;
    Xnf::CSnfFile model{&sink};
    CDxEdifInterpreter interpreter;
    int readErrors = 0;
    int readWarnings = 0;

    std::vector<std::string> readerMessages;

    Conversion()
    {
        sink.callback = &Conversion::Receive;
        sink.userData = this;
        model.Logger().SetConsoleOutput(true);
        context.messageCallback = &Conversion::ReaderMessage;
        context.messageUserData = this;
        context.verbosity = 2;
    }
    ~Conversion() { edif_reset_names(&context); }
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;

    static int Receive(void *user, const Xnf::LogMessage *message)
    {
        static_cast<Conversion *>(user)->lines.push_back({message->kind, message->fatal, message->text});
        return 0;
    }

    static int ReaderMessage(void *user, const EngineMessage *message)
    {
        static_cast<Conversion *>(user)->readerMessages.push_back(message->text ? message->text : "");
        return 0;
    }

    // Reads the file; the tree of its edif record, or null.
    EIS_edif *Read(const std::string &path)
    {
        read_edif_netlist(&context, path.c_str(), 0, &readErrors, &readWarnings);
        EISRoot_SEQ *head = retrieve_EISRoot_EISRoot_SEQ(&context, retrieve_EISRoot(&context));
        return head ? head->edif : nullptr;
    }

    int Run(const std::string &path, int options = 0)
    {
        EIS_edif *edif = Read(path);
        if (!edif)
        {
            std::string text = "not read: " + path;
            for (const std::string &m : readerMessages)
                text += "\n" + m;
            throw std::runtime_error(text);
        }
        return interpreter.Interpret(&model, edif, &context, options);
    }

    std::vector<std::string> Texts(int kind = -1) const
    {
        std::vector<std::string> out;
        for (const Line &line : lines)
            if (kind < 0 || line.kind == kind)
                out.push_back(line.text);
        return out;
    }
    std::vector<std::string> Fatals() const
    {
        std::vector<std::string> out;
        for (const Line &line : lines)
            if (line.fatal)
                out.push_back(line.text);
        return out;
    }

    Xnf::CSheet *Sheet(const char *key) { return model.m_sheets.FindByName(key); }
    Xnf::CSymbol *Symbol(const char *sheet, const char *key)
    {
        Xnf::CSheet *s = Sheet(sheet);
        return s ? s->m_symbols.FindByName(key) : nullptr;
    }
};

using ediftest::Folder;

// A small DxDesigner file: status, one library with the given technology items and cells, and a
// design naming the top cell.
inline std::string EdifFile(const std::string &status, const std::string &technology, const std::string &cells,
                            const std::string &design = "(design d (cellRef TOP (libraryRef lib)))")
{
    return "(edif d (edifVersion 2 0 0) (edifLevel 0) (keywordMap (keywordLevel 0))\n" + status +
           "\n(library lib (edifLevel 0) (technology (numberDefinition) " + technology + ")\n" + cells + ")\n" +
           design + ")\n";
}

inline std::string Status(const std::string &program)
{
    return "(status (written (timeStamp 2026 12 17 6 0 0) " + program + "))";
}

inline const std::string kGoodStatus = Status("(program \"DxDesigner Edif Exporter\" (version \"EE7.9.5 x\"))");

// A top cell whose schematic view holds one page with the given items.
inline std::string TopCell(const std::string &pageItems, const std::string &interface = "")
{
    return "(cell TOP (cellType GENERIC) (view SCH (viewType SCHEMATIC) (interface " + interface +
           ") (contents (page P1 " + pageItems + "))))\n";
}

} // namespace interptest
