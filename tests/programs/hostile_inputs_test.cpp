// The real programs on odd and huge job files: kyprm.dat fields that lead
// out of the job folder, fill their width or hold bytes beyond ASCII (the
// paths are used as written, and nothing but the named files and the
// database's undo journal is written);
// a table file that is a symbolic link (the save replaces the link, never
// the file it leads to); tables of the most rows each kind holds; a lot
// file with a line of a megabyte; a database that is no regular file; a
// job folder whose name holds control characters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jobdata/history_undo.h"
#include "jobdata/lot_parse.h"
#include "jobdata/table_store.h"
#include "tests/support/job_fixture.h"
#include "tests/support/program_runner.h"

namespace {

using testjob::ProgramResult;

const std::string F5 = "\x1b[15~", F6 = "\x1b[17~", F7 = "\x1b[18~";
const std::string ESC = "\x1b";

// Road 1's section 4-5-6 along y = 0, and point 20 on it.
std::vector<PointRecord> sectionPoints() {
    return testjob::makePoints(
        {{4, 0, 0, 1, 0, 0}, {6, 10, 0, 1, 0, 0}, {5, 5, 0, 1, 0, 0}, {20, 8, 0, 1, 0, 0}});
}

// A folder of its own in /tmp, for a path short enough for the dir field.
class ShortTempDir {
public:
    ShortTempDir() {
        char name[] = "/tmp/svabs-XXXXXX";
        if (mkdtemp(name) != nullptr) path_ = name;
    }
    ~ShortTempDir() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(HostileInputs, JobParameterPathsAreUsedAsWrittenAndNothingElseIsWritten) {
    testjob::TempDir top;
    ShortTempDir absolute;
    ASSERT_FALSE(absolute.path().empty());
    const std::string wide(26, 'w');  // "../" + 26 + "/" fills the field: no NUL
    const struct {
        const char* what;
        std::string folder;  // where the database and lot file lie, from the job
        std::string dirField;
        std::string ext;
    } cases[] = {
        {"a folder beside the job", top.file("other"), "../other/", "001"},
        {"an absolute folder", absolute.path(), absolute.path() + "/", "002"},
        {"a dir field without NUL", top.file(wide), "../" + wide + "/", "003"},
        {"an extension beyond ASCII", top.file("other8"), "../other8/", "\xe9\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.dirField.size() <= 30, true);
        const std::string job = top.file(std::string("job-") + c.ext.substr(0, 1));
        std::filesystem::create_directories(job);
        std::filesystem::create_directories(c.folder);
        ASSERT_TRUE(testjob::writeJobParams(job + "/kyprm.dat", "", c.dirField, c.ext));
        const std::string db = c.folder + "/db." + c.ext;
        ASSERT_TRUE(testjob::writePointDb(db, sectionPoints()));
        ASSERT_TRUE(testjob::writeFile(c.folder + "/skew." + c.ext, "LOT*1250,4,5,6\n"));

        const ProgramResult result =
            testjob::runProgram("skew_sections", "1\r" + F6 + F5 + ESC, job);
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 1) << result.describe();
        const std::vector<PointRecord> after = testjob::readPointDb(db);
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(after[3].chainage(), 1250.0f);
        // The table's save is a step beside it; beside the database only
        // the history of the Run Snap's step is written.
        EXPECT_EQ(testjob::filesIn(job),
                  (std::vector<std::string>{"job.history", "kyprm.dat", "skew1"}));
        EXPECT_EQ(testjob::filesIn(c.folder),
                  (std::vector<std::string>{"db." + c.ext, "job.history", "skew." + c.ext}));
    }
}

// The end report names the job's folder, which may hold any byte: it is
// shown with its control characters visible, on the one line.
TEST(HostileInputs, TheEndReportShowsTheFoldersControlCharactersVisibly) {
    testjob::TempDir top;
    const std::string job = top.file("job\x1b]0;PWNED\a\x1b[31m\n");
    std::filesystem::create_directories(job);
    const ProgramResult result = testjob::runProgram("skew_sections", "3\r" + F5 + "x", job);
    ASSERT_TRUE(result.exited) << result.describe();
    const std::string folder =
        std::filesystem::canonical(top.path()).string() + "/job\\e]0;PWNED\\x07\\e[31m\\n";
    EXPECT_EQ(result.errors, "skew_sections: kyprm.dat not found in " + folder + ": table " +
                                 folder + "/skew3 saved, program ended\n");
}

// A save replaces a table file that is a link as a rename does: the link
// becomes the table, and the file it led to keeps its bytes.
TEST(HostileInputs, ASaveReplacesALinkedTableFileNeverTheFileItLeadsTo) {
    testjob::TempDir top;
    const std::string job = top.file("job");
    std::filesystem::create_directories(job);
    std::filesystem::create_directories(top.file("outside"));
    const std::string target = top.file("outside/target");
    const std::string before = "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n1 2 3\n";
    ASSERT_TRUE(testjob::writeFile(target, before));
    ASSERT_EQ(symlink("../outside/target", (job + "/lsext007").c_str()), 0);

    const ProgramResult result =
        testjob::runProgram("extra_chainages", "7\r\x1b[B4\r5\r6\r" + ESC, job);
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    EXPECT_EQ(testjob::readFile(target), before);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(job + "/lsext007")));
    EXPECT_EQ(testjob::readFile(job + "/lsext007"),
              "KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n1 2 3\n4 5 6\n");
    EXPECT_EQ(testjob::filesIn(top.file("outside")), std::vector<std::string>{"target"});
}

// Each kind of table at its most rows is loaded and saved again unchanged.
TEST(HostileInputs, TablesOfTheMostRowsAreLoadedAndSavedUnchanged) {
    const struct {
        const char* program;
        const char* file;
        TableStorage storage;
        std::vector<int> types;
    } cases[] = {
        {"skew_sections",
         "skew9",
         TableStorage::Ascii,
         {COL_DOUBLE, COL_UNSIGNED, COL_UNSIGNED, COL_UNSIGNED, COL_DOUBLE}},
        {"snap_chainages",
         "snap9",
         TableStorage::Binary,
         {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}},
        {"extra_chainages", "lsext009", TableStorage::Ascii, {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        std::vector<kyt::TableRow> rows;
        for (int r = 0; r < MAX_TABLE_ROWS; ++r) {
            kyt::TableRow row(c.types.size());
            for (std::size_t col = 0; col < row.size(); ++col) {
                if (c.types[col] == COL_UNSIGNED) {
                    row[col].u = static_cast<std::uint16_t>(r * 7 + static_cast<int>(col));
                } else {
                    row[col].d = r * 0.1 + static_cast<double>(col) / 3.0;
                }
            }
            rows.push_back(row);
        }
        const std::string bytes = encodeTable(c.storage, c.types, rows);
        testjob::TempDir dir;
        ASSERT_TRUE(testjob::writeFile(dir.file(c.file), bytes));
        const ProgramResult result = testjob::runProgram(c.program, "9\r" + ESC, dir.path());
        ASSERT_TRUE(result.exited) << result.describe();
        EXPECT_EQ(result.exitStatus, 0) << result.describe();
        EXPECT_TRUE(testjob::readFile(dir.file(c.file)) == bytes);
    }
}

// A lot file of one line a megabyte long: a record every read of the line
// buffer, the table filled to the rows those reads make.
TEST(HostileInputs, ALotFileWithAMegabyteLineIsRead) {
    testjob::TempDir dir;
    ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
    std::string line;
    while (line.size() < 1024 * 1024) line += "LOT*7,1,2,3,";
    ASSERT_TRUE(testjob::writeFile(dir.file("skew.001"), line + "\n"));
    const ProgramResult result = testjob::runProgram("skew_sections", "1\r" + F6 + ESC, dir.path());
    ASSERT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.exitStatus, 0) << result.describe();
    const std::string table = testjob::readFile(dir.file("skew1"));
    const std::size_t reads = (line.size() + 1 + LOT_LINE_MAX - 2) / (LOT_LINE_MAX - 1);
    EXPECT_NE(table.find("rows " + std::to_string(reads) + "\n"), std::string::npos)
        << table.substr(0, 200);
}

// The cells of a loaded table's rows as numbers, row after row.
std::vector<double> cellsOf(const std::string& file, TableStorage storage,
                            const std::vector<int>& types) {
    const TableLoad loaded = loadTableFile(file, storage, types);
    EXPECT_EQ(loaded.status, TableLoadStatus::Loaded) << file << ": " << loaded.reason;
    std::vector<double> cells;
    for (const kyt::TableRow& row : loaded.rows) {
        for (std::size_t col = 0; col < row.size(); ++col) {
            cells.push_back(types[col] == COL_UNSIGNED ? row[col].u : row[col].d);
        }
    }
    return cells;
}

// A database that is a folder, a FIFO or a link to /dev/zero is not
// opened: each command that reads it says so as for a missing one and
// returns to the editor at once (a FIFO would block the open, /dev/zero
// never ends), and the typed row is saved on leaving.
TEST(HostileInputs, ADatabaseThatIsNoRegularFileIsNotOpened) {
    const struct {
        const char* kind;
        void (*make)(const std::string& path);
    } databases[] = {
        {"folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"/dev/zero",
         [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
    };
    const std::vector<int> skewTypes = {COL_DOUBLE, COL_UNSIGNED, COL_UNSIGNED, COL_UNSIGNED,
                                        COL_DOUBLE};
    const std::vector<int> snapTypes = {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE, COL_DOUBLE};
    const struct {
        const char* name;
        const char* program;
        std::string keys;
        const char* told;
        const char* table;
        TableStorage storage;
        const std::vector<int>& types;
        std::vector<double> cells;
    } commands[] = {
        {"skew Run Snap",
         "skew_sections",
         "1\r7\r4\r5\r6\r" + F5 + "\r" + ESC,
         "Can't open database",
         "skew1",
         TableStorage::Ascii,
         skewTypes,
         {7, 4, 5, 6, 0}},
        {"skew Chainages from DB",
         "skew_sections",
         "1\r7\r4\r5\r6\r" + F7 + "\r" + ESC,
         "Can't open database",
         "skew1",
         TableStorage::Ascii,
         skewTypes,
         {7, 4, 5, 6, 0}},
        {"snap Run Snap",
         "snap_chainages",
         "2\r0\r1000\r20\r0.5\r" + F5 + "\r" + ESC,
         "Cant open database",
         "snap2",
         TableStorage::Binary,
         snapTypes,
         {0, 1000, 20, 0.5}},
    };
    for (const auto& database : databases) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(command.name) + " on a database that is " + database.kind);
            testjob::TempDir dir;
            ASSERT_TRUE(testjob::writeJobParams(dir.file("kyprm.dat"), "", "", "001"));
            database.make(dir.file("db.001"));
            const ProgramResult result =
                testjob::runProgram(command.program, command.keys, dir.path());
            ASSERT_TRUE(result.exited) << result.describe();
            EXPECT_NE(result.output.find(command.told), std::string::npos) << result.describe();
            EXPECT_EQ(cellsOf(dir.file(command.table), command.storage, command.types),
                      command.cells);
            for (const HistoryEntry& step : readHistory(dir.file("db.001"))) {
                EXPECT_NE(step.step.header.file, "db.001");
            }
        }
    }
}

}  // namespace
