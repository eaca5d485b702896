#include "core/process_state.hpp"

#include <algorithm>
#include <optional>

namespace holvanta {

ProcessState::~ProcessState() { stop_services(); }

void ProcessState::add_service(std::string name, std::function<void()> stop, std::shared_ptr<void> object) {
  std::lock_guard lock(services_mu_);
  services_.push_back({std::move(name), std::move(stop), std::move(object)});
}

void ProcessState::stop_services() {
  std::vector<Service> services;
  {
    std::lock_guard lock(services_mu_);
    services.swap(services_);
  }
  // The last started may depend on the ones before it (the doorbell wakes the scheduler).
  while (!services.empty()) {
    services.back().stop();
    services.pop_back();
  }
}

void ProcessState::stop_service(std::string_view name) {
  std::optional<Service> found;
  {
    std::lock_guard lock(services_mu_);
    auto it = std::find_if(services_.begin(), services_.end(), [&](const Service& s) { return s.name == name; });
    if (it == services_.end()) return;
    found = std::move(*it);
    services_.erase(it);
  }
  found->stop();
}

void* ProcessState::find_or_add_part(std::type_index type, std::shared_ptr<void> (*make)()) {
  std::lock_guard lock(parts_mu_);
  for (const auto& [t, object] : parts_) {
    if (t == type) return object.get();
  }
  return parts_.emplace_back(type, make()).second.get();
}

std::vector<std::string> ProcessState::service_names() const {
  std::lock_guard lock(services_mu_);
  std::vector<std::string> out;
  for (const auto& s : services_) out.push_back(s.name);
  return out;
}

}  // namespace holvanta
