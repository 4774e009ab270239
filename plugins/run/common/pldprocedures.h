#pragma once
// The procedure choices of the PLD programming runs: for every action of the program data, which of
// its optional procedures run (included) and which do not (excluded). A device source (the program
// data of a plug-in) offers the devices, the actions of chosen devices and the procedures of an
// action with their types; the details dialogs edit the two lists through QVProcedureLists.
#include "contentwidths.h"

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
// and never offered. STAPL records are filed by other bits (8 included, 16 excluded) and carry a
// kind from the bits 0 (kind 0) and 1 (kind 1), see initProcedureLists.
template <class Proc>
class QVProcedureLists {
    static constexpr bool kKinds = std::is_same_v<Proc, STAPLProc>;
    static constexpr int kIncludedType = kKinds ? 8 : 2;
    static constexpr int kExcludedType = kKinds ? 16 : 1;

public:
    QVProcList<Proc> included;
    QVProcList<Proc> excluded;

    // Files the offered procedures of every non-empty action that neither list holds yet: the
    // included type bit into the included list, else the excluded type bit into the excluded list.
    // Choices made earlier stay.
    void initProcedureLists(const QStringList& actions, QVPldDeviceSource* source)
    {
        initProcedureLists(actions, [source](const QString& action, QVPldProgramOptionList& procedures) {
            if (source)
                source->getActionProcedureList(action, procedures);
        });
    }
    // The same with the procedures of an action from procedures(action, list). A record that has a
    // symbol takes the procedure's value as its symbol. A STAPL kind starts at -1 for the call and
    // follows the procedures in turn, also those already filed and those of later actions: bit 0
    // makes it 0, else bit 1 makes it 1, else it stays.
    template <class Procedures>
    void initProcedureLists(const QStringList& actions, Procedures&& procedures)
    {
        int kind = -1;
        for (const QString& action : actions) {
            if (action.isEmpty())
                continue;
            QVPldProgramOptionList list;
            procedures(action, list);
            for (const QVPldProgramOption& p : std::as_const(list)) {
                if constexpr (kKinds) {
                    if (p.type & 1)
                        kind = 0;
                    else if (p.type & 2)
                        kind = 1;
                }
                if (excluded.contains(action, p.name) || included.contains(action, p.name))
                    continue;
                if (p.type & kIncludedType)
                    included.append(record(action, p.name, p.value, kind));
                else if (p.type & kExcludedType)
                    excluded.append(record(action, p.name, p.value, kind));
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
        keepListItemsWhole(out, in);
    }

    // Moves the selected procedures of from (showing one list's procedures of action) to the other
    // list: each becomes a record of action in the target (without a symbol; a STAPL record with the
    // kind lookupProcKind gives) and equal records leave the source list wholly.
    void moveSelected(QListWidget* from, const QString& action, bool toIncluded)
    {
        QVProcList<Proc>& target = toIncluded ? included : excluded;
        QVProcList<Proc>& source = toIncluded ? excluded : included;
        for (int i = 0; i < from->count(); ++i) {
            const QListWidgetItem* item = from->item(i);
            if (!item->isSelected())
                continue;
            const Proc moved = record(action, item->text(), QString(), lookupProcKind(action, item->text()));
            target.append(moved);
            source.removeAll(moved);
        }
    }

    // The kind of a STAPL record of this action and procedure: the first excluded one's unless it is
    // -1, else the first included one's, else -1. Records without a kind: -1.
    int lookupProcKind(const QString& action, const QString& proc) const
    {
        if constexpr (kKinds) {
            for (const Proc& p : excluded)
                if (p.getAction() == action && p.getProc() == proc) {
                    if (p.procKind() != -1)
                        return p.procKind();
                    break;
                }
            for (const Proc& p : included)
                if (p.getAction() == action && p.getProc() == proc)
                    return p.procKind();
        }
        return -1;
    }

private:
    static Proc record(const QString& action, const QString& proc, const QString& symbol, int kind)
    {
        if constexpr (kKinds)
            return Proc(action, proc, kind);
        else if constexpr (std::is_constructible_v<Proc, QString, QString, QString>)
            return Proc(action, proc, symbol);
        else
            return Proc(action, proc);
    }
};
