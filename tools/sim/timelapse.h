// The run's timelapse: the preview's view with its caption, a picture every few game minutes,
// drawn on a thread of its own while the run goes on, streamed to the native encoder and written
// as an animated WebP under a temporary name, renamed when complete.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "file_write.h"
#include "image.h"

namespace sim {

// The timelapse's picture size for previews of `width` x `height`: the same, shrunk to fit
// 480 x 270 with its shape kept, so the file stays small.
void TimelapseSize(int width, int height, int* outWidth, int* outHeight);

// The frame of the run at which picture `n` is taken: one every 60 / perHour game minutes of the
// run's time, the first at frame 0.
long TimelapseFrame(long n, int perHour, int fps);

class Timelapse {
public:
    Timelapse() = default;
    ~Timelapse();
    Timelapse(const Timelapse&) = delete;
    Timelapse& operator=(const Timelapse&) = delete;

    // Starts the encoder `program` for pictures of `width` x `height`, lossy at `quality` (1 to 100)
    // or lossless (0); false with a reason.
    bool Start(const std::string& program, const std::string& path, int width, int height, int perHour, int quality,
               std::string* error);
    // Has the next picture drawn by `draw` on the timelapse's thread and handed to the encoder, in
    // the order given; `draw` must only read what stays unchanged for the rest of the run. False
    // once the encoder has failed.
    bool Add(std::function<Image()> draw, std::string* error);
    // Ends the stream, waits for the encoder and renames the file into place.
    bool Finish(std::string* error);
    int pictures() const { return pictures_; }

private:
    void Drawer();
    void Stop();

    common::AtomicFile out_;
    std::string program_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    int width_ = 0, height_ = 0;
    int pictures_ = 0;

    std::thread drawer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<Image()>> queue_;
    bool closing_ = false;
    std::atomic<bool> failed_{false};
};

}  // namespace sim
