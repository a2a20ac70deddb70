// TableFile: cells by type, rows created past the end, kept storage, insert
// and delete, the row limit, the counters a program assigns, the file name,
// and load and save on disk (missing, damaged and unreadable files, the rows
// written, atomic replacement, file modes).
#include "kytables/table_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "jobdata/file_lock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/scripted_io.h"

namespace {

using testjob::MemoryFileSystem;
using testjob::ScopedFileSystem;

// Columns: double, unsigned, double.
TableFile threeColumns() {
    TableFile t;
    t.setColumnType(COL_DOUBLE, 0);
    t.setColumnType(COL_UNSIGNED, 1);
    t.setColumnType(COL_DOUBLE, 2);
    return t;
}

void put(TableFile& t, int col, int row, double d) {
    ASSERT_TRUE(t.setCell(&d, static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

void putU(TableFile& t, int col, int row, std::uint16_t u) {
    ASSERT_TRUE(t.setCell(&u, static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

double getD(const TableFile& t, int col, int row) {
    return *static_cast<const double*>(
        t.cell(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

std::uint16_t getU(const TableFile& t, int col, int row) {
    return *static_cast<const std::uint16_t*>(
        t.cell(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

TEST(TableFileCells, StoresEachColumnByItsType) {
    TableFile t = threeColumns();
    put(t, 0, 0, 1234.567);
    putU(t, 1, 0, 65535);
    put(t, 2, 0, -0.0);
    EXPECT_EQ(getD(t, 0, 0), 1234.567);
    EXPECT_EQ(getU(t, 1, 0), 65535);
    EXPECT_TRUE(std::signbit(getD(t, 2, 0)));
    EXPECT_EQ(t.cellAsDouble(1, 0), 65535.0);
    EXPECT_EQ(t.cellAsDouble(0, 0), 1234.567);
    EXPECT_EQ(t.columnCount(), 3);
    EXPECT_EQ(t.columnType(1), COL_UNSIGNED);
    EXPECT_EQ(t.columnType(3), 0);
}

TEST(TableFileCells, OutOfRangeReadsZeroAndWritesAreRefused) {
    TableFile t = threeColumns();
    put(t, 0, 0, 5.0);
    const struct {
        int col, row;
    } outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 1}, {0, 32767}, {1, -32768}};
    for (const auto& c : outside) {
        EXPECT_EQ(getD(t, c.col, c.row), 0.0) << c.col << "," << c.row;
        EXPECT_EQ(t.cellAsDouble(c.col, c.row), 0.0) << c.col << "," << c.row;
    }
    double v = 1.0;
    EXPECT_FALSE(t.setCell(&v, 3, 0));
    EXPECT_FALSE(t.setCell(&v, -1, 0));
    EXPECT_FALSE(t.setCell(&v, 0, -1));
    EXPECT_FALSE(t.setCell(nullptr, 0, 0));
    EXPECT_EQ(t.endRow, 1);
}

TEST(TableFileCells, SetCellPastTheEndCreatesZeroRows) {
    TableFile t = threeColumns();
    put(t, 2, 4, 9.5);
    EXPECT_EQ(t.endRow, 5);
    EXPECT_EQ(t.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(getD(t, 0, row), 0.0);
        EXPECT_EQ(getU(t, 1, row), 0);
    }
    EXPECT_EQ(getD(t, 2, 4), 9.5);
    put(t, 0, 1, 2.0);  // inside: endRow stays
    EXPECT_EQ(t.endRow, 5);
}

// A program that lowers endRow and rewrites the rows from 0 finds the old
// cells it does not write.
TEST(TableFileCells, StorageIsKeptPastALoweredEnd) {
    TableFile t = threeColumns();
    for (int row = 0; row < 3; ++row) {
        put(t, 0, row, row + 0.5);
        putU(t, 1, row, static_cast<std::uint16_t>(100 + row));
    }
    t.endRow = 0;
    t.curRow = -1;
    put(t, 0, 0, 7.0);
    EXPECT_EQ(t.endRow, 1);
    EXPECT_EQ(getU(t, 1, 0), 100);
    putU(t, 1, 1, 8);
    EXPECT_EQ(t.endRow, 2);
    EXPECT_EQ(getD(t, 0, 1), 1.5);
    EXPECT_EQ(getU(t, 1, 1), 8);
}

TEST(TableFileRows, InsertAndDelete) {
    TableFile t = threeColumns();
    for (int row = 0; row < 3; ++row) put(t, 0, row, row + 1.0);  // 1 2 3
    ASSERT_TRUE(t.insertRow(1));                                  // 1 0 2 3
    ASSERT_TRUE(t.insertRow(4));                                  // 1 0 2 3 0
    EXPECT_EQ(t.endRow, 5);
    const double after[] = {1, 0, 2, 3, 0};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(getD(t, 0, row), after[row]) << row;
    EXPECT_FALSE(t.insertRow(6));
    EXPECT_FALSE(t.insertRow(-1));
    t.deleteRow(0);  // 0 2 3 0
    t.deleteRow(3);  // 0 2 3
    t.deleteRow(3);  // past the end: nothing
    t.deleteRow(-1);
    EXPECT_EQ(t.endRow, 3);
    const double left[] = {0, 2, 3};
    for (int row = 0; row < 3; ++row) EXPECT_EQ(getD(t, 0, row), left[row]) << row;
}

// An inserted row is empty even where kept storage lies past the end.
TEST(TableFileRows, InsertAtTheEndGivesAnEmptyRowOverKeptStorage) {
    TableFile t = threeColumns();
    put(t, 0, 0, 1.0);
    put(t, 0, 1, 2.0);
    t.endRow = 1;
    ASSERT_TRUE(t.insertRow(1));
    EXPECT_EQ(getD(t, 0, 1), 0.0);
    EXPECT_EQ(t.endRow, 2);
}

TEST(TableFileRows, HoldsAtMost32767Rows) {
    TableFile t = threeColumns();
    put(t, 0, MAX_TABLE_ROWS - 1, 1.0);
    EXPECT_EQ(t.endRow, 32767);
    EXPECT_EQ(t.rowCount(), 32767);
    EXPECT_FALSE(t.insertRow(0));
    EXPECT_FALSE(t.insertRow(32767));
    EXPECT_EQ(t.endRow, 32767);
    EXPECT_EQ(getD(t, 0, 32766), 1.0);
    t.deleteRow(0);
    EXPECT_TRUE(t.insertRow(32766));
    EXPECT_EQ(t.endRow, 32767);
}

TEST(TableFileCounters, AssignedValuesAreBroughtIntoRange) {
    const struct {
        std::int32_t first, end;
        std::int32_t wantFirst, wantEnd;
    } cases[] = {
        {0, -5, 0, 0},
        {0, 40000, 0, 32767},
        {7, 3, 3, 3},
        {-2, 4, 0, 4},
        {2, 5, 2, 5},
        {0, INT32_MIN, 0, 0},
        {INT32_MAX, INT32_MAX, 32767, 32767},
    };
    for (const auto& c : cases) {
        TableFile t = threeColumns();
        t.firstRow = c.first;
        t.endRow = c.end;
        EXPECT_EQ(t.rowCount(), c.wantEnd - c.wantFirst) << c.first << "," << c.end;
        t.clampCounters();
        EXPECT_EQ(t.firstRow, c.wantFirst);
        EXPECT_EQ(t.endRow, c.wantEnd);
    }
}

TEST(TableFileCounters, WildEndRowNeverReachesOutsideTheRows) {
    TableFile t = threeColumns();
    t.endRow = 100000;
    EXPECT_TRUE(t.insertRow(0) == false);  // full after clamping
    t.endRow = -100;
    put(t, 0, 2, 4.0);
    EXPECT_EQ(t.endRow, 3);
    EXPECT_TRUE(t.insertRow(3));
    EXPECT_EQ(t.endRow, 4);
}

TEST(TableFileName, NumberFormattedByThePattern) {
    const struct {
        const char* pattern;
        int number;
        const char* name;
    } cases[] = {
        {"lsext%03d", 7, "lsext007"},
        {"lsext%03d", 32000, "lsext32000"},
        {"skew%1d", 12, "skew12"},
        {"skew%1d", -1, "skew-1"},
        {"snap%1d", 5, "snap5"},
        {"a%%b%i", 3, "a%b3"},
        {"t%-4dx", 5, "t5   x"},
        {"t%ld", 9, "t9"},
        // Refused patterns: the text without '%' and the number appended.
        {"road%s", 7, "roads7"},
        {"r%d%d", 1, "rdd1"},
        {"plain", 4, "plain4"},
        {"r%n", 1, "rn1"},
        {"r%999d", 1, "r999d1"},
        {"r%hd", 1, "rhd1"},
        {"r%", 1, "r1"},
        {"", 2, "2"},
        // A name may not leave the current directory.
        {"../x%d", 1, "..xd1"},
        {"/etc/t%d", 1, "etctd1"},
        {"%d", 0, "0"},
    };
    for (const auto& c : cases) {
        TableFile t;
        t.setNamePattern(c.pattern);
        t.setNumber(c.number);
        EXPECT_EQ(t.fileName(), c.name) << c.pattern;
    }
}

// Each test runs in a fresh temporary directory, the table names being
// relative to the current one.
class TableFileDisk : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        hadTmp_ = tmp != nullptr;
        if (hadTmp_) oldTmp_ = tmp;
        // The test's folders lie in the run's own temporary folder.
        const std::string base = hadTmp_ && *tmp != '\0' ? oldTmp_ : "/tmp";
        std::string folder = base + "/tablefile_test_XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        dir_ = folder;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        oldMask_ = umask(022);
        // Rows of a failed save are kept in TMPDIR: a folder of the test's.
        std::string rescue = base + "/tablefile_rescue_XXXXXX";
        ASSERT_NE(mkdtemp(rescue.data()), nullptr);
        rescue_ = rescue;
        setenv("TMPDIR", rescue.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_) {
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::filesystem::remove_all(rescue_);
        umask(oldMask_);
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static bool exists(const std::string& name) {
        struct stat st;
        return lstat(name.c_str(), &st) == 0;
    }
    // The names in the directory, sorted.
    std::string listing() const {
        std::vector<std::string> names;
        // The job's history of saves aside: its steps are checked on their own.
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            if (e.path().filename() != "job.history") names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) out += n + " ";
        return out;
    }

    kyt::testing::ScopedUi term_;
    std::filesystem::path dir_, old_, rescue_;
    bool hadTmp_ = false;
    std::string oldTmp_;
    mode_t oldMask_ = 0;
};

// The table of extra_chainages: three doubles, "lsext%03d".
TableFile extraTable(int road, const char* storage = "ascii") {
    TableFile t;
    t.setStorage(storage);
    for (std::int16_t col = 0; col < 3; ++col) t.setColumnType(COL_DOUBLE, col);
    t.setNamePattern("lsext%03d");
    t.setNumber(road);
    return t;
}

const char* const LSEXT_ONE_ROW =
    "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n0 100 20\n";

// The row that LSEXT_ONE_ROW holds.
void putOneRow(TableFile& t) {
    put(t, 0, 0, 0.0);
    put(t, 1, 0, 100.0);
    put(t, 2, 0, 20.0);
}

TEST_F(TableFileDisk, MissingFileGivesAnEmptyTable) {
    TableFile t = extraTable(7);
    t.curRow = 4;
    EXPECT_EQ(t.load(), 0);
    EXPECT_EQ(t.endRow, 0);
    EXPECT_EQ(t.curRow, 0);
    // The lock is held from the load to the save.
    EXPECT_EQ(listing(), "lsext007.lock ");
    EXPECT_EQ(term_.output(), "");
}

TEST_F(TableFileDisk, SavesTheAsciiTextAndReadsItBack) {
    TableFile t = extraTable(7);
    putOneRow(t);
    ASSERT_EQ(t.save(), 0);
    EXPECT_EQ(readFile("lsext007"), LSEXT_ONE_ROW);
    // The save lets the lock go, and its lock file with it.
    EXPECT_EQ(listing(), "lsext007 ");

    TableFile back = extraTable(7);
    back.curRow = 3;
    ASSERT_EQ(back.load(), 0);
    EXPECT_EQ(back.firstRow, 0);
    EXPECT_EQ(back.endRow, 1);
    EXPECT_EQ(back.curRow, 0);
    EXPECT_EQ(getD(back, 1, 0), 100.0);
    EXPECT_EQ(term_.output(), "");
}

TEST_F(TableFileDisk, AnyOtherStorageKindIsAscii) {
    for (const char* kind : {"BINARY", "text", "", static_cast<const char*>(nullptr)}) {
        TableFile t = extraTable(7);
        t.setStorage("binary");
        t.setStorage(kind);
        ASSERT_EQ(t.save(), 0);
        EXPECT_EQ(readFile("lsext007").substr(0, 17), "KYTABLES ascii 1\n") << kind;
    }
}

TEST_F(TableFileDisk, BinaryRoundTripThroughTheFile) {
    TableFile t = threeColumns();
    t.setStorage("binary");
    t.setNamePattern("skew%1d");
    t.setNumber(-1);
    put(t, 0, 0, 5e-324);
    putU(t, 1, 0, 65535);
    put(t, 2, 1, -0.0);
    ASSERT_EQ(t.save(), 0);
    EXPECT_EQ(readFile("skew-1").substr(0, 4), "KYTB");

    TableFile back = threeColumns();
    back.setStorage("binary");
    back.setNamePattern("skew%1d");
    back.setNumber(-1);
    put(back, 0, 4, 9.0);  // replaced by what is read
    ASSERT_EQ(back.load(), 0);
    EXPECT_EQ(back.endRow, 2);
    EXPECT_EQ(getD(back, 0, 0), 5e-324);
    EXPECT_EQ(getU(back, 1, 0), 65535);
    EXPECT_TRUE(std::signbit(getD(back, 2, 1)));
    back.endRow = 5;
    EXPECT_EQ(getD(back, 0, 4), 0.0);
}

TEST_F(TableFileDisk, SaveWritesOnlyTheRowsInRangeWhateverTheCounters) {
    const struct {
        std::int32_t first, end;
        const char* rows;  // the rows part of the file
    } cases[] = {
        {1, 3, "rows 2\n2 0 0\n3 0 0\n"},
        {0, -5, "rows 0\n"},
        {4, 2, "rows 0\n"},
        {-3, 1, "rows 1\n1 0 0\n"},
        {0, 6, "rows 6\n1 0 0\n2 0 0\n3 0 0\n4 0 0\n0 0 0\n0 0 0\n"},
    };
    for (const auto& c : cases) {
        TableFile t = extraTable(1);
        for (int row = 0; row < 4; ++row) put(t, 0, row, row + 1.0);
        t.firstRow = c.first;
        t.endRow = c.end;
        ASSERT_EQ(t.save(), 0);
        EXPECT_EQ(readFile("lsext001"),
                  std::string("KYTABLES ascii 1\ncolumns 3 double double double\n") + c.rows)
            << c.first << ".." << c.end;
    }
}

TEST_F(TableFileDisk, EndRowFarPastTheStorageSavesAtMostTheRowLimit) {
    TableFile t = extraTable(2, "binary");
    put(t, 0, 0, 1.0);
    t.endRow = 1000000;
    ASSERT_EQ(t.save(), 0);
    EXPECT_EQ(t.endRow, MAX_TABLE_ROWS);
    TableFile back = extraTable(2, "binary");
    ASSERT_EQ(back.load(), 0);
    EXPECT_EQ(back.endRow, MAX_TABLE_ROWS);
    EXPECT_EQ(getD(back, 0, 0), 1.0);
    EXPECT_EQ(getD(back, 0, MAX_TABLE_ROWS - 1), 0.0);
}

TEST_F(TableFileDisk, DamagedFilesArePutAsideAndTheTableStartsEmpty) {
    const std::string binaryFile = extraTable(0, "binary").save() == 0 ? readFile("lsext000") : "";
    std::filesystem::remove("lsext000");
    const struct {
        const char* what;
        const char* storage;
        std::string bytes;
    } damaged[] = {
        {"garbage", "ascii", "hello\n"},
        {"binary file, ascii table", "ascii", binaryFile},
        {"ascii file, binary table", "binary", LSEXT_ONE_ROW},
        {"wrong columns", "ascii", "KYTABLES ascii 1\ncolumns 2 double double\nrows 0\n"},
        {"cut short", "ascii", std::string(LSEXT_ONE_ROW).substr(0, 60)},
        {"bad value", "ascii",
         "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n0 x 20\n"},
        {"bad checksum", "binary", binaryFile.substr(0, binaryFile.size() - 1) + "?"},
        {"empty", "binary", ""},
    };
    for (const auto& c : damaged) {
        term_.io().clearOutput();
        writeFile("lsext007", c.bytes);
        TableFile t = extraTable(7, c.storage);
        put(t, 0, 3, 1.0);
        EXPECT_EQ(t.load(), -1) << c.what;
        EXPECT_EQ(t.endRow, 0) << c.what;
        EXPECT_EQ(getD(t, 0, 3), 0.0) << c.what;
        EXPECT_FALSE(exists("lsext007")) << c.what;
        EXPECT_EQ(readFile("lsext007.bad"), c.bytes) << c.what;
        EXPECT_NE(term_.output().find("'lsext007'"), std::string::npos) << term_.output();
        EXPECT_NE(term_.output().find("'lsext007.bad'"), std::string::npos) << term_.output();
        std::filesystem::remove("lsext007.bad");
    }
}

TEST_F(TableFileDisk, AnEarlierBadFileIsNeverReplaced) {
    writeFile("lsext007.bad", "first");
    writeFile("lsext007.bad.1", "second");
    writeFile("lsext007", "third");
    TableFile t = extraTable(7);
    EXPECT_EQ(t.load(), -1);
    EXPECT_EQ(readFile("lsext007.bad"), "first");
    EXPECT_EQ(readFile("lsext007.bad.1"), "second");
    EXPECT_EQ(readFile("lsext007.bad.2"), "third");
    EXPECT_NE(term_.output().find("'lsext007.bad.2'"), std::string::npos) << term_.output();
    // The next save makes a new table file beside them.
    putOneRow(t);
    ASSERT_EQ(t.save(), 0);
    EXPECT_EQ(readFile("lsext007"), LSEXT_ONE_ROW);
    EXPECT_EQ(listing(), "lsext007 lsext007.bad lsext007.bad.1 lsext007.bad.2 ");
}

// A name that is not a readable file (here a FIFO, which must not hang the
// load) is put aside like a damaged one: a save could not keep it otherwise.
TEST_F(TableFileDisk, AnUnreadableFileIsPutAside) {
    ASSERT_EQ(mkfifo("lsext007", 0644), 0);
    TableFile t = extraTable(7);
    EXPECT_EQ(t.load(), -1);
    EXPECT_FALSE(exists("lsext007"));
    EXPECT_TRUE(exists("lsext007.bad"));
    EXPECT_NE(term_.output().find("cannot be read"), std::string::npos) << term_.output();
}

// When a damaged file cannot be put aside, no save replaces it.
TEST_F(TableFileDisk, ADamagedFileThatCannotBeRenamedIsNotSavedOver) {
    writeFile("lsext007.bad", "");
    for (int n = 1; n < 1000; ++n) writeFile("lsext007.bad." + std::to_string(n), "");
    writeFile("lsext007", "damaged");
    TableFile t = extraTable(7);
    EXPECT_EQ(t.load(), -1);
    EXPECT_EQ(readFile("lsext007"), "damaged");
    put(t, 0, 0, 1.0);
    EXPECT_EQ(t.save(), -1);
    EXPECT_EQ(readFile("lsext007"), "damaged");
    EXPECT_NE(term_.output().find("not saved"), std::string::npos) << term_.output();
}

// Saves with the process's file size limit lowered to `bytes`, so the write
// fails part way; SIGXFSZ is ignored meanwhile so the write fails instead of
// ending the test. The limit and the signal's action are restored after.
void saveUnderFileSizeLimit(TableFile& t, rlim_t bytes, int* result) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = bytes;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    *result = t.save();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

// A save that fails part way (here: the file size limit) leaves the old
// file as it was and no temporary file behind.
TEST_F(TableFileDisk, AFailedSaveLeavesTheOldFileIntact) {
    writeFile("lsext007", LSEXT_ONE_ROW);
    TableFile t = extraTable(7);
    for (int row = 0; row < 200; ++row) put(t, 0, row, 1.0 / 3.0);
    int result = 0;
    ASSERT_NO_FATAL_FAILURE(saveUnderFileSizeLimit(t, 1000, &result));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(readFile("lsext007"), LSEXT_ONE_ROW);
    EXPECT_EQ(listing(), "lsext007 ");
    EXPECT_NE(term_.output().find("'lsext007'"), std::string::npos) << term_.output();
}

// A save that cannot replace the file keeps the rows in a file of their
// own in TMPDIR (in /tmp when TMPDIR takes no file) and says where, so the
// rows typed are not lost; a name too long to be saved under is cut.
TEST_F(TableFileDisk, AFailedSaveKeepsTheRowsInARescueFile) {
    const std::string longName(300, 'a');
    struct Case {
        const char* how;
        std::string pattern;
        bool folderInItsPlace;  // the new file cannot be renamed over it
        bool tmpdirMissing;
        std::string rescuedAs;  // the start of the rescue file's name
    } cases[] = {
        {"a folder in the table's place", "lsext%03d", true, false, "lsext007.unsaved."},
        {"a name too long for a file", longName + "%d", false, false,
         std::string(240, 'a') + ".unsaved."},
        {"TMPDIR missing", "lsext%03d", true, true, "lsext007.unsaved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TableFile t = extraTable(7);
        t.setNamePattern(c.pattern.c_str());
        if (c.folderInItsPlace) {
            ASSERT_EQ(mkdir(t.fileName().c_str(), 0700), 0);
            writeFile(t.fileName() + "/keep", "x");
        }
        if (c.tmpdirMissing) setenv("TMPDIR", (rescue_ / "missing").c_str(), 1);
        putOneRow(t);
        term_.io().clearOutput();
        EXPECT_EQ(t.save(), -1);
        const std::string told = "its rows are kept in '";
        std::size_t at = term_.output().find(told);
        ASSERT_NE(at, std::string::npos) << term_.output();
        std::string rescued = term_.output().substr(at + told.size());
        rescued = rescued.substr(0, rescued.find('\''));
        std::filesystem::path folder = c.tmpdirMissing ? "/tmp" : rescue_;
        EXPECT_EQ(rescued.rfind((folder / c.rescuedAs).string(), 0), 0u) << rescued;
        EXPECT_EQ(readFile(rescued), LSEXT_ONE_ROW);
        std::filesystem::remove(rescued);
        if (c.folderInItsPlace) std::filesystem::remove_all(t.fileName());
        setenv("TMPDIR", rescue_.c_str(), 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(rescue_));
}

// The rescue file's folder comes from the environment: its name is shown,
// never obeyed.
TEST_F(TableFileDisk, TheRescueFilesFolderIsNamedWithItsControlCharactersVisible) {
    const std::filesystem::path odd = rescue_ / "tmp\x1b]0;PWNED\a\x1b[31m";
    ASSERT_TRUE(std::filesystem::create_directory(odd));
    setenv("TMPDIR", odd.c_str(), 1);
    TableFile t = extraTable(7);
    ASSERT_EQ(mkdir(t.fileName().c_str(), 0700), 0);
    putOneRow(t);
    term_.io().clearOutput();
    EXPECT_EQ(t.save(), -1);
    const std::string told = "its rows are kept in '" + rescue_.string() +
                             "/tmp\\e]0;PWNED\\x07\\e[31m/lsext007.unsaved.";
    EXPECT_NE(term_.output().find(told), std::string::npos) << term_.output();
    EXPECT_EQ(term_.output().find_first_of("\x1b\a"), std::string::npos) << term_.output();
    std::filesystem::remove_all(odd);
    std::filesystem::remove_all(t.fileName());
    setenv("TMPDIR", rescue_.c_str(), 1);
}

// On a terminal a failed save happens as the program ends, with no status
// line left to tell it: the message waits in a box for a key.
TEST_F(TableFileDisk, AFailedSaveOnATerminalWaitsInABoxForAKey) {
    kyt::testing::ScopedUi screen("x", kyt::testing::TERMINAL);
    TableFile t = extraTable(7);
    for (int row = 0; row < 200; ++row) put(t, 0, row, 1.0 / 3.0);
    int result = 0;
    ASSERT_NO_FATAL_FAILURE(saveUnderFileSizeLimit(t, 1000, &result));
    EXPECT_EQ(result, -1);
    // Blanks are not sent over a blank screen: the words come one by one.
    EXPECT_NE(screen.output().find("'lsext007'"), std::string::npos);
    EXPECT_NE(screen.output().find("continue"), std::string::npos);
    EXPECT_TRUE(screen.io().scriptDone());
    // The box is gone again, nothing of it left on the screen.
    EXPECT_EQ(screen.screenText().find("not saved"), std::string::npos) << screen.screenText();
}

TEST_F(TableFileDisk, SavedFilesGetAnOrdinaryMode) {
    TableFile t = extraTable(7);
    ASSERT_EQ(t.save(), 0);
    struct stat st;
    ASSERT_EQ(stat("lsext007", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(chmod("lsext007", 0600), 0);
    ASSERT_EQ(t.save(), 0);
    ASSERT_EQ(stat("lsext007", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A table another program has open (here: its lock held by this test) is
// not opened: the user is told in one line, the program is to end, and
// nothing is written, neither by load nor by a save.
TEST_F(TableFileDisk, ATableOpenInAnotherProgramIsNeitherLoadedNorSaved) {
    writeFile("lsext007", LSEXT_ONE_ROW);
    FileLock other;
    ASSERT_EQ(other.lockBeside("lsext007.lock"), LockOutcome::Held);
    TableFile t = extraTable(7);
    EXPECT_EQ(t.load(), TABLE_NOT_OPENED);
    EXPECT_EQ(t.endRow, 0);
    EXPECT_NE(term_.output().find("Table 'lsext007' is open in another program"), std::string::npos)
        << term_.output();
    put(t, 0, 0, 5.0);
    EXPECT_EQ(t.save(), -1);
    EXPECT_EQ(readFile("lsext007"), LSEXT_ONE_ROW);
    EXPECT_EQ(listing(), "lsext007 lsext007.lock ");
    EXPECT_TRUE(std::filesystem::is_empty(rescue_));

    // Once the other program has ended, the table opens.
    other.release();
    EXPECT_EQ(t.load(), 0);
    EXPECT_EQ(t.endRow, 1);
    EXPECT_EQ(other.lockBeside("lsext007.lock"), LockOutcome::Busy);
}

// A table whose lock cannot be had is not opened either: edited unlocked,
// another program's save of it could silently win. The user is told which
// file is in the way and why; nothing is written.
TEST_F(TableFileDisk, ATableWhoseLockFileCannotBeUsedIsNeitherLoadedNorSaved) {
    const struct {
        const char* what;
        void (*make)();
        const char* told;
    } cases[] = {
        {"a dangling link", [] { ASSERT_EQ(symlink("nowhere", "lsext007.lock"), 0); },
         "Table 'lsext007' cannot be locked: 'lsext007.lock' is a symbolic link"},
        {"a folder", [] { ASSERT_EQ(mkdir("lsext007.lock", 0755), 0); },
         "Table 'lsext007' cannot be locked: 'lsext007.lock' is not a regular file"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("lsext007.lock", 0644), 0); },
         "Table 'lsext007' cannot be locked: 'lsext007.lock' is not a regular file"},
    };
    writeFile("lsext007", LSEXT_ONE_ROW);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string before = listing();
        term_.io().clearOutput();
        TableFile t = extraTable(7);
        EXPECT_EQ(t.load(), TABLE_NOT_OPENED);
        EXPECT_NE(term_.output().find(c.told), std::string::npos) << term_.output();
        put(t, 0, 0, 5.0);
        EXPECT_EQ(t.save(), -1);
        EXPECT_EQ(readFile("lsext007"), LSEXT_ONE_ROW);
        EXPECT_EQ(listing(), before);
        EXPECT_TRUE(std::filesystem::is_empty(rescue_));
        std::filesystem::remove("lsext007.lock");
    }
}

// On a terminal the notice waits in a box: the line naming the table, then
// "Hit a key to continue".
TEST_F(TableFileDisk, ATableOpenInAnotherProgramIsToldInABox) {
    kyt::testing::ScopedUi screen("x", kyt::testing::TERMINAL);
    FileLock other;
    ASSERT_EQ(other.lockBeside("snap2.lock"), LockOutcome::Held);
    TableFile t = extraTable(2);
    t.setNamePattern("snap%d");
    EXPECT_EQ(t.load(), TABLE_NOT_OPENED);
    EXPECT_TRUE(screen.io().scriptDone());
    const std::string out = screen.output();
    EXPECT_NE(out.find("'snap2'"), std::string::npos) << out;
    EXPECT_NE(out.find("another"), std::string::npos) << out;
    EXPECT_NE(out.find("continue"), std::string::npos) << out;
}

// A save holds the table too: one made while another program has it open
// fails, and the rows go to a rescue file.
TEST_F(TableFileDisk, ASaveWhileAnotherProgramHasTheTableKeepsTheRows) {
    TableFile t = extraTable(7);
    putOneRow(t);
    FileLock other;
    ASSERT_EQ(other.lockBeside("lsext007.lock"), LockOutcome::Held);
    EXPECT_EQ(t.save(), -1);
    EXPECT_FALSE(exists("lsext007"));
    EXPECT_NE(term_.output().find("is open in another program; its rows are kept in"),
              std::string::npos)
        << term_.output();
    EXPECT_FALSE(std::filesystem::is_empty(rescue_));
}

// TMPDIR set for the life of the object.
class TmpDirFor {
public:
    explicit TmpDirFor(const char* folder) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TMPDIR", folder, 1);
    }
    ~TmpDirFor() {
        if (had_) {
            setenv("TMPDIR", old_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    bool had_ = false;
    std::string old_;
};

// Permissions, on the in-memory file system (the tests may run as root, to
// whom they do not apply): a table file the user may not write is not
// replaced, although its folder would let a rename do it; one the user may
// not read is neither put aside nor saved over.
TEST(TableFilePermissions, AReadOnlyTableIsNotReplacedAndTheRowsAreKept) {
    kyt::testing::ScopedUi term;
    MemoryFileSystem disk;
    disk.setFile("lsext007", LSEXT_ONE_ROW, 0444);
    ScopedFileSystem onDisk(disk);
    TmpDirFor rescueIn("/tmp");  // the fake file system's
    TableFile t = extraTable(7);
    ASSERT_EQ(t.load(), 0);
    put(t, 0, 1, 7.0);
    EXPECT_EQ(t.save(), -1);
    EXPECT_EQ(disk.fileBytes("lsext007"), LSEXT_ONE_ROW);
    EXPECT_EQ(disk.fileMode("lsext007"), 0444u);
    EXPECT_TRUE(disk.logOf({"rename", "link"}).empty());
    EXPECT_NE(term.output().find("Table not saved to 'lsext007' (Permission denied)"),
              std::string::npos)
        << term.output();
    std::vector<std::string> rescued;
    for (const std::string& path : disk.filePaths()) {
        if (path.rfind("/tmp/lsext007.unsaved.", 0) == 0) rescued.push_back(path);
    }
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(disk.fileBytes(rescued[0]),
              "KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n0 100 20\n7 0 0\n");
}

TEST(TableFilePermissions, ATableTheUserMayNotReadIsLeftAsItIs) {
    kyt::testing::ScopedUi term;
    MemoryFileSystem disk;
    disk.setFile("lsext007", "another user's rows", 0200);
    ScopedFileSystem onDisk(disk);
    TableFile t = extraTable(7);
    EXPECT_EQ(t.load(), TABLE_NOT_OPENED);
    EXPECT_NE(term.output().find("'lsext007' cannot be read (Permission denied)"),
              std::string::npos)
        << term.output();
    put(t, 0, 0, 1.0);
    EXPECT_EQ(t.save(), -1);
    EXPECT_EQ(disk.fileBytes("lsext007"), "another user's rows");
    // Nothing written; the lock file made for the load went with its lock.
    EXPECT_EQ(disk.filePaths(), (std::vector<std::string>{"lsext007"}));
    EXPECT_EQ(disk.logOf({"rename", "write", "unlink"}),
              (std::vector<std::string>{"unlink lsext007.lock"}));
}

// Another user's lock file that this user may not open (0600 in a folder
// shared by the group): the table is refused, not edited unlocked.
TEST(TableFilePermissions, ATableWhoseLockFileIsAnotherUsersIsNotOpened) {
    kyt::testing::ScopedUi term;
    MemoryFileSystem disk;
    disk.setFile("lsext007", "KYTABLES ascii 1\ncolumns 3 double double double\nrows 0\n");
    disk.setFile("lsext007.lock", "", 0000);
    ScopedFileSystem onDisk(disk);
    TableFile t = extraTable(7);
    EXPECT_EQ(t.load(), TABLE_NOT_OPENED);
    EXPECT_NE(term.output().find("Table 'lsext007' cannot be locked: 'lsext007.lock' cannot be "
                                 "opened (Permission denied)"),
              std::string::npos)
        << term.output();
    put(t, 0, 0, 1.0);
    EXPECT_EQ(t.save(), -1);
    EXPECT_TRUE(disk.logOf({"rename", "write", "unlink", "create"}).empty());
}

// A save killed half-way leaves at most its temporary file; the next save of
// that table removes such files, and only those.
TEST(TableFileLeftovers, TheNextSaveRemovesTemporaryFilesOfKilledSaves) {
    kyt::testing::ScopedUi term;
    MemoryFileSystem disk;
    disk.addDirectory("other");
    const std::vector<std::string> leftovers = {"lsext007.tmp000000", "lsext007.tmpAb9xYz"};
    const std::vector<std::string> kept = {
        "lsext007.tmp12345",        "lsext007.tmp1234567",     "lsext007.tmpab-cde",
        "lsext0071.tmpAAAAAA",      "xlsext007.tmpAAAAAA",     "lsext008.tmpAAAAAA",
        "other/lsext007.tmpAAAAAA", "lsext007.unsaved.AAAAAA",
    };
    for (const std::string& name : leftovers) disk.setFile(name, "0 bytes or a part");
    for (const std::string& name : kept) disk.setFile(name, "not ours");
    ScopedFileSystem onDisk(disk);
    TableFile t = extraTable(7);
    ASSERT_EQ(t.load(), 0);
    putOneRow(t);
    ASSERT_EQ(t.save(), 0);
    for (const std::string& name : leftovers) EXPECT_FALSE(disk.hasFile(name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(disk.hasFile(name)) << name;
    EXPECT_EQ(disk.fileBytes("lsext007"), LSEXT_ONE_ROW);
}

// Every call of a save failing in turn, through the table: a failed save is
// told and its rows are in the rescue file; the table file is the old or
// the new one.
TEST(TableFileSaveFaults, EveryFailedSaveIsToldAndItsRowsAreKept) {
    const testjob::FsCall calls[] = {
        testjob::FsCall::Stat,          testjob::FsCall::Access,
        testjob::FsCall::CreateUnnamed, testjob::FsCall::Fchmod,
        testjob::FsCall::Write,         testjob::FsCall::Fsync,
        testjob::FsCall::Close,         testjob::FsCall::LinkUnnamed,
        testjob::FsCall::Rename,        testjob::FsCall::OpenDirectory,
    };
    TmpDirFor rescueIn("/tmp");
    std::string newBytes;
    int failed = 0;
    for (testjob::FsCall call : calls) {
        for (int nth = 1; nth <= 3; ++nth) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(call) << " #" << nth);
            kyt::testing::ScopedUi term;
            MemoryFileSystem disk;
            disk.setFile("lsext007", LSEXT_ONE_ROW);
            ScopedFileSystem onDisk(disk);
            TableFile t = extraTable(7);
            ASSERT_EQ(t.load(), 0);
            put(t, 0, 1, 250.0);
            disk.shortenCall(testjob::FsCall::Write, 20);
            disk.failCall(call, EIO, nth);
            const int result = t.save();
            const std::string now = disk.fileBytes("lsext007");
            std::vector<std::string> rescued;
            for (const std::string& path : disk.filePaths()) {
                if (path.rfind("/tmp/lsext007.unsaved.", 0) == 0) rescued.push_back(path);
            }
            if (result == 0) {
                newBytes = now;
                EXPECT_TRUE(rescued.empty());
                EXPECT_EQ(term.output(), "");
                continue;
            }
            ++failed;
            EXPECT_TRUE(now == LSEXT_ONE_ROW || now == disk.fileBytes(rescued.at(0))) << now;
            EXPECT_NE(term.output().find("Table not saved to 'lsext007' (Input/output error)"),
                      std::string::npos)
                << term.output();
            ASSERT_EQ(rescued.size(), 1u);
            EXPECT_NE(term.output().find(rescued[0]), std::string::npos);
            EXPECT_EQ(disk.fileBytes(rescued[0]),
                      "KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n0 100 20\n"
                      "250 0 0\n");
        }
    }
    EXPECT_GT(failed, 5);  // the loop met real faults
}

}  // namespace
