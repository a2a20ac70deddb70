// The job's CRS and axes, a new job, and the exports that carry them: what
// svjob crs, init and points write, and what they refuse. Real readers
// (GDAL, ezdxf, pyproj) read the files in tests/svjob/exchange_readers_test.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

#include "jobdata/file_system.h"
#include "jobdata/job_crs.h"
#include "svjob/json_text.h"
#include "svjob/point_diff.h"
#include "svjob/point_export.h"
#include "svjob/point_file.h"
#include "svjob/point_import.h"
#include "svjob/reprojection.h"
#include "svjob/svg_plot.h"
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

class ExchangeCommands : public testjob::JobDirTest {
protected:
    void SetUp() override { svjobtest::writeJob(svjobtest::smallJob()); }
};

TEST(JobCrsText, ReadsWhatItWritesAndRefusesTheRest) {
    for (const JobCrs& crs : {JobCrs{}, JobCrs{25832, false}, JobCrs{31468, true}}) {
        JobCrs back;
        std::string error;
        ASSERT_TRUE(readJobCrs(jobCrsText(crs), back, error)) << error;
        EXPECT_EQ(back.epsg, crs.epsg);
        EXPECT_EQ(back.eastingIsY, crs.eastingIsY);
    }
    EXPECT_EQ(jobCrsText(JobCrs{25832, true}), "EPSG:25832\neasting y\n");
    int code = 0;
    EXPECT_TRUE(readEpsgName("epsg:4326", code));
    EXPECT_EQ(code, 4326);
    for (const char* bad : {"EPSG:", "EPSG:0", "EPSG:-1", "EPSG:+5", "EPSG:1234567890", "EPSG:12a",
                            "EPSG 25832", "25832", "ESRI:102100"}) {
        EXPECT_FALSE(readEpsgName(bad, code)) << bad;
    }
    JobCrs crs;
    std::string error;
    for (const char* bad : {"EPSG:x\n", "none\neasting z\n", "none\neasting x\nmore\n"}) {
        EXPECT_FALSE(readJobCrs(bad, crs, error)) << bad;
    }
    EXPECT_TRUE(readJobCrs("EPSG:25832\r\n", crs, error));
    EXPECT_EQ(crs.epsg, 25832);
    EXPECT_FALSE(crs.eastingIsY);
}

TEST_F(ExchangeCommands, CrsIsShownSetAndCleared) {
    EXPECT_EQ(callSvjob({"crs"}).out, "none\neasting x\n");
    EXPECT_FALSE(fileExists(JOB_CRS_FILE));  // showing writes nothing
    Outcome set = callSvjob({"crs", "EPSG:25832"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(readFile(JOB_CRS_FILE), "EPSG:25832\neasting x\n");
    if (*svjob::reprojectionMissing() == '\0') {
        EXPECT_EQ(set.out, "EPSG:25832 (ETRS89 / UTM zone 32N)\neasting x\n");
    }
    EXPECT_EQ(callSvjob({"crs", "--easting", "y"}).status, 0);
    EXPECT_EQ(readFile(JOB_CRS_FILE), "EPSG:25832\neasting y\n");
    EXPECT_EQ(callSvjob({"crs", "--none"}).status, 0);
    EXPECT_EQ(readFile(JOB_CRS_FILE), "none\neasting y\n");

    const std::string kept = readFile(JOB_CRS_FILE);
    struct Refused {
        std::vector<std::string> args;
        const char* err;
    };
    std::vector<Refused> refused = {
        {{"crs", "25832"}, "25832: not a CRS (EPSG:N, such as EPSG:25832)"},
        {{"crs", "EPSG:25832", "--none"}, "exclude each other"},
        {{"crs", "--easting", "z"}, "--easting z: x or y"},
    };
    if (*svjob::reprojectionMissing() == '\0') {
        refused.push_back({{"crs", "EPSG:999999"}, "EPSG:999999: not a CRS PROJ knows"});
    }
    for (const Refused& r : refused) {
        Outcome run = callSvjob(r.args);
        EXPECT_EQ(run.status, 2) << r.err;
        EXPECT_TRUE(contains(run.err, r.err)) << run.err;
        EXPECT_EQ(readFile(JOB_CRS_FILE), kept) << r.err;
    }
    // A damaged file is told; setting a CRS writes it anew.
    ASSERT_TRUE(writeFile(JOB_CRS_FILE, "UTM 32\n"));
    Outcome damaged = callSvjob({"crs"});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_TRUE(contains(damaged.err, "job.crs: the first line is neither EPSG:N nor none"));
    EXPECT_EQ(callSvjob({"points", "--format", "geojson"}).status, 2);
    EXPECT_EQ(callSvjob({"crs", "EPSG:4326"}).status, 0);
    EXPECT_EQ(readFile(JOB_CRS_FILE), "EPSG:4326\neasting x\n");
}

TEST_F(ExchangeCommands, InitMakesAJobAndRefusesWhereOneIs) {
    ASSERT_EQ(::mkdir("fresh", 0755), 0);
    Outcome made = callSvjob({"init", "-C", "fresh", "--crs", "EPSG:25832"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(::chdir(".."), 0);
    EXPECT_TRUE(
        contains(made.err, "a new job: kyprm.dat, db.001 (no points), job.crs (EPSG:25832)"));
    EXPECT_EQ(filesIn("fresh"), (std::vector<std::string>{"db.001", "job.crs", "kyprm.dat"}));
    EXPECT_EQ(readFile("fresh/db.001"), "");
    EXPECT_EQ(readFile("fresh/job.crs"), "EPSG:25832\neasting x\n");
    // The parameter file names the folder itself: the programs' own one.
    std::string expected(JOB_PARAMS_SIZE, '\0');
    std::memcpy(expected.data() + 57, "001", 3);
    EXPECT_EQ(readFile("fresh/kyprm.dat"), expected);
    // A folder that does not exist yet is made.
    EXPECT_EQ(callSvjob({"init", "-C", "made"}).status, 0);
    ASSERT_EQ(::chdir(".."), 0);
    EXPECT_EQ(readFile("made/job.crs"), "none\neasting x\n");

    // Where any of a job's files is, nothing changes.
    for (const char* present : {"kyprm.dat", "db.001", "job.crs"}) {
        ASSERT_EQ(::mkdir("again", 0755), 0);
        ASSERT_TRUE(writeFile(std::string("again/") + present, "mine"));
        Outcome refused = callSvjob({"init", "-C", "again"});
        ASSERT_EQ(::chdir(".."), 0);
        EXPECT_EQ(refused.status, 2) << present;
        EXPECT_TRUE(contains(refused.err,
                             std::string(present) + ": a job is already here; nothing changed"))
            << refused.err;
        EXPECT_EQ(filesIn("again"), std::vector<std::string>{present});
        EXPECT_EQ(readFile(std::string("again/") + present), "mine");
        ASSERT_EQ(::unlink((std::string("again/") + present).c_str()), 0);
        ASSERT_EQ(::rmdir("again"), 0);
    }
    Outcome badCrs = callSvjob({"init", "-C", "other", "--crs", "UTM32"});
    EXPECT_EQ(badCrs.status, 2);
    ASSERT_EQ(::chdir(".."), 0);
    EXPECT_EQ(filesIn("other"), std::vector<std::string>{});

    // The new job's empty database is filled without --force.
    ASSERT_EQ(::chdir("fresh"), 0);
    ASSERT_TRUE(writeFile("rtk.txt", "1,500100.5,5700200.25,10,CL\n"));
    Outcome imported = callSvjob({"import-points", "rtk.txt", "--format", "penzd"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(callSvjob({"points"}).out,
              "point,x,y,road,chainage,offset\n1,500100.5,5700200.25,0,0,0\n");
    ASSERT_EQ(::chdir(".."), 0);
}

// The job's CRS goes into every format that holds one; --crs overrides it;
// the axes decide which of x and y is the easting.
TEST_F(ExchangeCommands, ExportsCarryTheCrsAndTheAxes) {
    ASSERT_EQ(callSvjob({"crs", "EPSG:25832"}).status, 0);
    Outcome geojson = callSvjob({"points", "--road", "2", "--format", "geojson"});
    EXPECT_EQ(geojson.status, 0);
    EXPECT_EQ(geojson.err, "");
    EXPECT_TRUE(
        contains(geojson.out,
                 "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":"
                 "{\"name\":\"urn:ogc:def:crs:EPSG::25832\"}},\"features\":[\n"
                 "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":["
                 "1100.25,50]}"))
        << geojson.out;
    Outcome other = callSvjob({"points", "--format", "geojson", "--crs", "EPSG:31468"});
    EXPECT_TRUE(contains(other.out, "urn:ogc:def:crs:EPSG::31468")) << other.out;
    Outcome landxml = callSvjob({"points", "--road", "2", "--format", "landxml"});
    EXPECT_TRUE(contains(landxml.out, "<CoordinateSystem epsgCode=\"25832\"/>"));
    EXPECT_TRUE(contains(landxml.out,
                         "<CgPoints name=\"road 2\">\n<CgPoint name=\"201\" desc=\"chainage 99.6 "
                         "offset 0\">50 1100.25</CgPoint>\n"))
        << landxml.out;

    ASSERT_EQ(callSvjob({"crs", "--easting", "y"}).status, 0);
    EXPECT_TRUE(contains(callSvjob({"points", "--road", "2", "--format", "geojson"}).out,
                         "\"coordinates\":[50,1100.25]"));
    EXPECT_TRUE(contains(callSvjob({"points", "--road", "2", "--format", "landxml"}).out,
                         ">1100.25 50</CgPoint>"));
    // The plot is north up: the same picture as of a job whose x holds
    // the easting and the records' x and y swapped.
    const std::string turned = callSvjob({"plot"}).out;
    std::vector<testjob::PointSpec> swapped = svjobtest::smallJob();
    for (testjob::PointSpec& spec : swapped) std::swap(spec.x, spec.y);
    svjobtest::writeJob(swapped);
    ASSERT_EQ(callSvjob({"crs", "--easting", "x"}).status, 0);
    EXPECT_EQ(callSvjob({"plot"}).out, turned);
    ASSERT_EQ(callSvjob({"crs", "--easting", "y"}).status, 0);
    EXPECT_NE(callSvjob({"plot"}).out, turned);
    svjobtest::writeJob(svjobtest::smallJob());
    // An instrument's easting goes to y in such a job.
    ASSERT_TRUE(writeFile("rtk.txt", "1,500100.5,5700200.25,10,CL\n"));
    ASSERT_EQ(callSvjob({"import-points", "rtk.txt", "--format", "penzd", "--force"}).status, 0);
    EXPECT_EQ(callSvjob({"points"}).out,
              "point,x,y,road,chainage,offset\n1,5700200.25,500100.5,0,0,0\n");
}

TEST_F(ExchangeCommands, ExportsOfSectionsAndWhatPointsRefuses) {
    // Road 1's section 101-102-103 along x = 20, band 0.5; a row whose
    // point is missing is told and left out.
    svjobtest::writeSkewTable("skew1", {{100, 101, 102, 103, 0.5}, {110, 101, 999, 103, 0.5}});
    Outcome dxf = callSvjob({"points", "--format", "dxf", "--skew", "skew1"});
    EXPECT_EQ(dxf.status, 0);
    EXPECT_EQ(dxf.err,
              "svjob: skew1 row 2: point 999 is not in the database; the section is left out\n");
    EXPECT_TRUE(
        contains(dxf.out, "0\nLINE\n8\nSECTIONS\n10\n20\n20\n8\n30\n0\n11\n20\n21\n-8\n31\n0\n"))
        << dxf.out;
    EXPECT_TRUE(contains(dxf.out, "0\nPOLYLINE\n8\nBANDS\n66\n1\n"));
    EXPECT_TRUE(
        contains(dxf.out, "0\nPOINT\n8\nROAD_1\n10\n20\n20\n8\n30\n0\n0\nTEXT\n8\nROAD_1\n"));
    Outcome geojson = callSvjob({"points", "--format", "geojson", "--skew", "skew1"});
    EXPECT_TRUE(
        contains(geojson.out,
                 "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":"
                 "[[20,8],[20,-8]]},\"properties\":{\"table\":\"skew1\",\"row\":1,"
                 "\"chainage\":100,\"band_width\":0.5}}"))
        << geojson.out;
    // The band, counterclockwise as RFC 7946 has its rings.
    EXPECT_TRUE(
        contains(geojson.out,
                 "\"Polygon\",\"coordinates\":[[[20.5,8],[19.5,8],[19.5,-8],[20.5,-8],[20.5,"
                 "8]]]}"))
        << geojson.out;
    // The sections' features are passed over when the file is read back.
    ASSERT_TRUE(writeFile("job.geojson", geojson.out));
    const std::string points = callSvjob({"points"}).out;
    ASSERT_EQ(callSvjob({"import-points", "job.geojson", "--force"}).status, 0);
    EXPECT_EQ(callSvjob({"points"}).out, points);

    struct Refused {
        std::vector<std::string> args;
        const char* err;
    };
    const Refused refused[] = {
        {{"points", "--format", "gpkg"},
         "a GeoPackage is a file of its own: -o FILE.gpkg names it"},
        {{"points", "--wgs84"}, "--wgs84: only GeoJSON is written in longitude and latitude"},
        {{"points", "--format", "geojson", "--wgs84"}, "--wgs84: the job has no CRS to reproject"},
        {{"points", "--skew", "skew1"}, "--format csv holds points only"},
        {{"points", "--format", "dxf", "--skew", "snap1"}, "not the name of a skew table"},
        {{"points", "--format", "geojson", "--crs", "EPSG:x"}, "--crs EPSG:x: not a CRS"},
    };
    for (const Refused& r : refused) {
        Outcome run = callSvjob(r.args);
        EXPECT_EQ(run.status, 2) << r.err;
        EXPECT_EQ(run.out, "") << r.err;
        EXPECT_TRUE(contains(run.err, r.err)) << run.err;
    }
}

// A file whose positions are in another CRS than the job's is refused and
// writes nothing: GeoJSON's crs (none: WGS 84, as RFC 7946 has it) and
// LandXML's epsgCode are read. The job's own exports come back.
TEST_F(ExchangeCommands, ImportRefusesPositionsInAnotherCrs) {
    ASSERT_EQ(callSvjob({"crs", "EPSG:25832"}).status, 0);
    const std::string points = callSvjob({"points"}).out;
    const std::string geojson = callSvjob({"points", "--format", "geojson"}).out;
    const std::string landxml = callSvjob({"points", "--format", "landxml"}).out;
    const std::string jobCrs =
        "{\"type\":\"name\",\"properties\":{\"name\":"
        "\"urn:ogc:def:crs:EPSG::25832\"}}";
    ASSERT_TRUE(contains(geojson, jobCrs)) << geojson;
    ASSERT_TRUE(contains(landxml, "epsgCode=\"25832\"")) << landxml;
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    struct Case {
        const char* file;
        std::string text;
        const char* err;  // empty: taken
    };
    const Case cases[] = {
        {"job.geojson", geojson, ""},
        {"job.xml", landxml, ""},
        {"none.geojson", replaced(geojson, "\"crs\":" + jobCrs + ",", ""),
         "none.geojson: its positions are in EPSG:4326 (WGS 84 longitude and latitude: GeoJSON "
         "without a crs), the job's in EPSG:25832 (svjob crs); nothing written"},
        {"crs84.geojson",
         replaced(geojson, "urn:ogc:def:crs:EPSG::25832", "urn:ogc:def:crs:OGC:1.3:CRS84"),
         "crs84.geojson: its positions are in EPSG:4326, the job's in EPSG:25832"},
        {"gk.geojson", replaced(geojson, "EPSG::25832", "EPSG::31467"),
         "gk.geojson: its positions are in EPSG:31467, the job's in EPSG:25832"},
        {"gk.xml", replaced(landxml, "epsgCode=\"25832\"", "epsgCode=\"31467\""),
         "gk.xml: its positions are in EPSG:31467, the job's in EPSG:25832"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(c.file, c.text));
        const Outcome run = callSvjob({"import-points", c.file, "--force"});
        EXPECT_EQ(run.status, std::string(c.err).empty() ? 0 : 2) << c.file << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.err)) << run.err;
        EXPECT_EQ(callSvjob({"points"}).out, points) << c.file;
    }
}

// A string GeoJSON holds is escaped as RFC 8259 asks: a table name with a
// quote, a backslash and control characters stays one valid JSON string.
TEST_F(ExchangeCommands, GeoJsonStringsAreEscaped) {
    svjobtest::writeSkewTable("skew1", {{100, 101, 102, 103, 0.5}});
    ASSERT_EQ(::mkdir("a\"b\\c\n\x1b", 0755), 0);
    ASSERT_EQ(::rename("skew1", "a\"b\\c\n\x1b/skew1"), 0);
    Outcome geojson = callSvjob({"points", "--format", "geojson", "--skew", "a\"b\\c\n\x1b/skew1"});
    ASSERT_EQ(geojson.status, 0) << geojson.err;
    EXPECT_TRUE(contains(geojson.out, "\"table\":\"a\\\"b\\\\c\\u000a\\u001b/skew1\""))
        << geojson.out;
    ASSERT_EQ(::unlink("a\"b\\c\n\x1b/skew1"), 0);
    ASSERT_EQ(::rmdir("a\"b\\c\n\x1b"), 0);
}

// JSON is UTF-8: printable characters stay, a C1 control (the one-character
// CSI a terminal obeys) is escaped, a byte of no valid UTF-8 becomes U+FFFD.
TEST(JsonText, StringsAreValidUtf8WithTheControlsEscaped) {
    struct Case {
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"Stra\xc3\x9f"
         "e",
         "\"Stra\xc3\x9f"
         "e\""},
        {"\xe2\x82\xac\xf0\x9f\x93\x8d", "\"\xe2\x82\xac\xf0\x9f\x93\x8d\""},
        {"a\xc2\x9b"
         "31m",
         "\"a\\u009b31m\""},
        {"\xc2\x80\x7f", "\"\\u0080\\u007f\""},
        {"x\xff"
         "y",
         "\"x\\ufffdy\""},
        {"\xc3", "\"\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
    };
    for (const Case& c : cases) {
        std::string json;
        svjob::appendJsonString(json, c.text);
        EXPECT_EQ(json, c.json) << c.text;
    }
}

}  // namespace

namespace {

// Records of every kind of value, more than a piece of the stream holds.
std::vector<PointRecord> manyRecords(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<PointRecord> records(count);
    for (PointRecord& record : records) {
        for (unsigned char& byte : record.bytes) byte = static_cast<unsigned char>(rng());
        if (rng() % 2) {  // survey-like values too
            record.setX(500000.0 + static_cast<double>(rng() % 10000000) / 1000.0);
            record.setChainage(static_cast<float>(rng() % 100000) / 1000.0f);
        }
    }
    return records;
}

// points, diff and plot read the database a piece at a time: what they
// write is what the whole-file functions make of the same bytes, byte for
// byte, across the pieces' edges, with a fragment at the end.
TEST_F(ExchangeCommands, StreamedReadersWriteWhatTheWholeFileGives) {
    const std::vector<PointRecord> records = manyRecords(3 * 1024 + 17, 41);
    const std::string bytes = svjob::pointFileBytes(records) + "frag";
    ASSERT_TRUE(writeFile("db.001", bytes));
    Outcome csv = callSvjob({"points"});
    EXPECT_EQ(csv.out, svjob::pointsCsv(records));
    EXPECT_EQ(csv.err,
              "svjob: db.001: the last 4 bytes are a fragment of a record and are left out\n");
    svjob::ExportJob job;
    for (const PointRecord& record : records) {
        if (record.roadNo() == records[5].roadNo()) job.records.push_back(record);
    }
    EXPECT_EQ(
        callSvjob({"points", "--format", "geojson", "--road", std::to_string(records[5].roadNo())})
            .out,
        svjob::pointsGeoJson(job));

    // The plot reads the database twice, a piece at a time: the picture of
    // the records held whole, each road's dots in one path in road order
    // (here the file starts with a road that is not the first).
    std::vector<PointRecord> surveyed = records;
    for (std::size_t i = 0; i < surveyed.size(); ++i) {
        surveyed[i].setX(500000.0 + static_cast<double>(i % 97) * 1.25);
        surveyed[i].setY(7000000.0 - static_cast<double>(i / 97) * 0.5);
        surveyed[i].setRoadNo(static_cast<std::int16_t>(i % 3 == 0 ? 7 : i % 3 == 1 ? -2 : 5));
    }
    surveyed[10].setX(std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(writeFile("db.001", svjob::pointFileBytes(surveyed) + "frag"));
    for (const std::optional<std::int16_t> road :
         {std::optional<std::int16_t>(), std::optional<std::int16_t>(5)}) {
        svjob::PlotInput input;
        input.title = road ? "db.001, road 5" : "db.001";
        for (const PointRecord& record : surveyed) {
            if (!road || record.roadNo() == *road)
                input.points.push_back({record.x(), record.y(), record.roadNo()});
        }
        Outcome plot = callSvjob(road ? std::vector<std::string>{"plot", "--road", "5"}
                                      : std::vector<std::string>{"plot"});
        EXPECT_EQ(plot.status, 0);
        EXPECT_EQ(plot.out, svjob::plotSvg(input));
    }
    ASSERT_TRUE(writeFile("db.001", bytes));

    // The other database: records changed, fewer of them, another fragment.
    std::vector<PointRecord> changed(records.begin(), records.end() - 1500);
    for (std::size_t i = 0; i < changed.size(); i += 7) changed[i].bytes[i % 77] ^= 0x5a;
    const std::string other = svjob::pointFileBytes(changed) + "fr";
    ASSERT_TRUE(writeFile("other.001", other));
    for (const auto& [a, b] : {std::pair{bytes, other}, std::pair{other, bytes}}) {
        ASSERT_TRUE(writeFile("a.001", a));
        ASSERT_TRUE(writeFile("b.001", b));
        const svjob::PointDiff whole = svjob::diffPointFiles(a, b);
        Outcome diff = callSvjob({"diff", "a.001", "b.001"});
        EXPECT_EQ(diff.status, 1);
        EXPECT_EQ(diff.out, svjob::diffCsv(whole.changes));
        EXPECT_EQ(diff.err, "svjob: a.001 and b.001: " + svjob::diffSummary(whole) + "\n");
    }
}

}  // namespace

namespace {

// The real disk, but the Nth positioned read (1 = the first) fails with
// `error`, or, with no error, finds the database cut to `cutTo` bytes, as
// when another program shortens it meanwhile.
class ReadsThatFail : public PlatformFileSystem {
public:
    ReadsThatFail(int nth, int error, long long cutTo) : nth_(nth), error_(error), cutTo_(cutTo) {}

    FsResult pread(int fd, void* into, std::size_t count, long long offset) override {
        if (++preads_ >= nth_) {
            if (preads_ == nth_ && error_ != 0) return FsResult::failure(error_);
            if (error_ == 0)
                count = static_cast<std::size_t>(
                    std::clamp(cutTo_ - offset, 0LL, static_cast<long long>(count)));
        }
        return PlatformFileSystem::pread(fd, into, count, offset);
    }

private:
    int preads_ = 0;
    int nth_;
    int error_;
    long long cutTo_;
};

// svjob points makes the text of the pieces it reads in parts on the
// processor's cores: what it writes is what the whole-file functions make
// of the same records, one by one, over many pieces, with values of every
// kind at the edges of pieces, a road met first far into the file and one
// never met; a read that fails, or a database cut short while it is read,
// leaves the text of the pieces read before it.
TEST_F(ExchangeCommands, PointsMadeInPartsAreTheTextOfTheRecordsOneByOne) {
    constexpr std::size_t PIECE = 1024;  // records a read brings
    std::vector<PointRecord> records = manyRecords(2 * 16 * PIECE + 3000, 43);
    const double doubles[] = {0.0,
                              -0.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::max(),
                              9007199254740992.0,
                              9007199254740994.0,
                              1e23,
                              0.1,
                              1e-5,
                              123456789012345680000.0,
                              -2400000.0};
    const float floats[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            16777216.0f,
                            1e-10f,
                            1234.567f};
    const std::size_t edges[] = {0,
                                 PIECE - 1,
                                 PIECE,
                                 8 * PIECE - 1,
                                 8 * PIECE,
                                 16 * PIECE - 1,
                                 16 * PIECE,
                                 16 * PIECE + 1,
                                 32 * PIECE - 1,
                                 32 * PIECE,
                                 records.size() - 1};
    std::size_t kind = 0;
    for (const std::size_t edge : edges) {
        for (std::size_t at = edge; at < std::min(records.size(), edge + 3); ++at, ++kind) {
            records[at].setX(doubles[kind % std::size(doubles)]);
            records[at].setY(doubles[(kind + 5) % std::size(doubles)]);
            records[at].setChainage(floats[kind % std::size(floats)]);
            records[at].setOffset(floats[(kind + 4) % std::size(floats)]);
        }
    }
    constexpr std::int16_t FAR_ROAD = 4242, NO_ROAD = 4243;
    for (PointRecord& record : records) {
        if (record.roadNo() == FAR_ROAD || record.roadNo() == NO_ROAD) record.setRoadNo(1);
    }
    for (const std::size_t at : {5000, 16 * 1024 + 7, 35000}) records[at].setRoadNo(FAR_ROAD);
    const std::string fragment = "cut";
    ASSERT_TRUE(writeFile("db.001", svjob::pointFileBytes(records) + fragment));

    const auto first = [&](std::size_t count) {
        return std::vector<PointRecord>(records.begin(), records.begin() + count);
    };
    const auto csv = [&](std::size_t count) { return svjob::pointsCsv(first(count)); };
    const auto geoJson = [&](std::size_t count, std::optional<std::int16_t> road, bool whole) {
        svjob::ExportJob job;
        job.records = svjob::recordsOfRoad(first(count), road);
        std::string text = svjob::pointsGeoJson(job);
        return whole ? text : text.substr(0, text.size() - std::string_view("\n]}\n").size());
    };
    const std::string noCrs =
        "svjob: the job has no CRS (svjob crs EPSG:N sets it): GIS "
        "software reads these coordinates as longitude and latitude in "
        "degrees\n";
    const std::string fragmentTold =
        "svjob: db.001: the last 3 bytes are a fragment of a record and are left out\n";
    const std::string failed = "svjob: db.001: " + std::string(std::strerror(EIO)) + "\n";
    const std::string all = std::to_string(records.size());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int failingRead;  // 0 for none
        int error;        // 0: the database is cut to cutTo there
        long long cutTo;
        std::string out;
        std::string err;
        int status;
    };
    const long long cutTo = 18 * PIECE * POINT_RECORD_SIZE + 40;
    const Case cases[] = {
        {"csv", {"points"}, 0, 0, 0, csv(records.size()), fragmentTold, 0},
        {"geojson",
         {"points", "--format", "geojson"},
         0,
         0,
         0,
         geoJson(records.size(), std::nullopt, true),
         noCrs + fragmentTold,
         0},
        {"a road met far into the file",
         {"points", "--format", "geojson", "--road", std::to_string(FAR_ROAD)},
         0,
         0,
         0,
         geoJson(records.size(), FAR_ROAD, true),
         noCrs + fragmentTold,
         0},
        {"a road never met",
         {"points", "--format", "geojson", "--road", std::to_string(NO_ROAD)},
         0,
         0,
         0,
         geoJson(records.size(), NO_ROAD, true),
         noCrs + fragmentTold,
         0},
        {"the fifth read fails", {"points"}, 5, EIO, 0, csv(4 * PIECE), failed, 2},
        {"a read far into the file fails",
         {"points", "--format", "geojson"},
         21,
         EIO,
         0,
         geoJson(20 * PIECE, std::nullopt, false),
         noCrs + failed,
         2},
        {"the database cut short",
         {"points"},
         19,
         0,
         cutTo,
         csv(18 * PIECE),
         "svjob: db.001: the last 40 bytes are a fragment of a record and are left out\n",
         0},
    };
    for (const Case& c : cases) {
        ReadsThatFail disk(c.failingRead == 0 ? 1 << 30 : c.failingRead, c.error, c.cutTo);
        testjob::ScopedFileSystem onDisk(disk);
        const Outcome outcome = callSvjob(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_TRUE(outcome.out == c.out)
            << c.what << ": " << outcome.out.size() << " bytes, not " << c.out.size();
        EXPECT_EQ(outcome.err, c.err) << c.what;
    }
}

}  // namespace
