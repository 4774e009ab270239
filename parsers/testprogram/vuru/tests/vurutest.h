// Helpers of the VURU reader tests: a context that records messages, files in a private folder,
// and a text dump of the parse tree for comparisons.
#pragma once

#include "vuru.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vurutest {

// The text is an owned copy, so a message can still be read after the callback that delivered it
// has returned.
struct Message {
    int32_t kind;
    int32_t level;
    std::string text;
};

// A context whose messages are kept; the counters count errors and warnings.
struct Context {
    // In the order the callback received them, which the recorded reports depend on.
    std::vector<Message> messages;
    EngineCounters counters{};
    EngineContext context{};

    // The engine context keeps a pointer to this object as its user data, so the object must stay
    // at its address while the context is in use. A copy would still deliver its messages to the
    // original.
    explicit Context(int verbosity = 3)
    {
        context.messageCallback = &Context::receive;
        context.messageUserData = this;
        context.counters = &counters;
        context.verbosity = verbosity;
    }
    // Lets a test write &context where the reader expects an EngineContext pointer. The address of
    // the wrapper itself then needs std::addressof.
    EngineContext *operator&() { return &context; }

    // Static because the callback is a plain function pointer; the object comes back through the
    // user pointer set in the constructor.
    static int receive(void *user, const EngineMessage *message)
    {
        static_cast<Context *>(user)->messages.push_back({message->kind, message->level, message->text});
        return 0;
    }
    // Texts of one kind of message, in order of arrival. A negative kind, the default, selects
    // them all.
    std::vector<std::string> texts(int32_t kind = -1) const
    {
        std::vector<std::string> out;
        for (const Message &m : messages) {
            if (kind < 0 || m.kind == kind)
                out.push_back(m.text);
        }
        return out;
    }
    std::vector<std::string> errors() const { return texts(EngineMessage_Error); }
};

// A private folder for one test's files, removed at the end.
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vuruXXXXXX").string();
        // mkdtemp writes the unique name over the six X characters in place, so it needs a
        // writable copy that ends in a null character.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // A throw here leaves the constructor unfinished, so the destructor does not run and no
        // folder is left to remove.
        if (!mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp");
        path_ = buffer.data();
    }
    ~Folder()
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Writes the bytes unchanged, replacing a file of the same name, and returns the full path.
    // The name may contain subfolders, which are created first. The stream closes on return, so
    // the caller can open the file at once.
    std::string write(const std::string &name, const std::string &content) const
    {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Binary mode keeps CR LF line ends and null bytes as they are in the file. A file that cannot be
// opened gives an empty string, not an error.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only builds the path; whether the file exists shows when it is read.
inline std::string fixture(const char *name)
{
    return std::string(QV_SOURCE_DIR) + "/data/" + name;
}

// The items are untyped, so the caller must name the type the list really holds. A null list or an
// index outside 0 to count - 1 gives null, and so does a null item within the range.
template <typename T> T *item(const VuruList *list, int index)
{
    if (!list || index < 0 || index >= list->count)
        return nullptr;
    return static_cast<T *>(list->items[index]);
}

// Keeps a missing string apart from an empty one, which stays empty.
inline std::string text(const char *value)
{
    return value ? value : "(null)";
}

// Uses the default stream format of six significant digits: 1234.5678 becomes 1234.57. The
// recorded hashes contain these texts, so another precision would change them.
inline std::string real(const double *value)
{
    if (!value)
        return "(null)";
    std::ostringstream out;
    out << *value;
    return out.str();
}

// A text dump of the whole tree: two trees with the same dump hold the same values.
class Dumper {
public:
    // Sections are written in a fixed order that the recorded hashes depend on: a field added,
    // dropped or moved in this class means recording them again. The tree itself must not be null,
    // but its members may be.
    std::string tree(const VuruTree *tree)
    {
        header(tree->header);
        list(tree->boards, [this](void *p) { board(static_cast<VuruBoard *>(p)); });
        list(tree->components, [this](void *p) { component(static_cast<VuruComponent *>(p)); });
        list(tree->pinFamilies, [this](void *p) { pinFamily(static_cast<VuruPinFamily *>(p)); });
        return out_.str();
    }

private:
    // Never cleared, so a Dumper serves one tree; a second call of tree() would return both dumps
    // joined.
    std::ostringstream out_;

    // A null list gives [null] and an empty one keeps its count and step, so the two stay
    // distinct. For example, texts() on a list with step 10 that holds "a" and a null item gives
    // [2/10:a;(null item);].
    template <typename F> void list(const VuruList *l, F each)
    {
        if (!l) {
            out_ << "[null]";
            return;
        }
        out_ << "[" << l->count << "/" << l->step << ":";
        for (int i = 0; i < l->count; ++i) {
            // Null items stop here, so the functions passed as each can cast and dereference their
            // argument without a check.
            if (l->items[i])
                each(l->items[i]);
            else
                out_ << "(null item)";
            out_ << ";";
        }
        out_ << "]";
    }
    void texts(const VuruList *l)
    {
        list(l, [this](void *p) { out_ << static_cast<const char *>(p); });
    }
    // The closing bar keeps neighbouring values apart: "ab" and "c" give ab|c| while "a" and "bc"
    // give a|bc|.
    void s(const char *t) { out_ << text(t) << "|"; }
    void dbl(const double *v) { out_ << real(v) << "|"; }
    // All three places are written even when some are missing: a minimum of 1 and a maximum of 2
    // alone give 1|(null)|2|.
    void range(const VuruRange &v) { dbl(v.minimum), dbl(v.typical), dbl(v.maximum); }
    void i(long v) { out_ << v << "|"; }
    // Shared by the tree, the boards and the components. A missing header leaves a word of its
    // own, so it differs from a header with empty members.
    void header(const VuruHeader *h)
    {
        if (!h) {
            out_ << "noheader|";
            return;
        }
        log(h->creationLog);
        list(h->changeLogs, [this](void *p) { log(static_cast<VuruLog *>(p)); });
    }
    void log(const VuruLog *l)
    {
        if (!l) {
            out_ << "nolog|";
            return;
        }
        s(l->date), s(l->author), s(l->tool), s(l->reason);
    }
    // The kind is written first because it decides which member of value is valid to read. A name
    // has no last index, so that is written for the other kinds only.
    void index(const VuruIndexItem *x)
    {
        i(x->kind);
        if (x->kind == VuruIndex_Name)
            s(x->value.name);
        else
            i(x->value.integer), i(x->last);
    }
    // The form selects the member of index to read: one number, or a list of index items. Other
    // forms write just the form and the name.
    void pinref(const VuruPinRef *p)
    {
        if (!p) {
            out_ << "noref|";
            return;
        }
        i(p->form), s(p->name);
        if (p->form == VuruPinRef_OneIndex)
            i(p->index.index);
        if (p->form == VuruPinRef_IndexList)
            list(p->index.indices, [this](void *q) { index(static_cast<VuruIndexItem *>(q)); });
    }
    // Both bus lists are written whatever the form of the pin, so a list that is filled
    // unexpectedly shows up too.
    void pins(const VuruList *l)
    {
        list(l, [this](void *p) {
            auto *pin = static_cast<VuruPin *>(p);
            s(pin->name), i(pin->form), s(pin->numbers.number), i(pin->type), s(pin->family);
            list(pin->numbers.busNumbers, [this](void *q) { index(static_cast<VuruIndexItem *>(q)); });
            list(pin->numbers.busIndices, [this](void *q) { index(static_cast<VuruIndexItem *>(q)); });
        });
    }
    void tag(const VuruTag *t)
    {
        if (!t)
            out_ << "notag|";
        else
            i(t->kind), s(t->text);
    }
    void statuses(const VuruList *l)
    {
        list(l, [this](void *p) {
            auto *st = static_cast<VuruCaptureStatus *>(p);
            s(st->value), s(st->description);
        });
    }
    // The operand of an instruction is untyped and its kind gives the type: a text for Cmt, a
    // VuruPpa for Ppa, and a list of operands for the rest. A new kind with another operand type
    // needs its own branch here, or it would be read as a list.
    void sequence(const VuruSequence *q)
    {
        s(q->name);
        list(q->instructions, [this](void *p) {
            auto *b = static_cast<VuruBitl *>(p);
            i(b->kind);
            if (b->kind == VuruBitl_Cmt) {
                s(static_cast<const char *>(b->operand));
            } else if (b->kind == VuruBitl_Ppa) {
                // Dereferenced directly, so a Ppa instruction must have an operand; the other two
                // branches accept a null one.
                auto *ppa = static_cast<VuruPpa *>(b->operand);
                list(ppa->serialGroups, [this](void *g) {
                    auto *sg = static_cast<VuruSerialGroup *>(g);
                    s(sg->name), texts(sg->tdi), texts(sg->tdo), texts(sg->tms), texts(sg->tck), texts(sg->trst);
                });
                list(ppa->parallelGroups, [this](void *g) {
                    auto *pg = static_cast<VuruParallelGroup *>(g);
                    s(pg->name);
                    list(pg->pins, [this](void *q) { pinref(static_cast<VuruPinRef *>(q)); });
                });
            } else {
                list(static_cast<VuruList *>(b->operand), [this](void *q) {
                    auto *o = static_cast<VuruBitlOperand *>(q);
                    s(o->tap), i(o->number), s(o->value);
                });
            }
        });
    }
    void globalFamily(const VuruGlobalFamily *g)
    {
        s(g->name), range(g->testFrequency), range(g->clockFrequency), i(g->tckStopAtOne), i(g->tckStopAtOneGiven);
        range(g->temperatureRange);
    }
    void pinFamily(const VuruPinFamily *f)
    {
        s(f->name), dbl(f->setupTime), dbl(f->holdTime), range(f->tplh), range(f->tphl);
        dbl(f->iil), dbl(f->iih), dbl(f->vil), dbl(f->vih), dbl(f->iol), dbl(f->ioh), dbl(f->vol), dbl(f->voh), range(f->vcc);
    }
    void board(const VuruBoard *b)
    {
        s(b->name), s(b->reference), header(b->header);
        // A list of lists: each item is itself a VuruList of pins. The netlist maps below are
        // nested the same way.
        list(b->pinLists, [this](void *p) { pins(static_cast<VuruList *>(p)); });
        list(b->chains, [this](void *p) {
            auto *c = static_cast<VuruBoardChain *>(p);
            s(c->name), s(c->tdi), s(c->tdo), s(c->tms), s(c->tck), s(c->trst);
            list(c->partChain, [this](void *q) {
                auto *e = static_cast<VuruPartChainEntry *>(q);
                s(e->component), s(e->part), i(e->position), s(e->tms), s(e->tck), s(e->trst);
            });
        });
        list(b->netlistMaps, [this](void *p) {
            list(static_cast<VuruList *>(p), [this](void *q) {
                auto *e = static_cast<VuruNetMapEntry *>(q);
                // An entry without a pin writes noref| here, so the nets that follow cannot be
                // mistaken for it.
                s(e->component), pinref(e->pin), texts(e->nets);
            });
        });
        list(b->testSequences, [this](void *p) { sequence(static_cast<VuruSequence *>(p)); });
        list(b->illegalVectors, [this](void *p) { sequence(static_cast<VuruSequence *>(p)); });
        list(b->globalFamilies, [this](void *p) { globalFamily(static_cast<VuruGlobalFamily *>(p)); });
    }
    void component(const VuruComponent *c)
    {
        s(c->name), s(c->reference), header(c->header), i(c->standard);
        list(c->pinLists, [this](void *p) { pins(static_cast<VuruList *>(p)); });
        list(c->instructionRegisters, [this](void *p) {
            auto *r = static_cast<VuruInstructionRegister *>(p);
            s(r->name), s(r->purpose), i(r->length), s(r->captureValue), statuses(r->captureStatus);
            list(r->instructions, [this](void *q) {
                auto *x = static_cast<VuruInstruction *>(q);
                i(x->kind), s(x->userName), s(x->code), s(x->register_), i(x->modeKind), s(x->modeName);
                texts(x->registers);
            });
        });
        list(c->cells, [this](void *p) {
            auto *cell = static_cast<VuruCell *>(p);
            s(cell->name), s(cell->initUpdate), texts(cell->dataInputs), texts(cell->dataOutputs);
            texts(cell->dataSelect);
            list(cell->modes, [this](void *q) {
                auto *m = static_cast<VuruCellMode *>(q);
                s(m->name), i(m->kind), s(m->select), tag(m->capture);
                // A null tag inside this list appears as (null item), while a null capture above
                // appears as notag|.
                list(m->outputs, [this](void *t) { tag(static_cast<VuruTag *>(t)); });
            });
        });
        list(c->boundaryScanRegisters, [this](void *p) {
            auto *r = static_cast<VuruBoundaryScanRegister *>(p);
            s(r->name), s(r->purpose), i(r->length);
            list(r->chain, [this](void *q) {
                auto *x = static_cast<VuruChainCell *>(q);
                i(x->position), s(x->cell), pinref(x->pin), texts(x->inputs), texts(x->outputs);
                texts(x->functions), texts(x->controlCells), texts(x->disableValues);
            });
        });
        list(c->bypassRegisters, [this](void *p) {
            auto *r = static_cast<VuruBypassRegister *>(p);
            s(r->name), s(r->purpose), i(r->length), s(r->captureValue), statuses(r->captureStatus);
        });
        // One function for two lists, because the ID and the usercode registers are held in the
        // same struct.
        auto idRegister = [this](void *p) {
            auto *r = static_cast<VuruIdRegister *>(p);
            s(r->name), s(r->purpose), i(r->length), s(r->captureValue), statuses(r->captureStatus);
            s(r->manufacturer), s(r->partNumber), s(r->version), texts(r->concatenation);
        };
        list(c->idRegisters, idRegister);
        list(c->usercodeRegisters, idRegister);
        list(c->bistRegisters, [this](void *p) {
            auto *r = static_cast<VuruBistRegister *>(p);
            s(r->name), s(r->purpose), i(r->length);
            // An absent preload writes nothing, so the capture value then follows the length
            // directly.
            if (r->preload)
                s(r->preload->register_), s(r->preload->value);
            s(r->captureValue), statuses(r->captureStatus), dbl(r->coverage), pinref(r->clock), dbl(r->minDuration);
            i(r->parallelOutputs), texts(r->alteredRegisters), texts(r->concatenation);
        });
        list(c->dataRegisters, [this](void *p) {
            auto *r = static_cast<VuruDataRegister *>(p);
            s(r->name), s(r->purpose), i(r->length), s(r->captureValue), statuses(r->captureStatus);
            i(r->parallelOutputs), texts(r->alteredRegisters), texts(r->concatenation);
        });
        list(c->testSequences, [this](void *p) { sequence(static_cast<VuruSequence *>(p)); });
        list(c->illegalVectors, [this](void *p) { sequence(static_cast<VuruSequence *>(p)); });
        list(c->globalFamilies, [this](void *p) { globalFamily(static_cast<VuruGlobalFamily *>(p)); });
    }
};

// Takes a fresh Dumper for each call, so no text of an earlier tree is carried over.
inline std::string dump(const VuruTree *tree)
{
    return Dumper().tree(tree);
}

// True only when all four members are null. A list that exists but has no items makes the tree
// count as not empty.
inline bool treeEmpty(const VuruTree *tree)
{
    return !tree->header && !tree->boards && !tree->components && !tree->pinFamilies;
}

} // namespace vurutest
