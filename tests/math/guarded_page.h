// One readable and writable page between two unmapped ones, for arguments placed at the very
// start or end of mapped memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

class GuardedPage {
  public:
    GuardedPage() {
        size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* p =
            mmap(nullptr, 3 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<unsigned char*>(p);
        mprotect(base_, size_, PROT_NONE);
        mprotect(base_ + 2 * size_, size_, PROT_NONE);
    }
    ~GuardedPage() {
        if (base_ != nullptr) munmap(base_, 3 * size_);
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    bool ok() const { return base_ != nullptr; }
    unsigned char* Start() const { return base_ + size_; }
    // The address `bytes` before the end of the page.
    unsigned char* End(size_t bytes) const { return base_ + 2 * size_ - bytes; }

  private:
    unsigned char* base_ = nullptr;
    size_t size_ = 0;
};
