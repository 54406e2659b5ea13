#pragma once
// The pieces of the backup archive that do not depend on files: the chunk size, the
// block marker, the packed file time, one zlib stream per chunk, and the small worker
// pool that compresses or inflates the chunks of one batch side by side.
#include <QByteArray>
#include <QDateTime>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

namespace tovana {

// Every chunk carries this many bytes of the file, the last one the rest.
inline constexpr int kChunkSize = 16384;
// The four bytes that open every data block: "EC2" and a zero byte.
inline constexpr char kBlockMarker[4] = {'E', 'C', '2', '\0'};

// A local date-time in the packed file-system form: date in the high 16 bits
// ((year - 1980) << 9 | month << 5 | day), time in the low 16 bits
// (hour << 11 | minute << 5 | second / 2). Dates before 1980 pack as 1980-01-01 0:00:00,
// dates after 2107 as 2107-12-31 23:59:58.
quint32 PackFileTime(const QDateTime& dateTime);
// The local date-time of a packed value; invalid when the fields are not a date-time.
QDateTime UnpackFileTime(quint32 packed);

// One piece of work: a chunk to compress (backup) or a stored chunk to inflate (restore).
struct ChunkJob {
    QByteArray input;   // backup: up to kChunkSize file bytes; restore: the chunk's payload
    qint32 length = 0;  // backup: the length field to write; restore: the length field read
    QByteArray output;  // backup: the payload to write; restore: the file bytes
    bool ok = true;     // false when zlib reported an error
};

// The zlib streams of one thread, reset (not re-created) for every chunk; a reset stream
// behaves exactly like a fresh one, so the output does not depend on the thread.
class ChunkCodec {
  public:
    explicit ChunkCodec(int level);
    ~ChunkCodec();
    ChunkCodec(const ChunkCodec&) = delete;
    ChunkCodec& operator=(const ChunkCodec&) = delete;

    // Compresses job.input into one complete zlib stream (15-bit window, memory level 8,
    // default strategy) in one call into a kChunkSize output buffer. When the finished
    // stream fits, length is its size and output the stream; otherwise length is minus the
    // input size and output the input unchanged. ok is false on a zlib error.
    void Compress(ChunkJob& job);
    // Inflates a chunk as read: a positive length is one zlib stream that must end within
    // kChunkSize bytes of output; a negative length is the bytes as they are.
    void Inflate(ChunkJob& job);

  private:
    int level_;
    z_stream deflate_{};
    z_stream inflate_{};
    bool deflateReady_ = false;
    bool inflateReady_ = false;
};

// Runs the jobs of one batch on the calling thread plus (threads - 1) workers. Each job
// is independent; the caller consumes the results in job order afterwards, so the outcome
// is the same as a single-threaded run.
class ChunkWorkers {
  public:
    // threads <= 0: one per processor.
    ChunkWorkers(int threads, int level);
    ~ChunkWorkers();
    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    int threadCount() const { return static_cast<int>(codecs_.size()); }
    // Compresses (compress = true) or inflates every job of the batch.
    void Run(std::vector<ChunkJob>& jobs, bool compress);

  private:
    void WorkerLoop(int slot);
    void Work(int slot);

    std::vector<std::unique_ptr<ChunkCodec>> codecs_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<ChunkJob>* jobs_ = nullptr;
    bool compress_ = true;
    size_t next_ = 0;
    size_t finished_ = 0;
    quint64 generation_ = 0;
    int busy_ = 0;
    bool stop_ = false;
};

}  // namespace tovana
