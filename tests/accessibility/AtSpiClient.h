#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

// What a screen reader or voice control does with a program, done over
// AT-SPI on the accessibility bus: walk its accessible tree, read names,
// roles and states, call actions and choose table rows. Every call has a
// time limit; an action's reply comes once the program's handler for it has
// returned, so the time a reply takes is what a screen reader waits.
namespace AtSpi {

// One object of a program's accessible tree: the program's name on the bus
// and the object's path there.
struct Node {
    QString service;
    QString path;
    bool isNull() const { return service.isEmpty() || path.isEmpty(); }
    bool operator==(const Node &) const = default;
};

// AT-SPI's numbers for the states and roles the tests read (AtspiStateType,
// AtspiRole).
enum class State : uint { Enabled = 8, Selected = 23, Sensitive = 24, Showing = 25, Visible = 30 };
namespace Role {
constexpr uint Alert = 2, ComboBox = 11, Dialog = 16, Frame = 23, Label = 29, List = 31, ListItem = 32, Menu = 33,
               MenuBar = 34, MenuItem = 35, PageTab = 37, PushButton = 43, Table = 55, TableCell = 56, Tree = 65,
               TreeTable = 66, Window = 69, Application = 75, ListBox = 98;
}

// A call's reply and how long it took to come.
struct Reply {
    QDBusMessage message;
    qint64 milliseconds = -1;
    bool answered() const { return message.type() == QDBusMessage::ReplyMessage; }
    // The error's name and text; empty when answered.
    QString error() const;
};

// A call to be made later, with others (Client::inOrder).
struct Call {
    Node node;
    QString interface;
    QString method;
    QVariantList arguments;
};

// A reply read with this limit counts as never given: a program that does
// not answer a read for that long holds its user as long.
constexpr int ReadWithinMs = 10000;

class Client {
public:
    explicit Client(const QDBusConnection &bus) : m_bus(bus) {}

    // The accessible root (the application) of the program with that
    // process id; null while it is not on the bus.
    Node application(qint64 processId) const;

    QList<Node> children(const Node &node) const;
    // The name, '&' of a mnemonic left out.
    QString name(const Node &node) const;
    uint role(const Node &node) const;
    bool has(const Node &node, State state) const;
    QList<uint> states(const Node &node) const;
    // The states by name, for messages: "enabled sensitive showing ...".
    QString stateNames(const Node &node) const;
    QStringList actionNames(const Node &node) const;

    // Calls the named action (case ignored); a node without it answers an
    // error reply of the test's own making.
    Reply doAction(const Node &node, const QString &action, int withinMs = ReadWithinMs) const;

    // The calls of the named action (null when the node offers none) and of
    // a read of the states, for inOrder.
    std::optional<Call> actionCall(const Node &node, const QString &action) const;
    static Call stateCall(const Node &node);
    static QList<uint> states(const Reply &stateReply);
    // Sends the calls at once, in this order, runs sent, and waits for every
    // reply: the program takes them one after another, as its event loop
    // gets to each.
    QList<Reply> inOrder(const QList<Call> &calls, int withinMs = ReadWithinMs,
                         const std::function<void()> &sent = {}) const;

    // A table's rows and cells, as its Table interface gives them.
    int rowCount(const Node &table) const;
    Node cellAt(const Node &table, int row, int column) const;
    // The row whose first cell has that name; -1 when none has.
    int rowNamed(const Node &table, const QString &name) const;
    // Chooses a row as a screen reader selects one; the call is answered
    // once the program's handler of the change has returned.
    Reply addRowSelection(const Node &table, int row, int withinMs = ReadWithinMs) const;

    // The first node under from (from itself included), depth first, that
    // match accepts; null when none does. The cells of tables and the items
    // of lists and popups are not walked (a results list holds thousands):
    // read them through the table.
    Node find(const Node &from, const std::function<bool(const Node &)> &match) const;
    QList<Node> findAll(const Node &from, const std::function<bool(const Node &)> &match) const;
    // find() by role and name.
    Node find(const Node &from, uint role, const QString &name) const;

    // The program's top-level windows (frames and dialogs), by name.
    QStringList windowNames(const Node &application) const;
    Node window(const Node &application, const QString &name) const;

private:
    Reply call(const Node &node, const QString &interface, const QString &method, const QVariantList &arguments,
               int withinMs = ReadWithinMs) const;
    QVariant property(const Node &node, const QString &interface, const QString &name) const;
    void walk(const Node &node, const std::function<bool(const Node &)> &visit, int depth) const;

    QDBusConnection m_bus;
};

// A call made on a thread of its own, so that the test reads the program
// while it waits for the reply; the reply's time is taken as it comes.
class CallInBackground {
public:
    explicit CallInBackground(std::function<Reply()> call)
        : m_thread([this, call = std::move(call)] {
              m_reply = call();
              m_finished = true;
          })
    {
    }
    ~CallInBackground() { m_thread.join(); }
    CallInBackground(const CallInBackground &) = delete;
    CallInBackground &operator=(const CallInBackground &) = delete;

    bool finished() const { return m_finished; }
    // Read once finished() is true.
    const Reply &reply() const { return m_reply; }

private:
    Reply m_reply;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace AtSpi
