#include "SqliteFieldTypes.h"

#include "DatabaseConnection.h"

SqliteFieldTypes::FieldList SqliteFieldTypes::listFields(DatabaseConnection &connection, const QString &tableOrView)
{
    // table_xinfo also lists generated columns, which can be searched like any
    // other; hidden columns of virtual tables (hidden = 1) are left out. The
    // name is bound, so any table name is safe. Views list too: a computed
    // column simply has an empty declared type.
    auto rs = connection.SelectSQL(
        QStringLiteral("select name, type from pragma_table_xinfo(?) where hidden <> 1 order by cid"),
        {tableOrView});
    FieldList list;
    while (rs->NextRecord()) {
        SqliteField f;
        f.name = rs->getString(1);
        f.declaredType = rs->getString(2);
        list.fields << f;
    }
    // A statement that failed has no rows, and says so here.
    if (!rs->outcome())
        return {rs->outcome(), {}};
    return list;
}
