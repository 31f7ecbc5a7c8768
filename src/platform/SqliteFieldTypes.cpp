#include "SqliteFieldTypes.h"

#include "DatabaseConnection.h"

SqliteFieldTypes::FieldList SqliteFieldTypes::listFields(DatabaseConnection &connection, const QString &tableOrView)
{
    // table_xinfo also lists generated columns, which can be searched like any
    // other; hidden columns of virtual tables (hidden = 1) are left out. The
    // name is bound, so any table name is safe. Views list too: a computed
    // column simply has an empty declared type.
    // A field is indexed when a whole index (not a partial one) starts with
    // it, or when it is the rowid: the table's one primary key column,
    // declared INTEGER.
    auto rs = connection.SelectSQL(
        QStringLiteral("select c.name, c.type, exists (select 1 from pragma_index_list(?) l join pragma_index_info(l.name) i "
                       "where l.partial = 0 and i.seqno = 0 and i.name = c.name collate nocase) or (c.pk = 1 and "
                       "upper(c.type) = 'INTEGER' and (select count(*) from pragma_table_xinfo(?) where pk > 0) = 1) "
                       "from pragma_table_xinfo(?) c where c.hidden <> 1 order by c.cid"),
        {tableOrView, tableOrView, tableOrView});
    FieldList list;
    while (rs->NextRecord()) {
        SqliteField f;
        f.name = rs->getString(1);
        f.declaredType = rs->getString(2);
        f.indexed = rs->getInt(3) != 0;
        list.fields << f;
    }
    // A statement that failed has no rows, and says so here.
    if (!rs->outcome())
        return {rs->outcome(), {}};
    return list;
}
