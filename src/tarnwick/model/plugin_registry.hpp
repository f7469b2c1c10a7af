#pragma once
// The statement plug-in registry: plug-ins that parse statement lines the
// library does not know. Consulted before the library's own statement parsing.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/model/statement.hpp"

namespace tarnwick {

class StatementPlugin {
public:
    virtual ~StatementPlugin() = default;
    // Whether this plug-in parses the given (untrimmed) line.
    virtual bool handles(std::string_view line) const = 0;
    virtual std::optional<Statement> parse_statement(std::string_view line, int line_number) const = 0;
};

class PluginRegistry {
public:
    // Plug-ins are asked in registration order.
    void register_plugin(std::shared_ptr<const StatementPlugin> plugin);
    void clear();
    // The first plug-in that handles the line, or null. Cheap when none is registered.
    std::shared_ptr<const StatementPlugin> get_parser_for_line(std::string_view line) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const StatementPlugin>> plugins_;
    std::atomic<bool> empty_{true};
};

// The process-wide registry, empty by default.
PluginRegistry& get_plugin_registry();

}  // namespace tarnwick
