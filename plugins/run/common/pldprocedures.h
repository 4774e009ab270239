#pragma once
// The procedure choices of the PLD programming runs: for every action of the program data, which of
// its optional procedures run (included) and which do not (excluded). A device source (the program
// data of a plug-in) offers the devices, the actions of chosen devices and the procedures of an
// action with their types; the details dialogs edit the two lists through QVProcedureLists.
#include <istorn/qvconnection.h>

#include <QAbstractItemView>
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <utility>

// One procedure choice: the action text ("program()") and the procedure text.
class ISCProc {
public:
    ISCProc() = default;
    ISCProc(const QString& action, const QString& proc) : m_action(action), m_proc(proc) {}
    QString getAction() const { return m_action; }
    QString getProc() const { return m_proc; }
    bool operator==(const ISCProc& other) const { return m_action == other.m_action && m_proc == other.m_proc; }

private:
    QString m_action;
    QString m_proc;
};

// A procedure choice of the SVF and JEDEC runs: the action, the procedure and its symbol (the
// procedure's letters as the family data gave them; empty for a choice the user moved). Two choices
// are equal when action and procedure are; the symbol is not compared.
class QVSymbolProc {
public:
    QVSymbolProc() = default;
    QVSymbolProc(const QString& action, const QString& proc, const QString& symbol = QString())
        : m_action(action), m_proc(proc), m_symbol(symbol)
    {
    }
    QString getAction() const { return m_action; }
    QString getProc() const { return m_proc; }
    QString getSymbol() const { return m_symbol; }
    bool operator==(const QVSymbolProc& other) const { return m_action == other.m_action && m_proc == other.m_proc; }

private:
    QString m_action;
    QString m_proc;
    QString m_symbol;
};

// The SVF runner's and the JEDEC runner's records: the same three fields, kept apart as types.
class SVFProc : public QVSymbolProc {
public:
    using QVSymbolProc::QVSymbolProc;
};
class RXMProc : public QVSymbolProc {
public:
    using QVSymbolProc::QVSymbolProc;
};

// A procedure choice of the STAPL runs: the action, the procedure and its kind (0 or 1 as the
// program data marks it, -1 when it marks neither), which decides the player option it becomes.
// Equal when all three are.
class STAPLProc {
public:
    STAPLProc() = default;
    STAPLProc(const QString& action, const QString& proc, int procKind = -1)
        : m_action(action), m_proc(proc), m_procKind(procKind)
    {
    }
    QString getAction() const { return m_action; }
    QString getProc() const { return m_proc; }
    int procKind() const { return m_procKind; }
    bool operator==(const STAPLProc& other) const
    {
        return m_action == other.m_action && m_proc == other.m_proc && m_procKind == other.m_procKind;
    }

private:
    QString m_action;
    QString m_proc;
    int m_procKind = -1;
};

// An ordered list of procedure choices (Proc: a record made from (action, procedure) with
// getAction and getProc).
template <class Proc>
class QVProcList : public QList<Proc> {
public:
    using QList<Proc>::QList;
    QVProcList(const QList<Proc>& other) : QList<Proc>(other) {}
    bool contains(const QString& action, const QString& proc) const { return contains(*this, action, proc); }
    // True when list holds a record with this action and this procedure (any record type).
    template <class P>
    static bool contains(const QList<P>& list, const QString& action, const QString& proc)
    {
        for (const P& p : list)
            if (p.getAction() == action && p.getProc() == proc)
                return true;
        return false;
    }
    // The procedure texts of the records of one action, in list order.
    QStringList procsOf(const QString& action) const
    {
        QStringList procs;
        for (const Proc& p : *this)
            if (p.getAction() == action)
                procs.append(p.getProc());
        return procs;
    }
};

using ProcList = QVProcList<ISCProc>;
using SVFProcList = QVProcList<SVFProc>;
using RXMProcList = QVProcList<RXMProc>;
using STAPLProcList = QVProcList<STAPLProc>;

// The program data that a PLD details dialog asks.
class QVPldDeviceSource {
public:
    virtual ~QVPldDeviceSource() = default;
    // The devices in their order.
    virtual QStringList getDeviceList() const = 0;
    // The action texts of the given devices (the list is cleared first); false when the data cannot
    // be read.
    virtual bool getActionList(const QStringList& devices, QStringList& actions) = 0;
    // The procedures of an action with their types (the list is cleared first); false when the data
    // cannot be read.
    virtual bool getActionProcedureList(const QString& action, QVPldProgramOptionList& procedures) = 0;
};

// The included and excluded procedure lists of a details dialog and what the dialog does with them.
// Procedure types: 2 starts included, 1 starts excluded, any other value (neither bit) is always run
// and never offered.
template <class Proc>
class QVProcedureLists {
public:
    QVProcList<Proc> included;
    QVProcList<Proc> excluded;

    // Files the offered procedures of every non-empty action that neither list holds yet: type bit 2
    // into the included list, else type bit 1 into the excluded list. Choices made earlier stay.
    void initProcedureLists(const QStringList& actions, QVPldDeviceSource* source)
    {
        initProcedureLists(actions, [source](const QString& action, QVPldProgramOptionList& procedures) {
            if (source)
                source->getActionProcedureList(action, procedures);
        });
    }
    // The same with the procedures of an action from procedures(action, list). A record that has a
    // symbol takes the procedure's value as its symbol.
    template <class Procedures>
    void initProcedureLists(const QStringList& actions, Procedures&& procedures)
    {
        for (const QString& action : actions) {
            if (action.isEmpty())
                continue;
            QVPldProgramOptionList list;
            procedures(action, list);
            for (const QVPldProgramOption& p : std::as_const(list)) {
                if (excluded.contains(action, p.name) || included.contains(action, p.name))
                    continue;
                if (p.type & 2)
                    included.append(filed(action, p));
                else if (p.type & 1)
                    excluded.append(filed(action, p));
            }
        }
    }

    // Shows the procedures of one action: included ones in in, excluded ones in out.
    void showActionProcedures(const QString& action, QListWidget* in, QListWidget* out) const
    {
        in->clear();
        out->clear();
        if (action.isEmpty())
            return;
        in->addItems(included.procsOf(action));
        out->addItems(excluded.procsOf(action));
    }

    // Moves the selected procedures of from (showing one list's procedures of action) to the other
    // list: each becomes a record of action (without a symbol) in the target and leaves the source
    // list wholly.
    void moveSelected(QListWidget* from, const QString& action, bool toIncluded)
    {
        QVProcList<Proc>& target = toIncluded ? included : excluded;
        QVProcList<Proc>& source = toIncluded ? excluded : included;
        for (int i = 0; i < from->count(); ++i) {
            const QListWidgetItem* item = from->item(i);
            if (!item->isSelected())
                continue;
            const Proc moved(action, item->text());
            target.append(moved);
            source.removeAll(moved);
        }
    }

private:
    static Proc filed(const QString& action, const QVPldProgramOption& p)
    {
        if constexpr (std::is_constructible_v<Proc, QString, QString, QString>)
            return Proc(action, p.name, p.value);
        else
            return Proc(action, p.name);
    }
};
