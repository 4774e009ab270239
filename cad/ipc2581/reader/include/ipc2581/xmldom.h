// The XML document as the IPC-2581 reader walks it: element names, attributes by case-sensitive name
// and ordered children. Comments and non-blank text are children named "#comment" and "#text"; blank
// text is no child. No DTD is processed and no external entity is loaded. Texts are handed out as 8-bit
// Latin-1; a character outside Latin-1 is written as "<U+hex>" (four hex digits or more, upper case).
#ifndef IPC2581_XMLDOM_H
#define IPC2581_XMLDOM_H

#include <xnf/xstring.h>

#include <pugixml.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ipc2581 {

class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : m_node(node) {}
    bool IsNull() const { return !m_node; }
    bool operator!=(const XmlNode &other) const { return m_node != other.m_node; }
    // The node's name: the tag of an element, "#comment", "#text" or "#cdata-section".
    Xnf::CString Name() const;
    // The attribute's value; false (and an empty text) when the element has no such attribute.
    // `escaped`, when given, tells whether a character outside Latin-1 was escaped.
    bool Attribute(const char *name, Xnf::CString &value, bool *escaped = nullptr) const;
    std::vector<XmlNode> Children() const;
    // The children as Children() gives them, each handed to `visit` in order.
    template <typename Visit>
    void VisitChildren(Visit visit) const
    {
        for (pugi::xml_node child : m_node.children()) {
            pugi::xml_node_type type = child.type();
            if (type == pugi::node_element || type == pugi::node_comment || type == pugi::node_pcdata ||
                type == pugi::node_cdata)
                visit(XmlNode(child));
        }
    }
    // The first child and the next sibling among the nodes Children() gives; null at the end.
    XmlNode FirstChild() const { return Listed(m_node.first_child()); }
    XmlNode NextSibling() const { return Listed(m_node.next_sibling()); }
    // The attribute's value as the document spells it (UTF-8); null when there is no such attribute.
    const char *RawAttribute(const char *name) const
    {
        pugi::xml_attribute attribute = m_node.attribute(name);
        return attribute ? attribute.value() : nullptr;
    }
    // The tag as the document spells it (UTF-8) for an element, null for any other node.
    const char *ElementTag() const { return m_node.type() == pugi::node_element ? m_node.name() : nullptr; }
    // Takes the node with everything below it out of its document and frees their records (the
    // document's texts stay until the document goes); this handle and every other one of those
    // nodes must not be used again.
    void Remove() { m_node.parent().remove_child(m_node); }

private:
    static XmlNode Listed(pugi::xml_node node)
    {
        for (; node; node = node.next_sibling()) {
            pugi::xml_node_type type = node.type();
            if (type == pugi::node_element || type == pugi::node_comment || type == pugi::node_pcdata ||
                type == pugi::node_cdata)
                break;
        }
        return XmlNode(node);
    }

    pugi::xml_node m_node;
};

// A node's name (Name()) with the ASCII letters lowered, as the section readers compare it. A short
// name is kept inside the object, so that walking the children of an element makes no text on the heap.
class CChildName {
public:
    CChildName() : m_short{} {}
    explicit CChildName(const XmlNode &node);
    const char *c_str() const { return m_long.empty() ? m_short : m_long.c_str(); }
    // Compared with a literal: the lengths first, then the bytes.
    template <size_t N>
    bool operator==(const char (&text)[N]) const
    {
        return m_length == N - 1 && std::memcmp(c_str(), text, N - 1) == 0;
    }

private:
    char m_short[32];
    size_t m_length = 0;
    std::string m_long; // a name of 32 bytes or more
};

// The children of an element as Children() gives them, each with its lowered name, walked in place:
// no list of the children is made.
class CChildRange {
public:
    class iterator {
    public:
        explicit iterator(XmlNode node) { Load(node); }
        std::pair<CChildName, XmlNode> &operator*() { return m_current; }
        iterator &operator++()
        {
            Load(m_current.second.NextSibling());
            return *this;
        }
        bool operator!=(const iterator &other) const { return m_current.second != other.m_current.second; }

    private:
        void Load(XmlNode node)
        {
            m_current.second = node;
            if (!node.IsNull())
                m_current.first = CChildName(node);
        }
        std::pair<CChildName, XmlNode> m_current;
    };

    explicit CChildRange(const XmlNode &element) : m_first(element.FirstChild()) {}
    bool empty() const { return m_first.IsNull(); }
    iterator begin() const { return iterator(m_first); }
    iterator end() const { return iterator(XmlNode()); }

private:
    XmlNode m_first;
};

class XmlDocument {
public:
    // False when the file cannot be read, is not well-formed XML, has no document element or has
    // more than comments and white space before or after it.
    bool Load(const char *path);
    // The same for a document held in memory.
    bool LoadText(const char *text);
    // After a failed load: the start of what follows the document element ("<name" of a second
    // element, the first words of a text), or empty when the load failed for another reason.
    const std::string &TrailingContent() const { return m_trailing; }
    // After a failed load: the start of the first text that stands before the document element, or
    // empty when there is none.
    const std::string &LeadingContent() const { return m_leading; }
    // The root element; null when the document has none.
    XmlNode Root() const;

private:
    bool Checked(bool parsed);

    pugi::xml_document m_document;
    std::string m_trailing;
    std::string m_leading;
};

// Whether the text is plain ASCII, which reads as itself.
inline bool IsAsciiText(const char *text)
{
    for (const auto *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p >= 0x80)
            return false;
    }
    return true;
}

// UTF-8 to Latin-1. A character above U+00FF is written as "<U+hex>" (so "N\u4E2D" and "N\u6587" stay
// two names; `escaped` is then set when given); a malformed sequence or a NUL becomes "?".
Xnf::CString ToLatin1(const char *utf8, bool *escaped = nullptr);

} // namespace ipc2581

#endif
