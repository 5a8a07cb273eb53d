/*
 * Builds a Unix datagram socket and the raw sockaddr_un bytes for the notify address once, at
 * construction; Send then reuses both for each message. A failed Open leaves the descriptor at -1
 * and its errno in Error, which Send keeps reporting.
 */
#include "service_notify.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

CServiceNotify::CServiceNotify() {
    const char* name = std::getenv("NOTIFY_SOCKET");
    Open(name ? std::string(name) : std::string());
}

CServiceNotify::CServiceNotify(std::string socketName) {
    Open(socketName);
}

CServiceNotify::~CServiceNotify() {
    if (Descriptor >= 0)
        close(Descriptor);
}

bool CServiceNotify::IsRequested() {
    return std::getenv("NOTIFY_SOCKET") != nullptr;
}

void CServiceNotify::Open(const std::string& socketName) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Only absolute paths and abstract names are addresses; anything else is refused rather
    // than resolved against whatever the working directory happens to be.
    if (socketName.size() < 2 || (socketName[0] != '/' && socketName[0] != '@') ||
        socketName.size() > sizeof address.sun_path ||
        (socketName[0] == '/' && socketName.size() == sizeof address.sun_path)) {
        // A path needs room for its terminating NUL, so it must be at least one byte shorter than
        // sun_path; an abstract name may fill sun_path entirely.
        Error = EINVAL;
        return;
    }
    std::memcpy(address.sun_path, socketName.data(), socketName.size());
    std::size_t length = offsetof(sockaddr_un, sun_path) + socketName.size();
    // For "@name" the '@' becomes the leading NUL of an abstract address, and the length counts no
    // terminator. A path such as "/run/x" counts its NUL, so its length is the offset plus 7.
    if (socketName[0] == '@')
        address.sun_path[0] = '\0';
    else
        ++length; // the terminating NUL of a path
    Descriptor = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (Descriptor < 0) {
        Error = errno;
        return;
    }
    Address.assign(reinterpret_cast<const char*>(&address), length);
}

bool CServiceNotify::Send(std::string_view message) const {
    if (Descriptor < 0) {
        Error = Error ? Error : EBADF;
        return false;
    }
    // MSG_NOSIGNAL keeps a vanished receiver from raising SIGPIPE; success means the whole
    // datagram went out.
    const ssize_t sent = sendto(Descriptor, message.data(), message.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(Address.data()),
                                static_cast<socklen_t>(Address.size()));
    Error = sent < 0 ? errno : 0;
    return sent == static_cast<ssize_t>(message.size());
}
