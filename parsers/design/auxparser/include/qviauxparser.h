// QViAuxParser: the base of every parser object that a reader library hands out from its factory.
//
// A parser object is created inside its own library and used only through virtual operations, so
// the order of the operations is part of the interface: the two below come first, in this order, in
// every derived interface. The object is deleted only through destroy(), never with delete, because
// its memory belongs to the library that made it.
#ifndef QVIAUXPARSER_H
#define QVIAUXPARSER_H

#include <QtCore/QString>

// Interfaces and records whose objects cross a library boundary keep default visibility, so that
// their run-time type is one and the same in every library.
#define QV_AUXPARSER_VISIBLE __attribute__((visibility("default")))

class QV_AUXPARSER_VISIBLE QViAuxParser
{
public:
    // The object itself when name equals the object's own interface name exactly (case-sensitive),
    // otherwise null. Only the most derived interface name is accepted: "QViAuxParser" gives null.
    virtual void *queryInterface(const QString &name) = 0;

    // Runs the object's destructor, which releases everything the object owns, and frees it.
    virtual void destroy() = 0;

protected:
    QViAuxParser() = default;
    QViAuxParser(const QViAuxParser &) = default;
    QViAuxParser &operator=(const QViAuxParser &) = default;
    // Not virtual: a virtual destructor would add slots to the interface. Use destroy().
    ~QViAuxParser() = default;
};

#endif // QVIAUXPARSER_H
