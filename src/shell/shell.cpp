#include "shell/shell.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

std::string to_js_literal(const Json& value) {
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

}  // namespace

std::string event_script(const std::string& event, const Json& payload) {
  return "window.__holvantaEmit && window.__holvantaEmit(" + to_js_literal(Json(event)) + ", " +
         to_js_literal(payload) + ")";
}

}  // namespace holvanta
