#pragma once
#include <QString>

namespace tv {

// What the program does while the database server takes long to answer. The window layer installs one
// that shows what is waited for with a 取消 key; without one (the command line, the tests' own calls)
// the program simply waits. A call sent to the server is never waited for blindly: its connection asks
// the installed waiter about ten times a second once the answer is later than patienceMs().
class ServerWait {
public:
    virtual ~ServerWait() = default;

    // what: the work waited for, in the operator's words; elapsedMs: since the request was sent.
    // false: the operator gave up waiting, and the request is cancelled on the server.
    virtual bool waiting(const QString& what, qint64 elapsedMs) = 0;
    // The wait that waiting() was asked about is over (answered, cancelled or given up).
    virtual void over() = 0;

    // The installed waiter, or nullptr. One for the program: server calls are made by the window thread.
    static ServerWait* current();
    static void install(ServerWait* wait);

    // How long an answer may take before the waiter is asked.
    static int patienceMs() { return 2000; }
    // How long a cancelled request may still take before the connection is given up as lost.
    static int cancelGraceMs() { return 5000; }
    // How long a connection attempt may take per server address, unless the location says otherwise.
    static int connectTimeoutSeconds() { return 10; }
};

}  // namespace tv
