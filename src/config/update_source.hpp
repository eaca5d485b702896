// Where the program takes its updates from: the feed endpoints and the signature key of the
// built-in configuration, the certificate authorities that vouch for the feed's host (empty: the
// system's), and the version the program counts as its own when it compares releases and records
// its run.
//
// `update_source()` is defined in a library of its own (update_source.cpp) so that a test build of
// the program can link another definition that points at a feed on loopback and stands in for an
// older or newer build; the product's answers the built-in configuration and nothing else.
#pragma once

#include <string>
#include <vector>

namespace holvanta {

struct UpdateSource {
  std::vector<std::string> endpoints;
  std::string public_key;
  std::string ca_file;
  std::string running_version;
};

UpdateSource update_source();

}  // namespace holvanta
