// A point database held in memory for the walks of the commands, which
// fails at a chosen read attempt (with a read error, or a failed write-back
// of the records rewritten before), or whose write-back fails.
#pragma once

#include <utility>
#include <vector>

#include "jobdata/point_walk.h"

namespace testjob {

class MemoryRecordSource : public RecordSource {
public:
    // failAt: the read attempt that fails (1 = the first), 0 for none.
    explicit MemoryRecordSource(std::vector<PointRecord> records, int failAt = 0,
                                ReadOutcome failure = ReadOutcome::Error)
        : records_(std::move(records)), failAt_(failAt), failure_(failure) {}

    ReadOutcome readNext(PointRecord& record) override {
        if (++reads_ == failAt_) return failure_;
        if (pos_ >= records_.size()) return ReadOutcome::End;
        record = records_[pos_++];
        return ReadOutcome::Record;
    }
    void rewriteCurrent(const PointRecord& record) override {
        records_[pos_ - 1] = record;
        ++rewrites_;
    }
    void rewind() override { pos_ = 0; }
    bool writeBack() override {
        ++writeBacks_;
        return !writeBackFails_;
    }

    std::vector<PointRecord> records_;
    int rewrites_ = 0;
    int writeBacks_ = 0;
    bool writeBackFails_ = false;

private:
    int failAt_;
    ReadOutcome failure_;
    int reads_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace testjob
