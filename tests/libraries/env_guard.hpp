#pragma once
// Restores an environment variable to its value at construction when the
// object goes (tests that change JCL_PROCLIB_PATH).
#include <cstdlib>
#include <optional>
#include <string>

namespace tarnwick::testing {

class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvGuard() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace tarnwick::testing
