#pragma once
// The client library's own handle behind a Qt SQL driver or result, for the
// calls Qt does not offer (streaming reads, cancelling a statement).
#include <QByteArray>
#include <QVariant>

#include <initializer_list>

// The pointer a driver's handle holds, when its type is one of the names
// (a typedef's name or the struct's, as the driver registered it).
template <class Handle>
Handle *driverHandleOf(const QVariant &v, std::initializer_list<const char *> typeNames)
{
    if (!v.isValid())
        return nullptr;
    for (const char *name : typeNames)
        if (qstrcmp(v.typeName(), name) == 0)
            return *static_cast<Handle *const *>(v.constData());
    return nullptr;
}
