// The device settings a test runs with (the DEVICE_<KEY> environment
// variables, read afresh by the platform on each use) taken at one moment,
// so that a test or fixture can put back what it found: a setting it
// changed goes back to its value, one it added goes away.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

extern char** environ;

namespace ce::test {

class DeviceSettings {
 public:
  static DeviceSettings Now() {
    DeviceSettings now;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "DEVICE_", 7) != 0) continue;
      const char* equals = std::strchr(*entry, '=');
      if (equals == nullptr) continue;
      now.values_.emplace(std::string(*entry, static_cast<std::size_t>(equals - *entry)), std::string(equals + 1));
    }
    return now;
  }

  // Sets each setting to its value here and removes the ones added since.
  void Restore() const {
    for (const auto& [name, value] : Now().values_) {
      if (!values_.count(name)) ::unsetenv(name.c_str());
    }
    for (const auto& [name, value] : values_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // What differs from `before`, one setting a line: "NAME=value" for a
  // setting added or changed, "NAME removed" for one gone.
  std::string ChangesSince(const DeviceSettings& before) const {
    std::string out;
    for (const auto& [name, value] : values_) {
      const auto was = before.values_.find(name);
      if (was == before.values_.end() || was->second != value) out += name + "=" + value + "\n";
    }
    for (const auto& [name, value] : before.values_) {
      if (!values_.count(name)) out += name + " removed\n";
    }
    return out;
  }

 private:
  std::map<std::string, std::string> values_;
};

// The settings found when it is made, put back when it goes; `reload` then
// makes anew what the test program derives from them (the screen, the
// clock, a framework's device capabilities).
class KeptDeviceSettings {
 public:
  explicit KeptDeviceSettings(void (*reload)() = nullptr) : reload_(reload) {}
  ~KeptDeviceSettings() {
    found_.Restore();
    if (reload_ != nullptr) reload_();
  }
  KeptDeviceSettings(const KeptDeviceSettings&) = delete;
  KeptDeviceSettings& operator=(const KeptDeviceSettings&) = delete;

 private:
  const DeviceSettings found_ = DeviceSettings::Now();
  void (*reload_)();
};

}  // namespace ce::test
