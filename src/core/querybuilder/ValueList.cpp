#include "core/querybuilder/ValueList.h"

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

} // namespace

namespace ValueList {

QStringList items(const QString &text)
{
    QStringList out;
    qsizetype from = 0;
    while (true) {
        qsizetype end = 0;
        if (const std::optional<QString> value = quotedItem(text, from, end)) {
            out << *value;
        } else {
            end = text.indexOf(comma, from);
            if (end < 0)
                end = text.size();
            const QString item = text.mid(from, end - from).trimmed();
            if (!item.isEmpty())
                out << item;
        }
        if (end >= text.size())
            return out;
        from = end + 1;
    }
}

QString written(const QString &value)
{
    // Blanks around a value would be trimmed away when the list is read; a
    // value that is nothing but blanks stays bare, to be replaced by the next.
    const bool blanksAround = !value.trimmed().isEmpty() && value.trimmed().size() != value.size();
    if (!value.contains(comma) && !value.contains(quote) && !blanksAround)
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
            text = written(value);
            blank = value.trimmed().isEmpty();
        } else {
            text += QStringLiteral(", ") + written(value);
        }
    }
    return text;
}

} // namespace ValueList
