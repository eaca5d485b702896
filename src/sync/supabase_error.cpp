#include "sync/supabase_error.hpp"

#include <fmt/core.h>

namespace holvanta {

std::string SupabaseError::display() const {
  switch (kind) {
    case Kind::RequestError: return fmt::format("HTTP request failed: {}", detail);
    case Kind::ApiError: return fmt::format("API error: {}", detail);
    case Kind::NotConfigured: return "Not configured";
    case Kind::NotRegistered: return "Not registered";
    case Kind::SerializationError: return fmt::format("Serialization error: {}", detail);
  }
  return detail;
}

std::string SyncError::display() const {
  switch (kind) {
    case Kind::Database: return fmt::format("Database error: {}", database);
    case Kind::Supabase: return fmt::format("Supabase error: {}", supabase.display());
    case Kind::NotRegistered: return "Not registered";
    case Kind::NetworkUnavailable: return "Network unavailable";
  }
  return {};
}

}  // namespace holvanta
