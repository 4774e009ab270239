// The adapter library over a small executive: one sequence context per step file, its properties,
// its execution (states, report) and thread (posted messages), and the injected failures.
#include "vintrel/vintrel.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

// Plays a step's executive in memory: a step file is parsed into a context whose typed properties
// the operations read, change or use in expressions. The QVTS_TS operations that take a context or
// one of its objects check their arguments first, then ask injected() whether this call is to
// fail, and then do the work. Texts and object handles given out are recorded in two maps behind
// one mutex, and the release calls take them out again, so leftovers can be counted. A context is
// not in those maps: it has its own release call and must outlive the objects that point to it.
enum : int32_t {
    StatusUnknownProperty = -17306,
    StatusTypeMismatch = -17320,
    StatusSyntax = -17100,
    StatusBadArgument = -17500
};

// One planned failure: the 1-based number of the call that fails, the status it returns, and the
// code reported in its place when the status is QVTS_DispatchException.
struct Failure {
    int32_t call = 0;
    int32_t status = 0;
    int32_t code = 0;
};

struct UiMessage {
    int32_t message;
    double number;
    std::string text;
};

using Value = std::variant<std::string, double, bool>;

// State of one loaded step file. The handle a caller holds is the address of this struct, and the
// operations cast it back without a lookup.
struct Context {
    // The alternative held by a value is the property's type; the setters refuse to change it.
    std::map<std::string, Value> properties;
    std::string reportFormat = "txt";
    // Negative means no termination is planned, 0 means terminating now, and a positive value is
    // the evaluation count at which it becomes 0.
    int32_t terminateAfter = -1;
    int32_t evaluations = 0;
    std::vector<UiMessage> messages;
    // Keyed by operation name, so a later "fail" line for the same operation replaces the earlier
    // one.
    std::map<std::string, Failure> failures;
    std::map<std::string, int32_t> calls;
};

enum class ObjectKind { Execution, Thread, Report };
// What an execution, thread or report handle points to. The context is borrowed, so deleting an
// Object leaves it alone.
struct Object {
    ObjectKind kind;
    Context* context;
};

// Texts and handles handed out, until released (a text that is not counted belongs to the
// executive's own callers).
std::mutex g_mutex;
// The flag tells whether the text counts as outstanding; either way the entry is needed for
// QVTS_CA_FreeMemory to accept the pointer.
std::map<void*, bool> g_texts;
std::map<void*, Object*> g_handles;

// Copies the text into malloc memory, matching the free() in QVTS_CA_FreeMemory, and records the
// pointer. Returns null when memory runs out.
char* handOut(const std::string& text, bool counted = true)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    std::lock_guard lock(g_mutex);
    g_texts[copy] = counted;
    return copy;
}

// Makes a new object on each call, so asking twice for the same execution gives two handles, and
// each has to be discarded.
QVTS_Handle handOut(ObjectKind kind, Context* context)
{
    auto* object = new Object{kind, context};
    std::lock_guard lock(g_mutex);
    g_handles[object] = object;
    return object;
}

// Looks the handle up by address before reading through it, so an unknown or discarded handle
// gives null instead of a bad read. A handle of another kind gives null as well, such as a thread
// passed where an execution is expected.
Object* objectOf(QVTS_Handle handle, ObjectKind kind)
{
    std::lock_guard lock(g_mutex);
    auto it = g_handles.find(handle);
    return it != g_handles.end() && it->second->kind == kind ? it->second : nullptr;
}

// Does nothing when the caller passed no error record; a description too long for the record's
// array is cut.
void fill(QVTS_ErrorInfo* error, int32_t code, const std::string& description)
{
    if (!error)
        return;
    error->source = 0;
    error->code = code;
    std::snprintf(error->description, sizeof error->description, "%s", description.c_str());
}

// Counts the call and answers the injected failure for it, or 0.
int32_t injected(Context* context, const char* operation, QVTS_ErrorInfo* error)
{
    if (!context)
        return 0;
    // Counts every call that gets here, planned to fail or not. With "fail X 2 -1" the first call
    // of X makes 1 and passes, the second makes 2 and fails, and the third passes again.
    int32_t call = ++context->calls[operation];
    auto it = context->failures.find(operation);
    if (it == context->failures.end() || it->second.call != call)
        return 0;
    const Failure& f = it->second;
    // For a dispatch exception the record carries the separate code while the function still
    // returns the status; otherwise both are the same number.
    fill(error, f.status == QVTS_DispatchException ? f.code : f.status, std::string(operation) + " failed");
    return f.status;
}

// Returns the status it was given, so a caller can record an error and leave in one statement.
int32_t fail(QVTS_ErrorInfo* error, int32_t status, const std::string& description)
{
    fill(error, status, description);
    return status;
}

std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Accepts the text only if all of it is one finite number: "12z" stops at z and is refused, as are
// empty, out-of-range, infinite and NaN texts. On failure out may already have been changed.
bool parseNumber(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll and strtod set errno on overflow but do not clear it on success, so an old value
    // would spoil the check below.
    errno = 0;
    bool hex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
    out = hex ? static_cast<double>(std::strtoll(begin, &end, 16)) : std::strtod(begin, &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

// One expression: a quoted text, a number, True/False or a property lookup.
int32_t evaluate(Context* context, const std::string& source, Value& out, std::string& message)
{
    // The order of the tests decides the meaning: a quoted text, then True or False, then a
    // number, and a property name last. A property named like a number or like True can therefore
    // not be reached by an expression.
    std::string e = trim(source);
    if (e.empty()) {
        message = "Expression is empty";
        return StatusSyntax;
    }
    if (e[0] == '"') {
        std::string text;
        size_t i = 1;
        for (; i < e.size() && e[i] != '"'; ++i) {
            // A backslash takes the next character as it is, so an escaped quote becomes part of
            // the text instead of ending it.
            if (e[i] == '\\' && i + 1 < e.size())
                ++i;
            text += e[i];
        }
        // The closing quote must exist and be the last character. "open without an end and "a"
        // followed by more text are both syntax errors.
        if (i >= e.size() || i + 1 != e.size()) {
            message = "Syntax error in text literal";
            return StatusSyntax;
        }
        out = text;
        return 0;
    }
    if (e == "True" || e == "False") {
        out = e == "True";
        return 0;
    }
    double number = 0;
    if (parseNumber(e, number)) {
        out = number;
        return 0;
    }
    auto it = context->properties.find(e);
    if (it == context->properties.end()) {
        message = "Unknown variable or property name '" + e + "'";
        return StatusUnknownProperty;
    }
    out = it->second;
    return 0;
}

// Puts the text in quotes and escapes quotes, backslashes and line breaks, which keeps each entry
// of Vintrel_Describe on one line.
std::string quoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            q += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string show(const Value& v)
{
    if (auto* s = std::get_if<std::string>(&v))
        return quoted(*s);
    if (auto* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    // The stream's default precision gives six significant digits, so 1234567 is shown as
    // 1.23457e+06.
    std::ostringstream o;
    o << std::get<double>(v);
    return o.str();
}

// Shared body of the three setters. T selects the variant alternative the property must already
// hold; a property is neither created nor converted here.
template <class T>
int32_t setProperty(QVTS_Handle handle, QVTS_ErrorInfo* error, const char* lookup, const char* operation, T value)
{
    auto* context = static_cast<Context*>(handle);
    if (!context || !lookup)
        return fail(error, StatusBadArgument, std::string(operation) + ": no context or lookup");
    // Comes before the lookup, so a call naming an unknown property still counts towards a planned
    // failure.
    if (int32_t status = injected(context, operation, error))
        return status;
    auto it = context->properties.find(lookup);
    if (it == context->properties.end())
        return fail(error, StatusUnknownProperty, std::string("Unknown property '") + lookup + "'");
    if (!std::holds_alternative<T>(it->second))
        return fail(error, StatusTypeMismatch, std::string("Property '") + lookup + "' has another type");
    it->second = value;
    return 0;
}

} // namespace

extern "C" {

// Gives the execution or thread object of a context. The caller owns the new handle and returns it
// through QVTS_CA_DiscardObjHandle.
int32_t QVTS_TS_SeqContextGetProperty(QVTS_Handle handle, QVTS_ErrorInfo* error, int32_t number, int32_t type,
                                      QVTS_Handle* object)
{
    auto* context = static_cast<Context*>(handle);
    if (!context || !object || type != QVTS_TypeObject)
        return fail(error, StatusBadArgument, "QVTS_TS_SeqContextGetProperty: bad argument");
    if (int32_t status = injected(context, "QVTS_TS_SeqContextGetProperty", error))
        return status;
    if (number != QVTS_ContextExecution && number != QVTS_ContextThread)
        return fail(error, StatusUnknownProperty, "Unknown context property " + std::to_string(number));
    *object = handOut(number == QVTS_ContextExecution ? ObjectKind::Execution : ObjectKind::Thread, context);
    return 0;
}

// Leads from an execution to its report, as a further handle the caller has to discard.
int32_t QVTS_TS_ExecutionGetProperty(QVTS_Handle execution, QVTS_ErrorInfo* error, int32_t number, int32_t type,
                                     QVTS_Handle* object)
{
    Object* e = objectOf(execution, ObjectKind::Execution);
    if (!e || !object || type != QVTS_TypeObject)
        return fail(error, StatusBadArgument, "QVTS_TS_ExecutionGetProperty: bad argument");
    if (int32_t status = injected(e->context, "QVTS_TS_ExecutionGetProperty", error))
        return status;
    if (number != QVTS_ExecutionReport)
        return fail(error, StatusUnknownProperty, "Unknown execution property " + std::to_string(number));
    *object = handOut(ObjectKind::Report, e->context);
    return 0;
}

// Last step of the path from context to execution to report: hands out a copy of the format, "txt"
// unless the step file names another.
int32_t QVTS_TS_ReportGetProperty(QVTS_Handle report, QVTS_ErrorInfo* error, int32_t number, int32_t type,
                                  char** text)
{
    Object* r = objectOf(report, ObjectKind::Report);
    if (!r || !text || type != QVTS_TypeText)
        return fail(error, StatusBadArgument, "QVTS_TS_ReportGetProperty: bad argument");
    if (int32_t status = injected(r->context, "QVTS_TS_ReportGetProperty", error))
        return status;
    if (number != QVTS_ReportFormat)
        return fail(error, StatusUnknownProperty, "Unknown report property " + std::to_string(number));
    *text = handOut(r->context->reportFormat);
    return 0;
}

// Reads a property without evaluating it. The text is a copy the caller frees, and a number or
// boolean is refused rather than converted.
int32_t QVTS_TS_PropertyGetValString(QVTS_Handle handle, QVTS_ErrorInfo* error, const char* lookup, int32_t,
                                     char** text)
{
    auto* context = static_cast<Context*>(handle);
    if (!context || !lookup || !text)
        return fail(error, StatusBadArgument, "QVTS_TS_PropertyGetValString: bad argument");
    if (int32_t status = injected(context, "QVTS_TS_PropertyGetValString", error))
        return status;
    auto it = context->properties.find(lookup);
    if (it == context->properties.end())
        return fail(error, StatusUnknownProperty, std::string("Unknown property '") + lookup + "'");
    auto* s = std::get_if<std::string>(&it->second);
    if (!s)
        return fail(error, StatusTypeMismatch, std::string("Property '") + lookup + "' is not a text");
    *text = handOut(*s);
    return 0;
}

// Evaluates an expression and stores the result through value, which must point to a char* for a
// text and to an int32_t for an integer or boolean. Errors go to errorText as plain text, since
// there is no error record here; on success errorText is left untouched.
int32_t QVTS_TS_EvaluateAndGet(QVTS_Handle handle, const char* expression, int32_t type, int32_t, void* value,
                               char* errorText)
{
    auto* context = static_cast<Context*>(handle);
    auto report = [&](int32_t status, const std::string& message) {
        // The size is fixed, so a caller that passes a buffer must provide at least 1024 bytes.
        if (errorText)
            std::snprintf(errorText, 1024, "%s", message.c_str());
        return status;
    };
    if (!context || !expression || !value)
        return report(StatusBadArgument, "Bad argument");
    // A local record catches the injected description so that it can be passed on through
    // errorText.
    QVTS_ErrorInfo info{};
    if (int32_t status = injected(context, "QVTS_TS_EvaluateAndGet", &info))
        return report(status, info.description);
    // Counts evaluations that were not made to fail by injection, including those that then end in
    // an error. With "terminate-after 2" the first call makes 1 and changes nothing; the second
    // makes 2 and sets terminateAfter to 0, where it stays.
    if (context->terminateAfter >= 0 && ++context->evaluations >= context->terminateAfter)
        context->terminateAfter = 0;
    Value v;
    std::string message;
    if (int32_t status = evaluate(context, expression, v, message))
        return report(status, message);
    switch (type) {
    case QVTS_EvalText:
        if (auto* s = std::get_if<std::string>(&v)) {
            *static_cast<char**>(value) = handOut(*s);
            return 0;
        }
        return report(StatusTypeMismatch, "Expected a string");
    case QVTS_EvalInteger:
        // The fraction is dropped, so 2.7 gives 2. Going through int64_t keeps the low 32 bits of
        // larger values: 0xFFFFFFFF is held as 4294967295 and comes out as -1.
        if (auto* d = std::get_if<double>(&v)) {
            *static_cast<int32_t*>(value) = static_cast<int32_t>(static_cast<int64_t>(*d));
            return 0;
        }
        return report(StatusTypeMismatch, "Expected a number");
    case QVTS_EvalBoolean:
        if (auto* b = std::get_if<bool>(&v)) {
            *static_cast<int32_t*>(value) = *b ? 1 : 0;
            return 0;
        }
        // A number also serves as a boolean, with any value but 0 being true; a text does not.
        if (auto* d = std::get_if<double>(&v)) {
            *static_cast<int32_t*>(value) = *d != 0 ? 1 : 0;
            return 0;
        }
        return report(StatusTypeMismatch, "Expected a boolean");
    default:
        return report(StatusBadArgument, "Unknown result type " + std::to_string(type));
    }
}

int32_t QVTS_TS_PropertySetValString(QVTS_Handle context, QVTS_ErrorInfo* error, const char* lookup, int32_t,
                                     const char* value)
{
    // The std::string wrapper makes T the variant's text type instead of const char*, and a null
    // value is stored as an empty text.
    return setProperty(context, error, lookup, "QVTS_TS_PropertySetValString", std::string(value ? value : ""));
}

int32_t QVTS_TS_PropertySetValNumber(QVTS_Handle context, QVTS_ErrorInfo* error, const char* lookup, int32_t,
                                     double value)
{
    return setProperty(context, error, lookup, "QVTS_TS_PropertySetValNumber", value);
}

int32_t QVTS_TS_PropertySetValBoolean(QVTS_Handle context, QVTS_ErrorInfo* error, const char* lookup, int32_t,
                                      int32_t value)
{
    // The comparison turns the int32_t into a bool, so T selects the boolean alternative.
    return setProperty(context, error, lookup, "QVTS_TS_PropertySetValBoolean", value != 0);
}

int32_t QVTS_TS_PropertyGetValBoolean(QVTS_Handle handle, QVTS_ErrorInfo* error, const char* lookup, int32_t,
                                      int32_t* value)
{
    auto* context = static_cast<Context*>(handle);
    if (!context || !lookup || !value)
        return fail(error, StatusBadArgument, "QVTS_TS_PropertyGetValBoolean: bad argument");
    if (int32_t status = injected(context, "QVTS_TS_PropertyGetValBoolean", error))
        return status;
    auto it = context->properties.find(lookup);
    if (it == context->properties.end())
        return fail(error, StatusUnknownProperty, std::string("Unknown property '") + lookup + "'");
    auto* b = std::get_if<bool>(&it->second);
    if (!b)
        return fail(error, StatusTypeMismatch, std::string("Property '") + lookup + "' is not a boolean");
    *value = *b ? 1 : 0;
    return 0;
}

// Appends the message to the thread's context, in posting order, for Vintrel_Describe to list. A
// null text is stored as empty.
int32_t QVTS_TS_ThreadPostUIMessage(QVTS_Handle thread, QVTS_ErrorInfo* error, int32_t message, double number,
                                    const char* text, int32_t)
{
    Object* t = objectOf(thread, ObjectKind::Thread);
    if (!t)
        return fail(error, StatusBadArgument, "QVTS_TS_ThreadPostUIMessage: no thread");
    if (int32_t status = injected(t->context, "QVTS_TS_ThreadPostUIMessage", error))
        return status;
    t->context->messages.push_back({message, number, text ? text : ""});
    return 0;
}

// Reports termination from terminateAfter, which is 0 either from loading "terminate-after 0" or
// once enough evaluations have run.
int32_t QVTS_TS_ExecutionGetStates(QVTS_Handle execution, QVTS_ErrorInfo* error, int32_t* runState,
                                   int32_t* terminationState)
{
    Object* e = objectOf(execution, ObjectKind::Execution);
    if (!e || !runState || !terminationState)
        return fail(error, StatusBadArgument, "QVTS_TS_ExecutionGetStates: bad argument");
    if (int32_t status = injected(e->context, "QVTS_TS_ExecutionGetStates", error))
        return status;
    *runState = 1;
    *terminationState = e->context->terminateAfter == 0 ? QVTS_TerminationTerminating : QVTS_TerminationNormal;
    return 0;
}

// Joins both leads and the error's description in the caller's buffer, cut to size. Without a
// description the status is shown in hexadecimal: -17306 becomes "Error 0xFFFFBC66".
int32_t QVTS_TS_GetOLEErrorMsg(int32_t status, const QVTS_ErrorInfo* error, char* buffer, const char* lead1,
                               const char* lead2, int32_t size, int32_t)
{
    if (!buffer || size <= 0)
        return StatusBadArgument;
    char code[32];
    std::snprintf(code, sizeof code, "Error 0x%08X", static_cast<unsigned>(status));
    const char* description = error && error->description[0] ? error->description : code;
    std::snprintf(buffer, static_cast<size_t>(size), "%s%s%s", lead1 ? lead1 : "", lead2 ? lead2 : "", description);
    return 0;
}

// Frees a text only if it is in g_texts and removes it from there first, so a second release or a
// foreign pointer returns StatusBadArgument without reaching free(). Null is accepted and does
// nothing.
int32_t QVTS_CA_FreeMemory(void* text)
{
    if (!text)
        return 0;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_texts.find(text);
        if (it == g_texts.end())
            return StatusBadArgument;
        g_texts.erase(it);
    }
    std::free(text);
    return 0;
}

// Works like QVTS_CA_FreeMemory, except that null is refused because it is not in the map. A
// context handle is refused for the same reason.
int32_t QVTS_CA_DiscardObjHandle(QVTS_Handle handle)
{
    Object* object = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_handles.find(handle);
        if (it == g_handles.end())
            return StatusBadArgument;
        object = it->second;
        g_handles.erase(it);
    }
    delete object;
    return 0;
}

// Parses a step file line by line and stops at the first bad line, with "path:line: message" in
// errorText and null as the answer. On success the caller owns the context and ends it with
// Vintrel_Release.
QVTS_Handle Vintrel_LoadStepFile(const char* path, char* errorText, int32_t errorSize)
{
    auto error = [&](int line, const std::string& message) -> QVTS_Handle {
        if (errorText && errorSize > 0)
            std::snprintf(errorText, static_cast<size_t>(errorSize), "%s:%d: %s", path ? path : "", line,
                          message.c_str());
        return nullptr;
    };
    std::ifstream in(path ? path : "");
    if (!in)
        return error(0, "cannot be read");
    auto context = std::make_unique<Context>();
    // The result properties exist before the file is read because the setters refuse unknown
    // names. The file may still replace them.
    for (const char* name : {"Step.Result.Error.Msg", "Step.Result.Status", "Step.Result.ReportText"})
        context->properties[name] = std::string();
    context->properties["Step.Result.Error.Occurred"] = false;
    context->properties["Step.Result.Error.Code"] = 0.0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        std::istringstream words(t);
        std::string keyword;
        words >> keyword;
        if (keyword == "text" || keyword == "number" || keyword == "bool") {
            std::string lookup, eq;
            words >> lookup >> eq;
            // The equals sign must stand as a word of its own: "A = x" is accepted, "A=x" is not.
            if (lookup.empty() || eq != "=")
                return error(number, "expected '<lookup> = <value>'");
            size_t at = line.find('=');
            // Taken from the untrimmed line, so a text keeps its trailing spaces and its quotes.
            // One space after the equals sign is dropped: two spaces before x leave " x".
            std::string rest = line.substr(at + 1);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            if (keyword == "text") {
                context->properties[lookup] = rest;
            } else if (keyword == "number") {
                double d = 0;
                if (!parseNumber(trim(rest), d))
                    return error(number, "not a number: " + rest);
                context->properties[lookup] = d;
            } else {
                std::string b = trim(rest);
                if (b != "true" && b != "false")
                    return error(number, "not true or false: " + rest);
                context->properties[lookup] = b == "true";
            }
        } else if (keyword == "report") {
            words >> context->reportFormat;
        } else if (keyword == "terminate-after") {
            if (!(words >> context->terminateAfter) || context->terminateAfter < 0)
                return error(number, "expected a count");
        } else if (keyword == "fail") {
            std::string operation, status, code;
            Failure f;
            words >> operation >> f.call >> status >> code;
            double s = 0, c = 0;
            // A missing or unreadable call number leaves f.call at 0, so this one test also
            // catches it. The code may be left out and is then 0.
            if (operation.empty() || f.call < 1 || !parseNumber(status, s) || (!code.empty() && !parseNumber(code, c)))
                return error(number, "expected 'fail <operation> <n> <status> [<code>]'");
            // Lets a status be written as a negative decimal or as 32-bit hexadecimal: -1 and
            // 0xFFFFFFFF both give -1.
            f.status = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(s)));
            f.code = static_cast<int32_t>(c);
            context->failures[operation] = f;
        } else {
            return error(number, "unknown item '" + keyword + "'");
        }
    }
    // Until here the unique_ptr owns the context, so the error returns above free it.
    return context.release();
}

void Vintrel_Release(QVTS_Handle context)
{
    delete static_cast<Context*>(context);
}

// Lists the properties sorted by name, then the posted messages, then the outstanding counts,
// which cover the whole process and not just this context. The caller frees the text with
// QVTS_CA_FreeMemory.
char* Vintrel_Describe(QVTS_Handle handle)
{
    auto* context = static_cast<Context*>(handle);
    if (!context)
        return nullptr;
    std::ostringstream o;
    for (const auto& [lookup, value] : context->properties)
        o << lookup << " = " << show(value) << "\n";
    for (const auto& m : context->messages)
        o << "ui " << m.message << " " << m.number << " " << quoted(m.text) << "\n";
    // Both functions lock g_mutex themselves, so it must not be held here: std::mutex cannot be
    // locked twice by one thread.
    o << "outstanding texts " << Vintrel_OutstandingTexts() << " handles " << Vintrel_OutstandingHandles() << "\n";
    // Not counted, so describing a context does not raise the number that a later description
    // reports.
    return handOut(o.str(), false);
}

// Gives 1 only for a boolean property that is true; a null context, or a property the step file
// redeclared with another type, gives 0.
int32_t Vintrel_StepFailed(QVTS_Handle handle)
{
    auto* context = static_cast<Context*>(handle);
    if (!context)
        return 0;
    auto it = context->properties.find("Step.Result.Error.Occurred");
    if (it == context->properties.end())
        return 0;
    const bool* occurred = std::get_if<bool>(&it->second);
    return occurred && *occurred ? 1 : 0;
}

int32_t Vintrel_OutstandingTexts(void)
{
    std::lock_guard lock(g_mutex);
    int32_t n = 0;
    for (const auto& [text, counted] : g_texts)
        n += counted ? 1 : 0;
    return n;
}

int32_t Vintrel_OutstandingHandles(void)
{
    std::lock_guard lock(g_mutex);
    return static_cast<int32_t>(g_handles.size());
}

} // extern "C"
