// Record text made in parts while the file is read (see record_text_stream.h).
#include "svjob/record_text_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "jobdata/parallel_parts.h"
#include "svjob/database_stream.h"

namespace svjob {
namespace {

// Pieces read ahead of the one written where several parts make text:
// 630 KB of records and their text.
constexpr std::size_t SLOTS_FOR_PARTS = 8;

// A slot goes Empty -> Read (its records in) -> Making (taken by one part)
// -> Made (its text ready) -> Empty once its text is written.
enum SlotState : int { EMPTY, READ, MAKING, MADE };

struct Slot {
    std::atomic<int> state{EMPTY};
    std::size_t records = 0;   // set before Read
    std::size_t textSize = 0;  // set before Made
};

class TextPipeline {
public:
    TextPipeline(std::size_t slots, std::size_t recordRoom, const PutRecordsText& put)
        : slotCount_(slots),
          recordRoom_(recordRoom),
          put_(put),
          records_(slots * STREAM_RECORDS),
          // Not value-initialised: a page is touched when text lands on it.
          text_(new char[slots * STREAM_RECORDS * recordRoom]),
          slots_(new Slot[slots]) {}

    // Reads pieces into the slots whose text was written, until none is
    // left or the file has ended.
    void readAhead(const ReadPiece& read) {
        while (!ended_ && read_.load() - written_.load() < slotCount_) {
            const std::size_t number = read_.load();
            Slot& slot = slots_[number % slotCount_];
            const std::size_t records = read(recordsOf(number % slotCount_));
            if (records < STREAM_RECORDS) ended_ = true;
            if (records == 0) break;
            slot.records = records;
            slot.state.store(READ, std::memory_order_release);
            read_.store(number + 1);
            wakeOne();
        }
    }

    // The calling thread's part: reads, writes each piece's text in order,
    // and makes what no other part has taken meanwhile.
    void readAndWrite(const ReadPiece& read, const TakeText& take) {
        struct EndsParts {
            TextPipeline& pipeline;
            ~EndsParts() { pipeline.finish(); }
        } endsParts{*this};
        for (;;) {
            readAhead(read);
            const std::size_t number = written_.load();
            if (number == read_.load()) return;
            Slot& slot = slots_[number % slotCount_];
            // Being made by another part: done within a piece's time, sooner
            // than a sleeping thread wakes, and meanwhile the next pieces
            // are made here. Now and then the core is offered to another
            // thread, in case it is that part's that lost its core.
            for (unsigned looks = 1; slot.state.load(std::memory_order_acquire) != MADE; ++looks) {
                if (!makeOne() && looks % 256 == 0) std::this_thread::yield();
            }
            take(std::string_view(textOf(number % slotCount_), slot.textSize));
            slot.state.store(EMPTY, std::memory_order_relaxed);
            written_.store(number + 1);
        }
    }

    // Another part: makes pieces while there are any, and waits for the
    // next until the calling thread is done.
    void makeUntilFinished() {
        for (;;) {
            if (makeOne()) continue;
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleepers_;
            wake_.wait(lock, [&] { return finished_ || anyRead(); });
            --sleepers_;
            if (finished_ && !anyRead()) return;
        }
    }

private:
    PointRecord* recordsOf(std::size_t slot) { return records_.data() + slot * STREAM_RECORDS; }
    char* textOf(std::size_t slot) { return text_.get() + slot * STREAM_RECORDS * recordRoom_; }

    // Makes the first piece not written that is read and not taken; false
    // when there is none.
    bool makeOne() {
        const std::size_t until = read_.load();
        for (std::size_t number = written_.load(); number < until; ++number) {
            const std::size_t index = number % slotCount_;
            Slot& slot = slots_[index];
            int expected = READ;
            if (!slot.state.compare_exchange_strong(expected, MAKING, std::memory_order_acq_rel)) {
                continue;
            }
            char* const at = textOf(index);
            slot.textSize =
                static_cast<std::size_t>(put_(at, {recordsOf(index), slot.records}) - at);
            slot.state.store(MADE, std::memory_order_release);
            return true;
        }
        return false;
    }

    bool anyRead() const {
        const std::size_t until = read_.load();
        for (std::size_t number = written_.load(); number < until; ++number) {
            if (slots_[number % slotCount_].state.load() == READ) return true;
        }
        return false;
    }

    // A part that waits is woken for a piece read; the lock taken first, so
    // that a part between its test and its wait is not missed.
    void wakeOne() {
        if (sleepers_.load() == 0) return;
        { const std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_one();
    }

    void finish() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
    }

    const std::size_t slotCount_;
    const std::size_t recordRoom_;
    const PutRecordsText& put_;
    std::vector<PointRecord> records_;
    std::unique_ptr<char[]> text_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::size_t> read_{0};     // pieces read so far
    std::atomic<std::size_t> written_{0};  // pieces whose text was taken
    bool ended_ = false;                   // the calling thread's own
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
    bool finished_ = false;  // under mutex_
};

}  // namespace

void streamRecordText(std::size_t parts, std::size_t recordRoom, const ReadPiece& read,
                      const PutRecordsText& put, const TakeText& take) {
    parts = std::max<std::size_t>(1, parts);
    // One thread reads, makes and writes a piece at a time.
    TextPipeline pipeline(parts > 1 ? SLOTS_FOR_PARTS : 1, recordRoom, put);
    // The first pieces are read before the parts' threads start, so that
    // each finds one to make.
    pipeline.readAhead(read);
    // One item per part; the first is the calling thread's.
    runParts(parts, parts, [&](std::size_t part, std::size_t, std::size_t) {
        if (part == 0) {
            pipeline.readAndWrite(read, take);
        } else {
            pipeline.makeUntilFinished();
        }
    });
}

}  // namespace svjob
