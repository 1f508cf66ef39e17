// A queue of bytes taken from its front without moving what stays behind:
// the line's queue and its wire, which take a few characters at a time from
// the front of up to 64 KiB.  What was taken is given back to the buffer
// once it is the larger part (or all of it), so a queue costs its bytes once.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

class ByteQueue {
public:
    bool empty() const { return head_ == buf_.size(); }
    size_t size() const { return buf_.size() - head_; }
    // The bytes in the queue, front first.
    char *data() { return buf_.data() + head_; }
    const char *data() const { return buf_.data() + head_; }
    void append(const char *p, size_t n) { buf_.append(p, n); }
    // Takes n bytes (at most its size) from the front.
    void consume(size_t n)
    {
        head_ += n < size() ? n : size();
        if (head_ == buf_.size()) {
            buf_.clear();
            head_ = 0;
        } else if (head_ >= 4096 && head_ * 2 >= buf_.size()) {
            buf_.erase(0, head_);
            head_ = 0;
        }
    }
    // Puts n bytes back in front.
    void prepend(const char *p, size_t n)
    {
        if (head_ >= n) {
            head_ -= n;
            memmove(buf_.data() + head_, p, n);
            return;
        }
        std::string rest(p, n);
        rest.append(data(), size());
        buf_.swap(rest);
        head_ = 0;
    }
    // Keeps the first n bytes.
    void truncate(size_t n)
    {
        if (n < size())
            buf_.resize(head_ + n);
    }
    void clear()
    {
        buf_.clear();
        head_ = 0;
    }

private:
    std::string buf_;
    size_t head_ = 0;
};
