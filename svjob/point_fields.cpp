// Checking and storing the fields of an imported point.
#include "svjob/point_fields.h"

#include <limits>

#include "compiler/gcc_restrict.h"
#include "svjob/number_text.h"
#include "svjob/quick_decimal.h"

namespace svjob {

// Names the fields of an imported point, and checks and stores their texts one at a time.
// storePointField first settles the decimal comma, then turns easting and northing into x or y,
// then reads the number in the field's own type. The record is set only after a successful read,
// so a refused field leaves it as it was.
const char* pointFieldName(PointField field) {
    switch (field) {
        case PointField::Point:
            return "point";
        case PointField::X:
            return "x";
        case PointField::Y:
            return "y";
        case PointField::Road:
            return "road";
        case PointField::Chainage:
            return "chainage";
        case PointField::Offset:
            return "offset";
        case PointField::Elevation:
            return "elevation";
        case PointField::Description:
            return "description";
        case PointField::Easting:
            return "easting";
        case PointField::Northing:
            return "northing";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::string fieldValueText(const char* name, std::string_view text) {
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    return std::string(name) + " \"" + std::string(text) + "\"";
    GCC_RESTRICT_FALSE_POSITIVE_END
}

std::string storePointField(PointField field, std::string_view text, PointRecord& record,
                            bool eastingIsY, bool decimalComma) {
    // The field as a problem names it (an easting as such), made only for
    // a problem.
    const PointField named = field;
    // Uses the copy `named`, since `field` is changed below and an easting would otherwise be
    // reported as "x" or "y".
    const auto value = [&] { return fieldValueText(pointFieldName(named), text); };
    std::string_view number = text;
    // One decimal comma, where the file separates its fields otherwise.
    std::string withPoint;
    // "12,5" becomes "12.5". A text with two commas, such as "1,234,5", is left alone, as it
    // cannot be one decimal number. `withPoint` is declared outside this block because `number`
    // views it until the end.
    if (decimalComma) {
        const std::size_t comma = text.find(',');
        if (comma != std::string_view::npos &&
            text.find(',', comma + 1) == std::string_view::npos) {
            withPoint.assign(text);
            withPoint[comma] = '.';
            number = withPoint;
        }
    }
    // With eastingIsY, an easting becomes Y and a northing X. Neither line yields a value that the
    // other would change again.
    if (field == PointField::Easting) field = eastingIsY ? PointField::Y : PointField::X;
    if (field == PointField::Northing) field = eastingIsY ? PointField::X : PointField::Y;
    long whole = 0;
    double real = 0.0;
    float single = 0.0f;
    switch (field) {
        case PointField::Point:
            // Reads `text` and not `number`, so a decimal comma has no effect on point and road
            // numbers: "12,0" is refused.
            if (!readWholeNumber(text, 0, 65535, whole)) {
                return fieldValueText("point number", text) +
                       " is not a whole number from 0 to 65535";
            }
            record.setPointNo(static_cast<std::uint16_t>(whole));
            return {};
        case PointField::Road:
            if (!readWholeNumber(text, std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max(), whole)) {
                return value() + " is not a whole number from -32768 to 32767";
            }
            record.setRoadNo(static_cast<std::int16_t>(whole));
            return {};
        case PointField::X:
        case PointField::Y:
        case PointField::Elevation:
            // The full reader is tried only when the quick one declines, and the text is refused
            // only when both do.
            if (!readQuickDecimal(number, real) && !readFiniteDouble(number, real)) {
                return value() + " is not a finite number";
            }
            // An elevation matches neither line: it must be a finite number, but is not stored in
            // the record.
            if (field == PointField::X) record.setX(real);
            if (field == PointField::Y) record.setY(real);
            return {};
        case PointField::Chainage:
        case PointField::Offset:
            // Read straight into a float, as going through a double could round twice.
            if (!readQuickDecimal(number, single) && !readFiniteFloat(number, single)) {
                return value() + " is not a finite number within the float range";
            }
            if (field == PointField::Chainage) record.setChainage(single);
            if (field == PointField::Offset) record.setOffset(single);
            return {};
        // A description is accepted whatever it holds and is not stored. Easting and Northing were
        // replaced above and do not arrive here.
        case PointField::Description:
        case PointField::Easting:
        case PointField::Northing:
            return {};
    }
    return {};
}

}  // namespace svjob
