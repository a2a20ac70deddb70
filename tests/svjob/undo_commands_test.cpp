// svjob changes, undo and the journal line of info, on small jobs: the
// exact lines they write, their exit statuses, and the database's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "jobdata/file_lock.h"
#include "jobdata/pointdb.h"
#include "tests/support/job_fixture.h"
#include "tests/svjob/svjob_fixture.h"

namespace {

using svjobtest::callSvjob;
using svjobtest::Outcome;
using testjob::readFile;
using testjob::writeFile;

// Runs svjob's commands against a journal left by a real database command. SetUp writes the small
// job before each test, rewriteRoadTwo changes two of its five records through PointDb, which
// leaves db.001.undo beside the database, and callSvjob then shows, reports or reverts that
// change. Tests compare whole files, so a restored database must match its earlier bytes exactly.
// Status 2 marks a refusal, after which both database and journal must still be there.
class SvjobUndo : public testjob::JobDirTest {
protected:
    void SetUp() override { svjobtest::writeJob(svjobtest::smallJob()); }

    // A command of the programs: road 2's points get chainage 100 and
    // road 9, as Run Snap and Change RD would write them.
    static void rewriteRoadTwo() {
        PointDb db;
        // The text given here is stored with the journal and comes back as the command's name in
        // the output of changes, info and undo.
        ASSERT_TRUE(db.openPath("db.001", "snap_chainages Run Snap"));
        PointRecord record;
        while (db.readNext(record) == ReadOutcome::Record) {
            // Skipped records are not rewritten, which is why the journal counts 2 records and not
            // 5.
            if (record.roadNo() != 2) continue;
            record.setChainage(100.0f);
            record.setRoadNo(9);
            db.rewriteCurrent(record);
        }
        // Closing is checked as well, since the tests read the database and its journal straight
        // afterwards.
        ASSERT_TRUE(db.close());
    }
};

// Used where a line holds a time that differs from run to run, so that the fixed parts around it
// can still be checked.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SvjobUndo, ChangesListsTheFieldsTheLastCommandChanged) {
    const Outcome none = callSvjob({"changes"});
    // Status 1 covers both no journal and changes found, so the output has to tell the two apart.
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "svjob: db.001: no undo journal: no command to show\n");

    rewriteRoadTwo();
    const Outcome changes = callSvjob({"changes"});
    EXPECT_EQ(changes.status, 1);
    // Records count from zero, so point 201, fourth in the job, is record 3. Road comes before
    // chainage although rewriteRoadTwo sets chainage first, so the order is that of the listing
    // and not of the calls.
    EXPECT_EQ(changes.out,
              "record,point,field,old,new\n"
              "3,201,road,2,9\n"
              "3,201,chainage,99.6,100\n"
              "4,202,road,2,9\n"
              "4,202,chainage,120.3,100\n");
    EXPECT_TRUE(contains(changes.err, "svjob: db.001.undo: snap_chainages Run Snap, 20"))
        << changes.err;
    EXPECT_TRUE(contains(changes.err, " UTC, 2 records: ")) << changes.err;
}

TEST_F(SvjobUndo, InfoNamesTheJournal) {
    EXPECT_TRUE(contains(callSvjob({"info"}).out, "undo journal: none\n"));
    rewriteRoadTwo();
    const std::string out = callSvjob({"info"}).out;
    EXPECT_TRUE(contains(out, "undo journal: db.001.undo: snap_chainages Run Snap, 20")) << out;
    EXPECT_TRUE(contains(out, " UTC, 2 records\n")) << out;
    // A tail cut off by a crash is told; the whole batches before it stay.
    ASSERT_TRUE(writeFile("db.001.undo", readFile("db.001.undo") + "cut"));
    EXPECT_TRUE(contains(callSvjob({"info"}).out, " UTC, 2 records, 3 bytes cut off\n"));
    // These eight bytes replace the whole journal and are too few for it to be read, so info calls
    // it damaged instead of reporting a cut tail.
    ASSERT_TRUE(writeFile("db.001.undo", "PTDBUNDO"));
    EXPECT_TRUE(
        contains(callSvjob({"info"}).out, "undo journal: db.001.undo: damaged: cut short\n"));
}

TEST_F(SvjobUndo, UndoPutsTheRecordsBackOnce) {
    const std::string before = readFile("db.001");
    rewriteRoadTwo();
    const Outcome undone = callSvjob({"undo"});
    EXPECT_EQ(undone.status, 0);
    EXPECT_EQ(undone.out, "");
    EXPECT_TRUE(contains(undone.err,
                         "svjob: db.001: 2 records put back (db.001.undo: "
                         "snap_chainages Run Snap, 20"))
        << undone.err;
    EXPECT_EQ(readFile("db.001"), before);
    // The journal goes away with a successful undo; that is what makes the second undo find
    // nothing and exit with 1.
    EXPECT_FALSE(testjob::fileExists("db.001.undo"));
    const Outcome again = callSvjob({"undo"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "svjob: db.001: nothing to undo (no undo journal)\n");
    EXPECT_EQ(callSvjob({"changes"}).status, 1);
}

// While a command of the programs holds the database (here: this test, as
// a Run Snap would), undo puts nothing back and keeps the journal.
TEST_F(SvjobUndo, UndoWritesNothingWhileTheDatabaseIsInUse) {
    const std::string before = readFile("db.001");
    rewriteRoadTwo();
    const std::string after = readFile("db.001");
    const std::string journal = readFile("db.001.undo");
    // A shared lock is enough to stop undo, so even a program that is just reading holds it off.
    for (LockKind held : {LockKind::Shared, LockKind::Exclusive}) {
        // Declared inside the loop so that the lock is let go at the end of each round; otherwise
        // the exclusive lock, and the undo after the loop, would be refused. svjob runs in this
        // same process, so the test relies on locks that conflict within one process.
        FileLock command;
        ASSERT_EQ(command.lockFile("db.001", held), LockOutcome::Held);
        const Outcome undo = callSvjob({"undo"});
        EXPECT_EQ(undo.status, 2);
        EXPECT_EQ(undo.err,
                  "svjob: db.001: Database is in use by another program; nothing changed\n");
        EXPECT_EQ(readFile("db.001"), after);
        EXPECT_EQ(readFile("db.001.undo"), journal);
    }
    // The two refusals must not have used up the journal: once the lock is gone, the same undo
    // works.
    EXPECT_EQ(callSvjob({"undo"}).status, 0);
    EXPECT_EQ(readFile("db.001"), before);
}

TEST_F(SvjobUndo, UndoChangesNothingWhenTheJournalDoesNotFit) {
    // The changes take away one condition each. Replacing keeps the bytes but makes db.001 a
    // different file, so equal content is not enough. Shortening drops the last of five records of
    // 77 bytes, from 385 to 308. The last case flips one bit in the journal's header, which its
    // checksum catches.
    struct Case {
        const char* what;
        void (*change)();
        const char* told;
    } cases[] = {
        {"replaced",
         [] {
             ASSERT_TRUE(writeFile("new.db", readFile("db.001")));
             ASSERT_EQ(rename("new.db", "db.001"), 0);
         },
         "svjob: db.001: the database was replaced since the command; nothing changed\n"},
        {"shortened", [] { ASSERT_EQ(truncate("db.001", 4 * POINT_RECORD_SIZE), 0); },
         "svjob: db.001: the database changed its size since the command (385 bytes then, 308 "
         "now); nothing changed\n"},
        {"damaged journal",
         [] {
             std::string journal = readFile("db.001.undo");
             journal[10] ^= 1;
             ASSERT_TRUE(writeFile("db.001.undo", journal));
         },
         "svjob: db.001: the undo journal is damaged: bad checksum in the header; nothing "
         "changed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before leaves an altered database and its journal behind, so each one starts
        // from a newly written job.
        svjobtest::writeJob(svjobtest::smallJob());
        rewriteRoadTwo();
        c.change();
        // Taken after the change, because a refused undo must leave the altered file as it is, not
        // as it was before the command.
        const std::string now = readFile("db.001");
        const Outcome undo = callSvjob({"undo"});
        EXPECT_EQ(undo.status, 2);
        EXPECT_EQ(undo.err, c.told);
        EXPECT_EQ(readFile("db.001"), now);
        EXPECT_TRUE(testjob::fileExists("db.001.undo"));
        EXPECT_EQ(callSvjob({"changes"}).status, 2);
    }
}

TEST_F(SvjobUndo, AForcedImportIsUndoneWithItsFragmentWhateverItsSize) {
    // The old database ends in a fragment; the new one is shorter, then
    // longer than the old one.
    ASSERT_TRUE(writeFile("db.001", readFile("db.001") + "frag"));
    const std::string before = readFile("db.001");
    std::string many = "point,x,y\n";
    // Nine points make 693 bytes, more than the old 389, while the single point of the first round
    // makes 77.
    for (int i = 0; i < 9; ++i) many += std::to_string(i) + ",1,2\n";
    // The second round depends on the first: its undo must have brought back the old database for
    // the import to replace.
    for (const std::string& points : {std::string("point,x,y\n1,10,20\n"), many}) {
        ASSERT_TRUE(writeFile("points.csv", points));
        ASSERT_EQ(callSvjob({"import-points", "points.csv", "--force"}).status, 0);
        // Without this, an import that wrote nothing would let the comparison after undo pass.
        ASSERT_NE(readFile("db.001"), before);
        const Outcome changes = callSvjob({"changes"});
        EXPECT_EQ(changes.status, 1);
        EXPECT_TRUE(contains(changes.err, "svjob import-points --force")) << changes.err;
        EXPECT_TRUE(contains(changes.out, ",fragment,")) << changes.out;
        EXPECT_EQ(callSvjob({"undo"}).status, 0);
        EXPECT_EQ(readFile("db.001"), before);
    }
    // With no database before it, an import keeps no journal.
    ASSERT_EQ(unlink("db.001"), 0);
    // Uses the nine points left in points.csv by the last round, and needs no --force as there is
    // no database to replace.
    ASSERT_EQ(callSvjob({"import-points", "points.csv"}).status, 0);
    EXPECT_FALSE(testjob::fileExists("db.001.undo"));
}

}  // namespace
