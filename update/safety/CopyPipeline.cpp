#include "update/safety/CopyPipeline.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

namespace update::safety {

namespace {

// What the threads of one run share. Block i lies in the buffer i % slots; counts[0] blocks
// are filled, counts[s + 1] have been through stage s. A buffer is filled again once its block
// has been through the last stage.
class Progress {
public:
    Progress(std::size_t stages, std::size_t slots) : counts_(stages + 1, 0), slots_(slots) {}

    // Waits until stage s (0: the filling) may take block i. False when the run stops, or the
    // stage has seen the last block.
    bool await(std::size_t s, std::size_t i) {
        std::unique_lock lock(mutex_);
        if (s == 0) {
            changed_.wait(lock, [&] { return failure_ || counts_.back() + slots_ > i; });
            return !failure_;
        }
        changed_.wait(lock, [&] { return failure_ || counts_[s - 1] > i || end_ == i; });
        return !failure_ && counts_[s - 1] > i;
    }

    // Block i has been through stage s (0: filled); through the last one, it holds bytes up
    // to through.
    void done(std::size_t s, std::size_t i, std::uint64_t through) {
        {
            const std::lock_guard lock(mutex_);
            counts_[s] = i + 1;
            if (s + 1 == counts_.size()) {
                through_ = through;
            }
        }
        changed_.notify_all();
    }

    // The file ends before block i.
    void end(std::size_t i) {
        {
            const std::lock_guard lock(mutex_);
            end_ = i;
        }
        changed_.notify_all();
    }

    // The first failure stops every stage.
    void fail(std::exception_ptr failure) {
        {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::move(failure);
            }
        }
        changed_.notify_all();
    }

    std::exception_ptr failure() {
        const std::lock_guard lock(mutex_);
        return failure_;
    }
    std::uint64_t through() {
        const std::lock_guard lock(mutex_);
        return through_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> counts_;
    std::size_t slots_;
    std::optional<std::size_t> end_;
    std::exception_ptr failure_;
    std::uint64_t through_ = 0;
};

// The stages' threads, stopped and joined however the run ends.
class StageThreads {
public:
    explicit StageThreads(Progress& progress) : progress_(progress) {}
    ~StageThreads() {
        if (!threads_.empty() && std::uncaught_exceptions() > 0) {
            progress_.fail(std::make_exception_ptr(std::runtime_error("stopped")));
        }
        join();
    }
    StageThreads(const StageThreads&) = delete;
    StageThreads& operator=(const StageThreads&) = delete;

    template <typename Work> void start(Work work) { threads_.emplace_back(std::move(work)); }
    void join() {
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

private:
    Progress& progress_;
    std::vector<std::thread> threads_;
};

} // namespace

void CopyPipeline::Buffer::operator()(char* data) const {
    std::free(data);
}

CopyPipeline::CopyPipeline(std::size_t slots, std::size_t bytes) : bytes_(bytes) {
    for (std::size_t i = 0; i < slots; ++i) {
        char* data = static_cast<char*>(std::aligned_alloc(kDirectAlignment, bytes));
        if (data == nullptr) {
            throw std::bad_alloc();
        }
        buffers_.emplace_back(data);
    }
}

CopyPipeline::~CopyPipeline() = default;

std::uint64_t CopyPipeline::run(const Fill& fill, const std::vector<Stage>& stages,
                                const Passed& passed) {
    const std::size_t slots = buffers_.size();
    std::vector<Block> blocks(slots);
    for (std::size_t k = 0; k < slots; ++k) {
        blocks[k].data = buffers_[k].get();
    }
    Progress progress(stages.size(), slots);
    std::uint64_t told = 0;
    const auto tell = [&] {
        if (const std::uint64_t through = progress.through(); passed && through != told) {
            told = through;
            passed(through);
        }
    };

    std::uint64_t bytes = 0;
    {
        StageThreads threads(progress);
        for (std::size_t s = 0; s < stages.size(); ++s) {
            threads.start([&, s] {
                for (std::size_t i = 0; progress.await(s + 1, i); ++i) {
                    Block& block = blocks[i % slots];
                    try {
                        stages[s](block);
                    } catch (...) {
                        progress.fail(std::current_exception());
                        return;
                    }
                    progress.done(s + 1, i, block.offset + block.size);
                }
            });
        }
        for (std::size_t i = 0; progress.await(0, i); ++i) {
            tell();
            Block& block = blocks[i % slots];
            block.offset = bytes;
            try {
                block.size = fill(block.offset, block.data, bytes_);
            } catch (...) {
                progress.fail(std::current_exception());
                break;
            }
            if (block.size == 0) {
                progress.end(i);
                break;
            }
            bytes += block.size;
            progress.done(0, i, bytes);
            if (block.size < bytes_) {
                progress.end(i + 1);
                break;
            }
        }
        threads.join();
    }
    if (const std::exception_ptr failure = progress.failure()) {
        std::rethrow_exception(failure);
    }
    tell();
    return bytes;
}

} // namespace update::safety
