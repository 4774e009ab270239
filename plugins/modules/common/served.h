// The interfaces a module plug-in object serves, by name: one call in place of a comparison per name.
#pragma once

#include <qvframework/qvplugin.h>

#include <initializer_list>

// One served interface: its name and the object's part.
struct QVServed {
    const char* name;
    QViUnknown* part;
};

// Hands out the part whose name equals name exactly, with one reference added (0); 1 and *out
// untouched for any other name or a null out.
inline QViResult handOutNamed(const QString& name, void** out, std::initializer_list<QVServed> parts)
{
    if (out)
        for (const QVServed& s : parts)
            if (name == QLatin1String(s.name)) {
                s.part->addRef();
                *out = s.part;
                return QVInterface::QViResultOk;
            }
    return QVInterface::QViResultNotAvailable;
}
