#pragma once

// A datagram socket that a test binds at a name of its own and reads, playing the service
// manager's notification socket or the system log.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qx_test {

// A datagram socket bound to a path, or to an abstract name written as '@' and the name, as
// the service manager binds its notification socket; not valid when it cannot be bound.
class CDatagramSink {
public:
    explicit CDatagramSink(std::string path) : Path(std::move(path)) {
        Descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t size = Path.copy(address.sun_path, sizeof address.sun_path - 1);
        socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
        if (IsAbstract())
            address.sun_path[0] = '\0';
        else
            ++length; // the path's terminator
        if (bind(Descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            close(Descriptor);
            Descriptor = -1;
        }
    }
    ~CDatagramSink() {
        if (Descriptor >= 0)
            close(Descriptor);
        if (!IsAbstract())
            unlink(Path.c_str());
    }
    CDatagramSink(const CDatagramSink&) = delete;
    CDatagramSink& operator=(const CDatagramSink&) = delete;

    bool IsValid() const { return Descriptor >= 0; }
    // The next datagram, or "<none>" when none comes within `timeoutMs`.
    std::string Next(int timeoutMs = 10000) {
        pollfd p{Descriptor, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1)
            return "<none>";
        char buffer[4096];
        const ssize_t got = recv(Descriptor, buffer, sizeof buffer, 0);
        if (got < 0)
            return "<none>";
        Received.emplace_back(buffer, static_cast<std::size_t>(got));
        return Received.back();
    }
    // The next datagram that holds `text`, skipping others; "<none>" if none comes within
    // `timeoutMs`.
    std::string NextHolding(const std::string& text, int timeoutMs = 10000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            std::string record = Next(static_cast<int>(std::max<long long>(left.count(), 0)));
            if (record == "<none>" || record.find(text) != std::string::npos)
                return record;
        }
    }
    const std::string Path;
    // Every datagram read so far, in order.
    std::vector<std::string> Received;

private:
    bool IsAbstract() const { return !Path.empty() && Path[0] == '@'; }
    int Descriptor = -1;
};

} // namespace qx_test
