// svjob's subcommands on small job folders: what each writes to standard
// output and error, its exit status, and which files it changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "jobdata/file_lock.h"
#include "jobdata/file_system.h"
#include "svjob/point_file.h"
#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"
#include "tests/svjob/svjob_fixture.h"

namespace {

using svjobtest::callSvjob;
using svjobtest::contains;
using svjobtest::Outcome;
using testjob::fileExists;
using testjob::filesIn;
using testjob::readFile;
using testjob::writeFile;

// Each test starts from a fresh small job: kyprm.dat and a database db.001 of five records, points
// 101 to 103 on road 1 and 201 and 202 on road 2. The tests name files relative to the job folder,
// so they rely on it being the current one, and they are free to damage or delete what SetUp
// wrote.
class SvjobCommands : public testjob::JobDirTest {
protected:
    void SetUp() override { svjobtest::writeJob(svjobtest::smallJob()); }
};

// The formats `svjob points` writes that carry every field of a record.
constexpr const char* ROUND_TRIP_FORMATS[] = {"csv", "geojson", "landxml"};

// The two texts are not alike when empty: an empty out accepts whatever was printed, while an
// empty err demands silence. A case can therefore not say that standard output must be empty or
// hold nothing more; tests that need this call callSvjob again and compare the whole text.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // a part of standard output ("" checks nothing)
    std::string err;  // a part of standard error ("" wants none)
};

// Runs the cases in order in the same job folder, with nothing restored in between, so a case that
// writes is seen by those after it. The checks are EXPECTs: a failing case is reported with its
// command line and the rest still run.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& word : c.args) name += word + " ";
        Outcome run = callSvjob(c.args);
        EXPECT_EQ(run.status, c.status) << name << "\n" << run.err;
        EXPECT_TRUE(contains(run.out, c.out)) << name << "\nstdout: " << run.out;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << name;
        } else {
            EXPECT_TRUE(contains(run.err, c.err)) << name << "\nstderr: " << run.err;
        }
    }
}

TEST_F(SvjobCommands, UsageErrorsAndHelp) {
    // A wrong command line ends with status 2 and a message on standard error, while help that was
    // asked for goes to standard output with status 0. 32768 is the first number past the signed
    // 16-bit range in which a record keeps its road.
    expectCases({
        {{}, 2, "", "svjob: no subcommand (svjob help lists them)\nusage: svjob [-C DIR]"},
        {{"bogus"},
         2,
         "",
         "unknown subcommand bogus (svjob help lists them)\nusage: svjob [-C DIR]"},
        {{"points", "--bogus"}, 2, "", "points: unknown option --bogus\nusage: svjob points"},
        {{"points", "--road"}, 2, "", "--road needs a value"},
        {{"points", "--road", "x"}, 2, "", "--road x: not a road number"},
        {{"points", "--road", "32768"}, 2, "", "not a road number"},
        {{"points", "--road=1", "--road", "2"}, 2, "", "--road given twice"},
        {{"points", "--format", "xml"},
         2,
         "",
         "the formats are csv, geojson, gpkg, dxf and landxml"},
        {{"points", "--force"}, 2, "", "unknown option --force"},
        {{"import-points", "--force=yes", "f"}, 2, "", "--force takes no value"},
        {{"table"}, 2, "", "table: too few arguments"},
        {{"diff", "a"}, 2, "", "diff: too few arguments"},
        {{"info", "extra"}, 2, "", "info: unexpected argument extra"},
        {{"-C"}, 2, "", "-C needs a folder\nusage: svjob [-C DIR]"},
        {{"-C", "no-such-folder", "info"}, 2, "", "no-such-folder: No such file or directory"},
        {{"help", "nope"}, 2, "", "help: unknown subcommand nope"},
        {{"help", "diff", "info"}, 2, "", "help: unexpected argument info\nusage: svjob help"},
        {{"help"}, 0, "  import-points  ", ""},
        {{"--help"}, 0, "usage: svjob [-C DIR] SUBCOMMAND", ""},
        {{"help", "diff"}, 0, "usage: svjob diff OLD NEW\n", ""},
        {{"diff", "--help"}, 0, "usage: svjob diff OLD NEW\n", ""},
        {{"plot", "-h"}, 0, "usage: svjob plot [--road N] [--skew TABLE]... [-o FILE.svg]", ""},
    });
    // Compared whole rather than through expectCases, so that text before or after the version
    // line fails.
    const Outcome version = callSvjob({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("svjob ") + SURVEY_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    // Every subcommand is listed and has its own help.
    Outcome overview = callSvjob({"help"});
    for (const char* name :
         {"info", "points", "import-points", "table", "diff", "plot", "changes", "undo"}) {
        // The newline and two spaces before the name and the space after it tie the match to the
        // first word of a line. Without them "points" would also be found within "import-points".
        EXPECT_TRUE(contains(overview.out, std::string("\n  ") + name + " ")) << name;
        Outcome help = callSvjob({name, "--help"});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_TRUE(contains(help.out, std::string("usage: svjob ") + name)) << name;
        EXPECT_TRUE(contains(help.out, "Exit status:")) << name;
    }
}

TEST_F(SvjobCommands, PointsInFileOrderAsCsvOrGeoJson) {
    // Values such as 99.6 and 0.1 have no exact binary form, so these rows also require the short
    // decimal text and not a longer expansion of the stored bits.
    const std::string all =
        "point,x,y,road,chainage,offset\n"
        "101,20,8,1,0,0\n"
        "102,20,0,1,1234.567,0\n"
        "103,20,-8,1,0,-2.5\n"
        "201,1100.25,50,2,99.6,0\n"
        "202,1120.5,50,2,120.3,0.1\n";
    // A road without points, such as 7, is no error: the header alone is printed and the status is
    // 0. The CRS warning goes to standard error, which keeps the GeoJSON on standard output
    // parseable.
    expectCases({
        {{"points"}, 0, all, ""},
        // "--" ends svjob's own options: the subcommand follows.
        {{"--", "points"}, 0, all, ""},
        {{"-C", ".", "--", "points"}, 0, all, ""},
        {{"points", "--road", "2"},
         0,
         "point,x,y,road,chainage,offset\n201,1100.25,50,2,99.6,0\n202,1120.5,50,2,120.3,0.1\n",
         ""},
        {{"points", "--road=7"}, 0, "point,x,y,road,chainage,offset\n", ""},
        {{"points", "--road", "2", "--format", "geojson"},
         0,
         "{\"type\":\"FeatureCollection\",\"features\":[\n"
         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1100.25,50]},"
         "\"properties\":{\"point\":201,\"road\":2,\"chainage\":99.6,\"offset\":0}},\n"
         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1120.5,50]},"
         "\"properties\":{\"point\":202,\"road\":2,\"chainage\":120.3,\"offset\":0.1}}\n"
         "]}\n",
         // Without a CRS, GIS software takes the numbers as degrees.
         "svjob: the job has no CRS (svjob crs EPSG:N sets it): GIS software reads these "
         "coordinates as longitude and latitude in degrees\n"},
    });
    // Only the lines asked for.
    EXPECT_EQ(callSvjob({"points", "--road", "7"}).out, "point,x,y,road,chainage,offset\n");
    // The table above looks for a part of the output, so extra rows would pass there. The
    // comparison of the whole text rules them out.
    EXPECT_EQ(callSvjob({"points"}).out, all);
}

TEST_F(SvjobCommands, PointsOfADatabaseThatCannotBeUsed) {
    // A fragment: the whole records, and a word about the rest.
    ASSERT_TRUE(writeFile("db.001", readFile("db.001") + "abc"));
    // Three bytes are less than a record, so the five records before them are still read. The
    // fragment costs a warning, not the exit status, which stays 0.
    expectCases({{{"points", "--road", "2"},
                  0,
                  "201,1100.25,50,2,99.6,0\n",
                  "db.001: the last 3 bytes are a fragment of a record and are left out"}});
    // The steps build on each other: the file is removed so that a folder can take its name, and
    // that folder is still there when kyprm.dat goes. The last message names kyprm.dat and not
    // db.001, which shows that the parameter file is looked at first.
    ASSERT_EQ(::unlink("db.001"), 0);
    expectCases({{{"points"}, 2, "", "svjob: db.001: No such file or directory\n"}});
    ASSERT_EQ(::mkdir("db.001", 0755), 0);
    expectCases({{{"points"}, 2, "", "db.001: not a regular file"}});
    ASSERT_EQ(::unlink("kyprm.dat"), 0);
    expectCases({{{"points"}, 2, "", "kyprm.dat: No such file or directory"}});
}

TEST_F(SvjobCommands, InfoTellsEveryFileAndFindsTheProblems) {
    // Points 111 to 113 of the second row are not in the database, yet info ends with status 0
    // below: it counts a table's rows and does not hold their point numbers against the database.
    svjobtest::writeSkewTable("skew1", {{0, 101, 102, 103, 0.5}, {40, 111, 112, 113, 0.5}});
    svjobtest::writeSnapTable("snap2", {{100, 200, 20, 0.5}});
    ASSERT_TRUE(writeFile("lsext003",
                          "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n"
                          "0 100 10\n"));
    // A table put aside under .bad is told as damaged but is not a problem of the job, so the
    // status stays 0. Once snap2, a table in use, is damaged further down, the status becomes 1.
    ASSERT_TRUE(writeFile("skew4.bad", "garbage"));
    ASSERT_TRUE(writeFile("notes.txt", "not a table"));
    // This is the exact beginning of the output and stops at "damaged: ", where a reason of free
    // wording follows. The line for snap2 is checked as the end instead. The tables come in order
    // of name, so a line for notes.txt would fall between lsext003 and skew1 and break the match.
    const std::string sound =
        "kyprm.dat: exists\n"
        "drive: \n"
        "dir: \n"
        "ext: 001\n"
        "database: db.001: exists\n"
        "records: 5\n"
        "fragment: none\n"
        "road 1: 3 points\n"
        "road 2: 2 points\n"
        "lot file: skew.001: missing\n"
        "undo journal: none\n"
        "table lsext003: extra chainages table, 1 row\n"
        "table skew1: skew table, 2 rows\n"
        "table skew4.bad: skew table put aside, damaged: ";
    Outcome run = callSvjob({"info"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(0, sound.size()), sound);
    EXPECT_TRUE(run.out.ends_with("\ntable snap2: snap chainages table, 1 row\n")) << run.out;
    EXPECT_EQ(run.err, "");

    // A damaged table in use is a problem; it is told and stays as it is.
    ASSERT_TRUE(writeFile("snap2", readFile("snap2").substr(0, 20)));
    // Taken after the damage and compared after the run, so a table renamed to .bad or any file
    // added by info would show.
    const std::vector<std::string> before = filesIn(dir.path());
    run = callSvjob({"info"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.out, "table snap2: snap chainages table, damaged: ")) << run.out;
    EXPECT_EQ(filesIn(dir.path()), before);
}

TEST_F(SvjobCommands, InfoOfABrokenJob) {
    // breakIt is a plain function pointer, so the lambdas can capture nothing; they reach the job
    // through file names relative to the current folder.
    struct Broken {
        const char* name;
        void (*breakIt)();
        const char* told;
    };
    // Each told text is chosen to show what follows the fault. Without a database, "missing" is
    // directly followed by the lot file line, so the records, fragment and road lines are left
    // out. The short kyprm.dat is cut to 60 bytes, one less than the 61 expected.
    const Broken cases[] = {
        {"fragment", [] { writeFile("db.001", readFile("db.001") + "xy"); },
         "records: 5\nfragment: 2 bytes\n"},
        {"no database", [] { ::unlink("db.001"); }, "database: db.001: missing\nlot file:"},
        {"short kyprm.dat", [] { writeFile("kyprm.dat", readFile("kyprm.dat").substr(0, 60)); },
         "kyprm.dat: exists (60 bytes, 61 expected)\n"},
        {"no kyprm.dat", [] { ::unlink("kyprm.dat"); }, "kyprm.dat: missing\n"},
        {"kyprm.dat a folder", [] { ::unlink("kyprm.dat"), ::mkdir("kyprm.dat", 0755); },
         "kyprm.dat: cannot be read: not a regular file\n"},
    };
    for (const Broken& c : cases) {
        svjobtest::writeJob(svjobtest::smallJob());
        ::rmdir("kyprm.dat");
        // A case may leave a folder named kyprm.dat, over which no file can be written. The rmdir
        // before this line removes such a folder and merely fails on a regular file; this write
        // then puts the sound job in place.
        svjobtest::writeJob(svjobtest::smallJob());
        svjobtest::writeSkewTable("skew1", {{0, 101, 102, 103, 0.5}});
        c.breakIt();
        Outcome run = callSvjob({"info"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(contains(run.out, c.told)) << c.name << "\n" << run.out;
        // The tables are listed whatever else is wrong.
        EXPECT_TRUE(contains(run.out, "table skew1: skew table, 1 row\n")) << c.name;
    }
}

TEST_F(SvjobCommands, TableOfEachKindAndTheFilesItRefuses) {
    // The name skew-1 shows that a table's number may be negative. 65535 is the largest value of
    // 16 unsigned bits and is printed as it stands, whereas the 70000 in skew5 below does not fit
    // and makes that table damaged.
    svjobtest::writeSkewTable("skew-1", {{1250.125, 101, 102, 65535, 0.5}});
    svjobtest::writeSnapTable("snap2", {{100, 200, 20, 0.5}, {200, 300, 0.05, 1e-3}});
    ASSERT_TRUE(writeFile("lsext001",
                          "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n"
                          "0 100 10\n"));
    ASSERT_TRUE(writeFile("skew5",
                          "KYTABLES ascii 1\ncolumns 5 double unsigned unsigned "
                          "unsigned double\nrows 1\n0 101 102 70000 0.5\n"));
    // Both files are copies of the sound snap2. The one put aside as .bad can still be printed,
    // while "other" is refused although its content is good: the file name decides the kind of
    // table.
    ASSERT_TRUE(writeFile("snap3.bad", readFile("snap2")));
    ASSERT_TRUE(writeFile("other", readFile("snap2")));
    const std::vector<std::string> files = filesIn(dir.path());
    expectCases({
        {{"table", "skew-1"},
         0,
         "chainage,left,centre,right,band_width\n1250.125,101,102,65535,0.5\n",
         ""},
        {{"table", "snap2", "--format", "csv"},
         0,
         "from,to,interval,band_width\n100,200,20,0.5\n200,300,0.05,0.001\n",
         ""},
        {{"table", "lsext001"}, 0, "from_chainage,to_chainage,chainage_interval\n0,100,10\n", ""},
        {{"table", "snap3.bad"}, 0, "from,to,interval,band_width\n100,200,20,0.5\n", ""},
        {{"table", "skew5"}, 2, "", "skew5: a damaged skew table ("},
        {{"table", "skew6"}, 2, "", "skew6: No such file or directory"},
        {{"table", "other"}, 2, "", "other: not the name of a table file"},
        {{"table", "snap2", "--format", "json"}, 2, "", "the only format is csv"},
    });
    // A damaged file is never renamed, nothing is added.
    EXPECT_EQ(filesIn(dir.path()), files);
    // A damaged table prints nothing at all on standard output, not even the column header, so a
    // script cannot take a partial table for a whole one.
    EXPECT_EQ(callSvjob({"table", "skew5"}).out, "");
}

TEST_F(SvjobCommands, DiffOfTwoDatabases) {
    // Records are numbered from 0 in the output: the change to changed[1] is told as record 1,
    // point 102, and the point appended after five records as record 5. The status follows the
    // diff tool: 0 for equal, 1 for different, 2 for trouble.
    std::vector<testjob::PointSpec> changed = svjobtest::smallJob();
    changed[1].chainage = 20.0f;
    changed.push_back({301, 1, 2, 3, 0, 0});
    ASSERT_TRUE(testjob::writePointDb("after.001", testjob::makePoints(changed)));
    expectCases({
        {{"diff", "db.001", "db.001"},
         0,
         "record,point,field,old,new\n",
         "svjob: db.001 and db.001: equal (5 records)\n"},
        {{"diff", "db.001", "after.001"},
         1,
         "record,point,field,old,new\n1,102,chainage,1234.567,20\n5,301,record,absent,present\n",
         "svjob: db.001 and after.001: 1 record changed, 1 record added (5 records before, 6 "
         "after)\n"},
        {{"diff", "db.001", "none.001"}, 2, "", "none.001: No such file or directory"},
        {{"diff", "none.001", "db.001"}, 2, "", "none.001: No such file or directory"},
    });
    EXPECT_EQ(callSvjob({"diff", "db.001", "db.001"}).out, "record,point,field,old,new\n");
}

TEST_F(SvjobCommands, ImportWritesANewDatabaseAndReplacesOneOnlyWhenForced) {
    const std::string original = readFile("db.001");
    ASSERT_TRUE(writeFile("points.csv", "point,x,y\n1,10,20\n2,11,21\n"));
    ASSERT_TRUE(writeFile("survey.txt", "7,500.5,800.25,12.3,kerb\n"));
    ASSERT_TRUE(writeFile("bad.csv", "point,x,y\n1,10,20\n2,11\n"));

    expectCases({
        {{"import-points", "points.csv"},
         2,
         "",
         "db.001: the job already has a point database; --force replaces it"},
        {{"import-points", "bad.csv", "--force"},
         2,
         "",
         "svjob: bad.csv:3: 2 fields, expected 3; nothing written\n"},
        {{"import-points", "missing.csv", "--force"}, 2, "", "missing.csv: No such file"},
        {{"import-points", "points.csv", "--format", "xyz"}, 2, "", "the formats are csv, penzd"},
    });
    EXPECT_EQ(readFile("db.001"), original);

    // The line carries no road, so --road 4 supplies it. The second field becomes x and the third
    // y, 500.5 and 800.25, as the record read back shows.
    expectCases({{{"import-points", "survey.txt", "--format", "penzd", "--road", "4", "--force"},
                  0,
                  "",
                  "svjob: db.001: 1 point written, replacing 5 records\n"}});
    std::vector<PointRecord> records = testjob::readPointDb("db.001");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pointNo(), 7);
    EXPECT_EQ(records[0].x(), 500.5);
    EXPECT_EQ(records[0].y(), 800.25);
    EXPECT_EQ(records[0].roadNo(), 4);
    // Spot checks that these bytes are written as zero and not left with whatever memory held.
    for (int at : {0, 5, 9, 12, 13, 30, 45, 61, 72, 76}) EXPECT_EQ(records[0].bytes[at], 0) << at;
    // One record replaced is one record.
    expectCases({{{"import-points", "survey.txt", "--format", "penzd", "--force"},
                  0,
                  "",
                  "svjob: db.001: 1 point written, replacing 1 record\n"}});

    // No database yet: written without --force. No temporary file is left;
    // the history holds the steps.
    ASSERT_EQ(::unlink("db.001"), 0);
    // With nothing to replace, the message also ends after "written" and names no replaced
    // records.
    expectCases({{{"import-points", "points.csv"}, 0, "", "db.001: 2 points written\n"}});
    EXPECT_EQ(testjob::readPointDb("db.001").size(), 2u);
    // The whole listing is compared, so any leftover file fails the test, whatever its name.
    EXPECT_EQ(filesIn(dir.path()),
              (std::vector<std::string>{"bad.csv", "db.001", "job.history", "kyprm.dat",
                                        "points.csv", "survey.txt"}));

    // Without kyprm.dat there is no database to write.
    ASSERT_EQ(::unlink("kyprm.dat"), 0);
    // db.001 is present again from the import above, and --force is given, yet the command fails:
    // without kyprm.dat the job does not say which database is its own.
    expectCases({{{"import-points", "points.csv", "--force"}, 2, "", "kyprm.dat: No such file"}});
}

// While a command of the programs holds the database (here: this test, as
// a Run Snap would), an import writes nothing and says why.
TEST_F(SvjobCommands, AnImportWritesNothingWhileTheDatabaseIsInUse) {
    const std::string original = readFile("db.001");
    ASSERT_TRUE(writeFile("points.csv", "point,x,y\n1,10,20\n"));
    // Both kinds are tried because an import must hold the database alone: even a lock shared by a
    // mere reader stops it. The lock is declared inside the loop so that it is gone before the
    // next round takes its own.
    for (LockKind held : {LockKind::Shared, LockKind::Exclusive}) {
        FileLock command;
        ASSERT_EQ(command.lockFile("db.001", held), LockOutcome::Held);
        expectCases({{{"import-points", "points.csv", "--force"},
                      2,
                      "",
                      "svjob: db.001: Database is in use by another program; nothing written\n"}});
        EXPECT_EQ(readFile("db.001"), original);
    }
    // The command has ended: the import goes ahead and holds the database
    // while it writes.
    expectCases({{{"import-points", "points.csv", "--force"},
                  0,
                  "",
                  "svjob: db.001: 1 point written, replacing 5 records\n"}});
    // Getting the exclusive lock here shows that the import let go of its own when it ended.
    FileLock after;
    EXPECT_EQ(after.lockFile("db.001", LockKind::Exclusive), LockOutcome::Held);
}

// The real disk, but no file takes a lock (a file system without locks).
class NoLocks : public PlatformFileSystem {
public:
    // ENOLCK is the system's error for "No locks available", the text the messages below quote. It
    // differs from a lock held by someone else, which is told as "in use".
    FsResult lock(int /*fd*/, bool /*exclusive*/) override { return FsResult::failure(ENOLCK); }
};

// A database that takes no lock is not used unlocked: a command of the
// programs could be rewriting it meanwhile.
TEST_F(SvjobCommands, ADatabaseThatTakesNoLockIsRefused) {
    const std::string original = readFile("db.001");
    ASSERT_TRUE(writeFile("points.csv", "point,x,y\n1,10,20\n"));
    NoLocks disk;
    // Declared after disk, so it is destroyed first and the replaced file system is never left
    // pointing at a dead object. Keep this order.
    testjob::ScopedFileSystem onDisk(disk);
    const std::string told = "svjob: db.001: Database cannot be locked (No locks available)";
    // The three commands that need the database stop with status 2, and undo does so though this
    // job has no undo journal. info reports the same fault as a line of its normal output, with
    // status 1 and nothing on standard error.
    expectCases({
        {{"import-points", "points.csv", "--force"}, 2, "", told + "; nothing written\n"},
        {{"undo"}, 2, "", told + "; nothing changed\n"},
        {{"points"}, 2, "", told + "\n"},
        {{"info"}, 1, "database: db.001: Database cannot be locked (No locks available)\n", ""},
    });
    EXPECT_EQ(readFile("db.001"), original);
}

// The real disk, but the second read of the point file fails.
class PointFileReadFails : public PlatformFileSystem {
public:
    // Remembers the descriptor of a file ending in .csv so that read can tell it from the database
    // and the other files, which go on being read normally.
    FsResult open(const std::string& path, int flags, mode_t mode) override {
        FsResult opened = PlatformFileSystem::open(path, flags, mode);
        if (opened.ok() && path.ends_with(".csv")) pointFile_ = static_cast<int>(opened.value);
        return opened;
    }
    FsResult read(int fd, void* into, std::size_t count) override {
        // The count rises only for the point file, because && stops at a different descriptor. The
        // first read succeeds and the second gives EIO. Neither the count nor the descriptor is
        // ever reset, so each run needs a new object.
        if (fd == pointFile_ && ++reads_ == 2) return FsResult::failure(EIO);
        return PlatformFileSystem::read(fd, into, count);
    }

private:
    int pointFile_ = -1;
    int reads_ = 0;
};

// A point file whose reading fails part way is told as failed, unless a
// line before the failure is bad: that line is told, as when the lines
// are read as they come (and the reading stops there).
TEST_F(SvjobCommands, AFailedReadOfThePointFileTellsABadLineBeforeIt) {
    const std::string original = readFile("db.001");
    std::string points = "point,x,y\n";
    // Makes the file at least 100000 bytes long, so that lines are meant to be still unread when
    // the second read fails. A reading that finished in one call would never meet the error.
    for (int i = 0; points.size() < 100000; ++i) points += std::to_string(i) + ",10.5,20.25\n";
    ASSERT_TRUE(writeFile("good.csv", points));
    ASSERT_TRUE(writeFile("bad.csv", "point,x,y\n1,2,3\n2,3\n" + points.substr(10)));
    for (const char* name : {"good.csv", "bad.csv"}) {
        PointFileReadFails disk;
        testjob::ScopedFileSystem onDisk(disk);
        const std::string told = std::string(name) == "good.csv"
                                     ? "svjob: good.csv: Input/output error; nothing written\n"
                                     : "svjob: bad.csv:3: 2 fields, expected 3; nothing written\n";
        expectCases({{{"import-points", name, "--force"}, 2, "", told}});
    }
    EXPECT_EQ(readFile("db.001"), original);
}

// A pipe's lines are read as they come, as a file's are read whole.
TEST_F(SvjobCommands, APointFileFromAPipeIsReadAsItComes) {
    // The same named pipe serves both cases, and their order matters: the first is refused and
    // leaves the five records, which the second then reports as replaced.
    ASSERT_EQ(::mkfifo("pipe.csv", 0644), 0);
    const struct {
        std::string text;
        std::string told;
    } cases[] = {
        {"point,x,y\n1,10,20\n2,11\n",
         "svjob: pipe.csv:3: 2 fields, expected 3; nothing written\n"},
        {"point,x,y\r\n1,10,20\r\n", "svjob: db.001: 1 point written, replacing 5 records\n"},
    };
    for (const auto& c : cases) {
        // Opening a pipe for writing waits until a reader opens it, and the other way round, so
        // the writer needs its own thread; in one thread the test would hang. Closing the
        // descriptor is what gives svjob the end of the file.
        std::thread writer([&] {
            const int fd = ::open("pipe.csv", O_WRONLY);
            if (fd < 0) return;
            EXPECT_EQ(::write(fd, c.text.data(), c.text.size()),
                      static_cast<ssize_t>(c.text.size()));
            ::close(fd);
        });
        const Outcome run = callSvjob({"import-points", "pipe.csv", "--force"});
        // The thread uses c by reference and must end before the loop moves on. If svjob never
        // opened the pipe, the writer would stay in open and this join would not return.
        writer.join();
        EXPECT_EQ(run.err, c.told);
    }
}

// A command of the programs that rewrites the database holds it alone
// (here: this test, as a Run Snap would): no reading subcommand reads it
// half-way through. Readers share it with Chainages from DB.
TEST_F(SvjobCommands, ReadersRefuseADatabaseBeingRewrittenAndShareWithReaders) {
    const std::vector<std::vector<std::string>> readers = {
        {"points"}, {"plot"}, {"info"}, {"changes"}};
    {
        // The inner block ends this exclusive lock before the shared one is taken below.
        FileLock command;
        ASSERT_EQ(command.lockFile("db.001", LockKind::Exclusive), LockOutcome::Held);
        for (const std::vector<std::string>& args : readers) {
            const Outcome run = callSvjob(args);
            // info tells of a database it cannot use, as of a missing one.
            EXPECT_EQ(run.status, args[0] == "info" ? 1 : 2) << args[0];
            // info tells the fault on standard output and the others on standard error, so both
            // are searched together.
            EXPECT_TRUE(
                contains(run.out + run.err, "db.001: Database is in use by another program"))
                << args[0] << "\n"
                << run.out << run.err;
            EXPECT_FALSE(contains(run.out, "point,x,y")) << args[0];
        }
    }
    FileLock reader;
    // Held through the call that follows: a reader beside another reader must succeed, whereas the
    // import above is refused by the same kind of lock.
    ASSERT_EQ(reader.lockFile("db.001", LockKind::Shared), LockOutcome::Held);
    expectCases({{{"points"}, 0, "point,x,y,road,chainage,offset\n", ""}});
}

// Every format that carries all the fields reads back to the very bytes.
TEST_F(SvjobCommands, PointsThenImportGivesTheSameBytes) {
    // Reserved bytes zero, as an import writes them; every field varied.
    std::vector<PointRecord> records;
    for (const testjob::PointSpec& spec : svjobtest::smallJob()) {
        PointRecord record;
        record.setPointNo(spec.pointNo);
        // The values are picked to be hard to carry as text. Dividing by 3 or 7 gives fractions
        // without a short decimal form, the roads become negative, and the y of 0 at point 102
        // turns into minus zero, whose sign must survive for the bytes to match.
        record.setX(spec.x + 0.1);
        record.setY(-spec.y / 3);
        record.setRoadNo(static_cast<std::int16_t>(-spec.roadNo));
        record.setChainage(spec.chainage / 7);
        record.setOffset(spec.offset - 1e-7f);
        records.push_back(record);
    }
    ASSERT_TRUE(testjob::writePointDb("db.001", records));
    const std::string original = readFile("db.001");
    for (const char* format : ROUND_TRIP_FORMATS) {
        // Each round exports the database the previous import wrote, so a format that altered it
        // would also disturb the rounds after it. Look at the first failing format first.
        Outcome exported = callSvjob({"points", "--format", format});
        ASSERT_EQ(exported.status, 0) << format;
        const std::string file = std::string("export.") + format;
        ASSERT_TRUE(writeFile(file, exported.out));
        // Spoils the database before the import, so an import that wrote nothing could not pass.
        // It also shows that --force replaces a file that is not a whole number of records.
        ASSERT_TRUE(writeFile("db.001", "something else"));
        Outcome imported = callSvjob({"import-points", file, "--format", format, "--force"});
        ASSERT_EQ(imported.status, 0) << format << ": " << imported.err;
        EXPECT_EQ(readFile("db.001"), original) << format;
    }
}

// What is refused writes nothing: a number twice (each repeating line told),
// a file without points, one too large to be a point file (told before it
// is read).
TEST_F(SvjobCommands, ImportRefusesRepeatedNumbersNoPointsAndHugeFiles) {
    const std::string original = readFile("db.001");
    ASSERT_TRUE(writeFile("twice.txt", "1,0,0,0\n2,0,0,0\n1,5,5,0\n2,6,6,0\n"));
    ASSERT_TRUE(writeFile("none.csv", "Point,X,Y\r\n"));
    ASSERT_TRUE(writeFile("huge.txt", ""));
    // Grows the empty file to 1 GiB, 16 times the 64 MiB limit. On file systems with sparse files
    // this takes hardly any disk space, and a refusal based on the size need not read it.
    ASSERT_EQ(::truncate("huge.txt", 1L << 30), 0);
    expectCases({
        {{"import-points", "twice.txt", "--format", "penz", "--force"},
         2,
         "",
         "svjob: twice.txt:3: point 1 repeats line 1\nsvjob: twice.txt:4: point 2 repeats line "
         "2\nsvjob: twice.txt: 2 repeated point numbers; nothing written (--allow-duplicates "
         "lets them in)\n"},
        {{"import-points", "none.csv", "--force"},
         2,
         "",
         "svjob: none.csv:1: the file holds no points; nothing written\n"},
        {{"import-points", "huge.txt", "--format", "penzd", "--force"},
         2,
         "",
         "svjob: huge.txt: larger than 64 MiB, the most a point file may be"},
    });
    EXPECT_EQ(readFile("db.001"), original);
    // The refused imports must not leave an undo journal either, or undo would have a step that
    // never took place.
    EXPECT_FALSE(fileExists("db.001.undo"));
    // With --allow-duplicates all four lines become records; the repeated numbers are neither
    // merged nor replaced by the later ones.
    expectCases(
        {{{"import-points", "twice.txt", "--format", "penz", "--allow-duplicates", "--force"},
          0,
          "",
          "svjob: db.001: 4 points written, replacing 5 records\n"}});
}

TEST_F(SvjobCommands, ImportKeepsTheDatabasesMode) {
    ASSERT_EQ(::chmod("db.001", 0640), 0);
    ASSERT_TRUE(writeFile("points.csv", "point,x,y\n1,10,20\n"));
    ASSERT_EQ(callSvjob({"import-points", "points.csv", "--force"}).status, 0);
    struct stat st;
    ASSERT_EQ(::stat("db.001", &st), 0);
    // The mask drops the file type and keeps the permission bits. 0640 is unlike the 0644 that a
    // new file usually gets, so a replacement made with default permissions would be noticed.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SvjobCommands, WorksInTheFolderThatDashCNames) {
    // Both files are moved away, so the current folder holds no job and the points can only come
    // from the folder given with -C.
    ASSERT_EQ(::mkdir("other", 0755), 0);
    ASSERT_EQ(::rename("kyprm.dat", "other/kyprm.dat"), 0);
    ASSERT_EQ(::rename("db.001", "other/db.001"), 0);
    expectCases({{{"-C", "other", "points", "--road", "1"}, 0, "103,20,-8,1,0,-2.5\n", ""}});
}

}  // namespace

namespace {

TEST_F(SvjobCommands, PlotToStandardOutputOrAFileWithTheSkewTablesGiven) {
    // Row 2 names point 999, which the database lacks. Rows are counted from 1 in the warning, and
    // the picture is still drawn with status 0. A damaged table is treated more strictly: skew2
    // stops the whole plot although skew1 before it is sound.
    svjobtest::writeSkewTable("skew1", {{1250, 101, 102, 103, 0.5}, {1260, 101, 999, 103, 0.5}});
    ASSERT_TRUE(writeFile("skew2", "damaged"));
    svjobtest::writeSnapTable("snap2", {{100, 200, 20, 0.5}});
    expectCases({
        {{"plot"}, 0, "<svg xmlns=\"http://www.w3.org/2000/svg\"", ""},
        {{"plot", "--road", "2"}, 0, "road 2 (2)", ""},
        {{"plot", "--skew", "skew1"},
         0,
         ">1250.000</text>",
         "svjob: skew1 row 2: point 999 is not in the database; the section is not drawn\n"},
        {{"plot", "--skew", "skew1", "--skew", "skew2"}, 2, "", "skew2: a damaged skew table ("},
        {{"plot", "--skew", "snap2"}, 2, "", "--skew snap2: not the name of a skew table"},
        {{"plot", "--skew", "skew3"}, 2, "", "skew3: No such file or directory"},
        {{"plot", "-o", "no-such-folder/job.svg"}, 2, "", "no-such-folder/job.svg: "},
    });
    // One section drawn, the other told; only road 2's dots with --road 2.
    const std::string svg = callSvjob({"plot", "--skew", "skew1"}).out;
    // Pairs with the case above that finds 1250.000: the section with the missing point must leave
    // no chainage label behind.
    EXPECT_EQ(svg.find(">1260.000</text>"), std::string::npos);
    const std::string road2 = callSvjob({"plot", "--road", "2"}).out;
    EXPECT_EQ(road2.find("road 1 ("), std::string::npos);

    Outcome toFile = callSvjob({"plot", "--skew", "skew1", "-o", "job.svg"});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    // With -o the file holds exactly what standard output would have, and standard output stays
    // empty.
    EXPECT_EQ(readFile("job.svg"), svg);
}

TEST_F(SvjobCommands, PlotReplacesNeitherAFifoNorAFolder) {
    // Nobody reads this pipe, so a plot that simply opened it for writing would wait forever; the
    // type has to be checked before that.
    ASSERT_EQ(::mkfifo("pipe.svg", 0644), 0);
    ASSERT_EQ(::mkdir("folder.svg", 0755), 0);
    expectCases({
        {{"plot", "-o", "pipe.svg"},
         2,
         "",
         "svjob: pipe.svg: not a regular file; nothing written\n"},
        {{"plot", "-o", "folder.svg"}, 2, "", "svjob: folder.svg: not a regular file"},
    });
    struct stat st;
    // lstat looks at the name itself without following a link, so a pipe replaced by a regular
    // file or by a link would be seen.
    ASSERT_EQ(::lstat("pipe.svg", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
