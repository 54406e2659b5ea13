/*
 * Implements the packed file time, per-thread zlib coding of single chunks and the pool that runs
 * one batch of chunk jobs. Each ChunkCodec sets up its deflate and inflate streams on first use
 * and resets them for every later chunk. ChunkWorkers gives every slot its own codec, with slot 0
 * for the calling thread. Run publishes the batch under the mutex and bumps the generation to wake
 * the workers. It then works on slot 0 itself and waits until every job is finished. Jobs are
 * claimed through the shared index next_, so each job is coded exactly once.
 */
#include "backup/chunk_codec.h"

#include <QDate>
#include <QTime>

#include <algorithm>

namespace tovana {

quint32 PackFileTime(const QDateTime& dateTime) {
    QDateTime local = dateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Invalid dates and dates before 1980 give 1980-01-01 00:00:00: date field 0 << 9 | 1 << 5 |
    // 1, time field 0.
    if (!date.isValid() || date.year() < 1980)
        return (1u << 5 | 1u) << 16;
    // A year field of 127 is 2107, the largest the seven bits can hold.
    if (date.year() > 2107)
        return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
    const quint32 d = static_cast<quint32>((date.year() - 1980) << 9 | date.month() << 5 | date.day());
    // Seconds are halved, so 13:45:37 packs as 13 << 11 | 45 << 5 | 18 and unpacks as 13:45:36.
    const quint32 t = static_cast<quint32>(time.hour() << 11 | time.minute() << 5 | time.second() / 2);
    return d << 16 | t;
}

QDateTime UnpackFileTime(quint32 packed) {
    const quint32 d = packed >> 16;
    const quint32 t = packed & 0xFFFF;
    const QDate date(static_cast<int>(1980 + (d >> 9)), static_cast<int>((d >> 5) & 15),
                     static_cast<int>(d & 31));
    const QTime time(static_cast<int>(t >> 11), static_cast<int>((t >> 5) & 63),
                     static_cast<int>((t & 31) * 2));
    // A month or day field of 0, or an hour above 23, fails the check and gives an invalid
    // QDateTime.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

ChunkCodec::ChunkCodec(int level) : level_(level) {}

ChunkCodec::~ChunkCodec() {
    if (deflateReady_)
        deflateEnd(&deflate_);
    if (inflateReady_)
        inflateEnd(&inflate_);
}

void ChunkCodec::Compress(ChunkJob& job) {
    job.ok = true;
    int rc = Z_OK;
    if (!deflateReady_) {
        rc = deflateInit2(&deflate_, level_, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        // A failed init leaves deflateReady_ false, so the next chunk tries init again and the
        // destructor ends only streams that were set up.
        deflateReady_ = rc == Z_OK;
    } else {
        rc = deflateReset(&deflate_);
    }
    if (rc != Z_OK) {
        job.ok = false;
        return;
    }
    // The output buffer is capped at kChunkSize. A short input can still come back longer: 100
    // incompressible bytes become a stream of about 111 bytes, which fits and is written with
    // length 111.
    job.output.resize(kChunkSize);
    deflate_.next_in = reinterpret_cast<Bytef*>(job.input.data());
    deflate_.avail_in = static_cast<uInt>(job.input.size());
    deflate_.next_out = reinterpret_cast<Bytef*>(job.output.data());
    deflate_.avail_out = kChunkSize;
    rc = deflate(&deflate_, Z_FINISH);
    if (rc == Z_STREAM_END) {
        const int size = kChunkSize - static_cast<int>(deflate_.avail_out);
        job.output.resize(size);
        job.length = size;
    } else if (rc == Z_OK || rc == Z_BUF_ERROR) {
        // The finished stream does not fit: the chunk is stored as it is.
        job.output = job.input;
        job.length = -static_cast<qint32>(job.input.size());
    } else {
        job.ok = false;
    }
}

void ChunkCodec::Inflate(ChunkJob& job) {
    job.ok = true;
    // A stored chunk never touches zlib, so a stream that failed to initialise does not affect it.
    if (job.length < 0) {
        job.output = job.input;
        return;
    }
    int rc = Z_OK;
    if (!inflateReady_) {
        rc = inflateInit2(&inflate_, 15);
        inflateReady_ = rc == Z_OK;
    } else {
        rc = inflateReset(&inflate_);
    }
    if (rc != Z_OK) {
        job.ok = false;
        return;
    }
    job.output.resize(kChunkSize);
    inflate_.next_in = reinterpret_cast<Bytef*>(job.input.data());
    inflate_.avail_in = static_cast<uInt>(job.input.size());
    inflate_.next_out = reinterpret_cast<Bytef*>(job.output.data());
    inflate_.avail_out = kChunkSize;
    rc = inflate(&inflate_, Z_FINISH);
    // Anything but one complete stream filling the chunk exactly (a damaged stream, a stream
    // that would inflate past kChunkSize, one that needs a dictionary, bytes after the
    // stream's end) is an error.
    if (rc != Z_STREAM_END || inflate_.avail_in != 0) {
        job.ok = false;
        job.output.clear();
        return;
    }
    job.output.resize(kChunkSize - static_cast<int>(inflate_.avail_out));
}

ChunkWorkers::ChunkWorkers(int threads, int level) {
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, 64);
    for (int i = 0; i < threads; ++i)
        codecs_.push_back(std::make_unique<ChunkCodec>(level));
    // Workers start at slot 1 because slot 0 runs on the caller, so no two threads share a
    // z_stream.
    for (int i = 1; i < threads; ++i)
        threads_.emplace_back([this, i] { WorkerLoop(i); });
}

ChunkWorkers::~ChunkWorkers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ChunkWorkers::Run(std::vector<ChunkJob>& jobs, bool compress) {
    if (jobs.empty())
        return;
    // With one job or no workers the batch runs inline and needs no locking.
    if (threads_.empty() || jobs.size() == 1) {
        for (ChunkJob& job : jobs)
            compress ? codecs_[0]->Compress(job) : codecs_[0]->Inflate(job);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_ = &jobs;
        compress_ = compress;
        next_ = 0;
        finished_ = 0;
        // Each worker compares the generation with the last one it saw, so it joins each batch
        // once instead of waiting on a flag that must be reset.
        ++generation_;
    }
    wake_.notify_all();
    Work(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_ == jobs.size() && busy_ == 0; });
    // A worker that wakes late finds jobs_ null in Work and goes back to waiting, so it never
    // touches the caller's vector after Run returns.
    jobs_ = nullptr;
}

void ChunkWorkers::WorkerLoop(int slot) {
    quint64 seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_)
                return;
            seen = generation_;
        }
        Work(slot);
    }
}

void ChunkWorkers::Work(int slot) {
    ChunkCodec& codec = *codecs_[static_cast<size_t>(slot)];
    for (;;) {
        ChunkJob* job = nullptr;
        bool compress = true;
        {
            std::lock_guard lock(mutex_);
            if (jobs_ == nullptr || next_ >= jobs_->size())
                return;
            // The pointer stays valid because the vector is not resized while Run is waiting.
            job = &(*jobs_)[next_++];
            compress = compress_;
            ++busy_;
        }
        compress ? codec.Compress(*job) : codec.Inflate(*job);
        {
            std::lock_guard lock(mutex_);
            --busy_;
            ++finished_;
        }
        // The notification happens outside the lock, and Run's wait re-checks its condition under
        // the mutex.
        done_.notify_all();
    }
}

}  // namespace tovana
