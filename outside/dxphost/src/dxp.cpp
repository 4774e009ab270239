// Late-bound objects, the messages panel, the workspace loaded from XML, and the server module.
#include <qvplatform/fileidentity.h>

#include <dxp/dxp.h>

#include <QFile>
#include <QStringList>
#include <QString>
#include <QXmlStreamReader>

namespace Dxp {

std::u16string Utf16(const std::string &utf8)
{
    // The length is passed explicitly, so a NUL inside the text does not cut it short.
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

std::string Utf8(const std::u16string &utf16)
{
    return QString::fromUtf16(utf16.data(), qsizetype(utf16.size())).toStdString();
}

Value Object::Get(const std::string &name) const
{
    // Uses find rather than indexing, so asking for an unknown name answers a null value and does
    // not add an empty property that Has would then report.
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? Value() : it->second;
}

Value Object::Call(const std::string &name, const std::vector<Value> &args)
{
    // Recorded before the lookup, so calls to undefined names appear in Calls too, and a call that
    // a handler makes on the same object is listed after the one that caused it.
    m_calls.push_back({name, args});
    const auto it = m_methods.find(name);
    // A name with no method falls back to the property of that name, so Call("FullPath") answers
    // the same as Get("FullPath").
    return it == m_methods.end() ? Get(name) : it->second(*this, args);
}

ObjectPtr MakeMessageManager()
{
    auto manager = std::make_shared<Object>("MessageManager");
    // The handlers can be empty because Object::Call itself keeps the name and arguments, and
    // PanelEntries later reads them from that record.
    const auto nothing = [](Object &, const std::vector<Value> &) { return Value(); };
    manager->Define("BeginRun", nothing);
    manager->Define("BeginUpdate", nothing);
    manager->Define("EndUpdate", nothing);
    manager->Define("AddMessage", nothing);
    return manager;
}

std::vector<PanelEntry> PanelEntries(const Object &manager)
{
    std::vector<PanelEntry> entries;
    // Keeps the order of the calls. Framing calls, and AddMessage calls without exactly two
    // arguments, are left out; an argument that is not text gives an empty string.
    for (const auto &call : manager.Calls())
        if (call.name == "AddMessage" && call.args.size() == 2)
            entries.push_back({Utf8(call.args[0].text), Utf8(call.args[1].text)});
    return entries;
}

namespace {

ObjectPtr g_workspace;
// Derived from g_workspace and replaced together with it in SetCurrentWorkspace, so the two belong
// to the same workspace.
ObjectPtr g_client;

std::u16string Text(const QStringView &view)
{
    // A view need not end in a terminator, so the length has to come from size().
    return std::u16string(reinterpret_cast<const char16_t *>(view.utf16()), size_t(view.size()));
}

// The order of the attempts decides the kind: "12" becomes an integer, "12.5" fails as an integer
// and becomes a double, "yes" becomes a Bool, and anything else, the empty text included, stays
// text. Trying double first would turn every whole number into a double.
Value NumberOrText(const QStringView &view)
{
    bool ok = false;
    const qlonglong n = view.toLongLong(&ok);
    if (ok)
        return Value(int64_t(n));
    const double d = view.toDouble(&ok);
    if (ok)
        return Value(d);
    if (view == u"yes" || view == u"no")
        return Value(view == u"yes");
    return Value(Text(view));
}

// An iterator over an object's children: "Filter" (object kind) keeps one kind, "Configure" is
// accepted, "First" and "Next" answer the children in order (nothing at the end).
ObjectPtr MakeIterator(Object &owner)
{
    auto iterator = std::make_shared<Object>("Iterator");
    // Position and filter live on the heap because the First, Next and Filter handlers are
    // separate closures that must see the same state after this function has returned.
    auto position = std::make_shared<size_t>(0);
    auto filter = std::make_shared<int64_t>(-1);
    // A weak reference keeps an iterator from prolonging its owner's life; once the owner is gone,
    // First and Next answer nothing. The owner must itself be held by a shared_ptr, or
    // shared_from_this throws.
    std::weak_ptr<Object> weak = owner.shared_from_this();
    const auto nothing = [](Object &, const std::vector<Value> &) { return Value(); };
    iterator->Define("Configure", nothing);
    // A negative filter lets every kind through, which is also the state before the first call and
    // after a call without an argument.
    iterator->Define("Filter", [filter](Object &, const std::vector<Value> &args) {
        *filter = args.empty() ? -1 : args[0].ToInt();
        return Value();
    });
    // Scans from the given index for the next matching child and remembers where it stopped. With
    // kinds 1, 2, 1 and filter 1, First answers child 0, Next starts at 1 and answers child 2, and
    // the following Next finds nothing. The position is then the child count, so further Next
    // calls stay at the end.
    const auto seek = [weak, position, filter](size_t from) {
        auto owner = weak.lock();
        if (!owner)
            return Value();
        for (size_t i = from; i < owner->children.size(); ++i)
            if (*filter < 0 || owner->children[i]->Get("ObjectKind").ToInt() == *filter) {
                *position = i;
                return Value(owner->children[i]);
            }
        *position = owner->children.size();
        return Value();
    };
    iterator->Define("First", [seek](Object &, const std::vector<Value> &) { return seek(0); });
    // Continues after the stored position, which starts at 0, so First has to be called first;
    // otherwise child 0 is passed over.
    iterator->Define("Next", [seek, position](Object &, const std::vector<Value> &) { return seek(*position + 1); });
    return iterator;
}

// Points of a "x,y;x,y" text as objects with X and Y.
std::vector<ObjectPtr> ReadPoints(QStringView text)
{
    std::vector<ObjectPtr> points;
    // Empty parts are dropped, so a trailing semicolon adds no point: "10,20;30,40;" gives two.
    for (const auto &pair : text.split(u';', Qt::SkipEmptyParts)) {
        const auto xy = pair.split(u',');
        auto point = std::make_shared<Object>("Point");
        point->Set("X", Value(int64_t(xy.value(0).toLongLong())));
        // A part without a comma, such as "5", becomes X 5 and Y 0; text that is not a number also
        // reads as 0.
        point->Set("Y", Value(int64_t(xy.size() > 1 ? xy[1].toLongLong() : 0)));
        points.push_back(point);
    }
    return points;
}

// An object of a sheet: "kind" is its object kind, "id" its unique identifier, every other attribute
// a property (numbers as numbers). typed="no" makes the object refuse its typed interface.
ObjectPtr ReadObject(QXmlStreamReader &xml)
{
    // Expects the reader on the element's start tag and leaves it on the matching end tag, which
    // is what lets the function call itself for nested objects and the caller go on with the next
    // sibling.
    auto object = std::make_shared<Object>("SchObject");
    bool typed = true;
    for (const auto &attribute : xml.attributes()) {
        const QStringView name = attribute.name();
        if (name == u"kind")
            object->Set("ObjectKind", Value(int64_t(attribute.value().toLongLong())));
        else if (name == u"id")
            object->Set("UniqueId", Value(Text(attribute.value())));
        else if (name == u"typed")
            typed = attribute.value() != u"no";
        else if (name == u"vertices") {
            // Held by a shared pointer because both vertex handlers use the list long after
            // parsing is over.
            auto points = std::make_shared<std::vector<ObjectPtr>>(ReadPoints(attribute.value()));
            object->Define("VertexCount", [points](Object &, const std::vector<Value> &) {
                return Value(int64_t(points->size()));
            });
            object->Define("Vertex", [points](Object &, const std::vector<Value> &args) {
                const int64_t i = args.empty() ? 0 : args[0].ToInt();
                // Vertices are counted from 1, unlike the items and parameters below: for two
                // points, 1 and 2 are valid, while 0, 3 or a missing index answers nothing.
                return i >= 1 && size_t(i) <= points->size() ? Value((*points)[size_t(i - 1)]) : Value();
            });
        } else
            object->Set(name.toString().toStdString(), NumberOrText(attribute.value()));
    }
    object->Define("Interface", [typed](Object &self, const std::vector<Value> &) {
        // Answers the very same object, so properties read through the interface are those set
        // here.
        return typed ? Value(self.shared_from_this()) : Value();
    });
    object->Define("CreateIterator", [](Object &self, const std::vector<Value> &) { return Value(MakeIterator(self)); });
    object->Define("DestroyIterator", [](Object &, const std::vector<Value> &) { return Value(); });
    // Returns false at this element's end tag, but also on a parse error; LoadWorkspace checks for
    // the error once everything has been read.
    while (xml.readNextStartElement())
        object->children.push_back(ReadObject(xml));
    // A child with a "Role" (a sheet symbol's "SheetName" and "SheetFileName" texts) is also answered
    // by that name.
    for (const auto &child : object->children) {
        // Role went through NumberOrText, so one that looks like a number or is "yes" or "no" is
        // not text and defines no call. When two children share a role, the later one answers.
        const Value role = child->Get("Role");
        if (role.kind == Value::Text) {
            std::weak_ptr<Object> weak = child;
            object->Define(Utf8(role.text), [weak](Object &, const std::vector<Value> &) { return Value(weak.lock()); });
        }
    }
    return object;
}

// Adds "<Tag>Count" and "<Tag>" (item i, the first without an index) for children grouped by tag.
void DefineItems(Object &object, const std::string &tag, std::shared_ptr<std::vector<ObjectPtr>> items)
{
    // Both closures share the list, which keeps it alive for as long as the object has these
    // calls.
    object.Define(tag + "Count", [items](Object &, const std::vector<Value> &) { return Value(int64_t(items->size())); });
    object.Define(tag, [items](Object &, const std::vector<Value> &args) {
        const int64_t i = args.empty() ? 0 : args[0].ToInt();
        // Indexes start at 0. The sign is tested before the cast, since a negative number turned
        // into size_t would become a huge index.
        return i >= 0 && size_t(i) < items->size() ? Value((*items)[size_t(i)]) : Value();
    });
}

// An object of the compiled (workspace) view: "id" is its unique identifier, other attributes are
// properties, child elements are items by tag (a child without attributes stands for a missing item).
ObjectPtr ReadWorkspaceObject(QXmlStreamReader &xml)
{
    // The tag name and the attributes are read before the loop below, because the reader then
    // moves on to the child elements.
    auto object = std::make_shared<Object>("Wsm" + xml.name().toString().toStdString());
    const bool empty = xml.attributes().isEmpty();
    for (const auto &attribute : xml.attributes()) {
        if (attribute.name() == u"id")
            object->Set("UniqueId", Value(Text(attribute.value())));
        else
            object->Set(attribute.name().toString().toStdString(), NumberOrText(attribute.value()));
    }
    std::map<std::string, std::shared_ptr<std::vector<ObjectPtr>>> groups;
    while (xml.readNextStartElement()) {
        const std::string tag = xml.name().toString().toStdString();
        auto &items = groups[tag];
        if (!items)
            items = std::make_shared<std::vector<ObjectPtr>>();
        // A null child is stored as well, so it keeps its place: of three items whose second is
        // empty, the count is 3 and index 1 answers nothing.
        items->push_back(ReadWorkspaceObject(xml));
    }
    for (const auto &group : groups)
        DefineItems(*object, group.first, group.second);
    // Null only when there are neither attributes nor children; an element without attributes that
    // has children is still an object.
    return empty && groups.empty() ? nullptr : object;
}

// Parameters of a project or document: "ParameterCount" and "ParameterAt" (objects with Name, Value).
void DefineParameters(Object &object, std::shared_ptr<std::vector<ObjectPtr>> parameters)
{
    object.Define("ParameterCount", [parameters](Object &, const std::vector<Value> &) {
        return Value(int64_t(parameters->size()));
    });
    object.Define("ParameterAt", [parameters](Object &, const std::vector<Value> &args) {
        const int64_t i = args.empty() ? 0 : args[0].ToInt();
        return i >= 0 && size_t(i) < parameters->size() ? Value((*parameters)[size_t(i)]) : Value();
    });
}

// Both values stay text even when they look like numbers, so a value of "010" keeps its leading
// zero. A missing attribute reads as empty text.
ObjectPtr ReadParameter(QXmlStreamReader &xml)
{
    auto parameter = std::make_shared<Object>("Parameter");
    parameter->Set("Name", Value(Text(xml.attributes().value("name"))));
    parameter->Set("Value", Value(Text(xml.attributes().value("value"))));
    // Moves to the end tag, so the caller's loop finds the next sibling and not something nested
    // in this element.
    xml.skipCurrentElement();
    return parameter;
}


// Lets handlers read an argument that was not passed: it comes back null, which counts as 0 for
// ToInt and as empty text.
Value Arg(const std::vector<Value> &args, size_t i)
{
    return i < args.size() ? args[i] : Value();
}

// A document of the project with its schematic objects.
struct DocumentData {
    ObjectPtr document;  // the project's document object
    ObjectPtr schematic; // the schematic server's view of it
    // Looked at only by OpenDocument; a document that does not open can still be found by path
    // through SchDocument or by handle as the top-level document.
    bool opens = true;
};

// Builds three linked objects from one element: the project's document, the schematic server's
// view of it, and the compiled view reached through WorkspaceDocument. The first two are also
// entered in documents, where the client and server handlers find them by path.
ObjectPtr ReadDocument(QXmlStreamReader &xml, std::vector<DocumentData> &documents)
{
    // Fetched before the child elements are read, since "view" and "opens" are looked up after the
    // reader has moved on.
    const auto attributes = xml.attributes();
    auto document = std::make_shared<Object>("Document");
    document->Set("Kind", Value(Text(attributes.value("kind"))));
    document->Set("FullPath", Value(Text(attributes.value("path"))));
    document->Set("FileName", Value(Text(attributes.value("fileName"))));
    document->Set("Name", Value(Text(attributes.value("name"))));
    document->Set("Handle", Value(int64_t(attributes.value("handle").toLongLong())));
    auto schematic = std::make_shared<Object>("SchDocument");
    schematic->Set("ObjectKind",
                   Value(int64_t(attributes.hasAttribute("objectKind") ? attributes.value("objectKind").toLongLong() : 32)));
    // Further attributes are properties of the sheet (location, size, border and zones).
    for (const auto &attribute : attributes) {
        // Attributes named here are not copied to the schematic object as properties; a new
        // attribute with a meaning of its own belongs in this list, or it shows up there too.
        static const QStringList known = {"handle", "kind", "path", "fileName", "name", "objectKind",
                                          "iterator", "opens", "physical"};
        if (!known.contains(attribute.name().toString()))
            schematic->Set(attribute.name().toString().toStdString(), NumberOrText(attribute.value()));
    }
    const bool iterates = attributes.value("iterator") != u"no";
    schematic->Define("CreateIterator", [iterates](Object &self, const std::vector<Value> &) {
        // With iterator="no" the call answers nothing, which lets a caller's handling of a refused
        // iterator be exercised.
        return iterates ? Value(MakeIterator(self)) : Value();
    });
    schematic->Define("DestroyIterator", [](Object &, const std::vector<Value> &) { return Value(); });
    // <object> elements are the sheet's objects, <parameter> its parameters; every other element
    // is an item of the document's compiled view (Net, Component, SheetSymbol).
    auto parameters = std::make_shared<std::vector<ObjectPtr>>();
    auto view = std::make_shared<Object>("WsmDocument");
    std::map<std::string, std::shared_ptr<std::vector<ObjectPtr>>> groups;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"object") {
            schematic->children.push_back(ReadObject(xml));
        } else if (xml.name() == u"parameter") {
            parameters->push_back(ReadParameter(xml));
        } else {
            // A reference into the map, so the list created on the next lines is stored under its
            // tag and later elements of the same tag join it.
            auto &items = groups[xml.name().toString().toStdString()];
            if (!items)
                items = std::make_shared<std::vector<ObjectPtr>>();
            items->push_back(ReadWorkspaceObject(xml));
        }
    }
    // Makes sure these three tags have their calls even when the sheet has none of them: NetCount
    // then answers the integer 0 instead of a null value.
    for (const char *tag : {"Net", "Component", "SheetSymbol"})
        if (!groups.count(tag))
            groups[tag] = std::make_shared<std::vector<ObjectPtr>>();
    for (const auto &group : groups)
        DefineItems(*view, group.first, group.second);
    // The sheet's parameters are answered by the schematic object, not by the project's document
    // object.
    DefineParameters(*schematic, parameters);
    const bool hasView = attributes.value("view") != u"no";
    document->Define("WorkspaceDocument", [view, hasView](Object &, const std::vector<Value> &) {
        return hasView ? Value(view) : Value();
    });
    documents.push_back({document, schematic, attributes.value("opens") != u"no"});
    return document;
}

using FontTable = std::map<int64_t, ObjectPtr>;

// Fills documents and fonts, which the caller shares with the client and server handlers, and
// returns the project whose own handlers keep violations, physical documents and parameters alive.
ObjectPtr ReadProject(QXmlStreamReader &xml, std::shared_ptr<std::vector<DocumentData>> documents,
                      std::shared_ptr<FontTable> fonts)
{
    const auto attributes = xml.attributes();
    auto project = std::make_shared<Object>("Project");
    project->Set("Kind", Value(Text(attributes.value("kind"))));
    project->Set("FullPath", Value(Text(attributes.value("path"))));
    project->Set("NetScope", Value(int64_t(attributes.value("netScope").toLongLong())));
    const bool compiles = attributes.value("compiles") != u"no";
    // Without a "top" attribute the value is -1, which a document with no handle, stored as 0,
    // does not match.
    const int64_t top = attributes.hasAttribute("top") ? attributes.value("top").toLongLong() : -1;
    auto violations = std::make_shared<std::vector<ObjectPtr>>();
    auto physical = std::make_shared<std::vector<ObjectPtr>>();
    auto parameters = std::make_shared<std::vector<ObjectPtr>>();
    while (xml.readNextStartElement()) {
        const auto a = xml.attributes();
        if (xml.name() == u"violation") {
            auto violation = std::make_shared<Object>("Violation");
            violation->Set("Ignored", Value(a.value("ignored") == u"yes"));
            violation->Set("Level", Value(int64_t(a.value("level").toLongLong())));
            violation->Set("Description", Value(Text(a.value("text"))));
            violations->push_back(violation);
            xml.skipCurrentElement();
        } else if (xml.name() == u"parameter") {
            parameters->push_back(ReadParameter(xml));
        } else if (xml.name() == u"font") {
            auto font = std::make_shared<Object>("Font");
            font->Set("Size", Value(int64_t(a.value("size").toLongLong())));
            font->Set("Rotation", Value(int64_t(a.value("rotation").toLongLong())));
            font->Set("StrikeOut", Value(a.value("strikeout") == u"yes"));
            font->Set("Underline", Value(a.value("underline") == u"yes"));
            (*fonts)[a.value("id").toLongLong()] = font;
            xml.skipCurrentElement();
        } else if (xml.name() == u"document") {
            // A document marked physical="no" is left out of the physical count and list, but
            // ReadDocument still enters it in documents, so it can be opened or be the top-level
            // one.
            const bool listed = a.value("physical") != u"no";
            auto document = ReadDocument(xml, *documents);
            if (listed)
                physical->push_back(document);
        } else {
            // Unknown elements are skipped whole, so their nested elements are not taken for parts
            // of the project.
            xml.skipCurrentElement();
        }
    }
    project->Define("Compile", [compiles](Object &, const std::vector<Value> &) { return Value(compiles); });
    project->Define("ViolationCount", [violations](Object &, const std::vector<Value> &) {
        return Value(int64_t(violations->size()));
    });
    project->Define("Violation", [violations](Object &, const std::vector<Value> &args) {
        const int64_t i = Arg(args, 0).ToInt();
        return i >= 0 && size_t(i) < violations->size() ? Value((*violations)[size_t(i)]) : Value();
    });
    project->Define("PhysicalDocumentCount", [physical](Object &, const std::vector<Value> &) {
        return Value(int64_t(physical->size()));
    });
    project->Define("PhysicalDocument", [physical](Object &, const std::vector<Value> &args) {
        const int64_t i = Arg(args, 0).ToInt();
        return i >= 0 && size_t(i) < physical->size() ? Value((*physical)[size_t(i)]) : Value();
    });
    // Searches all the documents when called, not only the physical ones, and answers the first
    // whose handle equals top.
    project->Define("TopLevelDocument", [documents, top](Object &, const std::vector<Value> &) {
        for (const auto &data : *documents)
            if (data.document->Get("Handle").ToInt() == top)
                return Value(data.document);
        return Value();
    });
    DefineParameters(*project, parameters);
    return project;
}

} // namespace

// Answers null and sets error when the file cannot be opened, has the wrong root element or is not
// well formed; on success error is left untouched.
ObjectPtr LoadWorkspace(const std::string &xmlPath, std::string &error)
{
    QFile file(QString::fromStdString(xmlPath));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot open " + xmlPath;
        return nullptr;
    }
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != u"workspace") {
        error = xmlPath + ": no workspace element";
        return nullptr;
    }
    auto workspace = std::make_shared<Object>("Workspace");
    // These tables are filled while the project is read and then captured by the handlers below,
    // so they live as long as the objects that answer from them.
    auto documents = std::make_shared<std::vector<DocumentData>>();
    auto fonts = std::make_shared<FontTable>();
    const bool fontManager = xml.attributes().value("fonts") != u"no";
    // With messages="no" the property is never set, so Get("MessageManager") answers null.
    if (xml.attributes().value("messages") != u"no")
        workspace->Set("MessageManager", Value(MakeMessageManager()));
    while (xml.readNextStartElement()) {
        // A further project element replaces the focused one, while the documents and fonts of
        // both remain in the shared tables.
        if (xml.name() == u"project")
            workspace->Set("FocusedProject", Value(ReadProject(xml, documents, fonts)));
        else
            xml.skipCurrentElement();
    }
    // The reading loops end in the same way at a normal end and at a parse error, so this check is
    // what keeps a half-read workspace from being returned.
    if (xml.hasError()) {
        error = xmlPath + ": " + xml.errorString().toStdString();
        return nullptr;
    }
    workspace->Define("Prepare", [](Object &, const std::vector<Value> &) { return Value(); });

    // The client opens documents of the project and hands out the schematic server.
    auto client = std::make_shared<Object>("Client");
    auto server = std::make_shared<Object>("SchServer");
    // Fonts by id; an id the project does not list is a plain font of size 10.
    if (fontManager) {
        auto manager = std::make_shared<Object>("FontManager");
        manager->Define("Font", [fonts](Object &, const std::vector<Value> &args) {
            const auto it = fonts->find(Arg(args, 0).ToInt());
            if (it != fonts->end())
                return Value(it->second);
            // A new object for each call, with only Size set; its Rotation reads as 0 and its
            // Underline as false.
            auto font = std::make_shared<Object>("Font");
            font->Set("Size", Value(int64_t(10)));
            return Value(font);
        });
        server->Set("FontManager", Value(manager));
    }
    // Takes the path as first argument and compares it as exact text; "opens" plays no part here.
    server->Define("SchDocument", [documents](Object &, const std::vector<Value> &args) {
        for (const auto &data : *documents)
            if (data.document->Get("FullPath").text == Arg(args, 0).text)
                return Value(data.schematic);
        return Value();
    });
    // The path is the second argument here. An unknown path, or a document marked opens="no",
    // answers nothing; otherwise each call gives a new Editor object.
    client->Define("OpenDocument", [documents](Object &, const std::vector<Value> &args) {
        for (const auto &data : *documents)
            if (data.opens && data.document->Get("FullPath").text == Arg(args, 1).text)
                return Value(std::make_shared<Object>("Editor"));
        return Value();
    });
    // The files the host has open: the project's description (the stand-in's project file) and the
    // project and document files it names, known by file identity (a link or another name of one
    // is one).
    auto open = std::make_shared<std::vector<std::string>>(1, xmlPath);
    for (const auto &data : *documents)
        open->push_back(Utf8(data.document->Get("FullPath").text));
    if (const Value focused = workspace->Get("FocusedProject"); focused.obj)
        open->push_back(Utf8(focused.obj->Get("FullPath").text));
    client->Define("IsDocumentOpen", [open](Object &, const std::vector<Value> &args) {
        const std::string name = Utf8(Arg(args, 0).text);
        // Empty names are passed over on both sides, as a document without a path puts an empty
        // entry in the list.
        for (const std::string &file : *open)
            if (!name.empty() && !file.empty() && qvp::sameFile(name, file))
                return Value(true);
        return Value(false);
    });
    client->Define("ServerModule", [server](Object &, const std::vector<Value> &args) {
        // Only the exact name "SCH" gives the server; any other name answers null.
        return Arg(args, 0).text == u"SCH" ? Value(server) : Value();
    });
    // SetCurrentWorkspace takes the process-wide client from this property.
    workspace->Set("Client", Value(client));
    return workspace;
}

void SetCurrentWorkspace(ObjectPtr workspace)
{
    g_workspace = std::move(workspace);
    // Reads g_workspace because the parameter has just been moved from. Passing null clears both.
    g_client = g_workspace ? g_workspace->Get("Client").obj : nullptr;
}

ObjectPtr CurrentWorkspace() { return g_workspace; }
ObjectPtr Client() { return g_client; }

void CCommandLauncher::RegisterCommand(const std::u16string &name, Handler handler, Handler)
{
    // Registering a name again replaces its handler; the third parameter is accepted but not
    // stored.
    m_handlers[name] = handler;
}

// True means that a handler was run, not that it succeeded; an unknown name or a null handler
// gives false.
bool CCommandLauncher::Launch(const std::u16string &name, const char16_t *arguments) const
{
    const auto it = m_handlers.find(name);
    if (it == m_handlers.end() || !it->second)
        return false;
    it->second(arguments);
    return true;
}

std::vector<std::u16string> CCommandLauncher::Commands() const
{
    std::vector<std::u16string> names;
    // The names come out in sorted order, as the map keeps them, not in the order of registration.
    for (const auto &entry : m_handlers)
        names.push_back(entry.first);
    return names;
}

// A step of its own after construction, because a virtual call made in the base constructor would
// not reach the plug-in's RegisterCommands.
void CServerModule::Initialise() { RegisterCommands(); }

} // namespace Dxp
