// Reading point files: what each format stores, every kind of bad line
// with its line number, and CSV that `svjob points` wrote read back to the
// same bytes.
#include "svjob/point_import.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <span>

#include "svjob/point_export.h"
#include "svjob/point_file.h"

namespace {

using svjob::PointFormat;

std::string bytesOf(std::span<const PointRecord> records) {
    return svjob::pointFileBytes(records);
}

// Arguments are in the record's order, x before y, whatever order the file has them in. Chainage
// and offset are floats here, so an expected 1234.567f is the float nearest that decimal, and the
// reader must arrive at the same one. Fields a file doesn't give are passed as 0.
PointRecord point(std::uint16_t no, double x, double y, std::int16_t road, float chainage,
                  float offset) {
    PointRecord record;
    record.setPointNo(no);
    record.setX(x);
    record.setY(y);
    record.setRoadNo(road);
    record.setChainage(chainage);
    record.setOffset(offset);
    return record;
}

// A point file as instruments, office, road-design and GIS software write
// them, and the records each gives.
TEST(PointImport, EachFormatStoresItsFieldsAndZeroReservedBytes) {
    struct Case {
        const char* name;
        const char* text;
        PointFormat format;
        // Filled by position in the table below: first the road, then whether a repeated point
        // number is let in, then whether y is the easting. {12} therefore sets the road alone and
        // leaves the other two at their defaults.
        svjob::PointReadOptions options;
        std::vector<PointRecord> expected;
    };
    // With no road given, a point whose file names none is stored with road 0.
    const svjob::PointReadOptions none;
    // The given road is a fallback for points that bring none of their own. In the LandXML case
    // the points in the group "road 2" keep 2, and the point in the unnamed group gets 3.
    const svjob::PointReadOptions road3{3};
    const Case cases[] = {
        {"csv with every column",
         "point,x,y,road,chainage,offset\n101,20,8,1,1234.567,-2.5\n102,20.25,0,2,0,0\n",
         PointFormat::Csv,
         none,
         {point(101, 20, 8, 1, 1234.567f, -2.5f), point(102, 20.25, 0, 2, 0, 0)}},
        {"csv without road: the given road",
         "point,x,y,chainage,offset\n7,1,2,3,4\n",
         PointFormat::Csv,
         {12},
         {point(7, 1, 2, 12, 3, 4)}},
        {"csv, columns in another order, road 0 by default",
         "y,point,x\r\n2,7,1\r\n",
         PointFormat::Csv,
         none,
         {point(7, 1, 2, 0, 0, 0)}},
        {"csv header in capitals, blanks around fields, a byte order mark",
         "\xEF\xBB\xBFPoint , X,Y\n 7 , 1.5 ,\t2\n",
         PointFormat::Csv,
         none,
         {point(7, 1.5, 2, 0, 0, 0)}},
        {"csv with semicolons and decimal commas",
         "point;x;y;chainage\n7;1,5;-2;12,25\n",
         PointFormat::Csv,
         none,
         {point(7, 1.5, -2, 0, 12.25f, 0)}},
        {"penzd: easting then northing, blank lines skipped",
         "1,500.5,800.25,12.3,kerb\n\n2,501,801,0,\"edge, left\"",
         PointFormat::Penzd,
         road3,
         {point(1, 500.5, 800.25, 3, 0, 0), point(2, 501, 801, 3, 0, 0)}},
        {"pnezd: northing then easting",
         "1,800.25,500.5,12.3,kerb\n",
         PointFormat::Pnezd,
         none,
         {point(1, 500.5, 800.25, 0, 0, 0)}},
        {"penzd with blanks after the commas, a quoted description with blanks around",
         "1, 100.5, 200.5, 10, CL\n2 , 101 , 201 , 10 ,  \"kerb, left\"  \n",
         PointFormat::Penzd,
         none,
         {point(1, 100.5, 200.5, 0, 0, 0), point(2, 101, 201, 0, 0, 0)}},
        {"penzd with a header line and CRLF",
         "Point,Easting,Northing,Elevation,Description\r\n1,100.5,200.5,10,CL\r\n",
         PointFormat::Penzd,
         none,
         {point(1, 100.5, 200.5, 0, 0, 0)}},
        {"pnezd with a one-word header",
         "PNEZD\n1,200.5,100.5,10,CL\n",
         PointFormat::Pnezd,
         none,
         {point(1, 100.5, 200.5, 0, 0, 0)}},
        {"penz and pnez: no description",
         "1,100.5,200.5,10\n2,101,201,11,kerb\n",
         PointFormat::Penzd,
         none,
         {point(1, 100.5, 200.5, 0, 0, 0), point(2, 101, 201, 0, 0, 0)}},
        {"penzd whose first description holds a semicolon: still comma-separated",
         "1,100.5,200.5,10,CL;kerb\n2,101,201,10,EDGE\n",
         PointFormat::Penzd,
         none,
         {point(1, 100.5, 200.5, 0, 0, 0), point(2, 101, 201, 0, 0, 0)}},
        {"pnez with semicolons and decimal commas",
         "1;200,5;100,5;10,25\n",
         PointFormat::Pnezd,
         none,
         {point(1, 100.5, 200.5, 0, 0, 0)}},
        {"a job whose y is the easting",
         "1,100.5,200.5,10,CL\n",
         PointFormat::Penzd,
         {std::nullopt, false, true},
         {point(1, 200.5, 100.5, 0, 0, 0)}},
        {"a point number twice, let in",
         "1,100,200,0\n1,101,201,0\n",
         PointFormat::Penzd,
         {std::nullopt, true},
         {point(1, 100, 200, 0, 0, 0), point(1, 101, 201, 0, 0, 0)}},
        {"LandXML CgPoints: northing easting, groups named by road, placement in desc",
         "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\">\n"
         "<!-- <CgPoint name=\"9\">1 2</CgPoint> -->\n"
         "<CgPoints name=\"road 2\">\n"
         "<CgPoint name=\"101\" desc=\"chainage 1234.567 offset -2.5\">8 20</CgPoint>\n"
         "<CgPoint name='102' code=\"CL\">0 20.25 12.5</CgPoint>\n</CgPoints>\n"
         "<CgPoints><CgPoint name=\"7\" desc=\"kerb &amp; gutter\">\n2\n1\n</CgPoint></CgPoints>\n"
         "</LandXML>\n",
         PointFormat::LandXml,
         road3,
         {point(101, 20, 8, 2, 1234.567f, -2.5f), point(102, 20.25, 0, 2, 0, 0),
          point(7, 1, 2, 3, 0, 0)}},
        {"GeoJSON points, a section's line passed over",
         "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
         "\"urn:ogc:def:crs:EPSG::25832\"}},\"features\":[\n"
         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[20,8]},"
         "\"properties\":{\"point\":101,\"road\":1,\"chainage\":1234.567,\"offset\":-2.5}},\n"
         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[1,"
         "1]]},\"properties\":{\"chainage\":5}},\n"
         " { \"properties\" : { \"point\" : 7, \"name\": \"\\u00e9\\n\" } , \"type\" : "
         "\"Feature\", \"geometry\" : { \"type\" : \"Point\", \"coordinates\" : [ 1e0, 2, 30 ] } "
         "}\n]}\n",
         PointFormat::GeoJson,
         none,
         {point(101, 20, 8, 1, 1234.567f, -2.5f), point(7, 1, 2, 0, 0, 0)}},
    };
    for (const Case& c : cases) {
        svjob::PointImport result = svjob::readPointFile(c.text, c.format, c.options);
        // The assertion ends the test at the first case that is refused, since its records would
        // say nothing; a difference in bytes below is reported and the later cases still run.
        ASSERT_TRUE(result.ok) << c.name << ": line " << result.badLine << ": " << result.problem;
        // Byte for byte: the reserved bytes are zero (the expected records
        // start all zero).
        EXPECT_EQ(bytesOf(result.records), bytesOf(c.expected)) << c.name;
    }
}

TEST(PointImport, TheFirstBadLineIsToldWithWhatIsWrong) {
    struct Case {
        const char* text;
        PointFormat format;
        // Set in the two cases where a given road clashes with a road the file holds itself, which
        // is refused rather than settled in favour of either.
        std::optional<std::int16_t> road;
        std::size_t line;
        // A part of the message is enough, as it is searched for within the whole problem text.
        const char* problem;
    };
    // The line is 9 + 5000 + 1 = 5010 bytes before its LF, over the limit of 4096, though its five
    // fields are sound. The string is named here because the table keeps a bare pointer into it,
    // which must stay valid until the loop is done.
    const std::string longLine = "1,2,3,4,\"" + std::string(5000, 'a') + "\"\n";
    // Several cases differ by one detail that decides the message. 1,2,5,3 has four fields,
    // because a comma is no decimal mark where commas separate; 1;2,5,5;3 has three, and its x is
    // the text 2,5,5, which is no number. Where two lines are bad, as with 2,x,y and 3,x,y, the
    // earlier one must be told.
    const Case cases[] = {
        {"", PointFormat::Csv, std::nullopt, 1, "no header"},
        {"point,x,y,road,chainage,offset\n", PointFormat::Csv, std::nullopt, 1,
         "the file holds no points"},
        {"", PointFormat::Penzd, std::nullopt, 1, "the file holds no points"},
        {"Point,Easting,Northing,Elevation\n\n", PointFormat::Penzd, std::nullopt, 2,
         "the file holds no points"},
        {"point,x\n1,2\n", PointFormat::Csv, std::nullopt, 1, "no column \"y\""},
        {"point,x,y,height\n", PointFormat::Csv, std::nullopt, 1, "unknown column \"height\""},
        {"point,x,y,X\n", PointFormat::Csv, std::nullopt, 1, "column \"X\" twice"},
        {"point,x,y,road\n1,2,3,4\n", PointFormat::Csv, 5, 1, "road column"},
        {"point,x,y\n1,2,3\n1,2\n", PointFormat::Csv, std::nullopt, 3, "2 fields, expected 3"},
        {"point,x,y\n1,2,3,4\n", PointFormat::Csv, std::nullopt, 2, "4 fields, expected 3"},
        {"point,x,y\n65536,2,3\n", PointFormat::Csv, std::nullopt, 2,
         "point number \"65536\" is not a whole number from 0 to 65535"},
        {"point,x,y\n-1,2,3\n", PointFormat::Csv, std::nullopt, 2, "point number \"-1\""},
        {"point,x,y\n1.5,2,3\n", PointFormat::Csv, std::nullopt, 2, "point number \"1.5\""},
        {"point,x,y\n1,nan,3\n", PointFormat::Csv, std::nullopt, 2,
         "x \"nan\" is not a finite number"},
        {"point,x,y\n1,2,1e400\n", PointFormat::Csv, std::nullopt, 2, "y \"1e400\""},
        {"point,x,y\n1,2 5,3\n", PointFormat::Csv, std::nullopt, 2, "x \"2 5\""},
        {"point,x,y\n1,2,5,3\n", PointFormat::Csv, std::nullopt, 2, "4 fields, expected 3"},
        {"point;x;y\n1;2,5,5;3\n", PointFormat::Csv, std::nullopt, 2, "x \"2,5,5\""},
        {"point,x,y,road\n1,2,3,32768\n", PointFormat::Csv, std::nullopt, 2,
         "road \"32768\" is not a whole number from -32768 to 32767"},
        {"point,x,y,chainage\n1,2,3,1e39\n", PointFormat::Csv, std::nullopt, 2,
         "chainage \"1e39\" is not a finite number within the float range"},
        {"point,x,y,offset\n1,2,3,inf\n", PointFormat::Csv, std::nullopt, 2, "offset \"inf\""},
        {"point,x,y\n1,\"2,3\n", PointFormat::Csv, std::nullopt, 2, "quoted field is not closed"},
        {"1,2,3\n", PointFormat::Penzd, std::nullopt, 1, "3 fields, expected 4 or 5"},
        {"1,2,3,4,a,b\n", PointFormat::Pnezd, std::nullopt, 1, "6 fields, expected 4 or 5"},
        {"1,2,3,4,a\n2,2,3,x,b\n", PointFormat::Penzd, std::nullopt, 2,
         "elevation \"x\" is not a finite number"},
        {"1,2,3,,a\n", PointFormat::Penzd, std::nullopt, 1, "elevation \"\""},
        {"1,2,3,4,a\n\n\nP7,2,3,4,b\n", PointFormat::Pnezd, std::nullopt, 4, "point number \"P7\""},
        {"point,x,y\n1,2,3\n2,x,y\n3,x,y\n", PointFormat::Csv, std::nullopt, 3, "x \"x\""},
        {longLine.c_str(), PointFormat::Penzd, std::nullopt, 1, "longer than 4096 bytes"},
        {"1,2,3,4\n2,2,3,4\n1,5,6,7\n", PointFormat::Penzd, std::nullopt, 3,
         "point 1 repeats line 1"},
        {"<Points/>", PointFormat::LandXml, std::nullopt, 1, "not a LandXML file"},
        {"<LandXML>\n<CgPoints>\n<CgPoint>1 2</CgPoint>", PointFormat::LandXml, std::nullopt, 3,
         "a CgPoint has no name"},
        {"<LandXML>\n<CgPoint name=\"4\">1</CgPoint>", PointFormat::LandXml, std::nullopt, 2,
         "CgPoint \"4\" holds 1 numbers"},
        {"<LandXML>\n<CgPoint name=\"A4\">1 2</CgPoint>", PointFormat::LandXml, std::nullopt, 2,
         "point number \"A4\""},
        {"<LandXML>\n<CgPoint name=\"4\" pntRef=\"5\"/>", PointFormat::LandXml, std::nullopt, 2,
         "CgPoint \"4\" holds no coordinates"},
        {"<LandXML></LandXML>", PointFormat::LandXml, std::nullopt, 1, "the file holds no points"},
        {"<LandXML>\n</>", PointFormat::LandXml, std::nullopt, 2, "a tag cannot be read"},
        {"[1,2]", PointFormat::GeoJson, std::nullopt, 1, "not GeoJSON"},
        {"{\"type\":\"Feature\"}", PointFormat::GeoJson, std::nullopt, 1,
         "not a GeoJSON FeatureCollection"},
        {"{\"type\":\"FeatureCollection\",\"features\":[\n{\"type\":\"Feature\",\"geometry\":{"
         "\"type\":\"Point\",\"coordinates\":[1,2]},\"properties\":{\"id\":4}}]}",
         PointFormat::GeoJson, std::nullopt, 2, "no property \"point\""},
        {"{\"type\":\"FeatureCollection\",\"features\":[\n{\"type\":\"Feature\",\"geometry\":{"
         "\"type\":\"Point\",\"coordinates\":[1,null]},\"properties\":{\"point\":4}}]}",
         PointFormat::GeoJson, std::nullopt, 2, "northing \"\" is not a finite number"},
        {"{\"type\":\"FeatureCollection\",\"features\":[\n{\"type\":\"Feature\",\"geometry\":{"
         "\"type\":\"Point\",\"coordinates\":[1,2]},\"properties\":{\"point\":4,\"road\":1}}]}",
         PointFormat::GeoJson, 2, 2, "no road may be given"},
        {"{\"type\":\"FeatureCollection\",\"features\":[\n{\"type\":\"Feature\",",
         PointFormat::GeoJson, std::nullopt, 2, "not GeoJSON: "},
        {"{\"type\":\"FeatureCollection\",\"features\":[]}", PointFormat::GeoJson, std::nullopt, 1,
         "the file holds no points"},
    };
    for (const Case& c : cases) {
        svjob::PointImport result = svjob::readPointFile(c.text, c.format, {c.road});
        EXPECT_FALSE(result.ok) << c.text;
        // A refused file gives no records at all, not even the sound lines before the bad one, so
        // a caller can't store half a file by mistake.
        EXPECT_TRUE(result.records.empty()) << c.text;
        EXPECT_EQ(result.badLine, c.line) << c.text;
        EXPECT_NE(result.problem.find(c.problem), std::string::npos)
            << c.text << "\ngave: " << result.problem;
    }
}

// Every line that repeats a number is named with the line it repeats.
TEST(PointImport, EveryRepeatedPointNumberIsTold) {
    const svjob::PointImport result = svjob::readPointFile(
        "1,0,0,0\n2,0,0,0\n1,0,0,0\n3,0,0,0\n2,0,0,0\n1,0,0,0\n", PointFormat::Penzd, {});
    ASSERT_FALSE(result.ok);
    // The size is asserted before the list is indexed below.
    ASSERT_EQ(result.repeats.size(), 3u);
    EXPECT_EQ(svjob::repeatText(result.repeats[0]), "point 1 repeats line 1");
    EXPECT_EQ(result.repeats[0].line, 3u);
    EXPECT_EQ(svjob::repeatText(result.repeats[1]), "point 2 repeats line 2");
    EXPECT_EQ(result.repeats[1].line, 5u);
    EXPECT_EQ(svjob::repeatText(result.repeats[2]), "point 1 repeats line 1");
    EXPECT_EQ(result.repeats[2].line, 6u);
}

// Fed in pieces of any size, a file reads as it does whole: a line cut
// between two pieces is one line.
TEST(PointImport, PiecesOfAnySizeReadAsTheWholeFile) {
    // The text packs in what a cut could spoil: the three bytes of the byte order mark, the
    // header, CR and LF as a pair, decimal commas, a separator inside quotes, a blank line, and a
    // last line without LF. With pieces of one byte, a cut falls inside each of them.
    const std::string text =
        "\xEF\xBB\xBFPoint;E;N;Z;D\r\n1; 100,5 ;200,5;10;\"a;b\"\r\n\r\n2;101;201;11;x\r\n3;1;2;3";
    const svjob::PointImport whole = svjob::readPointFile(text, PointFormat::Penzd, {});
    ASSERT_TRUE(whole.ok) << whole.problem;
    // Three points show that the header and the blank line were passed over and the unterminated
    // last line was read, so the comparison below rests on a right result.
    ASSERT_EQ(whole.records.size(), 3u);
    // Sizes run from single bytes up to the whole text in one piece. The last piece of a round may
    // be shorter, as substr stops at the end of the text.
    for (std::size_t size = 1; size <= text.size(); ++size) {
        // A reader gathers one file's points and any unfinished line, so each piece size needs a
        // fresh one.
        svjob::PointLineReader reader(PointFormat::Penzd, {});
        for (std::size_t at = 0; at < text.size(); at += size) {
            ASSERT_TRUE(reader.feed(std::string_view(text).substr(at, size)));
        }
        const svjob::PointImport pieces = reader.finish();
        ASSERT_TRUE(pieces.ok) << size << ": " << pieces.problem;
        EXPECT_EQ(bytesOf(pieces.records), bytesOf(whole.records)) << size;
    }
}

// A random point file of either kind, with what makes reading it hard:
// blank lines, CRLF, quoted fields, blanks around fields, a last line
// without its LF, and now and then a bad field, a quote never closed, a
// field too few, a line too long or a point number twice.
std::string randomPointFile(std::mt19937_64& rng, bool csv, bool withFaults) {
    // True in about the given percentage of calls. Each call draws one number from rng, so adding,
    // removing or reordering calls changes all the files that the fixed seed gives from there on.
    const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    // Gives texts such as -4711.25 or 310e-2: a sign in a fifth of them, up to three decimals, and
    // now and then an exponent from -3 to 3, small enough to keep the value finite.
    const auto number = [&]() {
        std::string text = chance(20) ? "-" : "";
        text += std::to_string(rng() % 100000);
        if (chance(70)) text += "." + std::to_string(rng() % 1000);
        if (chance(3)) text += "e" + std::to_string(static_cast<int>(rng() % 7) - 3);
        return text;
    };
    const bool semicolons = !csv && chance(30);
    const std::string separator = semicolons ? ";" : ",";
    // A CSV file takes the first 3 to 6 of the names below, so its fourth column is the road
    // whenever there is one. The other kind has 4 fields, or 5 with a description.
    const int columns = csv ? 3 + static_cast<int>(rng() % 4) : 4 + static_cast<int>(rng() % 2);
    std::string text = chance(10) ? "\xEF\xBB\xBF" : "";
    const std::string newline = chance(30) ? "\r\n" : "\n";
    if (chance(20)) text += newline;
    const char* names[] = {"point", "X", "y", "road", "chainage", "offset"};
    // CSV can't be read without its header; in the other kind a header is optional, so about a
    // third of those files get one.
    if (csv || chance(30)) {
        for (int c = 0; c < columns; ++c) text += (c > 0 ? separator : "") + names[c];
        text += newline;
    }
    const int lines = static_cast<int>(rng() % 300);
    // One fault at most, on any line.
    const int faultLine = withFaults ? static_cast<int>(rng() % (lines + 1)) : -1;
    // The kinds are 0 a field too many or too few, 1 a number used before, 2 an unreadable value,
    // 3 a quote left open, 4 a line too long; 5 matches none of the tests below and leaves the
    // line as it is.
    const int fault = static_cast<int>(rng() % 6);
    for (int line = 0; line < lines; ++line) {
        if (chance(5)) {
            const char* blanks[] = {"", " ", "\t", " \t "};
            text += blanks[rng() % 4] + newline;
            continue;
        }
        const bool faulty = line == faultLine;
        // For the kind that takes 4 or 5 fields this needn't be an error: 5 + 1 and 4 - 1 are
        // refused, but 5 - 1 and 4 + 1 are still allowed counts. That is why the test takes its
        // expected result from a line-by-line read and not from the fault drawn here.
        const int fields = columns + (faulty && fault == 0 ? (chance(50) ? 1 : -1) : 0);
        const int faultField = static_cast<int>(rng() % static_cast<unsigned>(fields));
        for (int c = 0; c < fields; ++c) {
            std::string field =
                c == 0           ? std::to_string(faulty && fault == 1 ? rng() % (line + 1) * 7 + 1
                                                                       : line * 7 + 1)
                : c == 3 && csv  ? std::to_string(rng() % 20)
                : c == 4 && !csv ? "kerb" + std::to_string(line)
                                 : number();
            // Decimal commas are mixed with decimal points inside one file, and are used where
            // semicolons separate, since elsewhere they would split the field.
            if (semicolons && chance(20)) {
                const std::size_t point = field.find('.');
                if (point != std::string::npos) field[point] = ',';
            }
            // Either text fails as a number: the first has a letter in front, the second is beyond
            // the range of a double. In a description both are plain text and the line stays
            // sound.
            if (faulty && c == faultField && fault == 2) field = chance(50) ? "x" + field : "1e999";
            // The order of these steps matters: the value is spoilt first, then quoted, and the
            // blanks come last so that they stand outside the quotes.
            if (chance(5)) field = "\"" + field + "\"";
            if (faulty && c == faultField && fault == 3) field = "\"" + field;
            if (chance(10)) field = " " + field + " ";
            text += (c > 0 ? separator : "") + field;
        }
        // Blanks at the end of the line leave its fields readable, so it is the length alone that
        // passes the limit of 4096 bytes.
        if (faulty && fault == 4) text += std::string(5000, ' ');
        text += newline;
    }
    // Taking off the length of the newline removes CR together with LF, so no lone CR is left at
    // the end.
    if (chance(30) && !text.empty()) text.resize(text.size() - newline.size());
    return text;
}

// The same outcome: records, refused line, problem and repeats.
void expectSameImport(const svjob::PointImport& got, const svjob::PointImport& want) {
    // An assertion that fails here leaves this helper but not the test calling it, which goes on
    // with its next file or part count; the trace set by the caller tells which one failed.
    ASSERT_EQ(got.ok, want.ok) << got.problem << " / " << want.problem;
    EXPECT_EQ(got.badLine, want.badLine);
    EXPECT_EQ(got.problem, want.problem);
    EXPECT_EQ(bytesOf(got.records), bytesOf(want.records));
    // Equal sizes are asserted first, as the loop indexes both lists by the size of one.
    ASSERT_EQ(got.repeats.size(), want.repeats.size());
    for (std::size_t i = 0; i < got.repeats.size(); ++i) {
        // The repeat's text names the point and the earlier line but not the line the repeat is
        // on, so that line is compared on its own.
        EXPECT_EQ(svjob::repeatText(got.repeats[i]), svjob::repeatText(want.repeats[i]));
        EXPECT_EQ(got.repeats[i].line, want.repeats[i].line);
    }
}

// However many the parts a whole text is read in, it gives the records,
// the refused line and its problem, and the repeated points that its
// lines give read one after another; the parts fall anywhere in the lines.
TEST(PointImport, AWholeTextReadInPartsReadsAsItsLinesOneAfterAnother) {
    std::mt19937_64 rng(20270103);
    // The counts guard the test itself: if nearly all files were refused, or nearly all read, the
    // comparisons would cover just one of the two paths.
    int refused = 0, read = 0;
    for (int file = 0; file < 300; ++file) {
        const bool csv = file % 2 == 0;
        const PointFormat format = csv ? PointFormat::Csv : PointFormat::Penzd;
        // Two files in three may carry a fault. The file number also picks the format, duplicates
        // and road by remainders of 2, 5 and 7, which share no factor with 3, so the settings meet
        // in varying combinations.
        const std::string text = randomPointFile(rng, csv, file % 3 != 0);
        svjob::PointReadOptions options;
        options.allowDuplicates = file % 5 == 0;
        // A road is given for the format without a road column; for CSV it would clash with the
        // column that some of these files have, and they would be refused for that reason instead
        // of the drawn fault.
        if (!csv && file % 7 == 0) options.road = 9;
        svjob::PointLineReader lines(format, options);
        // The result of feed() is not looked at, because a refusal is one of the outcomes wanted
        // here and finish() reports it.
        lines.feed(text);
        const svjob::PointImport want = lines.finish();
        (want.ok ? read : refused) += 1;
        // Some files have fewer lines than 16, or none, so parts without a whole line of their own
        // are covered too.
        for (std::size_t parts : {1, 2, 3, 7, 16}) {
            SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(parts) + " parts");
            svjob::PointLineReader reader(format, options);
            const svjob::PointImport got = reader.readText(text, parts);
            expectSameImport(got, want);
        }
    }
    // Both outcomes are met often.
    EXPECT_GT(refused, 80);
    EXPECT_GT(read, 80);
}

// A file of many blocks of lines, read by fewer parts than blocks or by
// more: the records, the first bad line and the repeats are those of its
// lines read one after another, wherever in the file they are.
TEST(PointImport, AFileOfManyBlocksReadsAsItsLinesOneAfterAnother) {
    // Numbers 0 to 39999 are all different and within the range of point numbers, so the unchanged
    // text is free of repeats. With no header, number i is on line i + 1; i = 2 gives
    // 2,6.25,-2.5,10,kerb.
    std::string lines;
    for (int i = 0; i < 40000; ++i) {
        lines += std::to_string(i) + "," + std::to_string(i * 3) + ".25,-" + std::to_string(i) +
                 ".5,10,kerb\n";
    }
    // Replaces a line's number and the comma after it, so the new text must bring its own comma.
    // Searching with the LF in front finds the number at the start of a line and not inside a
    // coordinate; the + 1 then keeps that LF. The number must be that of a line after the first,
    // which has no LF before it.
    const auto with = [&](std::string text, const std::string& line, const std::string& by) {
        text.replace(text.find("\n" + line + ",") + 1, line.size() + 1, by);
        return text;
    };
    struct Case {
        std::string name, text;
    };
    const Case cases[] = {
        {"every line a point", lines},
        {"no LF after the last line", lines.substr(0, lines.size() - 1)},
        {"CR LF line ends",
         [&] {
             std::string text;
             for (const char c : lines) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return text;
         }()},
        {"the first line's number again near the end", with(lines, "39990", "0,")},
        {"numbers repeated in blocks far apart", with(with(lines, "30000", "5,"), "20001", "7,")},
        {"two bad lines, the later one first in a block of its own",
         with(with(lines, "35000", "35000,x,"), "12000", "12000,1,2,3,4,5,")},
        {"a bad line after a repeat", with(with(lines, "38000", "a,"), "100", "99,")},
        {"blank lines", with(with(lines, "25000", "\n25000,"), "3", "\r\n \t\n3,")},
    };
    for (const Case& c : cases) {
        // The expected result comes from feeding the same text to a reader of its own, so the test
        // holds the two ways of reading to each other.
        svjob::PointLineReader lineByLine(PointFormat::Penzd, {});
        lineByLine.feed(c.text);
        const svjob::PointImport want = lineByLine.finish();
        for (std::size_t parts : {1, 3, 16}) {
            SCOPED_TRACE(c.name + ", " + std::to_string(parts) + " parts");
            svjob::PointLineReader reader(PointFormat::Penzd, {});
            const svjob::PointImport got = reader.readText(c.text, parts);
            expectSameImport(got, want);
        }
    }
}

// A file holds a point for each number at most: the next point is refused
// at its line, however the file is read, unless a line before it is bad.
TEST(PointImport, APointBeyondTheMostIsRefusedAtItsLine) {
    std::string text = "point,x,y\n";
    // The <= writes one point more than the most. The remainder keeps the numbers in range: the
    // last point, with i = 65536, gets number 0 again.
    for (std::size_t i = 0; i <= svjob::MAX_IMPORT_POINTS; ++i) {
        text += std::to_string(i % 65536) + ",1,2\n";
    }
    // The bad x comes after the point too many, so it must not be the problem that is told, even
    // when another part of the text reaches it first.
    const std::string late = text + "1,x,2\n";
    for (std::size_t parts : {1, 4, 16}) {
        // Repeated numbers are let in, or the second point 0 would be refused as a repeat and the
        // limit would not be what is tested.
        svjob::PointLineReader reader(PointFormat::Csv, {std::nullopt, true});
        const svjob::PointImport read = reader.readText(late, parts);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.badLine, svjob::MAX_IMPORT_POINTS + 2);
        EXPECT_EQ(read.problem, "more than 65536 points, one for each point number");
        std::string early = text;
        early.replace(early.find("\n7,1,2\n") + 1, 5, "7,1,x");
        svjob::PointLineReader again(PointFormat::Csv, {std::nullopt, true});
        const svjob::PointImport bad = again.readText(early, parts);
        EXPECT_EQ(bad.badLine, 9u);
        EXPECT_EQ(bad.problem, "y \"x\" is not a finite number");
    }
}

TEST(PointImport, PointsWrittenAsCsvComeBackByteForByte) {
    std::mt19937_64 rng(991);
    std::vector<PointRecord> records;
    for (int i = 0; i < 3000; ++i) {
        // Any finite value of every field, the extremes included.
        double x, y;
        float chainage, offset;
        // Random bits can also make an infinity or NaN, which the reader refuses, so such draws
        // are made again until the value is finite.
        do x = std::bit_cast<double>(rng());
        while (!std::isfinite(x));
        do y = std::bit_cast<double>(rng());
        while (!std::isfinite(y));
        do chainage = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        while (!std::isfinite(chainage));
        do offset = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        while (!std::isfinite(offset));
        if (i % 3 == 0) {  // survey-like values too
            // Gives x from 500000 to 509999.999 in steps of a millimetre, and below it a chainage
            // from 0 to 99.999.
            x = 500000.0 + static_cast<double>(rng() % 10000000) / 1000.0;
            chainage = static_cast<float>(rng() % 100000) / 1000.0f;
        }
        // The casts keep 16 bits of a draw, so any point number and any road, negative ones
        // included, may come up, and numbers may repeat.
        records.push_back(point(static_cast<std::uint16_t>(rng()), x, y,
                                static_cast<std::int16_t>(rng()), chainage, offset));
    }
    // The ends of the road and point number ranges, and negative zeros: their sign has to survive
    // the trip through text, and the comparison by bytes would show its loss.
    records.push_back(point(0, -0.0, 0.0, -32768, -0.0f, 0.0f));
    records.push_back(point(65535, 0, 0, 32767, 0, 0));

    // No road is given, as the roads must come back from the file itself, and duplicates are let
    // in because the random point numbers may repeat.
    svjob::PointImport back =
        svjob::readPointFile(svjob::pointsCsv(records), PointFormat::Csv, {std::nullopt, true});
    ASSERT_TRUE(back.ok) << back.badLine << ": " << back.problem;
    EXPECT_EQ(bytesOf(back.records), bytesOf(records));
}

}  // namespace
