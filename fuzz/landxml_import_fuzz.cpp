// svjob's LandXML point import (see point_file_formats.h); the export's
// free text is the file's date.
#include "fuzz/point_file_formats.h"
#include "svjob/cad_export.h"
#include "svjob/point_import_formats.h"

namespace {

std::string landXml(const svjob::ExportJob& job, const std::string& date) {
    return svjob::jobLandXml(job, date, "12:00:00");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::checkPointFile({svjob::readLandXmlPoints, landXml, std::nullopt, false}, data,
                                size);
}
