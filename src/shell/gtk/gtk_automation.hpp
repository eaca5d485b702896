// Driving window "main" from WebDriver (Debian's WebKitWebDriver), for end-to-end tests.
//
// WebKit lets a driver in only through its remote-inspector socket, and only into a web context
// that allows automation. `attach` allows it on the shell's context; every automation session
// then learns the application's name and version, and each browsing context it asks for is the
// existing view of window "main" (which the shell creates "is-controlled-by-automation" when it
// holds a WebAutomation). Ending the session closes that view, which ends the program.
//
// Only the automation library (holvanta_shell_gtk_automation, built with HOLVANTA_AUTOMATION)
// defines `make_web_automation`; the product never links it, so the product cannot be driven.
// Everything here runs on the shell's main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace holvanta {

class WebAutomation {
 public:
  virtual ~WebAutomation() = default;
  // `main_view` answers the view of window "main", or null while it does not exist.
  virtual void attach(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) = 0;
};

std::shared_ptr<WebAutomation> make_web_automation(std::string name, std::string version);

}  // namespace holvanta
