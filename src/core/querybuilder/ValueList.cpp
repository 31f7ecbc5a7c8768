#include "core/querybuilder/ValueList.h"
#include "core/querybuilder/SqlDialect.h"

#include <optional>

namespace {

const QChar quote = QLatin1Char('"');
const QChar comma = QLatin1Char(',');

qsizetype skipBlanks(const QString &text, qsizetype at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    return at;
}

// The double-quoted item starting at from (after blanks), with end set to
// the comma that closes it (or the text's end); nothing when the item there
// is not one quoted value followed only by blanks.
std::optional<QString> quotedItem(const QString &text, qsizetype from, qsizetype &end)
{
    qsizetype at = skipBlanks(text, from);
    if (at >= text.size() || text.at(at) != quote)
        return std::nullopt;
    QString value;
    for (++at; at < text.size(); ++at) {
        if (text.at(at) != quote) {
            value += text.at(at);
            continue;
        }
        if (at + 1 < text.size() && text.at(at + 1) == quote) {
            value += quote;
            ++at;
            continue;
        }
        const qsizetype after = skipBlanks(text, at + 1);
        if (after < text.size() && text.at(after) != comma)
            return std::nullopt;
        end = after;
        return value;
    }
    return std::nullopt;
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Where commas between two digits are an amount's own, not a separator.
enum class AmountCommas {
    Never,
    Always,    // a money field: every item is an amount
    AfterSign, // an item with a currency sign before the comma is one
};

bool hasCurrencySign(const QString &text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (text.at(i).category() == QChar::Symbol_Currency)
            return true;
    return false;
}

// The comma that ends the plain item starting at from, or the text's end.
// In an amount, commas between two digits are the amount's own.
qsizetype itemEnd(const QString &text, qsizetype from, AmountCommas amounts)
{
    qsizetype at = text.indexOf(comma, from);
    while (amounts != AmountCommas::Never && at > from && isDigit(text.at(at - 1))
           && (amounts == AmountCommas::Always || hasCurrencySign(text, from, at))) {
        qsizetype after = at;
        while (after < text.size() && text.at(after) == comma)
            ++after;
        if (after >= text.size() || !isDigit(text.at(after)))
            break;
        at = text.indexOf(comma, after);
    }
    return at < 0 ? text.size() : at;
}

QStringList readItems(const QString &text, AmountCommas amounts)
{
    QStringList out;
    qsizetype from = 0;
    while (true) {
        qsizetype end = 0;
        if (const std::optional<QString> value = quotedItem(text, from, end)) {
            out << *value;
        } else {
            end = itemEnd(text, from, amounts);
            const QString item = text.mid(from, end - from).trimmed();
            if (!item.isEmpty())
                out << item;
        }
        if (end >= text.size())
            return out;
        from = end + 1;
    }
}

} // namespace

namespace ValueList {

QStringList items(const QString &text)
{
    return readItems(text, AmountCommas::Never);
}

std::optional<Numbers> numbers(ColumnTypeTag tag, const QString &text, const SqlDialect &dialect)
{
    Numbers out;
    // A SQLite file may keep amounts in any number column: one typed with
    // its currency sign is one value there.
    const AmountCommas amounts = isMoney(tag)                            ? AmountCommas::Always
        : dialect.kind() == DatabaseKind::Sqlite ? AmountCommas::AfterSign
                                                 : AmountCommas::Never;
    for (const QString &item : readItems(text, amounts)) {
        // A quoted item is a number with its blanks, as a typed one is.
        const QString number = dialect.readNumber(tag, item.trimmed());
        if (number.isEmpty() || !dialect.readsAsTyped(number))
            return std::nullopt;
        out.typed << item;
        out.numbers << number;
    }
    return out;
}

QString number(ColumnTypeTag tag, const QString &text, const SqlDialect &dialect)
{
    const QString number = dialect.readNumber(tag, value(text));
    return dialect.readsAsTyped(number) ? number : QString();
}

QString value(const QString &text)
{
    qsizetype end = 0;
    if (const std::optional<QString> quoted = quotedItem(text, 0, end); quoted && end >= text.size())
        return *quoted;
    return text;
}

QString written(const QString &value)
{
    // Blanks around a value would be trimmed away when the list is read, and
    // a value of blanks alone (or none) would read as no value at all, so
    // that its criterion would be dropped: a text column can hold such a value.
    const bool blanksAround = value.trimmed().size() != value.size();
    if (!value.isEmpty() && !value.contains(comma) && !value.contains(quote) && !blanksAround)
        return value;
    QString inner = value;
    inner.replace(quote, QStringLiteral("\"\""));
    return quote + inner + quote;
}

QString appendPicked(const QString &current, const QStringList &values)
{
    QString text = current;
    // Kept as a flag: trimming an ever longer text for every value of a
    // long selection would cost time in the square of its length.
    bool blank = text.trimmed().isEmpty();
    for (const QString &value : values) {
        if (blank) {
            // A written value is never blank: the next one goes after it.
            text = written(value);
            blank = false;
        } else {
            text += QStringLiteral(", ") + written(value);
        }
    }
    return text;
}

} // namespace ValueList
