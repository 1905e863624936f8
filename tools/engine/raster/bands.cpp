// A few threads kept waiting for bands; the caller draws bands too. The rows are cut into more
// bands than threads, taken in turn, so that a thread with the sky's emptier rows takes more.
#include "bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

namespace {

class Pool {
public:
    void Resize(int threads) {
        Stop();
        threads_ = threads;
        // Each worker starts from the rounds run so far (no round runs meanwhile): it takes the
        // next one, however late it first waits.
        for (int i = 1; i < threads; i++) workers_.emplace_back([this, seen = round_] { Work(seen); });
    }
    int threads() const { return threads_; }
    void Run(int rows, const std::function<void(int, int)>& band) {
        if (threads_ <= 1 || rows < 2 * threads_) {
            band(0, rows);
            return;
        }
        std::lock_guard<std::mutex> one(running_);  // one picture's bands at a time
        {
            std::lock_guard<std::mutex> lock(mutex_);
            band_ = &band;
            rows_ = rows;
            bandRows_ = std::max(4, (rows + threads_ * 3 - 1) / (threads_ * 3));
            next_ = 0;
            pending_ = threads_ - 1;
            round_++;
        }
        wake_.notify_all();
        Slices(band);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        band_ = nullptr;
    }
    ~Pool() { Stop(); }

private:
    void Slices(const std::function<void(int, int)>& band) {
        for (;;) {
            int y0 = next_.fetch_add(bandRows_);
            if (y0 >= rows_) return;
            band(y0, std::min(rows_, y0 + bandRows_));
        }
    }
    void Work(long seen) {
        for (;;) {
            const std::function<void(int, int)>* band;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
                if (stopping_) return;
                seen = round_;
                band = band_;
            }
            Slices(*band);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_all();
        }
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
        stopping_ = false;
        threads_ = 1;
    }

    int threads_ = 1;
    std::vector<std::thread> workers_;
    std::mutex mutex_, running_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)>* band_ = nullptr;
    int rows_ = 0, bandRows_ = 1;
    std::atomic<int> next_{0};
    int pending_ = 0;
    long round_ = 0;
    bool stopping_ = false;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void SetBandThreads(int threads) { ThePool().Resize(std::max(1, std::min(16, threads))); }

int BandThreads() { return ThePool().threads(); }

void ForBands(int rows, const std::function<void(int, int)>& band) { ThePool().Run(rows, band); }

}  // namespace sim
