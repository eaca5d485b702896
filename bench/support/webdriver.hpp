// A WebDriver session on the end-to-end build of the program, over HTTP to WebKitWebDriver: the
// driver starts the program (its output dropped) and ends it with the session. The benches use it
// to run scripts in the page and to type as a person would; nothing it does is in what they time.
#pragma once

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "gui/process_support.hpp"

namespace holvanta::bench {

namespace webdriver_detail {

using nlohmann::json;

inline size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct Reply {
  long status = 0;
  json body;
};

inline std::optional<Reply> http(const std::string& method, const std::string& url, const std::optional<json>& body,
                                 std::chrono::seconds limit) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  std::string text, sent = body ? body->dump() : "";
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  if (body) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, sent.c_str());
  CURLcode rc = curl_easy_perform(curl);
  Reply reply;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) return std::nullopt;
  reply.body = json::parse(text, nullptr, false);
  return reply;
}

// WebKitWebDriver takes its port on the command line: one the kernel finds free now.
inline int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// The driver, with its output (and the program's, which it inherits) dropped.
inline pid_t start_driver(const std::string& driver, const std::string& port_arg) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) _exit(127);
    execl(driver.c_str(), driver.c_str(), port_arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace webdriver_detail

class DriverSession {
 public:
  using json = nlohmann::json;

  DriverSession(const std::string& driver, const std::string& program) {
    using namespace webdriver_detail;
    using namespace std::chrono_literals;
    const int port = free_port();
    if (port <= 0) throw std::runtime_error("no free port for WebKitWebDriver");
    base_ = "http://127.0.0.1:" + std::to_string(port);
    driver_ = start_driver(driver, "--port=" + std::to_string(port));
    bool answered = false;
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         !answered && std::chrono::steady_clock::now() < deadline;) {
      auto r = http("GET", base_ + "/status", std::nullopt, 2s);
      answered = r && r->status == 200;
      if (!answered) std::this_thread::sleep_for(50ms);
    }
    if (!answered) {
      end_driver();
      throw std::runtime_error("WebKitWebDriver did not answer");
    }
    json caps = {
        {"capabilities",
         {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", program}, {"args", {"--automation"}}}}}}}}};
    auto created = http("POST", base_ + "/session", caps, 90s);
    if (created && created->status == 200) id_ = created->body["value"].value("sessionId", "");
    if (id_.empty()) {
      end_driver();
      throw std::runtime_error("WebDriver could not start the program: " +
                               (created ? created->body.dump().substr(0, 300) : std::string("no answer")));
    }
  }
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;
  ~DriverSession() {
    using namespace std::chrono_literals;
    if (!id_.empty()) (void)webdriver_detail::http("DELETE", base_ + "/session/" + id_, std::nullopt, 30s);
    end_driver();
  }

  // The driver's process; the program it started is its child.
  pid_t driver_pid() const { return driver_; }

  // Runs `script` (a function body; a returned promise is awaited) and answers its value.
  std::optional<json> execute(const std::string& script, const json& args, std::chrono::seconds limit) {
    auto r = webdriver_detail::http("POST", base_ + "/session/" + id_ + "/execute/sync",
                                    json{{"script", script}, {"args", args}}, limit);
    if (!r || r->status != 200 || !r->body.is_object()) return std::nullopt;
    return r->body["value"];
  }

  // Types `text` into the element that has the focus, as key presses.
  bool type_into_focus(const std::string& text) {
    using namespace std::chrono_literals;
    auto active = webdriver_detail::http("GET", base_ + "/session/" + id_ + "/element/active", std::nullopt, 30s);
    if (!active || active->status != 200 || !active->body["value"].is_object() || active->body["value"].empty())
      return false;
    const std::string element = active->body["value"].begin().value().get<std::string>();
    auto r = webdriver_detail::http("POST", base_ + "/session/" + id_ + "/element/" + element + "/value",
                                    json{{"text", text}}, 30s);
    return r && r->status == 200;
  }

 private:
  void end_driver() {
    using namespace std::chrono_literals;
    if (driver_ <= 0) return;
    kill(driver_, SIGTERM);
    if (!guitest::wait_exit(driver_, 10s)) std::fprintf(stderr, "WebKitWebDriver did not end\n");
    driver_ = -1;
  }

  std::string base_, id_;
  pid_t driver_ = -1;
};

}  // namespace holvanta::bench
