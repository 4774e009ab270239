// Helpers of the IPC-2581 reader tests: a reader over a fresh board with its kept messages, documents
// held in memory or written to a private folder, and drawings described as text.
#pragma once

#include "xnftest.h"

#include <ipc2581/reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace readertest {

using namespace Xnf;
using ipc2581::CIpc2581Reader;
using ipc2581::XmlDocument;
using ipc2581::XmlNode;
using xnftest::Kept;

// A reader over a fresh board whose messages are kept.
struct Fixture {
    std::unique_ptr<CBnfFile> board = std::make_unique<CBnfFile>();
    CIpc2581Reader reader{board.get()};
    XmlDocument document;
    Fixture() { board->GetLogger().SetKeep(true); }
    // The root element of a document held in the text.
    XmlNode Parse(const std::string &text)
    {
        EXPECT_TRUE(document.LoadText(text.c_str())) << text;
        return document.Root();
    }
    std::vector<std::string> Messages() { return Kept(board->GetLogger()); }
    // The kept messages other than LOG lines, joined by "|".
    std::string Problems()
    {
        std::string joined;
        for (const std::string &m : Messages()) {
            if (m.rfind("LOG: ", 0) == 0)
                continue;
            joined += (joined.empty() ? "" : "|") + m;
        }
        return joined;
    }
    bool Has(const std::string &line)
    {
        auto messages = Messages();
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }
    CGraphic *Graphic(const char *name) { return board->m_graphics.FindByName(name); }
};

inline std::string Num(double value)
{
    double rounded = std::round(value * 1e6) / 1e6;
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, rounded, std::chars_format::general, 6).ptr;
    return std::string(text, end); // not locale-bound
}

inline std::string Describe(CGraphic &graphic);

// One drawing as text: kind, flags, width, then its geometry.
inline std::string Describe(CDrawing *drawing)
{
    char head[48];
    std::snprintf(head, sizeof head, "[%#x w%s]", drawing->m_flags, Num(drawing->m_width).c_str());
    std::string text;
    if (auto *circle = dynamic_cast<CCircle *>(drawing)) {
        text = "C" + std::string(head) + "(" + Num(circle->m_cx) + "," + Num(circle->m_cy) + ")r" +
               Num(circle->m_radius);
    } else if (auto *rect = dynamic_cast<CRect *>(drawing)) {
        text = "R" + std::string(head) + "(" + Num(rect->m_cx) + "," + Num(rect->m_cy) + ")" + Num(rect->m_sx) +
               "x" + Num(rect->m_sy) + "a" + Num(rect->m_angle);
    } else if (auto *shape = dynamic_cast<CShape *>(drawing)) {
        text = "S{" + Describe(shape->m_outlines) + "|" + Describe(shape->m_cutouts) + "}";
    } else if (auto *path = dynamic_cast<CPointPath *>(drawing)) {
        text = (dynamic_cast<CBezier *>(drawing) ? "B" : "P") + std::string(head);
        for (int32_t i = 0; i < path->m_points.GetCount(); ++i) {
            const CPoint &p = path->m_points.ElementAt(i);
            text += "(" + Num(p.x) + "," + Num(p.y) + ")";
        }
    }
    return text;
}

inline std::string Describe(CGraphic &graphic)
{
    std::string text;
    for (int32_t i = 0; i < graphic.GetCount(); ++i)
        text += (i ? " " : "") + Describe(graphic.DrawingAt(i));
    return text;
}

// Writes a whole document into a private folder and reads it.
struct DocumentRead {
    std::unique_ptr<CBnfFile> board = std::make_unique<CBnfFile>();
    std::unique_ptr<CIpc2581Reader> reader = std::make_unique<CIpc2581Reader>(board.get());
    std::vector<std::string> messages;
    bool Has(const std::string &line) const
    {
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }
};

inline DocumentRead ReadDocumentText(const std::string &body)
{
    xnftest::TempDir dir;
    std::string path = dir.file("doc.xml");
    std::ofstream(path) << "<IPC-2581 revision=\"B\">" + body + "</IPC-2581>";
    DocumentRead read;
    read.board->GetLogger().SetKeep(true);
    EXPECT_EQ(read.reader->ReadDocument(path.c_str(), false, true, false, ""), 1);
    read.messages = Kept(read.board->GetLogger());
    return read;
}

} // namespace readertest
