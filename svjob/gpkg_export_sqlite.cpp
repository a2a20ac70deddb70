// The GeoPackage written with SQLite: the tables the standard requires
// (gpkg_spatial_ref_sys with its three required rows, gpkg_contents,
// gpkg_geometry_columns) and a feature table per layer whose geometries
// are GeoPackage binary: the "GP" header, the SRS id, an envelope for
// lines and polygons, then little-endian WKB.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "jobdata/little_endian.h"
#include "svjob/gpkg_export.h"
#include "svjob/loaded_library.h"
#include "svjob/number_text.h"
#include "svjob/reprojection.h"

namespace svjob {
namespace {

// The functions svjob calls, from SQLite's library, loaded by the first
// GeoPackage export of a run.
struct Sqlite {
    decltype(&sqlite3_bind_blob) bindBlob = nullptr;
    decltype(&sqlite3_bind_double) bindDouble = nullptr;
    decltype(&sqlite3_bind_int) bindInt = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_null) bindNull = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_clear_bindings) clearBindings = nullptr;
    decltype(&sqlite3_close) close = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_exec) exec = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_open_v2) openV2 = nullptr;
    decltype(&sqlite3_prepare_v2) prepareV2 = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    std::string error;  // why the library cannot be used, if it cannot
};

// The library is loaded once, by the first call: the static keeps the table, and with it a
// failure, for the rest of the run. writeGeoPackage has to test `error` before it calls through a
// pointer, which may still be null.
const Sqlite& sqlite() {
    static const Sqlite loaded = [] {
        Sqlite api;
        LoadedLibrary library(SVJOB_SQLITE_LIBRARY, "SQLite");
        library.find("sqlite3_bind_blob", api.bindBlob);
        library.find("sqlite3_bind_double", api.bindDouble);
        library.find("sqlite3_bind_int", api.bindInt);
        library.find("sqlite3_bind_int64", api.bindInt64);
        library.find("sqlite3_bind_null", api.bindNull);
        library.find("sqlite3_bind_text", api.bindText);
        library.find("sqlite3_clear_bindings", api.clearBindings);
        library.find("sqlite3_close", api.close);
        library.find("sqlite3_errmsg", api.errmsg);
        library.find("sqlite3_exec", api.exec);
        library.find("sqlite3_finalize", api.finalize);
        library.find("sqlite3_open_v2", api.openV2);
        library.find("sqlite3_prepare_v2", api.prepareV2);
        library.find("sqlite3_reset", api.reset);
        library.find("sqlite3_step", api.step);
        api.error = library.error();
        return api;
    }();
    return loaded;
}

// The GeoPackage 1.3 that GDAL and QGIS read: application_id "GPKG",
// user_version 10300.
constexpr int GPKG_APPLICATION_ID = 0x47504B47;
// 1.3.0 as ten thousands, hundreds and units: 1 * 10000 + 3 * 100 + 0.
constexpr int GPKG_USER_VERSION = 10300;
// The SRS of a job without a CRS: "undefined Cartesian".
constexpr int UNDEFINED_CARTESIAN = -1;

// The three reference systems written here have the ids -1, 0 and 4326, so writeGeoPackage need
// not add those; srs_id is the primary key, and a second 4326 would be refused. The later inserts
// leave fid out and SQLite numbers the rows. "offset" is quoted because it is an SQL keyword.
constexpr const char* SCHEMA =
    "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER NOT NULL "
    "PRIMARY KEY, organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT NULL, "
    "definition TEXT NOT NULL, description TEXT);"
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, "
    "identifier TEXT UNIQUE, description TEXT DEFAULT '', last_change DATETIME NOT NULL "
    "DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')), min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, "
    "max_y DOUBLE, srs_id INTEGER, CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES "
    "gpkg_spatial_ref_sys(srs_id));"
    "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
    "geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT "
    "NOT NULL, CONSTRAINT pk_geom_cols PRIMARY KEY (table_name, column_name), CONSTRAINT "
    "uk_gc_table_name UNIQUE (table_name), CONSTRAINT fk_gc_tn FOREIGN KEY (table_name) "
    "REFERENCES gpkg_contents(table_name), CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES "
    "gpkg_spatial_ref_sys (srs_id));"
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined cartesian SRS', -1, 'NONE', -1, "
    "'undefined', 'undefined cartesian coordinate reference system');"
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('Undefined geographic SRS', 0, 'NONE', 0, "
    "'undefined', 'undefined geographic coordinate reference system');"
    "INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84 geodetic', 4326, 'EPSG', 4326, "
    "'GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,"
    "AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,"
    "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\","
    "\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],AUTHORITY[\"EPSG\",\"4326\"]]',"
    " 'longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid');"
    "CREATE TABLE points (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom POINT, "
    "point INTEGER, road INTEGER, chainage REAL, \"offset\" REAL);";

// The layers of the sections, where there are any.
constexpr const char* SECTIONS_SCHEMA =
    "CREATE TABLE sections (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom LINESTRING, "
    "skew_table TEXT, row INTEGER, chainage REAL, band_width REAL);"
    "CREATE TABLE bands (fid INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, geom POLYGON, "
    "skew_table TEXT, row INTEGER, chainage REAL, band_width REAL);";

// The bounding box of the places added so far. It starts inside out, with infinite minima above
// the maxima, so the first finite place sets all four sides, and empty() is true until then.
struct Extent {
    double minE = HUGE_VAL, minN = HUGE_VAL, maxE = -HUGE_VAL, maxN = -HUGE_VAL;
    void add(GridPoint at) {
        // A place with one coordinate that is not finite is left out whole; half of it would widen
        // the box to where no place is.
        if (!std::isfinite(at.easting) || !std::isfinite(at.northing)) return;
        minE = std::min(minE, at.easting);
        maxE = std::max(maxE, at.easting);
        minN = std::min(minN, at.northing);
        maxN = std::max(maxN, at.northing);
    }
    bool empty() const { return minE > maxE; }
};

void appendDouble(std::string& blob, double value) {
    kyt::appendLittleEndian<8>(blob, std::bit_cast<std::uint64_t>(value));
}

// GeoPackage binary: magic, version 0, flags (little-endian; envelope
// [minx, maxx, miny, maxy] for more than a point; the empty bit for a
// point without a place), the SRS id, then WKB of `type` (1 point, 2 line
// string, 3 polygon) with the places.
std::string geometryBlob(int srsId, int type, const std::vector<GridPoint>& places) {
    Extent extent;
    for (const GridPoint& at : places) extent.add(at);
    const bool point = type == 1;
    const bool empty = point && extent.empty();
    std::string blob = "GP";
    blob += '\0';
    // A point with a place has the flags 0x01, one without 0x11, a line or polygon 0x03.
    blob += static_cast<char>(0x01 | (point ? 0 : 0x02) | (empty ? 0x10 : 0));
    // The id -1 goes in as the unsigned 0xFFFFFFFF, which a reader takes back as signed -1.
    kyt::appendLittleEndian<4>(blob, static_cast<std::uint32_t>(srsId));
    // Both eastings come first here, then both northings, unlike the columns registerLayer fills,
    // which take the two minima first.
    if (!point) {
        appendDouble(blob, extent.minE);
        appendDouble(blob, extent.maxE);
        appendDouble(blob, extent.minN);
        appendDouble(blob, extent.maxN);
    }
    blob += '\x01';  // WKB little-endian
    kyt::appendLittleEndian<4>(blob, static_cast<std::uint32_t>(type));
    if (type == 3) kyt::appendLittleEndian<4>(blob, 1);  // one ring
    if (!point) kyt::appendLittleEndian<4>(blob, places.size() + (type == 3 ? 1 : 0));
    // A ring has to end where it began: four corners are written as five places, and index 4
    // modulo 4 gives the first again. A polygon therefore needs at least one place, or the modulo
    // would divide by zero. A line's two places are written as they are.
    const std::size_t count = places.size() + (type == 3 ? 1 : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const GridPoint& at = places[i % places.size()];
        appendDouble(blob, empty ? std::numeric_limits<double>::quiet_NaN() : at.easting);
        appendDouble(blob, empty ? std::numeric_limits<double>::quiet_NaN() : at.northing);
    }
    return blob;
}

// Owns the connection and the statements prepared on it: both end with the object, so the early
// returns of writeGeoPackage need no clearing up of their own. A transaction still open then is
// rolled back by SQLite.
class Database {
public:
    ~Database() {
        // Statements go first: sqlite3_close refuses a connection that still has some.
        for (sqlite3_stmt* statement : statements_) sqlite().finalize(statement);
        if (db_ != nullptr) sqlite().close(db_);
    }
    // SQLite may hand back a connection even when opening fails; it is kept in db_, so that
    // error() can ask it for the reason and the destructor closes it.
    bool open(const std::string& path) {
        return sqlite().openV2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    }
    bool run(const std::string& sql) {
        return sqlite().exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // The statement given back stays owned here, so callers must not finalize it. nullptr when
    // SQLite does not accept the SQL, for example because a table it names was not made.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite().prepareV2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
        statements_.push_back(statement);
        return statement;
    }
    std::string error() const {
        return db_ != nullptr ? sqlite().errmsg(db_) : "SQLite cannot open the file";
    }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// Runs an insert, which is done after one step as it gives no rows. The reset makes the statement
// ready for the next row, and the clearing turns its parameters to NULL, so that no value of one
// row is carried into the next.
bool step(sqlite3_stmt* statement) {
    const bool done = sqlite().step(statement) == SQLITE_DONE;
    sqlite().reset(statement);
    sqlite().clearBindings(statement);
    return done;
}

void bindBlob(sqlite3_stmt* statement, int at, const std::string& blob) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once: writeGeoPackage passes temporaries,
    // and a point's is gone before step runs.
    sqlite().bindBlob(statement, at, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

// A value that is not finite is stored as NULL, so that a reader finds it missing and not
// infinite.
void bindReal(sqlite3_stmt* statement, int at, double value) {
    if (std::isfinite(value)) {
        sqlite().bindDouble(statement, at, value);
    } else {
        sqlite().bindNull(statement, at);
    }
}

// Serves the sections and the bands statement alike: both have the same five parameters in the
// same order, and the geometry alone differs.
bool insertSection(sqlite3_stmt* statement, const std::string& geometry,
                   const ExportSection& section) {
    bindBlob(statement, 1, geometry);
    sqlite().bindText(statement, 2, section.table.data(), static_cast<int>(section.table.size()),
                      SQLITE_TRANSIENT);
    sqlite().bindInt64(statement, 3, static_cast<sqlite3_int64>(section.row));
    bindReal(statement, 4, section.place.chainage);
    bindReal(statement, 5, section.place.bandWidth);
    return step(statement);
}

// Enters a feature table in the two catalogue tables by which readers find layers. The row in
// gpkg_contents goes first, as gpkg_geometry_columns refers to it, and the && keeps the second out
// if the first fails. The names are bound without a copy, so they must outlive the steps;
// writeGeoPackage passes literals.
bool registerLayer(Database& db, const char* table, const char* type, int srsId,
                   const Extent& extent) {
    sqlite3_stmt* contents = db.prepare(
        "INSERT INTO gpkg_contents (table_name, data_type, identifier, min_x, min_y, max_x, "
        "max_y, srs_id) VALUES (?, 'features', ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* columns =
        db.prepare("INSERT INTO gpkg_geometry_columns VALUES (?, 'geom', ?, ?, 0, 0)");
    if (contents == nullptr || columns == nullptr) return false;
    sqlite().bindText(contents, 1, table, -1, SQLITE_STATIC);
    sqlite().bindText(contents, 2, table, -1, SQLITE_STATIC);
    // With no place in the layer the four bounds stay unbound, which SQLite stores as NULL. bands
    // comes to this when no section has both a length and a band width.
    if (!extent.empty()) {
        bindReal(contents, 3, extent.minE);
        bindReal(contents, 4, extent.minN);
        bindReal(contents, 5, extent.maxE);
        bindReal(contents, 6, extent.maxN);
    }
    sqlite().bindInt(contents, 7, srsId);
    sqlite().bindText(columns, 1, table, -1, SQLITE_STATIC);
    sqlite().bindText(columns, 2, type, -1, SQLITE_STATIC);
    sqlite().bindInt(columns, 3, srsId);
    return step(contents) && step(columns);
}

}  // namespace

const char* geoPackageMissing() {
    return "";
}

bool writeGeoPackage(const std::string& path, const ExportJob& job, std::string& error) {
    if (!sqlite().error.empty()) {
        error = sqlite().error;
        return false;
    }
    Database db;
    if (!db.open(path) ||
        !db.run("PRAGMA application_id = " + std::to_string(GPKG_APPLICATION_ID) +
                "; PRAGMA user_version = " + std::to_string(GPKG_USER_VERSION) + "; BEGIN;") ||
        !db.run(SCHEMA) || (!job.sections.empty() && !db.run(SECTIONS_SCHEMA))) {
        error = db.error();
        return false;
    }
    // Three cases: a job without a CRS keeps -1, 4326 uses the row the schema wrote, and another
    // code, such as 25832, gets a row of its own here.
    int srsId = UNDEFINED_CARTESIAN;
    if (job.crs.epsg && *job.crs.epsg != 4326) {
        srsId = *job.crs.epsg;
        std::string name;
        std::string ignored;
        describeCrs(srsId, name, ignored);
        std::string wkt = crsWkt(srsId);
        sqlite3_stmt* srs =
            db.prepare("INSERT INTO gpkg_spatial_ref_sys VALUES (?, ?, 'EPSG', ?, ?, '')");
        if (srs == nullptr) {
            error = db.error();
            return false;
        }
        // Both columns are NOT NULL, so the name and the definition need some text where none was
        // found.
        if (name.empty()) name = epsgName(srsId);
        if (wkt.empty()) wkt = "undefined";
        sqlite().bindText(srs, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite().bindInt(srs, 2, srsId);
        sqlite().bindInt(srs, 3, srsId);
        sqlite().bindText(srs, 4, wkt.c_str(), -1, SQLITE_TRANSIENT);
        if (!step(srs)) {
            error = db.error();
            return false;
        }
    } else if (job.crs.epsg) {
        srsId = 4326;
    }

    sqlite3_stmt* point = db.prepare(
        "INSERT INTO points (geom, point, road, chainage, \"offset\") VALUES (?, ?, ?, ?, ?)");
    if (point == nullptr) {
        error = db.error();
        return false;
    }
    // Gathered while the rows are written, as registerLayer needs the bounds of a whole layer;
    // hence the layers are registered last.
    Extent points, sections, bands;
    bool ok = true;
    for (const PointRecord& record : job.records) {
        const GridPoint at = gridPoint(record, job.crs);
        points.add(at);
        bindBlob(point, 1, geometryBlob(srsId, 1, {at}));
        sqlite().bindInt(point, 2, record.pointNo());
        sqlite().bindInt(point, 3, record.roadNo());
        bindReal(point, 4, floatAsDecimal(record.chainage()));
        bindReal(point, 5, floatAsDecimal(record.offset()));
        ok = ok && step(point);
    }
    sqlite3_stmt* section = nullptr;
    sqlite3_stmt* band = nullptr;
    if (!job.sections.empty()) {
        section = db.prepare(
            "INSERT INTO sections (geom, skew_table, row, chainage, band_width) VALUES (?, ?, ?, "
            "?, ?)");
        band = db.prepare(
            "INSERT INTO bands (geom, skew_table, row, chainage, band_width) VALUES (?, ?, ?, ?, "
            "?)");
        ok = section != nullptr && band != nullptr;
    }
    for (const ExportSection& placed : job.sections) {
        const PlotSection& s = placed.place;
        const std::vector<GridPoint> line = {gridPoint(s.leftX, s.leftY, job.crs),
                                             gridPoint(s.rightX, s.rightY, job.crs)};
        for (const GridPoint& at : line) sections.add(at);
        // A failed prepare has made ok false, so the && keeps insertSection from a null statement.
        ok = ok && insertSection(section, geometryBlob(srsId, 2, line), placed);
        const std::vector<GridPoint> corners = bandCorners(s, job.crs);
        // A section without a length or a band width keeps its line and gets no polygon:
        // geometryBlob could not close a ring of no corners.
        if (corners.empty()) continue;
        for (const GridPoint& at : corners) bands.add(at);
        ok = ok && insertSection(band, geometryBlob(srsId, 3, corners), placed);
    }
    ok = ok && registerLayer(db, "points", "POINT", srsId, points);
    if (!job.sections.empty()) {
        ok = ok && registerLayer(db, "sections", "LINESTRING", srsId, sections) &&
             registerLayer(db, "bands", "POLYGON", srsId, bands);
    }
    ok = ok && db.run("COMMIT;");
    if (!ok) error = db.error();
    return ok;
}

}  // namespace svjob
