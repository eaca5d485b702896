// Which backend URLs the agent accepts: https to any host, or plain http to a loopback host
// (127.0.0.0/8, ::1, localhost), which local development and the tests use. Anything else would send
// the device's credentials in the clear.
//
// Error: "Invalid backend URL: {reason}".
#pragma once

#include <string_view>

#include "util/error.hpp"

namespace holvanta {

Status check_backend_url(std::string_view url);

}  // namespace holvanta
