/*
 * Implements the test's AT-SPI client as blocking D-Bus calls on one connection to the
 * accessibility bus. call() sends one method call and times its reply, and the readers of names,
 * roles, states, actions and table cells are built on it or on property(), which goes through the
 * standard Properties interface. A reply that is not a reply message yields an empty or null
 * result rather than an error, so a node that is gone or slow reads as nothing there. Tree
 * searches go through walk(), which stops at a depth limit and does not descend into lists, tables
 * and combo boxes.
 */
#include "AtSpiClient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>

namespace AtSpi {

namespace {

const QString Accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString Action = QStringLiteral("org.a11y.atspi.Action");
const QString Table = QStringLiteral("org.a11y.atspi.Table");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// A tree deeper than this is a cycle, not a window.
constexpr int DeepestWalk = 40;

// Reads one object reference, a structure of the owner's bus name and an object path, as
// GetChildren and GetAccessibleAt return it.
Node readReference(const QDBusArgument &argument)
{
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    return {service, path.path()};
}

QDBusArgument firstArgument(const Reply &reply)
{
    // An unanswered or empty reply yields a default argument, and callers check its type before
    // reading from it.
    if (!reply.answered() || reply.message.arguments().isEmpty())
        return {};
    return reply.message.arguments().constFirst().value<QDBusArgument>();
}

// Roles whose children are rows, cells or items: read through the table.
bool holdsItems(uint role)
{
    switch (role) {
    case Role::ComboBox:
    case Role::List:
    case Role::ListBox:
    case Role::Table:
    case Role::Tree:
    case Role::TreeTable:
        return true;
    default:
        return false;
    }
}

QString stateName(uint state)
{
    static const char *const names[] = {
        "invalid", "active", "armed", "busy", "checked", "collapsed", "defunct", "editable", "enabled",
        "expandable", "expanded", "focusable", "focused", "has-tooltip", "horizontal", "iconified", "modal",
        "multi-line", "multiselectable", "opaque", "pressed", "resizable", "selectable", "selected", "sensitive",
        "showing", "single-line", "stale", "transient", "vertical", "visible", "manages-descendants",
        "indeterminate", "required", "truncated", "animated", "invalid-entry", "supports-autocompletion",
        "selectable-text", "is-default", "visited", "checkable", "has-popup", "read-only"};
    // A state past the end of the table is shown as its number, so state 50 reads "50".
    if (state < std::size(names))
        return QString::fromLatin1(names[state]);
    return QString::number(state);
}

} // namespace

QString Reply::error() const
{
    if (answered())
        return QString();
    return message.errorName() + QStringLiteral(": ") + message.errorMessage();
}

Reply Client::call(const Node &node, const QString &interface, const QString &method,
                   const QVariantList &arguments, int withinMs) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    message.setArguments(arguments);
    QElapsedTimer clock;
    clock.start();
    Reply reply;
    reply.message = m_bus.call(message, QDBus::Block, withinMs);
    reply.milliseconds = clock.elapsed();
    return reply;
}

QVariant Client::property(const Node &node, const QString &interface, const QString &name) const
{
    const Reply reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                             {interface, name});
    if (!reply.answered() || reply.message.arguments().isEmpty())
        return {};
    // Get answers with a variant that wraps the value; it is unwrapped here, and an invalid
    // QVariant means the property could not be read.
    return reply.message.arguments().constFirst().value<QDBusVariant>().variant();
}

Node Client::application(qint64 processId) const
{
    QDBusConnectionInterface *bus = m_bus.interface();
    const QStringList names = bus->registeredServiceNames();
    for (const QString &name : names) {
        // Well-known names are skipped. Among unique names (those starting with ':'), the first
        // whose process id matches and whose root object answers with the Application role is
        // taken.
        if (!name.startsWith(QLatin1Char(':')) || bus->servicePid(name).value() != processId)
            continue;
        const Node root{name, RootPath};
        if (role(root) == Role::Application)
            return root;
    }
    return {};
}

QList<Node> Client::children(const Node &node) const
{
    QList<Node> out;
    const QDBusArgument list = firstArgument(call(node, Accessible, QStringLiteral("GetChildren"), {}));
    if (list.currentType() != QDBusArgument::ArrayType)
        return out;
    list.beginArray();
    while (!list.atEnd())
        out << readReference(list);
    list.endArray();
    return out;
}

QString Client::name(const Node &node) const
{
    return property(node, Accessible, QStringLiteral("Name")).toString().remove(QLatin1Char('&'));
}

uint Client::role(const Node &node) const
{
    const Reply reply = call(node, Accessible, QStringLiteral("GetRole"), {});
    // A role that cannot be read counts as 0, which matches none of the Role values the tests use.
    return reply.answered() && !reply.message.arguments().isEmpty() ? reply.message.arguments().constFirst().toUInt()
                                                                    : 0;
}

QList<uint> Client::states(const Node &node) const
{
    return states(call(node, Accessible, QStringLiteral("GetState"), {}));
}

Call Client::stateCall(const Node &node)
{
    return {node, Accessible, QStringLiteral("GetState"), {}};
}

QList<uint> Client::states(const Reply &reply)
{
    if (!reply.answered() || reply.message.arguments().isEmpty())
        return {};
    // GetState answers with an array of 32-bit words that form one bit set, where state n is bit n
    // % 32 of word n / 32. For example, the words {0x100, 0x2} give states 8 (Enabled) and 33.
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.message.arguments().constFirst());
    QList<uint> out;
    for (int word = 0; word < words.size(); ++word)
        for (uint bit = 0; bit < 32; ++bit)
            if (words.at(word) & (1u << bit))
                out << uint(word) * 32 + bit;
    return out;
}

bool Client::has(const Node &node, State state) const
{
    return states(node).contains(uint(state));
}

QString Client::stateNames(const Node &node) const
{
    QStringList names;
    for (uint state : states(node))
        names << stateName(state);
    return names.join(QLatin1Char(' '));
}

QStringList Client::actionNames(const Node &node) const
{
    QStringList out;
    const QDBusArgument list = firstArgument(call(node, Action, QStringLiteral("GetActions"), {}));
    if (list.currentType() != QDBusArgument::ArrayType)
        return out;
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, keys;
        list.beginStructure();
        // Each action comes as a structure of name, description and key binding; only the name is
        // kept, and its index in this list is the one DoAction takes.
        list >> name >> description >> keys;
        list.endStructure();
        out << name;
    }
    list.endArray();
    return out;
}

std::optional<Call> Client::actionCall(const Node &node, const QString &action) const
{
    const QStringList names = actionNames(node);
    // The search runs from the end, so when two actions share a name (case ignored) the last one
    // is called.
    int index = names.size() - 1;
    while (index >= 0 && names.at(index).compare(action, Qt::CaseInsensitive) != 0)
        --index;
    if (index < 0)
        return std::nullopt;
    return Call{node, Action, QStringLiteral("DoAction"), {index}};
}

Reply Client::doAction(const Node &node, const QString &action, int withinMs) const
{
    const std::optional<Call> press = actionCall(node, action);
    if (!press) {
        Reply none;
        // The made-up error leaves milliseconds at -1 and answered() false, and its text lists the
        // actions the node does have.
        none.message = QDBusMessage::createError(
            QStringLiteral("test.NoSuchAction"),
            QStringLiteral("no action \"%1\" among \"%2\"").arg(action, actionNames(node).join(QStringLiteral("\", \""))));
        return none;
    }
    return call(press->node, press->interface, press->method, press->arguments, withinMs);
}

QList<Reply> Client::inOrder(const QList<Call> &calls, int withinMs, const std::function<void()> &sent) const
{
    QElapsedTimer clock;
    clock.start();
    QList<QDBusPendingCall> pending;
    // Every call is sent before any reply is awaited, so the program finds them queued together;
    // sent then runs while they are all outstanding.
    for (const Call &c : calls) {
        QDBusMessage message = QDBusMessage::createMethodCall(c.node.service, c.node.path, c.interface, c.method);
        message.setArguments(c.arguments);
        pending << m_bus.asyncCall(message, withinMs);
    }
    if (sent)
        sent();
    QList<Reply> replies;
    // Replies are collected in order, and each is timed from the first send at the moment it is
    // collected. A reply that arrived while an earlier one was still awaited therefore gets at
    // least the earlier one's time.
    for (QDBusPendingCall &p : pending) {
        p.waitForFinished();
        replies << Reply{p.reply(), clock.elapsed()};
    }
    return replies;
}

int Client::rowCount(const Node &table) const
{
    const QVariant rows = property(table, Table, QStringLiteral("NRows"));
    // -1 marks a row count that could not be read; rowNamed's loop then runs zero times and
    // answers -1.
    return rows.isValid() ? rows.toInt() : -1;
}

Node Client::cellAt(const Node &table, int row, int column) const
{
    const QDBusArgument cell = firstArgument(call(table, Table, QStringLiteral("GetAccessibleAt"), {row, column}));
    if (cell.currentType() != QDBusArgument::StructureType)
        return {};
    return readReference(cell);
}

int Client::rowNamed(const Node &table, const QString &name) const
{
    const int rows = rowCount(table);
    for (int row = 0; row < rows; ++row)
        if (this->name(cellAt(table, row, 0)) == name)
            return row;
    return -1;
}

Reply Client::addRowSelection(const Node &table, int row, int withinMs) const
{
    return call(table, Table, QStringLiteral("AddRowSelection"), {row}, withinMs);
}

void Client::walk(const Node &node, const std::function<bool(const Node &)> &visit, int depth) const
{
    // Depth counts from the starting node. A visit that returns true stops descent into that node
    // only, and its siblings are still walked.
    if (depth > DeepestWalk || visit(node))
        return;
    // A node that holds items has already been visited above; only its children are skipped.
    if (holdsItems(role(node)))
        return;
    for (const Node &child : children(node))
        walk(child, visit, depth + 1);
}

QList<Node> Client::findAll(const Node &from, const std::function<bool(const Node &)> &match) const
{
    QList<Node> out;
    walk(from, [&](const Node &node) {
        if (match(node))
            out << node;
        return false;
    }, 0);
    return out;
}

Node Client::find(const Node &from, const std::function<bool(const Node &)> &match) const
{
    Node found;
    walk(from, [&](const Node &node) {
        // Once a match is found, every later node is refused before match runs, so the rest of the
        // walk makes no calls on the bus.
        if (!found.isNull())
            return true;
        if (match(node))
            found = node;
        return !found.isNull();
    }, 0);
    return found;
}

Node Client::find(const Node &from, uint wantedRole, const QString &wantedName) const
{
    // The role is compared first, so the name is read only for nodes of the wanted role.
    return find(from, [&](const Node &node) { return role(node) == wantedRole && name(node) == wantedName; });
}

QStringList Client::windowNames(const Node &application) const
{
    QStringList out;
    for (const Node &window : children(application))
        out << name(window);
    return out;
}

Node Client::window(const Node &application, const QString &wanted) const
{
    // Only the application's direct children are compared; the first with exactly that name wins,
    // and a null Node means none matched.
    for (const Node &window : children(application))
        if (name(window) == wanted)
            return window;
    return {};
}

} // namespace AtSpi
