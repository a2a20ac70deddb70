// The fields of a point file's line and how each is checked and stored in
// a database record, the same for every format that is imported.
#pragma once

#include <string>
#include <string_view>

#include "jobdata/pointdb.h"

namespace svjob {

// Easting and Northing go to x and y, or y and x, as the job's axes say.
enum class PointField {
    Point,
    X,
    Y,
    Road,
    Chainage,
    Offset,
    Elevation,
    Description,
    Easting,
    Northing
};

// "point", "x", ... as the CSV header and the messages name them.
const char* pointFieldName(PointField field);

// "NAME \"TEXT\"": what a field held, said the same way for every message.
std::string fieldValueText(const char* name, std::string_view text);

// Stores one field's text into the record; an empty string when it was
// good, else what is wrong. `decimalComma` reads "12,5" as 12.5.
std::string storePointField(PointField field, std::string_view text, PointRecord& record,
                            bool eastingIsY, bool decimalComma = false);

}  // namespace svjob
