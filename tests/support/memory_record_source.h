// A point database held in memory for the walks of the commands, which
// fails at a chosen read attempt.
#pragma once

#include <utility>
#include <vector>

#include "jobdata/point_walk.h"

namespace testjob {

class MemoryRecordSource : public RecordSource {
public:
    // failAt: the read attempt that fails (1 = the first), 0 for none.
    explicit MemoryRecordSource(std::vector<PointRecord> records, int failAt = 0)
        : records_(std::move(records)), failAt_(failAt) {}

    ReadOutcome readNext(PointRecord& record) override {
        if (++reads_ == failAt_) return ReadOutcome::Error;
        if (pos_ >= records_.size()) return ReadOutcome::End;
        record = records_[pos_++];
        return ReadOutcome::Record;
    }
    void rewriteCurrent(const PointRecord& record) override {
        records_[pos_ - 1] = record;
        ++rewrites_;
    }
    void rewind() override { pos_ = 0; }

    std::vector<PointRecord> records_;
    int rewrites_ = 0;

private:
    int failAt_;
    int reads_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace testjob
