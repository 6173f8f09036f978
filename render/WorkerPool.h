// A fixed set of worker threads that run the tasks of one job at a time,
// made once and reused for every frame. The thread that runs a job works on
// it too, so a pool without workers runs every task on the caller.
#ifndef RENDER_WORKER_POOL_H
#define RENDER_WORKER_POOL_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace render {

class WorkerPool {
public:
    // Task i of a job: called once for each i in 0..count-1, on any thread.
    // `slot` names the thread, 0 for the caller and 1..Workers() for the
    // workers, so a task may use memory of that thread's own.
    using Task = void (*)(void* context, int index, int slot);

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Stops the current workers and starts `count` new ones; fewer when the
    // system will not start more. Not while a job runs.
    void Resize(int count);
    int Workers() const { return static_cast<int>(threads_.size()); }

    // Runs every task of the job and returns when all are done; tasks are
    // taken in order by whichever thread is free. Everything the tasks wrote
    // is visible to the caller afterwards. One job at a time.
    void Run(int count, Task task, void* context);

private:
    void Work(int slot, unsigned seen);
    // Takes tasks of the current job until none is left.
    void TakeTasks(int slot);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;  // a job was posted, or the workers must stop
    std::condition_variable idle_;  // the last worker left the job
    // Guarded by mutex_:
    unsigned generation_ = 0;  // counts the jobs posted
    bool stopping_ = false;
    Task task_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    // The next task to take; read and advanced without the lock.
    std::atomic<int> next_{0};
    // Workers not yet done with the current job: lowered under the lock, so
    // that a caller asleep on idle_ is woken, and read without it by a
    // caller still waiting awake.
    std::atomic<int> busy_{0};
};

}  // namespace render

#endif
