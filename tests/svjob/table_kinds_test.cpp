// Table files told by their names, read by their kind, and written as CSV.
#include "svjob/table_kinds.h"

#include <gtest/gtest.h>

#include "jobdata/table_format_ascii.h"
#include "jobdata/table_format_binary.h"
#include "jobdata/table_format_types.h"
#include "tests/support/job_fixture.h"

namespace {

using svjob::TableKind;

// Checks the path of a table file through svjob: its name gives the kind, road and set-aside
// state, the kind gives the column layout and CSV header, and the file is then read in that kind's
// storage or printed as CSV. The name and CSV tests work in memory, while TableRead writes damaged
// and whole files to a job folder and looks at what is left there afterwards.
TEST(TableKinds, NamesAreTheOnesTheProgramsGiveTheirRoads) {
    struct Case {
        const char* name;
        bool table;
        TableKind kind;
        int road;
        bool putAside;
    };
    // Skew roads run from -1 to 32000 without leading zeros, and snap refuses road 0. An lsext
    // number is padded to three digits and no further, so 001 is road 1 and 1234 stands as it is,
    // but 01 and 0001 are refused. A .bad ending, with or without a number after it, still names a
    // table but marks it as put aside, and a folder before the name is ignored.
    const Case cases[] = {
        {"skew1", true, TableKind::Skew, 1, false},
        {"skew-1", true, TableKind::Skew, -1, false},
        {"skew0", true, TableKind::Skew, 0, false},
        {"skew32000", true, TableKind::Skew, 32000, false},
        {"skew32001", false, TableKind::Skew, 0, false},
        {"skew-2", false, TableKind::Skew, 0, false},
        {"skew01", false, TableKind::Skew, 0, false},
        {"skew", false, TableKind::Skew, 0, false},
        {"skew.001", false, TableKind::Skew, 0, false},
        {"snap2", true, TableKind::Snap, 2, false},
        {"snap0", false, TableKind::Snap, 0, false},
        {"lsext001", true, TableKind::Extra, 1, false},
        {"lsext1234", true, TableKind::Extra, 1234, false},
        {"lsext01", false, TableKind::Extra, 0, false},
        {"lsext0001", false, TableKind::Extra, 0, false},
        {"lsext000", false, TableKind::Extra, 0, false},
        {"skew1.bad", true, TableKind::Skew, 1, true},
        {"snap7.bad.3", true, TableKind::Snap, 7, true},
        {"snap7.bad.x", false, TableKind::Snap, 0, false},
        {"snap7.tmpAbC123", false, TableKind::Snap, 0, false},
        {"job/lsext002", true, TableKind::Extra, 2, false},
        {"db.001", false, TableKind::Skew, 0, false},
    };
    for (const Case& c : cases) {
        std::optional<svjob::TableName> name = svjob::tableNamed(c.name);
        ASSERT_EQ(name.has_value(), c.table) << c.name;
        // For a refused name the kind and road in the case are fillers, and there is no value to
        // compare them with.
        if (!name) continue;
        EXPECT_EQ(name->kind, c.kind) << c.name;
        EXPECT_EQ(name->road, c.road) << c.name;
        EXPECT_EQ(name->putAside, c.putAside) << c.name;
    }
}

TEST(TableKinds, RowsAsCsvWithTheKindsHeader) {
    // A cell is written as its double, then its unsigned value. The column type picks which one is
    // printed, so {0, 101} in a skew table's second column gives 101, while {1234.567, 0} in the
    // first gives 1234.567.
    std::vector<kyt::TableRow> skew = {
        {{1234.567, 0}, {0, 101}, {0, 102}, {0, 65535}, {0.5, 0}},
        {{-0.0, 0}, {0, 0}, {0, 1}, {0, 2}, {1e300, 0}},
    };
    // The second row pins the number format at its edges: negative zero keeps its sign, and 1e300
    // comes out as 1e+300.
    EXPECT_EQ(svjob::tableCsv(svjob::tableKindInfo(TableKind::Skew), skew),
              "chainage,left,centre,right,band_width\n"
              "1234.567,101,102,65535,0.5\n"
              "-0,0,1,2,1e+300\n");
    std::vector<kyt::TableRow> snap = {{{100, 0}, {200, 0}, {20, 0}, {0.1, 0}}};
    EXPECT_EQ(svjob::tableCsv(svjob::tableKindInfo(TableKind::Snap), snap),
              "from,to,interval,band_width\n100,200,20,0.1\n");
    std::vector<kyt::TableRow> extra = {{{0, 0}, {100, 0}, {12.5, 0}}};
    EXPECT_EQ(svjob::tableCsv(svjob::tableKindInfo(TableKind::Extra), extra),
              "from_chainage,to_chainage,chainage_interval\n0,100,12.5\n");
}

class TableRead : public testjob::JobDirTest {};

TEST_F(TableRead, EachKindIsReadInItsStorageAndADamagedFileStaysWhereItIs) {
    const auto& skew = svjob::tableKindInfo(TableKind::Skew);
    const auto& snap = svjob::tableKindInfo(TableKind::Snap);
    const std::vector<kyt::TableRow> snapRows = {{{100, 0}, {200, 0}, {20, 0}, {0.5, 0}}};
    const std::string binary = kyt::encodeBinary(columnTypes(snap.layout), snapRows);
    std::string corrupt = binary;
    // One flipped bit leaves the length as it was, so the damage can be found from the content
    // alone.
    corrupt[20] ^= 0x40;
    struct Case {
        const char* name;
        const svjob::TableKindInfo& info;
        std::string bytes;  // none: no file
        TableLoadStatus status;
        const char* reason;
    };
    // The kind decides the storage, not the content: snap4 holds a well-formed text table but is
    // Damaged, because snap tables are read as binary. In skew2 the header promises two rows and
    // one follows, which is Damaged too instead of a short load.
    const Case cases[] = {
        {"snap2", snap, binary, TableLoadStatus::Loaded, ""},
        {"snap3", snap, corrupt, TableLoadStatus::Damaged, ""},
        {"snap4", snap, kyt::encodeAscii(columnTypes(snap.layout), snapRows),
         TableLoadStatus::Damaged, ""},
        {"skew1", skew,
         "KYTABLES ascii 1\ncolumns 5 double unsigned unsigned unsigned double\n"
         "rows 1\n0 101 102 103 0.5\n",
         TableLoadStatus::Loaded, ""},
        {"skew2", skew,
         "KYTABLES ascii 1\ncolumns 5 double unsigned unsigned unsigned double\n"
         "rows 2\n0 101 102 103 0.5\n",
         TableLoadStatus::Damaged, ""},
        {"skew3", skew, "", TableLoadStatus::Damaged, ""},
        {"skew4", skew, "-", TableLoadStatus::Missing, ""},
    };
    for (const Case& c : cases) {
        // A dash means that no file is written, which is how skew4 comes to be Missing.
        if (c.bytes != "-") {
            ASSERT_TRUE(testjob::writeFile(c.name, c.bytes));
        }
        TableLoad read = svjob::readTableFile(c.name, c.info);
        EXPECT_EQ(read.status, c.status) << c.name;
        // A damaged table must say why, but the wording is left open here.
        if (c.status == TableLoadStatus::Damaged) {
            EXPECT_FALSE(read.reason.empty());
        }
        // Both tables that load, snap2 and skew1, were written with a single row.
        if (c.status == TableLoadStatus::Loaded) {
            EXPECT_EQ(read.rows.size(), 1u) << c.name;
        }
    }
    // Nothing was renamed or added.
    EXPECT_EQ(testjob::filesIn(dir.path()),
              (std::vector<std::string>{"skew1", "skew2", "skew3", "snap2", "snap3", "snap4"}));
}

}  // namespace
