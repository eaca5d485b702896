// Content types of embedded files, decided from the file name and, where names are not enough,
// from the first bytes. Shared by the asset generator (build time) and the tests.
#pragma once

#include <string_view>

namespace holvanta {

// ".html" "text/html", ".js" "text/javascript", ".css" "text/css", fonts, images, …; PNG, JPEG,
// GIF and WebP are recognised from their signature whatever the name; anything else is
// "application/octet-stream".
std::string_view mime_type_for(std::string_view path, std::string_view bytes);

}  // namespace holvanta
