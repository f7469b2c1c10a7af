#pragma once
// z/OS system symbols (&SYSUID, &SYSDATE, &SYSTIME, ...) for symbol substitution.
// A provider is the last layer of a SymbolScope: it is asked only for names
// that no EXEC override, procedure default or SET symbol defines.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

// A source of system symbols. Names are given without the ampersand; every
// provider upper-cases the requested name itself.
class SystemSymbolProvider {
public:
    virtual ~SystemSymbolProvider() = default;
    // The symbol's value, or nullopt when the provider does not know the name.
    virtual std::optional<std::string> get_symbol(std::string_view symbol_name) const = 0;
    // True when get_symbol answers a value (the empty text counts).
    bool has_symbol(std::string_view symbol_name) const;
};

// Fixed values for tests and non-production use: SYSUID "TESTUSER", SYSDATE
// "25/12/09", SYSTIME "14:30", SYSJOBID "JOB12345", SYSJOBNAME "TESTJOB",
// SYSNODE "NODE01", SYSPLEX "PLEX01", SYSCLONE "A", SYSSYMDEF "STATIC".
class MockSystemSymbolProvider : public SystemSymbolProvider {
public:
    // The fixed table, with `custom_symbols` stored over it in their order
    // (names upper-cased, so that lookups find them).
    explicit MockSystemSymbolProvider(const OrderedMap<std::string, std::string>& custom_symbols = {});
    std::optional<std::string> get_symbol(std::string_view symbol_name) const override;
    // Stores `value` under the upper-cased name, replacing any entry of that
    // name. Not to be called while other threads read the provider.
    void set_symbol(std::string_view symbol_name, std::string value);

private:
    OrderedMap<std::string, std::string> _symbols;
};

// The process-wide default provider. When none is installed, the first call
// creates a MockSystemSymbolProvider (thread-safe) and every later call answers
// that same object until set_default_provider installs another.
std::shared_ptr<SystemSymbolProvider> get_default_provider();
// Installs `provider` as the default; null clears it, so that the next
// get_default_provider creates a fresh mock provider.
void set_default_provider(std::shared_ptr<SystemSymbolProvider> provider);

// Symbols of the run-time context, all taken once at construction: the given
// values, the user name from the environment and the local clock.
class RuntimeSystemSymbolProvider : public SystemSymbolProvider {
public:
    // userid: the argument, else $USER, else $USERNAME, else "UNKNOWN" (an empty
    // text counts as not given); jobid defaults to "JOB00000", jobname to
    // "RUNTIME", node to "NODE01". SYSUID and SYSJOBNAME are upper-cased and cut
    // to 8 characters; SYSPLEX and SYSCLONE exist only when given non-empty.
    explicit RuntimeSystemSymbolProvider(std::optional<std::string> userid = std::nullopt,
                                         std::optional<std::string> jobid = std::nullopt,
                                         std::optional<std::string> jobname = std::nullopt,
                                         std::optional<std::string> node = std::nullopt,
                                         std::optional<std::string> sysplex = std::nullopt,
                                         std::optional<std::string> clone = std::nullopt);
    std::optional<std::string> get_symbol(std::string_view symbol_name) const override;

    std::string userid;
    std::string jobid;
    std::string jobname;
    std::string node;
    std::optional<std::string> sysplex;
    std::optional<std::string> clone;

private:
    OrderedMap<std::string, std::string> _symbol_map;
};

// Symbols configured through environment variables: the symbol NAME is read
// from the variable `prefix` + NAME (upper-cased) at every lookup; a symbol
// without such a variable is asked of the fallback provider.
class EnvironmentSystemSymbolProvider : public SystemSymbolProvider {
public:
    // `prefix` must be non-empty (std::invalid_argument otherwise), so that JCL
    // text can never read an arbitrary environment variable. A null fallback
    // means a new RuntimeSystemSymbolProvider built now.
    explicit EnvironmentSystemSymbolProvider(std::string prefix = "JCL_SYS_",
                                             std::shared_ptr<SystemSymbolProvider> fallback = nullptr);
    // A name holding "=" or NUL is never looked up in the environment.
    std::optional<std::string> get_symbol(std::string_view symbol_name) const override;

    const std::string& prefix() const { return prefix_; }
    const std::shared_ptr<SystemSymbolProvider>& fallback() const { return fallback_; }

private:
    std::string prefix_;
    std::shared_ptr<SystemSymbolProvider> fallback_;
};

}  // namespace tarnwick
