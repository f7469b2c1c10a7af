/*
 * Keeps a mutex-guarded list of plug-ins and offers a line to them in turn, with an atomic flag
 * that lets lookups skip the lock while the list is empty.
 */
#include "tarnwick/model/plugin_registry.hpp"

namespace tarnwick {

void PluginRegistry::register_plugin(std::shared_ptr<const StatementPlugin> plugin) {
    std::lock_guard lock(mutex_);
    plugins_.push_back(std::move(plugin));
    empty_.store(false, std::memory_order_release);
}

void PluginRegistry::clear() {
    std::lock_guard lock(mutex_);
    plugins_.clear();
    empty_.store(true, std::memory_order_release);
}

std::shared_ptr<const StatementPlugin> PluginRegistry::get_parser_for_line(std::string_view line) const {
    if (empty_.load(std::memory_order_acquire)) return nullptr;
    // Held while handles() runs, so a plug-in must not call back into the registry from there.
    std::lock_guard lock(mutex_);
    for (const auto& plugin : plugins_)
        if (plugin->handles(line)) return plugin;
    return nullptr;
}

PluginRegistry& get_plugin_registry() {
    static PluginRegistry registry;
    return registry;
}

}  // namespace tarnwick
