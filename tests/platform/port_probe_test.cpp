/*
 * Checks the port probe against a real loopback socket as it goes from bound to listening to
 * closed, and against numbers that are not ports.
 */
#include "platform/port_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantry;

TEST(PortProbe, OpenOnlyWhileSomethingListensOnLoopback) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The address was bound with port 0, so the kernel chose a free one; getsockname reads it
    // back.
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    EXPECT_FALSE(isPortOpen(port));  // bound, not yet listening
    ASSERT_EQ(::listen(fd, 4), 0);
    EXPECT_TRUE(isPortOpen(port));
    ::close(fd);
    EXPECT_FALSE(isPortOpen(port));
}

TEST(PortProbe, NumbersOutsideThePortRangeAreNeverOpen) {
    // Cut to 16 bits, 70000 would become 4464, a valid port, so the range must be checked before
    // any narrowing.
    for (long long port : {-1LL, 65536LL, 70000LL, 1LL << 40}) EXPECT_FALSE(isPortOpen(port));
}
