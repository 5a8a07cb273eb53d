#pragma once

#include <string>
#include <string_view>

// The service manager's notification protocol (sd_notify): newline-separated VARIABLE=value
// assignments sent as one datagram to the socket named by $NOTIFY_SOCKET. A name starting
// with '@' is an abstract socket. No library is needed; the protocol is the datagram.
class CServiceNotify {
public:
    // Reads $NOTIFY_SOCKET. A notifier whose variable is missing or names no usable address
    // is not valid, and sending through it fails.
    CServiceNotify();
    // A notifier for the given socket name (tests, or a name taken from elsewhere).
    explicit CServiceNotify(std::string socketName);
    ~CServiceNotify();
    CServiceNotify(const CServiceNotify&) = delete;
    CServiceNotify& operator=(const CServiceNotify&) = delete;

    // True when $NOTIFY_SOCKET is set at all: the manager started us and waits for word.
    static bool IsRequested();

    bool IsValid() const { return Descriptor >= 0; }

    // Sends one message ("READY=1\nSTATUS=Running"). False when it cannot be delivered.
    bool Send(std::string_view message) const;

    // The system error of the last failure (0 after success).
    int LastError() const { return Error; }

private:
    void Open(const std::string& socketName);

    int Descriptor = -1;
    std::string Address; // the sockaddr_un bytes
    mutable int Error = 0;
};
