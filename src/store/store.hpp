// The whole store in one include, for command bodies that use several table families.
#pragma once

#include "store/app_state.hpp"
#include "store/applied_requests.hpp"
#include "store/child_requests.hpp"
#include "store/daily_state.hpp"
#include "store/data_reset.hpp"
#include "store/database.hpp"
#include "store/device_config.hpp"
#include "store/messages.hpp"
#include "store/profiles.hpp"
#include "store/screen_lock.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
