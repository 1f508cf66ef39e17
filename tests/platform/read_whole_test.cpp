// The one whole-file reader: a regular file arrives whole within its limit,
// anything else or anything larger is refused and named by errno, and an
// interrupted read is taken up again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/read_whole.h"
#include "tests/platform/interrupter.h"

namespace fs = std::filesystem;

namespace {

class ReadWhole : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        char pattern[] = "/tmp/read_whole.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes a file of the given content and opens it for reading.
    int file_of(const std::string &content)
    {
        fs::path p = dir / "f";
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
        return open(p.c_str(), O_RDONLY);
    }
};

// A pattern that shows a byte lost or repeated anywhere.
std::string pattern_of(size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; i++)
        s += static_cast<char>(i * 31 + i / 251);
    return s;
}

TEST_F(ReadWhole, RegularFilesArriveWholeWithinTheirLimit)
{
    struct Case {
        size_t size, limit;
        bool read;
    } cases[] = {
        {0, 0, true},
        {0, 10, true},
        {1, 1, true},
        {100, 99, false},
        {65536, 65536, true},
        {65537, 65536, false},
        {300001, SIZE_MAX, true},
        {300001, 300000, false},
    };
    for (const Case &c : cases) {
        std::string content = pattern_of(c.size);
        int fd = file_of(content);
        ASSERT_GE(fd, 0);
        std::string out = "stale";
        struct stat st {};
        errno = 0;
        int rc = read_whole(fd, out, c.limit, &st);
        close(fd);
        if (c.read) {
            EXPECT_EQ(rc, 0) << c.size << " bytes, limit " << c.limit;
            EXPECT_TRUE(out == content) << c.size << " bytes: " << out.size() << " read";
            EXPECT_EQ(static_cast<size_t>(st.st_size), c.size);
        } else {
            EXPECT_EQ(rc, -1) << c.size << " bytes, limit " << c.limit;
            EXPECT_EQ(errno, EFBIG);
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(ReadWhole, WhatIsNotARegularFileIsRefused)
{
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    int fifo = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    int directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fifo, 0);
    ASSERT_GE(directory, 0);
    for (int fd : {fifo, directory}) {
        std::string out = "stale";
        errno = 0;
        EXPECT_EQ(read_whole(fd, out, SIZE_MAX), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_TRUE(out.empty());
        close(fd);
    }
    std::string out;
    EXPECT_EQ(read_whole(-1, out, SIZE_MAX), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(ReadUpTo, AnInterruptedReadIsTakenUpAgain)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::string data = pattern_of(200000);
    // The writer starts late: until then the reader waits in read and is
    // interrupted again and again.
    std::thread writer([&] {
        usleep(300000);
        for (size_t at = 0; at < data.size(); at += 1000) {
            if (write(p[1], data.data() + at, std::min<size_t>(1000, data.size() - at)) < 0)
                break;
            usleep(100);
        }
        close(p[1]);
    });
    std::string got(data.size() + 10, '\0');
    long n;
    int caught;
    {
        Interrupter interrupter;
        n = read_up_to(p[0], got.data(), got.size());
        caught = interrupter.caught();
    }
    writer.join();
    close(p[0]);
    EXPECT_GT(caught, 0);
    ASSERT_EQ(n, static_cast<long>(data.size()));
    got.resize(static_cast<size_t>(n));
    EXPECT_TRUE(got == data);
}

}  // namespace
