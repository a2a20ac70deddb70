// DXF and LandXML text of the job.
#include "svjob/cad_export.h"

#include <cmath>
#include <set>

#include "svjob/number_text.h"
#include "svjob/xml_text.h"

namespace svjob {
namespace {

// A point's number is written this high (in metres), this far beside it.
constexpr double TEXT_HEIGHT = 0.5;
constexpr double TEXT_GAP = 0.3;

// Collects the DXF text as pairs of lines, a group code and then its value. Text is only ever
// appended, so the order of the calls is the order of the file, and a group belongs to the entity
// or table begun by the last code 0 before it.
struct Dxf {
    std::string text;

    // The value goes out as it is, followed by one line break. It must hold no line break itself:
    // a reader takes codes and values by turns, so one extra line would make every later value
    // read as a code.
    void group(int code, std::string_view value) {
        appendWholeText(text, code);
        text += '\n';
        text += value;
        text += '\n';
    }
    void number(int code, double value) {
        appendWholeText(text, code);
        text += '\n';
        appendDoubleText(text, value);
        text += '\n';
    }
    // The codes of x, y and z lie ten apart, so place(11, right) writes the easting under 11, the
    // northing under 21 and a height of 0 under 31. All geometry is therefore flat, whatever the
    // points' heights.
    void place(int code, GridPoint at) {
        number(code, at.easting);
        number(code + 10, at.northing);
        number(code + 20, 0.0);
    }
};

bool finite(GridPoint at) {
    return std::isfinite(at.easting) && std::isfinite(at.northing);
}

// Used for the layer table and for the entities alike, so that an entity's layer name matches a
// declared one. Road 12 gives ROAD_12.
std::string roadLayer(std::int16_t road) {
    return "ROAD_" + std::to_string(road);
}

constexpr const char* SECTIONS_LAYER = "SECTIONS";
constexpr const char* BANDS_LAYER = "BANDS";

// Writes the line types before the layers, because every layer refers to CONTINUOUS by name in its
// group 6. The count in group 70 is that of the list, so `layers` should hold each name once.
void layerTable(Dxf& dxf, const std::vector<std::string>& layers) {
    dxf.group(0, "TABLE");
    dxf.group(2, "LTYPE");
    dxf.group(70, "1");
    dxf.group(0, "LTYPE");
    dxf.group(2, "CONTINUOUS");
    dxf.group(70, "0");
    dxf.group(3, "Solid line");
    dxf.group(72, "65");
    dxf.group(73, "0");
    dxf.group(40, "0.0");
    dxf.group(0, "ENDTAB");
    dxf.group(0, "TABLE");
    dxf.group(2, "LAYER");
    dxf.group(70, std::to_string(layers.size()));
    int colour = 1;
    for (const std::string& layer : layers) {
        dxf.group(0, "LAYER");
        dxf.group(2, layer);
        dxf.group(70, "0");
        dxf.group(62, std::to_string(colour));
        dxf.group(6, "CONTINUOUS");
        // Runs through colours 1 to 7 and starts over: after 7 comes 7 % 7 + 1 = 1, so the eighth
        // layer has the colour of the first. 0 never comes up.
        colour = colour % 7 + 1;
    }
    dxf.group(0, "ENDTAB");
}

std::string xmlNumber(double value) {
    return doubleText(value);
}

}  // namespace

std::string jobDxf(const ExportJob& job, std::size_t& leftOut) {
    leftOut = 0;
    // The set gives one layer per road in ascending order, however the records are mixed. It takes
    // in all records, also those left out below, so a road may have a layer with nothing on it.
    std::set<std::int16_t> roads;
    for (const PointRecord& record : job.records) roads.insert(record.roadNo());
    std::vector<std::string> layers;
    for (std::int16_t road : roads) layers.push_back(roadLayer(road));
    // Declared only where the section loop below can draw on them; a job without sections gets
    // road layers alone.
    if (!job.sections.empty()) {
        layers.push_back(SECTIONS_LAYER);
        layers.push_back(BANDS_LAYER);
    }

    Dxf dxf;
    dxf.group(0, "SECTION");
    dxf.group(2, "HEADER");
    dxf.group(9, "$ACADVER");
    dxf.group(1, "AC1009");
    dxf.group(0, "ENDSEC");
    dxf.group(0, "SECTION");
    dxf.group(2, "TABLES");
    layerTable(dxf, layers);
    dxf.group(0, "ENDSEC");
    dxf.group(0, "SECTION");
    dxf.group(2, "ENTITIES");
    for (const PointRecord& record : job.records) {
        const GridPoint at = gridPoint(record, job.crs);
        // Tested on the converted place, as that is what gets written. The point loses its
        // number's TEXT along with its POINT, and counts once.
        if (!finite(at)) {
            ++leftOut;
            continue;
        }
        const std::string layer = roadLayer(record.roadNo());
        dxf.group(0, "POINT");
        dxf.group(8, layer);
        dxf.place(10, at);
        dxf.group(0, "TEXT");
        dxf.group(8, layer);
        dxf.place(10, {at.easting + TEXT_GAP, at.northing + TEXT_GAP});
        dxf.number(40, TEXT_HEIGHT);
        dxf.group(1, std::to_string(record.pointNo()));
    }
    for (const ExportSection& section : job.sections) {
        const PlotSection& s = section.place;
        const GridPoint left = gridPoint(s.leftX, s.leftY, job.crs);
        const GridPoint right = gridPoint(s.rightX, s.rightY, job.crs);
        // One bad end is enough to drop the whole section, its band included, and it adds one to
        // `leftOut`, not one per end.
        if (!finite(left) || !finite(right)) {
            ++leftOut;
            continue;
        }
        dxf.group(0, "LINE");
        dxf.group(8, SECTIONS_LAYER);
        dxf.place(10, left);
        dxf.place(11, right);
        const std::vector<GridPoint> band = bandCorners(s, job.crs);
        // A section without band corners keeps the LINE already written and is not counted as left
        // out.
        if (band.empty()) continue;
        dxf.group(0, "POLYLINE");
        dxf.group(8, BANDS_LAYER);
        // Says that vertices follow. The reader then takes VERTEX entities until SEQEND, so the
        // SEQEND below has to close every POLYLINE begun here.
        dxf.group(66, "1");
        // The POLYLINE's own point is only a placeholder that the format asks for; the corners
        // come from the VERTEX entities.
        dxf.place(10, {0.0, 0.0});
        dxf.group(70, "1");  // closed
        for (const GridPoint& corner : band) {
            dxf.group(0, "VERTEX");
            dxf.group(8, BANDS_LAYER);
            dxf.place(10, corner);
        }
        dxf.group(0, "SEQEND");
        dxf.group(8, BANDS_LAYER);
    }
    dxf.group(0, "ENDSEC");
    dxf.group(0, "EOF");
    return dxf.text;
}

std::string jobLandXml(const ExportJob& job, const std::string& date, const std::string& time) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\" date=\"" +
        escapeXml(date) + "\" time=\"" + escapeXml(time) +
        "\">\n"
        "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
        "angularUnit=\"decimal degrees\" directionUnit=\"decimal degrees\"/></Units>\n";
    // Without an EPSG code the element is left out altogether, and the file does not name its
    // coordinate system.
    if (job.crs.epsg) {
        xml += "<CoordinateSystem epsgCode=\"" + std::to_string(*job.crs.epsg) + "\"/>\n";
    }
    xml += "<Application name=\"svjob\" manufacturer=\"road survey tables\"/>\n";
    bool open = false;
    std::int16_t road = 0;
    for (const PointRecord& record : job.records) {
        // A new group begins wherever the road changes, so records of roads 1, 1, 2, 1 give three
        // groups, two of them named "road 1". `open` is needed besides `road`: a first record of
        // road 0 equals the starting value and would otherwise get no opening tag.
        if (!open || record.roadNo() != road) {
            if (open) xml += "</CgPoints>\n";
            road = record.roadNo();
            xml += "<CgPoints name=\"road " + std::to_string(road) + "\">\n";
            open = true;
        }
        const GridPoint at = gridPoint(record, job.crs);
        xml += "<CgPoint name=\"" + std::to_string(record.pointNo()) + "\" desc=\"chainage " +
               floatText(record.chainage()) + " offset " + floatText(record.offset()) + "\">" +
               xmlNumber(at.northing) + " " + xmlNumber(at.easting) + "</CgPoint>\n";
    }
    // The loop closes a group only when the next one begins, so the last is closed here. With no
    // records none was opened.
    if (open) xml += "</CgPoints>\n";
    if (!job.sections.empty()) {
        xml += "<PlanFeatures name=\"skew sections\">\n";
        for (const ExportSection& section : job.sections) {
            const PlotSection& s = section.place;
            const GridPoint left = gridPoint(s.leftX, s.leftY, job.crs);
            const GridPoint right = gridPoint(s.rightX, s.rightY, job.crs);
            // The table's name is escaped because it is free text inside an attribute, where a
            // quote or an ampersand would break the XML; the other parts are numbers. Northing
            // comes first here, the reverse of the DXF's x and y.
            xml += "<PlanFeature name=\"" + escapeXml(section.table) + " row " +
                   std::to_string(section.row) + "\" desc=\"chainage " + doubleText(s.chainage) +
                   " band width " + doubleText(s.bandWidth) + "\"><CoordGeom><Line><Start>" +
                   xmlNumber(left.northing) + " " + xmlNumber(left.easting) + "</Start><End>" +
                   xmlNumber(right.northing) + " " + xmlNumber(right.easting) +
                   "</End></Line></CoordGeom></PlanFeature>\n";
        }
        xml += "</PlanFeatures>\n";
    }
    xml += "</LandXML>\n";
    return xml;
}

}  // namespace svjob
