#pragma once

#include <unistd.h>

#include <utility>

// Owns one open file descriptor and closes it when it goes: the one owner class for a
// descriptor in the tree, for files, directories and pipes alike. A negative number owns
// nothing.
class CDescriptor {
public:
    CDescriptor() = default;
    explicit CDescriptor(int fd) : Fd(fd) {}
    ~CDescriptor() { Reset(); }
    CDescriptor(CDescriptor&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    CDescriptor& operator=(CDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            Fd = std::exchange(other.Fd, -1);
        }
        return *this;
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;

    // Closes what it owns and owns `fd` instead.
    void Reset(int fd = -1) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = fd;
    }
    // Gives the descriptor up to the caller, who closes it.
    int Release() { return std::exchange(Fd, -1); }
    int Get() const { return Fd; }
    bool IsValid() const { return Fd >= 0; }

private:
    int Fd = -1;
};
