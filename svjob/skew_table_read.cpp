// Reading the skew tables of a command line.
#include "svjob/skew_table_read.h"

#include <sys/stat.h>

#include "jobdata/table_format_disk.h"
#include "svjob/plot_sections.h"
#include "svjob/table_kinds.h"

namespace svjob {

// Turns a table path into rows, and those rows into sections placed by known points; a separate
// helper writes result files. The name is checked before the file is read, and placement runs only
// on a loaded table. Every false return has already told its reason, so callers need not add one.
bool readSkewTableTold(Streams& streams, const std::string& path, int& road,
                       std::vector<kyt::TableRow>& rows) {
    std::optional<TableName> name = tableNamed(path);
    if (!name || name->kind != TableKind::Skew) {
        tell(streams, "--skew " + path + ": not the name of a skew table (skewN)");
        return false;
    }
    const TableKindInfo& info = tableKindInfo(TableKind::Skew);
    TableLoad table = readTableFile(path, info);
    if (table.status != TableLoadStatus::Loaded) {
        tell(streams, path + ": " + tableLoadProblem(info, table));
        return false;
    }
    // Outputs are set only once the load has succeeded, so a false return leaves the caller's road
    // and rows as they were.
    road = name->road;
    rows = std::move(table.rows);
    return true;
}

bool readSkewSectionsTold(Streams& streams, const std::string& path, const PointPlaces& places,
                          std::vector<ExportSection>& sections, const char* leftOut) {
    int road = 0;
    std::vector<kyt::TableRow> rows;
    if (!readSkewTableTold(streams, path, road, rows)) return false;
    PlacedSections placed = placeSections(rows, places);
    for (const std::string& problem : placed.unplaced) {
        tell(streams, path + " " + problem + "; " + leftOut);
    }
    // Index i pairs a placed section with its row. Earlier entries in sections stay, so several
    // tables can share one vector.
    for (std::size_t i = 0; i < placed.sections.size(); ++i) {
        sections.push_back({path, placed.rows[i], placed.sections[i]});
    }
    return true;
}

bool writeOutputFileTold(Streams& streams, const std::string& path, const std::string& bytes) {
    struct stat st;
    // A path that stat cannot find passes this test, so a new file can be created.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        tell(streams, path + ": not a regular file; nothing written");
        return false;
    }
    std::string error;
    if (!kyt::replaceFile(path, bytes, error)) {
        tell(streams, path + ": " + error);
        return false;
    }
    return true;
}

}  // namespace svjob
