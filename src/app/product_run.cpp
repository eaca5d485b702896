#include "app/product_run.hpp"

#include "platform/linux/logind_requests.hpp"

namespace holvanta {

RunOptions product_run_options() { return {make_logind_session_requests(), nullptr}; }

}  // namespace holvanta
