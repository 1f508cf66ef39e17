// The one write-all helper: everything arrives through short writes of a
// full non-blocking pipe and through interrupted writes of a full blocking
// one, and a pipe nobody empties ends the wait with EAGAIN.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/write_all.h"
#include "tests/platform/interrupter.h"

namespace {

// A pipe whose write end never blocks.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe()
    {
        int p[2];
        if (pipe(p) == 0) {
            read_end = p[0];
            write_end = p[1];
            fcntl(write_end, F_SETFL, fcntl(write_end, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pipe()
    {
        close(read_end);
        if (write_end >= 0)
            close(write_end);
    }
};

TEST(WriteAll, AFullNonBlockingDescriptorGetsEverythingInOrder)
{
    Pipe p;
    ASSERT_GE(p.read_end, 0);
    std::string data;
    for (int i = 0; i < 1 << 20; i++)
        data += static_cast<char>(i * 31 + i / 251);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(p.read_end, buf, sizeof buf)) > 0) {
            got.append(buf, static_cast<size_t>(n));
            usleep(50);  // slower than the writer: the pipe fills again and again
        }
    });
    EXPECT_EQ(write_all(p.write_end, data.data(), data.size()), 0);
    close(p.write_end);
    p.write_end = -1;
    reader.join();
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size();
}

TEST(WriteAll, AnInterruptedWriteIsTakenUpAgain)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);  // blocking: a full pipe holds the writer in write
    std::string data;
    for (int i = 0; i < 1 << 19; i++)
        data += static_cast<char>(i * 31 + i / 251);
    std::string got;
    // The reader starts late: until then the writer waits for room and is
    // interrupted again and again.
    std::thread reader([&] {
        usleep(300000);
        char buf[4096];
        ssize_t n;
        while ((n = read(p[0], buf, sizeof buf)) > 0) {
            got.append(buf, static_cast<size_t>(n));
            usleep(50);
        }
    });
    int rc;
    int caught;
    {
        Interrupter interrupter;
        rc = write_all(p[1], data.data(), data.size());
        caught = interrupter.caught();
    }
    close(p[1]);
    reader.join();
    close(p[0]);
    EXPECT_GT(caught, 0);
    EXPECT_EQ(rc, 0) << "errno " << errno;
    EXPECT_TRUE(got == data) << got.size() << " of " << data.size();
}

TEST(WriteAll, ADescriptorThatStaysFullOrFailsIsReported)
{
    Pipe p;
    ASSERT_GE(p.read_end, 0);
    std::string data(1 << 20, 'x');
    errno = 0;
    EXPECT_EQ(write_all(p.write_end, data.data(), data.size(), 100), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(write_all(-1, "a", 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(write_all(p.write_end, "", 0), 0);
}

}  // namespace
