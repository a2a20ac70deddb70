// Text in XML (SVG, LandXML): the five characters XML reserves as entities
// and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace svjob {

// & < > " ' as entities; control characters but tab and line end as
// character references, which XML 1.0 cannot hold otherwise either.
std::string escapeXml(std::string_view text);

// The text with its entities and character references replaced; nothing
// when one is unknown or unclosed.
std::optional<std::string> unescapeXml(std::string_view text);

}  // namespace svjob
