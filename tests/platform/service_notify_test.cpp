/*
 * Sends messages through CServiceNotify to a CDatagramSink bound to the same name. For both a
 * filesystem path and an '@'-prefixed abstract name, the test checks that the message arrives byte
 * for byte. It also checks that names which cannot be a socket address, or a path no socket is
 * bound to, make Send return false.
 */
#include "service_notify.h"

#include "datagram_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

TEST(ServiceNotify, DeliversToPathAndAbstractSockets) {
    // The process id keeps the socket names unique, so concurrent test runs cannot bind or read
    // each other's sockets.
    const std::string path = "/tmp/qx_notify_test_" + std::to_string(getpid());
    const std::string abstractName = "@qx_notify_test_" + std::to_string(getpid());
    for (const std::string& name : {path, abstractName}) {
        qx_test::CDatagramSink manager(name);
        ASSERT_TRUE(manager.IsValid()) << name;
        CServiceNotify notify(name);
        ASSERT_TRUE(notify.IsValid()) << name;
        EXPECT_TRUE(notify.Send("READY=1\nSTATUS=Running"));
        EXPECT_EQ(manager.Next(5000), "READY=1\nSTATUS=Running") << name;
    }
}

TEST(ServiceNotify, RefusesNamesThatAreNoAddress) {
    // The 200-character name is longer than a Unix socket address can hold.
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
