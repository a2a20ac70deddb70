// LandXML CgPoints read into point records.
#include <algorithm>
#include <charconv>

#include "jobdata/job_crs.h"
#include "svjob/number_text.h"
#include "svjob/point_import_formats.h"
#include "svjob/xml_text.h"

namespace svjob {
namespace {

struct Tag {
    std::string name;  // without its namespace prefix
    bool closing = false;
    bool empty = false;                                           // <name ... />
    std::vector<std::pair<std::string, std::string>> attributes;  // values unescaped
};

// '=' counts as an end too, so that a key stops right before it; parseTag's blank skipping has to
// leave it out for the same reason.
bool isNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '=';
}

// The tag between '<' and '>'; false when it is not one.
bool parseTag(std::string_view body, Tag& tag) {
    // The caller passes the same Tag for every tag of the file, so attributes of the one before
    // must go first.
    tag = Tag{};
    std::size_t at = 0;
    if (at < body.size() && body[at] == '/') {
        tag.closing = true;
        ++at;
    }
    // The slash of "</" is not also the one of "/>".
    if (at < body.size() && body.back() == '/') {
        tag.empty = true;
        body.remove_suffix(1);
    }
    const std::size_t start = at;
    while (at < body.size() && !isNameEnd(body[at])) ++at;
    std::string_view name = body.substr(start, at - start);
    if (name.empty()) return false;
    // "lx:CgPoint" is kept as "CgPoint", so the reader's comparisons work whatever prefix the file
    // binds to the namespace.
    const std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    tag.name.assign(name);
    // Each turn takes one key="value" pair, and running out of text between pairs is the one good
    // end. A key without '=', a value without quotes, a missing closing quote or text that cannot
    // be unescaped makes the whole tag unreadable.
    for (;;) {
        while (at < body.size() && isNameEnd(body[at]) && body[at] != '=') ++at;
        if (at >= body.size()) return true;
        const std::size_t keyStart = at;
        while (at < body.size() && !isNameEnd(body[at])) ++at;
        std::string key(body.substr(keyStart, at - keyStart));
        while (at < body.size() &&
               (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n'))
            ++at;
        if (at >= body.size() || body[at] != '=') return false;
        ++at;
        while (at < body.size() &&
               (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n'))
            ++at;
        if (at >= body.size() || (body[at] != '"' && body[at] != '\'')) return false;
        // The value runs to the same kind of quote that opened it, so "5' north" in double quotes
        // keeps its apostrophe.
        const char quote = body[at++];
        const std::size_t end = body.find(quote, at);
        if (end == std::string_view::npos) return false;
        std::optional<std::string> value = unescapeXml(body.substr(at, end - at));
        if (!value) return false;
        at = end + 1;
        const std::size_t keyColon = key.find(':');
        if (keyColon != std::string::npos) key.erase(0, keyColon + 1);
        tag.attributes.emplace_back(std::move(key), std::move(*value));
    }
}

// The first attribute of that name, or null. The pointer is into `tag` and holds only until
// parseTag fills that tag again.
const std::string* attribute(const Tag& tag, std::string_view name) {
    for (const auto& [key, value] : tag.attributes) {
        if (key == name) return &value;
    }
    return nullptr;
}

// The views point into `text`, which must outlive them. Runs of blanks count as one separator, and
// text of blanks alone gives no words.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        found.push_back(text.substr(at, end - at));
        at = end;
    }
    return found;
}

// "road N" names a CgPoints group's road.
std::optional<std::int16_t> roadOfGroup(const std::string* name) {
    if (name == nullptr || !name->starts_with("road ")) return std::nullopt;
    long road = 0;
    // The bounds are those of std::int16_t, so the cast below loses nothing: "road 12" gives 12,
    // while "road 40000" gives no road, just as a group of another name does.
    if (!readWholeNumber(std::string_view(*name).substr(5), -32768, 32767, road)) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(road);
}

// "chainage C offset O" as `svjob points --format landxml` writes it.
void readPlacement(const std::string* desc, PointRecord& record) {
    if (desc == nullptr) return;
    const std::vector<std::string_view> parts = words(*desc);
    float chainage = 0.0f, offset = 0.0f;
    // Both numbers must read before either is stored, so a record never gets a chainage without
    // its offset. A description of any other form is ignored and does not refuse the file.
    if (parts.size() == 4 && parts[0] == "chainage" && parts[2] == "offset" &&
        readFiniteFloat(parts[1], chainage) && readFiniteFloat(parts[3], offset)) {
        record.setChainage(chainage);
        record.setOffset(offset);
    }
}

}  // namespace

// Goes through the tags once, front to back, without building a tree: just the open CgPoints
// groups are remembered. The first problem ends the import with its line and no records; otherwise
// finishPointImport gets the records with their lines.
PointImport readLandXmlPoints(std::string_view text, const PointReadOptions& options) {
    PointImport result;
    // Runs parallel to result.records: the two are appended to together, one line for each record.
    std::vector<std::size_t> lines;
    std::size_t line = 1, counted = 0;
    const auto lineAt = [&](std::size_t at) {
        if (at < counted) line = 1, counted = 0;
        line += static_cast<std::size_t>(
            std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                       text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        counted = at;
        return line;
    };
    const auto refuse = [&](std::size_t at, std::string problem) {
        PointImport refused;
        refused.badLine = lineAt(at);
        refused.problem = std::move(problem);
        return refused;
    };
    bool landXml = false;
    // One entry per open CgPoints, the innermost last. A group that names no road still pushes an
    // empty entry, so that its closing tag pops its own and not its parent's.
    std::vector<std::optional<std::int16_t>> groups;
    Tag tag;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        // Tested before "<!", since a comment may hold '>' and tags of its own: "<!-- a > b -->"
        // must be skipped up to its "-->".
        if (text.substr(at, 4) == "<!--") {
            const std::size_t end = text.find("-->", at);
            if (end == std::string_view::npos) return refuse(at, "a comment is not closed");
            at = end + 3;
            continue;
        }
        if (text.substr(at, 2) == "<?" || text.substr(at, 2) == "<!") {
            const std::size_t end = text.find('>', at);
            if (end == std::string_view::npos) return refuse(at, "a tag is not closed");
            at = end + 1;
            continue;
        }
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos) return refuse(at, "a tag is not closed");
        if (!parseTag(text.substr(at + 1, end - at - 1), tag)) {
            return refuse(at, "a tag cannot be read");
        }
        // `at` moves past the tag here, while refusals and the record's line still need where it
        // began.
        const std::size_t tagAt = at;
        at = end + 1;
        if (tag.name == "LandXML" && !tag.closing) landXml = true;
        if (tag.name == "CoordinateSystem" && !tag.closing) {
            int code = 0;
            const std::string* epsg = attribute(tag, "epsgCode");
            // The attribute holds the bare code, so the prefix is put before it for readEpsgName.
            // A code that cannot be read leaves fileEpsg as it was, and of several readable ones
            // the last stays.
            if (epsg != nullptr && readEpsgName("EPSG:" + *epsg, code)) result.fileEpsg = code;
        }
        if (tag.name == "CgPoints") {
            if (tag.closing) {
                if (!groups.empty()) groups.pop_back();
            } else if (!tag.empty) {
                groups.push_back(roadOfGroup(attribute(tag, "name")));
            }
            continue;
        }
        if (tag.name != "CgPoint" || tag.closing) continue;
        const std::string* name = attribute(tag, "name");
        if (name == nullptr) return refuse(tagAt, "a CgPoint has no name (its point number)");
        if (tag.empty) return refuse(tagAt, "CgPoint \"" + *name + "\" holds no coordinates");
        // The coordinates end at the next '<', whichever tag that opens. The scan resumes on that
        // '<', so that tag is read in its turn.
        const std::size_t close = text.find('<', at);
        if (close == std::string_view::npos) return refuse(tagAt, "a CgPoint is not closed");
        const std::vector<std::string_view> coordinates = words(text.substr(at, close - at));
        if (coordinates.size() != 2 && coordinates.size() != 3) {
            return refuse(tagAt, "CgPoint \"" + *name + "\" holds " +
                                     std::to_string(coordinates.size()) +
                                     " numbers, expected northing easting and an elevation "
                                     "or none");
        }
        // Tested before the record is added, so a file of exactly MAX_IMPORT_POINTS points still
        // passes.
        if (result.records.size() >= MAX_IMPORT_POINTS) {
            return refuse(tagAt, "more than " + std::to_string(MAX_IMPORT_POINTS) +
                                     " points, one for each point number");
        }
        PointRecord record;
        // The innermost group's road comes first, then the road of the options, then 0. An inner
        // group without a road does not take its parent's.
        std::optional<std::int16_t> road = groups.empty() ? std::nullopt : groups.back();
        record.setRoadNo(road.value_or(options.road.value_or(0)));
        const PointField fields[] = {PointField::Northing, PointField::Easting,
                                     PointField::Elevation};
        std::string problem = storePointField(PointField::Point, *name, record, false);
        // Two coordinates leave the elevation unset by this loop, and the first field that fails
        // stops it with its problem kept. The count checked above keeps `i` within `fields`.
        for (std::size_t i = 0; problem.empty() && i < coordinates.size(); ++i) {
            problem = storePointField(fields[i], coordinates[i], record, options.eastingIsY);
        }
        if (!problem.empty()) return refuse(tagAt, problem);
        readPlacement(attribute(tag, "desc"), record);
        result.records.push_back(record);
        lines.push_back(lineAt(tagAt));
        at = close;
    }
    // Known only once all tags are read, so a bad tag or point is reported ahead of this. Empty
    // text ends here as well.
    if (!landXml) return refuse(0, "not a LandXML file (no LandXML element)");
    result.ok = true;
    return finishPointImport(std::move(result), lines, lineAt(text.size()),
                             options.allowDuplicates);
}

}  // namespace svjob
