// Checking the job's points and skew sections.
#include "svjob/job_check.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "jobdata/section_grid.h"
#include "jobdata/skew_geometry.h"
#include "svjob/csv.h"
#include "svjob/number_text.h"

namespace svjob {
namespace {

// noticeText compares whole lines with this text, so a prompt that differs by even one character
// stays in the finding.
constexpr const char* CONTINUE_TEXT = "Hit a key to continue";

std::string recordText(std::size_t index) {
    return "record " + std::to_string(index);
}

// Rows are told counted from 1 but records from 0: index 0 gives "skew1 row 1" here and "record 0"
// in recordText.
std::string rowText(const CheckedTable& table, std::size_t row) {
    return table.name + " row " + std::to_string(row + 1);
}

// The limit itself counts, on both sides of 0. At 16384 (2 to the 14th) a float's 24-bit
// significand steps by 1/512 m, about 1.95 mm; just below, it steps by 1/1024 m, about 0.98 mm. A
// NaN compares false and is not reported.
bool beyondMillimetres(double chainage) {
    return std::fabs(chainage) >= FLOAT_MILLIMETRE_LIMIT;
}

std::string beyondMillimetresText(const std::string& chainage) {
    return "chainage " + chainage +
           " lies 16384 m or more from 0: the stored float's step exceeds 1 mm there";
}

// Where the records put each point number: the last record of a number, as
// Run Snap finds it.
struct Places {
    // One entry for each 16-bit point number, so a lookup by number needs no range check; -1
    // stands for a number no record has.
    std::vector<std::int32_t> recordOf = std::vector<std::int32_t>(65536, -1);
};

// The text of a notice as the program shows it, without its key prompt.
std::string noticeText(const SnapNotice& notice) {
    std::string text;
    for (const std::string& line : notice.texts) {
        if (line == CONTINUE_TEXT) continue;
        std::string part = line;
        // A part of nothing but line feeds is emptied: find_first_not_of then gives npos, and
        // erase takes the whole string.
        part.erase(0, part.find_first_not_of('\n'));
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

// The band of a row as a rectangle: the left-right line moved the band
// width to either side.
struct Band {
    double x[4], y[4];
    double minX, minY, maxX, maxY;
};

std::optional<Band> bandOf(const SectionRow& row, const SectionWork& work) {
    const double dx = work.rightX - work.leftX, dy = work.rightY - work.leftY;
    const double length = std::hypot(dx, dy);
    // Written as a negated comparison so that a NaN length is refused along with zero. Past this
    // line the division below is sound and the corners hold no NaN.
    if (!(length > 0.0) || !std::isfinite(length) || !std::isfinite(row.band)) return std::nullopt;
    // The unit normal of the left-right line, scaled by the band. Left (0,0), right (10,0) and
    // band 2 give nx 0 and ny 2, so the corners are (0,2), (10,2), (10,-2) and (0,-2).
    const double nx = -dy / length * row.band, ny = dx / length * row.band;
    // The corners go round the rectangle in turn; bandsOverlap takes each corner and the next as
    // an edge, so another order would give it diagonals.
    Band band{{work.leftX + nx, work.rightX + nx, work.rightX - nx, work.leftX - nx},
              {work.leftY + ny, work.rightY + ny, work.rightY - ny, work.leftY - ny},
              0,
              0,
              0,
              0};
    band.minX = *std::min_element(band.x, band.x + 4);
    band.maxX = *std::max_element(band.x, band.x + 4);
    band.minY = *std::min_element(band.y, band.y + 4);
    band.maxY = *std::max_element(band.y, band.y + 4);
    return band;
}

// Separating axes: two convex quadrilaterals overlap by more than the
// tolerance unless one of their edges' normals separates them. Bands that
// only touch (neighbouring sections whose bands meet) do not overlap.
bool bandsOverlap(const Band& a, const Band& b) {
    for (const Band* shape : {&a, &b}) {
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            double ax = -(shape->y[j] - shape->y[i]), ay = shape->x[j] - shape->x[i];
            const double length = std::hypot(ax, ay);
            // A band of width 0 has corners that fall together; an edge between them has no
            // direction to test and is passed over.
            if (!(length > 0.0)) continue;
            // With a normal of length 1 the projections are true distances, so that
            // SECTION_TOLERANCE means the same for long and short edges.
            ax /= length;
            ay /= length;
            double minA = HUGE_VAL, maxA = -HUGE_VAL, minB = HUGE_VAL, maxB = -HUGE_VAL;
            for (int k = 0; k < 4; ++k) {
                const double pa = a.x[k] * ax + a.y[k] * ay, pb = b.x[k] * ax + b.y[k] * ay;
                minA = std::min(minA, pa);
                maxA = std::max(maxA, pa);
                minB = std::min(minB, pb);
                maxB = std::max(maxB, pb);
            }
            // Projections from 0 to 2 and from 2 to 4 only touch: 2 less the tolerance is not
            // above 2, so this axis separates the bands and no other need be tried.
            if (maxA - SECTION_TOLERANCE <= minB || maxB - SECTION_TOLERANCE <= minA) {
                return false;
            }
        }
    }
    return true;
}

void checkDuplicates(const std::vector<PointRecord>& records, std::vector<Finding>& findings) {
    // Keeps the first record of each number, unlike Places, which keeps the last. A number in
    // records 3, 8 and 9 gives two findings, at 8 and 9, both naming record 3.
    std::vector<std::int32_t> first(65536, -1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint16_t no = records[i].pointNo();
        if (first[no] < 0) {
            first[no] = static_cast<std::int32_t>(i);
            continue;
        }
        findings.push_back({"duplicate", std::to_string(records[i].roadNo()),
                            "point " + std::to_string(no),
                            "point " + std::to_string(no) + " is also " +
                                recordText(static_cast<std::size_t>(first[no])),
                            recordText(i)});
    }
}

void checkChainages(const std::vector<PointRecord>& records, std::vector<Finding>& findings) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const float chainage = records[i].chainage();
        if (!beyondMillimetres(static_cast<double>(chainage))) continue;
        findings.push_back({"chainage", std::to_string(records[i].roadNo()),
                            "point " + std::to_string(records[i].pointNo()),
                            beyondMillimetresText(floatText(chainage)), recordText(i)});
    }
}

// Works in three passes over vectors that share the row's index. The first fills works and usable
// and reports each row's own mistakes; the second looks for points of the road that no usable row
// takes; the third compares the bands of usable rows in pairs. The later passes rest on usable, so
// a row already found bad does not set off further findings there.
void checkTable(const CheckedTable& table, const std::vector<PointRecord>& records,
                const Places& places, std::vector<Finding>& findings) {
    const std::string road = std::to_string(table.road);
    std::vector<SectionWork> works(table.rows.size());
    std::vector<bool> usable(table.rows.size(), false);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const SectionRow& row = table.rows[r];
        SectionWork& work = works[r];
        const std::string item = "row " + std::to_string(r + 1);
        for (std::uint16_t no : {row.left, row.centre, row.right}) {
            // The lookup goes by number alone, whatever road the record belongs to. A number
            // without a record is not noted in work, which is how it comes to missingPoints.
            const std::int32_t at = places.recordOf[no];
            if (at >= 0) {
                const PointRecord& record = records[static_cast<std::size_t>(at)];
                notePoint(row, work, no, record.x(), record.y());
            }
        }
        if (beyondMillimetres(row.chainage)) {
            findings.push_back({"chainage", road, item,
                                beyondMillimetresText(doubleText(row.chainage)),
                                rowText(table, r)});
        }
        const std::vector<SnapNotice> missing = missingPoints(row, work);
        for (const SnapNotice& notice : missing) {
            findings.push_back({"missing", road, item, noticeText(notice), rowText(table, r)});
        }
        // The pair tests below index records by recordOf without looking for -1, so they depend on
        // missingPoints having told of each number that has no record. The row stays unusable.
        if (!missing.empty()) continue;
        // Left and right need their own test, since closeness does not carry over: with gaps of
        // 0.6 tolerance on either side of the centre, the ends are 1.2 apart and only the first
        // two pairs are reported.
        const std::pair<const char*, std::pair<std::uint16_t, std::uint16_t>> pairs[] = {
            {"left and centre", {row.left, row.centre}},
            {"centre and right", {row.centre, row.right}},
            {"left and right", {row.left, row.right}}};
        bool coincide = false;
        for (const auto& [names, numbers] : pairs) {
            const PointRecord& a =
                records[static_cast<std::size_t>(places.recordOf[numbers.first])];
            const PointRecord& b =
                records[static_cast<std::size_t>(places.recordOf[numbers.second])];
            if (pointDistance(a.x(), a.y(), b.x(), b.y()) < SECTION_TOLERANCE) {
                findings.push_back({"coincide", road, item,
                                    std::string(names) + " points " +
                                        std::to_string(numbers.first) + " and " +
                                        std::to_string(numbers.second) + " coincide",
                                    rowText(table, r)});
                coincide = true;
            }
        }
        // Run Snap's own checks of the section, as it would tell them.
        const SectionCheck check = checkSection(row, work);
        for (const SnapNotice& notice : check.notices) {
            // The coincide finding has already named the points at fault, so the zero length
            // notice would tell the same mistake twice. The section's other notices are still
            // reported.
            if (coincide && noticeText(notice).find("zero length") != std::string::npos) continue;
            findings.push_back({"section", road, item, noticeText(notice), rowText(table, r)});
        }
        // A notice alone does not rule a row out; only a fault or coinciding points do.
        usable[r] = !check.fault && !coincide;
    }

    // Points of the road that no usable section takes.
    std::vector<LensBox> boxes(table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        // Unusable rows get a box too, because the grid hands back box indices that are used below
        // as row indices.
        boxes[r] = usable[r] ? lensBox(table.rows[r], works[r]) : LensBox{0, 0, 0, 0, true, true};
    }
    const SectionGrid grid(boxes);
    // Worked out once per row rather than for each point tried against it. The entries of unusable
    // rows are never read.
    std::vector<double> lengths(table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        lengths[r] =
            pointDistance(works[r].leftX, works[r].leftY, works[r].rightX, works[r].rightY);
    }
    // Without a usable row, each point of the road would be reported as off section, so the pass
    // is left out.
    bool anyUsable = std::find(usable.begin(), usable.end(), true) != usable.end();
    for (std::size_t i = 0; anyUsable && i < records.size(); ++i) {
        const PointRecord& record = records[i];
        if (record.roadNo() != table.road) continue;
        bool taken = false;
        // The callback cannot end the search, so once a row has taken the point the remaining
        // candidates return at once.
        grid.forEachCandidate(record.x(), record.y(), [&](std::uint32_t r) {
            if (taken || !usable[r]) return;
            taken = placePointOnLine(table.rows[r], works[r], lengths[r], record.x(), record.y())
                        .outcome != TakeOutcome::NotTaken;
        });
        // The loop runs over records, not numbers: each record of a repeated number is tested at
        // its own coordinates.
        if (!taken) {
            findings.push_back({"off section", road, "point " + std::to_string(record.pointNo()),
                                "point " + std::to_string(record.pointNo()) +
                                    " lies on no section of " + table.name,
                                recordText(i)});
        }
    }

    // Bands that overlap: a sweep over their extents from west to east.
    struct Swept {
        Band band;
        // Sorting loses the table's order, so each band carries its row for the report.
        std::size_t row;
    };
    std::vector<Swept> bands;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (!usable[r]) continue;
        if (std::optional<Band> band = bandOf(table.rows[r], works[r])) bands.push_back({*band, r});
    }
    std::sort(bands.begin(), bands.end(),
              [](const Swept& a, const Swept& b) { return a.band.minX < b.band.minX; });
    for (std::size_t a = 0; a < bands.size(); ++a) {
        // Sorted by minX, the first band that starts at or beyond this one's east end rules out
        // all later ones. For a band from 0 to 10 and followers starting at 4, 9 and 10, the first
        // two are tested. Starting at a + 1 meets each pair once.
        for (std::size_t b = a + 1; b < bands.size() && bands[b].band.minX < bands[a].band.maxX;
             ++b) {
            const Band& one = bands[a].band;
            const Band& other = bands[b].band;
            // A cheap test of the north-south extents spares most distant pairs the projections.
            if (other.minY >= one.maxY || one.minY >= other.maxY) continue;
            if (!bandsOverlap(one, other)) continue;
            // The sweep meets pairs in west to east order; the finding goes to the later row and
            // names the earlier. Indices 4 and 1 give "row 5" overlapping "row 2's".
            const std::size_t first = std::min(bands[a].row, bands[b].row);
            const std::size_t second = std::max(bands[a].row, bands[b].row);
            findings.push_back({"overlap", road, "row " + std::to_string(second + 1),
                                "its band overlaps row " + std::to_string(first + 1) + "'s",
                                rowText(table, second)});
        }
    }
}

}  // namespace

std::vector<Finding> checkJob(const std::vector<PointRecord>& records,
                              const std::vector<CheckedTable>& tables) {
    std::vector<Finding> findings;
    checkDuplicates(records, findings);
    checkChainages(records, findings);
    Places places;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A later record overwrites an earlier one, which leaves the last record of each number.
        // This must be complete before the first checkTable call.
        places.recordOf[records[i].pointNo()] = static_cast<std::int32_t>(i);
    }
    for (const CheckedTable& table : tables) checkTable(table, records, places, findings);
    return findings;
}

// Without findings the text is the header line alone. The header skips csvField because its commas
// separate the columns.
std::string findingsCsv(const std::vector<Finding>& findings) {
    std::string text = std::string(CHECK_CSV_HEADER) + "\n";
    for (const Finding& f : findings) {
        text += csvField(f.check) + "," + csvField(f.road) + "," + csvField(f.item) + "," +
                csvField(f.what) + "," + csvField(f.where) + "\n";
    }
    return text;
}

}  // namespace svjob
