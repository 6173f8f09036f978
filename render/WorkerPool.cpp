// The pool's hand-over: a job is posted under the lock with a new
// generation, each worker takes tasks through one atomic counter, and the
// caller sees the count of busy workers fall to 0 (or is woken by the last
// of them), and with it all their writes.
#include "render/WorkerPool.h"

#include <system_error>

namespace render {
namespace {

// Looks at the busy count, about a millisecond's worth, before the caller
// sleeps: a job's last tasks end within about one task's time, and being
// woken costs as long again.
const int AWAKE_CHECKS = 1 << 20;

}  // namespace

WorkerPool::~WorkerPool() {
    Resize(0);
}

void WorkerPool::Resize(int count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    stopping_ = false;
    try {
        threads_.reserve(static_cast<size_t>(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back(&WorkerPool::Work, this, i + 1, generation_);
        }
    } catch (const std::exception&) {
        // No more threads (or no memory for them): the ones started serve.
    }
}

void WorkerPool::Run(int count, Task task, void* context) {
    if (count <= 0) {
        return;
    }
    if (threads_.empty()) {
        for (int i = 0; i < count; ++i) {
            task(context, i, 0);
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        context_ = context;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        busy_.store(static_cast<int>(threads_.size()), std::memory_order_relaxed);
        ++generation_;
    }
    wake_.notify_all();
    TakeTasks(0);
    for (int check = 0; check < AWAKE_CHECKS; ++check) {
        if (busy_.load(std::memory_order_acquire) == 0) {
            return;
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return busy_.load(std::memory_order_acquire) == 0; });
}

void WorkerPool::TakeTasks(int slot) {
    for (;;) {
        const int index = next_.fetch_add(1, std::memory_order_relaxed);
        if (index >= count_) {
            return;
        }
        task_(context_, index, slot);
    }
}

// `seen` is the generation at the start, so a job posted before the thread
// first takes the lock is still its to join.
void WorkerPool::Work(int slot, unsigned seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) {
            return;
        }
        seen = generation_;
        lock.unlock();
        TakeTasks(slot);
        lock.lock();
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            idle_.notify_one();
        }
    }
}

}  // namespace render
