#include <ipc2581/xmldom.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace ipc2581 {

Xnf::CString ToLatin1(const char *utf8, bool *escaped)
{
    if (escaped)
        *escaped = false;
    if (!utf8)
        return Xnf::CString();
    if (IsAsciiText(utf8))
        return Xnf::CString(utf8);
    // The text is built in a string that grows geometrically and handed over once, so that a long
    // name or value costs time in proportion to its length.
    std::string text;
    text.reserve(std::strlen(utf8));
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    while (*p) {
        unsigned code;
        int more;
        if (*p < 0x80) {
            code = *p;
            more = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            code = *p & 0x1F;
            more = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            code = *p & 0x0F;
            more = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            code = *p & 0x07;
            more = 3;
        } else {
            text += '?';
            ++p;
            continue;
        }
        ++p;
        bool good = true;
        for (int i = 0; i < more; ++i) {
            if ((*p & 0xC0) != 0x80) {
                good = false;
                break;
            }
            code = code << 6 | (*p & 0x3F);
            ++p;
        }
        if (good && code > 0xFF && code <= 0x10FFFF) {
            // The same escape for every occurrence keeps names that differ only here apart.
            char escape[16];
            std::snprintf(escape, sizeof escape, "<U+%04X>", code);
            text += escape;
            if (escaped)
                *escaped = true;
            continue;
        }
        text += good && code != 0 && code <= 0xFF ? static_cast<char>(code) : '?';
    }
    return Xnf::CString(text.c_str());
}

Xnf::CString XmlNode::Name() const
{
    switch (m_node.type()) {
    case pugi::node_element: return ToLatin1(m_node.name());
    case pugi::node_comment: return Xnf::CString("#comment");
    case pugi::node_cdata: return Xnf::CString("#cdata-section");
    case pugi::node_pcdata: return Xnf::CString("#text");
    default: return Xnf::CString("#other");
    }
}

CChildName::CChildName(const XmlNode &node)
{
    // A short ASCII tag is lowered into the object in one pass.
    if (const char *tag = node.ElementTag()) {
        for (size_t n = 0; n < sizeof m_short; ++n) {
            const auto c = static_cast<unsigned char>(tag[n]);
            if (c == 0) {
                m_short[n] = '\0';
                m_length = n;
                return;
            }
            if (c >= 0x80)
                break;
            m_short[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    Xnf::CString name = node.Name();
    name.MakeLower();
    m_length = static_cast<size_t>(name.GetLength());
    if (m_length < sizeof m_short)
        std::memcpy(m_short, name.c_str(), m_length + 1);
    else
        m_long = name.c_str();
}

bool XmlNode::Attribute(const char *name, Xnf::CString &value, bool *escaped) const
{
    pugi::xml_attribute attribute = m_node.attribute(name);
    if (!attribute) {
        if (escaped)
            *escaped = false;
        value.Empty();
        return false;
    }
    // Most values are plain ASCII: they go into the text as they stand, without a converted copy.
    if (IsAsciiText(attribute.value())) {
        if (escaped)
            *escaped = false;
        value = attribute.value();
    } else {
        value = ToLatin1(attribute.value(), escaped);
    }
    return true;
}

std::vector<XmlNode> XmlNode::Children() const
{
    std::vector<XmlNode> children;
    for (pugi::xml_node child : m_node.children()) {
        pugi::xml_node_type type = child.type();
        if (type == pugi::node_element || type == pugi::node_comment || type == pugi::node_pcdata ||
            type == pugi::node_cdata)
            children.emplace_back(child);
    }
    return children;
}

namespace {

// Comments are kept as children; no DTD, no processing instructions, blank text dropped. The
// document is read as a fragment so that text after the document element is kept where Checked()
// finds it (it would be dropped unseen otherwise).
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_fragment;

bool IsBlank(const char *text)
{
    for (const char *p = text; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\x1a')
            return false;
    return true;
}

} // namespace

namespace {

// The start of a stray node beside the document element ("<name" of an element, the first words
// of a text), or empty for one that may stand there (white space, a comment, an instruction).
std::string StrayStart(pugi::xml_node node)
{
    switch (node.type()) {
    case pugi::node_element:
        return std::string("<") + node.name();
    case pugi::node_cdata:
        return "<![CDATA[";
    case pugi::node_pcdata: {
        if (IsBlank(node.value()))
            return std::string();
        std::string text = node.value();
        const size_t first = text.find_first_not_of(" \t\r\n");
        text = text.substr(first, 40);
        const size_t end = text.find_first_of("\r\n");
        return end == std::string::npos ? text : text.substr(0, end);
    }
    default:
        return std::string();
    }
}

} // namespace

bool XmlDocument::Checked(bool parsed)
{
    m_trailing.clear();
    m_leading.clear();
    if (!parsed)
        return false;
    pugi::xml_node root = m_document.document_element();
    if (!root)
        return false; // no document at all
    // Before the document element only the declaration, comments, processing instructions and white
    // space may stand, and after it the same (a DOS end-of-file byte is passed over): any other text
    // or a second document would be dropped unseen.
    for (pugi::xml_node node = root.previous_sibling(); node; node = node.previous_sibling())
        if (std::string stray = StrayStart(node); !stray.empty())
            m_leading = std::move(stray); // the first one in the file is kept
    if (!m_leading.empty())
        return false;
    for (pugi::xml_node node = root.next_sibling(); node; node = node.next_sibling())
        if (std::string stray = StrayStart(node); !stray.empty()) {
            m_trailing = std::move(stray);
            return false;
        }
    return true;
}

bool XmlDocument::Load(const char *path)
{
    return Checked(static_cast<bool>(m_document.load_file(path, kParseOptions, pugi::encoding_auto)));
}

bool XmlDocument::LoadText(const char *text)
{
    return Checked(static_cast<bool>(m_document.load_string(text, kParseOptions)));
}

XmlNode XmlDocument::Root() const
{
    return XmlNode(m_document.document_element());
}

} // namespace ipc2581
