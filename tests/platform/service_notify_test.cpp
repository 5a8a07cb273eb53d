#include "service_notify.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A datagram socket bound to `name` (a path, or '@' and an abstract name), as the manager
// binds its notification socket.
int BindDatagramSocket(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, name.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (name[0] == '@')
        address.sun_path[0] = '\0';
    else
        ++length;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string Receive(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1)
        return "<nothing>";
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    return got < 0 ? "<error>" : std::string(buffer, static_cast<std::size_t>(got));
}

} // namespace

TEST(ServiceNotify, DeliversToPathAndAbstractSockets) {
    const std::string path = "/tmp/qx_notify_test_" + std::to_string(getpid());
    const std::string abstractName = "@qx_notify_test_" + std::to_string(getpid());
    for (const std::string& name : {path, abstractName}) {
        const int fd = BindDatagramSocket(name);
        ASSERT_GE(fd, 0) << name;
        CServiceNotify notify(name);
        ASSERT_TRUE(notify.IsValid()) << name;
        EXPECT_TRUE(notify.Send("READY=1\nSTATUS=Running"));
        EXPECT_EQ(Receive(fd), "READY=1\nSTATUS=Running") << name;
        close(fd);
    }
    unlink(path.c_str());
}

TEST(ServiceNotify, RefusesNamesThatAreNoAddress) {
    for (const std::string& name :
         std::initializer_list<std::string>{"", "@", "relative/socket", std::string(200, '/')}) {
        CServiceNotify notify(name);
        EXPECT_FALSE(notify.IsValid()) << name;
        EXPECT_FALSE(notify.Send("READY=1"));
    }
    CServiceNotify nobodyListens("/tmp/qx_notify_nobody_" + std::to_string(getpid()));
    EXPECT_FALSE(nobodyListens.Send("READY=1"));
    EXPECT_NE(nobodyListens.LastError(), 0);
}
