// The IEEE 1149.6 diagnosis interface and the module's diagnosis object.
//
// QViDiagInterface is shared with other diagnosis modules, so it declares setters for files this
// module does not read; their operations stand in the interface's fixed order after the two of
// QViAuxParser, with the virtual destructor last.
#pragma once

#include "brennik/brennikrecords.h"

#include <qviauxparser.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

// Virtual calls go by slot, and slots follow declaration order. Inserting, removing or reordering
// an operation makes callers built with the earlier header reach the wrong one, so this list must
// match in every module that shares it.
class QV_AUXPARSER_VISIBLE QViDiagInterface : public QViAuxParser
{
public:
    virtual void setAdxFileName(const QString &name) = 0;
    virtual void setCnnFileName(const QString &name) = 0;
    virtual void setSenthikFileName(const QString &name) = 0;
    virtual void setDicFileName(const QString &name) = 0;
    virtual void setDrcFileName(const QString &name) = 0;
    virtual void setErrFileName(const QString &name) = 0;
    virtual void setGenFileName(const QString &name) = 0;
    virtual void setRecordSeparator(const QString &separator) = 0;
    virtual void setMcdFileName(const QString &name) = 0;
    virtual void setApplication(void *application) = 0;
    virtual void setFlags(int flags) = 0;
    virtual void setMaxErrors(int maximum) = 0;
    virtual void setDiaFileName(const QString &name) = 0;
    virtual void setErrorCoverage(int coverage) = 0;
    virtual void setDrc2FileName(const QString &name) = 0;
    virtual void setImsgFileName(const QString &pattern) = 0;
    virtual void setXRefFileName(const QString &name) = 0;
    virtual void setHtmlFileName(const QString &name) = 0;
    virtual void setPercentage(bool percentage) = 0;
    // reporter: a MessageReporter, or null for no messages.
    virtual bool doDiagnosis(void *reporter) = 0;
    virtual unsigned int getFaultCount() const = 0;
    // Returns nothing, so the signature offers no way to report a bad fault number; take the range
    // from getFaultCount.
    virtual void getFaultStrings(unsigned int fault, QString &defect, QString &net) = 0;
    virtual QString getColumnHeader(unsigned int column) = 0;
    // The bool comes first, and swapped arguments still compile: (2, true) converts to unused =
    // true and fault = 1.
    virtual unsigned int getNumberOfRows(bool unused, unsigned int fault) = 0;
    virtual QString getText(unsigned int fault, unsigned int row, unsigned int column) = 0;
    virtual void getImsgFileNames(QStringList &files, QStringList &boards) = 0;
    // Gives kind before errors, both as int, whereas the C entry Bsd2_GetErrInfo takes errors
    // before kind, both as unsigned int.
    virtual bool getErrInfo(void *reporter, int *kind, int *errors) = 0;
    // Takes a signed fault number, unlike the unsigned one of getFaultStrings and getText.
    virtual void getInfraFaultDetails(int fault, QStringList &first, QStringList &second, QString &text1,
                                      QString &text2, QString &text3, QString &text4) = 0;
    // Being virtual, it lets destruction through an interface pointer reach ~BrennikInterface and
    // release its share of the state.
    virtual ~QViDiagInterface() = default;
};

// An incomplete type is enough here, because shared_ptr fixes its deleter when the state is
// created; users of this header need not see the state's definition.
class BrennikDiagnosis;

// The module's diagnosis object. Copies share one diagnosis state; the last owner frees it.
class __attribute__((visibility("default"))) BrennikInterface : public QViDiagInterface
{
public:
    BrennikInterface();
    // A copy is no snapshot: a setting stored in the shared state through one object also applies
    // to the others. Create a new object for an independent diagnosis.
    BrennikInterface(const BrennikInterface &other);
    // Gives up the left side's former state, which is freed if no other object still owns it.
    BrennikInterface &operator=(const BrennikInterface &other);
    ~BrennikInterface() override;

    void *queryInterface(const QString &name) override;
    void destroy() override;
    // Overrides are needed even for settings the module does not use: one pure virtual left over
    // would make the class abstract, and it could not be instantiated.
    void setAdxFileName(const QString &) override;
    void setCnnFileName(const QString &) override;
    void setSenthikFileName(const QString &name) override;
    void setDicFileName(const QString &) override;
    void setDrcFileName(const QString &) override;
    void setErrFileName(const QString &name) override;
    void setGenFileName(const QString &) override;
    void setRecordSeparator(const QString &separator) override;
    void setMcdFileName(const QString &) override;
    void setApplication(void *) override;
    void setFlags(int flags) override;
    void setMaxErrors(int maximum) override;
    void setDiaFileName(const QString &name) override;
    void setErrorCoverage(int) override;
    void setDrc2FileName(const QString &name) override;
    void setImsgFileName(const QString &pattern) override;
    void setXRefFileName(const QString &name) override;
    void setHtmlFileName(const QString &name) override;
    void setPercentage(bool) override;
    // The void pointer switches off type checking, so the compiler accepts any object pointer;
    // pass exactly a MessageReporter or null.
    bool doDiagnosis(void *reporter) override;
    unsigned int getFaultCount() const override;
    void getFaultStrings(unsigned int fault, QString &defect, QString &net) override;
    QString getColumnHeader(unsigned int column) override;
    unsigned int getNumberOfRows(bool unused, unsigned int fault) override;
    QString getText(unsigned int fault, unsigned int row, unsigned int column) override;
    void getImsgFileNames(QStringList &files, QStringList &boards) override;
    bool getErrInfo(void *reporter, int *kind, int *errors) override;
    void getInfraFaultDetails(int fault, QStringList &first, QStringList &second, QString &text1, QString &text2,
                              QString &text3, QString &text4) override;

private:
    // The only data member. The declared copy operations and destructor suppress implicit moves,
    // so std::move copies and leaves the source's pointer in place. In const methods only the
    // pointer is const, not the state behind it.
    std::shared_ptr<BrennikDiagnosis> m_state;
};

extern "C" {
// A new diagnosis object, or null when memory is exhausted; end it with destroy().
QViDiagInterface *CreateDiagInterface();
// For callers that load the module at run time: C linkage keeps the symbol name plain for a
// lookup, whose result is cast to this type. The returned object is still C++, so both sides need
// compatible C++ and Qt ABIs.
typedef QViDiagInterface *(*CreateDiagInterfaceFn)();
}
