/*
 * Answers system symbols by name from a fixed table, from values captured at construction, or from
 * environment variables read at each lookup. The two table-backed providers keep upper-case keys
 * and upper-case the requested name, so lookups ignore case. The environment provider passes on to
 * another provider what its variables do not answer. The process-wide default sits in one slot
 * whose mutex guards the pointer, not the provider behind it.
 */
#include "tarnwick/expansion/symbol_providers.hpp"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

// The value of an environment variable that is set and not empty.
std::optional<std::string> non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Makes an empty argument count as absent, so that value_or picks the default: a jobid of ""
// becomes "JOB00000".
std::optional<std::string> non_empty(std::optional<std::string> value) {
    if (value && value->empty()) return std::nullopt;
    return value;
}

// Upper-cased and cut to its first 8 characters.
std::string upper_cut8(std::string_view s) { return std::string(text::cp_slice(text::upper(s), 0, 8)); }

std::string format_local(const std::tm& local, const char* format) {
    char buffer[32];
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so the
    // length comes from n; the formats used here need 8 and 5 characters.
    std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

struct DefaultProvider {
    std::mutex mutex;
    std::shared_ptr<SystemSymbolProvider> provider;
};

DefaultProvider& default_provider_slot() {
    // Built on the first call, with initialisation that the language makes thread-safe, so use
    // during static start-up works too.
    static DefaultProvider slot;
    return slot;
}

}  // namespace

bool SystemSymbolProvider::has_symbol(std::string_view symbol_name) const {
    return get_symbol(symbol_name).has_value();
}

MockSystemSymbolProvider::MockSystemSymbolProvider(const OrderedMap<std::string, std::string>& custom_symbols)
    : _symbols{{"SYSUID", "TESTUSER"}, {"SYSDATE", "25/12/09"}, {"SYSTIME", "14:30"},
               {"SYSJOBID", "JOB12345"}, {"SYSJOBNAME", "TESTJOB"}, {"SYSNODE", "NODE01"},
               {"SYSPLEX", "PLEX01"},   {"SYSCLONE", "A"},          {"SYSSYMDEF", "STATIC"}} {
    // Runs after the table is filled, so a custom "sysuid" replaces "TESTUSER"; of names differing
    // only in case, the last wins.
    for (const auto& [name, value] : custom_symbols) set_symbol(name, value);
}

std::optional<std::string> MockSystemSymbolProvider::get_symbol(std::string_view symbol_name) const {
    const std::string* value = _symbols.find(text::upper(symbol_name));
    if (value == nullptr) return std::nullopt;
    return *value;
}

void MockSystemSymbolProvider::set_symbol(std::string_view symbol_name, std::string value) {
    _symbols.insert_or_assign(text::upper(symbol_name), std::move(value));
}

std::shared_ptr<SystemSymbolProvider> get_default_provider() {
    DefaultProvider& slot = default_provider_slot();
    // Held across both test and creation, so that two first callers cannot end up with different
    // providers.
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.provider) slot.provider = std::make_shared<MockSystemSymbolProvider>();
    return slot.provider;
}

void set_default_provider(std::shared_ptr<SystemSymbolProvider> provider) {
    DefaultProvider& slot = default_provider_slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Callers still holding the former provider keep it alive through their own shared_ptr.
    slot.provider = std::move(provider);
}

RuntimeSystemSymbolProvider::RuntimeSystemSymbolProvider(std::optional<std::string> userid_arg,
                                                         std::optional<std::string> jobid_arg,
                                                         std::optional<std::string> jobname_arg,
                                                         std::optional<std::string> node_arg,
                                                         std::optional<std::string> sysplex_arg,
                                                         std::optional<std::string> clone_arg)
    : sysplex(std::move(sysplex_arg)), clone(std::move(clone_arg)) {
    std::optional<std::string> user = non_empty(std::move(userid_arg));
    if (!user) user = non_empty_env("USER");
    if (!user) user = non_empty_env("USERNAME");
    userid = user.value_or("UNKNOWN");
    jobid = non_empty(std::move(jobid_arg)).value_or("JOB00000");
    jobname = non_empty(std::move(jobname_arg)).value_or("RUNTIME");
    node = non_empty(std::move(node_arg)).value_or("NODE01");

    // One clock reading serves both SYSDATE and SYSTIME, so they cannot fall on different sides of
    // midnight.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    // Only the map entry is cut: "longusername" gives "LONGUSER" while the userid field stays
    // whole.
    _symbol_map.insert_or_assign("SYSUID", upper_cut8(userid));
    _symbol_map.insert_or_assign("SYSDATE", format_local(local, "%y/%m/%d"));
    _symbol_map.insert_or_assign("SYSTIME", format_local(local, "%H:%M"));
    _symbol_map.insert_or_assign("SYSJOBID", jobid);
    _symbol_map.insert_or_assign("SYSJOBNAME", upper_cut8(jobname));
    _symbol_map.insert_or_assign("SYSNODE", node);
    _symbol_map.insert_or_assign("SYSSYMDEF", std::string("DYNAMIC"));
    // Tests the members, since the arguments were moved from.
    if (sysplex && !sysplex->empty()) _symbol_map.insert_or_assign("SYSPLEX", *sysplex);
    if (clone && !clone->empty()) _symbol_map.insert_or_assign("SYSCLONE", *clone);
}

std::optional<std::string> RuntimeSystemSymbolProvider::get_symbol(std::string_view symbol_name) const {
    // Reads the map alone, so changing the public fields after construction does not alter any
    // answer.
    const std::string* value = _symbol_map.find(text::upper(symbol_name));
    if (value == nullptr) return std::nullopt;
    return *value;
}

EnvironmentSystemSymbolProvider::EnvironmentSystemSymbolProvider(std::string prefix,
                                                                 std::shared_ptr<SystemSymbolProvider> fallback)
    : prefix_(std::move(prefix)), fallback_(std::move(fallback)) {
    if (prefix_.empty()) throw std::invalid_argument("EnvironmentSystemSymbolProvider: prefix must not be empty");
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    if (prefix_.find_first_of(std::string_view("=\0", 2)) != std::string::npos)
        throw std::invalid_argument("EnvironmentSystemSymbolProvider: prefix must not hold '=' or NUL");
    if (!fallback_) fallback_ = std::make_shared<RuntimeSystemSymbolProvider>();
}

std::optional<std::string> EnvironmentSystemSymbolProvider::get_symbol(std::string_view symbol_name) const {
    if (symbol_name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos) {
        std::string variable = prefix_ + text::upper(symbol_name);
        // A variable set to empty text still answers and hides the fallback. With prefix
        // "JCL_SYS_", "sysuid" reads JCL_SYS_SYSUID.
        if (const char* value = std::getenv(variable.c_str())) return std::string(value);
    }
    return fallback_->get_symbol(symbol_name);
}

}  // namespace tarnwick
