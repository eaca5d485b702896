#include "sync/supabase_error.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace holvanta {

namespace {

// The length of the UTF-8 sequence `lead` starts, 1 for a byte that starts none.
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string reply_excerpt(std::string_view text) {
  size_t keep = 0;
  while (keep < text.size()) {
    const size_t n = sequence_length(static_cast<unsigned char>(text[keep]));
    if (keep + n > kReplyExcerptBytes) break;
    keep += n;
  }
  keep = std::min(keep, text.size());
  std::string out(text.substr(0, keep));
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  if (keep < text.size()) out += fmt::format("... ({} more bytes)", text.size() - keep);
  return out;
}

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
