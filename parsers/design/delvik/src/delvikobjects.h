// The four delvik parser objects.
#ifndef DELVIK_DELVIKOBJECTS_H
#define DELVIK_DELVIKOBJECTS_H

#include "delvik/qvibilparser.h"
#include "delvik/qvidifparser.h"
#include "delvik/qvimifparser.h"
#include "delvik/qvinifparser.h"
#include "delvikparser.h"

// Adds only the version tests and the grammar run to the shared base; the statements go to the
// base's item list.
class QVNifParser final : public QVDelvikParser<QViNifParser, qvNifItemList>
{
public:
    bool parse(const QString &fileName) override;
    bool isVersion2() const override;
    bool hasExtendedKeywords() const override;

    // Whether a version text selects the statements of versions 2.0 and 2.1.
    static bool isVersion2Text(const QString &version);

protected:
    const char *interfaceName() const override { return "QViNifParser"; }
};

class QVDifParser final : public QVDelvikParser<QViDifParser, qvDifItemList>
{
public:
    // Filled by the grammar run, a free function that is handed the object. Component lines go to
    // the inherited items list instead.
    qvDifPackageList packages;

    bool parse(const QString &fileName) override;
    bool hasVersion() const override { return !version.isEmpty(); }
    // With an empty list the node constructor rejects index 0 and gives the null node, which
    // equals packagesEnd(), so a loop over no packs ends at once. The node points at this member
    // and must not outlive the object.
    qviDifPackageNode packagesBegin() const override { return qviDifPackageNode(&packages, 0); }
    qviDifPackageNode packagesEnd() const override { return qviDifPackageNode(); }
    qviDifPackage *findPackage(const QString &name) const override { return packages.find(name); }
    qviDifPackage *findPackage(const QString &firstName, const QString &name) const override
    {
        return packages.find(firstName, name);
    }
    int packageCount() const override { return int(packages.size()); }

protected:
    const char *interfaceName() const override { return "QViDifParser"; }

private:
    // Appends a message for each fault found in items and packages; it runs after a grammar run
    // without errors.
    void check();
};

// Sorts a file's entries into four lists, the inherited items and the three below. Each has its
// own walk and count, and none records how entries of different lists were interleaved in the
// file.
class QVBilParser final : public QVDelvikParser<QViBilParser, qvDifItemList>
{
public:
    qvBilBypassList bypasses;
    qvBilProgramList programs;
    qvBilBothList boths;

    bool parse(const QString &fileName) override;
    bool hasVersion() const override { return !version.isEmpty(); }
    qviBilBypassNode bypassesBegin() const override { return qviBilBypassNode(&bypasses, 0); }
    qviBilBypassNode bypassesEnd() const override { return qviBilBypassNode(); }
    int bypassCount() const override { return int(bypasses.size()); }
    qviBilProgramNode programsBegin() const override { return qviBilProgramNode(&programs, 0); }
    qviBilProgramNode programsEnd() const override { return qviBilProgramNode(); }
    int programCount() const override { return int(programs.size()); }
    qviBilBothNode bothsBegin() const override { return qviBilBothNode(&boths, 0); }
    qviBilBothNode bothsEnd() const override { return qviBilBothNode(); }
    int bothCount() const override { return int(boths.size()); }

protected:
    const char *interfaceName() const override { return "QViBilParser"; }

private:
    void check();
};

// The models of all groups are the first item list.
class QVMifParser final : public QVDelvikParser<QViMifParser, qvDifPackageList>
{
public:
    bool parse(const QString &fileName) override;
    QViMifParser *clone() const override;
    bool hasVersion() const override { return !version.isEmpty(); }
    // Equal names can remain after a parse that reported them; the first one in file order is then
    // found.
    qviDifPackage *findModel(const QString &name) const override { return items.find(name); }
    qviDifPackage *findModel(const QString &firstName, const QString &name) const override
    {
        return items.find(firstName, name);
    }
    qviDifPackage *findModelByName(const QString &name) const override { return items.find(name); }
    // The position is kept in the list, not by the caller, so two interleaved walks over one
    // object disturb each other. Walks with itemsBegin() are independent.
    qviDifPackage *firstModel() override { return items.first(); }
    qviDifPackage *nextModel() override { return items.next(); }

protected:
    const char *interfaceName() const override { return "QViMifParser"; }

private:
    void check();
};

// The grammar runs, one per generated recognizer. They fill the object and may throw
// QVDelvikFailure.
namespace delvik {
// The driver closes the file after the run, so the run must leave it open. An outcome with errors
// above 0 fails the parse and skips the checks.
QVGrammarOutcome runNifGrammar(QVNifParser *object, FILE *file);
enum class DifbilEntry { Dif, Bil, Mif };
// The pointer that matches the entry must be set; the parse() methods pass null for the other two.
QVGrammarOutcome runDifbilGrammar(DifbilEntry entry, QVDifParser *dif, QVBilParser *bil, QVMifParser *mif, FILE *file);
} // namespace delvik

#endif // DELVIK_DELVIKOBJECTS_H
